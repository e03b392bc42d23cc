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
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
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
#include "app/imagedrop.h"
#include "app/statusarea.h"
#include "app/steprunner.h"
#include "app/wheelguard.h"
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

// Text on a swatch must stay readable: black on light colours, white on dark
// ones, judged by the same grey level as qGray (sum above 4095 = grey > 127).
QColor swatchTextColor(const QColor &background)
{
    const int sum = 11 * background.red() + 16 * background.green() + 5 * background.blue();
    return sum > 4095 ? QColor(0, 0, 0, 255) : QColor(255, 255, 255, 255);
}

QString pngFilter()
{
    return QCoreApplication::translate("MainWindow", "PNG Images (*.png)");
}

// A repaired photo may be saved as JPEG too; PNG stays the first choice.
QString photoSaveFilter()
{
    return pngFilter() + QStringLiteral(";;")
        + QCoreApplication::translate("MainWindow", "JPEG Images (*.jpg *.jpeg)");
}

QString windowText(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// Every format Qt reads; the reader itself looks at the content, not the name.
QString photoFilter()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return windowText("Images (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
}

// A PSNR as the status line shows it: equal images have no finite figure.
QString decibels(double psnr)
{
    if (std::isinf(psnr))
        return windowText("identical");
    return windowText("%1 dB").arg(psnr, 0, 'f', 2);
}

// The final image measured against the output over the damaged pixels.
QString qualityText(const ImageGenerator::Quality &quality)
{
    if (quality.damagedPixels == 0 || std::isnan(quality.psnr))
        return windowText("No pixel is damaged: the final image equals the output.");
    QString text = windowText("Final against the output over %1 damaged pixels: PSNR %2")
                       .arg(QLocale().toString(quality.damagedPixels), decibels(quality.psnr));
    if (!std::isnan(quality.ssim))
        text += windowText(", SSIM %1").arg(quality.ssim, 0, 'f', 4);
    return text + QLatin1Char('.');
}

// A reason as the end of a sentence: Qt's file errors come without a stop.
QString asSentence(const QString &reason)
{
    if (reason.isEmpty() || reason.endsWith(QLatin1Char('.')))
        return reason;
    return reason + QLatin1Char('.');
}

// A share of the canvas in per cent, never rounded down to nothing.
QString percentOf(qint64 part, qint64 whole)
{
    if (part <= 0 || whole <= 0)
        return QLocale().toString(0.0, 'f', 2);
    const double share = 100.0 * double(part) / double(whole);
    if (share < 0.01)
        return windowText("< %1").arg(QLocale().toString(0.01, 'f', 2));
    return QLocale().toString(share, 'f', 2);
}

// Where the window keeps what it remembers between runs.
const char *const settingsOrganization = "Morvex";
const char *const settingsApplication = "morvex";
const char *const folderKey = "dialogs/lastFolder";
// The width of the control column, as the user last dragged it.
const char *const splitterKey = "window/splitter";

std::unique_ptr<QSettings> windowSettings()
{
    return std::make_unique<QSettings>(QLatin1String(settingsOrganization), QLatin1String(settingsApplication));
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
    widthToolTip = ui->spinWidth->toolTip();
    heightToolTip = ui->spinHeight->toolTip();
    typedSizeLimit = QSize(ui->spinWidth->maximum(), ui->spinHeight->maximum());
    // The message has a line of its own above the status bar, with the
    // undefined pixels of the last step at its end; the bar reads, left to
    // right: the canvas, its points, the radius, the zoom and the seed.
    auto *status = new StatusArea(ui->statusBar);
    for (QLabel *figure : {ui->labelCanvas, ui->labelPoints, ui->labelRadius, ui->labelZoom})
        ui->statusBar->addPermanentWidget(figure);
    labelSeed = new QLabel(ui->statusBar);
    labelSeed->setObjectName(QStringLiteral("labelSeed"));
    ui->statusBar->addPermanentWidget(labelSeed);
    status->addLineFigure(ui->labelUndefined);
    hideUndefined();
    fixedSeedChanged(ui->checkFixedSeed->isChecked());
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
    markTool = new MarkTool(ui->widgetImage);
    compare = new CompareOverlay(ui->widgetImage);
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
    makeRestoreConnections();
    makeViewShortcuts();
    updateRestoreControls();
    setDefaultValues();
    showRadius(ui->spinRadius->value());
    // The window opens with its first image in place, whatever it takes.
    const int limit = runner->foregroundLimit();
    runner->setForegroundLimit(-1);
    createAndShowInputImage();
    runner->setForegroundLimit(limit);
    arrangeColumns();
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
    connect(ui->comboColor, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MainWindow::predefinedColor);
    connect(ui->checkHighlight, &QCheckBox::toggled, ui->widgetImage, &WidgetImageView::setPixelHighlighted);
    connect(ui->checkMovement, &QCheckBox::toggled, this, &MainWindow::pixelMovementChange);
    connect(ui->widgetImage, &WidgetImageView::pixelsMoved, this, &MainWindow::pixelsMovedDone);
    connect(ui->widgetImage, &WidgetImageView::pickRefused, this, &MainWindow::showProblem);
    connect(ui->checkBasicGrid, &QCheckBox::toggled, ui->widgetImage, &WidgetImageView::setBasicGridShowed);
    connect(ui->spinRadius, qOverload<int>(&QSpinBox::valueChanged), this, &MainWindow::radiusChanged);
    connect(ui->buttonRGB, &QPushButton::toggled, this, &MainWindow::showRGB);
    connect(ui->buttonHSV, &QPushButton::toggled, this, &MainWindow::showHSV);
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
    connect(ui->checkSamplePhoto, &QCheckBox::toggled, this, &MainWindow::samplePhotoChange);

    const QSpinBox *colourBoxes[] = {
        ui->spinFromRed, ui->spinFromGreen, ui->spinFromBlue,
        ui->spinToRed, ui->spinToGreen, ui->spinToBlue,
        ui->spinFromHue, ui->spinFromSaturation, ui->spinFromValue,
        ui->spinToHue, ui->spinToSaturation, ui->spinToValue,
    };
    for (const QSpinBox *box : colourBoxes)
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this, &MainWindow::colorChanged);

    connect(ui->checkFixedSeed, &QCheckBox::toggled, this, &MainWindow::fixedSeedChanged);
    connect(ui->buttonNewSeed, &QPushButton::clicked, this, &MainWindow::drawNewSeed);

    // The view's zoom and damage controls talk to the view alone.
    connect(ui->buttonFit, &QPushButton::clicked, ui->widgetImage, &WidgetImageView::zoomToFit);
    connect(ui->checkDamage, &QCheckBox::toggled, ui->widgetImage, &WidgetImageView::setDamageShown);
    connect(ui->widgetImage, &WidgetImageView::zoomChanged, this, &MainWindow::showZoom);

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

// The control column is never narrower than its widest row needs, so that
// no value, label or tab is cut; a low screen scrolls it up and down
// instead. The view takes whatever width is left, and the column keeps the
// width the user last dragged it to.
void MainWindow::arrangeColumns()
{
    ui->splitterMain->setStretchFactor(0, 0);
    ui->splitterMain->setStretchFactor(1, 1);
    ui->splitterMain->restoreState(windowSettings()->value(QLatin1String(splitterKey)).toByteArray());
    connect(ui->splitterMain, &QSplitter::splitterMoved, this, &MainWindow::rememberColumns);

    // Measured once with every frame that some state shows, so that the
    // column does not widen the first time one appears; any row that grows
    // later (a longer item, another style) widens it when it does.
    ensurePolished();
    // The pages of the tabs not shown yet were never laid out: their layouts
    // still hold the sizes from before the form set its texts.
    for (QLayout *layout : ui->scrollAreaWidgetContents_2->findChildren<QLayout *>())
        layout->invalidate();
    for (QWidget *widget : ui->scrollAreaWidgetContents_2->findChildren<QWidget *>())
        widget->updateGeometry();
    QWidget *const optional[] = {ui->frameOne, ui->frameComp, ui->frameRGB, ui->frameHSV,
                                 ui->groupNone, ui->groupOptions};
    QList<QWidget *> hidden;
    for (QWidget *widget : optional) {
        if (widget->isHidden())
            hidden << widget;
        widget->show();
    }
    // A tab not shown yet has not laid out its page, whose width would
    // count only once the tab is chosen, and the column would widen under
    // the picture then: each is shown once, here.
    const int shownTab = ui->tabSelection->currentIndex();
    for (int tab = 0; tab < ui->tabSelection->count(); ++tab) {
        ui->tabSelection->setCurrentIndex(tab);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    ui->tabSelection->setCurrentIndex(shownTab);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    widenControlColumn();
    for (QWidget *widget : hidden)
        widget->hide();
    ui->scrollAreaWidgetContents_2->installEventFilter(this);
}

void MainWindow::widenControlColumn()
{
    QScrollArea *column = ui->scrollArea_2;
    const int scrollBar = column->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                       column->verticalScrollBar());
    const int needed = ui->scrollAreaWidgetContents_2->minimumSizeHint().width() + scrollBar
                       + 2 * column->frameWidth();
    if (needed > column->minimumWidth())
        column->setMinimumWidth(needed);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->scrollAreaWidgetContents_2 && event->type() == QEvent::LayoutRequest)
        widenControlColumn();
    return QWidget::eventFilter(watched, event);
}

