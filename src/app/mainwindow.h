#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

#include "app/edithistory.h"
#include "app/stepstates.h"
#include "app/windowfiles.h"

class CanvasStep;
class ColourRangeEditor;
class CopyRunner;
class CoveredArea;
class OutputStep;
class RepairControls;
class RestoreSession;
class SeedControls;
class StatusFigures;
class ImageGenerator;
class StepRunner;

namespace Ui {
class MainWindow;
}

// The window: it builds the form and wires the parts that each do one job
// to its controls, and keeps no pixels of its own. CanvasStep makes the
// canvas and its points (the first tab, with ColourRangeEditor, SeedControls
// and CoveredArea), OutputStep the output, the damage and the final image
// and saves them, RestoreSession the marks, masks, compare view and undo
// history of the image shown; each runs its long work on a copy of the
// generator (CopyRunner, StepRunner). Which controls each step offers is
// StepStates', which the window applies whenever a part says it changed.
// Opening a photo, "New image" and the window's part of a state the undo
// history brings back are the window's own.
//
// Every control reaches one slot (here, in a part, or in the view) through
// a direct connection, so a slot that changes a connected control re-enters
// the window before it carries on; the slots are written with that in mind.
// Most public slots hand on to a part; they stay here for the tests and
// tools that drive the window.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    // Takes ownership of imageGenerator, which must not be null.
    explicit MainWindow(ImageGenerator *imageGenerator, QWidget *parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

public slots:
    void previewHandlingStart();
    void previewHandlingStop();
    void createAndShowInputImage();
    void createComposedInputImage();
    void generateOutput();
    void createDistortion(int index);
    void generateFinal();
    void applyFinalization();
    void changeMode(int mode);
    void clearImage();
    void buttonGroupSwitch(int index, bool state);
    void saveOutputImage();
    void saveFinalImage();
    void randomColor();
    void predefinedColor(int index);
    void pixelsMovedDone();
    void pixelMovementChange(bool state);
    void radiusChanged(int h);
    void showHSV();
    void showRGB();
    void colorChanged();
    void restart();

    // "Open image…": asks for a photo, then openImageFile.
    void openImage();
    // Makes the photo in fileName the output image to damage and repair and
    // puts the window into the state after "Generate output", with the
    // canvas at the photo's size; "Generate output" is disabled, since there
    // are no points to make an output from. A file that cannot be read, or
    // a photo too large for a canvas, changes nothing. Either way the status
    // line says what happened. The photo is read on the step runner's
    // worker: returns false when it was read at once and refused, true when
    // it was opened or is still being read in the background.
    bool openImageFile(const QString &fileName);
    // "Sample colours from photo" ticked: asks for the photo, then
    // openSamplePhoto; cancelled, the box is unticked again. Unticked:
    // colours come from the ranges again.
    void samplePhotoChange(bool state);
    // Lets new points take their colours from the photo in fileName and
    // generates a new input image at the photo's size, which the size boxes
    // then show and keep while sampling is on. A file that cannot be read,
    // or a photo too large for a canvas, unticks the box and says why on the
    // status line. Returns whether the photo is in use.
    bool openSamplePhoto(const QString &fileName);

    // Reads the damage mask in fileName for the photo shown and makes it
    // the marks, on the step runner's worker, as "Open mask…" does once
    // its dialog is answered. A file that is no image, or a mask of another
    // size, is refused with a message and changes nothing. Returns false
    // when it was refused at once.
    bool openMaskFile(const QString &fileName);
    // Writes the marks as a mask file, as "Save mask…" does once its dialog
    // is answered; the status line says whether it was written.
    void saveMaskFile(const QString &fileName);
    // Takes back the last action of the restoration, or does it again.
    void undo();
    void redo();
    // How much image data the undo history may hold (EditHistory's limit).
    void setHistoryLimit(qint64 bytes);

private:
    // Ctrl+G: "Generate points", or "Add" in Composition mode.
    void generateOrAddPoints();
    // Enables each control as StepStates says.
    void applyStepStates();
    // The window's part of a state the history brought back
    // (RestoreSession::stateAdopted).
    void showAdoptedState(const EditHistory::Step &step, const QSize &oldCanvas);
    // `before`, when given, is the first step the photo was opened over,
    // for the history to start from; blankMarks the photo's empty marks,
    // made on the worker.
    void showOpenedImage(const QString &fileName, const QSize &photo,
                         const std::shared_ptr<EditHistory::Step> &before, const QImage &blankMarks);
    // Tells why a step was refused, on the status line.
    void showProblem(const QString &message);
    void setInitialState();
    void setDefaultValues();
    void makeConnections();
    void makeViewShortcuts();
    // "Open image…" from the restore group, Ctrl+O or a drop: asks first
    // when a repaired image would be left unsaved.
    void openImageAnyStep();
    void openDroppedFile(const QString &fileName);

    // Declared in this order so that the form goes first, then the generator.
    std::unique_ptr<ImageGenerator> generator;
    std::unique_ptr<Ui::MainWindow> ui;
    // Runs the long steps off this thread; a child of the window, stopped
    // first when the window goes.
    StepRunner *runner = nullptr;
    // The file dialogs, and the files read, which a save never replaces.
    WindowFiles files{this};

    std::unique_ptr<CopyRunner> copies;
    std::unique_ptr<StatusFigures> figures;
    SeedControls *seeds = nullptr;
    ColourRangeEditor *colours = nullptr;
    std::unique_ptr<RepairControls> repairControls;
    // Which step the window is at, and so which controls it offers.
    StepStates steps;
    // The marks, masks, compare view and undo history of the image shown.
    RestoreSession *restore = nullptr;
    CoveredArea *covered = nullptr;
    CanvasStep *canvasStep = nullptr;
    OutputStep *outputStep = nullptr;
};

#endif // MAINWINDOW_H
