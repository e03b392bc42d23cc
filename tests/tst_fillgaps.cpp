#include <QImage>
#include <QtTest>

#include <random>

#include "support/imagecompare.h"
#include "support/testimages.h"
#include "transform/ftransformation.h"
#include "transform/gapfiller.h"
#include "transform/imagequality.h"
#include "transform/shaperegistry.h"

namespace {

QImage reconstruct(const QImage &source, const QImage &mask, int radius, bool convergence,
                   bool keepKnownPixels, FTransformation::Gaps gaps,
                   int shape = ShapeRegistry::Linear)
{
    FTransformation transformation;
    transformation.setShape(ShapeRegistry::create(shape));
    transformation.createNodes(radius, source.width(), source.height());
    QImage target(source.size(), QImage::Format_ARGB32);
    target.fill(0x12345678);
    transformation.reconstructImage(source, mask, &target, convergence, keepKnownPixels, gaps);
    return target;
}

QString where(int x, int y)
{
    return QStringLiteral("(%1, %2)").arg(x).arg(y);
}

// What a photo is repaired with unless the user chooses otherwise: radius 1,
// linear, no convergence, gaps filled, and the known pixels kept.
QImage repair(const QImage &source, const QImage &mask)
{
    return reconstruct(source, mask, 1, false, true, FTransformation::Gaps::Fill);
}

// Every pixel missing but the one at `known`.
QImage onlyKnownMask(const QSize &size, const QPoint &known)
{
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(0xFF000000u);
    mask.setPixel(known, 0x00000000u);
    return mask;
}

// The masks a repair meets, on a 41 x 29 canvas: bands, lines, holes,
// scattered damage and the extremes of one known pixel.
void addRepairMasks()
{
    QTest::addColumn<QImage>("mask");
    const QSize size(41, 29);
    std::mt19937 random(5100);
    QTest::newRow("band of 6 rows") << rectangleMask(size, { QRect(0, 11, 41, 6) });
    QTest::newRow("band of 9 columns") << rectangleMask(size, { QRect(16, 0, 9, 29) });
    QTest::newRow("grid of lines") << rectangleMask(size, { QRect(0, 5, 41, 1), QRect(0, 18, 41, 2),
                                                            QRect(7, 0, 1, 29), QRect(30, 0, 3, 29) });
    QTest::newRow("hole in the middle") << rectangleMask(size, { QRect(10, 6, 21, 17) });
    QTest::newRow("hole at a corner") << rectangleMask(size, { QRect(0, 0, 15, 12) });
    QTest::newRow("everything but the border") << rectangleMask(size, { QRect(1, 1, 39, 27) });
    QTest::newRow("half scattered") << randomMask(random, size.width(), size.height(), 0.5, MaskNoise::None);
    QTest::newRow("tenth known, scattered")
        << randomMask(random, size.width(), size.height(), 0.1, MaskNoise::None);
    QTest::newRow("one known pixel in the middle") << onlyKnownMask(size, QPoint(20, 14));
    QTest::newRow("one known pixel at a corner") << onlyKnownMask(size, QPoint(40, 28));
    QTest::newRow("nothing damaged") << rectangleMask(size, {});
}

} // namespace

class TestFillGaps : public QObject
{
    Q_OBJECT

private slots:
    void shouldLeaveNoPixelUndefined_data();
    void shouldLeaveNoPixelUndefined();
    void shouldKeepPixelsWhoseNodesHaveData_data();
    void shouldKeepPixelsWhoseNodesHaveData();
    void shouldFillBetweenTheColoursAroundAHole();
    void shouldPaintBlackWithoutAnyKnownPixel();
    void shouldBridgeThinDamageSmoothlyAtRadiusOne_data();
    void shouldBridgeThinDamageSmoothlyAtRadiusOne();

    void shouldGiveRampBackAcrossWideDamage_data();
    void shouldGiveRampBackAcrossWideDamage();
    void shouldKeepConstantImageConstant_data();
    void shouldKeepConstantImageConstant();
    void shouldKeepKnownPixelsAndDefineEveryOther_data();
    void shouldKeepKnownPixelsAndDefineEveryOther();
    void shouldPullEmptyNodeFromTheCoarseNodesAroundIt_data();
    void shouldPullEmptyNodeFromTheCoarseNodesAroundIt();
    void shouldFillEmptyNodeBetweenUnequalNeighbours();
};

