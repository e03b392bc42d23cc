#include "generator/randomsequence.h"

#include <QTime>

#include <cstdlib>
#include <utility>

namespace {

// Where this thread's qsrand/qrand sequence stands, counted from the last
// seeding through this class.
thread_local RandomSequence::Position threadPosition;

int rawDraw()
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return qrand();
    QT_WARNING_POP
}

} // namespace

void RandomSequence::seed(uint seed)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(seed);
    QT_WARNING_POP
    threadPosition = Position{seed, 0};
}

uint RandomSequence::seedFromClock()
{
    const uint value = uint(QTime::currentTime().msec());
    seed(value);
    return value;
}

RandomSequence::Position RandomSequence::position()
{
    return threadPosition;
}

// Always from the seed: a caller outside this class may have moved the
// thread's sequence without it showing in the count.
void RandomSequence::resume(const Position &at)
{
    seed(at.seed);
    for (quint64 i = 0; i < at.drawn; ++i)
        rawDraw();
    threadPosition.drawn = at.drawn;
}

// SplitMix64's step, a bijection of 64-bit words that scatters every bit.
quint64 RandomSequence::mix(quint64 z)
{
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

uint RandomSequence::derive(uint runSeed, uint stream, uint index)
{
    // Seed and stream fill one word without overlap, so distinct pairs mix
    // to distinct words before the index is folded in.
    const quint64 z = mix(mix((quint64(runSeed) << 32) | stream) ^ index);
    return uint(z & MaxSeed);
}

int RandomSequence::next()
{
    ++threadPosition.drawn;
    return rawDraw();
}

int RandomSequence::inRange(int from, int to)
{
    if (to < from)
        std::swap(from, to);
    const qint64 span = qint64(to) - qint64(from) + 1;
    return int(qint64(from) + next() % span);
}

qint64 RandomSequence::index(qint64 bound)
{
    const qint64 drawRange = qint64(RAND_MAX) + 1;
    if (bound <= drawRange)
        return next() % bound;
    const qint64 high = next();
    const qint64 low = next();
    return (high * drawRange + low) % bound;
}
