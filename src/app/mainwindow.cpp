#include "app/mainwindow.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QLabel>

#include <memory>

#include "generator/damagemarks.h"
#include "generator/imagechoices.h"
#include "generator/imagefile.h"
#include "generator/imagegenerator.h"
#include "generator/repairsettings.h"
#include "transform/shaperegistry.h"
#include "app/canvasstep.h"
#include "app/colourrangeeditor.h"
#include "app/controlcolumn.h"
#include "app/copyrunner.h"
#include "app/coveredarea.h"
#include "app/imagedrop.h"
#include "app/outputstep.h"
#include "app/repaircontrols.h"
#include "app/restoresession.h"
#include "app/seedcontrols.h"
#include "app/statusarea.h"
#include "app/statusfigures.h"
#include "app/steprunner.h"
#include "app/wheelguard.h"
#include "ui_mainwindow.h"
#include "view/widgetimageview.h"

namespace {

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
    copies = std::make_unique<CopyRunner>(generator.get(), runner, ui->statusBar);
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
    covered = new CoveredArea(ui.get(), runner, &files, this);
    canvasStep = new CanvasStep(ui.get(), generator.get(),
                                {runner, copies.get(), colours, seeds, figures.get(), covered, restore, &files}, this);
    outputStep = new OutputStep(ui.get(), generator.get(), {runner, copies.get(), &steps, figures.get(), restore, &files},
                                this);
    connect(outputStep, &OutputStep::stepChanged, this, &MainWindow::applyStepStates);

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
    canvasStep->createAndShowInputImage();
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
    // the focus then loses it and must not reach a slot here or in one of
    // the window's parts (a size box would ask the deleted runner for a
    // canvas).
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
    delete outputStep;
    delete canvasStep;
    delete covered;
    delete restore;
    delete seeds;
    delete colours;
    delete runner;
}

void MainWindow::showProblem(const QString &message)
{
    ui->statusBar->showMessage(message);
}

void MainWindow::makeConnections()
{
    outputStep->connectControls();
    // idToggled is Qt 5.15's name for buttonToggled(int, bool).
    connect(ui->coveredButtonGroup, &QButtonGroup::idToggled, covered, &CoveredArea::buttonToggled);
    canvasStep->connectControls();
    connect(ui->buttonRestart, &QPushButton::clicked, this, &MainWindow::restart);
    connect(ui->checkHighlight, &QCheckBox::toggled, ui->widgetImage, &WidgetImageView::setPixelHighlighted);
    connect(ui->widgetImage, &WidgetImageView::pickRefused, this, &MainWindow::showProblem);
    connect(ui->checkBasicGrid, &QCheckBox::toggled, ui->widgetImage, &WidgetImageView::setBasicGridShowed);
    connect(ui->spinBack, qOverload<int>(&QSpinBox::valueChanged), ui->widgetImage,
            &WidgetImageView::setBackgroundColor);
    connect(ui->buttonOpenImage, &QPushButton::clicked, this, &MainWindow::openImage);
    connect(ui->buttonOpenPhoto, &QAbstractButton::clicked, this, &MainWindow::openImageAnyStep);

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
    connect(ui->actionSaveShown, &QAction::triggered, outputStep, &OutputStep::saveShownImage);
    // "Open image…" in the restore group works at every step, where the
    // first tab's button is greyed out with its tab once an output exists.
    connect(ui->actionOpenImage, &QAction::triggered, ui->buttonOpenPhoto, &QAbstractButton::click);
    connect(ui->actionNewImage, &QAction::triggered, ui->buttonRestart, &QAbstractButton::click);
}

