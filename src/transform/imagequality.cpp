/*
 * Measures how closely an image matches a reference over the damaged pixels, as PSNR and SSIM, and
 * counts damaged pixels and those left opaque white. The two measures first pass through one
 * preparation step that checks sizes and converts to Format_ARGB32, so that rows can be read as
 * QRgb. A null mask stays null all the way down and means that the whole image is damaged. NaN
 * stands for no result: sizes that do not fit, no damaged pixel, or an SSIM run stopped by its
 * progress callback.
 */
#include "transform/imagequality.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Both images and the mask (when there is one) in Format_ARGB32, or false
// where their sizes do not fit.
bool prepare(const QImage &image, const QImage &reference, const QImage &mask, QImage *a,
             QImage *b, QImage *m)
{
    // A null reference fails here too, since its size is empty while that of a non-null image is
    // not.
    if (image.isNull() || image.size() != reference.size()
        || (!mask.isNull() && mask.size() != image.size()))
        return false;
    *a = image.convertToFormat(QImage::Format_ARGB32);
    *b = reference.convertToFormat(QImage::Format_ARGB32);
    if (!mask.isNull())
        *m = mask.convertToFormat(QImage::Format_ARGB32);
    return true;
}

// The mask's row y, or null where there is no mask (every pixel damaged);
// looked up once a row, as the lookup costs more than the test itself.
inline const QRgb *maskLine(const QImage &mask, int y)
{
    return mask.isNull() ? nullptr : reinterpret_cast<const QRgb *>(mask.constScanLine(y));
}

inline bool isDamaged(const QRgb *maskRow, int x)
{
    // Only full alpha marks damage; a mask pixel of alpha 254 counts as undamaged.
    return !maskRow || qAlpha(maskRow[x]) == 255;
}

inline int channel(QRgb pixel, int c)
{
    return c == 0 ? qRed(pixel) : c == 1 ? qGreen(pixel) : qBlue(pixel);
}

} // namespace

double ImageQuality::psnr(const QImage &image, const QImage &reference, const QImage &mask)
{
    QImage a, b, m;
    if (!prepare(image, reference, mask, &a, &b, &m))
        return std::numeric_limits<double>::quiet_NaN();
    qint64 squares = 0;
    qint64 pixels = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *lineA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *lineB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        const QRgb *lineM = maskLine(m, y);
        for (int x = 0, width = a.width(); x < width; ++x) {
            if (!isDamaged(lineM, x))
                continue;
            ++pixels;
            for (int c = 0; c < 3; ++c) {
                const qint64 d = channel(lineA[x], c) - channel(lineB[x], c);
                squares += d * d;
            }
        }
    }
    // Tested before the sum of squares, which is 0 here as well and would otherwise report a
    // perfect match for an empty selection.
    if (pixels == 0)
        return std::numeric_limits<double>::quiet_NaN();
    // Equal pixels would make the mean square 0 and the ratio below a division by zero.
    if (squares == 0)
        return std::numeric_limits<double>::infinity();
    // Averaged over channel samples, three per pixel. If every channel is off by 5, the mean
    // square is 25, the ratio 65025 / 25 = 2601, and the result about 34.15 dB.
    const double meanSquare = double(squares) / double(3 * pixels);
    return 10.0 * std::log10(255.0 * 255.0 / meanSquare);
}

