#ifndef RESTORESESSION_H
#define RESTORESESSION_H

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

#include "app/edithistory.h"

class CompareOverlay;
class ImageGenerator;
class MarkTool;
class QPoint;
class QWidget;
class RepairControls;
class StepRunner;
class StepStates;
class WindowFiles;

namespace Ui {
class MainWindow;
}

// The restoration of the image shown (an output made from points, or an
// opened photo): the marks made on it with the restore group's tools, masks
// read and written, the compare view, and the undo history of it all. It
// works on the window's form and generator and keeps no pixels of its own:
// the marks are MarkTool's, lent to the view, and each state of the history
// shares its images with the generator copy-on-write.
//
// What a state of the history says of the window outside the restore group
// (the canvas size, the repair's controls, the seed) the window shows on
// stateAdopted; which controls are offered is StepStates', which the
// session changes and announces with stepChanged.
class RestoreSession : public QObject
{
    Q_OBJECT

public:
    // What a state of the history says of the window (EditHistory's
    // flags). PointsStep: the first step, points and no output, which a
    // photo was opened over. BrushChosen: the action (opening a photo) took
    // the brush up where no tool was chosen; undone, no tool is again.
    enum StateFlag : unsigned { FinalMade = 1, Marked = 2, PhotoOpen = 4, PointsStep = 8, BrushChosen = 16 };

    // Makes the mark tool and the compare overlay over the form's view.
    // Everything given must outlive the session; window is the parent of
    // its dialogs.
    RestoreSession(Ui::MainWindow *form, ImageGenerator *generator, StepRunner *runner, StepStates *steps,
                   RepairControls *repair, WindowFiles *files, QWidget *window);

    // Connects the restore group's controls and keys (but "Open image…",
    // which is the window's).
    void connectControls();

    // A new image to restore (an output made, a photo opened): empty marks
    // and a history that starts here (or, for a photo opened over another,
    // goes on with it). `before`, when given, is the state to start from
    // instead: the first step a photo was opened over. `blankMarks` are
    // the empty marks, made on the step's worker: on a large canvas they
    // take a second to fill, which the window must not wait for; made here
    // when null or not the image's size. Returns what pushState returns.
    QString start(const QString &action, bool photo, bool continueHistory,
                  const std::shared_ptr<EditHistory::Step> &before = nullptr,
                  const QImage &blankMarks = QImage());
    // No image to restore (a new canvas, "New image"): marks and history go,
    // and the window is at the first step.
    void stop();
    // The points changed at the first step that Undo went back to: the
    // history, which holds them as they were, goes.
    void pointsEdited();

    // The window as it is now as a state of the history, with `flags`
    // besides those of the step; false when there is no memory for the
    // copy of the generator.
    bool recordState(const QString &action, unsigned flags, EditHistory::Step *step) const;
    // Records the state an action left as the current step of the history.
    // Returns the sentence for the action's message when the history had to
    // let go of steps (the oldest, or all for want of memory), or nothing:
    // the caller puts it on the message line with its own.
    QString pushState(const QString &action, unsigned flags = 0);
    void undo();
    void redo();
    void setHistoryLimit(qint64 bytes);

    // The marks; set, the view shows them.
    QImage marks() const;
    void setMarks(const QImage &marks);
    // The marks or a pattern say what to repair: the output is now the
    // image to repair, and "Generate final" is offered.
    void lockOutputForRepair();
    // "Generate final" made the final image: it is shown, and recorded.
    // Returns what pushState returns.
    QString finishRepair();
    // The final image as it is now was saved.
    void setSavedFinal(qint64 cacheKey) { savedFinalKey = cacheKey; }

    // Reads the damage mask in fileName, as MainWindow::openMaskFile says.
    bool openMaskFile(const QString &fileName);
    void saveMaskFile(const QString &fileName);

    // Whether the mouse marks the picture now: a tool chosen, not comparing,
    // and the points not being dragged.
    void updateMarking();
    // Before another image replaces a repair not saved: asks whether to go
    // on. True when there is nothing to ask or the user says so.
    bool confirmLeavingRepair();

signals:
    // The generator holds a state of the history again: the window shows
    // what it says of the canvas and the controls. oldCanvas is the size
    // of the canvas before.
    void stateAdopted(const EditHistory::Step &step, const QSize &oldCanvas);
    // StepStates changed: the window enables its controls as it says.
    void stepChanged();

private:
    void showState(const EditHistory::Step &step, const QString &message);
    // The marks changed by an action (a stroke, a selection, a mask): the
    // output is now the image to repair, as after "Apply". message, when
    // given, is the action's own, shown with what the history says.
    void marksEdited(const QString &action, const QString &message = QString());
    void chooseMarkMode(int mode);
    void changeBrushSize(int direction);
    void pickColour(const QPoint &pixel);
    void clearMarks();
    void invertMarks();
    void openMask();
    void saveMask();
    void showDamaged();
    void showRepaired();
    void setCompareShown(bool shown);
    void updateRestoreControls();
    bool repairUnsaved() const;
    void showProblem(const QString &message);

    Ui::MainWindow *ui;
    ImageGenerator *generator;
    StepRunner *runner;
    StepStates *steps;
    RepairControls *repair;
    WindowFiles *files;
    QWidget *window;
    MarkTool *markTool = nullptr;
    CompareOverlay *compare = nullptr;
    EditHistory history;
    // The final image as last saved, by its cache key: a repair not saved
    // is asked about before another image replaces it.
    qint64 savedFinalKey = 0;
};

#endif // RESTORESESSION_H
