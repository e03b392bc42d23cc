/*
 * Carries a canvas from creation to a measured or saved result: points or a photo make the images,
 * a mask marks damage, and an FTransformation rebuilds the pixels. computePixels must run before
 * buildResultImage: the first lays out the transform and keeps copies of the source, mask and
 * holes as pending state, the second builds from them into the output or final image. New canvases
 * and results are made in local objects and moved into the members only after they succeed.
 * Drawing, masking, building and measuring are delegated to helper classes, while this class holds
 * the state they share. Failures come back as false, usually with a sentence in an optional error
 * string.
 */
#include "generator/imagegenerator.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <limits>
#include <memory>
#include <new>

#include "generator/canvasmaker.h"
#include "generator/canvasmemory.h"
#include "generator/holemap.h"
#include "generator/imagefile.h"
#include "generator/maskimage.h"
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
    // A null error means the caller does not want the reason; the failure is still reported by the
    // return value.
    if (error)
        *error = message;
    // Being constantly false, it lets a caller set the message and leave in one statement: return
    // fail(error, ...).
    return false;
}

ColorRange colorRange(int colorModel, int from1, int to1, int from2, int to2, int from3, int to3)
{
    ColorRange colors;
    // A number other than Hsv's falls back to Rgb, so an unknown model is never an error here.
    colors.model = colorModel == int(ColorModel::Hsv) ? ColorModel::Hsv : ColorModel::Rgb;
    colors.from1 = from1;
    colors.to1 = to1;
    colors.from2 = from2;
    colors.to2 = to2;
    colors.from3 = from3;
    colors.to3 = to3;
    return colors;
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
    // QImage shares its pixels until one side writes, so the copy is cheap now and the pixels are
    // duplicated at the first change. A missing image stays missing.
    return image ? std::make_unique<QImage>(*image) : nullptr;
}

// Puts source's content into *target, keeping the object where it is.
void assignInto(std::unique_ptr<QImage> &target, std::unique_ptr<QImage> &&source)
{
    // Moving into the existing QImage keeps pointers handed out by getInputImage and its siblings
    // valid. If either side is missing, the pointer itself is replaced, and a null source leaves
    // the target null.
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
    // The constructor made a fresh transform, so the two generators share none; only the state is
    // carried over.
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
    // Swapping instead of moving leaves the other generator with this one's former transform, so
    // neither is ever without one.
    std::swap(transformation, other.transformation);
}

void ImageGenerator::setProgress(WorkProgress *value)
{
    progress = value;
}

void ImageGenerator::planProgress(const std::vector<double> &costs)
{
    // Without a progress object, planning and starting parts do nothing, so callers need not test
    // for it.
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
    return ResultBuilder::cost(*this, *transformation);
}

double ImageGenerator::qualityCost() const
{
    // With no output image there is nothing to compare, so the measurement costs nothing.
    if (!outputImage)
        return 0;
    // Converting the width first makes the product a double: 50000 x 50000 is 2.5 billion, more
    // than an int holds.
    const double pixels = double(outputImage->width()) * outputImage->height();
    // No mask means no damage here. For 1000 x 1000 pixels with 2000 of them damaged, the result
    // is 6,000,000 plus 2000 times SsimCost.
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
    seeds.set(seed);
}

void ImageGenerator::clearSeed()
{
    seeds.clear();
}

bool ImageGenerator::hasSeed() const
{
    return seeds.isSet();
}

uint ImageGenerator::runSeed() const
{
    return seeds.runSeed();
}

int ImageGenerator::randomInRange(int from, int to)
{
    return seeds.colorInRange(from, to);
}

