#include "app/mainwindow.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QKeySequence>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QProgressBar>
#include <QLabel>
#include <QLayout>
#include <QtGlobal>

#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "generator/damagemarks.h"
#include "generator/fileidentity.h"
#include "generator/imagechoices.h"
#include "generator/imagefile.h"
#include "generator/imagegenerator.h"
#include "generator/maskfile.h"
#include "generator/memorybudget.h"
#include "generator/randomsequence.h"
#include "generator/repairsettings.h"
#include "transform/shaperegistry.h"
#include "app/colourrangeeditor.h"
#include "app/controlcolumn.h"
#include "app/imagedrop.h"
#include "app/repaircontrols.h"
#include "app/restoresession.h"
#include "app/seedcontrols.h"
#include "app/statusarea.h"
#include "app/statusfigures.h"
#include "app/steprunner.h"
#include "app/wheelguard.h"
#include "app/windowsettings.h"
#include "ui_mainwindow.h"
#include "view/compareoverlay.h"
#include "view/marktool.h"
#include "view/widgetimageview.h"

namespace {

// The ids QButtonGroup gives the covered-area buttons, added without one.
const int CoveredAll = -2;
const int CoveredPartial = -3;

// The items of the mode list.
const int ModeSingle = 0;
const int ModeComposition = 1;

const QString errorMark = QStringLiteral("background-color: rgb(200,0,0);");

QString windowText(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// Morvex's icon at every size it is drawn at; the resource lives in a static
// library, so it is registered by hand.
QIcon morvexIcon()
{
    QIcon icon;
    for (int side : {16, 32, 48, 64, 256})
        icon.addFile(QStringLiteral(":/icons/morvex-%1.png").arg(side), QSize(side, side));
    return icon;
}

} // namespace

static void registerIcons()
{
    Q_INIT_RESOURCE(morvex);
}

MainWindow::MainWindow(ImageGenerator *imageGenerator, QWidget *parent)
    : QWidget(parent), generator(imageGenerator), ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    registerIcons();
    setWindowIcon(morvexIcon());
    // The form lists the first shape; the others come from the engine's
    // list, so that a new shape needs no change here.
    for (int shape = ui->comboShape->count(); shape < ShapeRegistry::count(); ++shape)
        ui->comboShape->addItem(windowText(ShapeRegistry::name(shape).toUtf8().constData()));
    ui->widgetImage->setInputPoints(generator->getInputPoints());
    ColourRangeEditor::Widgets colourWidgets;
    colourWidgets.rgbButton = ui->buttonRGB;
    colourWidgets.hsvButton = ui->buttonHSV;
    colourWidgets.rgbFrame = ui->frameRGB;
    colourWidgets.hsvFrame = ui->frameHSV;
    colourWidgets.rgbFrom = {ui->spinFromRed, ui->spinFromGreen, ui->spinFromBlue};
    colourWidgets.rgbTo = {ui->spinToRed, ui->spinToGreen, ui->spinToBlue};
    colourWidgets.hsvFrom = {ui->spinFromHue, ui->spinFromSaturation, ui->spinFromValue};
    colourWidgets.hsvTo = {ui->spinToHue, ui->spinToSaturation, ui->spinToValue};
    colourWidgets.fromSwatch = ui->labelFromHSV;
    colourWidgets.toSwatch = ui->labelToHSV;
    colourWidgets.predefined = ui->comboColor;
    colours = new ColourRangeEditor(colourWidgets, this);
    repairControls = std::make_unique<RepairControls>(ui->spinRadius, ui->comboShape, ui->checkFillGaps,
                                                      ui->checkConvergence, ui->comboRepair);
    widthToolTip = ui->spinWidth->toolTip();
    heightToolTip = ui->spinHeight->toolTip();
    typedSizeLimit = QSize(ui->spinWidth->maximum(), ui->spinHeight->maximum());
    // The message has a line of its own above the status bar, with the
    // undefined pixels of the last step at its end; the bar reads, left to
    // right: the canvas, its points, the radius, the zoom and the seed.
    auto *status = new StatusArea(ui->statusBar);
    for (QLabel *figure : {ui->labelCanvas, ui->labelPoints, ui->labelRadius, ui->labelZoom})
        ui->statusBar->addPermanentWidget(figure);
    auto *labelSeed = new QLabel(ui->statusBar);
    labelSeed->setObjectName(QStringLiteral("labelSeed"));
    ui->statusBar->addPermanentWidget(labelSeed);
    status->addLineFigure(ui->labelUndefined);
    figures = std::make_unique<StatusFigures>(StatusFigures::Labels{
        ui->labelCanvas, ui->labelPoints, ui->labelRadius, ui->labelZoom, labelSeed, ui->labelUndefined});
    figures->hideUndefined();
    seeds = new SeedControls(ui->spinSeed, ui->checkFixedSeed, ui->buttonNewSeed, this);
    // The wheel over the control column scrolls it; a box changes only once
    // it has been clicked or tabbed into.
    (new WheelGuard(this))->guardBoxesIn(this);