void MainWindow::generateOrAddPoints()
{
    if (ui->comboMode->currentIndex() == CanvasStep::Composition)
        ui->buttonAdd->click();
    else
        ui->buttonGenInput->click();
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
    ui->comboShape->setCurrentIndex(ShapeRegistry::Linear);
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

// A state of the history is back in the generator: the boxes show its
// canvas's size, its repair's controls and its seed again, and the view its
// images; at the first step, no pattern is chosen.
void MainWindow::showAdoptedState(const EditHistory::Step &step, const QSize &oldCanvas)
{
    const QSize canvas = generator->getInputImage()->size();
    if (canvas != oldCanvas)
        canvasStep->showCanvasSize(canvas);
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
        outputStep->enterOutputState();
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

void MainWindow::restart()
{
    // "New image" goes back to the first step, where its canvas is made.
    ui->tabSelection->setCurrentIndex(0);
    restore->stop();
    ui->widgetImage->setDamageMask(QImage());
    setInitialState();
    setDefaultValues();
    // While colours are sampled, the canvas keeps the photo's size.
    canvasStep->showSamplePhotoSize();
    ui->statusBar->clearMessage();
    canvasStep->createAndShowInputImage();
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
    auto marks = std::make_shared<QImage>();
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
    copies->run(tr("Opening the image"), [fileName, error, size, marks, seed](ImageGenerator &worker) {
        const QImage photo = ImageFile::read(fileName, error.get());
        if (!photo.isNull())
            worker.setSeed(seed);
        if (photo.isNull() || !worker.loadOutputImage(photo)) {
            if (error->isEmpty())
                *error = windowText("\"%1\" is too large to work on.").arg(QFileInfo(fileName).fileName());
            return false;
        }
        *size = photo.size();
        *marks = DamageMarks::blank(photo.size());
        return true;
    }, [this, fileName, error, size, marks, opened, fixed, seed, before](bool ok) {
        *opened = ok;
        if (ok && !fixed)
            seeds->showCanvasSeed(seed);
        if (ok) {
            files.addRead(fileName);
            showOpenedImage(fileName, *size, before, *marks);
        }
        else
            ui->statusBar->showMessage(*error);
    });
    return *opened;
}

void MainWindow::showOpenedImage(const QString &fileName, const QSize &photo,
                                 const std::shared_ptr<EditHistory::Step> &before, const QImage &blankMarks)
{
    // The size boxes show the canvas, which is now the photo's; "Clear"
    // would use the cached size.
    canvasStep->showCanvasSize(photo);
    figures->showSeed(generator->runSeed());

    // Every image was replaced; the view must not keep the old ones, nor
    // the damage done to them.
    ui->widgetImage->setDamageMask(QImage());
    ui->widgetImage->setImage(generator->getInputImage());
    ui->widgetImage->setFinalImage(generator->getFinalImage());
    ui->widgetImage->setOutputImage(generator->getOutputImage());
    ui->widgetImage->setDisplayMode(WidgetImageView::DisplayOutput);
    outputStep->enterOutputState();
    figures->hideUndefined();
    figures->showCanvas(generator->getInputImage(), generator->getInputPoints()->size());
    // A photo is repaired with the best method until the user picks another
    // before "Generate final"; "New image" goes back to the synthetic start.
    repairControls->show(RepairSettings::photo());
    // The tab stays as it is: switching it would lay the column out anew
    // and change the view's zoom under the photo just opened.
    const QString kept = restore->start(windowText("Open image"), true, steps.outputMade(), before, blankMarks);
    const QString opened = windowText("Opened %1: %2 x %3 pixels.")
                               .arg(QFileInfo(fileName).fileName())
                               .arg(photo.width())
                               .arg(photo.height());
    ui->statusBar->showMessage(kept.isEmpty() ? opened : opened + QLatin1Char(' ') + kept);
}

void MainWindow::previewHandlingStart()
{
    outputStep->previewHandlingStart();
}

void MainWindow::previewHandlingStop()
{
    outputStep->previewHandlingStop();
}

void MainWindow::generateOutput()
{
    outputStep->generateOutput();
}

void MainWindow::createDistortion(int index)
{
    outputStep->createDistortion(index);
}

void MainWindow::applyFinalization()
{
    outputStep->applyFinalization();
}

void MainWindow::generateFinal()
{
    outputStep->generateFinal();
}

void MainWindow::radiusChanged(int h)
{
    outputStep->radiusChanged(h);
}

void MainWindow::saveOutputImage()
{
    outputStep->saveOutputImage();
}

void MainWindow::saveFinalImage()
{
    outputStep->saveFinalImage();
}

void MainWindow::createAndShowInputImage()
{
    canvasStep->createAndShowInputImage();
}

void MainWindow::createComposedInputImage()
{
    canvasStep->createComposedInputImage();
}

void MainWindow::clearImage()
{
    canvasStep->clearImage();
}

void MainWindow::changeMode(int mode)
{
    canvasStep->changeMode(mode);
}

void MainWindow::buttonGroupSwitch(int index, bool state)
{
    covered->buttonToggled(index, state);
}

void MainWindow::randomColor()
{
    canvasStep->randomColor();
}

void MainWindow::pixelsMovedDone()
{
    canvasStep->pixelsMovedDone();
}

void MainWindow::pixelMovementChange(bool state)
{
    canvasStep->pixelMovementChange(state);
}

void MainWindow::samplePhotoChange(bool state)
{
    canvasStep->samplePhotoChange(state);
}

bool MainWindow::openSamplePhoto(const QString &fileName)
{
    return canvasStep->openSamplePhoto(fileName);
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

