#include "generator/canvasmemory.h"

#include <QCoreApplication>

#include <limits>

#include "generator/memorybudget.h"

namespace {

// Bytes per canvas pixel at the most demanding moment of the work: eight
// ARGB32 images of the canvas's size and 8 bytes more. The generator holds
// four (input, mask, output, final); once "Apply" or a drag replaces the
// mask or the input image, the last computation's copies keep the old ones
// alive until the next computation (two more); and a step runs on a copy of
// the generator, which builds its new images (at most two: a drag's input
// image and mask) beside all these while the original keeps them. The 8
// bytes cover the working memory of the repair: the coarser grids of gap
// filling (about 5.3 bytes a pixel at radius 1) or, after them, the lists
// of filled pixels that smoothing at radius 1 sweeps (at most 8); or the
// smooth repair's pyramid of colours (BiharmonicFill: 16 bytes a pixel and
// 1 for its mark, a third more for the coarser levels). Not counted: the
// texture's equations beside the finest level (TextureFill: up to 32 bytes
// a pixel more where one patch of damage spans the canvas); a repair that
// then runs short is refused whole with a message, the images as they were.
const qint64 BytesPerCanvasPixel = 8 * 4 + 23;

// Bytes per point: the list's pointer and the point's node on the heap (20
// bytes rounded up by the allocator), twice, since a batch is added to a
// copy of the list while the original stays shown, and the pointers twice
// again while the copy's block grows; and its entries in the view's index.
const qint64 BytesPerPoint = 2 * (8 + 32) + 8 + 2 * 4;

// QList addresses its block of pointers with int, so it cannot grow past
// (2^31 - header) / 8, about 268 million; stay clear of it.
const qint64 PointListLimit = 250000000;

QString tr(const char *text)
{
    return QCoreApplication::translate("CanvasMemory", text);
}

} // namespace

bool CanvasMemory::fits(int width, int height)
{
    if (width < 0 || height < 0)
        return false;
    // Divided rather than multiplied: two sides near 2^31, as a file's
    // header may declare, make more pixels than four times fits in 64 bits.
    const qint64 pixels = qint64(width) * height;
    if (pixels > std::numeric_limits<int>::max() / 4)
        return false;
    return MemoryBudget::fits(bytes(width, height));
}

QString CanvasMemory::refusal(int width, int height)
{
    if (fits(width, height))
        return QString();
    if (width < 0 || height < 0)
        return tr("A canvas cannot have a negative size.");
    const qint64 pixels = qint64(width) * height;
    const qint64 budget = MemoryBudget::bytes();
    const QString canvas = tr("A %1 × %2 canvas").arg(width).arg(height);
    QString reason = budget > 0
        ? tr("%1 needs %2 of memory; %3 is available.")
              .arg(canvas, MemoryBudget::describe(bytes(width, height)), MemoryBudget::describe(budget))
        : tr("%1 needs %2 of memory.").arg(canvas, MemoryBudget::describe(bytes(width, height)));
    const qint64 imageLimit = std::numeric_limits<int>::max();
    if (pixels * 4 > imageLimit) {
        reason += QLatin1Char(' ')
            + tr("Each of its images would take %1, more than the %2 one image can hold.")
                  .arg(MemoryBudget::describe(pixels * 4), MemoryBudget::describe(imageLimit));
    }
    return reason;
}

qint64 CanvasMemory::bytes(int width, int height)
{
    if (width < 0 || height < 0)
        return -1;
    return qint64(width) * height * BytesPerCanvasPixel;
}

qint64 CanvasMemory::maximumPoints()
{
    const qint64 budget = MemoryBudget::bytes();
    return budget > 0 ? qMin(PointListLimit, budget / BytesPerPoint) : PointListLimit;
}

bool CanvasMemory::allocated(const QImage &image, const QSize &size)
{
    return !image.isNull() || size.isEmpty();
}

QString CanvasMemory::sizeText(int width, int height)
{
    return QStringLiteral("%1 × %2").arg(width).arg(height);
}

QString CanvasMemory::noMemoryForCanvas(int width, int height)
{
    return tr("There is not enough memory left for the images of a %1 canvas; nothing was changed.")
        .arg(sizeText(width, height));
}
