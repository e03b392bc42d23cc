/*
 * Makes a one-bit mask of the pixels that match a colour exactly, and counts the set pixels that
 * fall on a canvas. Both methods rely on the same bit order, so they must change together.
 */
#include "generator/areapick.h"

#include <algorithm>

QImage AreaPick::pick(const QImage &selector, QRgb colour)
{
    const QImage source = selector.format() == QImage::Format_ARGB32
        ? selector : selector.convertToFormat(QImage::Format_ARGB32);
    QImage area(source.size(), QImage::Format_Mono);
    if (source.isNull() || area.isNull())
        return QImage();
    // A new QImage holds uninitialised data, and the loop only sets bits.
    area.fill(0);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        uchar *bits = area.scanLine(y);
        // Pixel 10 is bit 0x20 of byte 1.
        for (int x = 0, width = source.width(); x < width; ++x) {
            // Format_Mono keeps the leftmost pixel in the top bit.
            if (line[x] == colour)
                bits[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
    return area;
}

qint64 AreaPick::pixelsOn(const QImage &area, const QSize &canvas)
{
    // Only the overlap is read, so either size may be larger.
    const int width = std::min(area.width(), canvas.width());
    const int height = std::min(area.height(), canvas.height());
    qint64 count = 0;
    for (int y = 0; y < height; ++y) {
        const uchar *bits = area.constScanLine(y);
        for (int x = 0; x < width; ++x)
            count += (bits[x >> 3] >> (7 - (x & 7))) & 1;
    }
    return count;
}
