#ifndef BIHARMONICFILL_H
#define BIHARMONICFILL_H

#include <QImage>

#include <functional>

// Repairs the missing pixels of a photo with the smoothest surface through
// the known pixels around them: each channel of the missing pixels minimises
// the thin-plate bending energy (the squared second differences along x and
// y and the mixed ones, which away from the image's edges is the biharmonic
// equation), with the known pixels held fixed. Unlike the harmonic blend,
// which flattens towards the damage's edge, a thin-plate surface carries the
// slope of the known pixels across the gap, so ramps, shading and edges that
// cross a scratch continue through it.
//
// The damage is gathered into patches (tiles that touch), each solved on its
// own with a ring of known pixels around it, so that the cost follows the
// damage, not the canvas. A patch is solved on a pyramid: a coarser level
// brings the middle of a wide hole close to its value, and relaxation then
// settles each finer level; the pyramid is only as tall as the patch's
// widest hole needs.
class BiharmonicFill
{
public:
    // Whether the fill also carries the photo's texture into the damage
    // (TextureFill, then the waves' blend of WaveFill), or is the smoothest
    // surface alone.
    enum class Texture { Ignore, Follow };

    // Fills every pixel of *image that mask marks missing (alpha 255) and
    // leaves the others untouched. Expects image and mask in Format_ARGB32,
    // of one size. Deterministic: the same input gives the same bits, on
    // any number of threads. Returns false when no pixel is known (there is
    // nothing to start from; the image is left as it was) or when progress
    // asks to stop (the patches solved so far are written, the rest not);
    // progress is told how many missing pixels of how many are solved (with
    // the texture, twice as many: the waves' blend is the second half).
    // Throws std::bad_alloc when memory runs out.
    static bool fill(QImage *image, const QImage &mask,
                     const std::function<bool(qint64 done, qint64 total)> &progress = {},
                     Texture texture = Texture::Ignore);
};

#endif // BIHARMONICFILL_H
