/*
 * Carries an edit of the marks from the restore group's tools into the view, the step states and
 * the undo history. An edit sets the new marks in MarkTool, then passes through marksEdited(),
 * which first readies the output for repair and then pushes the state. Undo and redo hand a
 * recorded state to showState(), which puts generator, step states, marks and view back together.
 * Colour selection and mask files go through StepRunner as a function that works on copies and
 * returns a second one, which touches the widgets. The buttons are derived afresh in
 * updateRestoreControls() rather than switched one by one.
 */
#include "app/restoresession.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

#include <new>

#include "app/repaircontrols.h"
#include "app/steprunner.h"
#include "app/stepstates.h"
#include "app/windowfiles.h"
#include "generator/damagemarks.h"
#include "generator/imagegenerator.h"
#include "generator/maskfile.h"
#include "generator/memorybudget.h"
#include "ui_mainwindow.h"
#include "view/compareoverlay.h"
#include "view/marktool.h"
#include "view/widgetimageview.h"

RestoreSession::RestoreSession(Ui::MainWindow *form, ImageGenerator *imageGenerator, StepRunner *stepRunner,
                               StepStates *stepStates, RepairControls *repairControls, WindowFiles *windowFiles,
                               QWidget *parentWindow)
    : QObject(parentWindow), ui(form), generator(imageGenerator), runner(stepRunner), steps(stepStates),
      repair(repairControls), files(windowFiles), window(parentWindow)
{
    // Both are built on the form's view, so the form must be set up before the session is made.
    markTool = new MarkTool(ui->widgetImage);
    compare = new CompareOverlay(ui->widgetImage);
}

void RestoreSession::connectControls()
{
    connect(ui->buttonOpenMask, &QAbstractButton::clicked, this, &RestoreSession::openMask);
    connect(ui->buttonSaveMask, &QAbstractButton::clicked, this, &RestoreSession::saveMask);
    connect(ui->buttonUndo, &QAbstractButton::clicked, this, &RestoreSession::undo);
    connect(ui->buttonRedo, &QAbstractButton::clicked, this, &RestoreSession::redo);
    connect(ui->buttonShowDamaged, &QAbstractButton::clicked, this, &RestoreSession::showDamaged);
    connect(ui->buttonShowRepaired, &QAbstractButton::clicked, this, &RestoreSession::showRepaired);
    // This one listens to toggled, which setChecked() also emits; updateRestoreControls()
    // therefore blocks the button's signals while it sets it, or it would come back into
    // setCompareShown().
    connect(ui->buttonCompare, &QAbstractButton::toggled, this, &RestoreSession::setCompareShown);
    // clicked comes from the user's press and not from setChecked(), so updateRestoreControls()
    // can set the tool buttons without choosing a tool again. Releasing the button of the tool in
    // use sends false, which puts the tool down.
    connect(ui->buttonBrush, &QAbstractButton::clicked, this,
            [this](bool on) { chooseMarkMode(int(on ? MarkTool::Mode::Brush : MarkTool::Mode::None)); });
    connect(ui->buttonEraser, &QAbstractButton::clicked, this,
            [this](bool on) { chooseMarkMode(int(on ? MarkTool::Mode::Eraser : MarkTool::Mode::None)); });
    connect(ui->buttonSelectColour, &QAbstractButton::clicked, this,
            [this](bool on) { chooseMarkMode(int(on ? MarkTool::Mode::Colour : MarkTool::Mode::None)); });
    connect(ui->buttonClearMarks, &QAbstractButton::clicked, this, &RestoreSession::clearMarks);
    connect(ui->buttonInvertMarks, &QAbstractButton::clicked, this, &RestoreSession::invertMarks);
    connect(ui->spinBrushSize, qOverload<int>(&QSpinBox::valueChanged), markTool, &MarkTool::setBrushSize);
    // The box and the tool set each other; the circle ends because QSpinBox emits valueChanged
    // only when its value really changes.
    connect(markTool, &MarkTool::brushSizeChanged, ui->spinBrushSize, &QSpinBox::setValue);
    // Connecting does not send the value the box already has, so the tool is given it once by
    // hand.
    markTool->setBrushSize(ui->spinBrushSize->value());
    connect(markTool, &MarkTool::strokeStarted, this, [this] {
        // Marks are tinted over the image before the repair.
        if (ui->widgetImage->currentDisplayMode() != WidgetImageView::DisplayOutput)
            showDamaged();
    });
    connect(markTool, &MarkTool::strokeFinished, this, [this] {
        marksEdited(markTool->mode() == MarkTool::Mode::Eraser ? tr("Eraser stroke") : tr("Brush stroke"));
    });
    connect(markTool, &MarkTool::colourPicked, this, &RestoreSession::pickColour);

    // The keys click the buttons, so that a key does nothing while its
    // button is disabled, as everywhere in the window.
    connect(ui->actionUndo, &QAction::triggered, ui->buttonUndo, &QAbstractButton::click);
    connect(ui->actionRedo, &QAction::triggered, ui->buttonRedo, &QAbstractButton::click);
    connect(ui->actionShowDamaged, &QAction::triggered, ui->buttonShowDamaged, &QAbstractButton::click);
    connect(ui->actionShowRepaired, &QAction::triggered, ui->buttonShowRepaired, &QAbstractButton::click);
    connect(ui->actionCompare, &QAction::triggered, ui->buttonCompare, &QAbstractButton::click);
    connect(ui->actionBrushSmaller, &QAction::triggered, this, [this] { changeBrushSize(-1); });
    connect(ui->actionBrushLarger, &QAction::triggered, this, [this] { changeBrushSize(1); });
}