void TestFillGaps::shouldLeaveNoPixelUndefined_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("radius");
    QTest::addColumn<double>("knownShare");
    QTest::addColumn<int>("shape");

    struct Case
    {
        const char *name;
        int width;
        int height;
        int radius;
        double knownShare;
    };
    // Each of these leaves white holes without filling.
    const Case cases[] = {
        { "1x1 radius 1", 1, 1, 1, 1.0 },
        { "1x1 radius 5", 1, 1, 5, 1.0 },
        { "one row, sparse", 40, 1, 2, 0.1 },
        { "one column, sparse", 1, 37, 3, 0.1 },
        { "radius 1, sparse", 31, 23, 1, 0.05 },
        { "radius 2, sparse", 64, 48, 2, 0.01 },
        { "radius 3, dense", 50, 30, 3, 0.7 },
        { "radius 7, few points", 120, 90, 7, 0.002 },
        { "radius equal to width", 16, 12, 16, 0.05 },
        { "radius beyond canvas", 20, 14, 100, 0.02 },
        { "one known pixel", 45, 33, 2, 1.0 / (45 * 33) },
        { "large, sparse, threads", 600, 400, 3, 0.003 },
        { "large, dense, threads", 512, 512, 1, 0.8 },
    };
    quint32 seed = 3000;
    for (int shape = 0; shape < ShapeRegistry::count(); ++shape) {
        for (const Case &c : cases) {
            ++seed;
            QTest::newRow(qPrintable(QString("%1, %2, seed %3")
                                         .arg(ShapeRegistry::name(shape), c.name).arg(seed)))
                << seed << c.width << c.height << c.radius << c.knownShare << shape;
        }
    }
}

void TestFillGaps::shouldLeaveNoPixelUndefined()
{
    QFETCH(quint32, seed);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, radius);
    QFETCH(double, knownShare);
    QFETCH(int, shape);

    std::mt19937 random(seed);
    const QImage source = randomSource(random, width, height, RandomColours::OpaqueWithoutWhite);
    QImage mask = randomMask(random, width, height, knownShare, MaskNoise::None);
    if (ImageQuality::damagedPixels(mask, mask.size()) == qint64(width) * height)
        mask.setPixel(width / 2, height / 2, 0); // at least one known pixel

    for (bool convergence : { false, true }) {
        for (bool keepKnownPixels : { false, true }) {
            const QImage image = reconstruct(source, mask, radius, convergence, keepKnownPixels,
                                             FTransformation::Gaps::Fill, shape);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // The messages are built only on failure: QVERIFY2 would
                    // format one for every pixel.
                    const QRgb pixel = image.pixel(x, y);
                    if (pixel == 0xFFFFFFFFu || qAlpha(pixel) != 255)
                        QFAIL(qPrintable(QString("seed %1, convergence %2, keep %3: %4 at %5")
                                             .arg(seed).arg(convergence).arg(keepKnownPixels)
                                             .arg(colourName(pixel), where(x, y))));
                    if (keepKnownPixels && qAlpha(mask.pixel(x, y)) != 255
                        && pixel != source.pixel(x, y))
                        QFAIL(qPrintable(QString("seed %1: known pixel %2 changed to %3")
                                             .arg(seed).arg(where(x, y), colourName(pixel))));
                }
            }
        }
    }
}

void TestFillGaps::shouldKeepPixelsWhoseNodesHaveData_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("radius");
    QTest::addColumn<double>("knownShare");
    QTest::newRow("radius 1, half known") << quint32(4001) << 1 << 0.5;
    QTest::newRow("radius 2, sparse") << quint32(4002) << 2 << 0.2;
    QTest::newRow("radius 4, sparse") << quint32(4003) << 4 << 0.03;
    QTest::newRow("radius 3, everything known") << quint32(4004) << 3 << 1.0;
}

