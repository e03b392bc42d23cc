#ifndef MASKIMAGE_H
#define MASKIMAGE_H

#include <QImage>
#include <QList>
#include <QSize>

#include "generator/inputpoint.h"

class RunSeeds;

// The generator's mask, an ARGB32 image of the canvas size whose pixel is
// missing (to be reconstructed or repaired) where its alpha is 255 and known
// elsewhere: the masks createMask and loadMask make, and whether a mask
// leaves anything to repair from. Each new mask is new image data, never an
// old one refilled, since buildResultImage tells the mask of the last
// computePixels from a newer one by the image's cache key.
class MaskImage
{
public:
    // ImageGenerator::createMask's mask of `size`: Distortion::None marks
    // every pixel missing but the points'; a pattern marks every pixel known
    // and draws its figures missing, continuing the run of *seeds (see
    // RunSeeds::resumeRun); any other value leaves every pixel known. False
    // when memory cannot hold it; a std::bad_alloc is passed on.
    static bool make(QImage *mask, const QSize &size, int distortion, int countX, int countY,
                     const QList<InputPoint> &points, RunSeeds *seeds);

    // ImageGenerator::loadMask's mask from a damage image: missing where it
    // is light and not transparent (DamageMarks::marksDamage), known
    // elsewhere. False when memory cannot hold it.
    static bool fromDamage(const QImage &damage, QImage *mask);

    // Whether a damage image read as fromDamage reads it leaves at least one
    // pixel known; false for a null image. Read in place.
    static bool damageLeavesKnownPixel(const QImage &damage);

    // Whether `mask` leaves at least one pixel known; true for a null mask,
    // where every pixel counts as known.
    static bool leavesKnownPixel(const QImage &mask);
};

#endif // MASKIMAGE_H