    // Everything that starts work, or changes what the next step works on,
    // waits while a step computes in the background; the view settings stay.
    runner = new StepRunner(this);
    ui->statusBar->addPermanentWidget(ui->frameStep, 1);
    runner->setProgressWidgets(ui->frameStep, ui->labelStep, ui->progressStep, ui->buttonCancel);
    runner->setBusyWidgets(ui->widgetImage, {ui->tabSelection, ui->groupPixel, ui->groupCovered, ui->buttonPreview,
                                             ui->groupRestore});
    restore = new RestoreSession(ui.get(), generator.get(), runner, &steps, repairControls.get(), &files, this);
    connect(restore, &RestoreSession::stepChanged, this, &MainWindow::applyStepStates);
    connect(restore, &RestoreSession::stateAdopted, this, &MainWindow::showAdoptedState);
    auto *drop = new ImageDrop(this);
    connect(drop, &ImageDrop::fileDropped, this, &MainWindow::openDroppedFile);
    connect(runner, &StepRunner::stepFailed, this, [this](const QString &name) {
        showProblem(windowText("There is not enough memory for \"%1\"; nothing was changed.").arg(name));
    });
    // What the window said about the last step goes once the next starts.
    connect(runner, &StepRunner::stepStarted, ui->statusBar, &QStatusBar::clearMessage);
    connect(runner, &StepRunner::stepCancelled, this, [this](const QString &name) {
        ui->statusBar->showMessage(windowText("Cancelled: %1; nothing was changed.").arg(name));
    });
    // A selector step that ends without its result (cancelled, or short of
    // memory) leaves no area to pick from.
    connect(runner, &StepRunner::stepFinished, this, [this](bool completed) {
        if (!completed && selectorLoading) {
            selectorLoading = false;
            ui->radioAll->setChecked(true);
        }
    });

    // The start state is set before anything is connected, so that it reaches
    // no slot; the default values afterwards go through the slots on purpose.
    setInitialState();
    makeConnections();
    restore->connectControls();
    makeViewShortcuts();
    applyStepStates();
    setDefaultValues();
    figures->showRadius(ui->spinRadius->value());
    // The window opens with its first image in place, whatever it takes.
    const int limit = runner->foregroundLimit();
    runner->setForegroundLimit(-1);
    createAndShowInputImage();
    runner->setForegroundLimit(limit);
    // Measured with every frame that some state shows.
    (new ControlColumn(ui->splitterMain, ui->scrollArea_2, ui->tabSelection, this))
        ->arrange({ui->frameOne, ui->frameComp, ui->frameRGB, ui->frameHSV, ui->groupNone, ui->groupOptions});
}

// A step still running is cancelled and its worker waited for before the
// generator and the form go; what it computed is dropped.
MainWindow::~MainWindow()
{
    // The widgets go after this class's part of the window; a box that has
    // the focus then loses it and must not reach a slot here (a size box
    // would ask the deleted runner for a canvas).
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
    delete runner;
}

bool MainWindow::runOnCopy(const QString &name, std::function<bool(ImageGenerator &)> work,
                           std::function<void(bool)> done, const QList<QWidget *> &keepEnabled)
{
    return runOnCopy(name, [work](ImageGenerator &worker, QString *) { return work(worker); },
                     std::move(done), keepEnabled);
}

bool MainWindow::runOnCopy(const QString &name,
                           std::function<bool(ImageGenerator &, QString *error)> work,
                           std::function<void(bool)> done, const QList<QWidget *> &keepEnabled)
{
    std::shared_ptr<ImageGenerator> copy;
    try {
        copy = std::make_shared<ImageGenerator>(*generator);
    } catch (const std::bad_alloc &) {
        showProblem(windowText("There is not enough memory for \"%1\"; nothing was changed.").arg(name));
        return false;
    }
    return runner->run(name, [this, copy, work, done](WorkProgress &progress) -> std::function<void()> {
        copy->setProgress(&progress);
        auto problem = std::make_shared<QString>();
        const bool adopt = work(*copy, problem.get());
        copy->setProgress(nullptr);
        return [this, copy, adopt, done, problem] {
            if (adopt)
                generator->adopt(std::move(*copy));
            else if (!problem->isEmpty())
                showProblem(*problem);
            stepProblem = adopt ? QString() : *problem;
            if (done)
                done(adopt);
            stepProblem.clear();
        };
    }, keepEnabled);
}

void MainWindow::showProblem(const QString &message)
{
    ui->statusBar->showMessage(message);
}

