#include <QtTest>

#include <random>

#include "generator/imagegenerator.h"
#include "support/imagecompare.h"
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

} // namespace

class TestExtremeShapes : public QObject
{
    Q_OBJECT

private slots:
    void shouldKeepShapeAndChannelRangeInEngine();
    void shouldKeepKnownPixelsInFinalImage();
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
            generator.createInputImage(s.width, s.height, 1 + int(rng() % 20), 0, 0, 255, 0, 255,
                                       0, 255, nullptr);
            generator.createMask(0, 0, 0);
            generator.setRadius(s.radius);
            generator.computePixels(0, convergence);
            generator.buildResultImage(1, false);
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
            generator.createMask(1, countX, countY);
            generator.computePixels(1, convergence);
            generator.buildResultImage(2, true);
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

QTEST_GUILESS_MAIN(TestExtremeShapes)
#include "tst_extremeshapes.moc"
