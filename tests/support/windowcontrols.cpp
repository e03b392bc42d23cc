/*
 * Runs one step of a StepRunner and turns its stepFinished signal, or the lack of it, into a
 * StepOutcome.
 */
#include "support/windowcontrols.h"

#include <QSignalSpy>

#include "app/steprunner.h"

StepOutcome runStep(StepRunner *runner, const std::function<void()> &start, int timeout)
{
    // Must exist before start() runs: a step may finish inside it, and wait() only notices signals
    // that come later.
    QSignalSpy finished(runner, &StepRunner::stepFinished);
    start();
    StepOutcome outcome;
    outcome.ended = !finished.isEmpty() || finished.wait(timeout);
    outcome.completed = outcome.ended && finished.first().first().toBool();
    return outcome;
}
