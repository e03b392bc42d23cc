#include "app/canvasstep.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>

#include "app/colourrangeeditor.h"
#include "app/copyrunner.h"
#include "app/coveredarea.h"
#include "app/restoresession.h"
#include "app/seedcontrols.h"
#include "app/statusfigures.h"
#include "app/steprunner.h"
#include "app/windowfiles.h"
#include "generator/imagechoices.h"
#include "generator/imagefile.h"
#include "generator/imagegenerator.h"
#include "ui_mainwindow.h"
#include "view/widgetimageview.h"

namespace {

const QString errorMark = QStringLiteral("background-color: rgb(200,0,0);");

} // namespace

CanvasStep::CanvasStep(Ui::MainWindow *form, ImageGenerator *imageGenerator, const Parts &windowParts,
                       QObject *parent)
    : QObject(parent), ui(form), generator(imageGenerator), runner(windowParts.runner),
      copies(windowParts.copies), colours(windowParts.colours), seeds(windowParts.seeds),
      figures(windowParts.figures), covered(windowParts.covered), restore(windowParts.restore),
      files(windowParts.files)
{
    widthToolTip = ui->spinWidth->toolTip();
    heightToolTip = ui->spinHeight->toolTip();
    typedSizeLimit = QSize(ui->spinWidth->maximum(), ui->spinHeight->maximum());
}

void CanvasStep::connectControls()
{
    connect(ui->buttonGenInput, &QPushButton::clicked, this, &CanvasStep::createAndShowInputImage);
    connect(ui->comboMode, qOverload<int>(&QComboBox::currentIndexChanged), this, &CanvasStep::changeMode);
    connect(ui->buttonAdd, &QPushButton::clicked, this, &CanvasStep::createComposedInputImage);
    connect(ui->buttonClear, &QPushButton::clicked, this, &CanvasStep::clearImage);
    connect(ui->buttonRandomColor, &QPushButton::clicked, this, &CanvasStep::randomColor);
    connect(ui->checkMovement, &QCheckBox::toggled, this, &CanvasStep::pixelMovementChange);
    connect(ui->widgetImage, &WidgetImageView::pixelsMoved, this, &CanvasStep::pixelsMovedDone);
    // The size boxes track no keys (the form says so): their value, and a
    // canvas, change only when the edit is done.
    connect(ui->spinWidth, &QSpinBox::editingFinished, this, &CanvasStep::sizeEdited);
    connect(ui->spinHeight, &QSpinBox::editingFinished, this, &CanvasStep::sizeEdited);
    connect(runner, &StepRunner::stepFinished, this, &CanvasStep::finishSizeEdit);
    connect(ui->checkSamplePhoto, &QCheckBox::toggled, this, &CanvasStep::samplePhotoChange);
}

void CanvasStep::showCanvasSize(const QSize &canvas)
{
    input.width = canvas.width();
    input.height = canvas.height();
    admitCanvasSize(canvas);
    ui->spinWidth->setValue(input.width);
    ui->spinHeight->setValue(input.height);
    markCanvasSize(true);
}

void CanvasStep::readInputControls()
{
    // A size still being typed (Ctrl+G pressed in the box) is the size
    // asked for, though the box has not taken it yet.
    ui->spinWidth->interpretText();
    ui->spinHeight->interpretText();
    input.width = ui->spinWidth->value();
    input.height = ui->spinHeight->value();
    input.pointCount = ui->spinInputPoints->value();
    input.rgb = colours->rgbRange();
    input.hsv = colours->hsvRange();
}

void CanvasStep::sizeEdited()
{
    const QImage *canvas = generator->getInputImage();
    const QSize typed(ui->spinWidth->value(), ui->spinHeight->value());
    // The focus passing through a box, a second Enter, or the size the
    // canvas already has: nothing to make, and no seed to draw.
    if (canvas && canvas->size() == typed)
        return;
    if (runner->isBusy()) {
        sizeEditPending = true;
        return;
    }
    createAndShowInputImage();
}

void CanvasStep::finishSizeEdit(bool completed)
{
    if (!sizeEditPending)
        return;
    sizeEditPending = false;
    // A cancelled step leaves the size in the box for Enter to ask again:
    // the user stopped the work, and new work would not be welcome. Once
    // the output is made the input step is closed, and its canvas is final.
    if (completed && ui->tabStep1->isEnabled())
        sizeEdited();
}

CanvasStep::PointSource CanvasStep::readPointSource() const
{
    PointSource source;
    // Neither model checked happens only while the window is being built.
    const ColorRange *colors = ui->buttonRGB->isChecked() ? &input.rgb
        : ui->buttonHSV->isChecked() ? &input.hsv
        : nullptr;
    const QImage *area = covered->pickedArea();
    source.haveColors = colors != nullptr;
    source.range = colors ? *colors : ColorRange();
    source.useArea = area != nullptr;
    source.area = area ? *area : QImage();
    return source;
}

