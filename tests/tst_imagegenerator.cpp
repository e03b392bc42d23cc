/*
 * Checks the image pipeline from end to end: points placed on a canvas, an output image
 * reconstructed from them, and a final image in which damaged pixels are repaired. The steps
 * depend on their order. Points and mask come first, computePixels then works from the image named
 * as source, and buildResultImage writes what was computed into the result; a damage mask followed
 * by the same two calls turns the output into the final image. Transparent black marks an input
 * pixel without a point, opaque white a result pixel without data. The helpers cover canvases with
 * known colours and shorten the repeated steps.
 */
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QTemporaryDir>
#include <QVector>
#include <QtTest>

#include <algorithm>
#include <vector>

#include "support/imagecompare.h"
#include "support/testimages.h"
#include "generator/distortionpainter.h"
#include "generator/imagegenerator.h"
#include "generator/randomsequence.h"

// Qt 5 has no hash for points; the tests count hits per pixel.
inline uint qHash(const QPoint &point, uint seed = 0)
{
    // Stands outside the unnamed namespace because Qt's containers find it by argument-dependent
    // lookup, which for QPoint searches the global namespace. It must also be declared before the
    // first QSet or QHash keyed by points is used.
    return qHash(qMakePair(point.x(), point.y()), seed);
}

namespace {

// Scans the first image's size row by row, so the second must be at least as large. The positions
// come back in that order, an empty list meaning that the images agree.
QVector<QPoint> differingPixels(const QImage &a, const QImage &b)
{
    QVector<QPoint> found;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                found.append(QPoint(x, y));
        }
    }
    return found;
}

// The pixel value carries its own alpha: 0x00000000 gives the transparent canvas of an input
// without points, 0xFFFFFFFF the opaque white of a result without data.
QImage uniformImage(const QSize &size, QRgb pixel)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(pixel);
    return image;
}

// Puts one point on every pixel of a new width x height canvas, each with its
// own colour, so that every pixel is known.
void coverCanvasWithPoints(ImageGenerator &generator, int width, int height)
{
    // A count of 0 leaves the list empty, so the points appended below are the only ones on the
    // canvas.
    generator.createInputImage(width, height, 0, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    QList<InputPoint> *points = generator.getInputPoints();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            InputPoint point;
            point.x = x;
            point.y = y;
            // Red and green stay within 10 to 209 and blue is 77, so no point is white. A pixel
            // that a later repair turns white therefore always differs from the one it replaces.
            point.red = 10 + x % 200;
            point.green = 10 + y % 200;
            point.blue = 77;
            points->append(point);
        }
    }
    // The points were appended straight to the list, which paints nothing. This call brings the
    // input image and the mask in line with them.
    generator.rebuildInputImage();
}

// With radius 1 and convergence every pixel depends on its own node alone, so
// a canvas full of points comes out unchanged; the final step without
// convergence then turns every missing pixel white and keeps the others.
void buildOutputEqualToInput(ImageGenerator &generator)
{
    // The radius has to be set before the values are computed. It also stays at 1 for a buildFinal
    // that follows, which is why that step leaves the damaged pixels white.
    generator.setRadius(1);
    generator.computePixels(ImageRole::Input, true);
    generator.buildResultImage(ImageRole::Output, false);
}

// Damages the output and repairs it into the final image, with whatever radius the caller set
// last. The mask has to come first, since it decides which pixels computePixels takes as known.
// Results of the three calls are not checked here, so a failure shows only in the images the
// caller compares.
void buildFinal(ImageGenerator &generator, int distortion, int countX, int countY)
{
    generator.createMask(distortion, countX, countY);
    generator.computePixels(ImageRole::Output, false);
    generator.buildResultImage(ImageRole::Final, true);
}

// Whether the mask marks a pixel within one of `at` damaged: a stroke one
// pixel wide lies within half a pixel of its exact line, and its pixels
// round either way.
bool damagedNear(const QImage &mask, const QPointF &at)
{
    // Rounds to the nearest pixel, so (10.6, 3.2) is looked up around (11, 3).
    const QPoint centre = at.toPoint();
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p = centre + QPoint(dx, dy);
            // Figures start and end at the edges, where part of the 3 x 3 block lies outside the
            // mask. The bounds test has to come before the pixel is read.
            if (mask.rect().contains(p) && qAlpha(mask.pixel(p)) == 255)
                return true;
        }
    }
    return false;
}

// A point on a cubic Bézier curve in Bernstein form. The curve starts at p0 for t = 0 and ends at
// p3 for t = 1; at t = 0.5 the four points weigh 1/8, 3/8, 3/8 and 1/8. It does not in general
// pass through c1 or c2.
QPointF cubicAt(double t, const QPointF &p0, const QPointF &c1, const QPointF &c2, const QPointF &p3)
{
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3;
}

} // namespace

// Qt Test runs the private slots in turn. A slot whose name ends in _data fills a table first, and
// its partner then runs once for each row, fetching the columns by name; column names and types
// must therefore agree between the two. Each test makes its own generator, so no canvas carries
// over from one to the next.
class TestImageGenerator : public QObject
{
    Q_OBJECT

private slots:
    void shouldStartEmptyCanvasWithoutPoints_data();
    void shouldStartEmptyCanvasWithoutPoints();
    void shouldDrawExactColoursFromSingleValueRanges_data();
    void shouldDrawExactColoursFromSingleValueRanges();
    void shouldDrawGreyPointsWithZeroSaturation();
    void shouldDrawFromReversedRangeAsIfSwapped_data();
    void shouldDrawFromReversedRangeAsIfSwapped();
    void shouldWrapHueRangeWhoseStartIsAboveItsEnd_data();
    void shouldWrapHueRangeWhoseStartIsAboveItsEnd();
    void shouldPlaceNothingAndDrawNothingOnEmptyCanvas_data();
    void shouldPlaceNothingAndDrawNothingOnEmptyCanvas();
    void shouldPlaceEveryPointUniformlyOnAllowedPixels_data();
    void shouldPlaceEveryPointUniformlyOnAllowedPixels();
    void shouldPlaceNoPointWhenAreaAllowsNothingOnCanvas_data();
    void shouldPlaceNoPointWhenAreaAllowsNothingOnCanvas();
    void shouldKeepPointListAcrossCreateAddAndRebuild();
    void shouldMakeTheMaskOfThePointsWithOrWithoutError_data();
    void shouldMakeTheMaskOfThePointsWithOrWithoutError();
    void shouldKeepBothPointsOnOnePixelAndShowTheLater();
    void shouldMakeEveryPixelWhiteWhenNothingCanBeReconstructed_data();
    void shouldMakeEveryPixelWhiteWhenNothingCanBeReconstructed();
    void shouldLeaveFinalEqualToOutputForEmptyPattern_data();
    void shouldLeaveFinalEqualToOutputForEmptyPattern();
    void shouldRecomputeOnlyOneGridLine_data();
    void shouldRecomputeOnlyOneGridLine();
    void shouldDrawWavesOnCanvasOnePixelThin_data();
    void shouldDrawWavesOnCanvasOnePixelThin();
    void shouldFollowMovedPointWhenRebuilding();
    void shouldSavePngWithTheSamePixels_data();
    void shouldSavePngWithTheSamePixels();
    void shouldDrawEachPatternWhereItsDrawsPutIt_data();
    void shouldDrawEachPatternWhereItsDrawsPutIt();
    void shouldReadDamageFromGreyAndAlphaOfHalfOrMore_data();
    void shouldReadDamageFromGreyAndAlphaOfHalfOrMore();
    void shouldLeaveTheOriginalAsItWasWhileAStepRunsOnACopy_data();
    void shouldLeaveTheOriginalAsItWasWhileAStepRunsOnACopy();
};

