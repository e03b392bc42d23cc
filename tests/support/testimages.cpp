/*
 * Draws masks, areas and random images pixel by pixel, and rebuilds an image through a
 * transformation's pixel lists. The ARGB32 masks and the reconstruction share one rule: alpha 255
 * marks a missing pixel and a lower alpha a known one. The random builders take their values from
 * the caller's generator and move its state on, so what one call draws depends on the draws made
 * before it.
 */
#include "support/testimages.h"

#include "transform/ftransformation.h"
#include "transform/pixeldata.h"

namespace {

// A null mask is tested first, as it has no pixels to read; with it every pixel counts as known.
bool isMissing(const QImage &mask, int x, int y)
{
    return !mask.isNull() && qAlpha(mask.pixel(x, y)) == 255;
}

} // namespace

QImage pointMask(const QSize &size, const QList<InputPoint> &points)
{
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(uint(0xFF000000));
    // Each point must lie inside size, as setPixel changes nothing outside the image. A point
    // listed twice just sets the same pixel again.
    for (const InputPoint &point : points)
        mask.setPixel(point.x, point.y, 0x00FFFFFF);
    return mask;
}

QImage areaImage(const QSize &size, const QVector<QRect> &allowed)
{
    // In a one-bit image setPixel takes an index, 0 or 1, and not a colour. A new QImage holds
    // arbitrary memory, hence the fill.
    QImage area(size, QImage::Format_Mono);
    area.fill(0);
    // QRect's right and bottom are its last pixels, so the loops include them: QRect(2, 3, 4, 1)
    // sets x 2 to 5 in row 3. An empty rectangle sets nothing.
    for (const QRect &rect : allowed) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                area.setPixel(x, y, 1);
        }
    }
    return area;
}

QImage randomSource(std::mt19937 &random, int width, int height, RandomColours colours)
{
    QImage image(width, height, QImage::Format_ARGB32);
    if (colours == RandomColours::AnyArgb) {
        std::uniform_int_distribution<quint32> anyPixel;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, anyPixel(random));
        }
    } else {
        std::uniform_int_distribution<int> channel(0, 254);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, qRgb(channel(random), channel(random), channel(random)));
        }
    }
    return image;
}

QImage rectangleMask(const QSize &size, const QVector<QRect> &damage)
{
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(0x00000000u);
    for (const QRect &rect : damage) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                mask.setPixel(x, y, 0xFF000000u);
        }
    }
    return mask;
}

QImage randomMask(std::mt19937 &random, int width, int height, double knownShare,
                  MaskNoise noise)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // knownShare must lie between 0 and 1: 0 makes every pixel missing, 1 every pixel known.
    std::bernoulli_distribution known(knownShare);
    if (noise == MaskNoise::None) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, known(random) ? 0x00000000u : 0xFF000000u);
        }
    } else {
        std::uniform_int_distribution<int> knownAlpha(0, 254);
        std::uniform_int_distribution<int> channel(0, 255);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // A known pixel costs one more draw than a missing one, so the same seed gives the
                // two kinds of noise different patterns of missing pixels.
                const int alpha = known(random) ? knownAlpha(random) : 255;
                image.setPixel(x, y, qRgba(channel(random), channel(random), channel(random), alpha));
            }
        }
    }
    return image;
}

void pixelListReconstruction(FTransformation &transformation, const QImage &source,
                             const QImage &mask, bool convergence, bool keepKnownPixels,
                             QImage *target)
{
    QList<rowPixels> inputPixels;
    for (int y = 0; y < source.height(); ++y) {
        rowPixels row;
        row.reserve(source.width());
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = source.pixel(x, y);
            pixelData record;
            // qRed gives 0 to 255, so -1 cannot be mistaken for a colour. Green and blue keep the
            // source's values even in a missing pixel.
            record.red = isMissing(mask, x, y) ? -1 : qRed(p);
            record.green = qGreen(p);
            record.blue = qBlue(p);
            row.append(record);
        }
        inputPixels.append(row);
    }

    QList<rowPixels> outputPixels;
    transformation.computeOutputPixels(inputPixels, outputPixels, convergence);
    // The bounds come from the engine's result: a pixel it returns no record for keeps what the
    // target held.
    for (int y = 0; y < outputPixels.size(); ++y) {
        for (int x = 0; x < outputPixels.at(y).size(); ++x) {
            const pixelData &record = keepKnownPixels && !isMissing(mask, x, y)
                ? inputPixels.at(y).at(x) : outputPixels.at(y).at(x);
            // qRgb keeps the low eight bits of a channel, so a red still at -1 would be written as
            // 255.
            target->setPixel(x, y, qRgb(record.red, record.green, record.blue));
        }
    }
}
