#ifndef WINDOWCONTROLS_H
#define WINDOWCONTROLS_H

#include <QString>
#include <QWidget>

#include <functional>

class StepRunner;

// The child of window named name (its object name in the form), of type T.
// A missing one ends the run: every check after it would fail for the same
// reason, and the message names the control to look for.
template<typename T>
T *control(const QWidget &window, const char *name)
{
    T *object = window.findChild<T *>(QString::fromLatin1(name));
    if (!object)
        qFatal("no control named %s", name);
    return object;
}

// How a step that runStep started ended.
struct StepOutcome
{
    // The step ended within the time allowed.
    bool ended = false;
    // It ended with its result adopted (not cancelled, refused or out of
    // memory).
    bool completed = false;
};

// Calls start, which starts one step of runner (by clicking its control, say),
// and waits until the step has ended: at once for a step done within the
// runner's foreground limit, else on its stepFinished signal for at most
// timeout milliseconds.
StepOutcome runStep(StepRunner *runner, const std::function<void()> &start, int timeout);

#endif // WINDOWCONTROLS_H
