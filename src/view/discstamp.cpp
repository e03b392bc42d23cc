/*
 * Draws one ellipse into a transparent probe, records each touched pixel as an offset from the
 * centre, and replays that list into target images. The constructor fills pixels and reach; stamp
 * only reads them, so one object serves any number of discs and fills.
 */
#include "view/discstamp.h"

#include <QBrush>
#include <QColor>
#include <QPainter>

#include <cstdlib>

namespace {

constexpr int probeSize = 32;
constexpr int probeCentre = probeSize / 2;

} // namespace

DiscStamp::DiscStamp()
{
    QImage probe(probeSize, probeSize, QImage::Format_ARGB32);
    probe.fill(0);
    QPainter painter(&probe);
    painter.setPen(QColor(0, 0, 0));
    painter.setBrush(QBrush(QColor(255, 255, 255), Qt::SolidPattern));
    painter.drawEllipse(QRect(probeCentre - 7, probeCentre - 7, 14, 14));
    painter.end();

    for (int y = 0; y < probeSize; ++y) {
        for (int x = 0; x < probeSize; ++x) {
            const QRgb colour = probe.pixel(x, y);
            if (qAlpha(colour) == 0)
                continue;
            const int dx = x - probeCentre;
            const int dy = y - probeCentre;
            // Without antialiasing, QPainter's default, a touched pixel is either black or white.
            // White merely stands for the fill passed to stamp.
            pixels.append(Pixel{dx, dy, colour == qRgb(0, 0, 0)});
            reach = qMax(reach, qMax(std::abs(dx), std::abs(dy)));
        }
    }
}

void DiscStamp::stamp(QImage &target, const QPoint &centre, QRgb fill) const
{
    const QRgb outline = qRgb(0, 0, 0);
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    // A disc that fits entirely, judged by its largest offset, skips the bounds test for each
    // pixel; only discs near an edge pay for it.
    const bool whollyInside = centre.x() - reach >= 0 && centre.y() - reach >= 0
                              && centre.x() + reach < target.width()
                              && centre.y() + reach < target.height();
    for (const Pixel &pixel : pixels) {
        const int x = centre.x() + pixel.dx;
        const int y = centre.y() + pixel.dy;
        if (!whollyInside && (x < 0 || y < 0 || x >= target.width() || y >= target.height()))
            continue;
        reinterpret_cast<QRgb *>(bits + y * stride)[x] = pixel.outline ? outline : fill;
    }
}
