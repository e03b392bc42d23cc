#ifndef TESTIMAGES_H
#define TESTIMAGES_H

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QVector>

#include <random>

#include "generator/inputpoint.h"

class FTransformation;

// The mask the generator draws for the output step, built independently of
// it: every pixel missing (opaque black) but the input points (transparent
// white).
QImage pointMask(const QSize &size, const QList<InputPoint> &points);

// A one-bit covered area of the given size whose index is 1 inside the
// rectangles and 0 elsewhere.
QImage areaImage(const QSize &size, const QVector<QRect> &allowed);

// A mask of the given size with the pixels inside the rectangles missing
// (opaque black) and every other pixel known (transparent black).
QImage rectangleMask(const QSize &size, const QVector<QRect> &damage);

// The colours of randomSource.
enum class RandomColours {
    // Any 32-bit value, alpha included: the engine must ignore a source's
    // alpha.
    AnyArgb,
    // Opaque, every channel below 255, so that a white pixel in a result can
    // only be one the engine left undefined.
    OpaqueWithoutWhite,
};

// A width x height ARGB32 image of colours drawn from random, row by row.
QImage randomSource(std::mt19937 &random, int width, int height, RandomColours colours);

// What randomMask puts in a pixel besides "missing or known".
enum class MaskNoise {
    // Missing pixels opaque black, known ones transparent black.
    None,
    // Every pixel a random colour, a known one any alpha below 255: only the
    // alpha value 255 itself may mark a pixel missing.
    ColourAndAlpha,
};

// A width x height ARGB32 mask in which each pixel, drawn from random row by
// row, is known with probability knownShare and missing (alpha 255)
// otherwise.
QImage randomMask(std::mt19937 &random, int width, int height, double knownShare,
                  MaskNoise noise);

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
