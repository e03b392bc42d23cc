#include "app/outputstep.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>

#include <cmath>
#include <limits>
#include <memory>

#include "app/copyrunner.h"
#include "app/restoresession.h"
#include "app/statusfigures.h"
#include "app/steprunner.h"
#include "app/stepstates.h"
#include "app/windowfiles.h"
#include "generator/damagemarks.h"
#include "generator/imagegenerator.h"
#include "generator/repairsettings.h"
#include "ui_mainwindow.h"
#include "view/widgetimageview.h"

OutputStep::OutputStep(Ui::MainWindow *form, ImageGenerator *imageGenerator, const Parts &windowParts,
                       QObject *parent)
    : QObject(parent), ui(form), generator(imageGenerator), runner(windowParts.runner),
      copies(windowParts.copies), steps(windowParts.steps), figures(windowParts.figures),
      restore(windowParts.restore), files(windowParts.files)
{
}

void OutputStep::connectControls()
{
    connect(ui->buttonGenOutput, &QPushButton::clicked, this, &OutputStep::generateOutput);
    connect(ui->buttonGenFinal, &QPushButton::clicked, this, &OutputStep::generateFinal);
    connect(ui->comboDistortion, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &OutputStep::createDistortion);
    connect(ui->buttonApply, &QPushButton::clicked, this, &OutputStep::applyFinalization);
    connect(ui->buttonSaveOutput, &QPushButton::clicked, this, &OutputStep::saveOutputImage);
    connect(ui->buttonSaveFinal, &QPushButton::clicked, this, &OutputStep::saveFinalImage);
    connect(ui->spinRadius, qOverload<int>(&QSpinBox::valueChanged), this, &OutputStep::radiusChanged);
    connect(ui->buttonPreview, &QPushButton::pressed, this, &OutputStep::previewHandlingStart);
    connect(ui->buttonPreview, &QPushButton::released, this, &OutputStep::previewHandlingStop);
}

