#include "support/testimages.h"

#include "transform/ftransformation.h"
#include "transform/pixeldata.h"

namespace {

bool isMissing(const QImage &mask, int x, int y)
{
    return !mask.isNull() && qAlpha(mask.pixel(x, y)) == 255;
}

} // namespace

QImage pointMask(const QSize &size, const QList<InputPoint> &points)
{
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(uint(0xFF000000));
    for (const InputPoint &point : points)
        mask.setPixel(point.x, point.y, 0x00FFFFFF);
    return mask;
}

QImage areaImage(const QSize &size, const QVector<QRect> &allowed)
{
    QImage area(size, QImage::Format_Mono);
    area.fill(0);
    for (const QRect &rect : allowed) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                area.setPixel(x, y, 1);
        }
    }
    return area;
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
            record.red = isMissing(mask, x, y) ? -1 : qRed(p);
            record.green = qGreen(p);
            record.blue = qBlue(p);
            row.append(record);
        }
        inputPixels.append(row);
    }

    QList<rowPixels> outputPixels;
    transformation.computeOutputPixels(inputPixels, outputPixels, convergence);
    for (int y = 0; y < outputPixels.size(); ++y) {
        for (int x = 0; x < outputPixels.at(y).size(); ++x) {
            const pixelData &record = keepKnownPixels && !isMissing(mask, x, y)
                ? inputPixels.at(y).at(x) : outputPixels.at(y).at(x);
            target->setPixel(x, y, qRgb(record.red, record.green, record.blue));
        }
    }
}