void MainWindow::rememberColumns()
{
    windowSettings()->setValue(QLatin1String(splitterKey), ui->splitterMain->saveState());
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

void MainWindow::showZoom()
{
    const double percent = 100.0 * ui->widgetImage->viewScale().factor();
    // Below 10 % a whole percent would hide the difference between steps.
    const QString text = percent < 10.0 ? QString::number(percent, 'f', 1) : QString::number(qRound(percent));
    ui->labelZoom->setText(QCoreApplication::translate("MainWindow", "%1 %").arg(text));
}

void MainWindow::fixedSeedChanged(bool fixed)
{
    // The box shows the seed of the canvas; it is the user's to change only
    // while it is kept for the next canvases.
    ui->spinSeed->setEnabled(fixed);
    ui->buttonNewSeed->setEnabled(fixed);
}

uint MainWindow::newSeed()
{
    return QRandomGenerator::global()->bounded(quint32(RandomSequence::MaxSeed) + 1);
}

void MainWindow::drawNewSeed()
{
    ui->spinSeed->setValue(int(newSeed()));
}

uint MainWindow::canvasSeed() const
{
    return ui->checkFixedSeed->isChecked() ? uint(ui->spinSeed->value()) : newSeed();
}

void MainWindow::showSeed()
{
    labelSeed->setText(QCoreApplication::translate("MainWindow", "Seed: %1").arg(generator->runSeed()));
}

void MainWindow::setInitialState()
{
    ui->buttonGenOutput->setEnabled(true);
    ui->checkConvergence->setEnabled(true);
    ui->frameComp->hide();
    ui->groupOptions->hide();
    ui->buttonApply->setEnabled(false);
    ui->frameFinal->setEnabled(false);
    ui->groupDistortion->setEnabled(false);
    ui->buttonSaveFinal->setEnabled(false);
    ui->buttonSaveOutput->setEnabled(false);
    ui->comboDistortion->setCurrentIndex(0);
    ui->groupNone->show();
    ui->tabStep1->setEnabled(true);
    ui->groupCovered->setEnabled(true);
    ui->radioAll->setChecked(true);
}

void MainWindow::setDefaultValues()
{
    ui->spinBack->setEnabled(true);
    ui->buttonPreview->setEnabled(true);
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

    ui->spinFromRed->setValue(0);
    ui->spinFromGreen->setValue(0);
    ui->spinFromBlue->setValue(0);
    ui->spinToRed->setValue(255);
    ui->spinToGreen->setValue(255);
    ui->spinToBlue->setValue(255);
    ui->spinFromHue->setValue(0);
    ui->spinFromSaturation->setValue(0);
    ui->spinFromValue->setValue(0);
    ui->spinToHue->setValue(0);
    ui->spinToSaturation->setValue(0);
    ui->spinToValue->setValue(255);

    // The swatches show the default range even while no colour model is
    // checked yet, which is when the colour boxes above were set.
    QPalette fromPalette = ui->labelFromHSV->palette();
    QPalette toPalette = ui->labelToHSV->palette();
    const QColor fromColour(0, 0, 0, 255);
    const QColor toColour(255, 255, 255, 255);
    fromPalette.setBrush(QPalette::All, ui->labelFromHSV->backgroundRole(), QBrush(fromColour));
    toPalette.setBrush(QPalette::All, ui->labelToHSV->backgroundRole(), QBrush(toColour));
    fromPalette.setBrush(QPalette::All, ui->labelFromHSV->foregroundRole(), QBrush(swatchTextColor(fromColour)));
    toPalette.setBrush(QPalette::All, ui->labelToHSV->foregroundRole(), QBrush(swatchTextColor(toColour)));
    ui->labelFromHSV->setPalette(fromPalette);
    ui->labelToHSV->setPalette(toPalette);

    ui->spinWidth->setValue(800);
    ui->spinHeight->setValue(600);
    ui->spinRadius->setValue(200);
    ui->comboMode->setCurrentIndex(0);
    ui->buttonRGB->setChecked(true);
    showRGB();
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
    input.rgb.from1 = ui->spinFromRed->value();
    input.rgb.to1 = ui->spinToRed->value();
    input.rgb.from2 = ui->spinFromGreen->value();
    input.rgb.to2 = ui->spinToGreen->value();
    input.rgb.from3 = ui->spinFromBlue->value();
    input.rgb.to3 = ui->spinToBlue->value();
    input.hsv.from1 = ui->spinFromHue->value();
    input.hsv.to1 = ui->spinToHue->value();
    input.hsv.from2 = ui->spinFromSaturation->value();
    input.hsv.to2 = ui->spinToSaturation->value();
    input.hsv.from3 = ui->spinFromValue->value();
    input.hsv.to3 = ui->spinToValue->value();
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
    const uint seed = canvasSeed();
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
        showCanvasFigures();
    });
}