// The radius, shape, gap filling and convergence choice are read from their
// boxes as they are now: the convergence box keeps its check while it is
// disabled, so a choice made before "Apply" still counts for the final image.
void OutputStep::reconstruct(const QString &name, ImageRole source, ImageRole target, bool keepKnownPixels,
                             std::function<void()> done, const QList<QWidget *> &keepEnabled,
                             std::function<void(ImageGenerator &)> measure,
                             std::function<bool(ImageGenerator &, QString *)> prepare)
{
    const int radius = ui->spinRadius->value();
    const int shape = ui->comboShape->currentIndex();
    const bool fillGaps = ui->checkFillGaps->isChecked();
    const bool convergence = ui->checkConvergence->checkState() != Qt::Unchecked;
    const int method = ui->comboRepair->currentIndex();
    copies->run(name, [=](ImageGenerator &worker, QString *error) {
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
void OutputStep::previewHandlingStart()
{
    previewHeld = true;
    reconstruct(tr("Preview"), ImageRole::Input, ImageRole::Output, false, [this] {
        ui->widgetImage->setOutputImage(generator->getOutputImage());
        if (previewHeld)
            ui->widgetImage->setDisplayMode(WidgetImageView::DisplayOutput);
        ui->widgetImage->repaint();
    }, {ui->buttonPreview});
}

void OutputStep::previewHandlingStop()
{
    previewHeld = false;
    ui->widgetImage->setDisplayMode(WidgetImageView::DisplayImage);
    ui->widgetImage->repaint();
}

void OutputStep::generateOutput()
{
    auto psnr = std::make_shared<double>(std::numeric_limits<double>::quiet_NaN());
    auto undefined = std::make_shared<qint64>(0);
    auto marks = std::make_shared<QImage>();
    reconstruct(tr("Generating output"), ImageRole::Input, ImageRole::Output, false, [this, psnr, undefined, marks] {
        ui->widgetImage->setOutputImage(generator->getOutputImage());
        ui->widgetImage->setDisplayMode(WidgetImageView::DisplayOutput);
        enterOutputState();
        const QImage *output = generator->getOutputImage();
        QStringList sentences;
        if (!std::isnan(*psnr))
            sentences << tr("Output against the photo: PSNR %1.").arg(StatusFigures::decibels(*psnr));
        sentences << figures->showUndefined(false, *undefined, qint64(output->width()) * output->height(),
                                            ui->checkFillGaps->isChecked());
        sentences << restore->start(tr("Generate output"), false, false, nullptr, *marks);
        sentences.removeAll(QString());
        if (!sentences.isEmpty())
            ui->statusBar->showMessage(sentences.join(QLatin1Char(' ')));
    }, {}, [psnr, undefined, marks](ImageGenerator &worker) {
        if (!worker.samplePhoto().isNull())
            *psnr = worker.samplePhotoPsnr();
        *undefined = worker.undefinedPixels(int(ImageRole::Output));
        *marks = DamageMarks::blank(worker.getOutputImage()->size());
    });
}

void OutputStep::enterOutputState()
{
    // The output freezes the input step: its points, and so its area, are
    // final (RestoreSession::start closes the first tab).
    ui->radioAll->setChecked(true);
    ui->widgetImage->clearSelector();
    ui->widgetImage->repaint();
}

void OutputStep::radiusChanged(int h)
{
    // A grid drawn with the old spacing would mislead, so it is hidden.
    ui->checkBasicGrid->setChecked(false);
    ui->widgetImage->setRadius(h);
    figures->showRadius(h);
}

void OutputStep::createDistortion(int index)
{
    distortion = index;
    if (index == int(Distortion::None)) {
        ui->groupNone->show();
        ui->groupOptions->hide();
        steps->chooseDistortion(false);
    } else if (isDistortionPattern(index)) {
        ui->groupNone->hide();
        ui->groupOptions->show();
        steps->chooseDistortion(true);
    }
    emit stepChanged();
}

void OutputStep::applyFinalization()
{
    // With both counts at 0 a pattern draws nothing, and applying it would
    // lock the output for nothing; the state stays as it is.
    const bool pattern = isDistortionPattern(distortion);
    const QString nothingDrawn = tr("Nothing applied: with X - count and Y - count both 0 the pattern "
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
    copies->run(tr("Applying the distortion"), [=](ImageGenerator &worker, QString *error) {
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
        const QString kept = restore->pushState(tr("Apply"));
        if (!kept.isEmpty())
            ui->statusBar->showMessage(kept);
    });
}

void OutputStep::generateFinal()
{
    // The quality takes a pass over the whole image, so the worker measures
    // it with the image.
    auto quality = std::make_shared<ImageGenerator::Quality>();
    // Marks painted, selected or read from a file since the mask was last
    // made reach the generator as a mask file would from the command line,
    // so that both repair the same pixels the same way.
    const QImage marks = restore->marks();
    const bool loadMarks = steps->outputMade() && !marks.isNull()
                           && marks.cacheKey() != generator->getMaskImage().cacheKey();
    std::function<bool(ImageGenerator &, QString *)> prepare;
    if (loadMarks) {
        prepare = [marks](ImageGenerator &worker, QString *error) {
            if (worker.loadMask(DamageMarks::toDamageImage(marks)))
                return true;
            if (error)
                *error = tr("There is not enough memory for the marks; nothing was changed.");
            return false;
        };
    }
    // The smooth repair leaves no damaged pixel undefined unless none is
    // known to repair from, nor does the transform's with gaps filled; what
    // either leaves the final image keeps from the output, outside the
    // damage, where Fill gaps ticked for the final image changes nothing.
    const bool smooth = isFillMethod(RepairMethod(ui->comboRepair->currentIndex()));
    const bool filled = ui->checkFillGaps->isChecked();
    reconstruct(tr("Generating final"), ImageRole::Output, ImageRole::Final, true, [this, quality, smooth, filled] {
        ui->widgetImage->setFinalImage(generator->getFinalImage());
        ui->widgetImage->setDisplayMode(WidgetImageView::DisplayFinal);
        ui->widgetImage->repaint();
        const QImage *final = generator->getFinalImage();
        const qint64 pixels = qint64(final->width()) * final->height();
        QString cause;
        if (smooth && quality->damagedPixels >= pixels)
            cause = tr("every pixel is damaged, so none is known to repair them from");
        else if (smooth || filled)
            cause = tr("they are the output's own, kept outside the damage; generate the output with "
                       "Fill gaps ticked");
        QStringList sentences;
        sentences << StatusFigures::qualityText(*quality);
        sentences << figures->showUndefined(true, quality->undefinedFinalPixels, pixels,
                                            ui->checkFillGaps->isChecked(), cause);
        if (steps->outputMade())
            sentences << restore->finishRepair();
        sentences.removeAll(QString());
        ui->statusBar->showMessage(sentences.join(QLatin1Char(' ')));
    }, {}, [quality](ImageGenerator &worker) { *quality = worker.finalQuality(); }, prepare);
}

void OutputStep::saveOutputImage()
{
    saveImage(false);
}

void OutputStep::saveFinalImage()
{
    saveImage(true);
}

// The dialog is answered first; then the image is written on the worker,
// from a copy that shares its pixels, while the window stays usable.
void OutputStep::saveImage(bool final)
{
    // A photo's final image is undefined until it is repaired: saved, it
    // would be a transparent file in place of a photo.
    if (final && steps->photoOpen() && !steps->finalMade()) {
        ui->statusBar->showMessage(tr("There is no repaired image to save yet: mark the damage, then "
                                      "\"Generate final\"."));
        return;
    }
    const QString fileName = files->askSaveFileName(final ? tr("Save final image")
                                                         : tr("Save output image"),
                                                   final ? WindowFiles::photoSaveFilter() : WindowFiles::pngFilter());
    if (fileName.isEmpty())
        return;
    const QString refusal = files->refusal(fileName);
    if (!refusal.isEmpty()) {
        ui->statusBar->showMessage(refusal);
        return;
    }
    // The image saved is the one there now; a later repair is a new one.
    const qint64 savedKey = final && generator->getFinalImage() ? generator->getFinalImage()->cacheKey() : 0;
    auto written = std::make_shared<bool>(false);
    auto error = std::make_shared<QString>();
    copies->run(final ? tr("Saving the final image") : tr("Saving the output image"),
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
                        ui->statusBar->showMessage(tr("Saved %1.").arg(name));
                        return;
                    }
                    ui->statusBar->showMessage(tr("Could not save %1: %2 Nothing was written; save again under "
                                                  "another name or in another folder.")
                                                   .arg(name, WindowFiles::asSentence(*error)));
                });
}

void OutputStep::saveShownImage()
{
    const bool finalShown = ui->widgetImage->currentDisplayMode() == WidgetImageView::DisplayFinal;
    if (finalShown && ui->buttonSaveFinal->isEnabled())
        ui->buttonSaveFinal->click();
    else if (ui->buttonSaveOutput->isEnabled())
        ui->buttonSaveOutput->click();
    else if (!runner->isBusy())
        ui->statusBar->showMessage(tr("There is no image to save yet: generate the output first."));
}
