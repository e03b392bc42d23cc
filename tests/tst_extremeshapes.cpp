#include <QtTest>

#include <cstdlib>
#include <random>

#include "generator/imagechoices.h"
#include "generator/imagegenerator.h"
#include "support/imagecompare.h"
#include "support/testimages.h"
#include "transform/ftransformation.h"

namespace {

// Canvases at the edges of what the form admits: one pixel wide or high,
// radius 1, and radius at or beyond the canvas.
struct Shape
{
    int width;
    int height;
    int radius;
};

QList<Shape> extremeShapes(std::mt19937 &rng)
{
    QList<Shape> shapes;
    for (int i = 0; i < 12; ++i) {
        const int n = 1 + int(rng() % 40);
        const int side = std::max(n, 1 + int(rng() % 40));
        const int radii[] = { 1, n, n + 1 + int(rng() % 50), 1 + int(rng() % 6) };
        for (int radius : radii) {
            shapes.append({ 1, n, radius });
            shapes.append({ n, 1, radius });
            shapes.append({ n, side, std::max(radius, side) });
        }
    }
    return shapes;
}

QString name(const Shape &s, bool convergence)
{
    return QStringLiteral("%1 x %2, radius %3, convergence %4")
        .arg(s.width).arg(s.height).arg(s.radius).arg(convergence ? "on" : "off");
}

void seedRandom(uint seed)
{
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    qsrand(seed);
QT_WARNING_POP
}

int drawRandom()
{
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    return qrand();
QT_WARNING_POP
}

// A canvas one pixel thin, length pixels along its other axis.
QSize thinSize(bool row, int length)
{
    return row ? QSize(length, 1) : QSize(1, length);
}

QPoint thinPixel(bool row, int at)
{
    return row ? QPoint(at, 0) : QPoint(0, at);
}

QList<int> everyPosition(int length)
{
    QList<int> positions;
    for (int at = 0; at < length; ++at)
        positions.append(at);
    return positions;
}

// Whether the pixel at `at` along a thin canvas of that length has data on
// the nodes on either side of it along the canvas, worked out from the
// linear hat alone: node j has data when a known pixel lies less than a
// radius from j * radius. A pixel on the last node needs the node after it
// too, which nothing reaches, as on the last column or row of any canvas;
// but a canvas one pixel long both ways has no pixel beyond its node either
// way, and its pixel depends on that node alone.
bool withinReach(const QList<int> &known, int length, int at, int radius)
{
    const auto reached = [&known, radius](int node) {
        for (int s : known) {
            if (std::abs(s - node * radius) < radius)
                return true;
        }
        return false;
    };
    return reached(at / radius) && (length == 1 || reached(at / radius + 1));
}

QString thinName(bool row, int length, int radius)
{
    return QStringLiteral("%1, radius %2")
        .arg(row ? QStringLiteral("%1 x 1").arg(length) : QStringLiteral("1 x %1").arg(length))
        .arg(radius);
}

} // namespace

class TestExtremeShapes : public QObject
{
    Q_OBJECT

private slots:
    void shouldKeepShapeAndChannelRangeInEngine();
    void shouldKeepKnownPixelsInFinalImage();
    void shouldDefineThinCanvasWherePointsReach_data();
    void shouldDefineThinCanvasWherePointsReach();
    void shouldRepairThinPhotoWithoutFillingGaps_data();
    void shouldRepairThinPhotoWithoutFillingGaps();
};

void TestExtremeShapes::shouldKeepShapeAndChannelRangeInEngine()
{
    std::mt19937 rng(20261216);
    for (const Shape &s : extremeShapes(rng)) {
        for (bool convergence : { false, true }) {
            QList<rowPixels> input;
            for (int y = 0; y < s.height; ++y) {
                rowPixels row;
                for (int x = 0; x < s.width; ++x) {
                    pixelData p;
                    const bool known = rng() % 3 == 0;
                    p.red = known ? int(rng() % 256) : -1;
                    p.green = int(rng() % 256);
                    p.blue = int(rng() % 256);
                    row.append(p);
                }
                input.append(row);
            }
            FTransformation t;
            t.createNodes(s.radius, s.width, s.height);
            QList<rowPixels> output;
            t.computeOutputPixels(input, output, convergence);

            QVERIFY2(output.size() == s.height, qPrintable(name(s, convergence)));
            for (int y = 0; y < s.height; ++y) {
                QVERIFY2(output.at(y).size() == s.width, qPrintable(name(s, convergence)));
                for (const pixelData &p : output.at(y)) {
                    for (int c : { p.red, p.green, p.blue }) {
                        QVERIFY2(c >= -1 && c <= 255,
                                 qPrintable(name(s, convergence) + " channel " + QString::number(c)));
                    }
                    if (!convergence && p.red == -1)
                        QVERIFY(p.green == -1 && p.blue == -1);
                }
            }
        }
    }
}