void CanvasStep::createAndShowInputImage()
{
    readInputControls();
    const uint seed = seeds->canvasSeed();
    const PointSource source = readPointSource();
    const InputControls controls = input;
    // The canvas, its points and their mask come as one step, so that a
    // refusal leaves the previous ones whole.
    copies->run(tr("Generating points"), [=](ImageGenerator &worker, QString *error) {
        worker.setSeed(seed);
        if (source.haveColors) {
            const ColorRange &range = source.range;
            return worker.createInputImage(controls.width, controls.height, controls.pointCount,
                                           int(range.model), range.from1, range.to1, range.from2,
                                           range.to2, range.from3, range.to3,
                                           source.useArea ? &source.area : nullptr, error);
        }
        return !worker.getInputImage() || worker.createMask(int(Distortion::None), 0, 0, error);
    }, [this, seed, controls](bool made) { showNewCanvas(made, seed, QSize(controls.width, controls.height)); });
}

void CanvasStep::createComposedInputImage()
{
    readInputControls();
    const PointSource source = readPointSource();
    const int count = input.pointCount;
    // The batch and the new mask come as one step: a batch that the list or
    // the memory cannot hold adds nothing.
    copies->run(tr("Adding points"), [=](ImageGenerator &worker, QString *error) {
        if (source.haveColors) {
            const ColorRange &range = source.range;
            return worker.addInputPoints(count, int(range.model), range.from1, range.to1,
                                         range.from2, range.to2, range.from3, range.to3,
                                         source.useArea ? &source.area : nullptr, error);
        }
        return worker.createMask(int(Distortion::None), 0, 0, error);
    }, [this](bool added) {
        if (!added)
            return;
        // The new batch is painted into the image the view already holds.
        ui->widgetImage->setDisplayMode(WidgetImageView::DisplayImage);
        ui->widgetImage->repaint();
        figures->showCanvas(generator->getInputImage(), generator->getInputPoints()->size());
        restore->pointsEdited();
    });
}

void CanvasStep::clearImage()
{
    // The cached size is used on purpose: "Clear" empties the canvas the user
    // is composing on, not one of the size the boxes show now.
    const uint seed = seeds->canvasSeed();
    const ColorRange colors = input.rgb;
    const int width = input.width;
    const int height = input.height;
    copies->run(tr("Clearing"), [=](ImageGenerator &worker, QString *error) {
        worker.setSeed(seed);
        return worker.createInputImage(width, height, 0, int(colors.model), colors.from1,
                                       colors.to1, colors.from2, colors.to2, colors.from3,
                                       colors.to3, nullptr, error);
    }, [this, seed, width, height](bool made) { showNewCanvas(made, seed, QSize(width, height)); });
}

// A new canvas, made or refused, as "Generate points" and "Clear" show it.
// The seed box shows the canvas's seed only once it is made: a refused or
// cancelled canvas leaves the box, like the canvas, as it was.
void CanvasStep::showNewCanvas(bool made, uint seed, const QSize &requested)
{
    if (!markCanvasSize(made, requested))
        return;
    admitCanvasSize(requested);
    seeds->showCanvasSeed(seed);
    figures->showSeed(generator->runSeed());
    // A new canvas has no damage yet.
    restore->stop();
    ui->widgetImage->setDamageMask(QImage());
    ui->widgetImage->setImage(generator->getInputImage());
    ui->widgetImage->setDisplayMode(WidgetImageView::DisplayImage);
    ui->widgetImage->repaint();
    figures->hideUndefined();
    figures->showCanvas(generator->getInputImage(), generator->getInputPoints()->size());
}

bool CanvasStep::markCanvasSize(bool made, const QSize &requested)
{
    // A refused canvas leaves the previous one in place; the size boxes turn
    // red, like an inverted colour range, until a canvas is made again, and
    // the cached size goes back to the canvas that is really there. Their
    // tooltips and the status line say why.
    const QString mark = made ? QString() : errorMark;
    ui->spinWidth->setStyleSheet(mark);
    ui->spinHeight->setStyleSheet(mark);
    if (made) {
        ui->spinWidth->setToolTip(widthToolTip);
        ui->spinHeight->setToolTip(heightToolTip);
        return true;
    }
    QString reason = ImageGenerator::canvasRefusal(requested.width(), requested.height());
    if (reason.isEmpty() && !copies->problem().isEmpty()) {
        // The canvas fits, but the step could not make it: too many points,
        // or not enough memory free now. Its own words say which.
        reason = copies->problem();
    } else {
        if (reason.isEmpty()) {
            // The machine could hold the canvas, but not with what is free now.
            reason = tr("There is not enough free memory for a %1 × %2 canvas now.")
                         .arg(requested.width())
                         .arg(requested.height());
        }
        reason += QLatin1Char(' ') + tr("The canvas stays as it was.");
    }
    ui->spinWidth->setToolTip(reason);
    ui->spinHeight->setToolTip(reason);
    ui->statusBar->showMessage(reason);
    const QImage *canvas = generator->getInputImage();
    input.width = canvas ? canvas->width() : 0;
    input.height = canvas ? canvas->height() : 0;
    return false;
}

