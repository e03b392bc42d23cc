#ifndef POINTPAINTER_H
#define POINTPAINTER_H

#include <QImage>
#include <QList>
#include <QSize>

#include "generator/inputpoint.h"

// Puts the input points on the canvas's images: their colours on the input
// image, and the mask of the points (every pixel missing but theirs). A
// point outside the image (only a caller that moved it there can put it
// there) is left out.
class PointPainter
{
public:
    // Paints each point with the qRgb value of its colour, over whatever
    // the image holds.
    static void paint(QImage *image, const QList<InputPoint> &points);

    // A mask of `size` with every pixel missing (0xFF000000), for
    // paintMask; a null image when memory cannot hold it.
    static QImage blankMask(const QSize &size);

    // Marks the points known (0x00FFFFFF) on a mask that blankMask made.
    static void paintMask(QImage *mask, const QList<InputPoint> &points);
};

#endif // POINTPAINTER_H
