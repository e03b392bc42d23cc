#include "generator/resultbuilder.h"

#include <algorithm>
#include <functional>

#include "generator/canvasimage.h"
#include "generator/imagegeneratorstate.h"
#include "generator/workprogress.h"
#include "transform/biharmonicfill.h"
#include "transform/ftransformation.h"
#include "transform/imagequality.h"

ResultBuilder::ResultBuilder(const ImageGeneratorState &generatorState, FTransformation &transform,
                             WorkProgress *work)
    : state(generatorState)
    , transformation(transform)
    , progress(work)
{
}

double ResultBuilder::cost(const ImageGeneratorState &state, const FTransformation &transformation)
{
    if (state.pendingSource.isNull())
        return 0;
    // Smoothing filled gaps costs by the missing pixels, which only then
    // are worth counting.
    const int grid = transformation.state().radius;
    const bool fillGaps = transformation.gaps() == FTransformation::Gaps::Fill;
    const bool smoothing = fillGaps && grid == 1 && !state.pendingMask.isNull();
    const QImage &mask = state.pendingMask;
    const qint64 missing = smoothing ? ImageQuality::damagedPixels(mask, mask.size()) : 0;
    // The new image is made (written once over) and the holes counted.
    const QImage &source = state.pendingSource;
    const double pixels = double(source.width()) * source.height();
    return FTransformation::reconstructionCost(source.width(), source.height(), grid, fillGaps, missing)
        + pixels * 2.0;
}
ResultBuilder::Outcome ResultBuilder::build(ImageRole target, bool keepKnownPixels, const QImage &image,
                                            QImage *result, QImage *holes)
{
    // Built beside the old image. When the source and its mask have the
    // image's size every pixel is written below; otherwise (a new canvas
    // since computePixels) the old pixels that nothing writes are kept.
    const bool wholeImage = state.pendingSource.size() == image.size()
        && (state.pendingMask.isNull() || state.pendingMask.size() == image.size());
    *result = wholeImage ? CanvasImage::create(image.width(), image.height()) : image.copy();
    // A failed allocation leaves a null image of size 0 x 0, so the size
    // asked for tells it from an empty canvas.
    if (result->isNull() && !image.size().isEmpty())
        return Outcome::NoMemory;
    // Listing the known pixels of a new mask, before the transform's
    // first row, takes a time nothing tells in advance.
    if (progress)
        progress->setBusy();
    // The pixels left undefined, marked as the transform writes them.
    *holes = QImage(image.size(), QImage::Format_Mono);
    if (holes->isNull())
        return Outcome::NoMemory;
    holes->fill(0);

    // Without nodes (computePixels had a radius below 1) no pixel can be
    // reconstructed; the result is then the same as for a node without
    // data: every channel undefined.
    const bool smoothRepair = target == ImageRole::Final && keepKnownPixels
        && isFillMethod(RepairMethod(state.pendingRepairMethod)) && !state.pendingMask.isNull()
        && state.pendingMask.size() == image.size() && state.pendingSource.size() == image.size();
    if (smoothRepair)
        return repairSmoothly(result, holes);
    if (transformation.xNodes().isEmpty()) {
        result->fill(qRgb(-1, -1, -1));
        holes->fill(1);
        if (keepKnownPixels)
            copyKnownPixels(state.pendingSource, result, holes);
        return Outcome::Built;
    }
    // The pixels to keep follow the mask of this call; the reconstruction
    // follows the mask of computePixels. They are one and the same except
    // after a createMask in between.
    const bool sameMask =
        !state.maskImage.isNull() && state.maskImage.cacheKey() == state.pendingMask.cacheKey();
    // Known pixels kept here rather than by the transform are counted out
    // by the mask that keeps them.
    const bool keepHere = keepKnownPixels && !sameMask;
    FTransformation::Undefined undefined;
    undefined.pixels = -1;
    undefined.map = holes;
    if (keepHere)
        undefined.among = state.maskImage;
    transformation.reconstructImage(state.pendingSource, state.pendingMask, result,
                                    state.pendingConvergence, keepKnownPixels && sameMask,
                                    transformation.gaps(), WorkProgress::reporter(progress), &undefined);
    if (progress && progress->isCancelled())
        return Outcome::Cancelled;
    // A result the transform left alone keeps its holes.
    if (undefined.pixels < 0) {
        const QImage &old = target == ImageRole::Output ? state.outputHoles : state.finalHoles;
        if (!old.isNull())
            *holes = old.copy();
    }
    if (keepHere)
        copyKnownPixels(state.pendingSource, result, holes);
    else if (keepKnownPixels)
        keepHoles(state.pendingMask, holes);
    return Outcome::Built;
}