void MainWindow::clearImage()
{
    // The cached size is used on purpose: "Clear" empties the canvas the user
    // is composing on, not one of the size the boxes show now.
    const uint seed = canvasSeed();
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
    ui->spinSeed->setValue(int(seed));
    showSeed();
    // A new canvas has no damage yet.
    stopRestoring();
    ui->widgetImage->setDamageMask(QImage());
    ui->widgetImage->setImage(generator->getInputImage());
    ui->widgetImage->setDisplayMode(WidgetImageView::DisplayImage);
    ui->widgetImage->repaint();
    hideUndefined();
    showCanvasFigures();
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

void MainWindow::showCanvasFigures()
{
    const QImage *canvas = generator->getInputImage();
    const int width = canvas ? canvas->width() : 0;
    const int height = canvas ? canvas->height() : 0;
    ui->labelCanvas->setText(windowText("%1 × %2 px").arg(width).arg(height));
    const int points = generator->getInputPoints()->size();
    ui->labelPoints->setText(points == 1 ? windowText("1 point")
                                         : windowText("%1 points").arg(QLocale().toString(points)));
}

void MainWindow::showRadius(int radius)
{
    ui->labelRadius->setText(windowText("Radius %1").arg(radius));
}

// An undefined pixel is one that no known pixel reached; the hint names
// the fix that applies. Filling gaps closes them all, in a repair without
// making it worse as a larger radius would; an output from points may take
// either. With Fill gaps ticked since, the step only needs running again.
// A repair that leaves none of its own (the smooth one, or the transform's
// with gaps filled) passes the hint for what it left instead.
// The figure stays short, so that it fits beside the others; the hint is in
// its tooltip and in the sentence returned for the step's message.
QString MainWindow::showUndefined(bool final, qint64 undefined, qint64 pixels, const QString &cause)
{
    QString text;
    QString toolTip = windowText("Pixels the last reconstruction left undefined (white)");
    QString sentence;
    if (undefined <= 0) {
        text = final ? windowText("Final: no undefined pixels") : windowText("Output: no undefined pixels");
    } else {
        text = (final ? windowText("Final: %1 undefined (white) pixels, %2 %")
                      : windowText("Output: %1 undefined (white) pixels, %2 %"))
                   .arg(QLocale().toString(undefined), percentOf(undefined, pixels));
        const QString hint = !cause.isEmpty() ? cause
            : ui->checkFillGaps->isChecked()
            ? (final ? windowText("generate final again to fill them")
                     : windowText("generate output again to fill them"))
            : (final ? windowText("tick Fill gaps") : windowText("raise the radius or tick Fill gaps"));
        toolTip += QLatin1String(": ") + hint;
        sentence = (undefined == 1 ? windowText("%1 pixel is left undefined (white): %2.")
                                   : windowText("%1 pixels are left undefined (white): %2."))
                       .arg(QLocale().toString(undefined), hint);
    }
    ui->labelUndefined->setText(text);
    ui->labelUndefined->setToolTip(toolTip);
    ui->labelUndefined->show();
    return sentence;
}

void MainWindow::hideUndefined()
{
    ui->labelUndefined->clear();
    ui->labelUndefined->hide();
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
    ui->frameHSV->hide();
    ui->frameRGB->show();
}

void MainWindow::showHSV()
{
    ui->frameRGB->hide();
    ui->frameHSV->show();
}

void MainWindow::colorChanged()
{
    QColor from;
    QColor to;

    // Each setValue below re-enters this slot; the nested call derives the
    // same colours from the same source boxes, so the recursion settles.
    if (ui->buttonRGB->isChecked()) {
        const int fromR = ui->spinFromRed->value();
        const int fromG = ui->spinFromGreen->value();
        const int fromB = ui->spinFromBlue->value();
        const int toR = ui->spinToRed->value();
        const int toG = ui->spinToGreen->value();
        const int toB = ui->spinToBlue->value();
        from = QColor::fromRgb(fromR, fromG, fromB, 255);
        to = QColor::fromRgb(toR, toG, toB, 255);
        ui->spinFromHue->setValue(from.hsvHue());
        ui->spinFromSaturation->setValue(from.hsvSaturation());
        ui->spinFromValue->setValue(from.value());
        ui->spinToHue->setValue(to.hsvHue());
        ui->spinToSaturation->setValue(to.hsvSaturation());
        ui->spinToValue->setValue(to.value());
    } else if (ui->buttonHSV->isChecked()) {
        const int fromH = ui->spinFromHue->value();
        const int fromS = ui->spinFromSaturation->value();
        const int fromV = ui->spinFromValue->value();
        const int toH = ui->spinToHue->value();
        const int toS = ui->spinToSaturation->value();
        const int toV = ui->spinToValue->value();
        from = QColor::fromHsv(fromH, fromS, fromV, 255);
        to = QColor::fromHsv(toH, toS, toV, 255);
        ui->spinFromRed->setValue(from.red());
        ui->spinFromGreen->setValue(from.green());
        ui->spinFromBlue->setValue(from.blue());
        ui->spinToRed->setValue(to.red());
        ui->spinToGreen->setValue(to.green());
        ui->spinToBlue->setValue(to.blue());
    }

    QPalette fromPalette = ui->labelFromHSV->palette();
    QPalette toPalette = ui->labelToHSV->palette();
    fromPalette.setBrush(QPalette::All, ui->labelFromHSV->backgroundRole(), QBrush(from));
    toPalette.setBrush(QPalette::All, ui->labelToHSV->backgroundRole(), QBrush(to));
    fromPalette.setBrush(QPalette::All, ui->labelFromHSV->foregroundRole(), QBrush(swatchTextColor(from)));
    toPalette.setBrush(QPalette::All, ui->labelToHSV->foregroundRole(), QBrush(swatchTextColor(to)));
    ui->labelFromHSV->setPalette(fromPalette);
    ui->labelToHSV->setPalette(toPalette);

    // Both models are marked whichever one is in use, so that an inverted
    // range stays visible after switching.
    const ColorRange rgb{ ColorModel::Rgb,
                          ui->spinFromRed->value(), ui->spinToRed->value(),
                          ui->spinFromGreen->value(), ui->spinToGreen->value(),
                          ui->spinFromBlue->value(), ui->spinToBlue->value() };
    const QString rgbNames[3] = { tr("Red"), tr("Green"), tr("Blue") };
    markBackwardRanges(ui->buttonRGB, rgb, rgbNames);
    const ColorRange hsv{ ColorModel::Hsv,
                          ui->spinFromHue->value(), ui->spinToHue->value(),
                          ui->spinFromSaturation->value(), ui->spinToSaturation->value(),
                          ui->spinFromValue->value(), ui->spinToValue->value() };
    const QString hsvNames[3] = { tr("Hue"), tr("Saturation"), tr("Value") };
    markBackwardRanges(ui->buttonHSV, hsv, hsvNames);
}

// A backwards hue wraps across red, which may well be meant; any other
// backwards range is drawn swapped, which the tooltip says so that nobody
// takes it for an empty or a wrapped range.
void MainWindow::markBackwardRanges(QPushButton *button, const ColorRange &ranges, const QString (&names)[3])
{
    const int from[3] = { ranges.from1, ranges.from2, ranges.from3 };
    const int to[3] = { ranges.to1, ranges.to2, ranges.to3 };
    QStringList notes;
    for (int channel = 0; channel < 3; ++channel) {
        if (from[channel] <= to[channel])
            continue;
        if (channel == 0 && ranges.hueWraps()) {
            notes.append(tr("%1 runs backwards, from %2 to %3: it wraps across red, and points "
                            "take hues %2 to %4 and 0 to %3.")
                             .arg(names[channel])
                             .arg(from[channel])
                             .arg(to[channel])
                             .arg(ColorRange::HueCount - 1));
        } else {
            notes.append(tr("%1 runs backwards, from %2 to %3: points take %3 to %2, as if the "
                            "ends were swapped.")
                             .arg(names[channel])
                             .arg(from[channel])
                             .arg(to[channel]));
        }
    }
    button->setStyleSheet(notes.isEmpty() ? QString() : errorMark);
    button->setToolTip(notes.join(QLatin1Char('\n')));
}

void MainWindow::setRgbRanges(int fromRed, int toRed, int fromGreen, int toGreen, int fromBlue, int toBlue)
{
    ui->buttonRGB->setChecked(true);
    ui->spinFromRed->setValue(fromRed);
    ui->spinFromGreen->setValue(fromGreen);
    ui->spinFromBlue->setValue(fromBlue);
    ui->spinToRed->setValue(toRed);
    ui->spinToGreen->setValue(toGreen);
    ui->spinToBlue->setValue(toBlue);
}

void MainWindow::predefinedColor(int index)
{
    switch (index) {
    case 1: // Black
        setRgbRanges(0, 0, 0, 0, 0, 0);
        break;
    case 2: // Blue
        setRgbRanges(0, 0, 0, 0, 0, 255);
        break;
    case 3: // Green
        setRgbRanges(0, 0, 0, 255, 0, 0);
        break;
    case 4: // Red
        setRgbRanges(0, 255, 0, 0, 0, 0);
        break;
    case 5: // White
        setRgbRanges(255, 255, 255, 255, 255, 255);
        break;
    default: // "None" keeps whatever the boxes hold
        break;
    }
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
    setRgbRanges(randomFromRed, randomToRed, randomFromGreen, randomToGreen, randomFromBlue, randomToBlue);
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
    const QString fileName = QFileDialog::getOpenFileName(
        this, QCoreApplication::translate("MainWindow", "Select selector"), startFolder(), pngFilter());
    if (fileName.isEmpty()) {
        // Without a selector there is no area to pick, so fall back to "All".
        ui->radioAll->setChecked(true);
        return;
    }
    rememberFolder(fileName);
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
            readFiles.append(fileName);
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
        const bool figures = measure && target == ImageRole::Final;
        worker.planProgress({worker.buildCost(), figures ? worker.qualityCost() : 0.0});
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
            sentences << windowText("Output against the photo: PSNR %1.").arg(decibels(*psnr));
        sentences << showUndefined(false, *undefined, qint64(output->width()) * output->height());
        sentences << startRestoring(windowText("Generate output"), false, false);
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
    ui->groupDistortion->setEnabled(true);
    // The output freezes the input step: its points, and so its area, are final.
    ui->groupCovered->setEnabled(false);
    ui->radioAll->setChecked(true);
    ui->tabStep1->setEnabled(false);
    ui->buttonSaveOutput->setEnabled(true);
    ui->widgetImage->clearSelector();
    ui->spinBack->setEnabled(false);
    ui->buttonPreview->setEnabled(false);
    ui->widgetImage->repaint();
}

void MainWindow::radiusChanged(int h)
{
    // A grid drawn with the old spacing would mislead, so it is hidden.
    ui->checkBasicGrid->setChecked(false);
    ui->widgetImage->setRadius(h);
    showRadius(h);
}

void MainWindow::createDistortion(int index)
{
    distortion = index;
    if (index == int(Distortion::None)) {
        ui->groupNone->show();
        ui->groupOptions->hide();
        ui->buttonApply->setEnabled(false);
        ui->frameFinal->setEnabled(false);
    } else if (isDistortionPattern(index)) {
        ui->groupNone->hide();
        ui->groupOptions->show();
        ui->buttonApply->setEnabled(true);
    }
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
    const QImage marks = markTool->marks();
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
        markTool->setMarks(*merged);
        ui->widgetImage->setImage(generator->getOutputImage());
        ui->widgetImage->setDisplayMode(WidgetImageView::DisplayImage);

        // The mask now describes the distortion, not the input points, so a
        // new output cannot be computed until "New image".
        lockOutputForRepair();
        ui->widgetImage->repaint();
        const QString kept = pushState(windowText("Apply"));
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
    const QImage marks = markTool->marks();
    const bool loadMarks = restoring && !marks.isNull() && marks.cacheKey() != generator->getMaskImage().cacheKey();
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
        sentences << qualityText(*quality);
        sentences << showUndefined(true, quality->undefinedFinalPixels, pixels, cause);
        if (restoring) {
            finalMade = true;
            setCompareShown(false);
            sentences << pushState(windowText("Generate final"));
        }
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
    const QString fileName = askSaveFileName(final ? windowText("Save final image")
                                                   : windowText("Save output image"),
                                             final ? photoSaveFilter() : pngFilter());
    if (fileName.isEmpty() || refuseToReplaceInput(fileName))
        return;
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
                          savedFinalKey = savedKey;
                      ui->statusBar->showMessage(windowText("Saved %1.").arg(name));
                      return;
                  }
                  ui->statusBar->showMessage(
                      windowText("Could not save %1: %2 Nothing was written; save again under another "
                                 "name or in another folder.")
                          .arg(name, asSentence(*error)));
              });
}

