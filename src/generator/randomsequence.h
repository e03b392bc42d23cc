#ifndef RANDOMSEQUENCE_H
#define RANDOMSEQUENCE_H

#include <QtGlobal>

// The one place that touches Qt's shared random sequence (qsrand/qrand).
// Points, the random colour and the distortion patterns all draw from it, in
// a fixed order, so a run is repeated exactly by seeding it with the same
// value. Qt keeps the sequence per thread: seed it on the thread that draws.
class RandomSequence
{
public:
    // Starts the sequence again from seed.
    static void seed(uint seed);

    // Seeds with the millisecond part of the current time (0..999), so two
    // seedings in the same millisecond of different seconds repeat each other.
    static void seedFromClock();

    // The next value of the sequence, 0..RAND_MAX.
    static int next();

    // A value from `from` to `to`, both included, as from + next() mod the
    // span; a reversed pair is swapped, and the span is formed in 64 bits so
    // that no pair of ints makes it zero or negative.
    static int inRange(int from, int to);

    // Uniform in [0, bound) like a single draw taken mod bound; bounds beyond
    // the range of one draw combine two. bound must be positive.
    static qint64 index(qint64 bound);
};

#endif // RANDOMSEQUENCE_H
