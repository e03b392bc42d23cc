#include "generator/imagegenerator.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <limits>
#include <memory>
#include <new>

#include "generator/canvasimage.h"
#include "generator/canvasmemory.h"
#include "generator/damagemarks.h"
#include "generator/distortionpainter.h"
#include "generator/holemap.h"
#include "generator/imagefile.h"
#include "generator/pointpainter.h"
#include "generator/pointscatter.h"
#include "generator/randomsequence.h"
#include "generator/resultbuilder.h"
#include "generator/workprogress.h"
#include "transform/ftransformation.h"
#include "transform/imagequality.h"
#include "transform/shaperegistry.h"

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ImageGenerator", text);
}

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

ColorRange colorRange(int colorModel, int from1, int to1, int from2, int to2, int from3, int to3)
{
    ColorRange colors;
    colors.model = colorModel == int(ColorModel::Hsv) ? ColorModel::Hsv : ColorModel::Rgb;
    colors.from1 = from1;
    colors.to1 = to1;
    colors.from2 = from2;
    colors.to2 = to2;
    colors.from3 = from3;
    colors.to3 = to3;
    return colors;
}

std::unique_ptr<QImage> newCanvasImage(const QSize &size)
{
    return std::unique_ptr<QImage>(new QImage(CanvasImage::create(size.width(), size.height())));
}

std::unique_ptr<QImage> newFilledImage(const QSize &size, QRgb value)
{
    return std::unique_ptr<QImage>(new QImage(CanvasImage::filled(size.width(), size.height(), value)));
}

// A failed allocation leaves a null image of size 0 x 0, so the size asked
// for tells it from an empty canvas.
bool allocated(const QImage &image, const QSize &size)
{
    return !image.isNull() || size.isEmpty();
}

} // namespace

ImageGenerator::ImageGenerator()
    : transformation(new FTransformation)
{
}

// Out of line, where FTransformation is complete.
ImageGenerator::~ImageGenerator() = default;

namespace {

std::unique_ptr<QImage> copyOf(const std::unique_ptr<QImage> &image)
{
    return image ? std::make_unique<QImage>(*image) : nullptr;
}

// Puts source's content into *target, keeping the object where it is.
void assignInto(std::unique_ptr<QImage> &target, std::unique_ptr<QImage> &&source)
{
    if (target && source)
        *target = std::move(*source);
    else
        target = std::move(source);
}

} // namespace

// The transform's state comes with its grid, shape and listed known pixels,
// so that the copy reconstructs as the original would.
ImageGenerator::ImageGenerator(const ImageGenerator &other)
    : ImageGeneratorState(other)
    , inputImage(copyOf(other.inputImage))
    , outputImage(copyOf(other.outputImage))
    , finalImage(copyOf(other.finalImage))
    , transformation(new FTransformation)
{
    transformation->setState(other.transformation->state());
}

// The transformation is taken over whole, which costs nothing and cannot
// fail; the progress stays this generator's own.
void ImageGenerator::adopt(ImageGenerator &&other)
{
    assignInto(inputImage, std::move(other.inputImage));
    assignInto(outputImage, std::move(other.outputImage));
    assignInto(finalImage, std::move(other.finalImage));
    ImageGeneratorState::operator=(std::move(other));
    std::swap(transformation, other.transformation);
}

void ImageGenerator::setProgress(WorkProgress *value)
{
    progress = value;
}

void ImageGenerator::planProgress(const std::vector<double> &costs)
{
    if (progress)
        progress->planParts(costs);
}

void ImageGenerator::beginProgressPart(int part)
{
    if (progress)
        progress->beginPart(part);
}

double ImageGenerator::buildCost() const
{
    if (pendingSource.isNull())
        return 0;
    // Smoothing filled gaps costs by the missing pixels, which only then
    // are worth counting.
    const int grid = transformation->state().radius;
    const bool fillGaps = transformation->gaps() == FTransformation::Gaps::Fill;
    const bool smoothing = fillGaps && grid == 1 && !pendingMask.isNull();
    const qint64 missing = smoothing ? ImageQuality::damagedPixels(pendingMask, pendingMask.size()) : 0;
    // The new image is made (written once over) and the holes counted.
    const double pixels = double(pendingSource.width()) * pendingSource.height();
    return FTransformation::reconstructionCost(pendingSource.width(), pendingSource.height(), grid, fillGaps,
                                               missing)
        + pixels * 2.0;
}