bool MainWindow::refuseToReplaceInput(const QString &fileName)
{
    const FileIdentity target(fileName);
    for (const QString &read : qAsConst(readFiles)) {
        if (FileIdentity(read) == target) {
            ui->statusBar->showMessage(
                windowText("%1 is the file %2 was read from; nothing was written. Save under another "
                           "name so that the original stays as it is.")
                    .arg(QDir::toNativeSeparators(fileName), QFileInfo(read).fileName()));
            return true;
        }
    }
    return false;
}

QString MainWindow::askSaveFileName(const QString &caption, const QString &filter)
{
    // A cancelled dialog gives an empty name, for which nothing is written.
    // The dialog offers PNG first, so a name typed without a suffix means a
    // PNG file; left as it is, it would name no format and save nothing.
    QString fileName = QFileDialog::getSaveFileName(this, caption, startFolder(),
                                                    filter.isEmpty() ? pngFilter() : filter);
    if (fileName.isEmpty())
        return fileName;
    rememberFolder(fileName);
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".png");
    return fileName;
}

QString MainWindow::startFolder() const
{
    const QSettings settings{QLatin1String(settingsOrganization), QLatin1String(settingsApplication)};
    const QString last = settings.value(QLatin1String(folderKey)).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void MainWindow::rememberFolder(const QString &fileName)
{
    QSettings settings{QLatin1String(settingsOrganization), QLatin1String(settingsApplication)};
    settings.setValue(QLatin1String(folderKey), QFileInfo(fileName).absolutePath());
}

void MainWindow::restart()
{
    // "New image" goes back to the first step, where its canvas is made.
    ui->tabSelection->setCurrentIndex(0);
    stopRestoring();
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
    const QString fileName = askOpenFileName(windowText("Open image"));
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
    const bool fixed = ui->checkFixedSeed->isChecked();
    const uint seed = fixed ? uint(ui->spinSeed->value()) : newSeed();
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
    }, [this, fileName, error, size, opened, fixed, seed](bool ok) {
        *opened = ok;
        if (ok && !fixed)
            ui->spinSeed->setValue(int(seed));
        if (ok) {
            readFiles.append(fileName);
            showOpenedImage(fileName, *size);
        }
        else
            ui->statusBar->showMessage(*error);
    });
    return *opened;
}

