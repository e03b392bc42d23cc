#ifndef RANDOMSEQUENCE_H
#define RANDOMSEQUENCE_H

#include <QtGlobal>

// The one place that touches Qt's shared random sequence (qsrand/qrand).
// Points, the random colour and the distortion patterns all draw from it, in
// a fixed order, so a run is repeated exactly by seeding it with the same
// value.
//
// Qt keeps the sequence per thread, and another thread, or another caller on
// this one, may draw in between two steps of a run. A step that must continue
// a run therefore does not rely on the thread's state: it notes where the run
// stands (position(): the seed and how many draws were taken since) and the
// next step resumes there (resume()), on whichever thread it runs. Every draw
// goes through next(), which counts it; the count is per thread as well.
class RandomSequence
{
public:
    // Where a sequence stands: the seed it started from and the number of
    // draws taken since.
    struct Position
    {
        uint seed = 1;
        quint64 drawn = 0;

        bool operator==(const Position &other) const
        {
            return seed == other.seed && drawn == other.drawn;
        }
        bool operator!=(const Position &other) const { return !(*this == other); }
    };

    // The largest seed the tool hands out or accepts. Seeds stay within int
    // so that a spin box and a command line can show and take every one.
    static constexpr uint MaxSeed = 0x7FFFFFFF;

    // Starts this thread's sequence again from seed.
    static void seed(uint seed);

    // Seeds with the millisecond part of the current time (0..999), so two
    // seedings in the same millisecond of different seconds repeat each other.
    // Returns the seed used.
    static uint seedFromClock();

    // Where this thread's sequence stands, as far as draws through this class
    // tell: meaningful after a seed() or resume() on this thread.
    static Position position();

    // Puts this thread's sequence at `at`: seeds with at.seed and skips
    // at.drawn draws, one draw each (a few milliseconds for the draws of a
    // million points). It always starts from the seed, since a draw outside
    // this class would not show in the count.
    static void resume(const Position &at);

    // A seed for a sequence of its own within a run: the same run seed, stream
    // and index always give the same value, different indices give unrelated
    // ones (a 64-bit mix, not a sum, so seed s batch 2 is not seed s+1 batch
    // 1). The result lies within 0..MaxSeed.
    static uint derive(uint runSeed, uint stream, uint index);

    // The next value of the sequence, 0..RAND_MAX.
    static int next();

    // A value from `from` to `to`, both included, as from + next() mod the
    // span; a reversed pair is swapped, and the span is formed in 64 bits so
    // that no pair of ints makes it zero or negative.
    static int inRange(int from, int to);

    // Uniform in [0, bound) like a single draw taken mod bound; bounds beyond
    // the range of one draw combine two. bound must be positive.
    static qint64 index(qint64 bound);

private:
    static quint64 mix(quint64 z);
};

#endif // RANDOMSEQUENCE_H