// Filling gives components only to nodes without data, so every pixel that
// comes out defined without filling comes out the same with it.
void TestFillGaps::shouldKeepPixelsWhoseNodesHaveData()
{
    QFETCH(quint32, seed);
    QFETCH(int, radius);
    QFETCH(double, knownShare);

    std::mt19937 random(seed);
    const QImage source = randomSource(random, 97, 61, RandomColours::OpaqueWithoutWhite);
    const QImage mask = randomMask(random, 97, 61, knownShare, MaskNoise::None);
    for (bool keepKnownPixels : { false, true }) {
        const QImage left = reconstruct(source, mask, radius, false, keepKnownPixels,
                                        FTransformation::Gaps::Leave);
        const QImage filled = reconstruct(source, mask, radius, false, keepKnownPixels,
                                          FTransformation::Gaps::Fill);
        int kept = 0;
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                if (left.pixel(x, y) == 0xFFFFFFFFu)
                    continue;
                ++kept;
                if (filled.pixel(x, y) != left.pixel(x, y))
                    QFAIL(qPrintable(QString("%1: %2, without filling %3")
                                         .arg(where(x, y), colourName(filled.pixel(x, y)),
                                              colourName(left.pixel(x, y)))));
            }
        }
        QVERIFY(kept > 0);
    }
}

// A wide hole between a red and a blue half: every filled pixel is a blend
// of the two, never darker or brighter than both.
void TestFillGaps::shouldFillBetweenTheColoursAroundAHole()
{
    const int width = 90;
    const int height = 40;
    QImage source(width, height, QImage::Format_ARGB32);
    QImage mask(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            source.setPixel(x, y, x < width / 2 ? qRgb(200, 10, 30) : qRgb(20, 40, 220));
            mask.setPixel(x, y, x >= 20 && x < 70 ? 0xFF000000u : 0x00000000u);
        }
    }
    const QImage image = reconstruct(source, mask, 2, false, true, FTransformation::Gaps::Fill);
    for (int y = 0; y < height; ++y) {
        for (int x = 20; x < 70; ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) < 20 || qRed(p) > 200 || qGreen(p) < 10 || qGreen(p) > 40
                || qBlue(p) < 30 || qBlue(p) > 220)
                QFAIL(qPrintable(where(x, y) + " " + colourName(p)));
        }
    }
    // Nearer the red side the fill is redder.
    QVERIFY(qRed(image.pixel(22, 20)) > qRed(image.pixel(67, 20)));
}

void TestFillGaps::shouldPaintBlackWithoutAnyKnownPixel()
{
    QImage source(13, 9, QImage::Format_ARGB32);
    source.fill(qRgb(90, 90, 90));
    QImage mask(source.size(), QImage::Format_ARGB32);
    mask.fill(0xFF000000u);
    QImage black(source.size(), QImage::Format_ARGB32);
    black.fill(qRgb(0, 0, 0));
    COMPARE_IMAGES(reconstruct(source, mask, 3, false, true, FTransformation::Gaps::Fill), black);
}

// A colour ramp that changes linearly along both axes is its own smoothest
// blend, so at radius 1, where the known pixels stay as they are, filling a
// thin band of damage across it must give the ramp back; the coarser grids'
// blend alone is off by several levels next to the band.
void TestFillGaps::shouldBridgeThinDamageSmoothlyAtRadiusOne_data()
{
    QTest::addColumn<QRect>("damage");
    QTest::addColumn<bool>("keepKnownPixels");
    QTest::newRow("row, output") << QRect(1, 29, 62, 1) << false;
    QTest::newRow("row, final") << QRect(1, 29, 62, 1) << true;
    QTest::newRow("three rows, final") << QRect(1, 28, 62, 3) << true;
    QTest::newRow("three columns, final") << QRect(30, 1, 3, 58) << true;
    QTest::newRow("a short scratch, final") << QRect(10, 20, 25, 2) << true;
}

void TestFillGaps::shouldBridgeThinDamageSmoothlyAtRadiusOne()
{
    QFETCH(QRect, damage);
    QFETCH(bool, keepKnownPixels);
    const int width = 64;
    const int height = 60;
    auto ramp = [](int x, int y) { return qRgb(3 * y, 2 * x, x + y); };
    QImage source(width, height, QImage::Format_ARGB32);
    QImage mask(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool missing = damage.contains(x, y);
            source.setPixel(x, y, missing ? qRgb(0, 0, 0) : ramp(x, y));
            mask.setPixel(x, y, missing ? 0xFF000000u : 0x00000000u);
        }
    }
    const QImage image = reconstruct(source, mask, 1, false, keepKnownPixels,
                                     FTransformation::Gaps::Fill);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb expected = ramp(x, y);
            const QRgb p = image.pixel(x, y);
            const int tolerance = damage.contains(x, y) ? 1 : 0;
            if (qAlpha(p) != 255 || qAbs(qRed(p) - qRed(expected)) > tolerance
                || qAbs(qGreen(p) - qGreen(expected)) > tolerance
                || qAbs(qBlue(p) - qBlue(expected)) > tolerance)
                QFAIL(qPrintable(where(x, y) + " " + colourName(p) + ", expected "
                                 + colourName(expected)));
        }
    }
}