void MainWindow::showOpenedImage(const QString &fileName, const QSize &photo)
{
    // The size boxes show the canvas, which is now the photo's; "Clear"
    // would use the cached size.
    input.width = photo.width();
    input.height = photo.height();
    admitCanvasSize(photo);
    ui->spinWidth->setValue(input.width);
    ui->spinHeight->setValue(input.height);
    markCanvasSize(true);
    showSeed();

    // Every image was replaced; the view must not keep the old ones, nor
    // the damage done to them.
    ui->widgetImage->setDamageMask(QImage());
    ui->widgetImage->setImage(generator->getInputImage());
    ui->widgetImage->setFinalImage(generator->getFinalImage());
    ui->widgetImage->setOutputImage(generator->getOutputImage());
    ui->widgetImage->setDisplayMode(WidgetImageView::DisplayOutput);
    enterOutputState();
    hideUndefined();
    showCanvasFigures();
    // Without points a new output would replace the photo with white.
    ui->buttonGenOutput->setEnabled(false);
    // A photo is repaired with the best method until the user picks another
    // before "Generate final"; "New image" goes back to the synthetic start.
    const RepairSettings repair = RepairSettings::photo();
    ui->spinRadius->setValue(repair.radius);
    ui->comboShape->setCurrentIndex(repair.shape);
    ui->checkFillGaps->setChecked(repair.fillGaps);
    ui->checkConvergence->setChecked(repair.convergence);
    ui->comboRepair->setCurrentIndex(int(repair.method));
    // The tab stays as it is: switching it would lay the column out anew
    // and change the view's zoom under the photo just opened.
    const QString kept = startRestoring(windowText("Open image"), true, restoring);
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
    const QString fileName = askOpenFileName(windowText("Select photo"));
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
    readFiles.append(fileName);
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

QString MainWindow::askOpenFileName(const QString &caption)
{
    const QString fileName = QFileDialog::getOpenFileName(this, caption, startFolder(), photoFilter());
    if (!fileName.isEmpty())
        rememberFolder(fileName);
    return fileName;
}

void MainWindow::pixelMovementChange(bool state)
{
    ui->widgetImage->setPixelMovement(state);
    if (state)
        ui->radioAll->setChecked(true);
    // Dragging points and marking share the mouse; points win while ticked.
    updateMarking();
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
    });
}

