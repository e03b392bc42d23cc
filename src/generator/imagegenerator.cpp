#include "generator/imagegenerator.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cmath>
#include <limits>
#include <memory>

#include "generator/canvasimage.h"
#include "generator/distortionpainter.h"
#include "generator/imagefile.h"
#include "generator/memorybudget.h"
#include "generator/pointscatter.h"
#include "generator/randomsequence.h"
#include "generator/workprogress.h"
#include "transform/ftransformation.h"
#include "transform/imagequality.h"
#include "transform/shaperegistry.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Memory one canvas pixel costs while the tool works on it: four ARGB32
// images (input, mask, output, final) and at most 8 bytes of the transform's
// working data.
const qint64 BytesPerCanvasPixel = 4 * 4 + 8;

QString translate(const char *text)
{
    return QCoreApplication::translate("ImageGenerator", text);
}

// The machine's physical memory in bytes; 0 where it is not known.
qint64 physicalMemory()
{
#ifdef Q_OS_UNIX
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return qint64(pages) * pageSize;
#endif
    return 0;
}

// PSNR in dB of image against reference over the red, green and blue of
// every pixel; NaN for different sizes or no pixel, +infinity for equal ones.
double psnr(const QImage &image, const QImage &reference)
{
    if (image.size() != reference.size() || image.isNull())
        return std::numeric_limits<double>::quiet_NaN();
    quint64 squares = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = image.pixel(x, y);
            const QRgb b = reference.pixel(x, y);
            const int dr = qRed(a) - qRed(b);
            const int dg = qGreen(a) - qGreen(b);
            const int db = qBlue(a) - qBlue(b);
            squares += quint64(dr * dr + dg * dg + db * db);
        }
    }
    if (squares == 0)
        return std::numeric_limits<double>::infinity();
    const double mse = double(squares) / (3.0 * double(image.width()) * double(image.height()));
    return 10.0 * std::log10(255.0 * 255.0 / mse);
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

ImageGenerator::ImageGenerator(const ImageGenerator &other)
    : inputImage(copyOf(other.inputImage))
    , outputImage(copyOf(other.outputImage))
    , finalImage(copyOf(other.finalImage))
    , maskImage(other.maskImage)
    , samplePhotoImage(other.samplePhotoImage)
    , pendingSource(other.pendingSource)
    , pendingMask(other.pendingMask)
    , pendingConvergence(other.pendingConvergence)
    , inputPoints(other.inputPoints)
    , transformation(new FTransformation)
    , radius(other.radius)
    , seedSet(other.seedSet)
    , fixedSeed(other.fixedSeed)
    , currentRunSeed(other.currentRunSeed)
    , batch(other.batch)
    , runPosition(other.runPosition)
    , colorPosition(other.colorPosition)
    , colorPositionValid(other.colorPositionValid)
{
    // The grid of the last computePixels, for a buildResultImage on the copy:
    // its second node lies at the radius.
    const QList<int> &nodes = other.transformation->xNodes();
    if (inputImage && nodes.size() > 1)
        transformation->createNodes(nodes.at(1), inputImage->width(), inputImage->height());
    // The shape and gap filling chosen, and the shape of the last
    // computePixels, so that the copy reconstructs as the original would.
    shapeIndex = other.shapeIndex;
    fillGapsEnabled = other.fillGapsEnabled;
    pendingFillGaps = other.pendingFillGaps;
    if (other.transformationShape != transformationShape) {
        transformation->setShape(ShapeRegistry::create(other.transformationShape));
        transformationShape = other.transformationShape;
    }
}

void ImageGenerator::adopt(ImageGenerator &&other)
{
    assignInto(inputImage, std::move(other.inputImage));
    assignInto(outputImage, std::move(other.outputImage));
    assignInto(finalImage, std::move(other.finalImage));
    maskImage = std::move(other.maskImage);
    samplePhotoImage = std::move(other.samplePhotoImage);
    pendingSource = std::move(other.pendingSource);
    pendingMask = std::move(other.pendingMask);
    pendingConvergence = other.pendingConvergence;
    inputPoints = std::move(other.inputPoints);
    std::swap(transformation, other.transformation);
    std::swap(transformationShape, other.transformationShape);
    shapeIndex = other.shapeIndex;
    fillGapsEnabled = other.fillGapsEnabled;
    pendingFillGaps = other.pendingFillGaps;
    radius = other.radius;
    seedSet = other.seedSet;
    fixedSeed = other.fixedSeed;
    currentRunSeed = other.currentRunSeed;
    batch = other.batch;
    runPosition = other.runPosition;
    colorPosition = other.colorPosition;
    colorPositionValid = other.colorPositionValid;
}