void TestFillGaps::shouldGiveRampBackAcrossWideDamage_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<int>("width");

    for (const bool horizontal : { true, false }) {
        for (const int width : { 2, 3, 4, 6, 9, 14 }) {
            QTest::newRow(qPrintable(QStringLiteral("%1 ramp, gap of %2")
                                         .arg(horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical"))
                                         .arg(width)))
                << horizontal << width;
        }
    }
}

void TestFillGaps::shouldGiveRampBackAcrossWideDamage()
{
    QFETCH(bool, horizontal);
    QFETCH(int, width);
    const QSize size(horizontal ? 70 : 23, horizontal ? 23 : 70);
    // Rising, falling and steep channels, each within 0..255 along 70 pixels.
    auto ramp = [horizontal](int x, int y) {
        const int t = horizontal ? x : y;
        return qRgb(3 * t + 20, 250 - 2 * t, (7 * t) / 2);
    };
    const int first = 35 - width / 2;
    const QRect damage = horizontal ? QRect(first, 0, width, size.height()) : QRect(0, first, size.width(), width);
    QImage source(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            source.setPixel(x, y, damage.contains(x, y) ? qRgb(255, 255, 255) : ramp(x, y));
    }
    const QImage image = repair(source, rectangleMask(size, { damage }));
    int worst = 0;
    QPoint at;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb expected = ramp(x, y);
            const QRgb p = image.pixel(x, y);
            const int off = std::max({ qAbs(qRed(p) - qRed(expected)), qAbs(qGreen(p) - qGreen(expected)),
                                       qAbs(qBlue(p) - qBlue(expected)) });
            if (off > worst || qAlpha(p) != 255) {
                worst = qAlpha(p) != 255 ? 256 : off;
                at = QPoint(x, y);
            }
        }
    }
    // GapSmoother relaxes in whole levels: a pixel stops changing once its
    // own value is the rounded mean of its neighbours, which a curved
    // profile satisfies as well as the straight one. From the coarser grids'
    // blend across a gap of 4 it stalls 2 levels off the ramp, of 5 to 9
    // 8 levels, of 14 20 levels, however many sweeps it is given.
    if (width >= 4)
        QEXPECT_FAIL("", "relaxation in whole levels stalls short of the ramp across gaps of 4 or more", Continue);
    QVERIFY2(worst <= 1, qPrintable(QStringLiteral("%1 levels off at %2: %3, expected %4")
                                        .arg(worst).arg(where(at.x(), at.y()), colourName(image.pixel(at)),
                                                        colourName(ramp(at.x(), at.y())))));
}

void TestFillGaps::shouldKeepConstantImageConstant_data()
{
    addRepairMasks();
}

void TestFillGaps::shouldKeepConstantImageConstant()
{
    QFETCH(QImage, mask);
    for (const QRgb colour : { qRgb(90, 160, 30), qRgb(0, 0, 0), qRgb(254, 1, 128) }) {
        QImage source(mask.size(), QImage::Format_ARGB32);
        source.fill(colour);
        QImage expected = source;
        // The damaged pixels hold something else, which must not show through.
        for (int y = 0; y < mask.height(); ++y) {
            for (int x = 0; x < mask.width(); ++x) {
                if (qAlpha(mask.pixel(x, y)) == 255)
                    source.setPixel(x, y, qRgb(255, 255, 255));
            }
        }
        COMPARE_IMAGES(repair(source, mask), expected);
    }
}

void TestFillGaps::shouldKeepKnownPixelsAndDefineEveryOther_data()
{
    addRepairMasks();
}

