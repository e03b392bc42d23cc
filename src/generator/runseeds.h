#ifndef RUNSEEDS_H
#define RUNSEEDS_H

#include <QtGlobal>

#include "generator/randomsequence.h"

// Where an ImageGenerator's random choices come from: the seed a user set
// (or none), the seed of the current canvas (the run), the batches of points
// added to it, where the run's sequence stands after its last draw, and where
// the random colours' stream stands. A plain value that ImageGeneratorState
// holds, so that a copy of the generator running a step continues the
// sequence exactly where the original would. ImageGenerator::setSeed says
// what a seed fixes; without one every call draws as it always has, from the
// clock or from wherever the calling thread's sequence stands.
class RunSeeds
{
public:
    // The streams derived from a run seed (RandomSequence::derive).
    enum Stream : uint { BatchStream = 1, ColorStream = 2 };

    // Keeps the seed for every later run; the colours' stream starts again
    // where the seed changes.
    void set(uint seed);
    void clear();
    bool isSet() const { return seedSet; }
    // The seed of the current run: the set one, or the clock's millisecond
    // value when none was set; 0 before the first run.
    uint runSeed() const { return currentRunSeed; }

    // A new run: seeds this thread's sequence with the set seed, or from the
    // clock, and counts no batch yet.
    void startRun();
    // Seeds this thread's sequence for the next batch of the run: with the
    // seed derived from the run seed for it, or from the clock.
    void startBatch() const;
    // The batch's draws are done: counts it, and the run's sequence stands
    // where this thread's stands now.
    void endBatch();
    // The run's sequence stands at `position`.
    void setRunPosition(const RandomSequence::Position &position);

    // With a seed, puts this thread's sequence where the run's last draw
    // left it; without one leaves it, so that a pattern continues whatever
    // the thread's sequence holds, as it always has.
    void resumeRun() const;
    // With a seed, the run's sequence stands where this thread's stands now.
    void keepRun();

    // ImageGenerator::randomInRange: from the colours' own stream with a
    // seed, else from this thread's sequence as it stands.
    int colorInRange(int from, int to);

private:
    bool seedSet = false;
    uint fixedSeed = 0;
    uint currentRunSeed = 0;
    uint batch = 0;
    RandomSequence::Position runPosition;
    RandomSequence::Position colorPosition;
    bool colorPositionValid = false;
};

#endif // RUNSEEDS_H
