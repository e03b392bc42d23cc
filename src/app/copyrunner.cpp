/*
 * Runs a step on a copy of the generator, so that refused work leaves the current one as it was.
 * The copy is made before StepRunner gets the step; the work changes only that copy, and the
 * function it hands back adopts it or shows the problem, then calls done.
 */
#include "app/copyrunner.h"

#include <QCoreApplication>
#include <QStatusBar>

#include <memory>
#include <new>

#include "app/steprunner.h"
#include "generator/imagegenerator.h"

CopyRunner::CopyRunner(ImageGenerator *imageGenerator, StepRunner *stepRunner, QStatusBar *statusBar)
    : generator(imageGenerator), runner(stepRunner), status(statusBar)
{
}

bool CopyRunner::run(const QString &name, std::function<bool(ImageGenerator &)> work, std::function<void(bool)> done,
                     const QList<QWidget *> &keepEnabled)
{
    // The error pointer is dropped, so refused work shows no message here; done(false) is the only
    // sign.
    return run(name, [work](ImageGenerator &worker, QString *) { return work(worker); }, std::move(done),
               keepEnabled);
}

bool CopyRunner::run(const QString &name, std::function<bool(ImageGenerator &, QString *error)> work,
                     std::function<void(bool)> done, const QList<QWidget *> &keepEnabled)
{
    std::shared_ptr<ImageGenerator> copy;
    try {
        copy = std::make_shared<ImageGenerator>(*generator);
    } catch (const std::bad_alloc &) {
        status->showMessage(QCoreApplication::translate("MainWindow",
                                                        "There is not enough memory for \"%1\"; nothing was changed.")
                                .arg(name));
        // The step never started, so done is not called.
        return false;
    }
    return runner->run(name, [this, copy, work, done](WorkProgress &progress) -> std::function<void()> {
        copy->setProgress(&progress);
        auto problem = std::make_shared<QString>();
        const bool adopt = work(*copy, problem.get());
        // The progress object is only lent for the work, while the copy lives on.
        copy->setProgress(nullptr);
        return [this, copy, adopt, done, problem] {
            if (adopt)
                generator->adopt(std::move(*copy));
            else if (!problem->isEmpty())
                status->showMessage(*problem);
            // Set before done, which can read the reason during its call; emptied right after.
            stepProblem = adopt ? QString() : *problem;
            if (done)
                done(adopt);
            stepProblem.clear();
        };
    }, keepEnabled);
}