void TestExtremeShapes::shouldKeepKnownPixelsInFinalImage()
{
    std::mt19937 rng(1612);
    for (const Shape &s : extremeShapes(rng)) {
        for (bool convergence : { false, true }) {
            ImageGenerator generator;
            generator.createInputImage(s.width, s.height, 1 + int(rng() % 20), int(ColorModel::Rgb), 0, 255, 0, 255,
                                       0, 255, nullptr);
            generator.createMask(Distortion::None, 0, 0);
            generator.setRadius(s.radius);
            generator.computePixels(ImageRole::Input, convergence);
            generator.buildResultImage(ImageRole::Output, false);
            const QImage output = generator.getOutputImage()->copy();
            QCOMPARE(output.size(), QSize(s.width, s.height));

            // A grid distortion with a known seed: replay its draws to know
            // which columns and rows it covers.
            const int countX = int(rng() % 3);
            const int countY = int(rng() % 3);
            const uint seed = rng();
            seedRandom(seed);
            QSet<int> columns, rows;
            for (int i = 0; i < countX; ++i)
                columns.insert(drawRandom() % s.width);
            for (int i = 0; i < countY; ++i)
                rows.insert(drawRandom() % s.height);
            seedRandom(seed);
            generator.createMask(Distortion::Grid, countX, countY);
            generator.computePixels(ImageRole::Output, convergence);
            generator.buildResultImage(ImageRole::Final, true);
            const QImage *final = generator.getFinalImage();
            QCOMPARE(final->size(), output.size());

            // Under the pattern any opaque colour; everywhere else the
            // output's own.
            QImage expected = output;
            for (int y = 0; y < s.height; ++y) {
                for (int x = 0; x < s.width; ++x) {
                    if (columns.contains(x) || rows.contains(y)) {
                        QCOMPARE(qAlpha(final->pixel(x, y)), 255);
                        expected.setPixel(x, y, final->pixel(x, y));
                    }
                }
            }
            const QString difference = firstDifference(*final, expected);
            QVERIFY2(difference.isEmpty(), qPrintable(name(s, convergence) + ": " + difference));
        }
    }
}

// The checks above hold for a canvas whose every pixel is undefined, and
// the two paths agree on it: here the pixels of a thin canvas are held to
// what the transform must give, a pixel with data around it along the canvas
// is defined and, all points being of one colour, of that colour.
void TestExtremeShapes::shouldDefineThinCanvasWherePointsReach_data()
{
    QTest::addColumn<bool>("row");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("radius");
    QTest::addColumn<QList<int>>("points");

    const QList<int> scattered = { 0, 3, 4, 9, 17, 18, 19, 26, 33, 38 };
    const QList<int> two = { 7, 30 };
    for (bool row : { false, true }) {
        for (int radius : { 1, 2, 5, 50 }) {
            QTest::newRow(qPrintable(thinName(row, 40, radius) + ", scattered points"))
                << row << 40 << radius << scattered;
            QTest::newRow(qPrintable(thinName(row, 40, radius) + ", two points"))
                << row << 40 << radius << two;
            QTest::newRow(qPrintable(thinName(row, 23, radius) + ", constant"))
                << row << 23 << radius << everyPosition(23);
        }
        // The last pixel on a node, whose far node nothing reaches.
        QTest::newRow(qPrintable(thinName(row, 21, 5) + ", constant"))
            << row << 21 << 5 << everyPosition(21);
        QTest::newRow(qPrintable(thinName(row, 1, 1) + ", constant")) << row << 1 << 1 << QList<int>{ 0 };
        QTest::newRow(qPrintable(thinName(row, 1, 4) + ", constant")) << row << 1 << 4 << QList<int>{ 0 };
        QTest::newRow(qPrintable(thinName(row, 2, 2) + ", constant"))
            << row << 2 << 2 << QList<int>{ 0, 1 };
    }
}