void MainWindow::makeConnections()
{
    connect(ui->buttonGenInput, &QPushButton::clicked, this, &MainWindow::createAndShowInputImage);
    connect(ui->buttonGenOutput, &QPushButton::clicked, this, &MainWindow::generateOutput);
    connect(ui->comboMode, qOverload<int>(&QComboBox::currentIndexChanged), this, &MainWindow::changeMode);
    connect(ui->buttonGenFinal, &QPushButton::clicked, this, &MainWindow::generateFinal);
    connect(ui->comboDistortion, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MainWindow::createDistortion);
    connect(ui->buttonApply, &QPushButton::clicked, this, &MainWindow::applyFinalization);
    connect(ui->buttonAdd, &QPushButton::clicked, this, &MainWindow::createComposedInputImage);
    connect(ui->buttonClear, &QPushButton::clicked, this, &MainWindow::clearImage);
    // idToggled is Qt 5.15's name for buttonToggled(int, bool).
    connect(ui->coveredButtonGroup, &QButtonGroup::idToggled, this, &MainWindow::buttonGroupSwitch);
    connect(ui->buttonRestart, &QPushButton::clicked, this, &MainWindow::restart);
    connect(ui->buttonSaveOutput, &QPushButton::clicked, this, &MainWindow::saveOutputImage);
    connect(ui->buttonSaveFinal, &QPushButton::clicked, this, &MainWindow::saveFinalImage);
    connect(ui->buttonRandomColor, &QPushButton::clicked, this, &MainWindow::randomColor);
    connect(ui->checkHighlight, &QCheckBox::toggled, ui->widgetImage, &WidgetImageView::setPixelHighlighted);
    connect(ui->checkMovement, &QCheckBox::toggled, this, &MainWindow::pixelMovementChange);
    connect(ui->widgetImage, &WidgetImageView::pixelsMoved, this, &MainWindow::pixelsMovedDone);
    connect(ui->widgetImage, &WidgetImageView::pickRefused, this, &MainWindow::showProblem);
    connect(ui->checkBasicGrid, &QCheckBox::toggled, ui->widgetImage, &WidgetImageView::setBasicGridShowed);
    connect(ui->spinRadius, qOverload<int>(&QSpinBox::valueChanged), this, &MainWindow::radiusChanged);
    connect(ui->spinBack, qOverload<int>(&QSpinBox::valueChanged), ui->widgetImage,
            &WidgetImageView::setBackgroundColor);
    connect(ui->buttonPreview, &QPushButton::pressed, this, &MainWindow::previewHandlingStart);
    connect(ui->buttonPreview, &QPushButton::released, this, &MainWindow::previewHandlingStop);
    // The size boxes track no keys (the form says so): their value, and a
    // canvas, change only when the edit is done.
    connect(ui->spinWidth, &QSpinBox::editingFinished, this, &MainWindow::sizeEdited);
    connect(ui->spinHeight, &QSpinBox::editingFinished, this, &MainWindow::sizeEdited);
    connect(runner, &StepRunner::stepFinished, this, &MainWindow::finishSizeEdit);
    connect(ui->buttonOpenImage, &QPushButton::clicked, this, &MainWindow::openImage);
    connect(ui->buttonOpenPhoto, &QAbstractButton::clicked, this, &MainWindow::openImageAnyStep);
    connect(ui->checkSamplePhoto, &QCheckBox::toggled, this, &MainWindow::samplePhotoChange);

    colours->connectControls();

    seeds->connectControls();

    // The view's zoom and damage controls talk to the view alone.
    connect(ui->buttonFit, &QPushButton::clicked, ui->widgetImage, &WidgetImageView::zoomToFit);
    connect(ui->checkDamage, &QCheckBox::toggled, ui->widgetImage, &WidgetImageView::setDamageShown);
    connect(ui->widgetImage, &WidgetImageView::zoomChanged, this,
            [this] { figures->showZoom(ui->widgetImage->viewScale().factor()); });

    // Keyboard shortcuts click the buttons, so that a button that is
    // disabled, or waits for a running step, ignores its shortcut too.
    connect(ui->actionGeneratePoints, &QAction::triggered, this, &MainWindow::generateOrAddPoints);
    connect(ui->actionGenerateOutput, &QAction::triggered, ui->buttonGenOutput, &QAbstractButton::click);
    connect(ui->actionApply, &QAction::triggered, ui->buttonApply, &QAbstractButton::click);
    connect(ui->actionGenerateFinal, &QAction::triggered, ui->buttonGenFinal, &QAbstractButton::click);
    connect(ui->actionSaveShown, &QAction::triggered, this, &MainWindow::saveShownImage);
    // "Open image…" in the restore group works at every step, where the
    // first tab's button is greyed out with its tab once an output exists.
    connect(ui->actionOpenImage, &QAction::triggered, ui->buttonOpenPhoto, &QAbstractButton::click);
    connect(ui->actionNewImage, &QAction::triggered, ui->buttonRestart, &QAbstractButton::click);
}

void MainWindow::generateOrAddPoints()
{
    if (ui->comboMode->currentIndex() == ModeComposition)
        ui->buttonAdd->click();
    else
        ui->buttonGenInput->click();
}

void MainWindow::saveShownImage()
{
    const bool finalShown = ui->widgetImage->currentDisplayMode() == WidgetImageView::DisplayFinal;
    if (finalShown && ui->buttonSaveFinal->isEnabled())
        ui->buttonSaveFinal->click();
    else if (ui->buttonSaveOutput->isEnabled())
        ui->buttonSaveOutput->click();
    else if (!runner->isBusy())
        ui->statusBar->showMessage(windowText("There is no image to save yet: generate the output first."));
}

void MainWindow::makeViewShortcuts()
{
    struct Binding
    {
        QKeySequence keys;
        void (WidgetImageView::*zoom)();
    };
    // Ctrl+= is where Ctrl++ lies without Shift on many keyboards.
    const Binding bindings[] = {
        {QKeySequence::ZoomIn, &WidgetImageView::zoomIn},
        {QKeySequence(Qt::CTRL + Qt::Key_Equal), &WidgetImageView::zoomIn},
        {QKeySequence::ZoomOut, &WidgetImageView::zoomOut},
        {QKeySequence(Qt::CTRL + Qt::Key_0), &WidgetImageView::zoomReset},
        {QKeySequence(Qt::CTRL + Qt::Key_F), &WidgetImageView::zoomToFit},
    };
    for (const Binding &binding : bindings) {
        auto *shortcut = new QShortcut(binding.keys, this);
        connect(shortcut, &QShortcut::activated, ui->widgetImage, binding.zoom);
    }
}

void MainWindow::setInitialState()
{
    ui->frameComp->hide();
    ui->groupOptions->hide();
    ui->comboDistortion->setCurrentIndex(0);
    ui->groupNone->show();
    ui->radioAll->setChecked(true);
    steps.startPoints();
    steps.chooseDistortion(false);
    applyStepStates();
}

void MainWindow::setDefaultValues()
{
    // The choices the form starts with, which "New image" brings back too.
    // "Fixed seed" and its seed stay: a seed is fixed to repeat images. So
    // do the View group's settings, which say how to look, not what to make.
    ui->checkHighlight->setChecked(false);
    ui->checkMovement->setChecked(false);
    ui->comboColor->setCurrentIndex(0);
    ui->comboShape->setCurrentIndex(0);
    ui->checkConvergence->setChecked(false);
    ui->checkFillGaps->setChecked(false);
    ui->comboRepair->setCurrentIndex(int(RepairMethod::FTransform));
    ui->spinOptionsX->setValue(0);
    ui->spinOptionsY->setValue(0);
    ui->spinInputPoints->setValue(50);

    colours->setDefaultRanges();

    ui->spinWidth->setValue(800);
    ui->spinHeight->setValue(600);
    ui->spinRadius->setValue(200);
    ui->comboMode->setCurrentIndex(0);
    colours->chooseRgb();
}

