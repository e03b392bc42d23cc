/*
 * Builds a canvas from scattered points or from a photo, adds batches of points to an existing
 * one, and repaints the input image and mask from a list. Where points are scattered, the order is
 * fixed: limits are checked first, then images are allocated, then the points are drawn from the
 * run's random sequence, and painting comes last. Memory can run out in two ways, as a null image
 * or as std::bad_alloc, and the scattering functions turn both into a refusal with a message. The
 * seeds are shared with the caller, so their start and end calls must stay paired around the
 * scattering.
 */
#include "generator/canvasmaker.h"

#include <QCoreApplication>

#include <new>

#include "generator/canvasimage.h"
#include "generator/canvasmemory.h"
#include "generator/imagefile.h"
#include "generator/pointpainter.h"
#include "generator/pointscatter.h"
#include "generator/runseeds.h"

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CanvasMaker", text);
}

// Returns false in every case, so that a check can store its message and leave in one return
// statement.
bool refuse(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// A failed allocation can come back as a valid pointer to a null image, so callers test the image
// behind the pointer, not the pointer.
std::unique_ptr<QImage> newCanvasImage(const QSize &size)
{
    return std::unique_ptr<QImage>(new QImage(CanvasImage::create(size.width(), size.height())));
}

std::unique_ptr<QImage> newFilledImage(const QSize &size, QRgb value)
{
    return std::unique_ptr<QImage>(new QImage(CanvasImage::filled(size.width(), size.height(), value)));
}

// The result points at the caller's own image, which must outlive its use. Null stands for no
// photo, and colours then come from the range.
const QImage *photoOrNull(const QImage &photo)
{
    return photo.isNull() ? nullptr : &photo;
}

} // namespace

// On failure *canvas may already hold some of the new images, so the caller has to discard it
// rather than use it.
bool CanvasMaker::makeForPoints(int width, int height, int count, const ColorRange &colors,
                                const QImage *area, const QImage &samplePhoto, RunSeeds *seeds,
                                Canvas *canvas, QString *error)
{
    if (width < 0 || height < 0)
        return refuse(error, tr("A canvas cannot have a negative size."));
    // The check counts 55 bytes a pixel, so a 1000 x 1000 canvas needs 55,000,000 bytes of the
    // budget, well above the 4,000,000 of a single image.
    if (!CanvasMemory::fits(width, height))
        return refuse(error, CanvasMemory::refusal(width, height));
    if (count > CanvasMemory::maximumPoints())
        return refuse(error, tr("%1 points are more than can be kept (%2 at most).")
                                 .arg(count)
                                 .arg(CanvasMemory::maximumPoints()));

    try {
        const QSize size(width, height);
        canvas->input = newFilledImage(size, 0x00000000);
        canvas->output = newCanvasImage(size);
        canvas->final = newCanvasImage(size);
        canvas->mask = PointPainter::blankMask(size);
        // A null image counts as a failure only if the size has pixels; a 0 x 5 canvas passes with
        // null images.
        if (!CanvasMemory::allocated(*canvas->input, size) || !CanvasMemory::allocated(*canvas->output, size)
            || !CanvasMemory::allocated(*canvas->final, size) || !CanvasMemory::allocated(canvas->mask, size))
            return refuse(error, CanvasMemory::noMemoryForCanvas(width, height));

        QList<InputPoint> &points = canvas->points;
        // Reserved before the seeds are touched, so running out of memory here leaves nothing to
        // undo. A negative count reserves nothing.
        points.reserve(qMax(count, 0));
        const RunSeeds before = *seeds;
        seeds->startRun();
        // The inner try exists to put the seeds back; the rethrow lets the outer handler word the
        // refusal.
        try {
            PointScatter::scatter(&points, width, height, count, colors, area, photoOrNull(samplePhoto));
        } catch (const std::bad_alloc &) {
            *seeds = before;
            throw;
        }
        // Read directly after the scattering, so that the position kept is the one where this
        // run's points ended.
        seeds->setRunPosition(RandomSequence::position());
        PointPainter::paint(canvas->input.get(), points);
        PointPainter::paintMask(&canvas->mask, points);
        return true;
    } catch (const std::bad_alloc &) {
        return refuse(error, tr("There is not enough memory left for %1 points on a %2 canvas; "
                                "nothing was changed.")
                                 .arg(count)
                                 .arg(CanvasMemory::sizeText(width, height)));
    }
}