void CanvasStep::admitCanvasSize(const QSize &canvas)
{
    // A box clamps a value above its maximum without a word: a 60000 pixel
    // tall photo would show as 50000 over a canvas that is 60000 tall, and a
    // canvas sampled from it would be made 50000 tall from the box.
    ui->spinWidth->setMaximum(qMax(typedSizeLimit.width(), canvas.width()));
    ui->spinHeight->setMaximum(qMax(typedSizeLimit.height(), canvas.height()));
}

void CanvasStep::changeMode(int mode)
{
    if (mode == Single) {
        ui->frameComp->hide();
        ui->frameOne->show();
    } else if (mode == Composition) {
        ui->frameComp->show();
        ui->frameOne->hide();
    }
}

void CanvasStep::randomColor()
{
    // The colours follow from the seed in the box (the generator's own stream
    // for random colours), and each click takes the next ones.
    generator->setSeed(uint(ui->spinSeed->value()));

    ui->comboColor->setCurrentIndex(0);

    // From in the lower half and To in the upper half of each channel, so a
    // random range is never inverted.
    const int randomFromRed = generator->randomInRange(0, 127);
    const int randomToRed = generator->randomInRange(0, 127) + 128;
    const int randomFromGreen = generator->randomInRange(0, 127);
    const int randomToGreen = generator->randomInRange(0, 127) + 128;
    const int randomFromBlue = generator->randomInRange(0, 127);
    const int randomToBlue = generator->randomInRange(0, 127) + 128;
    colours->setRgbRanges(randomFromRed, randomToRed, randomFromGreen, randomToGreen, randomFromBlue, randomToBlue);
}

void CanvasStep::samplePhotoChange(bool state)
{
    if (!state) {
        generator->setSamplePhoto(QImage());
        ui->labelSamplePhoto->setText(tr("None"));
        ui->spinWidth->setEnabled(true);
        ui->spinHeight->setEnabled(true);
        return;
    }
    const QString fileName = files->askOpenFileName(tr("Select photo"));
    if (fileName.isEmpty()) {
        ui->checkSamplePhoto->setChecked(false);
        return;
    }
    openSamplePhoto(fileName);
}

bool CanvasStep::openSamplePhoto(const QString &fileName)
{
    QString error;
    const QImage photo = ImageFile::read(fileName, &error);
    if (photo.isNull()) {
        ui->statusBar->showMessage(error);
        // A photo already in use stays in use.
        ui->checkSamplePhoto->setChecked(!generator->samplePhoto().isNull());
        return false;
    }
    generator->setSamplePhoto(photo);
    files->addRead(fileName);
    // Set after the photo, so that the toggle finds sampling on and keeps it.
    const QSignalBlocker blocker(ui->checkSamplePhoto);
    ui->checkSamplePhoto->setChecked(true);
    ui->labelSamplePhoto->setText(QFileInfo(fileName).fileName());
    showSamplePhotoSize();
    createAndShowInputImage();
    ui->statusBar->showMessage(tr("Points take their colours from %1: %2 x %3 pixels.")
                                   .arg(QFileInfo(fileName).fileName())
                                   .arg(photo.width())
                                   .arg(photo.height()));
    return true;
}

void CanvasStep::showSamplePhotoSize()
{
    const QImage &photo = generator->samplePhoto();
    if (photo.isNull())
        return;
    // The canvas is made at the size the boxes show.
    admitCanvasSize(photo.size());
    ui->spinWidth->setValue(photo.width());
    ui->spinHeight->setValue(photo.height());
    ui->spinWidth->setEnabled(false);
    ui->spinHeight->setEnabled(false);
}

void CanvasStep::pixelMovementChange(bool state)
{
    ui->widgetImage->setPixelMovement(state);
    if (state)
        ui->radioAll->setChecked(true);
    // Dragging points and marking share the mouse; points win while ticked.
    restore->updateMarking();
}

void CanvasStep::pixelsMovedDone()
{
    // Refused, the input image and its mask stay those of the positions
    // before the drag, and so does the next computation.
    copies->run(tr("Moving the point"), [](ImageGenerator &worker, QString *error) {
        return worker.rebuildInputImage(error);
    }, [this](bool rebuilt) {
        if (!rebuilt)
            return;
        // The display mode stays: while the output or final image is shown,
        // the moved point only takes effect at the next computation.
        ui->widgetImage->setImage(generator->getInputImage());
        ui->widgetImage->repaint();
        restore->pointsEdited();
    });
}
