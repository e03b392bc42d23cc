#ifndef STEPRUNNER_H
#define STEPRUNNER_H

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QShortcut;
class QThread;
class QWidget;
class WorkProgress;

// Runs the window's long steps on a worker thread, one at a time, so that the
// window keeps painting and reacting while they compute.
//
// A step is a job and what the job hands back: the job runs on the worker
// with a WorkProgress of its own and works only on data of its own (copies
// of the generator's state), never on the window, the view or the generator
// itself; it returns the function that adopts its result, which the GUI
// thread calls once the job is done. A cancelled step's result is never
// adopted, so nothing of it is seen.
//
// A step that finishes within the foreground limit (about 100 ms) is waited
// for and adopted before run() returns, exactly as if it had been computed on
// the GUI thread, and shows nothing. A longer one goes on in the background:
// the window gets a progress bar with the step's name and a Cancel button
// (busy while the step cannot tell how far it has come, full only once its
// result is adopted),
// a busy cursor over the view, the controls that would start conflicting
// work disabled, mouse input to the view held back and the step's name added
// to the window's title, all until its result is in or it is cancelled. Esc
// cancels too.
class StepRunner : public QObject
{
    Q_OBJECT

public:
    // The job of a step: runs on the worker, reports to and checks its
    // progress, returns the function that adopts its result on the GUI
    // thread (or an empty function when there is nothing to adopt).
    using Job = std::function<std::function<void()>(WorkProgress &)>;

    explicit StepRunner(QWidget *window);
    // Cancels a running step and waits for its worker, so that no job
    // outlives the window; the cancelled result is thrown away.
    ~StepRunner() override;

    // The widgets the runner shows and hides: the frame holding the step's
    // name, its progress bar and the Cancel button.
    void setProgressWidgets(QWidget *frame, QLabel *name, QProgressBar *bar, QAbstractButton *cancel);
    // The widget that shows the busy cursor and gets no mouse input while a
    // step runs in the background, and the controls disabled meanwhile.
    void setBusyWidgets(QWidget *busyView, const QList<QWidget *> &busyControls);

    // How long run() waits for a step before it lets it go on in the
    // background; a negative limit waits for every step to finish, and 0
    // sends every step to the background.
    void setForegroundLimit(int milliseconds);
    int foregroundLimit() const;

    // Starts a step named `name` (shown beside the progress bar). The
    // controls in keepEnabled stay usable while it runs in the background
    // (the preview button, which is held down while its step computes).
    // Returns false, and runs nothing, while another step is running, or
    // when there is no memory to start it (after stepFailed).
    bool run(const QString &name, Job job, const QList<QWidget *> &keepEnabled = {});
    bool isBusy() const;

public slots:
    // Cancels the running step, if any: its result will not be adopted.
    void cancel();

signals:
    // A step named `name` starts: the window's last words about the step
    // before no longer hold.
    void stepStarted(const QString &name);
    // A step went on in the background (true), or its result was adopted or
    // it was cancelled and the window is idle again (false).
    void busyChanged(bool busy);
    // A step ended: completed tells whether its result was adopted.
    void stepFinished(bool completed);
    // A step named `name` ran out of memory (its job threw std::bad_alloc,
    // or it could not be started): nothing of it was adopted. Emitted just
    // before its stepFinished(false), if it was started.
    void stepFailed(const QString &name);
    // A step named `name` was cancelled: nothing of it was adopted. Emitted
    // just before its stepFinished(false).
    void stepCancelled(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Running;

    void finish();
    void enterBackground();
    void leaveBackground();
    void showProgress();

    QPointer<QWidget> progressFrame;
    QPointer<QLabel> progressName;
    QPointer<QProgressBar> progressBar;
    QPointer<QAbstractButton> cancelButton;
    QPointer<QWidget> view;
    QList<QPointer<QWidget>> controls;
    QList<QPointer<QWidget>> disabledControls;
    QList<QPointer<QWidget>> keptEnabled;
    QShortcut *escape = nullptr;
    QString idleTitle;
    QTimer progressTimer;
    QPointer<QThread> worker;
    std::shared_ptr<Running> running;
    int limit = 100;
    bool background = false;
};

#endif // STEPRUNNER_H