bool CanvasMaker::makeForPhoto(const QImage &photo, Canvas *canvas)
{
    const QSize size = photo.size();
    try {
        canvas->input = newCanvasImage(size);
        canvas->output.reset(new QImage(ImageFile::opaque(photo)));
        canvas->final = newCanvasImage(size);
        canvas->mask = QImage(size, QImage::Format_ARGB32);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // Tested with isNull rather than CanvasMemory::allocated, so a null photo, whose size is 0 x
    // 0, is refused too. The fills wait until all four images are known to exist.
    if (canvas->input->isNull() || canvas->output->isNull() || canvas->final->isNull()
        || canvas->mask.isNull())
        return false;
    canvas->input->fill(uint(0x00000000));
    canvas->mask.fill(uint(0xFF000000));
    return true;
}

// The batch goes straight into the list and is taken out again if memory
// runs out half-way; the painting and the mask go into images made first.
bool CanvasMaker::addBatch(QList<InputPoint> *points, QImage *input, int count, const ColorRange &colors,
                           const QImage *area, const QImage &samplePhoto, RunSeeds *seeds, QImage *mask,
                           QString *error)
{
    const int before = points->size();
    // Held in 64 bits so that the sum with the present count cannot overflow. Where the list limit
    // of 250,000,000 applies, a list of 249,999,990 takes a batch of 10 and refuses one of 11.
    const qint64 added = qMax(count, 0);
    if (before + added > CanvasMemory::maximumPoints())
        return refuse(error, tr("The canvas holds %1 points; %2 more would pass the %3 points "
                                "that can be kept. Nothing was added.")
                                 .arg(before)
                                 .arg(added)
                                 .arg(CanvasMemory::maximumPoints()));

    const QSize size = input->size();
    try {
        // A canvas still shared (with the last computation, or with the
        // generator this one is a copy of) is painted in a copy of its own,
        // which must be had before anything changes.
        QImage painted;
        if (!input->isDetached()) {
            painted = input->copy();
            if (!CanvasMemory::allocated(painted, size))
                return refuse(error, CanvasMemory::noMemoryForCanvas(size.width(), size.height()));
        }
        QImage newMask = PointPainter::blankMask(size);
        if (!CanvasMemory::allocated(newMask, size))
            return refuse(error, CanvasMemory::noMemoryForCanvas(size.width(), size.height()));

        // The cast is lossless because the sum has passed the check against maximumPoints, which
        // is at most 250,000,000.
        points->reserve(int(before + added));
        seeds->startBatch();
        try {
            PointScatter::scatter(points, size.width(), size.height(), count, colors, area,
                                  photoOrNull(samplePhoto));
        } catch (const std::bad_alloc &) {
            // Points of the unfinished batch sit behind index `before`, so erasing from there
            // restores the old list.
            points->erase(points->begin() + before, points->end());
            throw;
        }
        seeds->endBatch();

        // Nothing from here on allocates.
        if (!painted.isNull())
            input->swap(painted);
        // Takes the whole list, not just the batch: the new mask starts blank and would otherwise
        // lack the earlier points.
        PointPainter::paint(input, *points);
        PointPainter::paintMask(&newMask, *points);
        *mask = std::move(newMask);
        return true;
    } catch (const std::bad_alloc &) {
        return refuse(error, tr("There is not enough memory left for %1 more points; nothing was "
                                "added.")
                                 .arg(added));
    }
}

// Sets just the input image and the mask; the canvas's output, final image and points are left as
// they are.
bool CanvasMaker::repaint(const QSize &size, const QList<InputPoint> &points, Canvas *canvas)
{
    canvas->input = newFilledImage(size, 0x00000000);
    canvas->mask = PointPainter::blankMask(size);
    if (!CanvasMemory::allocated(*canvas->input, size) || !CanvasMemory::allocated(canvas->mask, size))
        return false;
    PointPainter::paint(canvas->input.get(), points);
    PointPainter::paintMask(&canvas->mask, points);
    return true;
}