void TestImageGenerator::shouldStartEmptyCanvasWithoutPoints_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("count");

    QTest::newRow("800x600, count 0") << QSize(800, 600) << 0;
    // A count below zero has to act like zero and still leave a usable canvas of the requested
    // size.
    QTest::newRow("negative count") << QSize(31, 17) << -5;
}

void TestImageGenerator::shouldStartEmptyCanvasWithoutPoints()
{
    QFETCH(QSize, size);
    QFETCH(int, count);

    ImageGenerator generator;
    // Three points are placed first so that the second call has something to clear. On a fresh
    // generator, an empty list afterwards would prove nothing.
    generator.createInputImage(size.width(), size.height(), 3, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    generator.createInputImage(size.width(), size.height(), count, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255,
                               nullptr);

    QVERIFY(generator.getInputPoints()->isEmpty());
    COMPARE_IMAGES(*generator.getInputImage(), uniformImage(size, 0x00000000));
    QCOMPARE(generator.getInputImage()->format(), QImage::Format_ARGB32);
    // The result images are sized together with the canvas, before anything has been computed for
    // them.
    QCOMPARE(generator.getOutputImage()->size(), size);
    QCOMPARE(generator.getFinalImage()->size(), size);
}

void TestImageGenerator::shouldDrawExactColoursFromSingleValueRanges_data()
{
    QTest::addColumn<int>("colorModel");
    QTest::addColumn<QVector<int>>("ranges");
    QTest::addColumn<QColor>("expected");

    // The six numbers are the lower and upper ends of three channels in turn: red, green and blue
    // here, hue, saturation and value in the HSV rows.
    QTest::newRow("RGB 40..40") << int(ColorModel::Rgb) << QVector<int>{ 40, 40, 40, 40, 40, 40 } << QColor(40, 40, 40);
    QTest::newRow("RGB mixed") << int(ColorModel::Rgb) << QVector<int>{ 255, 255, 0, 0, 40, 40 } << QColor(255, 0, 40);
    QTest::newRow("HSV red") << int(ColorModel::Hsv) << QVector<int>{ 0, 0, 255, 255, 255, 255 } << QColor(255, 0, 0);
    QTest::newRow("HSV green") << int(ColorModel::Hsv) << QVector<int>{ 120, 120, 255, 255, 255, 255 }
                               << QColor(0, 255, 0);
}

void TestImageGenerator::shouldDrawExactColoursFromSingleValueRanges()
{
    QFETCH(int, colorModel);
    QFETCH(QVector<int>, ranges);
    QFETCH(QColor, expected);

    ImageGenerator generator;
    // The ranges are read by index, so a new row must hold exactly these six values in this order.
    generator.createInputImage(64, 48, 200, colorModel, ranges[0], ranges[1], ranges[2],
                               ranges[3], ranges[4], ranges[5], nullptr);

    const QList<InputPoint> &points = *generator.getInputPoints();
    QCOMPARE(points.size(), 200);
    for (const InputPoint &point : points) {
        QCOMPARE(QColor(point.red, point.green, point.blue), expected);
        // With 200 points on 3072 pixels some may share a pixel. The check still holds for each of
        // them because they all have the same colour.
        QCOMPARE(generator.getInputImage()->pixel(point.x, point.y), expected.rgb());
    }
}

void TestImageGenerator::shouldDrawGreyPointsWithZeroSaturation()
{
    ImageGenerator generator;
    // At saturation 0 the hue no longer matters and the three channels are equal. The value range
    // stays wide, so the greys must still vary.
    generator.createInputImage(64, 48, 500, int(ColorModel::Hsv), 0, 359, 0, 0, 0, 255, nullptr);

    QSet<int> greys;
    for (const InputPoint &point : qAsConst(*generator.getInputPoints())) {
        QCOMPARE(point.green, point.red);
        QCOMPARE(point.blue, point.red);
        greys.insert(point.red);
    }
    // Without this check, a generator that gave every point the same grey would pass the loop
    // above.
    QVERIFY2(greys.size() > 1, "the value range must still be drawn from");
}

void TestImageGenerator::shouldDrawFromReversedRangeAsIfSwapped_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");

    QTest::newRow("ordinary 0..127") << 0 << 127 << 0 << 127;
    QTest::newRow("single value 5..5") << 5 << 5 << 5 << 5;
    // The smallest possible reversal. A span counted as to - from + 1 would be 4 - 5 + 1 = 0 here,
    // which cannot serve as the modulus of a draw.
    QTest::newRow("to one below from") << 5 << 4 << 4 << 5;
    QTest::newRow("wide reversed gap") << 200 << 100 << 100 << 200;
}

// Enough draws that every value of these ranges turns up.
void TestImageGenerator::shouldDrawFromReversedRangeAsIfSwapped()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, lowest);
    QFETCH(int, highest);

    ImageGenerator generator;
    QSet<int> drawn;
    for (int i = 0; i < 20000; ++i)
        drawn.insert(generator.randomInRange(from, to));
    // The three checks together pin the set down: distinct integers whose count is highest -
    // lowest + 1 and whose extremes are right leave no gap and no stranger. For 200 to 100 that is
    // 101 values from 100 to 200.
    QCOMPARE(drawn.size(), highest - lowest + 1);
    QCOMPARE(*std::min_element(drawn.begin(), drawn.end()), lowest);
    QCOMPARE(*std::max_element(drawn.begin(), drawn.end()), highest);

    // Red takes the range as the row gives it and green takes it with its ends exchanged, so both
    // directions are tried in every row. Blue is fixed at 9. There are more points than pixels, so
    // the list is inspected and not the image, where later points hide earlier ones.
    generator.createInputImage(100, 100, 20000, int(ColorModel::Rgb), from, to, to, from, 9, 9, nullptr);
    QSet<int> reds;
    QSet<int> greens;
    for (const InputPoint &point : qAsConst(*generator.getInputPoints())) {
        reds.insert(point.red);
        greens.insert(point.green);
        QCOMPARE(point.blue, 9);
    }
    QCOMPARE(reds, drawn);
    QCOMPARE(greens, drawn);
}