double ImageGenerator::qualityCost() const
{
    if (!outputImage)
        return 0;
    const double pixels = double(outputImage->width()) * outputImage->height();
    const qint64 damaged = maskImage.isNull() ? 0 : ImageQuality::damagedPixels(maskImage, maskImage.size());
    // PSNR and the count of damaged pixels read every pixel, twice; SSIM
    // its window around each damaged one.
    return pixels * 6.0 + double(damaged) * ImageQuality::SsimCost;
}

void ImageGenerator::setRadius(int value)
{
    radius = value;
}

void ImageGenerator::setSeed(uint seed)
{
    if (!seedSet || fixedSeed != seed)
        colorPositionValid = false;
    seedSet = true;
    fixedSeed = seed;
}

void ImageGenerator::clearSeed()
{
    seedSet = false;
    colorPositionValid = false;
}

bool ImageGenerator::hasSeed() const
{
    return seedSet;
}

uint ImageGenerator::runSeed() const
{
    return currentRunSeed;
}

int ImageGenerator::randomInRange(int from, int to)
{
    if (!seedSet)
        return RandomSequence::inRange(from, to);
    if (!colorPositionValid) {
        colorPosition = RandomSequence::Position{RandomSequence::derive(fixedSeed, ColorStream, 0), 0};
        colorPositionValid = true;
    }
    RandomSequence::resume(colorPosition);
    const int value = RandomSequence::inRange(from, to);
    colorPosition = RandomSequence::position();
    return value;
}

// A new run: the set seed, or the clock's.
void ImageGenerator::seedRun()
{
    if (seedSet) {
        currentRunSeed = fixedSeed;
        RandomSequence::seed(fixedSeed);
    } else {
        currentRunSeed = RandomSequence::seedFromClock();
    }
    batch = 0;
}

QImage *ImageGenerator::getInputImage()
{
    return inputImage.get();
}

QImage *ImageGenerator::getOutputImage()
{
    return outputImage.get();
}

QImage *ImageGenerator::getFinalImage()
{
    return finalImage.get();
}

QList<InputPoint> *ImageGenerator::getInputPoints()
{
    return &inputPoints;
}

const QImage &ImageGenerator::getMaskImage() const
{
    return maskImage;
}

bool ImageGenerator::createInputImage(int width, int height, int count, int colorModel,
                                      int from1, int to1, int from2, int to2, int from3,
                                      int to3, const QImage *area)
{
    return createInputImage(width, height, count, colorModel, from1, to1, from2, to2, from3, to3, area,
                            nullptr);
}

bool ImageGenerator::createInputImage(int width, int height, int count, int colorModel,
                                      int from1, int to1, int from2, int to2, int from3,
                                      int to3, const QImage *area, QString *error)
{
    return makeCanvas(width, height, count,
                      colorRange(colorModel, from1, to1, from2, to2, from3, to3), area, error);
}

// Everything new is made beside the old canvas and takes its place only
// once complete, so any refusal leaves the old one whole.
bool ImageGenerator::makeCanvas(int width, int height, int count, const ColorRange &colors,
                                const QImage *area, QString *error)
{
    if (width < 0 || height < 0)
        return fail(error, tr("A canvas cannot have a negative size."));
    if (!canvasFits(width, height))
        return fail(error, canvasRefusal(width, height));
    if (count > maximumPoints())
        return fail(error, tr("%1 points are more than can be kept (%2 at most).")
                               .arg(count)
                               .arg(maximumPoints()));

    try {
        const QSize size(width, height);
        std::unique_ptr<QImage> newInput = newFilledImage(size, 0x00000000);
        std::unique_ptr<QImage> newOutput = newCanvasImage(size);
        std::unique_ptr<QImage> newFinal = newCanvasImage(size);
        QImage newMask = PointPainter::blankMask(size);
        if (!allocated(*newInput, size) || !allocated(*newOutput, size)
            || !allocated(*newFinal, size) || !allocated(newMask, size))
            return fail(error, CanvasMemory::noMemoryForCanvas(width, height));

        QList<InputPoint> points;
        points.reserve(qMax(count, 0));
        const uint oldRunSeed = currentRunSeed;
        const uint oldBatch = batch;
        seedRun();
        try {
            PointScatter::scatter(&points, width, height, count, colors, area,
                                  samplePhotoImage.isNull() ? nullptr : &samplePhotoImage);
        } catch (const std::bad_alloc &) {
            currentRunSeed = oldRunSeed;
            batch = oldBatch;
            throw;
        }
        const RandomSequence::Position position = RandomSequence::position();
        PointPainter::paint(newInput.get(), points);
        PointPainter::paintMask(&newMask, points);

        // Nothing from here on allocates.
        runPosition = position;
        inputPoints.swap(points);
        inputImage = std::move(newInput);
        outputImage = std::move(newOutput);
        finalImage = std::move(newFinal);
        maskImage = std::move(newMask);
        photoOutput = false;
        forgetHoles();
        return true;
    } catch (const std::bad_alloc &) {
        return fail(error, tr("There is not enough memory left for %1 points on a %2 canvas; "
                              "nothing was changed.")
                               .arg(count)
                               .arg(CanvasMemory::sizeText(width, height)));
    }
}