// Resets the step states, marks and comparison before pushState() at the end, because the state
// recorded there is read from them. Without an output image it falls back to stop() and returns an
// empty string.
QString RestoreSession::start(const QString &action, bool photo, bool continueHistory,
                              const std::shared_ptr<EditHistory::Step> &before, const QImage &blankMarks)
{
    const QImage *output = generator->getOutputImage();
    if (!output) {
        stop();
        return QString();
    }
    // Nothing is marked on the new image yet, whatever the last one had.
    steps->startOutput(photo);
    // Forgets the key of the last saved repair, which belonged to the image before; 0 stands for
    // none saved.
    savedFinalKey = 0;
    emit stepChanged();
    markTool->setMarks(blankMarks.size() == output->size() ? blankMarks : DamageMarks::blank(output->size()));
    compare->setBefore(output);
    setCompareShown(false);
    // A photo is opened to be restored: the brush is ready. Over an output
    // made from points the mouse stays the view's until a tool is chosen.
    unsigned flags = 0;
    // A tool the user already holds, such as the eraser, is kept and the flag stays unset, so that
    // undoing the opening does not take that tool away.
    if (photo && markTool->mode() == MarkTool::Mode::None) {
        chooseMarkMode(int(MarkTool::Mode::Brush));
        flags |= BrushChosen;
    }
    // In a fresh history `before` goes in first and the new image second, so that one Undo leads
    // back to it. When the history goes on, `before` is not used.
    if (!continueHistory) {
        history.clear();
        if (before)
            history.push(*before);
    }
    return pushState(action, flags);
}

void RestoreSession::stop()
{
    // The step states go back to the points first, since setCompareShown() and
    // updateRestoreControls() below read them. The comparison is closed before its image is taken
    // away.
    steps->startPoints();
    savedFinalKey = 0;
    history.clear();
    setCompareShown(false);
    compare->setBefore(nullptr);
    markTool->setMarks(QImage());
    updateRestoreControls();
}