void TestImageGenerator::shouldWrapHueRangeWhoseStartIsAboveItsEnd_data()
{
    QTest::addColumn<int>("fromHue");
    QTest::addColumn<int>("toHue");
    QTest::addColumn<QVector<int>>("hues");
    // The saturation range, reversed on purpose: it is still swapped.
    QTest::addColumn<int>("fromSaturation");
    QTest::addColumn<int>("toSaturation");

    // Both ends are included. A start above the end gives an empty list, so the rows that wrap
    // join two spans.
    auto span = [](int from, int to) {
        QVector<int> hues;
        for (int hue = from; hue <= to; ++hue)
            hues.append(hue);
        return hues;
    };
    // The hue circle ends at 359 and goes on at 0: 350 to 359 gives 10 hues and 0 to 10 gives 11,
    // so 21 are expected.
    QTest::newRow("350 to 10, across red") << 350 << 10 << span(350, 359) + span(0, 10) << 255 << 255;
    QTest::newRow("359 to 0") << 359 << 0 << QVector<int>{ 359, 0 } << 255 << 255;
    // The wrapped counterpart of a full range: 1 to 359 and then 0 covers all 360 hues.
    QTest::newRow("1 to 0, the whole circle") << 1 << 0 << span(0, 359) << 255 << 255;
    QTest::newRow("10 to 350, as before") << 10 << 350 << span(10, 350) << 255 << 255;
    // The hues 200 to 359 and 0 to 100 make 160 + 101 = 261, each with two saturations. Hue wraps
    // while saturation is swapped, so the row fails if both were handled the same way.
    QTest::newRow("200 to 100, saturation reversed") << 200 << 100 << span(200, 359) + span(0, 100)
                                                     << 255 << 254;
}

// Compared as RGB colours: every hue at full value and saturation 254 or 255
// has colours of its own, and they are what the points carry.
void TestImageGenerator::shouldWrapHueRangeWhoseStartIsAboveItsEnd()
{
    QFETCH(int, fromHue);
    QFETCH(int, toHue);
    QFETCH(QVector<int>, hues);
    QFETCH(int, fromSaturation);
    QFETCH(int, toSaturation);

    // The expected colours go through QColor's own HSV conversion, so rounding to RGB is the same
    // on both sides of the comparison.
    QSet<QRgb> expected;
    const int lowSaturation = std::min(fromSaturation, toSaturation);
    const int highSaturation = std::max(fromSaturation, toSaturation);
    for (int hue : hues) {
        for (int saturation = lowSaturation; saturation <= highSaturation; ++saturation)
            expected.insert(QColor::fromHsv(hue, saturation, 255).rgb());
    }

    ImageGenerator generator;
    // A fixed seed makes the run repeatable. The 30000 points suffice for the largest row: 261
    // hues with two saturations are 522 colours, about 57 points for each.
    generator.setSeed(17);
    QVERIFY(generator.createInputImage(100, 100, 30000, int(ColorModel::Hsv), fromHue, toHue, fromSaturation,
                                       toSaturation, 255, 255, nullptr));
    QSet<QRgb> drawn;
    for (const InputPoint &point : qAsConst(*generator.getInputPoints()))
        drawn.insert(qRgb(point.red, point.green, point.blue));
    QCOMPARE(drawn, expected);

    // A wrapped hue takes one draw, as the range the other way round does,
    // so the points stand where they would with that range.
    const QList<InputPoint> wrapped = *generator.getInputPoints();
    // Only the hue ends are put in order; the saturation range is passed as before, so the hue is
    // the one thing that differs. The seed is not set again, so the comparison relies on each new
    // canvas starting from the same draws.
    QVERIFY(generator.createInputImage(100, 100, 30000, int(ColorModel::Hsv), std::min(fromHue, toHue),
                                       std::max(fromHue, toHue), fromSaturation, toSaturation,
                                       255, 255, nullptr));
    // This refers to the generator's live list, refilled by the call above. The points of the
    // wrapped run had to be copied before it.
    const QList<InputPoint> &plain = *generator.getInputPoints();
    QCOMPARE(plain.size(), wrapped.size());
    for (int i = 0; i < plain.size(); ++i) {
        QCOMPARE(plain[i].x, wrapped[i].x);
        QCOMPARE(plain[i].y, wrapped[i].y);
    }
}

void TestImageGenerator::shouldPlaceNothingAndDrawNothingOnEmptyCanvas_data()
{
    QTest::addColumn<QSize>("size");

    QTest::newRow("width 0") << QSize(0, 10);
    QTest::newRow("height 0") << QSize(10, 0);
    QTest::newRow("both 0") << QSize(0, 0);
}

void TestImageGenerator::shouldPlaceNothingAndDrawNothingOnEmptyCanvas()
{
    QFETCH(QSize, size);

    ImageGenerator generator;
    // The area allows every one of its pixels, so an empty list has to come from the canvas and
    // not from the area.
    const QImage area = areaImage(QSize(5, 5), { QRect(0, 0, 5, 5) });
    generator.createInputImage(size.width(), size.height(), 100, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, &area);
    // Adding is tried without an area as well, since points are then placed by another rule.
    generator.addInputPoints(100, int(ColorModel::Hsv), 0, 359, 0, 255, 0, 255, nullptr);
    QVERIFY(generator.getInputPoints()->isEmpty());
    generator.createMask(Distortion::None, 0, 0);

    // The whole pipeline runs on a canvas without pixels. Positions are draws modulo the canvas
    // size, as the pattern test further down works them out, so a size of 0 has to be caught
    // before any draw is reduced.
    generator.setRadius(3);
    generator.computePixels(ImageRole::Input, false);
    generator.buildResultImage(ImageRole::Output, false);
    for (int distortion = 1; distortion <= 4; ++distortion)
        buildFinal(generator, distortion, 7, 7);

    // A QImage with one side of 0 is a null image and reports width 0, so this holds for the 10 x
    // 0 canvas too.
    QCOMPARE(generator.getFinalImage()->width(), 0);
    QCOMPARE(generator.getOutputImage()->width(), 0);
}