QImage *ImageGenerator::getInputImage()
{
    // The generator keeps ownership, and the result is null until a canvas exists. makeCanvas,
    // loadOutputImage and rebuildInputImage put a new object in place, so a pointer fetched before
    // a successful call to one of them must be fetched again.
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
    // This is the live list, not a copy. Changing a point here does not repaint the input image;
    // rebuildInputImage does that from the same list.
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
    // The extra null argument selects the overload that takes an error string. The reason for a
    // refusal is dropped, and only the bool remains.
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
    CanvasMaker::Canvas canvas;
    if (!CanvasMaker::makeForPoints(width, height, count, colors, area, samplePhotoImage, &seeds, &canvas,
                                    error))
        return false;
    // The swap hands the old points to the local canvas, which frees them on return.
    inputPoints.swap(canvas.points);
    inputImage = std::move(canvas.input);
    outputImage = std::move(canvas.output);
    finalImage = std::move(canvas.final);
    maskImage = std::move(canvas.mask);
    // The output no longer holds a loaded photo, so computePixels stops insisting that a known
    // pixel remains.
    photoOutput = false;
    // The hole maps and counts describe the pixels of the replaced images and would be wrong for
    // the new ones.
    forgetHoles();
    return true;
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

bool ImageGenerator::addPoints(int count, const ColorRange &colors, const QImage *area, QString *error)
{
    // A batch is drawn into an existing input image, so a canvas must have been made or a photo
    // loaded first.
    if (!inputImage)
        return fail(error, tr("There is no canvas to add points to."));
    return CanvasMaker::addBatch(&inputPoints, inputImage.get(), count, colors, area, samplePhotoImage,
                                 &seeds, &maskImage, error);
}

bool ImageGenerator::loadOutputImage(const QImage &photo)
{
    CanvasMaker::Canvas canvas;
    // The order matters: a null or oversized photo is turned away before makeForPhoto allocates
    // any images for it.
    if (photo.isNull() || !canvasFits(photo.width(), photo.height())
        || !CanvasMaker::makeForPhoto(photo, &canvas))
        return false;
    // The run starts only once the photo is accepted, so a refused photo leaves the seeds as they
    // were.
    seeds.startRun();
    seeds.setRunPosition(RandomSequence::position());
    // A photo canvas has no points of its own; old ones left here would be used by a later
    // createMask or rebuildInputImage.
    inputPoints.clear();
    inputImage = std::move(canvas.input);
    outputImage = std::move(canvas.output);
    finalImage = std::move(canvas.final);
    maskImage = std::move(canvas.mask);
    // A computation pending from the old canvas must not reach the new one.
    pendingSource = QImage();
    // The null pendingSource makes buildResultImage refuse until computePixels runs again. The
    // third pending image, pendingHoles, is cleared by forgetHoles below.
    pendingMask = QImage();
    // Marks the output as a real photo, for which computePixels refuses a mask that damages
    // everything. Building a new output image clears the mark.
    photoOutput = true;
    forgetHoles();
    return true;
}

void ImageGenerator::setSamplePhoto(const QImage &photo)
{
    // A null photo removes the sample. Otherwise it is stored as opaque ARGB32, the form in which
    // ImageFile::read delivers photos.
    samplePhotoImage = photo.isNull() ? QImage() : ImageFile::opaque(photo);
}

const QImage &ImageGenerator::samplePhoto() const
{
    return samplePhotoImage;
}

double ImageGenerator::samplePhotoPsnr() const
{
    // NaN says that no figure exists, which a 0 could not tell apart from a measured value.
    if (!outputImage)
        return std::numeric_limits<double>::quiet_NaN();
    // The null mask makes the comparison cover the whole image instead of damaged pixels alone.
    return ImageQuality::psnr(*outputImage, samplePhotoImage, QImage());
}

bool ImageGenerator::loadMask(const QImage &damage)
{
    // The mask is matched to the canvas pixel by pixel, so a different size is refused and the
    // current mask stays.
    if (!inputImage || damage.size() != inputImage->size())
        return false;
    return MaskImage::fromDamage(damage, &maskImage);
}

bool ImageGenerator::leavesKnownPixel(const QImage &damage)
{
    return MaskImage::damageLeavesKnownPixel(damage);
}

bool ImageGenerator::maskLeavesKnownPixel() const
{
    return MaskImage::leavesKnownPixel(maskImage);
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
    // The message is prepared before the mask is made, so the handler below need not compose text
    // when memory has just run out.
    const QString noMemory = tr("There is not enough memory left for the mask of the %1 "
                                "canvas; nothing was changed.")
                                 .arg(CanvasMemory::sizeText(size.width(), size.height()));
    try {
        // A shortage can show itself in two ways, as a false result or as a thrown bad_alloc; both
        // end in the same message.
        if (!MaskImage::make(&maskImage, size, distortion, countX, countY, inputPoints, &seeds))
            return fail(error, noMemory);
        return true;
    } catch (const std::bad_alloc &) {
        return fail(error, noMemory);
    }
}

void ImageGenerator::setShape(int shape)
{
    // An index outside the registry is ignored and the previous shape stays. With 5 shapes, 0 to 4
    // are accepted and 5 is not.
    if (shape >= 0 && shape < ShapeRegistry::count())
        shapeIndex = shape;
}

void ImageGenerator::setFillGaps(bool fillGaps)
{
    fillGapsEnabled = fillGaps;
}

void ImageGenerator::setRepairMethod(int method)
{
    // LastRepairMethod is itself a valid method, so this upper bound is inclusive, unlike the
    // count used in setShape.
    if (method >= 0 && method <= LastRepairMethod)
        repairMethod = method;
}

void ImageGenerator::applyRepairSettings(const RepairSettings &settings)
{
    // Going through the setters keeps their range checks: a bad shape or method leaves the old
    // value while the other settings still apply.
    setRadius(settings.radius);
    setShape(settings.shape);
    setFillGaps(settings.fillGaps);
    setRepairMethod(int(settings.method));
}

ImageGenerator::Quality ImageGenerator::finalQuality(Ssim ssim) const
{
    Quality quality;
    // A missing image becomes a null QImage, so the calls below need no pointer tests. These
    // copies share pixels and cost little.
    const QImage output = outputImage ? *outputImage : QImage();
    const QImage final = finalImage ? *finalImage : QImage();
    // A null mask would count every pixel as damaged; without a mask nothing
    // has been damaged.
    QImage damage = maskImage;
    if (damage.isNull() && !output.isNull()) {
        // A QImage that cannot get its memory becomes null instead of throwing, which is why the
        // mask is tested again below.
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
        // SSIM reads a window around each damaged pixel and can be slow, so the caller may skip
        // it; NaN then marks it as not measured.
        quality.ssim = ssim == Ssim::Measure
            ? ImageQuality::ssim(final, output, damage, WorkProgress::reporter(progress))
            : std::numeric_limits<double>::quiet_NaN();
        quality.damagedPixels =
            damage.isNull() ? 0 : ImageQuality::damagedPixels(damage, damage.size());
        quality.undefinedOutputPixels = outputUndefined;
        quality.undefinedFinalPixels = finalUndefined;
        quality.undefinedDamagedPixels = finalImage ? HoleMap::countDamaged(maskImage, finalHoles) : 0;
    } catch (const std::bad_alloc &) {
        // Starting over drops figures already filled in before the exception, so a half-measured
        // result is never returned.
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
        // The grid follows the radius and the canvas size. Shape and gap handling reach the
        // transform here too, since their setters only store a value; a change made afterwards
        // needs another computePixels to get there.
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
        // The copy shares pixels until one side changes, so it is cheap, yet later edits to the
        // canvas do not reach it. That also lets an image be both the source and the target of one
        // reconstruction.
        pendingSource = *image;
        pendingMask = maskImage;
        // Undefined pixels of an earlier result are passed on with it as a source. The input image
        // has no such map, so its holes are null.
        pendingHoles = source == int(ImageRole::Output) ? outputHoles
            : source == int(ImageRole::Final) ? finalHoles
            : QImage();
    }
    // These are set even when the source was not recognised: the earlier pixels are then kept but
    // combined with the new settings.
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
    // Only the output and final images can be built; the input role and unknown numbers give null
    // and are refused.
    QImage *image = target == int(ImageRole::Output) ? outputImage.get()
        : target == int(ImageRole::Final) ? finalImage.get()
        : nullptr;
    if (!image)
        return fail(error, tr("There is no image to build."));
    // An empty canvas has no pixel to build.
    if (image->isNull())
        return true;
    // The pending source stays after a build, so one computePixels can serve several builds, for
    // example output and then final.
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
            // Cancelling leaves *error untouched, so a caller must ask the progress object to tell
            // it from a failure. The image and its holes stay as they were.
            return false;
        }
        // Swapping contents keeps the QImage object in place, so pointers from getOutputImage and
        // getFinalImage stay valid. It happens only after a complete build.
        image->swap(result);
        // Holes must change together with their image, or undefinedPixels would report on the
        // previous result.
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
    // With a count of 0 the map is dropped and a null image stored; with 3 holes the map is kept
    // and the number becomes 3.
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
    // Pending holes go too, as they were copied from one of these maps.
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
        CanvasMaker::Canvas canvas;
        if (!CanvasMaker::repaint(size, inputPoints, &canvas))
            return fail(error, noMemory);
        // Image and mask are replaced together after a successful repaint. The new mask is made
        // from the size and points alone, so damage set by createMask or loadMask is gone and must
        // be applied again.
        inputImage = std::move(canvas.input);
        maskImage = std::move(canvas.mask);
        return true;
    } catch (const std::bad_alloc &) {
        return fail(error, noMemory);
    }
}

qint64 ImageGenerator::undefinedPixels(int target) const
{
    // Results exist only for output and final; the input role and unknown numbers fall through to
    // 0, as does a missing image.
    if (target == int(ImageRole::Output))
        return outputImage ? outputUndefined : 0;
    if (target == int(ImageRole::Final))
        return finalImage ? finalUndefined : 0;
    return 0;
}

void ImageGenerator::writeOutputImage(const QString &fileName)
{
    // The null error and ignored result make this form silent: a failed save goes unnoticed unless
    // the overload with an error string is used.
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
    // This catches a canvas that was never made; an image that exists but is null is refused
    // inside ImageFile::write with the same sentence.
    if (!image)
        return fail(error, tr("There is no image to save."));
    try {
        return ImageFile::write(*image, fileName, error, progress);
    } catch (const std::bad_alloc &) {
        // The exception destroys the uncommitted QSaveFile, which discards its temporary file, so
        // an existing file of that name keeps its content.
        return fail(error, tr("There is not enough memory left to save the image; nothing was "
                              "written."));
    }
}
