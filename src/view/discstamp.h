#ifndef DISCSTAMP_H
#define DISCSTAMP_H

#include <QImage>
#include <QPoint>
#include <QRgb>
#include <QVector>

// The exact pixels that QPainter sets for one highlighted disc (a 14 pixel
// ellipse, black one-pixel outline, solid fill), captured once from QPainter
// itself and then copied into an image per point. Copying pixels is many
// times cheaper than stroking an ellipse, which matters when a repaint shows
// a hundred thousand discs, and gives the same picture bit for bit.
class DiscStamp
{
public:
    // Captures the disc by drawing it once.
    DiscStamp();

    // Writes a disc with fill `fill` (opaque) centred at `centre` into
    // `target`, which must be Format_ARGB32 or Format_ARGB32_Premultiplied;
    // the parts outside `target` are left out.
    void stamp(QImage &target, const QPoint &centre, QRgb fill) const;

private:
    struct Pixel
    {
        int dx;
        int dy;
        bool outline;
    };

    QVector<Pixel> pixels;
    int reach = 0;
};

#endif // DISCSTAMP_H
