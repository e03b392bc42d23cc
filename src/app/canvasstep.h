#ifndef CANVASSTEP_H
#define CANVASSTEP_H

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include "generator/colorrange.h"

class ColourRangeEditor;
class CopyRunner;
class CoveredArea;
class ImageGenerator;
class RestoreSession;
class SeedControls;
class StatusFigures;
class StepRunner;
class WindowFiles;

namespace Ui {
class MainWindow;
}

// The first step, on the first tab: the canvas and its points. "Generate
// points" (or Enter in a size box) makes a new canvas of the size the boxes
// show with points in the colour ranges, "Add" a batch more in
// "Composition" mode, "Clear" empties the canvas being composed on; each on
// a copy of the generator, so that a canvas refused leaves the last one
// whole, the size boxes red with the reason until one is made. A photo may
// give the points their colours, and the canvas its size, and a point may be
// dragged. Every new canvas takes its seed from SeedControls.
class CanvasStep : public QObject
{
    Q_OBJECT

public:
    // The items of the mode list.
    enum Mode { Single = 0, Composition = 1 };

    // The window's parts the step works with; each outlives it.
    struct Parts
    {
        StepRunner *runner = nullptr;
        CopyRunner *copies = nullptr;
        ColourRangeEditor *colours = nullptr;
        SeedControls *seeds = nullptr;
        StatusFigures *figures = nullptr;
        CoveredArea *covered = nullptr;
        RestoreSession *restore = nullptr;
        WindowFiles *files = nullptr;
    };

    CanvasStep(Ui::MainWindow *form, ImageGenerator *generator, const Parts &parts, QObject *parent = nullptr);
    void connectControls();

    void createAndShowInputImage();
    void createComposedInputImage();
    void clearImage();
    void changeMode(int mode);
    void randomColor();
    // "Sample colours from photo" ticked: asks for the photo, then
    // openSamplePhoto; cancelled, the box is unticked again. Unticked:
    // colours come from the ranges again.
    void samplePhotoChange(bool state);
    // As MainWindow::openSamplePhoto says.
    bool openSamplePhoto(const QString &fileName);
    // While colours are sampled, the size boxes show the photo's size and
    // keep it.
    void showSamplePhotoSize();
    void pixelMovementChange(bool state);
    void pixelsMovedDone();

    // A canvas made otherwise (a photo opened, a state of the history): the
    // size boxes show its size, and "Clear" keeps to it.
    void showCanvasSize(const QSize &canvas);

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
    // What a batch of points takes besides the boxes, copied for the worker
    // so that the controls and the view's picked area stay on this thread.
    struct PointSource
    {
        // None while neither colour model is checked.
        bool haveColors = false;
        ColorRange range;
        // Null for "All".
        bool useArea = false;
        QImage area;
    };
    PointSource readPointSource() const;
    // Enter in a size box, or the focus leaving it: a new canvas when the
    // boxes ask for another size than the canvas has. While a step runs the
    // canvas waits for its end (finishSizeEdit), so that the size typed is
    // not dropped.
    void sizeEdited();
    void finishSizeEdit(bool completed);
    void showNewCanvas(bool made, uint seed, const QSize &requested);
    // A refused canvas names its reason beside the marked size boxes and on
    // the status line; `requested` is the size that was asked for.
    bool markCanvasSize(bool made, const QSize &requested = QSize());
    // Lets the size boxes show a canvas of this size: they go up to what may
    // be typed in them (the form's maximum) or, for a larger photo, to its
    // size, and back down once a canvas of points is made again.
    void admitCanvasSize(const QSize &canvas);

    Ui::MainWindow *ui;
    ImageGenerator *generator;
    StepRunner *runner;
    CopyRunner *copies;
    ColourRangeEditor *colours;
    SeedControls *seeds;
    StatusFigures *figures;
    CoveredArea *covered;
    RestoreSession *restore;
    WindowFiles *files;
    InputControls input;
    // A size was typed while a step ran; its canvas is made once the step
    // ends.
    bool sizeEditPending = false;
    // The size boxes' own tooltips, shown again once a canvas is made.
    QString widthToolTip;
    QString heightToolTip;
    // The largest canvas that may be typed in the size boxes.
    QSize typedSizeLimit;
};

#endif // CANVASSTEP_H