bool ImageGenerator::canvasFits(int width, int height)
{
    return CanvasMemory::fits(width, height);
}

QString ImageGenerator::canvasRefusal(int width, int height)
{
    return CanvasMemory::refusal(width, height);
}

qint64 ImageGenerator::canvasBytes(int width, int height)
{
    return CanvasMemory::bytes(width, height);
}

qint64 ImageGenerator::maximumPoints()
{
    return CanvasMemory::maximumPoints();
}

void ImageGenerator::addInputPoints(int count, int colorModel, int from1, int to1, int from2,
                                    int to2, int from3, int to3, const QImage *area)
{
    addInputPoints(count, colorModel, from1, to1, from2, to2, from3, to3, area, nullptr);
}

bool ImageGenerator::addInputPoints(int count, int colorModel, int from1, int to1, int from2,
                                    int to2, int from3, int to3, const QImage *area,
                                    QString *error)
{
    return addPoints(count, colorRange(colorModel, from1, to1, from2, to2, from3, to3), area, error);
}

// The batch goes straight into the list and is taken out again if memory
// runs out half-way; the painting and the mask go into images made first.
bool ImageGenerator::addPoints(int count, const ColorRange &colors, const QImage *area, QString *error)
{
    if (!inputImage)
        return fail(error, tr("There is no canvas to add points to."));
    const int before = inputPoints.size();
    const qint64 added = qMax(count, 0);
    if (before + added > maximumPoints())
        return fail(error, tr("The canvas holds %1 points; %2 more would pass the %3 points "
                              "that can be kept. Nothing was added.")
                               .arg(before)
                               .arg(added)
                               .arg(maximumPoints()));

    const QSize size = inputImage->size();
    try {
        // A canvas still shared (with the last computation, or with the
        // generator this one is a copy of) is painted in a copy of its own,
        // which must be had before anything changes.
        QImage painted;
        if (!inputImage->isDetached()) {
            painted = inputImage->copy();
            if (!allocated(painted, size))
                return fail(error, CanvasMemory::noMemoryForCanvas(size.width(), size.height()));
        }
        QImage newMask = PointPainter::blankMask(size);
        if (!allocated(newMask, size))
            return fail(error, CanvasMemory::noMemoryForCanvas(size.width(), size.height()));

        inputPoints.reserve(int(before + added));
        if (seedSet)
            RandomSequence::seed(RandomSequence::derive(currentRunSeed, BatchStream, batch + 1));
        else
            RandomSequence::seedFromClock();
        try {
            PointScatter::scatter(&inputPoints, size.width(), size.height(), count, colors, area,
                                  samplePhotoImage.isNull() ? nullptr : &samplePhotoImage);
        } catch (const std::bad_alloc &) {
            inputPoints.erase(inputPoints.begin() + before, inputPoints.end());
            throw;
        }
        ++batch;
        runPosition = RandomSequence::position();

        // Nothing from here on allocates.
        if (!painted.isNull())
            inputImage->swap(painted);
        PointPainter::paint(inputImage.get(), inputPoints);
        PointPainter::paintMask(&newMask, inputPoints);
        maskImage = std::move(newMask);
        return true;
    } catch (const std::bad_alloc &) {
        return fail(error, tr("There is not enough memory left for %1 more points; nothing was "
                              "added.")
                               .arg(added));
    }
}

