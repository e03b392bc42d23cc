#include "generator/pointpainter.h"

#include "generator/canvasimage.h"

namespace {

// Writes value(point) at every point inside the image. The canvas's images
// are 32-bit, and their pixels are written in place rather than through
// setPixel, which on a new canvas costs more than the points.
template <typename Value>
void paintAtPoints(QImage *image, const QList<InputPoint> &points, Value value)
{
    const QRect bounds = image->rect();
    const bool direct = image->format() == QImage::Format_ARGB32
        || image->format() == QImage::Format_RGB32;
    uchar *bits = direct ? image->bits() : nullptr;
    const qsizetype stride = image->bytesPerLine();
    for (const InputPoint &point : points) {
        if (!bounds.contains(point.x, point.y))
            continue;
        if (bits)
            reinterpret_cast<QRgb *>(bits + point.y * stride)[point.x] = value(point);
        else
            image->setPixel(point.x, point.y, value(point));
    }
}

} // namespace

void PointPainter::paint(QImage *image, const QList<InputPoint> &points)
{
    paintAtPoints(image, points,
                  [](const InputPoint &point) { return qRgb(point.red, point.green, point.blue); });
}

QImage PointPainter::blankMask(const QSize &size)
{
    return CanvasImage::filled(size.width(), size.height(), 0xFF000000);
}

void PointPainter::paintMask(QImage *mask, const QList<InputPoint> &points)
{
    paintAtPoints(mask, points, [](const InputPoint &) { return QRgb(0x00FFFFFF); });
}