// Fills step from the generator, the marks, the view, the step states and the repair controls, and
// changes none of them. When it returns false only the name has been set, so the step must not be
// used.
bool RestoreSession::recordState(const QString &action, unsigned flags, EditHistory::Step *step) const
{
    step->name = action;
    try {
        step->generator = std::make_shared<ImageGenerator>(*generator);
    } catch (const std::bad_alloc &) {
        return false;
    }
    step->marks = markTool->marks();
    step->display = ui->widgetImage->currentDisplayMode();
    // PointsStep is the reverse of outputMade(), while the other flags are taken as they are. An
    // opened photo, marked and repaired, gives 4 + 2 + 1 = 7; points without an output give 8.
    step->flags = flags | (steps->finalMade() ? FinalMade : 0u) | (steps->marked() ? Marked : 0u)
                  | (steps->photoOpen() ? PhotoOpen : 0u) | (steps->outputMade() ? 0u : PointsStep);
    step->repair = repair->settings();
    return true;
}

void RestoreSession::pointsEdited()
{
    // Once an output is made the history is left alone. At the points, an empty history has
    // nothing to drop, so further edits there return at once without refreshing the controls.
    if (steps->outputMade() || history.isEmpty())
        return;
    history.clear();
    updateRestoreControls();
}

QString RestoreSession::pushState(const QString &action, unsigned flags)
{
    EditHistory::Step step;
    if (!recordState(action, flags, &step)) {
        // Without a record the step cannot be undone; the older ones can.
        history.clear();
        updateRestoreControls();
        return tr("There is not enough memory to keep \"%1\" for Undo; the history starts again here.")
            .arg(action);
    }
    const int dropped = history.push(std::move(step));
    updateRestoreControls();
    if (dropped <= 0)
        return QString();
    // With dropped at 1 the sentence ends "the oldest step was dropped."; with 3, "the oldest 3
    // steps were dropped."
    return tr("Undo keeps at most %1 of images (a quarter of the memory): the oldest %2 dropped.")
        .arg(MemoryBudget::describe(history.limit()),
             dropped == 1 ? tr("step was") : tr("%1 steps were").arg(dropped));
}

void RestoreSession::undo()
{
    // showState() replaces what the generator holds, so nothing is undone while a step is running;
    // redo() keeps the same rule.
    if (!history.canUndo() || runner->isBusy())
        return;
    // The name and the flags belong to the step being undone, so both are read before
    // history.undo() moves to the one before it.
    const QString name = history.undoName();
    // The tool the action took up goes with it; one the user chose stays.
    if (history.currentStep().flags & BrushChosen)
        markTool->setMode(MarkTool::Mode::None);
    showState(history.undo(), tr("Undone: %1.").arg(name));
}

void RestoreSession::redo()
{
    if (!history.canRedo() || runner->isBusy())
        return;
    const QString name = history.redoName();
    const EditHistory::Step &step = history.redo();
    // Here the flag is read after the move, because the step that history.redo() returns is the
    // one being done again.
    if (step.flags & BrushChosen)
        markTool->setMode(MarkTool::Mode::Brush);
    showState(step, tr("Redone: %1.").arg(name));
}

void RestoreSession::setHistoryLimit(qint64 bytes)
{
    history.setLimit(bytes);
}

// The state is taken into the generator's own images, whose addresses the
// view keeps; a photo of another size brings its size back to the boxes,
// and the controls that the state's step and repair set come back with it.
void RestoreSession::showState(const EditHistory::Step &step, const QString &message)
{
    const QImage *before = generator->getInputImage();
    // The size is taken now, because adopt() changes the image that the pointer refers to, and
    // stateAdopted must report the canvas as it was.
    const QSize oldSize = before ? before->size() : QSize();
    try {
        // The generator takes over a copy, so the recorded state stays whole and can be returned
        // to again. The copy is made before the generator is touched: if memory runs out there,
        // the generator, marks and view stay as they are.
        ImageGenerator copy(*step.generator);
        generator->adopt(std::move(copy));
    } catch (const std::bad_alloc &) {
        showProblem(tr("There is not enough memory to go back; nothing was changed."));
        return;
    }
    // The flags are turned back as recordState() set them, PointsStep being the reversed one. This
    // comes before the signals and before setCompareShown(), which read or announce the step
    // states.
    steps->restore(!(step.flags & PointsStep), step.flags & PhotoOpen, step.flags & Marked, step.flags & FinalMade);
    emit stateAdopted(step, oldSize);
    markTool->setMarks(step.marks);
    setCompareShown(false);
    // A state with points alone has no output to compare with, so the overlay is given none.
    compare->setBefore(steps->outputMade() ? generator->getOutputImage() : nullptr);
    ui->widgetImage->setDisplayMode(step.display);
    emit stepChanged();
    ui->widgetImage->update();
    updateRestoreControls();
    ui->statusBar->showMessage(message);
}

