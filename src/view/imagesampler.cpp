/*
 * Copies one source pixel to each screen pixel, as ViewScale maps them, without blending. At 100 %
 * draw passes the clipped part straight to QPainter; at other scales it goes through sampled.
 */
#include "view/imagesampler.h"

#include <QPainter>
#include <QVector>

QImage ImageSampler::sampled(const QImage &source, const QRect &screenRect, const ViewScale &scale)
{
    // The loop below copies whole 32-bit values, so other depths are converted first. The layer
    // takes the same format, so the copied values keep their meaning.
    const QImage pixels = source.depth() == 32 ? source : source.convertToFormat(QImage::Format_ARGB32);
    QImage layer(screenRect.size(), pixels.format());
    // Short of memory the part is left unpainted this time.
    if (pixels.isNull() || layer.isNull())
        return QImage();
    layer.fill(0);
    QVector<int> columns(screenRect.width());
    for (int x = 0; x < screenRect.width(); ++x) {
        const int column = scale.toImage(screenRect.left() + x);
        // -1 marks a column beyond the source, which keeps the zero from fill.
        columns[x] = column >= 0 && column < pixels.width() ? column : -1;
    }
    for (int y = 0; y < screenRect.height(); ++y) {
        const int row = scale.toImage(screenRect.top() + y);
        if (row < 0 || row >= pixels.height())
            continue;
        const QRgb *from = reinterpret_cast<const QRgb *>(pixels.constScanLine(row));
        QRgb *to = reinterpret_cast<QRgb *>(layer.scanLine(y));
        for (int x = 0; x < screenRect.width(); ++x) {
            if (columns[x] >= 0)
                to[x] = from[columns[x]];
        }
    }
    return layer;
}

void ImageSampler::draw(QPainter &painter, const QPoint &offset, const QRect &area, const QImage &image,
                        const ViewScale &scale)
{
    if (scale.isIdentity()) {
        const QRect source = area & image.rect();
        if (!source.isEmpty())
            painter.drawImage(offset + source.topLeft(), image, source);
        return;
    }
    const QRect target = area & QRect(QPoint(0, 0), scale.toScreen(image.size()));
    if (!target.isEmpty())
        painter.drawImage(offset + target.topLeft(), sampled(image, target, scale));
}