double ImageQuality::ssim(const QImage &image, const QImage &reference, const QImage &mask,
                          const std::function<bool(qint64, qint64)> &progress)
{
    QImage a, b, m;
    if (!prepare(image, reference, mask, &a, &b, &m))
        return std::numeric_limits<double>::quiet_NaN();
    // Needed only as the total for progress reports, so the extra pass over the mask is skipped
    // without a callback.
    const qint64 damaged = progress ? damagedPixels(m, a.size()) : 0;
    const int half = 3;
    // Both constants are positive, so the quotient below never divides by 0: two all-black windows
    // give c1 * c2 / (c1 * c2) = 1.
    const double c1 = (0.01 * 255) * (0.01 * 255);
    const double c2 = (0.03 * 255) * (0.03 * 255);
    const int width = a.width();
    const int height = a.height();
    double total = 0.0;
    qint64 pixels = 0;
    for (int y = 0; y < height; ++y) {
        const QRgb *lineM = maskLine(m, y);
        for (int x = 0; x < width; ++x) {
            if (!isDamaged(lineM, x))
                continue;
            ++pixels;
            // The 7 x 7 window is cut off at the image edges, and n follows: in the corner of a
            // large image it covers 4 x 4 pixels, so n is 16. Undamaged pixels inside the window
            // count too; the mask only selects window centres.
            const int x0 = std::max(0, x - half);
            const int x1 = std::min(width - 1, x + half);
            const int y0 = std::max(0, y - half);
            const int y1 = std::min(height - 1, y + half);
            const double n = double(x1 - x0 + 1) * double(y1 - y0 + 1);
            for (int c = 0; c < 3; ++c) {
                // Integer sums are exact, so the result does not depend on
                // the order of the window's pixels.
                qint64 sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
                for (int wy = y0; wy <= y1; ++wy) {
                    const QRgb *lineA = reinterpret_cast<const QRgb *>(a.constScanLine(wy));
                    const QRgb *lineB = reinterpret_cast<const QRgb *>(b.constScanLine(wy));
                    for (int wx = x0; wx <= x1; ++wx) {
                        const qint64 va = channel(lineA[wx], c);
                        const qint64 vb = channel(lineB[wx], c);
                        sa += va;
                        sb += vb;
                        saa += va * va;
                        sbb += vb * vb;
                        sab += va * vb;
                    }
                }
                const double ma = double(sa) / n;
                const double mb = double(sb) / n;
                // Variance as the mean of the squares minus the square of the mean, divided by n
                // rather than n - 1. For flat windows of 100 and 110 the variances and covariance
                // are 0, the c2 factors cancel, and the term is 22006.5025 / 22106.5025, about
                // 0.9955.
                const double va = double(saa) / n - ma * ma;
                const double vb = double(sbb) / n - mb * mb;
                const double cov = double(sab) / n - ma * mb;
                total += ((2 * ma * mb + c1) * (2 * cov + c2))
                    / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            }
        }
        // Called after every row, even one without damage, so a stop takes effect at the end of a
        // row.
        if (progress && !progress(pixels, damaged))
            return std::numeric_limits<double>::quiet_NaN();
    }
    if (pixels == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return total / double(3 * pixels);
}

qint64 ImageQuality::undefinedPixels(const QImage &image, const QImage &mask)
{
    if (image.isNull() || (!mask.isNull() && mask.size() != image.size()))
        return 0;
    const QImage a = image.convertToFormat(QImage::Format_ARGB32);
    const QImage m = mask.isNull() ? mask : mask.convertToFormat(QImage::Format_ARGB32);
    qint64 count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *lineM = maskLine(m, y);
        for (int x = 0, width = a.width(); x < width; ++x) {
            // Goes by colour alone, so any opaque white damaged pixel is counted, whatever made it
            // white.
            if (line[x] == 0xFFFFFFFFu && isDamaged(lineM, x))
                ++count;
        }
    }
    return count;
}

qint64 ImageQuality::damagedPixels(const QImage &mask, const QSize &size)
{
    // The size matters only without a mask; otherwise the mask's own dimensions are used.
    if (mask.isNull())
        return qint64(size.width()) * size.height();
    const QImage m = mask.convertToFormat(QImage::Format_ARGB32);
    qint64 count = 0;
    for (int y = 0; y < m.height(); ++y) {
        const QRgb *lineM = maskLine(m, y);
        for (int x = 0, width = m.width(); x < width; ++x) {
            if (isDamaged(lineM, x))
                ++count;
        }
    }
    return count;
}
