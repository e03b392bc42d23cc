#include "generator/maskimage.h"

#include <new>

#include "generator/canvasimage.h"
#include "generator/canvasmemory.h"
#include "generator/damagemarks.h"
#include "generator/distortionpainter.h"
#include "generator/imagechoices.h"
#include "generator/pointpainter.h"
#include "generator/runseeds.h"

bool MaskImage::make(QImage *mask, const QSize &size, int distortion, int countX, int countY,
                     const QList<InputPoint> &points, RunSeeds *seeds)
{
    const bool pointMask = distortion == int(Distortion::None);
    QImage made = CanvasImage::filled(size.width(), size.height(), pointMask ? 0xFF000000 : 0x00000000);
    if (!CanvasMemory::allocated(made, size))
        return false;
    if (pointMask) {
        PointPainter::paintMask(&made, points);
    } else {
        // Without a seed the pattern continues whatever this thread's
        // sequence holds now, as it always has; with one it continues the
        // run.
        seeds->resumeRun();
        if (!DistortionPainter::paint(&made, distortion, countX, countY))
            return false;
        seeds->keepRun();
    }
    *mask = std::move(made);
    return true;
}

bool MaskImage::fromDamage(const QImage &damage, QImage *mask)
{
    try {
        const QImage source = damage.convertToFormat(QImage::Format_ARGB32);
        // Both made before the old mask goes: an image memory cannot hold is
        // null, and nothing may be written through it.
        QImage made = CanvasImage::create(source.width(), source.height());
        if (!CanvasMemory::allocated(source, damage.size()) || !CanvasMemory::allocated(made, damage.size()))
            return false;
        for (int y = 0; y < source.height(); ++y) {
            const QRgb *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            QRgb *out = reinterpret_cast<QRgb *>(made.scanLine(y));
            for (int x = 0, width = source.width(); x < width; ++x)
                out[x] = DamageMarks::marksDamage(in[x]) ? 0xFF000000 : 0x00000000;
        }
        *mask = std::move(made);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool MaskImage::damageLeavesKnownPixel(const QImage &damage)
{
    // Read in place, without a converted copy that memory may not hold.
    const bool direct = damage.format() == QImage::Format_ARGB32 || damage.format() == QImage::Format_RGB32;
    for (int y = 0; y < damage.height(); ++y) {
        const QRgb *line = direct ? reinterpret_cast<const QRgb *>(damage.constScanLine(y)) : nullptr;
        for (int x = 0, width = damage.width(); x < width; ++x) {
            if (!DamageMarks::marksDamage(direct ? line[x] : damage.pixel(x, y)))
                return true;
        }
    }
    return false;
}

// The first known pixel ends the search: a mask of ordinary damage answers
// in its first row.
bool MaskImage::leavesKnownPixel(const QImage &mask)
{
    if (mask.isNull())
        return true;
    for (int y = 0; y < mask.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int x = 0, width = mask.width(); x < width; ++x) {
            if (qAlpha(line[x]) != 255)
                return true;
        }
    }
    return false;
}