void TestExtremeShapes::shouldDefineThinCanvasWherePointsReach()
{
    QFETCH(bool, row);
    QFETCH(int, length);
    QFETCH(int, radius);
    QFETCH(QList<int>, points);

    const QRgb colour = qRgb(200, 37, 90);
    const QSize size = thinSize(row, length);
    QImage source(size, QImage::Format_ARGB32);
    source.fill(qRgb(13, 250, 160));
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(qRgba(0, 0, 0, 255));
    for (int at : points) {
        source.setPixel(thinPixel(row, at), colour);
        mask.setPixel(thinPixel(row, at), qRgba(0, 0, 0, 0));
    }
    QImage expected(size, QImage::Format_ARGB32);
    for (int at = 0; at < length; ++at)
        expected.setPixel(thinPixel(row, at), withinReach(points, length, at, radius) ? colour : 0xffffffffu);

    FTransformation t;
    t.createNodes(radius, size.width(), size.height());
    QImage reference(size, QImage::Format_ARGB32);
    pixelListReconstruction(t, source, mask, false, false, &reference);
    const QString referenceDifference = firstDifference(reference, expected);
    QVERIFY2(referenceDifference.isEmpty(), qPrintable("pixel lists: " + referenceDifference));

    QImage fast(size, QImage::Format_ARGB32);
    t.reconstructImage(source, mask, &fast, false, false);
    const QString fastDifference = firstDifference(fast, expected);
    QVERIFY2(fastDifference.isEmpty(), qPrintable("fast path: " + fastDifference));
}

// A repair as the command line makes it, at radii where every damaged pixel
// has known pixels on both sides within reach: each is filled from them.
void TestExtremeShapes::shouldRepairThinPhotoWithoutFillingGaps_data()
{
    QTest::addColumn<bool>("row");
    QTest::addColumn<int>("radius");

    for (bool row : { false, true }) {
        for (int radius : { 2, 3, 5, 50 })
            QTest::newRow(qPrintable(thinName(row, 40, radius))) << row << radius;
    }
}

void TestExtremeShapes::shouldRepairThinPhotoWithoutFillingGaps()
{
    QFETCH(bool, row);
    QFETCH(int, radius);

    const int length = 40;
    const QSize size = thinSize(row, length);
    QImage photo(size, QImage::Format_ARGB32);
    for (int at = 0; at < length; ++at)
        photo.setPixel(thinPixel(row, at), qRgb(20 + 5 * at, 230 - 3 * at, 90));
    // The first pixel, a pair, and the one before the last.
    const QList<int> damaged = { 0, 3, 10, 11, 25, 38 };
    QImage damage(size, QImage::Format_RGB32);
    damage.fill(Qt::black);
    for (int at : damaged)
        damage.setPixel(thinPixel(row, at), qRgb(255, 255, 255));

    ImageGenerator generator;
    QVERIFY(generator.loadOutputImage(photo));
    QVERIFY(generator.loadMask(damage));
    generator.setRadius(radius);
    QVERIFY(generator.computePixels(int(ImageRole::Output), false, nullptr));
    QVERIFY(generator.buildResultImage(int(ImageRole::Final), true, nullptr));
    const QImage final = *generator.getFinalImage();
    QCOMPARE(final.size(), size);

    // Every channel of the photo rises or falls along it, so a blend of its
    // known pixels lies between the channel's ends.
    for (int at = 0; at < length; ++at) {
        const QRgb got = final.pixel(thinPixel(row, at));
        const QString where = QStringLiteral("pixel %1: %2").arg(at).arg(colourName(got));
        if (!damaged.contains(at)) {
            QVERIFY2(got == photo.pixel(thinPixel(row, at)), qPrintable(where));
            continue;
        }
        QVERIFY2(got != 0xffffffffu, qPrintable(where + " left undefined"));
        QVERIFY2(qRed(got) >= 20 && qRed(got) <= 20 + 5 * (length - 1), qPrintable(where));
        QVERIFY2(qGreen(got) >= 230 - 3 * (length - 1) && qGreen(got) <= 230, qPrintable(where));
        QCOMPARE(qBlue(got), 90);
    }
}

QTEST_GUILESS_MAIN(TestExtremeShapes)
#include "tst_extremeshapes.moc"