void MainWindow::readInputControls()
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

void MainWindow::sizeEdited()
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

void MainWindow::finishSizeEdit(bool completed)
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

void MainWindow::createAndShowInputImage()
{
    readInputControls();
    const uint seed = seeds->canvasSeed();
    const QImage *area = partialArea ? ui->widgetImage->coveredMask() : nullptr;
    // Neither model checked happens only while the window is being built.
    const ColorRange *colors = ui->buttonRGB->isChecked() ? &input.rgb
        : ui->buttonHSV->isChecked() ? &input.hsv
        : nullptr;
    // The worker gets copies: the controls and the view's area stay here.
    const bool useArea = area != nullptr;
    const QImage areaCopy = area ? *area : QImage();
    const bool haveColors = colors != nullptr;
    const ColorRange range = colors ? *colors : ColorRange();
    const InputControls controls = input;
    // The canvas, its points and their mask come as one step, so that a
    // refusal leaves the previous ones whole.
    runOnCopy(tr("Generating points"), [=](ImageGenerator &worker, QString *error) {
        worker.setSeed(seed);
        if (haveColors) {
            return worker.createInputImage(controls.width, controls.height, controls.pointCount,
                                           int(range.model), range.from1, range.to1, range.from2,
                                           range.to2, range.from3, range.to3,
                                           useArea ? &areaCopy : nullptr, error);
        }
        return !worker.getInputImage() || worker.createMask(int(Distortion::None), 0, 0, error);
    }, [this, seed, controls](bool made) { showNewCanvas(made, seed, QSize(controls.width, controls.height)); });
}