void RestoreSession::lockOutputForRepair()
{
    steps->markForRepair();
    emit stepChanged();
}

void RestoreSession::marksEdited(const QString &action, const QString &message)
{
    // The step states change before pushState(), which reads its flags from them; the other way
    // round, the recorded state would carry those from before the edit.
    lockOutputForRepair();
    const QString kept = pushState(action);
    QStringList sentences{message, kept};
    // Either sentence may be empty. With both empty, as after a plain brush stroke that dropped
    // nothing, the status line keeps its text instead of being blanked.
    sentences.removeAll(QString());
    if (!sentences.isEmpty())
        ui->statusBar->showMessage(sentences.join(QLatin1Char(' ')));
}

void RestoreSession::chooseMarkMode(int mode)
{
    markTool->setMode(MarkTool::Mode(mode));
    updateRestoreControls();
}

void RestoreSession::changeBrushSize(int direction)
{
    // The size keys have no button to click, so the box being enabled decides whether they act.
    if (!ui->spinBrushSize->isEnabled())
        return;
    // A tenth of the size a step, so that 1 to 200 takes a few dozen keys.
    const int size = ui->spinBrushSize->value();
    // Whole-number division makes a size of 57 move by 5, to 62 or 52. Below 10 it would give 0,
    // so the step is held to at least 1: 7 goes to 8 or 6. The box keeps the result within its own
    // range.
    ui->spinBrushSize->setValue(size + direction * qMax(1, size / 10));
}

void RestoreSession::pickColour(const QPoint &pixel)
{
    const QImage marks = markTool->marks();
    // Needs an output image; updateMarking() makes the tool active only when one is made. The
    // marks, the image and the tolerance are taken by value, so the work does not depend on the
    // widgets.
    const QImage photo = *generator->getOutputImage();
    const int tolerance = ui->spinTolerance->value();
    runner->run(tr("Selecting by colour"), [this, marks, photo, pixel, tolerance](WorkProgress &) -> std::function<void()> {
        // The selection is made on a copy held by a shared pointer, which the returned function
        // also keeps alive. The tool's marks are replaced only on success.
        auto selected = std::make_shared<QImage>(marks);
        const bool done = DamageMarks::selectColour(selected.get(), photo, pixel, tolerance);
        return [this, selected, done] {
            if (!done) {
                showProblem(tr("There is not enough memory to select by colour; the marks stay as they were."));
                return;
            }
            markTool->setMarks(*selected);
            // The view is switched before marksEdited(), because the recorded state includes the
            // display mode, and Undo and Redo bring that back.
            showDamaged();
            marksEdited(tr("Select by colour"));
        };
    });
}

// Changes a copy and hands it back through setMarks(). Unlike invertMarks(), it leaves the view on
// the picture it shows, and the state is recorded with that one.
void RestoreSession::clearMarks()
{
    QImage marks = markTool->marks();
    DamageMarks::clear(&marks);
    markTool->setMarks(marks);
    marksEdited(tr("Clear marks"));
}

void RestoreSession::invertMarks()
{
    QImage marks = markTool->marks();
    DamageMarks::invert(&marks);
    markTool->setMarks(marks);
    showDamaged();
    marksEdited(tr("Invert marks"));
}

void RestoreSession::openMask()
{
    const QString fileName = files->askOpenFileName(tr("Open mask"));
    if (!fileName.isEmpty())
        openMaskFile(fileName);
}

