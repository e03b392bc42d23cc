#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QList>
#include <QWidget>

#include <functional>

#include <memory>

#include "app/edithistory.h"
#include "app/stepstates.h"
#include "app/windowfiles.h"
#include "generator/colorrange.h"

class ColourRangeEditor;
class RepairControls;
class RestoreSession;
class SeedControls;
class StatusFigures;
class QLabel;
class QPushButton;
class ImageGenerator;
class StepRunner;

namespace Ui {
class MainWindow;
}

// The controller of the three steps: reads the form's controls, calls the
// generator in a fixed order and hands the images it returns to the image
// view. Every control reaches one slot here (or a slot of the view) through a
// direct connection, so a slot that changes a connected control re-enters the
// window before it carries on; the slots are written with that in mind.
//
// Seeds: every new canvas ("Generate points", "Clear", a new size, "New
// image") hands the generator the seed in spinSeed; unless "Fixed seed" is
// checked, a fresh one is drawn into the box first, so by default every
// canvas differs as it always did, and the status bar names the seed that
// repeats it. The window never seeds Qt's sequence itself: the generator
// does, inside its calls, on whatever thread they run.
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
    // The step-1 boxes as the last readInputControls found them. "Clear"
    // makes its canvas from these, not from what the boxes show by then.
    struct InputControls
    {
        int width = 0;
        int height = 0;
        int pointCount = 0;
        ColorRange rgb;
        ColorRange hsv{ColorModel::Hsv};
    };

    void readInputControls();
    // Enter in a size box, or the focus leaving it: a new canvas when the
    // boxes ask for another size than the canvas has. While a step runs the
    // canvas waits for its end (finishSizeEdit), so that the size typed is
    // not dropped.
    void sizeEdited();
    void finishSizeEdit(bool completed);
    void chooseSelector();
    // A refused canvas names its reason beside the marked size boxes and on
    // the status line; `requested` is the size that was asked for.
    bool markCanvasSize(bool made, const QSize &requested = QSize());
    // Lets the size boxes show a canvas of this size: they go up to what may
    // be typed in them (the form's maximum) or, for a larger photo, to its
    // size, and back down once a canvas of points is made again.
    void admitCanvasSize(const QSize &canvas);
    void showNewCanvas(bool made, uint seed, const QSize &requested);
    // Saves the output or the final image on the worker; the status line
    // says whether it was written and, if not, why, and the save button
    // stays there to try again.
    void saveImage(bool final);
    // Ctrl+S: saves the image the view shows, the final one or the output.
    void saveShownImage();
    // Ctrl+G: "Generate points", or "Add" in Composition mode.
    void generateOrAddPoints();
    // Reconstructs source into target on the worker; `measure`, when given,
    // runs there too, on the result, before `done` runs here.
    // `prepare`, when given, runs on the worker's copy first.
    void reconstruct(const QString &name, ImageRole source, ImageRole target, bool keepKnownPixels,
                     std::function<void()> done, const QList<QWidget *> &keepEnabled = {},
                     std::function<void(ImageGenerator &)> measure = nullptr,
                     std::function<bool(ImageGenerator &, QString *)> prepare = nullptr);
    // What an output or an opened photo changes beside the controls
    // offered (StepStates): the covered area is "All" again.
    void enterOutputState();
    // Enables each control as StepStates says.
    void applyStepStates();
    // The window's part of a state the history brought back
    // (RestoreSession::stateAdopted).
    void showAdoptedState(const EditHistory::Step &step, const QSize &oldCanvas);
    // `before`, when given, is the first step the photo was opened over,
    // for the history to start from.
    void showOpenedImage(const QString &fileName, const QSize &photo,
                         const std::shared_ptr<EditHistory::Step> &before);
    // Runs `work` on a copy of the generator on the step runner's worker.
    // When it returns true the generator adopts the copy; `done` then runs
    // on this thread with that result. A cancelled step runs neither.
    bool runOnCopy(const QString &name, std::function<bool(ImageGenerator &)> work,
                   std::function<void(bool)> done, const QList<QWidget *> &keepEnabled = {});
    // The same for work that says why it refused: when it returns false with
    // a message, the status line shows the message (the step has left
    // everything as it was).
    bool runOnCopy(const QString &name, std::function<bool(ImageGenerator &, QString *error)> work,
                   std::function<void(bool)> done, const QList<QWidget *> &keepEnabled = {});
    // Tells why a step was refused, on the status line.
    void showProblem(const QString &message);
    // A selector that could not be loaded: says why in a message box and
    // returns the covered area to "All".
    void refuseSelector(const QString &message);
    void showSamplePhotoSize();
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
    InputControls input;
    // The index of comboDistortion last reported to createDistortion.
    int distortion = 0;
    // The covered area is "Partial": new points only go where the view's
    // picked area allows.
    bool partialArea = false;
    // Runs the long steps off this thread; a child of the window, stopped
    // first when the window goes.
    StepRunner *runner = nullptr;
    // "Preview" is held down: a preview computed in the background shows
    // only if it still is when the result comes in.
    bool previewHeld = false;
    // A size was typed while a step ran; its canvas is made once the step
    // ends.
    bool sizeEditPending = false;
    // The size boxes' own tooltips, shown again once a canvas is made.
    QString widthToolTip;
    QString heightToolTip;
    // The largest canvas that may be typed in the size boxes.
    QSize typedSizeLimit;
    // A selector is being loaded by the step runner; should that step end
    // without its result, the covered area returns to "All".
    bool selectorLoading = false;
    // Why the last step run on a copy was refused, in the step's own words,
    // while its done function runs; empty otherwise.
    QString stepProblem;
    // The file dialogs, and the files read, which a save never replaces.
    WindowFiles files{this};

    std::unique_ptr<StatusFigures> figures;
    SeedControls *seeds = nullptr;
    ColourRangeEditor *colours = nullptr;
    std::unique_ptr<RepairControls> repairControls;
    // Which step the window is at, and so which controls it offers.
    StepStates steps;
    // The marks, masks, compare view and undo history of the image shown.
    RestoreSession *restore = nullptr;
};

#endif // MAINWINDOW_H
