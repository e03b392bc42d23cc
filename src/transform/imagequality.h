#ifndef IMAGEQUALITY_H
#define IMAGEQUALITY_H

#include <QImage>

#include <functional>

// How close a repaired image comes to a reference over the pixels a mask
// marks damaged (alpha 255, the generator's marker of a missing pixel), and
// how many pixels a reconstruction left undefined. A null mask counts every
// pixel as damaged. Only red, green and blue are compared; alpha is ignored.
class ImageQuality
{
public:
    // Peak signal-to-noise ratio in dB: 10 log10(255^2 / MSE), the mean
    // squared error taken over the red, green and blue of every damaged
    // pixel. Identical damaged pixels give +infinity
    // (std::numeric_limits<double>::infinity()); no damaged pixel, or images
    // of different sizes, give NaN: there is nothing to measure.
    static double psnr(const QImage &image, const QImage &reference, const QImage &mask);

    // Structural similarity, from -1 to 1 (1: identical): for each damaged
    // pixel and each channel, SSIM over the 7 x 7 window centred on it
    // (clipped at the edges), with C1 = (0.01 * 255)^2 and C2 = (0.03 *
    // 255)^2 and population statistics, averaged over channels and damaged
    // pixels. NaN as for psnr. Cost: 49 reads per damaged pixel and channel,
    // about 1.7 microseconds a damaged pixel (SsimCost, in nanoseconds).
    // progress, when given, is told how many of the damaged pixels are
    // measured, a row at a time (they are counted first); when it returns
    // false the measuring stops and the result is NaN.
    static double ssim(const QImage &image, const QImage &reference, const QImage &mask,
                       const std::function<bool(qint64 done, qint64 total)> &progress = {});
    static constexpr double SsimCost = 1700.0;

    // Pixels of image that are 0xFFFFFFFF, the colour a reconstruction
    // writes where it leaves a pixel undefined, among the damaged ones (all
    // with a null mask; 0 for a mask of another size). A pixel that is truly
    // opaque white counts too: the image cannot tell them apart.
    static qint64 undefinedPixels(const QImage &image, const QImage &mask = QImage());

    // Pixels the mask marks damaged; every pixel of image for a null mask.
    static qint64 damagedPixels(const QImage &mask, const QSize &size);
};

#endif // IMAGEQUALITY_H