// The smooth repair of the last computePixels' source under its mask: the
// known pixels keep their colour, the missing ones are filled from them
// (BiharmonicFill), which leaves none of them undefined; only where nothing
// is known, which the fill refuses, do they stay undefined (white, and
// marked in *holes), as the transform leaves them. The pixels that the
// current mask calls known then take the source's colour, and its holes, as
// with the transform.
ResultBuilder::Outcome ResultBuilder::repairSmoothly(QImage *result, QImage *holes) const
{
    const QImage source = state.pendingSource.convertToFormat(QImage::Format_ARGB32);
    const QImage mask = state.pendingMask.convertToFormat(QImage::Format_ARGB32);
    const int width = result->width();
    for (int y = 0; y < result->height(); ++y) {
        const QRgb *__restrict from = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        const QRgb *__restrict damage = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        QRgb *__restrict to = reinterpret_cast<QRgb *>(result->scanLine(y));
        // Damaged (alpha 255) is white, the rest the source made opaque:
        // written without a branch, so that a row runs at the memory's
        // speed.
        for (int x = 0; x < width; ++x)
            to[x] = damage[x] >= 0xFF000000u ? 0xFFFFFFFFu : (from[x] | 0xFF000000u);
    }
    const bool filled = BiharmonicFill::fill(result, mask, WorkProgress::reporter(progress),
                                             state.pendingRepairMethod == int(RepairMethod::Texture)
                                                 ? BiharmonicFill::Texture::Follow
                                                 : BiharmonicFill::Texture::Ignore);
    if (progress && progress->isCancelled())
        return Outcome::Cancelled;
    if (!filled) {
        for (int y = 0; y < mask.height(); ++y) {
            const QRgb *damage = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
            for (int x = 0; x < mask.width(); ++x) {
                if (qAlpha(damage[x]) == 255)
                    holes->setPixel(x, y, 1);
            }
        }
    }
    if (state.maskImage.isNull() || state.maskImage.cacheKey() != state.pendingMask.cacheKey())
        copyKnownPixels(state.pendingSource, result, holes);
    else
        keepHoles(state.pendingMask, holes);
    return Outcome::Built;
}

// Gives every pixel that the current mask calls known the colour of source,
// and with it the mark of a hole in the source, or none.
void ResultBuilder::copyKnownPixels(const QImage &source, QImage *image, QImage *holes) const
{
    const QImage &maskImage = state.maskImage;
    const QImage &pendingHoles = state.pendingHoles;
    const bool masked = !maskImage.isNull();
    const int width = std::min(source.width(), image->width());
    const int height = std::min(source.height(), image->height());
    for (int y = 0; y < height; ++y) {
        if (progress && progress->isCancelled())
            return;
        for (int x = 0; x < width; ++x) {
            if (masked && maskImage.valid(x, y) && qAlpha(maskImage.pixel(x, y)) == 255)
                continue;
            const QRgb p = source.pixel(x, y);
            image->setPixel(x, y, qRgb(qRed(p), qGreen(p), qBlue(p)));
            if (holes && holes->valid(x, y))
                holes->setPixel(x, y, pendingHoles.valid(x, y) ? pendingHoles.pixelIndex(x, y) : 0);
        }
    }
}

// A known pixel that the transform kept from its source keeps the source's
// hole there: an undefined pixel of the output stays one in the final image.
// Only the source's holes are looked at, which are few or none.
void ResultBuilder::keepHoles(const QImage &mask, QImage *holes) const
{
    const QImage &pendingHoles = state.pendingHoles;
    if (pendingHoles.isNull() || pendingHoles.size() != holes->size())
        return;
    // Read and written a row and a byte at a time: the output of sparse
    // points can leave most of a large canvas undefined, and a call into
    // QImage for each of its pixels took seconds.
    const QImage damage = mask.isNull() ? mask : mask.convertToFormat(QImage::Format_ARGB32);
    const int width = holes->width();
    const int damageWidth = damage.width();
    for (int y = 0; y < holes->height(); ++y) {
        const uchar *line = pendingHoles.constScanLine(y);
        const QRgb *damaged =
            y < damage.height() ? reinterpret_cast<const QRgb *>(damage.constScanLine(y)) : nullptr;
        uchar *kept = holes->scanLine(y);
        for (int byte = 0; byte < (width + 7) / 8; ++byte) {
            if (!line[byte])
                continue;
            for (int x = byte * 8; x < std::min(width, byte * 8 + 8); ++x) {
                const uchar bit = uchar(0x80 >> (x & 7));
                if ((line[byte] & bit) && (!damaged || x >= damageWidth || qAlpha(damaged[x]) != 255))
                    kept[byte] |= bit;
            }
        }
    }
}
