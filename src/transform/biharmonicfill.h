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
// The missing pixels are split into groups that no equation links (pixels
// more than two apart), and each group is solved exactly with a sparse
// Cholesky factorisation, so the cost follows the damage, not the canvas,
// and thin damage (lines, scratches, text) solves in a few milliseconds.
class BiharmonicFill
{
public:
    // Fills every pixel of *image that mask marks missing (alpha 255) and
    // leaves the others untouched. Expects image and mask in Format_ARGB32,
    // of one size. Deterministic: the same input gives the same bits, on
    // any number of threads. Returns false, leaving the missing pixels as
    // they were, when no pixel is known (there is nothing to start from) or
    // when progress asks to stop; progress is told how many missing pixels
    // of how many are solved. Throws std::bad_alloc when memory runs out.
    static bool fill(QImage *image, const QImage &mask,
                     const std::function<bool(qint64 done, qint64 total)> &progress = {});
};

#endif // BIHARMONICFILL_H