bool ImageGenerator::loadOutputImage(const QImage &photo)
{
    if (photo.isNull() || !canvasFits(photo.width(), photo.height()))
        return false;
    const QSize size = photo.size();
    std::unique_ptr<QImage> newInput;
    std::unique_ptr<QImage> newOutput;
    std::unique_ptr<QImage> newFinal;
    QImage newMask;
    try {
        newInput = newCanvasImage(size);
        newOutput.reset(new QImage(ImageFile::opaque(photo)));
        newFinal = newCanvasImage(size);
        newMask = QImage(size, QImage::Format_ARGB32);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (newInput->isNull() || newOutput->isNull() || newFinal->isNull() || newMask.isNull())
        return false;

    seedRun();
    runPosition = RandomSequence::position();
    inputPoints.clear();
    inputImage = std::move(newInput);
    inputImage->fill(uint(0x00000000));
    outputImage = std::move(newOutput);
    finalImage = std::move(newFinal);
    maskImage = std::move(newMask);
    maskImage.fill(uint(0xFF000000));
    // A computation pending from the old canvas must not reach the new one.
    pendingSource = QImage();
    pendingMask = QImage();
    photoOutput = true;
    forgetHoles();
    return true;
}

void ImageGenerator::setSamplePhoto(const QImage &photo)
{
    samplePhotoImage = photo.isNull() ? QImage() : ImageFile::opaque(photo);
}

const QImage &ImageGenerator::samplePhoto() const
{
    return samplePhotoImage;
}

double ImageGenerator::samplePhotoPsnr() const
{
    if (!outputImage)
        return std::numeric_limits<double>::quiet_NaN();
    return ImageQuality::psnr(*outputImage, samplePhotoImage, QImage());
}

bool ImageGenerator::loadMask(const QImage &damage)
{
    if (!inputImage || damage.size() != inputImage->size())
        return false;
    try {
        const QImage source = damage.convertToFormat(QImage::Format_ARGB32);
        // Both made before the old mask goes: an image memory cannot hold is
        // null, and nothing may be written through it.
        QImage mask = CanvasImage::create(source.width(), source.height());
        if (!allocated(source, damage.size()) || !allocated(mask, damage.size()))
            return false;
        for (int y = 0; y < source.height(); ++y) {
            const QRgb *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            QRgb *out = reinterpret_cast<QRgb *>(mask.scanLine(y));
            for (int x = 0; x < source.width(); ++x)
                out[x] = DamageMarks::marksDamage(in[x]) ? 0xFF000000 : 0x00000000;
        }
        maskImage = std::move(mask);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool ImageGenerator::leavesKnownPixel(const QImage &damage)
{
    // Read in place, without a converted copy that memory may not hold.
    const bool direct = damage.format() == QImage::Format_ARGB32 || damage.format() == QImage::Format_RGB32;
    for (int y = 0; y < damage.height(); ++y) {
        const QRgb *line = direct ? reinterpret_cast<const QRgb *>(damage.constScanLine(y)) : nullptr;
        for (int x = 0; x < damage.width(); ++x) {
            if (!DamageMarks::marksDamage(direct ? line[x] : damage.pixel(x, y)))
                return true;
        }
    }
    return false;
}

// The first known pixel ends the search: a mask of ordinary damage answers
// in its first row.
bool ImageGenerator::maskLeavesKnownPixel() const
{
    if (maskImage.isNull())
        return true;
    for (int y = 0; y < maskImage.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(maskImage.constScanLine(y));
        for (int x = 0; x < maskImage.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return true;
        }
    }
    return false;
}

void ImageGenerator::createMask(int distortion, int countX, int countY)
{
    createMask(distortion, countX, countY, nullptr);
}

bool ImageGenerator::createMask(int distortion, int countX, int countY, QString *error)
{
    if (!inputImage)
        return fail(error, tr("There is no canvas to make a mask for."));
    const QSize size = inputImage->size();
    const QString noMemory = tr("There is not enough memory left for the mask of the %1 "
                                "canvas; nothing was changed.")
                                 .arg(CanvasMemory::sizeText(size.width(), size.height()));
    try {
        // New image data, never the old refilled: buildResultImage tells the
        // mask of the last computePixels from a newer one by the image's
        // cache key. It is made before the old one goes.
        const bool points = distortion == int(Distortion::None);
        QImage mask = CanvasImage::filled(size.width(), size.height(), points ? 0xFF000000 : 0x00000000);
        if (!allocated(mask, size))
            return fail(error, noMemory);
        if (points) {
            PointPainter::paintMask(&mask, inputPoints);
        } else {
            // Without a seed the pattern continues whatever this thread's
            // sequence holds now, as it always has; with one it continues the
            // run.
            if (seedSet)
                RandomSequence::resume(runPosition);
            if (!DistortionPainter::paint(&mask, distortion, countX, countY))
                return fail(error, noMemory);
            if (seedSet)
                runPosition = RandomSequence::position();
        }
        maskImage = std::move(mask);
        return true;
    } catch (const std::bad_alloc &) {
        return fail(error, noMemory);
    }
}

void ImageGenerator::setShape(int shape)
{
    if (shape >= 0 && shape < ShapeRegistry::count())
        shapeIndex = shape;
}

void ImageGenerator::setFillGaps(bool fillGaps)
{
    fillGapsEnabled = fillGaps;
}

void ImageGenerator::setRepairMethod(int method)
{
    if (method >= 0 && method <= LastRepairMethod)
        repairMethod = method;
}

void ImageGenerator::applyRepairSettings(const RepairSettings &settings)
{
    setRadius(settings.radius);
    setShape(settings.shape);
    setFillGaps(settings.fillGaps);
    setRepairMethod(int(settings.method));
}

ImageGenerator::Quality ImageGenerator::finalQuality(Ssim ssim) const
{
    Quality quality;
    const QImage output = outputImage ? *outputImage : QImage();
    const QImage final = finalImage ? *finalImage : QImage();
    // A null mask would count every pixel as damaged; without a mask nothing
    // has been damaged.
    QImage damage = maskImage;
    if (damage.isNull() && !output.isNull()) {
        damage = QImage(output.size(), QImage::Format_ARGB32);
        damage.fill(0);
    }
    // Without memory for the figures (or for the mask of nothing damaged)
    // none is known.
    if (damage.isNull() && !output.isNull()) {
        quality.psnr = quality.ssim = std::numeric_limits<double>::quiet_NaN();
        return quality;
    }
    try {
        quality.psnr = ImageQuality::psnr(final, output, damage);
        quality.ssim = ssim == Ssim::Measure
            ? ImageQuality::ssim(final, output, damage, WorkProgress::reporter(progress))
            : std::numeric_limits<double>::quiet_NaN();
        quality.damagedPixels =
            damage.isNull() ? 0 : ImageQuality::damagedPixels(damage, damage.size());
        quality.undefinedOutputPixels = outputUndefined;
        quality.undefinedFinalPixels = finalUndefined;
        quality.undefinedDamagedPixels = finalImage ? HoleMap::countDamaged(maskImage, finalHoles) : 0;
    } catch (const std::bad_alloc &) {
        quality = Quality();
        quality.psnr = quality.ssim = std::numeric_limits<double>::quiet_NaN();
    }
    return quality;
}

// The reconstruction itself waits for buildResultImage, which writes the
// result straight into its image: no pixel lists and no image in between.
// The copies taken here are what the pixel lists would have held.
void ImageGenerator::computePixels(int source, bool convergence)
{
    computePixels(source, convergence, nullptr);
}

bool ImageGenerator::computePixels(int source, bool convergence, QString *error)
{
    if (!inputImage)
        return fail(error, tr("There is no canvas to compute."));
    // A photo's repair needs something to repair from: with every pixel
    // damaged it would paint the whole photo one colour and call that a
    // result. A synthetic canvas keeps the images it has always had: an
    // output without points, or a final under a pattern that covers it, is
    // white, and the window counts it undefined.
    const bool repairing = source == int(ImageRole::Output) || source == int(ImageRole::Final);
    if (photoOutput && repairing && !maskLeavesKnownPixel())
        return fail(error, tr("Every pixel is damaged: nothing is left to repair from."));
    try {
        transformation->createNodes(radius, inputImage->width(), inputImage->height());
        transformation->setShapeIndex(shapeIndex);
        transformation->setGaps(fillGapsEnabled ? FTransformation::Gaps::Fill : FTransformation::Gaps::Leave);
    } catch (const std::bad_alloc &) {
        return fail(error, tr("There is not enough memory left to lay out the basic functions."));
    }

    const QImage *image = source == int(ImageRole::Input) ? inputImage.get()
        : source == int(ImageRole::Output) ? outputImage.get()
        : source == int(ImageRole::Final) ? finalImage.get()
        : nullptr;
    // Any other source keeps the previous one, as it keeps the pixel list.
    if (image) {
        pendingSource = *image;
        pendingMask = maskImage;
        pendingHoles = source == int(ImageRole::Output) ? outputHoles
            : source == int(ImageRole::Final) ? finalHoles
            : QImage();
    }
    pendingConvergence = convergence;
    pendingRepairMethod = repairMethod;
    return true;
}

void ImageGenerator::buildResultImage(int target, bool keepKnownPixels)
{
    buildResultImage(target, keepKnownPixels, nullptr);
}

bool ImageGenerator::buildResultImage(int target, bool keepKnownPixels, QString *error)
{
    QImage *image = target == int(ImageRole::Output) ? outputImage.get()
        : target == int(ImageRole::Final) ? finalImage.get()
        : nullptr;
    if (!image)
        return fail(error, tr("There is no image to build."));
    // An empty canvas has no pixel to build.
    if (image->isNull())
        return true;
    if (pendingSource.isNull())
        return fail(error, tr("Nothing has been computed yet."));
    const QString noMemory = target == int(ImageRole::Output)
        ? tr("There is not enough memory left to build the output image; it stays as it was.")
        : tr("There is not enough memory left to build the final image; it stays as it was.");

    try {
        QImage result;
        QImage holes;
        ResultBuilder builder(*this, *transformation, progress);
        switch (builder.build(ImageRole(target), keepKnownPixels, *image, &result, &holes)) {
        case ResultBuilder::Outcome::Built:
            break;
        case ResultBuilder::Outcome::NoMemory:
            return fail(error, noMemory);
        case ResultBuilder::Outcome::Cancelled:
            return false;
        }
        image->swap(result);
        setHoles(target, holes);
        // A reconstruction replaces the photo.
        if (target == int(ImageRole::Output))
            photoOutput = false;
        return true;
    } catch (const std::bad_alloc &) {
        return fail(error, noMemory);
    }
}

// Keeps a result's holes and their number; a result without any keeps no map.
void ImageGenerator::setHoles(int target, const QImage &holes)
{
    const qint64 count = HoleMap::count(holes);
    const QImage kept = count > 0 ? holes : QImage();
    if (target == int(ImageRole::Output)) {
        outputHoles = kept;
        outputUndefined = count;
    } else if (target == int(ImageRole::Final)) {
        finalHoles = kept;
        finalUndefined = count;
    }
}

void ImageGenerator::forgetHoles()
{
    outputHoles = QImage();
    finalHoles = QImage();
    pendingHoles = QImage();
    outputUndefined = 0;
    finalUndefined = 0;
}

void ImageGenerator::rebuildInputImage()
{
    rebuildInputImage(nullptr);
}

bool ImageGenerator::rebuildInputImage(QString *error)
{
    if (!inputImage)
        return fail(error, tr("There is no canvas to repaint."));
    const QSize size = inputImage->size();
    const QString noMemory = tr("There is not enough memory left to repaint the moved points; "
                                "the input image stays as it was.");
    try {
        std::unique_ptr<QImage> newInput = newFilledImage(size, 0x00000000);
        QImage newMask = PointPainter::blankMask(size);
        if (!allocated(*newInput, size) || !allocated(newMask, size))
            return fail(error, noMemory);
        PointPainter::paint(newInput.get(), inputPoints);
        PointPainter::paintMask(&newMask, inputPoints);
        inputImage = std::move(newInput);
        maskImage = std::move(newMask);
        return true;
    } catch (const std::bad_alloc &) {
        return fail(error, noMemory);
    }
}

qint64 ImageGenerator::undefinedPixels(int target) const
{
    if (target == int(ImageRole::Output))
        return outputImage ? outputUndefined : 0;
    if (target == int(ImageRole::Final))
        return finalImage ? finalUndefined : 0;
    return 0;
}

void ImageGenerator::writeOutputImage(const QString &fileName)
{
    writeImage(outputImage.get(), fileName, nullptr);
}

void ImageGenerator::writeFinalImage(const QString &fileName)
{
    writeImage(finalImage.get(), fileName, nullptr);
}

bool ImageGenerator::writeOutputImage(const QString &fileName, QString *error)
{
    return writeImage(outputImage.get(), fileName, error);
}

bool ImageGenerator::writeFinalImage(const QString &fileName, QString *error)
{
    return writeImage(finalImage.get(), fileName, error);
}

bool ImageGenerator::writeImage(const QImage *image, const QString &fileName, QString *error)
{
    if (!image)
        return fail(error, tr("There is no image to save."));
    try {
        return ImageFile::write(*image, fileName, error, progress);
    } catch (const std::bad_alloc &) {
        return fail(error, tr("There is not enough memory left to save the image; nothing was "
                              "written."));
    }
}
