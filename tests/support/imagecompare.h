#ifndef IMAGECOMPARE_H
#define IMAGECOMPARE_H

#include <QImage>
#include <QString>

// Our images must match to the bit, so a failure names the first pixel that
// differs rather than only saying that the images do.

// "#aarrggbb".
QString colourName(QRgb colour);

// Empty when both images have the same size and the same pixels; otherwise a
// sentence naming the sizes or the first pixel, row by row, that differs.
QString firstDifference(const QImage &actual, const QImage &expected);

// For repairs that are right to within a level or so: the largest difference
// of any channel of any pixel of two images of one size.
int largestChannelError(const QImage &a, const QImage &b);

// For Qt Test functions (include <QtTest> first).
#define COMPARE_IMAGES(actual, expected)                                                         \
    do {                                                                                         \
        const QString difference = firstDifference((actual), (expected));                        \
        QVERIFY2(difference.isEmpty(), qPrintable(difference));                                  \
    } while (false)

#endif // IMAGECOMPARE_H