// Returns false when there is no output, or when the finishing function has already run and
// reported a failure by the time run() returns. Otherwise it returns true, which by itself does
// not say that the mask has been read.
bool RestoreSession::openMaskFile(const QString &fileName)
{
    const QImage *output = generator->getOutputImage();
    if (!steps->outputMade() || !output)
        return false;
    // The mask is read against the size of the output at the call, not the one at the time the
    // work runs.
    const QSize canvas = output->size();
    auto marks = std::make_shared<QImage>();
    auto error = std::make_shared<QString>();
    auto read = std::make_shared<bool>(true);
    runner->run(tr("Opening the mask"), [this, fileName, canvas, marks, error, read](WorkProgress &) -> std::function<void()> {
        const bool ok = MaskFile::read(fileName, canvas, marks.get(), error.get());
        return [this, fileName, marks, error, read, ok] {
            *read = ok;
            if (!ok) {
                showProblem(*error);
                return;
            }
            // The file is noted as read only after it was read successfully; a failure returns
            // above with the marks and the history untouched.
            files->addRead(fileName);
            markTool->setMarks(*marks);
            showDamaged();
            marksEdited(tr("Open mask"),
                        tr("Marked %1 pixels from %2.")
                            .arg(QLocale().toString(DamageMarks::count(*marks)), QFileInfo(fileName).fileName()));
        };
    });
    return *read;
}

void RestoreSession::saveMask()
{
    const QString fileName = files->askSaveFileName(tr("Save mask"));
    if (!fileName.isEmpty())
        saveMaskFile(fileName);
}

void RestoreSession::saveMaskFile(const QString &fileName)
{
    // stop() leaves null marks, so without an image to restore there is nothing to write and no
    // message.
    if (markTool->marks().isNull())
        return;
    // A refusal is shown before any work is started, so the file is not touched.
    const QString refusal = files->refusal(fileName);
    if (!refusal.isEmpty()) {
        ui->statusBar->showMessage(refusal);
        return;
    }
    // A copy by value: strokes made while the file is being written do not get into it.
    const QImage marks = markTool->marks();
    auto error = std::make_shared<QString>();
    runner->run(tr("Saving the mask"), [this, marks, fileName, error](WorkProgress &progress) -> std::function<void()> {
        const bool written = MaskFile::write(marks, fileName, error.get(), &progress);
        return [this, fileName, error, written] {
            const QString name = QDir::toNativeSeparators(fileName);
            if (written)
                ui->statusBar->showMessage(tr("Saved the mask %1.").arg(name));
            else
                ui->statusBar->showMessage(tr("Could not save %1: %2 Nothing was written.")
                                               .arg(name, WindowFiles::asSentence(*error)));
        };
    });
}

void RestoreSession::showDamaged()
{
    if (!steps->outputMade())
        return;
    setCompareShown(false);
    ui->widgetImage->setDisplayMode(WidgetImageView::DisplayOutput);
    ui->widgetImage->update();
    // setCompareShown() has already refreshed the buttons, but with the display mode from before;
    // they are set again for the new one.
    updateRestoreControls();
}

void RestoreSession::showRepaired()
{
    // Unlike showDamaged(), this also needs a final image made, as there is no repaired picture to
    // show otherwise.
    if (!steps->outputMade() || !steps->finalMade())
        return;
    setCompareShown(false);
    ui->widgetImage->setDisplayMode(WidgetImageView::DisplayFinal);
    ui->widgetImage->update();
    updateRestoreControls();
}

void RestoreSession::setCompareShown(bool shown)
{
    // A request to compare without both an output and a final image becomes a request to hide. The
    // refresh at the end then unchecks the button that was pressed.
    shown = shown && steps->outputMade() && steps->finalMade();
    const QString howTo = tr("Before the repair on the left, after it on the right: drag over the picture "
                             "to move the divider.");
    if (shown) {
        ui->widgetImage->setDisplayMode(WidgetImageView::DisplayFinal);
        // The hint is shown by its exact text and later cleared only if that text is still there,
        // so hiding the comparison does not wipe out another message.
        ui->statusBar->showMessage(howTo);
    } else if (ui->statusBar->currentMessage() == howTo) {
        ui->statusBar->clearMessage();
    }
    if (shown != compare->isShown())
        compare->setShown(shown);
    updateRestoreControls();
}