void TestImageGenerator::shouldPlaceEveryPointUniformlyOnAllowedPixels_data()
{
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QSize>("areaSize");
    QTest::addColumn<QVector<QRect>>("allowed");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("everyPixelDrawn");

    // One allowed pixel in 4,000,000. Drawing positions until an allowed one turns up would take
    // about 4,000,000 tries for each of the points.
    QTest::newRow("one pixel on a large canvas")
        << QSize(2000, 2000) << QSize(2000, 2000) << QVector<QRect>{ QRect(1234, 1717, 1, 1) }
        << 1000 << true;
    // The area covers just the top left of the canvas. Pixels beyond its edge count as not
    // allowed, so each point must land on (9, 9).
    QTest::newRow("last pixel of a small area")
        << QSize(400, 300) << QSize(10, 10) << QVector<QRect>{ QRect(9, 9, 1, 1) } << 500 << true;
    QTest::newRow("two far corners")
        << QSize(1000, 800) << QSize(1000, 800)
        << QVector<QRect>{ QRect(0, 0, 1, 1), QRect(999, 799, 1, 1) } << 2000 << true;
    // Columns 62 to 64 and rows 500 to 504 make 15 pixels. With 2 x 3000 points the fair share is
    // 400, and each pixel must be hit at least 133 times.
    QTest::newRow("small patch across an index block")
        << QSize(1000, 1000) << QSize(1000, 1000) << QVector<QRect>{ QRect(62, 500, 3, 5) }
        << 3000 << true;
    // Of the two allowed rectangles only (99, 99) lies on the canvas. A choice made over the whole
    // area would place points outside it.
    QTest::newRow("area larger than the canvas")
        << QSize(100, 100) << QSize(300, 300)
        << QVector<QRect>{ QRect(99, 99, 1, 1), QRect(150, 150, 20, 20) } << 300 << true;
    // 6000 points cannot reach all 10000 allowed pixels, so this row checks only that no point
    // falls outside them.
    QTest::newRow("half the canvas")
        << QSize(200, 100) << QSize(200, 100) << QVector<QRect>{ QRect(0, 0, 100, 100) } << 3000
        << false;
}

// Every allowed pixel drawn at least a third of its fair share is certain for
// a uniform choice at these counts, and fails for a choice that favours some.
void TestImageGenerator::shouldPlaceEveryPointUniformlyOnAllowedPixels()
{
    QFETCH(QSize, canvas);
    QFETCH(QSize, areaSize);
    QFETCH(QVector<QRect>, allowed);
    QFETCH(int, count);
    QFETCH(bool, everyPixelDrawn);

    const QImage area = areaImage(areaSize, allowed);
    // The allowed pixels are rebuilt from the rectangles and cut to the canvas, independently of
    // how the generator reads the area image. The bottom and right of a QRect are its last row and
    // column, hence the inclusive loops.
    QSet<QPoint> allowedOnCanvas;
    for (const QRect &rect : allowed) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                if (x < canvas.width() && y < canvas.height())
                    allowedOnCanvas.insert(QPoint(x, y));
            }
        }
    }

    ImageGenerator generator;
    generator.createInputImage(canvas.width(), canvas.height(), count, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255,
                               &area);
    // The second call has to respect the area as the first did and append to its points, which
    // gives 2 * count in all.
    generator.addInputPoints(count, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, &area);

    const QList<InputPoint> &points = *generator.getInputPoints();
    QCOMPARE(points.size(), 2 * count);
    QHash<QPoint, int> hits;
    for (const InputPoint &point : points) {
        const QPoint position(point.x, point.y);
        QVERIFY2(allowedOnCanvas.contains(position),
                 qPrintable(QStringLiteral("point at (%1, %2)").arg(point.x).arg(point.y)));
        ++hits[position];
    }
    if (everyPixelDrawn) {
        // The division needs at least one allowed pixel on the canvas; a row that sets
        // everyPixelDrawn has to provide it.
        const int fairShare = 2 * count / allowedOnCanvas.size();
        for (const QPoint &pixel : qAsConst(allowedOnCanvas)) {
            QVERIFY2(hits.value(pixel) >= fairShare / 3,
                     qPrintable(QStringLiteral("(%1, %2) drawn %3 times of a fair %4")
                                    .arg(pixel.x()).arg(pixel.y())
                                    .arg(hits.value(pixel)).arg(fairShare)));
        }
    }
}

void TestImageGenerator::shouldPlaceNoPointWhenAreaAllowsNothingOnCanvas_data()
{
    QTest::addColumn<QImage>("area");

    QTest::newRow("nothing allowed") << areaImage(QSize(300, 200), {});
    // On a 300 x 200 canvas, column 300 is the first one outside, so an error of one at the right
    // edge would let points through.
    QTest::newRow("allowed only beyond the canvas")
        << areaImage(QSize(500, 500), { QRect(300, 0, 50, 500), QRect(0, 250, 500, 10) });
    // A null image is not the same as a null pointer: without an area, points may go anywhere,
    // while an area image without pixels allows none.
    QTest::newRow("null area image") << QImage();
}

void TestImageGenerator::shouldPlaceNoPointWhenAreaAllowsNothingOnCanvas()
{
    QFETCH(QImage, area);

    ImageGenerator generator;
    generator.createInputImage(300, 200, 1000, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, &area);
    QVERIFY(generator.getInputPoints()->isEmpty());
    // Adding is checked apart from creating, as each of the two calls receives the area on its
    // own.
    generator.addInputPoints(1000, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, &area);
    QVERIFY(generator.getInputPoints()->isEmpty());
    COMPARE_IMAGES(*generator.getInputImage(), uniformImage(QSize(300, 200), 0x00000000));
}

void TestImageGenerator::shouldMakeTheMaskOfThePointsWithOrWithoutError_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<bool>("withError");

    QTest::newRow("new canvas") << false << false;
    QTest::newRow("new canvas, error asked for") << false << true;
    QTest::newRow("points added") << true << false;
    QTest::newRow("points added, error asked for") << true << true;
}

