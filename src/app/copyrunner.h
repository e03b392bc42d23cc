#ifndef COPYRUNNER_H
#define COPYRUNNER_H

#include <QList>
#include <QString>

#include <functional>

class ImageGenerator;
class QStatusBar;
class QWidget;
class StepRunner;

// Runs a step's work on a copy of the generator, on StepRunner's worker:
// the copy shares the generator's images and points copy-on-write, and the
// generator adopts it only once the work succeeded, on the GUI thread, so
// that a refused, cancelled or failed step leaves everything as it was.
class CopyRunner
{
public:
    // None may be null; each outlives the runner.
    CopyRunner(ImageGenerator *generator, StepRunner *runner, QStatusBar *status);

    // Runs `work` on a copy of the generator on the step runner's worker.
    // When it returns true the generator adopts the copy; `done` then runs
    // on this thread with that result. A cancelled step runs neither.
    bool run(const QString &name, std::function<bool(ImageGenerator &)> work, std::function<void(bool)> done,
             const QList<QWidget *> &keepEnabled = {});
    // The same for work that says why it refused: when it returns false with
    // a message, the status line shows the message (the step has left
    // everything as it was).
    bool run(const QString &name, std::function<bool(ImageGenerator &, QString *error)> work,
             std::function<void(bool)> done, const QList<QWidget *> &keepEnabled = {});

    // Why the last step run on a copy was refused, in the step's own words,
    // while its done function runs; empty otherwise.
    const QString &problem() const { return stepProblem; }

private:
    ImageGenerator *generator;
    StepRunner *runner;
    QStatusBar *status;
    QString stepProblem;
};

#endif // COPYRUNNER_H
