#ifndef GAPSMOOTHER_H
#define GAPSMOOTHER_H

#include <QImage>

#include <functional>

// Smooths the pixels that filling gave a colour at radius 1, where the
// F-transform keeps every known pixel as it is and a missing pixel is a node
// without data: each missing pixel becomes, sweep after sweep, the mean of
// its four neighbours (Gauss-Seidel relaxation towards the harmonic blend of
// the known pixels around it, the smoothest fill there is). The filled
// colours are the starting point, so a few sweeps settle thin damage such as
// scratches and lines, and wide holes keep the coarser grids' blend.
//
// Only the pixels next to a known pixel, and then those next to a pixel that
// changed, are visited, so the cost follows the damage, not the canvas.
class GapSmoother
{
public:
    // Relaxes every pixel of *image that mask marks missing (alpha 255), in
    // at most `sweeps` sweeps; the other pixels are read, never written.
    // Expects image and mask in Format_ARGB32, of one size, with image
    // opaque; does nothing otherwise. Deterministic: the same input gives
    // the same bits.
    //
    // progress, when given, is told how much of the relaxation is done, in
    // pixels looked at: the whole image once to find the first pixels, then
    // those of each sweep, each sweep still to come taken to look at every
    // missing pixel (the total may fall from one report to the next).
    // When progress returns false it stops between pixels, leaving *image
    // partly relaxed (and pixels queued for a sweep not opaque), for a
    // caller that throws it away.
    static void relax(QImage *image, const QImage &mask, int sweeps,
                      const std::function<bool(qint64 done, qint64 total)> &progress = {});

    // The sweeps that filling at radius 1 uses: the mean PSNR over damaged
    // photos stops rising after about ten.
    static constexpr int Sweeps = 10;
};

#endif // GAPSMOOTHER_H
