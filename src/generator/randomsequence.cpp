#include "generator/randomsequence.h"

#include <QTime>

#include <cstdlib>
#include <utility>

void RandomSequence::seed(uint seed)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(seed);
    QT_WARNING_POP
}

void RandomSequence::seedFromClock()
{
    seed(uint(QTime::currentTime().msec()));
}

int RandomSequence::next()
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return qrand();
    QT_WARNING_POP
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