void MainWindow::makeRestoreConnections()
{
    connect(ui->buttonOpenPhoto, &QAbstractButton::clicked, this, &MainWindow::openImageAnyStep);
    connect(ui->buttonOpenMask, &QAbstractButton::clicked, this, &MainWindow::openMask);
    connect(ui->buttonSaveMask, &QAbstractButton::clicked, this, &MainWindow::saveMask);
    connect(ui->buttonUndo, &QAbstractButton::clicked, this, &MainWindow::undo);
    connect(ui->buttonRedo, &QAbstractButton::clicked, this, &MainWindow::redo);
    connect(ui->buttonShowDamaged, &QAbstractButton::clicked, this, &MainWindow::showDamaged);
    connect(ui->buttonShowRepaired, &QAbstractButton::clicked, this, &MainWindow::showRepaired);
    connect(ui->buttonCompare, &QAbstractButton::toggled, this, &MainWindow::setCompareShown);
    connect(ui->buttonBrush, &QAbstractButton::clicked, this,
            [this](bool on) { chooseMarkMode(int(on ? MarkTool::Mode::Brush : MarkTool::Mode::None)); });
    connect(ui->buttonEraser, &QAbstractButton::clicked, this,
            [this](bool on) { chooseMarkMode(int(on ? MarkTool::Mode::Eraser : MarkTool::Mode::None)); });
    connect(ui->buttonSelectColour, &QAbstractButton::clicked, this,
            [this](bool on) { chooseMarkMode(int(on ? MarkTool::Mode::Colour : MarkTool::Mode::None)); });
    connect(ui->buttonClearMarks, &QAbstractButton::clicked, this, &MainWindow::clearMarks);
    connect(ui->buttonInvertMarks, &QAbstractButton::clicked, this, &MainWindow::invertMarks);
    connect(ui->spinBrushSize, qOverload<int>(&QSpinBox::valueChanged), markTool, &MarkTool::setBrushSize);
    connect(markTool, &MarkTool::brushSizeChanged, ui->spinBrushSize, &QSpinBox::setValue);
    markTool->setBrushSize(ui->spinBrushSize->value());
    connect(markTool, &MarkTool::strokeStarted, this, [this] {
        // Marks are tinted over the image before the repair.
        if (ui->widgetImage->currentDisplayMode() != WidgetImageView::DisplayOutput)
            showDamaged();
    });
    connect(markTool, &MarkTool::strokeFinished, this, [this] {
        marksEdited(markTool->mode() == MarkTool::Mode::Eraser ? windowText("Eraser stroke")
                                                                 : windowText("Brush stroke"));
    });
    connect(markTool, &MarkTool::colourPicked, this, &MainWindow::pickColour);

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

QString MainWindow::startRestoring(const QString &action, bool photo, bool continueHistory)
{
    const QImage *output = generator->getOutputImage();
    restoring = output != nullptr;
    if (!restoring) {
        stopRestoring();
        return QString();
    }
    photoOpen = photo;
    marked = false;
    finalMade = false;
    savedFinalKey = 0;
    markTool->setMarks(DamageMarks::blank(output->size()));
    compare->setBefore(output);
    setCompareShown(false);
    // A photo is opened to be restored: the brush is ready. Over an output
    // made from points the mouse stays the view's until a tool is chosen.
    if (photo && markTool->mode() == MarkTool::Mode::None)
        chooseMarkMode(int(MarkTool::Mode::Brush));
    if (!continueHistory)
        history.clear();
    return pushState(action);
}

void MainWindow::stopRestoring()
{
    restoring = false;
    photoOpen = false;
    marked = false;
    finalMade = false;
    savedFinalKey = 0;
    history.clear();
    setCompareShown(false);
    compare->setBefore(nullptr);
    markTool->setMarks(QImage());
    updateRestoreControls();
}

QString MainWindow::pushState(const QString &action)
{
    EditHistory::Step step;
    step.name = action;
    try {
        step.generator = std::make_shared<ImageGenerator>(*generator);
    } catch (const std::bad_alloc &) {
        // Without a record the step cannot be undone; the older ones can.
        history.clear();
        updateRestoreControls();
        return windowText("There is not enough memory to keep \"%1\" for Undo; the history starts again here.")
            .arg(action);
    }
    step.marks = markTool->marks();
    step.display = ui->widgetImage->currentDisplayMode();
    step.flags = (finalMade ? FinalMade : 0u) | (marked ? Marked : 0u) | (photoOpen ? PhotoOpen : 0u);
    const int dropped = history.push(std::move(step));
    updateRestoreControls();
    if (dropped <= 0)
        return QString();
    return windowText("Undo keeps at most %1 of images (a quarter of the memory): the oldest %2 dropped.")
        .arg(MemoryBudget::describe(history.limit()),
             dropped == 1 ? windowText("step was") : windowText("%1 steps were").arg(dropped));
}

void MainWindow::undo()
{
    if (!history.canUndo() || runner->isBusy())
        return;
    const QString name = history.undoName();
    showState(history.undo(), windowText("Undone: %1.").arg(name));
}

void MainWindow::redo()
{
    if (!history.canRedo() || runner->isBusy())
        return;
    const QString name = history.redoName();
    showState(history.redo(), windowText("Redone: %1.").arg(name));
}

void MainWindow::setHistoryLimit(qint64 bytes)
{
    history.setLimit(bytes);
}

// The state is taken into the generator's own images, whose addresses the
// view keeps; a photo of another size brings its size back to the boxes.
void MainWindow::showState(const EditHistory::Step &step, const QString &message)
{
    const QImage *before = generator->getOutputImage();
    const QSize oldSize = before ? before->size() : QSize();
    try {
        ImageGenerator copy(*step.generator);
        generator->adopt(std::move(copy));
    } catch (const std::bad_alloc &) {
        showProblem(windowText("There is not enough memory to go back; nothing was changed."));
        return;
    }
    photoOpen = step.flags & PhotoOpen;
    marked = step.flags & Marked;
    finalMade = step.flags & FinalMade;
    const QImage *output = generator->getOutputImage();
    if (output->size() != oldSize) {
        input.width = output->width();
        input.height = output->height();
        admitCanvasSize(output->size());
        ui->spinWidth->setValue(input.width);
        ui->spinHeight->setValue(input.height);
        markCanvasSize(true);
    }
    showCanvasFigures();
    showSeed();
    ui->widgetImage->setImage(generator->getInputImage());
    ui->widgetImage->setOutputImage(generator->getOutputImage());
    ui->widgetImage->setFinalImage(generator->getFinalImage());
    markTool->setMarks(step.marks);
    setCompareShown(false);
    ui->widgetImage->setDisplayMode(step.display);
    ui->frameFinal->setEnabled(marked);
    ui->buttonSaveFinal->setEnabled(marked);
    ui->buttonGenOutput->setEnabled(!photoOpen && !marked);
    ui->checkConvergence->setEnabled(!marked);
    hideUndefined();
    ui->widgetImage->update();
    updateRestoreControls();
    ui->statusBar->showMessage(message);
}

void MainWindow::lockOutputForRepair()
{
    marked = true;
    ui->frameFinal->setEnabled(true);
    ui->buttonGenOutput->setEnabled(false);
    ui->checkConvergence->setEnabled(false);
    ui->buttonSaveFinal->setEnabled(true);
}

void MainWindow::marksEdited(const QString &action, const QString &message)
{
    lockOutputForRepair();
    const QString kept = pushState(action);
    QStringList sentences{message, kept};
    sentences.removeAll(QString());
    if (!sentences.isEmpty())
        ui->statusBar->showMessage(sentences.join(QLatin1Char(' ')));
}

void MainWindow::chooseMarkMode(int mode)
{
    markTool->setMode(MarkTool::Mode(mode));
    updateRestoreControls();
}

void MainWindow::changeBrushSize(int direction)
{
    if (!ui->spinBrushSize->isEnabled())
        return;
    // A tenth of the size a step, so that 1 to 200 takes a few dozen keys.
    const int size = ui->spinBrushSize->value();
    ui->spinBrushSize->setValue(size + direction * qMax(1, size / 10));
}

void MainWindow::pickColour(const QPoint &pixel)
{
    const QImage marks = markTool->marks();
    const QImage photo = *generator->getOutputImage();
    const int tolerance = ui->spinTolerance->value();
    runner->run(tr("Selecting by colour"), [this, marks, photo, pixel, tolerance](WorkProgress &) -> std::function<void()> {
        auto selected = std::make_shared<QImage>(marks);
        const bool done = DamageMarks::selectColour(selected.get(), photo, pixel, tolerance);
        return [this, selected, done] {
            if (!done) {
                showProblem(windowText("There is not enough memory to select by colour; the marks stay as they were."));
                return;
            }
            markTool->setMarks(*selected);
            showDamaged();
            marksEdited(windowText("Select by colour"));
        };
    });
}

void MainWindow::clearMarks()
{
    QImage marks = markTool->marks();
    DamageMarks::clear(&marks);
    markTool->setMarks(marks);
    marksEdited(windowText("Clear marks"));
}

void MainWindow::invertMarks()
{
    QImage marks = markTool->marks();
    DamageMarks::invert(&marks);
    markTool->setMarks(marks);
    showDamaged();
    marksEdited(windowText("Invert marks"));
}

void MainWindow::openMask()
{
    const QString fileName = askOpenFileName(windowText("Open mask"));
    if (!fileName.isEmpty())
        openMaskFile(fileName);
}

bool MainWindow::openMaskFile(const QString &fileName)
{
    const QImage *output = generator->getOutputImage();
    if (!restoring || !output)
        return false;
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
            readFiles.append(fileName);
            markTool->setMarks(*marks);
            showDamaged();
            marksEdited(windowText("Open mask"),
                        windowText("Marked %1 pixels from %2.")
                            .arg(QLocale().toString(DamageMarks::count(*marks)), QFileInfo(fileName).fileName()));
        };
    });
    return *read;
}

