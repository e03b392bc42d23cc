/*
 * Steers the calling thread's RandomSequence for runs, batches and colours. With a seed, starting
 * a run or a batch reseeds it from values that follow from that seed, and saved positions let
 * later draws go on where earlier ones stopped. Without a seed, the clock or the sequence as it
 * stands decides.
 */
#include "generator/runseeds.h"

void RunSeeds::set(uint seed)
{
    if (!seedSet || fixedSeed != seed)
        colorPositionValid = false;
    seedSet = true;
    fixedSeed = seed;
}

void RunSeeds::clear()
{
    seedSet = false;
    colorPositionValid = false;
}

void RunSeeds::startRun()
{
    if (seedSet) {
        currentRunSeed = fixedSeed;
        RandomSequence::seed(fixedSeed);
    } else {
        currentRunSeed = RandomSequence::seedFromClock();
    }
    batch = 0;
}

void RunSeeds::startBatch() const
{
    // The number rises only in endBatch, so starting a batch twice without ending it repeats the
    // same draws.
    if (seedSet)
        RandomSequence::seed(RandomSequence::derive(currentRunSeed, BatchStream, batch + 1));
    else
        RandomSequence::seedFromClock();
}

void RunSeeds::endBatch()
{
    ++batch;
    runPosition = RandomSequence::position();
}

void RunSeeds::setRunPosition(const RandomSequence::Position &position)
{
    runPosition = position;
}

void RunSeeds::resumeRun() const
{
    if (seedSet)
        RandomSequence::resume(runPosition);
}

void RunSeeds::keepRun()
{
    if (seedSet)
        runPosition = RandomSequence::position();
}

int RunSeeds::colorInRange(int from, int to)
{
    if (!seedSet)
        return RandomSequence::inRange(from, to);
    if (!colorPositionValid) {
        colorPosition = RandomSequence::Position{RandomSequence::derive(fixedSeed, ColorStream, 0), 0};
        colorPositionValid = true;
    }
    // This leaves the thread's sequence inside the colours' stream; resumeRun puts it back.
    RandomSequence::resume(colorPosition);
    const int value = RandomSequence::inRange(from, to);
    colorPosition = RandomSequence::position();
    return value;
}
