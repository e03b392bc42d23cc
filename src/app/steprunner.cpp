#include "app/steprunner.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QProgressBar>
#include <QShortcut>
#include <QThread>
#include <QWaitCondition>
#include <QWidget>

#include <algorithm>
#include <new>

#include "generator/workprogress.h"

namespace {

// Steps of the window draw on every pixel of canvases of up to 50000 pixels
// across; the bar counts in thousandths, which moves visibly on all of them.
const int ProgressSteps = 1000;
const int ProgressInterval = 50;

} // namespace

// What the GUI thread and the worker share about one step. The worker only
// writes `adopt`, `failed` and `finished`, under the mutex, once at its end.
struct StepRunner::Running
{
    QString name;
    WorkProgress progress;
    std::function<void()> adopt;
    bool failed = false;
    bool finished = false;
    QMutex mutex;
    QWaitCondition done;
};

StepRunner::StepRunner(QWidget *window)
    : QObject(window)
{
    setObjectName(QStringLiteral("stepRunner"));
    escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    escape->setEnabled(false);
    connect(escape, &QShortcut::activated, this, &StepRunner::cancel);
    progressTimer.setInterval(ProgressInterval);
    connect(&progressTimer, &QTimer::timeout, this, &StepRunner::showProgress);
}

StepRunner::~StepRunner()
{
    if (running) {
        running->progress.cancel();
        if (worker)
            worker->wait();
        running.reset();
    }
}

void StepRunner::setProgressWidgets(QWidget *frame, QLabel *name, QProgressBar *bar, QAbstractButton *cancel)
{
    progressFrame = frame;
    progressName = name;
    progressBar = bar;
    cancelButton = cancel;
    if (bar)
        bar->setRange(0, ProgressSteps);
    if (frame)
        frame->hide();
    if (cancel)
        connect(cancel, &QAbstractButton::clicked, this, &StepRunner::cancel);
}

void StepRunner::setBusyWidgets(QWidget *busyView, const QList<QWidget *> &busyControls)
{
    view = busyView;
    controls.clear();
    for (QWidget *control : busyControls)
        controls.append(control);
}

void StepRunner::setForegroundLimit(int milliseconds)
{
    limit = milliseconds;
}

int StepRunner::foregroundLimit() const
{
    return limit;
}

bool StepRunner::isBusy() const
{
    return bool(running);
}

bool StepRunner::run(const QString &name, Job job, const QList<QWidget *> &keepEnabled)
{
    if (running)
        return false;
    emit stepStarted(name);
    auto step = std::make_shared<Running>();
    step->name = name;
    running = step;
    keptEnabled.clear();
    for (QWidget *control : keepEnabled)
        keptEnabled.append(control);

    const auto work = [step, job] {
        std::function<void()> adopt;
        bool failed = false;
        try {
            if (!step->progress.isCancelled())
                adopt = job(step->progress);
        } catch (const std::bad_alloc &) {
            // A step that runs out of memory leaves everything as it was.
            failed = true;
        }
        QMutexLocker lock(&step->mutex);
        step->adopt = std::move(adopt);
        step->failed = failed;
        step->finished = true;
        step->done.wakeAll();
    };
    // A thread of its own for each step, rather than a pool's: a pool
    // whose thread the system refuses keeps the task and never runs it,
    // while a refused thread of our own is known at once.
    QThread *thread = nullptr;
    try {
        thread = QThread::create(work);
    } catch (const std::bad_alloc &) {
        // No memory for the thread object: nothing started.
        running.reset();
        emit stepFailed(name);
        return false;
    }
    thread->setObjectName(QStringLiteral("Step"));
    connect(thread, &QThread::finished, this, &StepRunner::finish);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    worker = thread;
    thread->start();
    if (!thread->isRunning() && !thread->isFinished()) {
        // The system refused the thread (too little memory for its stack, a
        // limit on processes): the step runs here instead. The window waits
        // for it, but it ends.
        worker = nullptr;
        delete thread;
        work();
    }

    // A step done here is finished; a limit of 0 sends every step on a
    // thread to the background, however fast, so that it can be cancelled
    // before its result is adopted.
    bool finished = !worker;
    if (worker && limit != 0) {
        QMutexLocker lock(&step->mutex);
        const QDeadlineTimer deadline = limit < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                  : QDeadlineTimer(limit);
        while (!step->finished && step->done.wait(&step->mutex, deadline)) {
        }
        finished = step->finished;
    }
    if (finished) {
        if (worker)
            worker->wait();
        finish();
    } else {
        enterBackground();
    }
    return true;
}