void MainWindow::createComposedInputImage()
{
    readInputControls();
    const QImage *area = partialArea ? ui->widgetImage->coveredMask() : nullptr;
    const ColorRange *colors = ui->buttonRGB->isChecked() ? &input.rgb
        : ui->buttonHSV->isChecked() ? &input.hsv
        : nullptr;
    const bool useArea = area != nullptr;
    const QImage areaCopy = area ? *area : QImage();
    const bool haveColors = colors != nullptr;
    const ColorRange range = colors ? *colors : ColorRange();
    const int count = input.pointCount;
    // The batch and the new mask come as one step: a batch that the list or
    // the memory cannot hold adds nothing.
    runOnCopy(tr("Adding points"), [=](ImageGenerator &worker, QString *error) {
        if (haveColors) {
            return worker.addInputPoints(count, int(range.model), range.from1, range.to1,
                                         range.from2, range.to2, range.from3, range.to3,
                                         useArea ? &areaCopy : nullptr, error);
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

void MainWindow::clearImage()
{
    // The cached size is used on purpose: "Clear" empties the canvas the user
    // is composing on, not one of the size the boxes show now.
    const uint seed = seeds->canvasSeed();
    const ColorRange colors = input.rgb;
    const int width = input.width;
    const int height = input.height;
    runOnCopy(tr("Clearing"), [=](ImageGenerator &worker, QString *error) {
        worker.setSeed(seed);
        return worker.createInputImage(width, height, 0, int(colors.model), colors.from1,
                                       colors.to1, colors.from2, colors.to2, colors.from3,
                                       colors.to3, nullptr, error);
    }, [this, seed, width, height](bool made) { showNewCanvas(made, seed, QSize(width, height)); });
}

// A new canvas, made or refused, as "Generate points" and "Clear" show it.
// The seed box shows the canvas's seed only once it is made: a refused or
// cancelled canvas leaves the box, like the canvas, as it was.
void MainWindow::showNewCanvas(bool made, uint seed, const QSize &requested)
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

bool MainWindow::markCanvasSize(bool made, const QSize &requested)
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
    if (reason.isEmpty() && !stepProblem.isEmpty()) {
        // The canvas fits, but the step could not make it: too many points,
        // or not enough memory free now. Its own words say which.
        reason = stepProblem;
    } else {
        if (reason.isEmpty()) {
            // The machine could hold the canvas, but not with what is free now.
            reason = windowText("There is not enough free memory for a %1 × %2 canvas now.")
                         .arg(requested.width())
                         .arg(requested.height());
        }
        reason += QLatin1Char(' ') + windowText("The canvas stays as it was.");
    }
    ui->spinWidth->setToolTip(reason);
    ui->spinHeight->setToolTip(reason);
    ui->statusBar->showMessage(reason);
    const QImage *canvas = generator->getInputImage();
    input.width = canvas ? canvas->width() : 0;
    input.height = canvas ? canvas->height() : 0;
    return false;
}

void MainWindow::admitCanvasSize(const QSize &canvas)
{
    // A box clamps a value above its maximum without a word: a 60000 pixel
    // tall photo would show as 50000 over a canvas that is 60000 tall, and a
    // canvas sampled from it would be made 50000 tall from the box.
    ui->spinWidth->setMaximum(qMax(typedSizeLimit.width(), canvas.width()));
    ui->spinHeight->setMaximum(qMax(typedSizeLimit.height(), canvas.height()));
}

void MainWindow::changeMode(int mode)
{
    if (mode == ModeSingle) {
        ui->frameComp->hide();
        ui->frameOne->show();
    } else if (mode == ModeComposition) {
        ui->frameComp->show();
        ui->frameOne->hide();
    }
}

void MainWindow::showRGB()
{
    colours->showRgb();
}

void MainWindow::showHSV()
{
    colours->showHsv();
}

void MainWindow::colorChanged()
{
    colours->rangesChanged();
}

void MainWindow::predefinedColor(int index)
{
    colours->choosePredefined(index);
}

void MainWindow::randomColor()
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

void MainWindow::buttonGroupSwitch(int index, bool state)
{
    // Every change of choice also reports the button that lost its check.
    if (!state)
        return;

    if (index == CoveredPartial) {
        partialArea = true;
        // Dragging points and picking an area share the mouse; never both.
        ui->checkMovement->setChecked(false);
        chooseSelector();
    } else if (index == CoveredAll) {
        partialArea = false;
        ui->labelSelector->setText(QCoreApplication::translate("MainWindow", "None"));
        ui->widgetImage->clearSelector();
        ui->widgetImage->repaint();
    }
}

void MainWindow::chooseSelector()
{
    const QString fileName = files.askOpenFileName(windowText("Select selector"), WindowFiles::pngFilter());
    if (fileName.isEmpty()) {
        // Without a selector there is no area to pick, so fall back to "All".
        ui->radioAll->setChecked(true);
        return;
    }
    // Decoding a large selector takes a while: it is read on the step
    // runner's worker and shown once read.
    auto selector = std::make_shared<WidgetImageView::Selector>();
    auto problem = std::make_shared<QString>();
    selectorLoading = true;
    const bool started = runner->run(tr("Loading the selector"),
                                     [this, fileName, selector, problem](WorkProgress &) -> std::function<void()> {
        const bool read = WidgetImageView::readSelector(fileName, selector.get(), problem.get());
        return [this, fileName, selector, problem, read] {
            selectorLoading = false;
            if (!read) {
                refuseSelector(*problem);
                return;
            }
            ui->widgetImage->setSelector(std::move(*selector));
            ui->labelSelector->setText(QFileInfo(fileName).fileName());
            files.addRead(fileName);
            ui->widgetImage->repaint();
        };
    });
    if (!started && selectorLoading) {
        selectorLoading = false;
        ui->radioAll->setChecked(true);
    }
}

// Without a selector there is no area to pick: "All" again, and a message
// box tells why, since the user has just chosen the file.
void MainWindow::refuseSelector(const QString &message)
{
    ui->radioAll->setChecked(true);
    auto *box = new QMessageBox(QMessageBox::Warning, windowText("Select selector"), message,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("messageSelector"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// The radius, shape, gap filling and convergence choice are read from their
// boxes as they are now: the convergence box keeps its check while it is
// disabled, so a choice made before "Apply" still counts for the final image.
void MainWindow::reconstruct(const QString &name, ImageRole source, ImageRole target, bool keepKnownPixels,
                             std::function<void()> done, const QList<QWidget *> &keepEnabled,
                             std::function<void(ImageGenerator &)> measure,
                             std::function<bool(ImageGenerator &, QString *)> prepare)
{
    const int radius = ui->spinRadius->value();
    const int shape = ui->comboShape->currentIndex();
    const bool fillGaps = ui->checkFillGaps->isChecked();
    const bool convergence = ui->checkConvergence->checkState() != Qt::Unchecked;
    const int method = ui->comboRepair->currentIndex();
    runOnCopy(name, [=](ImageGenerator &worker, QString *error) {
        if (prepare && !prepare(worker, error))
            return false;
        worker.setRadius(radius);
        worker.setShape(shape);
        worker.setFillGaps(fillGaps);
        worker.setRepairMethod(method);
        if (!worker.computePixels(int(source), convergence, error))
            return false;
        // The bar goes through building the image and measuring it in
        // proportion to their time; the final image's figures take long.
        const bool measured = measure && target == ImageRole::Final;
        worker.planProgress({worker.buildCost(), measured ? worker.qualityCost() : 0.0});
        if (!worker.buildResultImage(int(target), keepKnownPixels, error))
            return false;
        if (measure) {
            worker.beginProgressPart(1);
            measure(worker);
        }
        return true;
    }, [done](bool built) {
        // A refused step leaves the window in the state before the click.
        if (built)
            done();
    }, keepEnabled);
}

// The preview button stays usable while its step computes: released before
// the result is in, the view goes back to the working image at once and the
// result, when it comes, is only kept as the output image.
void MainWindow::previewHandlingStart()
{
    previewHeld = true;
    reconstruct(tr("Preview"), ImageRole::Input, ImageRole::Output, false, [this] {
        ui->widgetImage->setOutputImage(generator->getOutputImage());
        if (previewHeld)
            ui->widgetImage->setDisplayMode(WidgetImageView::DisplayOutput);
        ui->widgetImage->repaint();
    }, {ui->buttonPreview});
}

void MainWindow::previewHandlingStop()
{
    previewHeld = false;
    ui->widgetImage->setDisplayMode(WidgetImageView::DisplayImage);
    ui->widgetImage->repaint();
}

void MainWindow::generateOutput()
{
    auto psnr = std::make_shared<double>(std::numeric_limits<double>::quiet_NaN());
    auto undefined = std::make_shared<qint64>(0);
    reconstruct(tr("Generating output"), ImageRole::Input, ImageRole::Output, false, [this, psnr, undefined] {
        ui->widgetImage->setOutputImage(generator->getOutputImage());
        ui->widgetImage->setDisplayMode(WidgetImageView::DisplayOutput);
        enterOutputState();
        const QImage *output = generator->getOutputImage();
        QStringList sentences;
        if (!std::isnan(*psnr))
            sentences << windowText("Output against the photo: PSNR %1.").arg(StatusFigures::decibels(*psnr));
        sentences << figures->showUndefined(false, *undefined, qint64(output->width()) * output->height(),
                                            ui->checkFillGaps->isChecked());
        sentences << restore->start(windowText("Generate output"), false, false);
        sentences.removeAll(QString());
        if (!sentences.isEmpty())
            ui->statusBar->showMessage(sentences.join(QLatin1Char(' ')));
    }, {}, [psnr, undefined](ImageGenerator &worker) {
        if (!worker.samplePhoto().isNull())
            *psnr = worker.samplePhotoPsnr();
        *undefined = worker.undefinedPixels(int(ImageRole::Output));
    });
}

void MainWindow::enterOutputState()
{
    // The output freezes the input step: its points, and so its area, are
    // final (RestoreSession::start closes the first tab).
    ui->radioAll->setChecked(true);
    ui->widgetImage->clearSelector();
    ui->widgetImage->repaint();
}

// A state of the history is back in the generator: the boxes show its
// canvas's size, its repair's controls and its seed again, and the view its
// images; at the first step, no pattern is chosen.
void MainWindow::showAdoptedState(const EditHistory::Step &step, const QSize &oldCanvas)
{
    const QImage *canvas = generator->getInputImage();
    if (canvas->size() != oldCanvas) {
        input.width = canvas->width();
        input.height = canvas->height();
        admitCanvasSize(canvas->size());
        ui->spinWidth->setValue(input.width);
        ui->spinHeight->setValue(input.height);
        markCanvasSize(true);
    }
    repairControls->show(step.repair);
    // The box shows the canvas's seed unless the user keeps one for the
    // next canvases.
    if (!seeds->isFixed())
        seeds->showCanvasSeed(generator->runSeed());
    figures->showCanvas(generator->getInputImage(), generator->getInputPoints()->size());
    figures->showSeed(generator->runSeed());
    ui->widgetImage->setImage(generator->getInputImage());
    ui->widgetImage->setOutputImage(generator->getOutputImage());
    ui->widgetImage->setFinalImage(generator->getFinalImage());
    if (steps.outputMade())
        enterOutputState();
    else
        ui->comboDistortion->setCurrentIndex(0);
    figures->hideUndefined();
}

void MainWindow::applyStepStates()
{
    using Control = StepStates::Control;
    const std::pair<Control, QList<QWidget *>> controls[] = {
        {Control::PointsTab, {ui->tabStep1}},
        {Control::CoveredArea, {ui->groupCovered}},
        {Control::GenerateOutput, {ui->buttonGenOutput}},
        {Control::Convergence, {ui->checkConvergence}},
        {Control::Distortion, {ui->groupDistortion}},
        {Control::Apply, {ui->buttonApply}},
        {Control::FinalStep, {ui->frameFinal}},
        {Control::SaveOutput, {ui->buttonSaveOutput}},
        {Control::SaveFinal, {ui->buttonSaveFinal}},
        {Control::Background, {ui->spinBack}},
        {Control::Preview, {ui->buttonPreview}},
        {Control::MarkTools, {ui->buttonOpenMask, ui->buttonSaveMask, ui->buttonBrush, ui->buttonEraser,
                              ui->buttonSelectColour, ui->spinBrushSize, ui->spinTolerance, ui->buttonClearMarks,
                              ui->buttonInvertMarks, ui->buttonShowDamaged}},
        {Control::RepairedViews, {ui->buttonShowRepaired, ui->buttonCompare}},
    };
    for (const auto &control : controls) {
        for (QWidget *widget : control.second)
            widget->setEnabled(steps.enabled(control.first));
    }
}

void MainWindow::radiusChanged(int h)
{
    // A grid drawn with the old spacing would mislead, so it is hidden.
    ui->checkBasicGrid->setChecked(false);
    ui->widgetImage->setRadius(h);
    figures->showRadius(h);
}

void MainWindow::createDistortion(int index)
{
    distortion = index;
    if (index == int(Distortion::None)) {
        ui->groupNone->show();
        ui->groupOptions->hide();
        steps.chooseDistortion(false);
    } else if (isDistortionPattern(index)) {
        ui->groupNone->hide();
        ui->groupOptions->show();
        steps.chooseDistortion(true);
    }
    applyStepStates();
}

void MainWindow::applyFinalization()
{
    // With both counts at 0 a pattern draws nothing, and applying it would
    // lock the output for nothing; the state stays as it is.
    const bool pattern = isDistortionPattern(distortion);
    const QString nothingDrawn = QCoreApplication::translate(
        "MainWindow", "Nothing applied: with X - count and Y - count both 0 the pattern "
                      "draws no line. Set at least one count above 0.");
    if (pattern && ui->spinOptionsX->value() == 0 && ui->spinOptionsY->value() == 0) {
        ui->statusBar->showMessage(nothingDrawn);
        return;
    }
    // The counts mean something to the patterns only; "None" ignores them.
    const int countX = pattern ? ui->spinOptionsX->value() : 0;
    const int countY = pattern ? ui->spinOptionsY->value() : 0;
    const int chosen = distortion;
    // The pattern adds to the marks there are; with none, the pattern's
    // mask itself becomes the marks, which the final image then repairs
    // exactly as it always has.
    const QImage marks = restore->marks();
    auto merged = std::make_shared<QImage>();
    runOnCopy(tr("Applying the distortion"), [=](ImageGenerator &worker, QString *error) {
        if (!worker.createMask(chosen, countX, countY, error))
            return false;
        *merged = worker.getMaskImage();
        if (DamageMarks::any(marks)) {
            *merged = marks;
            if (!DamageMarks::add(merged.get(), worker.getMaskImage()))
                *merged = worker.getMaskImage();
        }
        return true;
    }, [this, nothingDrawn, merged](bool applied) {
        if (!applied)
            return;
        if (ui->statusBar->currentMessage() == nothingDrawn)
            ui->statusBar->clearMessage();
        // The pattern's pixels are tinted over the output until the final
        // image repairs them.
        restore->setMarks(*merged);
        ui->widgetImage->setImage(generator->getOutputImage());
        ui->widgetImage->setDisplayMode(WidgetImageView::DisplayImage);

        // The mask now describes the distortion, not the input points, so a
        // new output cannot be computed until "New image".
        restore->lockOutputForRepair();
        ui->widgetImage->repaint();
        const QString kept = restore->pushState(windowText("Apply"));
        if (!kept.isEmpty())
            ui->statusBar->showMessage(kept);
    });
}

void MainWindow::generateFinal()
{
    // The quality takes a pass over the whole image, so the worker measures
    // it with the image.
    auto quality = std::make_shared<ImageGenerator::Quality>();
    // Marks painted, selected or read from a file since the mask was last
    // made reach the generator as a mask file would from the command line,
    // so that both repair the same pixels the same way.
    const QImage marks = restore->marks();
    const bool loadMarks = steps.outputMade() && !marks.isNull() && marks.cacheKey() != generator->getMaskImage().cacheKey();
    std::function<bool(ImageGenerator &, QString *)> prepare;
    if (loadMarks) {
        prepare = [marks](ImageGenerator &worker, QString *error) {
            if (worker.loadMask(DamageMarks::toDamageImage(marks)))
                return true;
            if (error)
                *error = windowText("There is not enough memory for the marks; nothing was changed.");
            return false;
        };
    }
    // The smooth repair leaves no damaged pixel undefined unless none is
    // known to repair from, nor does the transform's with gaps filled; what
    // either leaves the final image keeps from the output, outside the
    // damage, where Fill gaps ticked for the final image changes nothing.
    const bool smooth = ui->comboRepair->currentIndex() == int(RepairMethod::Smooth);
    const bool filled = ui->checkFillGaps->isChecked();
    reconstruct(tr("Generating final"), ImageRole::Output, ImageRole::Final, true, [this, quality, smooth, filled] {
        ui->widgetImage->setFinalImage(generator->getFinalImage());
        ui->widgetImage->setDisplayMode(WidgetImageView::DisplayFinal);
        ui->widgetImage->repaint();
        const QImage *final = generator->getFinalImage();
        const qint64 pixels = qint64(final->width()) * final->height();
        QString cause;
        if (smooth && quality->damagedPixels >= pixels)
            cause = windowText("every pixel is damaged, so none is known to repair them from");
        else if (smooth || filled)
            cause = windowText("they are the output's own, kept outside the damage; generate the output with "
                               "Fill gaps ticked");
        QStringList sentences;
        sentences << StatusFigures::qualityText(*quality);
        sentences << figures->showUndefined(true, quality->undefinedFinalPixels, pixels,
                                            ui->checkFillGaps->isChecked(), cause);
        if (steps.outputMade())
            sentences << restore->finishRepair();
        sentences.removeAll(QString());
        ui->statusBar->showMessage(sentences.join(QLatin1Char(' ')));
    }, {}, [quality](ImageGenerator &worker) { *quality = worker.finalQuality(); }, prepare);
}

void MainWindow::saveOutputImage()
{
    saveImage(false);
}

void MainWindow::saveFinalImage()
{
    saveImage(true);
}

// The dialog is answered first; then the image is written on the worker,
// from a copy that shares its pixels, while the window stays usable.
void MainWindow::saveImage(bool final)
{
    // A photo's final image is undefined until it is repaired: saved, it
    // would be a transparent file in place of a photo.
    if (final && steps.photoOpen() && !steps.finalMade()) {
        ui->statusBar->showMessage(windowText("There is no repaired image to save yet: mark the damage, then "
                                              "\"Generate final\"."));
        return;
    }
    const QString fileName = files.askSaveFileName(final ? windowText("Save final image")
                                                         : windowText("Save output image"),
                                                   final ? WindowFiles::photoSaveFilter() : WindowFiles::pngFilter());
    if (fileName.isEmpty())
        return;
    const QString refusal = files.refusal(fileName);
    if (!refusal.isEmpty()) {
        ui->statusBar->showMessage(refusal);
        return;
    }
    // The image saved is the one there now; a later repair is a new one.
    const qint64 savedKey = final && generator->getFinalImage() ? generator->getFinalImage()->cacheKey() : 0;
    auto written = std::make_shared<bool>(false);
    auto error = std::make_shared<QString>();
    runOnCopy(final ? tr("Saving the final image") : tr("Saving the output image"),
              [fileName, final, written, error](ImageGenerator &worker) {
                  *written = final ? worker.writeFinalImage(fileName, error.get())
                                   : worker.writeOutputImage(fileName, error.get());
                  return false;
              },
              [this, fileName, written, error, final, savedKey](bool) {
                  const QString name = QDir::toNativeSeparators(fileName);
                  if (*written) {
                      if (final)
                          restore->setSavedFinal(savedKey);
                      ui->statusBar->showMessage(windowText("Saved %1.").arg(name));
                      return;
                  }
                  ui->statusBar->showMessage(
                      windowText("Could not save %1: %2 Nothing was written; save again under another "
                                 "name or in another folder.")
                          .arg(name, WindowFiles::asSentence(*error)));
              });
}

void MainWindow::restart()
{
    // "New image" goes back to the first step, where its canvas is made.
    ui->tabSelection->setCurrentIndex(0);
    restore->stop();
    ui->widgetImage->setDamageMask(QImage());
    setInitialState();
    setDefaultValues();
    // While colours are sampled, the canvas keeps the photo's size.
    showSamplePhotoSize();
    ui->statusBar->clearMessage();
    createAndShowInputImage();
}

void MainWindow::openImage()
{
    const QString fileName = files.askOpenFileName(windowText("Open image"));
    if (!fileName.isEmpty())
        openImageFile(fileName);
}

// The photo is decoded and made the output on the worker. Returns whether
// it was opened, or true while that goes on in the background.
bool MainWindow::openImageFile(const QString &fileName)
{
    auto error = std::make_shared<QString>();
    auto size = std::make_shared<QSize>();
    auto opened = std::make_shared<bool>(true);
    // A photo is a new canvas: the pattern drawn on it follows from the
    // seed, a new one unless the seed is fixed; the box shows it once the
    // photo is in.
    const bool fixed = seeds->isFixed();
    const uint seed = seeds->canvasSeed();
    // Over the first step the photo starts the history from the points, so
    // that Undo goes back to them as it goes back to an image before.
    std::shared_ptr<EditHistory::Step> before;
    if (!steps.outputMade()) {
        before = std::make_shared<EditHistory::Step>();
        if (!restore->recordState(windowText("Generate points"), 0, before.get()))
            before.reset();
    }
    runOnCopy(tr("Opening the image"), [fileName, error, size, seed](ImageGenerator &worker) {
        const QImage photo = ImageFile::read(fileName, error.get());
        if (!photo.isNull())
            worker.setSeed(seed);
        if (photo.isNull() || !worker.loadOutputImage(photo)) {
            if (error->isEmpty())
                *error = windowText("\"%1\" is too large to work on.").arg(QFileInfo(fileName).fileName());
            return false;
        }
        *size = photo.size();
        return true;
    }, [this, fileName, error, size, opened, fixed, seed, before](bool ok) {
        *opened = ok;
        if (ok && !fixed)
            seeds->showCanvasSeed(seed);
        if (ok) {
            files.addRead(fileName);
            showOpenedImage(fileName, *size, before);
        }
        else
            ui->statusBar->showMessage(*error);
    });
    return *opened;
}

void MainWindow::showOpenedImage(const QString &fileName, const QSize &photo,
                                 const std::shared_ptr<EditHistory::Step> &before)
{
    // The size boxes show the canvas, which is now the photo's; "Clear"
    // would use the cached size.
    input.width = photo.width();
    input.height = photo.height();
    admitCanvasSize(photo);
    ui->spinWidth->setValue(input.width);
    ui->spinHeight->setValue(input.height);
    markCanvasSize(true);
    figures->showSeed(generator->runSeed());

    // Every image was replaced; the view must not keep the old ones, nor
    // the damage done to them.
    ui->widgetImage->setDamageMask(QImage());
    ui->widgetImage->setImage(generator->getInputImage());
    ui->widgetImage->setFinalImage(generator->getFinalImage());
    ui->widgetImage->setOutputImage(generator->getOutputImage());
    ui->widgetImage->setDisplayMode(WidgetImageView::DisplayOutput);
    enterOutputState();
    figures->hideUndefined();
    figures->showCanvas(generator->getInputImage(), generator->getInputPoints()->size());
    // A photo is repaired with the best method until the user picks another
    // before "Generate final"; "New image" goes back to the synthetic start.
    repairControls->show(RepairSettings::photo());
    // The tab stays as it is: switching it would lay the column out anew
    // and change the view's zoom under the photo just opened.
    const QString kept = restore->start(windowText("Open image"), true, steps.outputMade(), before);
    const QString opened = windowText("Opened %1: %2 x %3 pixels.")
                               .arg(QFileInfo(fileName).fileName())
                               .arg(photo.width())
                               .arg(photo.height());
    ui->statusBar->showMessage(kept.isEmpty() ? opened : opened + QLatin1Char(' ') + kept);
}

void MainWindow::samplePhotoChange(bool state)
{
    if (!state) {
        generator->setSamplePhoto(QImage());
        ui->labelSamplePhoto->setText(windowText("None"));
        ui->spinWidth->setEnabled(true);
        ui->spinHeight->setEnabled(true);
        return;
    }
    const QString fileName = files.askOpenFileName(windowText("Select photo"));
    if (fileName.isEmpty()) {
        ui->checkSamplePhoto->setChecked(false);
        return;
    }
    openSamplePhoto(fileName);
}

bool MainWindow::openSamplePhoto(const QString &fileName)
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
    files.addRead(fileName);
    // Set after the photo, so that the toggle finds sampling on and keeps it.
    const QSignalBlocker blocker(ui->checkSamplePhoto);
    ui->checkSamplePhoto->setChecked(true);
    ui->labelSamplePhoto->setText(QFileInfo(fileName).fileName());
    showSamplePhotoSize();
    createAndShowInputImage();
    ui->statusBar->showMessage(windowText("Points take their colours from %1: %2 x %3 pixels.")
                                   .arg(QFileInfo(fileName).fileName())
                                   .arg(photo.width())
                                   .arg(photo.height()));
    return true;
}

void MainWindow::showSamplePhotoSize()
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

void MainWindow::pixelMovementChange(bool state)
{
    ui->widgetImage->setPixelMovement(state);
    if (state)
        ui->radioAll->setChecked(true);
    // Dragging points and marking share the mouse; points win while ticked.
    restore->updateMarking();
}

void MainWindow::pixelsMovedDone()
{
    // Refused, the input image and its mask stay those of the positions
    // before the drag, and so does the next computation.
    runOnCopy(tr("Moving the point"), [](ImageGenerator &worker, QString *error) {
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

bool MainWindow::openMaskFile(const QString &fileName)
{
    return restore->openMaskFile(fileName);
}

void MainWindow::saveMaskFile(const QString &fileName)
{
    restore->saveMaskFile(fileName);
}

void MainWindow::undo()
{
    restore->undo();
}

void MainWindow::redo()
{
    restore->redo();
}

void MainWindow::setHistoryLimit(qint64 bytes)
{
    restore->setHistoryLimit(bytes);
}

void MainWindow::openImageAnyStep()
{
    if (!restore->confirmLeavingRepair())
        return;
    openImage();
}

void MainWindow::openDroppedFile(const QString &fileName)
{
    if (runner->isBusy()) {
        ui->statusBar->showMessage(windowText("%1 was not opened: wait until \"%2\" is done.")
                                       .arg(QFileInfo(fileName).fileName(), windowTitle()));
        return;
    }
    if (restore->confirmLeavingRepair())
        openImageFile(fileName);
}