// Both forms of each call do the whole step: the points come with their
// mask, never with the mask from before (here a pattern, on a canvas of
// another size where the canvas is new).
void TestImageGenerator::shouldMakeTheMaskOfThePointsWithOrWithoutError()
{
    QFETCH(bool, adding);
    QFETCH(bool, withError);

    const QSize size(40, 30);
    // For a new canvas the earlier one has another size, so a mask left over from it would differ
    // in size as well as in content.
    const QSize before = adding ? size : QSize(25, 20);
    ImageGenerator generator;
    generator.setSeed(31);
    generator.createInputImage(before.width(), before.height(), 15, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255,
                               nullptr);
    // Replaces the mask of the 15 points with a pattern. If the calls below did not renew the
    // mask, this grid would show in the comparison.
    generator.createMask(Distortion::Grid, 3, 3);
    QString error;
    if (adding && withError)
        QVERIFY2(generator.addInputPoints(20, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr, &error),
                 qPrintable(error));
    else if (adding)
        generator.addInputPoints(20, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    else if (withError)
        QVERIFY2(generator.createInputImage(size.width(), size.height(), 20, int(ColorModel::Rgb), 0, 255, 0, 255, 0,
                                            255, nullptr, &error),
                 qPrintable(error));
    else
        QVERIFY(generator.createInputImage(size.width(), size.height(), 20, int(ColorModel::Rgb), 0, 255, 0, 255, 0,
                                           255, nullptr));

    // Adding keeps the 15 points placed first, so 15 + 20 = 35; a new canvas drops them and holds
    // its own 20.
    QCOMPARE(generator.getInputPoints()->size(), adding ? 35 : 20);
    COMPARE_IMAGES(generator.getMaskImage(), pointMask(size, *generator.getInputPoints()));
}

void TestImageGenerator::shouldKeepPointListAcrossCreateAddAndRebuild()
{
    ImageGenerator generator;
    // The pointer is taken before any canvas exists and must stay valid throughout. Tests such as
    // the one with the moved point edit the list through a pointer they hold, which works only if
    // the same list object is refilled and never replaced.
    QList<InputPoint> *points = generator.getInputPoints();
    QVERIFY(points);

    generator.createInputImage(50, 40, 10, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    QCOMPARE(generator.getInputPoints(), points);
    QCOMPARE(points->size(), 10);
    // A copy, so that it can still be compared after the list has grown. New points have to go
    // behind the existing ones.
    const InputPoint first = points->first();

    generator.addInputPoints(5, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    QCOMPARE(generator.getInputPoints(), points);
    QCOMPARE(points->size(), 15);
    QCOMPARE(points->first().x, first.x);
    QCOMPARE(points->first().red, first.red);

    generator.createMask(Distortion::None, 0, 0);
    generator.rebuildInputImage();
    QCOMPARE(generator.getInputPoints(), points);
    QCOMPARE(points->size(), 15);
    QCOMPARE(generator.getInputImage()->size(), QSize(50, 40));
}

void TestImageGenerator::shouldKeepBothPointsOnOnePixelAndShowTheLater()
{
    ImageGenerator generator;
    // Only one pixel is allowed, which forces both points onto it. The first is pure red and the
    // second pure blue, so the colour shown tells which one was painted last.
    const QImage area = areaImage(QSize(30, 20), { QRect(12, 7, 1, 1) });
    generator.createInputImage(30, 20, 1, int(ColorModel::Rgb), 255, 255, 0, 0, 0, 0, &area);
    generator.addInputPoints(1, int(ColorModel::Rgb), 0, 0, 0, 0, 255, 255, &area);
    generator.createMask(Distortion::None, 0, 0);

    const QList<InputPoint> &points = *generator.getInputPoints();
    QCOMPARE(points.size(), 2);
    QCOMPARE(QPoint(points[0].x, points[0].y), QPoint(12, 7));
    QCOMPARE(QPoint(points[1].x, points[1].y), QPoint(12, 7));
    QCOMPARE(generator.getInputImage()->pixel(12, 7), qRgb(0, 0, 255));

    // One known pixel in the mask: the output holds it and nothing else.
    buildOutputEqualToInput(generator);
    // White everywhere else, since at radius 1 a pixel without a point has no data to draw on.
    QImage expected = uniformImage(QSize(30, 20), 0xFFFFFFFF);
    expected.setPixel(12, 7, qRgb(0, 0, 255));
    COMPARE_IMAGES(*generator.getOutputImage(), expected);
}

void TestImageGenerator::shouldMakeEveryPixelWhiteWhenNothingCanBeReconstructed_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("radius");
    QTest::addColumn<bool>("convergence");

    QTest::newRow("no points") << 0 << 10 << false;
    QTest::newRow("no points, convergence") << 0 << 10 << true;
    // Points exist here, but a radius below 1 leaves nothing to reconstruct with. The result must
    // be the same white image as without points.
    QTest::newRow("radius 0") << 40 << 0 << false;
    QTest::newRow("radius -3, convergence") << 40 << -3 << true;
}

void TestImageGenerator::shouldMakeEveryPixelWhiteWhenNothingCanBeReconstructed()
{
    QFETCH(int, count);
    QFETCH(int, radius);
    QFETCH(bool, convergence);

    ImageGenerator generator;
    // A result of another canvas and radius first, so that nothing of it may
    // linger in the next one.
    generator.createInputImage(60, 50, 30, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    // Distortion::None with no figures makes the mask from the points instead of drawing a
    // pattern.
    generator.createMask(Distortion::None, 0, 0);
    generator.setRadius(5);
    // Values for 60 x 50 pixels are now held but not built. If the next computation failed to
    // replace them, they could end up in the 30 x 20 image.
    generator.computePixels(ImageRole::Input, true);

    generator.createInputImage(30, 20, count, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    generator.createMask(Distortion::None, 0, 0);
    generator.setRadius(radius);
    generator.computePixels(ImageRole::Input, convergence);
    generator.buildResultImage(ImageRole::Output, false);

    COMPARE_IMAGES(*generator.getOutputImage(), uniformImage(QSize(30, 20), 0xFFFFFFFF));
}

void TestImageGenerator::shouldLeaveFinalEqualToOutputForEmptyPattern_data()
{
    QTest::addColumn<int>("distortion");

    QTest::newRow("Grid") << int(Distortion::Grid);
    QTest::newRow("Lines") << int(Distortion::Lines);
    QTest::newRow("Waves") << int(Distortion::Waves);
    QTest::newRow("Scratches") << int(Distortion::Scratches);
}

void TestImageGenerator::shouldLeaveFinalEqualToOutputForEmptyPattern()
{
    QFETCH(int, distortion);

    ImageGenerator generator;
    generator.createInputImage(70, 50, 25, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    generator.createMask(Distortion::None, 0, 0);
    generator.setRadius(12);
    generator.computePixels(ImageRole::Input, true);
    generator.buildResultImage(ImageRole::Output, false);

    // Counts of 0 draw no figure, so no pixel is damaged and the final image has to repeat the
    // output exactly, whatever the radius.
    buildFinal(generator, distortion, 0, 0);
    COMPARE_IMAGES(*generator.getFinalImage(), *generator.getOutputImage());
}

void TestImageGenerator::shouldRecomputeOnlyOneGridLine_data()
{
    QTest::addColumn<int>("countX");
    QTest::addColumn<int>("countY");

    QTest::newRow("one vertical line") << 1 << 0;
    QTest::newRow("one horizontal line") << 0 << 1;
}

void TestImageGenerator::shouldRecomputeOnlyOneGridLine()
{
    QFETCH(int, countX);
    QFETCH(int, countY);

    ImageGenerator generator;
    coverCanvasWithPoints(generator, 40, 30);
    buildOutputEqualToInput(generator);
    // Confirms the starting point: the output has a colour at every pixel, so any white found
    // later comes from the repair.
    COMPARE_IMAGES(*generator.getOutputImage(), *generator.getInputImage());

    // The radius is still 1, so a damaged pixel finds no known neighbour and turns white. The
    // changed pixels are therefore exactly the damaged ones.
    buildFinal(generator, 1, countX, countY);
    const QVector<QPoint> changed = differingPixels(*generator.getFinalImage(),
                                                    *generator.getOutputImage());
    QVERIFY(!changed.isEmpty());
    QSet<int> lines;
    for (const QPoint &pixel : changed) {
        // Collects the coordinate that stays constant along the line: x for a vertical line, y for
        // a horizontal one.
        lines.insert(countX ? pixel.x() : pixel.y());
        QCOMPARE(generator.getFinalImage()->pixel(pixel), 0xFFFFFFFF);
    }
    // One distinct coordinate together with the full count, 30 for a column or 40 for a row,
    // proves a single unbroken line from edge to edge.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(changed.size(), countX ? 30 : 40);
}

void TestImageGenerator::shouldDrawWavesOnCanvasOnePixelThin_data()
{
    QTest::addColumn<QSize>("size");

    QTest::newRow("one pixel high") << QSize(60, 1);
    QTest::newRow("one pixel wide") << QSize(1, 60);
}

void TestImageGenerator::shouldDrawWavesOnCanvasOnePixelThin()
{
    QFETCH(QSize, size);

    ImageGenerator generator;
    coverCanvasWithPoints(generator, size.width(), size.height());
    buildOutputEqualToInput(generator);

    // On a side of one pixel the half used for the control points is (1 - 1) / 2 = 0. The draws,
    // as the pattern test below works them out, are then taken modulo 0 + 1, which leaves position
    // 0.
    buildFinal(generator, 3, 3, 3);
    const QVector<QPoint> changed = differingPixels(*generator.getFinalImage(),
                                                    *generator.getOutputImage());
    // Shows that the waves still hit a canvas this thin; otherwise the loop below would have
    // nothing to check.
    QVERIFY(!changed.isEmpty());
    for (const QPoint &pixel : changed)
        QCOMPARE(generator.getFinalImage()->pixel(pixel), 0xFFFFFFFF);
}

void TestImageGenerator::shouldFollowMovedPointWhenRebuilding()
{
    ImageGenerator generator;
    generator.createInputImage(40, 40, 0, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    QList<InputPoint> *points = generator.getInputPoints();
    InputPoint moving;
    moving.x = 10;
    moving.y = 10;
    moving.red = 200;
    moving.green = 30;
    moving.blue = 60;
    // Only green is set. The expected colour (0, 90, 0) further down relies on a new InputPoint
    // having red and blue at 0.
    InputPoint resting;
    resting.x = 5;
    resting.y = 5;
    resting.green = 90;
    points->append(moving);
    points->append(resting);
    generator.rebuildInputImage();

    (*points)[0].x = 20;
    (*points)[0].y = 30;
    // Moving a point changes just the list, so the image has to be repainted from nothing: the old
    // pixel must become transparent again, not keep its colour.
    generator.rebuildInputImage();

    const QImage &input = *generator.getInputImage();
    QCOMPARE(input.pixel(10, 10), 0x00000000u);
    QCOMPARE(input.pixel(20, 30), qRgb(200, 30, 60));
    QCOMPARE(input.pixel(5, 5), qRgb(0, 90, 0));

    // The mask followed the point: only known pixels survive in the output.
    buildOutputEqualToInput(generator);
    // If the mask still marked (10, 10) as known, or left out (20, 30), the output would differ
    // from these two coloured pixels on white.
    QImage expected = uniformImage(QSize(40, 40), 0xFFFFFFFF);
    expected.setPixel(20, 30, qRgb(200, 30, 60));
    expected.setPixel(5, 5, qRgb(0, 90, 0));
    COMPARE_IMAGES(*generator.getOutputImage(), expected);
}

void TestImageGenerator::shouldSavePngWithTheSamePixels_data()
{
    QTest::addColumn<bool>("finalImage");

    QTest::newRow("output image") << false;
    QTest::newRow("final image") << true;
}

void TestImageGenerator::shouldSavePngWithTheSamePixels()
{
    QFETCH(bool, finalImage);

    ImageGenerator generator;
    generator.createInputImage(90, 70, 40, int(ColorModel::Hsv), 0, 359, 100, 255, 50, 255, nullptr);
    generator.createMask(Distortion::None, 0, 0);
    generator.setRadius(15);
    generator.computePixels(ImageRole::Input, true);
    generator.buildResultImage(ImageRole::Output, false);
    // The output is damaged and repaired, so the two images are separate results and each writer
    // can be checked against its own.
    buildFinal(generator, 4, 5, 5);

    // The directory and the file in it are removed when this object goes out of scope.
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString fileName = directory.filePath(QStringLiteral("saved.png"));
    if (finalImage)
        generator.writeFinalImage(fileName);
    else
        generator.writeOutputImage(fileName);

    const QImage saved(fileName);
    QVERIFY(!saved.isNull());
    const QImage &expected = finalImage ? *generator.getFinalImage() : *generator.getOutputImage();
    // The PNG reader may choose another pixel format than ARGB32, so the loaded image is converted
    // before the comparison.
    COMPARE_IMAGES(saved.convertToFormat(QImage::Format_ARGB32), expected);
}

void TestImageGenerator::shouldDrawEachPatternWhereItsDrawsPutIt_data()
{
    QTest::addColumn<int>("distortion");
    QTest::addColumn<bool>("xFamily");
    QTest::addColumn<uint>("seed");
    // Runs up to LastDistortion, so a pattern added to the enumeration gets its rows here at once
    // and then fails in the test's default case until expectations are written for it.
    for (int distortion = int(Distortion::Grid); distortion <= int(LastDistortion); ++distortion) {
        for (bool xFamily : { true, false }) {
            // Each row has a seed of its own, with 1 added for the X family: distortion 2 would
            // use 1020 for Y and 1021 for X.
            QTest::newRow(qPrintable(QStringLiteral("%1, %2 family")
                                         .arg(QLatin1String(distortionNames[distortion]))
                                         .arg(xFamily ? "X" : "Y")))
                << distortion << xFamily << uint(1000 + 10 * distortion + xFamily);
        }
    }
}

// One figure of a pattern for a fixed seed, checked at pixels worked out
// from the same seed's draws in the order each figure takes them: where it
// starts, ends and passes, and, for the straight ones, beside it and at the
// other end's place, so that a figure drawn the other way round shows.
void TestImageGenerator::shouldDrawEachPatternWhereItsDrawsPutIt()
{
    QFETCH(int, distortion);
    QFETCH(bool, xFamily);
    QFETCH(uint, seed);
    const int w = 90;
    const int h = 70;
    // Eight draws are taken in advance, as many as the longest case needs: a scratch has four
    // points of two coordinates.
    RandomSequence::seed(seed);
    std::vector<int> d;
    for (int i = 0; i < 8; ++i)
        d.push_back(RandomSequence::next());
    // Seeding again rewinds the sequence, so the painter receives the same values that are now in
    // d. Any other draw in between would shift them.
    RandomSequence::seed(seed);
    QImage mask(w, h, QImage::Format_ARGB32);
    mask.fill(0x00000000u);
    // One figure of one family, so that every damaged pixel belongs to the figure worked out
    // below.
    QVERIFY(DistortionPainter::paint(&mask, distortion, xFamily ? 1 : 0, xFamily ? 0 : 1));
    auto damaged = [&](int x, int y) { return qAlpha(mask.pixel(x, y)) == 255; };

    QVector<QPointF> on;  // pixels near these are damaged
    QVector<QPoint> off;  // these are not
    switch (Distortion(distortion)) {
    case Distortion::Grid:
        if (xFamily) {
            // A grid line takes a single draw. Its whole length is checked pixel by pixel, without
            // the one-pixel tolerance the other patterns get.
            const int x = d[0] % w;
            on << QPointF(x, 0) << QPointF(x, h / 2) << QPointF(x, h - 1);
            for (int y = 0; y < h; ++y)
                QVERIFY2(damaged(x, y), qPrintable(QStringLiteral("column %1, row %2").arg(x).arg(y)));
            // The neighbours on both sides show that the line is one pixel wide. If x is 0, the
            // left one lies outside the mask and is skipped further down.
            off << QPoint(x - 1, h / 2) << QPoint(x + 1, h / 2);
        } else {
            const int y = d[0] % h;
            for (int x = 0; x < w; ++x)
                QVERIFY2(damaged(x, y), qPrintable(QStringLiteral("row %1, column %2").arg(y).arg(x)));
            off << QPoint(w / 2, y - 1) << QPoint(w / 2, y + 1);
        }
        break;
    case Distortion::Lines:
        // From one end of the canvas to the other: the first draw is where
        // it starts, the second where it ends.
        if (xFamily) {
            const int x1 = d[0] % w;
            const int x2 = d[1] % w;
            // The pixels in `off` are the ends of the mirrored line. With ends too close together,
            // the line itself could cover them, and the test could not tell the two apart.
            QVERIFY2(qAbs(x1 - x2) > 4, "the seed gives ends too close to tell apart");
            on << QPointF(x1, 0) << QPointF((x1 + x2) / 2.0, h / 2.0) << QPointF(x2, h - 1);
            off << QPoint(x2, 0) << QPoint(x1, h - 1);
        } else {
            const int y1 = d[0] % h;
            const int y2 = d[1] % h;
            QVERIFY2(qAbs(y1 - y2) > 4, "the seed gives ends too close to tell apart");
            on << QPointF(0, y1) << QPointF(w / 2.0, (y1 + y2) / 2.0) << QPointF(w - 1, y2);
            off << QPoint(0, y2) << QPoint(w - 1, y1);
        }
        break;
    case Distortion::Waves:
        // A curve from the top edge to the bottom one (X) or from the left
        // edge to the right one (Y), its first control point in the first
        // half and its second in the second.
        if (xFamily) {
            // With h = 70 the half is 34, so the first control point lies in rows 0 to 34 and the
            // second in rows 34 to 68.
            const int half = (h - 1) / 2;
            const QPointF start(d[0] % w, 0);
            const QPointF c1(d[1] % w, d[2] % (half + 1));
            const QPointF c2(d[3] % w, half + d[4] % (half + 1));
            // The curve ends on row 70, one past the last row 69, so the samples stop at t = 0.9.
            const QPointF end(d[5] % w, h);
            for (double t : { 0.0, 0.25, 0.5, 0.75, 0.9 })
                on << cubicAt(t, start, c1, c2, end);
        } else {
            // The same split along the width: with w = 90 the half is 44, giving columns 0 to 44
            // and 44 to 88. The draws are again taken x before y for each control point.
            const int half = (w - 1) / 2;
            const QPointF start(0, d[0] % h);
            const QPointF c1(d[1] % (half + 1), d[2] % h);
            const QPointF c2(half + d[3] % (half + 1), d[4] % h);
            const QPointF end(w, d[5] % h);
            for (double t : { 0.0, 0.25, 0.5, 0.75, 0.9 })
                on << cubicAt(t, start, c1, c2, end);
        }
        break;
    case Distortion::Scratches: {
        // The X family's points may lie up to 50 pixels beyond each edge.
        const int margin = xFamily ? 50 : 0;
        // For the X family the bound is 90 + 100 + 1 = 191, so a draw modulo it, less 50, runs
        // from -50 to 140 with both ends included. The Y family stays on the canvas: 0 to 89 and 0
        // to 69.
        const int boundX = w + 2 * margin + (xFamily ? 1 : 0);
        const int boundY = h + 2 * margin + (xFamily ? 1 : 0);
        const QPointF start(d[0] % boundX - margin, d[1] % boundY - margin);
        const QPointF c1(d[2] % boundX - margin, d[3] % boundY - margin);
        const QPointF c2(d[4] % boundX - margin, d[5] % boundY - margin);
        const QPointF end(d[6] % boundX - margin, d[7] % boundY - margin);
        for (double t : { 0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0 }) {
            const QPointF at = cubicAt(t, start, c1, c2, end);
            // A scratch may leave the canvas, where nothing is painted. Only samples at least one
            // pixel inside the edges are kept, so the whole block that damagedNear searches lies
            // on the mask.
            if (mask.rect().adjusted(1, 1, -1, -1).contains(at.toPoint()))
                on << at;
        }
        // Guards against a test that checks next to nothing: after a change of seed or size, most
        // samples might fall outside.
        QVERIFY2(on.size() >= 2, "the seed draws a scratch that hardly crosses the canvas");
        break;
    }
    default:
        QFAIL("a pattern without a row of expectations here");
    }
    for (const QPointF &at : on) {
        QVERIFY2(damagedNear(mask, at),
                 qPrintable(QStringLiteral("nothing damaged near (%1, %2)").arg(at.x()).arg(at.y())));
    }
    for (const QPoint &at : off) {
        // Lets the cases above list neighbours without watching the edges, and keeps the read
        // below within the image.
        if (!mask.rect().contains(at))
            continue;
        QVERIFY2(!damaged(at.x(), at.y()),
                 qPrintable(QStringLiteral("(%1, %2) damaged").arg(at.x()).arg(at.y())));
    }
}

void TestImageGenerator::shouldReadDamageFromGreyAndAlphaOfHalfOrMore_data()
{
    QTest::addColumn<QRgb>("pixel");
    QTest::addColumn<bool>("damaged");
    // Grey and alpha of 128 or more mark a pixel damaged, as morvex-cli's
    // --help promises; 127 on either side does not.
    QTest::newRow("grey 127") << qRgba(127, 127, 127, 255) << false;
    QTest::newRow("grey 128") << qRgba(128, 128, 128, 255) << true;
    QTest::newRow("white, alpha 127") << qRgba(255, 255, 255, 127) << false;
    QTest::newRow("white, alpha 128") << qRgba(255, 255, 255, 128) << true;
    // This row and the next reach the limit in one of the two values only, which must not be
    // enough.
    QTest::newRow("grey 128, alpha 127") << qRgba(128, 128, 128, 127) << false;
    QTest::newRow("grey 127, alpha 128") << qRgba(127, 127, 127, 128) << false;
    QTest::newRow("black") << qRgba(0, 0, 0, 255) << false;
    QTest::newRow("white") << qRgba(255, 255, 255, 255) << true;
}

void TestImageGenerator::shouldReadDamageFromGreyAndAlphaOfHalfOrMore()
{
    QFETCH(QRgb, pixel);
    QFETCH(bool, damaged);
    ImageGenerator generator;
    // The canvas has the same 3 x 2 size as the damage image, so pixel (1, 1) means the same place
    // in both.
    generator.createInputImage(3, 2, 0, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    // The pixel under test amid black, which marks nothing.
    QImage damage(3, 2, QImage::Format_ARGB32);
    // Opaque black reaches the limit for alpha but not for grey, so the pixels around the tested
    // one count as known.
    damage.fill(qRgba(0, 0, 0, 255));
    damage.setPixel(1, 1, pixel);
    QVERIFY(generator.loadMask(damage));
    const QImage &mask = generator.getMaskImage();
    // The mask holds a plain yes or no, not the strength of the source: white with alpha 128
    // becomes 255, and with alpha 127 becomes 0.
    QCOMPARE(qAlpha(mask.pixel(1, 1)), damaged ? 255 : 0);
    QCOMPARE(qAlpha(mask.pixel(0, 0)), 0);
}

void TestImageGenerator::shouldLeaveTheOriginalAsItWasWhileAStepRunsOnACopy_data()
{
    // The step's name selects the branch in the test below. A misspelt name would fall through to
    // the last branch and run the smooth repair, so the two must be kept in step.
    QTest::addColumn<QString>("step");
    // The image of the copy that the step replaces.
    QTest::addColumn<QString>("changed");

    QTest::newRow("add points") << "add points" << "input";
    QTest::newRow("repaint a moved point") << "repaint a moved point" << "input";
    QTest::newRow("pattern") << "pattern" << "mask";
    QTest::newRow("mask of the points") << "mask of the points" << "mask";
    QTest::newRow("damage image") << "damage image" << "mask";
    QTest::newRow("output") << "output" << "output";
    QTest::newRow("final by the transform") << "final by the transform" << "final";
    QTest::newRow("final by the smooth repair") << "final by the smooth repair" << "final";
}

// The window runs each step on a copy that shares the images and points
// with the generator it shows, and throws the copy away when the step is
// cancelled: whatever the copy paints must land in images of its own.
void TestImageGenerator::shouldLeaveTheOriginalAsItWasWhileAStepRunsOnACopy()
{
    QFETCH(QString, step);
    QFETCH(QString, changed);

    ImageGenerator original;
    original.setSeed(31);
    // The original is taken through the whole pipeline first, so that all four of its images hold
    // content a careless write could spoil.
    QVERIFY(original.createInputImage(40, 30, 25, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr));
    original.setRadius(4);
    QVERIFY(original.computePixels(ImageRole::Input, true, nullptr));
    QVERIFY(original.buildResultImage(ImageRole::Output, false, nullptr));
    QVERIFY(original.createMask(Distortion::Grid, 2, 2, nullptr));
    QVERIFY(original.computePixels(ImageRole::Output, false, nullptr));
    QVERIFY(original.buildResultImage(ImageRole::Final, true, nullptr));
    // QImage shares its pixels between plain copies, so a write that skipped detaching would
    // change the snapshot too and go unnoticed. copy() gives each snapshot pixels of its own.
    const auto snapshot = [](ImageGenerator &generator) {
        return QHash<QString, QImage>{ { "input", generator.getInputImage()->copy() },
                                       { "mask", generator.getMaskImage().copy() },
                                       { "output", generator.getOutputImage()->copy() },
                                       { "final", generator.getFinalImage()->copy() } };
    };
    const QHash<QString, QImage> before = snapshot(original);
    const QList<InputPoint> pointsBefore = *original.getInputPoints();

    ImageGenerator copy(original);
    QString error;
    if (step == "add points") {
        QVERIFY2(copy.addInputPoints(30, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr, &error),
                 qPrintable(error));
    } else if (step == "repaint a moved point") {
        InputPoint &point = (*copy.getInputPoints())[0];
        // Half the canvas in each direction, wrapped round, moves the point for certain and keeps
        // it on the canvas: (35, 20) becomes (15, 5).
        point.x = (point.x + 20) % 40;
        point.y = (point.y + 15) % 30;
        QVERIFY2(copy.rebuildInputImage(&error), qPrintable(error));
    } else if (step == "pattern") {
        QVERIFY2(copy.createMask(Distortion::Scratches, 3, 3, &error), qPrintable(error));
    } else if (step == "mask of the points") {
        // The copy starts with the grid mask of the original, so going back to the mask of the
        // points is a visible change.
        QVERIFY2(copy.createMask(Distortion::None, 0, 0, &error), qPrintable(error));
    } else if (step == "damage image") {
        // White, damaged, in the top third; black, known, below.
        QImage damage = uniformImage(QSize(40, 30), qRgb(0, 0, 0));
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 40; ++x)
                damage.setPixel(x, y, qRgb(255, 255, 255));
        }
        QVERIFY(copy.loadMask(damage));
    } else if (step == "output") {
        // The original used radius 4 with convergence. Another radius without convergence makes
        // the copy's output differ, as the check below requires.
        copy.setRadius(9);
        QVERIFY2(copy.computePixels(ImageRole::Input, false, &error), qPrintable(error));
        QVERIFY2(copy.buildResultImage(ImageRole::Output, false, &error), qPrintable(error));
    } else {
        copy.setRepairMethod(int(step == "final by the transform" ? RepairMethod::FTransform
                                                                  : RepairMethod::Smooth));
        // A new mask of lines makes the repair work on other pixels than the original's grid did,
        // so the final image changes with either method.
        QVERIFY2(copy.createMask(Distortion::Lines, 3, 3, &error), qPrintable(error));
        QVERIFY2(copy.computePixels(ImageRole::Output, false, &error), qPrintable(error));
        QVERIFY2(copy.buildResultImage(ImageRole::Final, true, &error), qPrintable(error));
    }

    const QHash<QString, QImage> after = snapshot(copy);
    // The step has to have really changed the copy. Otherwise finding the original untouched would
    // say nothing about shared pixels.
    QVERIFY2(after.value(changed) != before.value(changed), qPrintable(changed + " of the copy is unchanged"));
    const QHash<QString, QImage> kept = snapshot(original);
    // All four images are compared, not just the one the step replaces, since a step such as
    // adding points renews the mask as well as the input.
    for (const QString &name : before.keys())
        COMPARE_IMAGES(kept.value(name), before.value(name));
    QCOMPARE(original.getInputPoints()->size(), pointsBefore.size());
    for (int i = 0; i < pointsBefore.size(); ++i) {
        QCOMPARE(original.getInputPoints()->at(i).x, pointsBefore.at(i).x);
        QCOMPARE(original.getInputPoints()->at(i).y, pointsBefore.at(i).y);
    }
}

// Starts the tests with a QCoreApplication, so they need no display. The class is defined in a
// source file, so the generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestImageGenerator)
#include "tst_imagegenerator.moc"