// Nothing in this class is connected to checkMovement, so a change of that box needs a call to
// this from outside.
void RestoreSession::updateMarking()
{
    markTool->setActive(steps->outputMade() && !compare->isShown() && !ui->checkMovement->isChecked());
}

void RestoreSession::updateRestoreControls()
{
    // Sent first, so that the settings below come after whatever a directly connected slot does to
    // the same buttons.
    emit stepChanged();
    ui->buttonUndo->setEnabled(history.canUndo());
    ui->buttonRedo->setEnabled(history.canRedo());
    ui->buttonUndo->setToolTip(history.canUndo()
                                   ? tr("Undo %1 (Ctrl+Z)").arg(history.undoName())
                                   : tr("Take back the last stroke, selection, Clear, Invert, Apply, "
                                        "Generate final, opened image or mask (Ctrl+Z)"));
    ui->buttonRedo->setToolTip(history.canRedo() ? tr("Redo %1 (Ctrl+Shift+Z)").arg(history.redoName())
                                                 : tr("Do again what Undo took back (Ctrl+Shift+Z)"));

    const MarkTool::Mode mode = markTool->mode();
    // The blockers last until the end of the function, so the checked states can be set below
    // without sending toggled.
    const QSignalBlocker brush(ui->buttonBrush);
    const QSignalBlocker eraser(ui->buttonEraser);
    const QSignalBlocker colour(ui->buttonSelectColour);
    ui->buttonBrush->setChecked(mode == MarkTool::Mode::Brush);
    ui->buttonEraser->setChecked(mode == MarkTool::Mode::Eraser);
    ui->buttonSelectColour->setChecked(mode == MarkTool::Mode::Colour);

    const int display = ui->widgetImage->currentDisplayMode();
    const bool comparing = compare->isShown();
    const QSignalBlocker damaged(ui->buttonShowDamaged);
    const QSignalBlocker repaired(ui->buttonShowRepaired);
    const QSignalBlocker compared(ui->buttonCompare);
    const bool restoring = steps->outputMade();
    // While comparing, both of these buttons are unchecked, although the display mode is then
    // DisplayFinal; only the compare button is checked.
    ui->buttonShowDamaged->setChecked(restoring && !comparing && display == WidgetImageView::DisplayOutput);
    ui->buttonShowRepaired->setChecked(restoring && !comparing && display == WidgetImageView::DisplayFinal);
    ui->buttonCompare->setChecked(comparing);
    updateMarking();
}

bool RestoreSession::repairUnsaved() const
{
    const QImage *final = generator->getFinalImage();
    // A QImage gets a new cache key when its pixels are altered, so a repair made or changed after
    // the last save counts as unsaved. With nothing saved the key held is 0.
    return steps->outputMade() && steps->finalMade() && final && final->cacheKey() != savedFinalKey;
}

bool RestoreSession::confirmLeavingRepair()
{
    if (!repairUnsaved())
        return true;
    QMessageBox box(QMessageBox::Question, tr("Open image"),
                    tr("The repaired image is not saved. Open another image all the same? Undo (Ctrl+Z) "
                       "brings the repaired one back while it is in the history."),
                    QMessageBox::Open | QMessageBox::Cancel, window);
    box.setObjectName(QStringLiteral("messageLeaveRepair"));
    // Enter chooses Cancel, and so does Escape, so the repair is left only by choosing Open.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Open;
}

QImage RestoreSession::marks() const
{
    return markTool->marks();
}

// Sets the marks alone: unlike marksEdited(), it neither readies the output for repair nor records
// a state.
void RestoreSession::setMarks(const QImage &marks)
{
    markTool->setMarks(marks);
}

QString RestoreSession::finishRepair()
{
    // Comes first, so that pushState() records the step states as they are after the repair. The
    // display mode is not set here; the state takes the one the view already has.
    steps->finishRepair();
    setCompareShown(false);
    return pushState(tr("Generate final"));
}

void RestoreSession::showProblem(const QString &message)
{
    ui->statusBar->showMessage(message);
}