void MainWindow::saveMask()
{
    const QString fileName = askSaveFileName(windowText("Save mask"));
    if (!fileName.isEmpty())
        saveMaskFile(fileName);
}

void MainWindow::saveMaskFile(const QString &fileName)
{
    if (markTool->marks().isNull() || refuseToReplaceInput(fileName))
        return;
    const QImage marks = markTool->marks();
    auto error = std::make_shared<QString>();
    runner->run(tr("Saving the mask"), [this, marks, fileName, error](WorkProgress &progress) -> std::function<void()> {
        const bool written = MaskFile::write(marks, fileName, error.get(), &progress);
        return [this, fileName, error, written] {
            const QString name = QDir::toNativeSeparators(fileName);
            if (written)
                ui->statusBar->showMessage(windowText("Saved the mask %1.").arg(name));
            else
                ui->statusBar->showMessage(windowText("Could not save %1: %2 Nothing was written.")
                                               .arg(name, asSentence(*error)));
        };
    });
}

void MainWindow::showDamaged()
{
    if (!restoring)
        return;
    setCompareShown(false);
    ui->widgetImage->setDisplayMode(WidgetImageView::DisplayOutput);
    ui->widgetImage->update();
    updateRestoreControls();
}

void MainWindow::showRepaired()
{
    if (!restoring || !finalMade)
        return;
    setCompareShown(false);
    ui->widgetImage->setDisplayMode(WidgetImageView::DisplayFinal);
    ui->widgetImage->update();
    updateRestoreControls();
}