void ImageGenerator::setProgress(WorkProgress *value)
{
    progress = value;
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

bool ImageGenerator::createInputImage(int width, int height, int count, int colorModel,
                                      int from1, int to1, int from2, int to2, int from3,
                                      int to3, const QImage *area)
{
    if (!canvasFits(width, height))
        return false;
    std::unique_ptr<QImage> newInput(new QImage(CanvasImage::filled(width, height, 0x00000000)));
    std::unique_ptr<QImage> newOutput(new QImage(CanvasImage::create(width, height)));
    std::unique_ptr<QImage> newFinal(new QImage(CanvasImage::create(width, height)));
    const bool empty = width == 0 || height == 0;
    if (!empty && (newInput->isNull() || newOutput->isNull() || newFinal->isNull()))
        return false;

    seedRun();
    inputPoints.clear();
    inputImage = std::move(newInput);
    outputImage = std::move(newOutput);
    finalImage = std::move(newFinal);
    generatePoints(count, colorModel, from1, to1, from2, to2, from3, to3, area);
    runPosition = RandomSequence::position();
    paintInputPoints();
    return true;
}

bool ImageGenerator::canvasFits(int width, int height)
{
    if (width < 0 || height < 0)
        return false;
    const qint64 pixels = qint64(width) * height;
    if (pixels * 4 > std::numeric_limits<int>::max())
        return false;
    const qint64 machine = physicalMemory();
    return machine <= 0 || pixels * BytesPerCanvasPixel <= machine;
}

QString ImageGenerator::canvasRefusal(int width, int height)
{
    if (canvasFits(width, height))
        return QString();
    if (width < 0 || height < 0)
        return translate("A canvas cannot have a negative size.");
    const qint64 pixels = qint64(width) * height;
    const qint64 machine = physicalMemory();
    const QString canvas = translate("A %1 × %2 canvas").arg(width).arg(height);
    QString reason = machine > 0
        ? translate("%1 needs %2 of memory; this machine has %3.")
              .arg(canvas, MemoryBudget::describe(pixels * BytesPerCanvasPixel), MemoryBudget::describe(machine))
        : translate("%1 needs %2 of memory.").arg(canvas, MemoryBudget::describe(pixels * BytesPerCanvasPixel));
    const qint64 imageLimit = std::numeric_limits<int>::max();
    if (pixels * 4 > imageLimit) {
        reason += QLatin1Char(' ')
            + translate("Each of its images would take %1, more than the %2 one image can hold.")
                  .arg(MemoryBudget::describe(pixels * 4), MemoryBudget::describe(imageLimit));
    }
    return reason;
}

void ImageGenerator::addInputPoints(int count, int colorModel, int from1, int to1, int from2,
                                    int to2, int from3, int to3, const QImage *area)
{
    if (seedSet)
        RandomSequence::seed(RandomSequence::derive(currentRunSeed, BatchStream, ++batch));
    else
        RandomSequence::seedFromClock();
    generatePoints(count, colorModel, from1, to1, from2, to2, from3, to3, area);
    runPosition = RandomSequence::position();
    paintInputPoints();
}

// The image's own size, not the arguments: an allocation that failed leaves
// a null image with no pixel to place a point on.
void ImageGenerator::generatePoints(int count, int colorModel, int from1, int to1, int from2,
                                    int to2, int from3, int to3, const QImage *area)
{
    ColorRange colors;
    colors.model = colorModel == int(ColorModel::Hsv) ? ColorModel::Hsv : ColorModel::Rgb;
    colors.from1 = from1;
    colors.to1 = to1;
    colors.from2 = from2;
    colors.to2 = to2;
    colors.from3 = from3;
    colors.to3 = to3;
    const int width = inputImage ? inputImage->width() : 0;
    const int height = inputImage ? inputImage->height() : 0;
    PointScatter::scatter(&inputPoints, width, height, count, colors, area,
                          samplePhotoImage.isNull() ? nullptr : &samplePhotoImage);
}

void ImageGenerator::paintInputPoints()
{
    for (const InputPoint &point : qAsConst(inputPoints))
        inputImage->setPixel(point.x, point.y, qRgb(point.red, point.green, point.blue));
}

bool ImageGenerator::loadOutputImage(const QImage &photo)
{
    if (photo.isNull() || !canvasFits(photo.width(), photo.height()))
        return false;
    const QSize size = photo.size();
    std::unique_ptr<QImage> newInput(new QImage(size, QImage::Format_ARGB32));
    std::unique_ptr<QImage> newOutput(new QImage(ImageFile::opaque(photo)));
    std::unique_ptr<QImage> newFinal(new QImage(size, QImage::Format_ARGB32));
    QImage newMask(size, QImage::Format_ARGB32);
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
    return psnr(*outputImage, samplePhotoImage);
}

bool ImageGenerator::loadMask(const QImage &damage)
{
    if (!inputImage || damage.size() != inputImage->size())
        return false;
    const QImage source = damage.convertToFormat(QImage::Format_ARGB32);
    maskImage = QImage(source.size(), QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        QRgb *out = reinterpret_cast<QRgb *>(maskImage.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            out[x] = qAlpha(in[x]) >= 128 && qGray(in[x]) >= 128 ? 0xFF000000 : 0x00000000;
    }
    return true;
}

void ImageGenerator::createMask(int distortion, int countX, int countY)
{
    // New image data, never the old refilled: buildResultImage tells the mask
    // of the last computePixels from a newer one by the image's cache key.
    const int width = inputImage->width();
    const int height = inputImage->height();
    if (distortion == int(Distortion::None)) {
        maskImage = CanvasImage::filled(width, height, 0xFF000000);
        for (const InputPoint &point : qAsConst(inputPoints))
            maskImage.setPixel(point.x, point.y, 0x00FFFFFF);
        return;
    }

    maskImage = CanvasImage::filled(width, height, 0x00000000);
    // Without a seed the pattern continues whatever this thread's sequence
    // holds now, as it always has; with one it continues the run.
    if (seedSet)
        RandomSequence::resume(runPosition);
    DistortionPainter::paint(&maskImage, distortion, countX, countY);
    if (seedSet)
        runPosition = RandomSequence::position();
}

// The reconstruction itself waits for buildResultImage, which writes the
// result straight into its image: no pixel lists and no image in between.
// The copies taken here are what the pixel lists would have held.
void ImageGenerator::setShape(int shape)
{
    if (shape >= 0 && shape < ShapeRegistry::count())
        shapeIndex = shape;
}

void ImageGenerator::setFillGaps(bool fillGaps)
{
    fillGapsEnabled = fillGaps;
}

ImageGenerator::Quality ImageGenerator::finalQuality() const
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
    quality.psnr = ImageQuality::psnr(final, output, damage);
    quality.ssim = ImageQuality::ssim(final, output, damage);
    quality.damagedPixels =
        damage.isNull() ? 0 : ImageQuality::damagedPixels(damage, damage.size());
    quality.undefinedOutputPixels = ImageQuality::undefinedPixels(output);
    quality.undefinedFinalPixels = ImageQuality::undefinedPixels(final);
    return quality;
}

void ImageGenerator::computePixels(int source, bool convergence)
{
    transformation->createNodes(radius, inputImage->width(), inputImage->height());
    if (shapeIndex != transformationShape) {
        transformation->setShape(ShapeRegistry::create(shapeIndex));
        transformationShape = shapeIndex;
    }

    const QImage *image = source == int(ImageRole::Input) ? inputImage.get()
        : source == int(ImageRole::Output) ? outputImage.get()
        : source == int(ImageRole::Final) ? finalImage.get()
        : nullptr;
    // Any other source keeps the previous one, as it keeps the pixel list.
    if (image) {
        pendingSource = *image;
        pendingMask = maskImage;
    }
    pendingConvergence = convergence;
    pendingFillGaps = fillGapsEnabled;
}

void ImageGenerator::buildResultImage(int target, bool keepKnownPixels)
{
    QImage *image = target == int(ImageRole::Output) ? outputImage.get()
        : target == int(ImageRole::Final) ? finalImage.get()
        : nullptr;
    if (!image || pendingSource.isNull())
        return;

    // Without nodes (computePixels had a radius below 1) no pixel can be
    // reconstructed; the result is then the same as for a node without data:
    // every channel undefined.
    if (transformation->xNodes().isEmpty()) {
        image->fill(qRgb(-1, -1, -1));
        if (keepKnownPixels)
            copyKnownPixels(pendingSource, image);
        return;
    }

    // The pixels to keep follow the mask of this call; the reconstruction
    // follows the mask of computePixels. They are one and the same except
    // after a createMask in between.
    const bool sameMask = !maskImage.isNull() && maskImage.cacheKey() == pendingMask.cacheKey();
    // The reconstruction writes every pixel of a target of the source's size,
    // so a target whose pixels are shared (with the window's images, while a
    // step runs on a copy) gets new ones rather than a copy of the old.
    if (!image->isDetached() && image->size() == pendingSource.size()
        && image->format() == QImage::Format_ARGB32
        && (pendingMask.isNull() || pendingMask.size() == image->size())) {
        const QImage fresh = CanvasImage::create(image->width(), image->height());
        if (!fresh.isNull())
            *image = fresh;
    }
    std::function<bool(qint64, qint64)> report;
    if (WorkProgress *work = progress) {
        report = [work](qint64 done, qint64 total) {
            work->report(done, total);
            return !work->isCancelled();
        };
    }
    transformation->reconstructImage(pendingSource, pendingMask, image, pendingConvergence,
                                     keepKnownPixels && sameMask,
                                     pendingFillGaps ? FTransformation::Gaps::Fill
                                                     : FTransformation::Gaps::Leave,
                                     report);
    if (progress && progress->isCancelled())
        return;
    if (keepKnownPixels && !sameMask)
        copyKnownPixels(pendingSource, image);
}

// Gives every pixel that the current mask calls known the colour of source.
void ImageGenerator::copyKnownPixels(const QImage &source, QImage *image) const
{
    const bool masked = !maskImage.isNull();
    const int width = std::min(source.width(), image->width());
    const int height = std::min(source.height(), image->height());
    for (int y = 0; y < height; ++y) {
        if (progress && progress->isCancelled())
            return;
        for (int x = 0; x < width; ++x) {
            if (masked && qAlpha(maskImage.pixel(x, y)) == 255)
                continue;
            const QRgb p = source.pixel(x, y);
            image->setPixel(x, y, qRgb(qRed(p), qGreen(p), qBlue(p)));
        }
    }
}

void ImageGenerator::rebuildInputImage()
{
    inputImage.reset(new QImage(
        CanvasImage::filled(inputImage->width(), inputImage->height(), 0x00000000)));
    paintInputPoints();
    createMask(0, 0, 0);
}

ImageGenerator::RepairFigures ImageGenerator::repairFigures() const
{
    RepairFigures figures;
    if (maskImage.isNull() || !outputImage || !finalImage || maskImage.size() != outputImage->size()
        || finalImage->size() != outputImage->size()) {
        figures.psnr = std::numeric_limits<double>::quiet_NaN();
        return figures;
    }
    const QRgb white = qRgb(255, 255, 255);
    double squares = 0;
    for (int y = 0; y < maskImage.height(); ++y) {
        const QRgb *mask = reinterpret_cast<const QRgb *>(maskImage.constScanLine(y));
        const QRgb *output = reinterpret_cast<const QRgb *>(outputImage->constScanLine(y));
        const QRgb *final = reinterpret_cast<const QRgb *>(finalImage->constScanLine(y));
        for (int x = 0; x < maskImage.width(); ++x) {
            figures.whiteInOutput += output[x] == white;
            if (qAlpha(mask[x]) != 255)
                continue;
            ++figures.damagedPixels;
            figures.whiteInFinal += final[x] == white;
            const int dr = qRed(output[x]) - qRed(final[x]);
            const int dg = qGreen(output[x]) - qGreen(final[x]);
            const int db = qBlue(output[x]) - qBlue(final[x]);
            squares += double(dr * dr + dg * dg + db * db);
        }
    }
    if (figures.damagedPixels == 0)
        figures.psnr = std::numeric_limits<double>::quiet_NaN();
    else if (squares == 0)
        figures.psnr = std::numeric_limits<double>::infinity();
    else
        figures.psnr = 10.0 * std::log10(255.0 * 255.0 * 3.0 * double(figures.damagedPixels) / squares);
    return figures;
}

void ImageGenerator::writeOutputImage(const QString &fileName)
{
    writeOutputImage(fileName, nullptr);
}

void ImageGenerator::writeFinalImage(const QString &fileName)
{
    writeFinalImage(fileName, nullptr);
}

// A missing image reaches ImageFile::write as a null one, which it refuses
// with its own sentence.
bool ImageGenerator::writeOutputImage(const QString &fileName, QString *error)
{
    return ImageFile::write(outputImage ? *outputImage : QImage(), fileName, error, progress);
}

bool ImageGenerator::writeFinalImage(const QString &fileName, QString *error)
{
    return ImageFile::write(finalImage ? *finalImage : QImage(), fileName, error, progress);
}