void StepRunner::cancel()
{
    if (!running)
        return;
    running->progress.cancel();
    if (progressName)
        progressName->setText(tr("Cancelling %1…").arg(running->name));
}

void StepRunner::finish()
{
    // The thread also reports a step that run() already finished itself.
    if (!running)
        return;
    std::shared_ptr<Running> step = running;
    {
        QMutexLocker lock(&step->mutex);
        if (!step->finished)
            return;
    }
    running.reset();
    const bool completed = !step->progress.isCancelled() && !step->failed;
    const bool shown = background;
    // The controls come back before the result is adopted, so that what
    // adopting enables or disables has the last word.
    if (background)
        leaveBackground();
    if (completed && step->adopt)
        step->adopt();
    // The bar is full only once the step is done, its result adopted too.
    if (shown && completed && progressBar) {
        progressBar->setRange(0, ProgressSteps);
        progressBar->setValue(ProgressSteps);
    }
    if (step->failed)
        emit stepFailed(step->name);
    else if (!completed)
        emit stepCancelled(step->name);
    emit stepFinished(completed);
}

void StepRunner::enterBackground()
{
    background = true;
    if (progressName)
        progressName->setText(running->name);
    if (progressBar) {
        progressBar->setRange(0, ProgressSteps);
        progressBar->setValue(0);
    }
    if (progressFrame)
        progressFrame->show();
    disabledControls.clear();
    for (const QPointer<QWidget> &control : qAsConst(controls)) {
        if (!control || keptEnabled.contains(control) || control->testAttribute(Qt::WA_ForceDisabled))
            continue;
        control->setEnabled(false);
        disabledControls.append(control);
    }
    if (view) {
        view->setCursor(Qt::BusyCursor);
        view->installEventFilter(this);
    }
    // The title names the step too, so that it shows in the task bar while
    // the window is covered or minimised.
    if (auto *window = qobject_cast<QWidget *>(parent())) {
        idleTitle = window->windowTitle();
        window->setWindowTitle(tr("%1 – %2").arg(idleTitle, running->name));
    }
    escape->setEnabled(true);
    progressTimer.start();
    showProgress();
    emit busyChanged(true);
}

void StepRunner::leaveBackground()
{
    background = false;
    if (auto *window = qobject_cast<QWidget *>(parent()))
        window->setWindowTitle(idleTitle);
    progressTimer.stop();
    escape->setEnabled(false);
    if (view) {
        view->removeEventFilter(this);
        view->unsetCursor();
    }
    for (const QPointer<QWidget> &control : qAsConst(disabledControls)) {
        if (control)
            control->setEnabled(true);
    }
    disabledControls.clear();
    if (progressFrame)
        progressFrame->hide();
    emit busyChanged(false);
}

// A part of unknown length shows a busy bar; otherwise the bar follows the
// work, one step short of full until the result is adopted.
void StepRunner::showProgress()
{
    if (!running || !progressBar)
        return;
    if (running->progress.isBusy()) {
        progressBar->setRange(0, 0);
        return;
    }
    progressBar->setRange(0, ProgressSteps);
    const int value = std::min(qRound(running->progress.fraction() * ProgressSteps), ProgressSteps - 1);
    progressBar->setValue(std::max(value, progressBar->value()));
}

// While a step computes in the background the points must stay where the
// step found them, so the view gets no mouse input to grab or drag them.
bool StepRunner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return true;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
