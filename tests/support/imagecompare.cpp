/*
 * Compares two images pixel by pixel for test messages, either exactly, naming the first mismatch
 * in row order, or by the largest distance in one colour channel.
 */
#include "support/imagecompare.h"

#include <algorithm>
#include <cstdlib>

QString colourName(QRgb colour)
{
    return QStringLiteral("#%1").arg(colour, 8, 16, QLatin1Char('0'));
}

QString firstDifference(const QImage &actual, const QImage &expected)
{
    // Sizes must match before the loops read both images at the same coordinates; equal images
    // give a null string.
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width()).arg(actual.height()).arg(expected.width()).arg(expected.height());
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("first difference at (%1, %2): %3, expected %4")
                    .arg(x).arg(y).arg(colourName(actual.pixel(x, y)), colourName(expected.pixel(x, y)));
        }
    }
    return QString();
}

// Alpha is left out. The loops follow a's size, so b must cover it.
int largestChannelError(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({ worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                               std::abs(qBlue(p) - qBlue(q)) });
        }
    }
    return worst;
}