// Every known pixel keeps its bits, and every damaged one gets a colour: a
// source without white shows an undefined pixel as white.
void TestFillGaps::shouldKeepKnownPixelsAndDefineEveryOther()
{
    QFETCH(QImage, mask);
    std::mt19937 random(5200);
    const QImage source = randomSource(random, mask.width(), mask.height(), RandomColours::OpaqueWithoutWhite);
    const QImage image = repair(source, mask);
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(mask.pixel(x, y)) != 255) {
                if (p != source.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("known pixel %1 changed from %2 to %3")
                                         .arg(where(x, y), colourName(source.pixel(x, y)), colourName(p))));
            } else if (p == 0xFFFFFFFFu || qAlpha(p) != 255) {
                QFAIL(qPrintable(QStringLiteral("damaged pixel %1 left undefined: %2").arg(where(x, y), colourName(p))));
            }
        }
    }
}

void TestFillGaps::shouldPullEmptyNodeFromTheCoarseNodesAroundIt_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<float>("red");
    QTest::addColumn<float>("green");
    QTest::addColumn<float>("blue");
    // The fine node (column, row) lies on coarse node (column / 2, row / 2)
    // where both are even, else halfway between two coarse nodes or amid
    // four; the answers are the means of the coarse nodes of the fixture
    // below, worked out by hand.
    QTest::newRow("on a coarse node") << 0 << 0 << 8.0f << 16.0f << 40.0f;
    QTest::newRow("odd column") << 1 << 0 << 16.0f << 32.0f << 20.0f;
    QTest::newRow("on the next coarse node") << 2 << 0 << 24.0f << 48.0f << 0.0f;
    QTest::newRow("odd row") << 0 << 1 << 24.0f << 8.0f << 60.0f;
    QTest::newRow("odd column and row") << 1 << 1 << 40.0f << 32.0f << 60.0f;
    QTest::newRow("odd row, last column") << 2 << 1 << 56.0f << 56.0f << 60.0f;
    QTest::newRow("odd column, last row") << 1 << 2 << 64.0f << 32.0f << 100.0f;
}

// The coarse-to-fine step of the push-pull on a filled 2 x 2 coarse grid
// whose four nodes all differ, so that reading any node for another shows.
void TestFillGaps::shouldPullEmptyNodeFromTheCoarseNodesAroundIt()
{
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(float, red);
    QFETCH(float, green);
    QFETCH(float, blue);
    using FTransformMath::Float4;
    // Row by row; lane 0, the weight sum, is what pull ignores.
    const std::vector<Float4> coarse = { Float4{ 1, 8, 16, 40 }, Float4{ 2, 24, 48, 0 },
                                         Float4{ 3, 40, 0, 80 }, Float4{ 4, 88, 64, 120 } };
    const Float4 pulled = GapFiller::pull(coarse, 2, column, row);
    // Means of small integers in quarters: exact, so compared to the bit.
    const Float4 expected = { 0.0f, red, green, blue };
    for (int lane = 0; lane < 4; ++lane) {
        QVERIFY2(pulled[lane] == expected[lane],
                 qPrintable(QStringLiteral("lane %1: %2, expected %3")
                                .arg(lane).arg(double(pulled[lane])).arg(double(expected[lane]))));
    }
}

// A row of three nodes, the middle one empty, its neighbours of other
// colours and weights: the middle one takes the mean of their components,
// and they keep their own.
void TestFillGaps::shouldFillEmptyNodeBetweenUnequalNeighbours()
{
    using FTransformMath::Float4;
    // Components 10, 20, 30 from weight 1; 50, 20, 0 from weight 2.
    std::vector<Float4> nodes = { Float4{ 1, 10, 20, 30 }, Float4{}, Float4{ 2, 100, 40, 0 } };
    GapFiller::fill(nodes, 3, 1);
    const Float4 expected[] = { Float4{ 1, 10, 20, 30 }, Float4{ 0, 30, 20, 15 },
                                Float4{ 2, 50, 20, 0 } };
    for (int i = 0; i < 3; ++i) {
        for (int lane = 0; lane < 4; ++lane) {
            QVERIFY2(nodes[i][lane] == expected[i][lane],
                     qPrintable(QStringLiteral("node %1, lane %2: %3, expected %4")
                                    .arg(i).arg(lane).arg(double(nodes[i][lane]))
                                    .arg(double(expected[i][lane]))));
        }
    }
}

QTEST_APPLESS_MAIN(TestFillGaps)
#include "tst_fillgaps.moc"