void MainWindow::setCompareShown(bool shown)
{
    shown = shown && restoring && finalMade;
    const QString howTo = windowText("Before the repair on the left, after it on the right: drag over the picture "
                                     "to move the divider.");
    if (shown) {
        ui->widgetImage->setDisplayMode(WidgetImageView::DisplayFinal);
        ui->statusBar->showMessage(howTo);
    } else if (ui->statusBar->currentMessage() == howTo) {
        ui->statusBar->clearMessage();
    }
    if (shown != compare->isShown())
        compare->setShown(shown);
    updateRestoreControls();
}

void MainWindow::updateMarking()
{
    markTool->setActive(restoring && !compare->isShown() && !ui->checkMovement->isChecked());
}

void MainWindow::updateRestoreControls()
{
    for (QWidget *control : {static_cast<QWidget *>(ui->buttonOpenMask), static_cast<QWidget *>(ui->buttonSaveMask),
                             static_cast<QWidget *>(ui->buttonBrush), static_cast<QWidget *>(ui->buttonEraser),
                             static_cast<QWidget *>(ui->buttonSelectColour), static_cast<QWidget *>(ui->spinBrushSize),
                             static_cast<QWidget *>(ui->spinTolerance), static_cast<QWidget *>(ui->buttonClearMarks),
                             static_cast<QWidget *>(ui->buttonInvertMarks), static_cast<QWidget *>(ui->buttonShowDamaged)})
        control->setEnabled(restoring);
    ui->buttonShowRepaired->setEnabled(restoring && finalMade);
    ui->buttonCompare->setEnabled(restoring && finalMade);
    ui->buttonUndo->setEnabled(history.canUndo());
    ui->buttonRedo->setEnabled(history.canRedo());
    ui->buttonUndo->setToolTip(history.canUndo()
                                   ? windowText("Undo %1 (Ctrl+Z)").arg(history.undoName())
                                   : windowText("Take back the last stroke, selection, Clear, Invert, Apply, "
                                                "Generate final, opened image or mask (Ctrl+Z)"));
    ui->buttonRedo->setToolTip(history.canRedo() ? windowText("Redo %1 (Ctrl+Shift+Z)").arg(history.redoName())
                                                 : windowText("Do again what Undo took back (Ctrl+Shift+Z)"));

    const MarkTool::Mode mode = markTool->mode();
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
    ui->buttonShowDamaged->setChecked(restoring && !comparing && display == WidgetImageView::DisplayOutput);
    ui->buttonShowRepaired->setChecked(restoring && !comparing && display == WidgetImageView::DisplayFinal);
    ui->buttonCompare->setChecked(comparing);
    updateMarking();
}

void MainWindow::openImageAnyStep()
{
    if (!confirmLeavingRepair())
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
    if (confirmLeavingRepair())
        openImageFile(fileName);
}

bool MainWindow::repairUnsaved() const
{
    const QImage *final = generator->getFinalImage();
    return restoring && finalMade && final && final->cacheKey() != savedFinalKey;
}

bool MainWindow::confirmLeavingRepair()
{
    if (!repairUnsaved())
        return true;
    QMessageBox box(QMessageBox::Question, windowText("Open image"),
                    windowText("The repaired image is not saved. Open another image all the same? Undo (Ctrl+Z) "
                               "brings the repaired one back while it is in the history."),
                    QMessageBox::Open | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("messageLeaveRepair"));
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Open;
}
