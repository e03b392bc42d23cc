#ifndef TESTIMAGES_H
#define TESTIMAGES_H

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QVector>

#include "generator/inputpoint.h"

class FTransformation;

// The mask the generator draws for the output step, built independently of
// it: every pixel missing (opaque black) but the input points (transparent
// white).
QImage pointMask(const QSize &size, const QList<InputPoint> &points);

// A one-bit covered area of the given size whose index is 1 inside the
// rectangles and 0 elsewhere.
QImage areaImage(const QSize &size, const QVector<QRect> &allowed);

// The engine's pixel-list path, written back as an image: the pixel list of
// source and mask (red -1 where the mask's alpha is 255; a null mask keeps
// every pixel), transformation's computeOutputPixels, and each record
// written into *target with QImage::setPixel, the input record where
// keepKnownPixels keeps a known pixel. This is what the fast path must give
// bit for bit. Expects transformation's nodes laid out for source's size and
// a target of that size.
void pixelListReconstruction(FTransformation &transformation, const QImage &source,
                             const QImage &mask, bool convergence, bool keepKnownPixels,
                             QImage *target);

#endif // TESTIMAGES_H
