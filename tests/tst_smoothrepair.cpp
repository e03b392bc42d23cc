#include <QImage>
#include <QtTest>

#include <random>

#include "support/imagecompare.h"
#include "support/testimages.h"
#include "transform/biharmonicfill.h"

// The smooth repair on fixtures whose right answer is known: the smoothest
// surface through a plane is that plane, so ramps and constants come back
// across any gap; the known pixels are never touched; and every missing
// pixel gets a value whenever one pixel is known.
class TestSmoothRepair : public QObject
{
    Q_OBJECT

private slots:
    void shouldCarryRampAcrossGap_data();
    void shouldCarryRampAcrossGap();
    void shouldKeepConstantAndKnownPixels_data();
    void shouldKeepConstantAndKnownPixels();
    void shouldFillFromSingleKnownPixel_data();
    void shouldFillFromSingleKnownPixel();
    void shouldRefuseMaskWithoutKnownPixel();
    void shouldRepeatItsBitsAndStopWhenAsked();
    void shouldSolveDistantDamageAlike();
    void shouldCarryTextureIntoDamage_data();
    void shouldCarryTextureIntoDamage();
};

namespace {

// Red rises by `slope` a pixel along x, green along y, blue along both.
QImage ramp(const QSize &size, double slope)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(int(std::lround(20 + slope * x)), int(std::lround(30 + slope * y)),
                                      int(std::lround(10 + slope * 0.5 * (x + y)))));
    }
    return image;
}

// The damaged pixels painted black, as a photo whose damage is unknown.
QImage damaged(const QImage &image, const QImage &mask)
{
    QImage result = image.copy();
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            if (qAlpha(mask.pixel(x, y)) == 255)
                result.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    return result;
}

} // namespace

void TestSmoothRepair::shouldCarryRampAcrossGap_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("slope");
    QTest::addColumn<QVector<QRect>>("damage");

    const QSize size(96, 64);
    for (int width : { 1, 2, 4, 5, 9, 14, 20 }) {
        QTest::addRow("column %d wide", width) << size << 2.0 << QVector<QRect>{ QRect(40, 0, width, size.height()) };
        QTest::addRow("row %d high", width) << size << 2.0 << QVector<QRect>{ QRect(0, 30, size.width(), width) };
    }
    QTest::newRow("hole of 25") << size << 2.0 << QVector<QRect>{ QRect(30, 20, 25, 25) };
    QTest::newRow("grid") << size << 2.0
                          << QVector<QRect>{ QRect(10, 0, 2, 64), QRect(50, 0, 3, 64), QRect(0, 12, 96, 2),
                                             QRect(0, 40, 96, 3) };
    QTest::newRow("corner and edges") << size << 2.0
                                      << QVector<QRect>{ QRect(0, 0, 12, 9), QRect(90, 20, 6, 30),
                                                         QRect(30, 58, 40, 6) };
    // Damage far apart is solved in separate pieces, each with the known
    // pixels around it; every piece must be written back whole, also across
    // the borders of the pieces' tiles.
    QTest::newRow("spots far apart") << QSize(200, 150) << 1.0
                                     << QVector<QRect>{ QRect(10, 10, 5, 5), QRect(150, 100, 8, 3),
                                                        QRect(100, 20, 2, 40), QRect(60, 126, 9, 9) };
    // A spot inside a ring of damage lies in the ring's rectangle but is a
    // piece of its own.
    QTest::newRow("spot inside a ring") << QSize(256, 256) << 0.8
                                        << QVector<QRect>{ QRect(10, 10, 236, 3), QRect(10, 243, 236, 3),
                                                           QRect(10, 10, 3, 236), QRect(243, 10, 3, 236),
                                                           QRect(118, 118, 10, 10) };
    // Far wider than the known ring that a piece keeps around it.
    QTest::newRow("hole of 70 by 50") << QSize(200, 150) << 1.0 << QVector<QRect>{ QRect(60, 40, 70, 50) };
}

// A plane bends nowhere, so it is its own smoothest continuation: across
// every gap the ramp comes back within rounding. A plane is its own
// texture too: what its neighbours predict.
void TestSmoothRepair::shouldCarryRampAcrossGap()
{
    QFETCH(QSize, size);
    QFETCH(double, slope);
    QFETCH(QVector<QRect>, damage);
    const QImage original = ramp(size, slope);
    const QImage mask = rectangleMask(size, damage);
    for (const auto texture : { BiharmonicFill::Texture::Ignore, BiharmonicFill::Texture::Follow }) {
        QImage image = damaged(original, mask);
        QVERIFY(BiharmonicFill::fill(&image, mask, {}, texture));
        QVERIFY2(largestChannelError(image, original) <= 1,
                 qPrintable(QStringLiteral("largest error %1 levels, texture %2")
                                .arg(largestChannelError(image, original))
                                .arg(texture == BiharmonicFill::Texture::Follow)));
    }
}

void TestSmoothRepair::shouldKeepConstantAndKnownPixels_data()
{
    QTest::addColumn<double>("damagedShare");
    QTest::addColumn<bool>("constant");

    QTest::newRow("constant, 10 % damaged") << 0.1 << true;
    QTest::newRow("constant, 99 % damaged") << 0.99 << true;
    QTest::newRow("noise, 30 % damaged") << 0.3 << false;
    QTest::newRow("noise, 95 % damaged") << 0.95 << false;
}

// A constant stays that constant; on noise, whatever the damaged pixels
// become, every known pixel keeps its bits.
void TestSmoothRepair::shouldKeepConstantAndKnownPixels()
{
    QFETCH(double, damagedShare);
    QFETCH(bool, constant);
    std::mt19937 random(7);
    const QSize size(70, 45);
    QImage original(size, QImage::Format_ARGB32);
    QImage mask(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            original.setPixel(x, y, constant ? qRgb(90, 160, 30)
                                             : qRgb(int(random() % 256), int(random() % 256), int(random() % 256)));
            mask.setPixel(x, y, std::uniform_real_distribution<double>(0, 1)(random) < damagedShare ? 0xFF000000u : 0u);
        }
    }
    for (const auto texture : { BiharmonicFill::Texture::Ignore, BiharmonicFill::Texture::Follow }) {
        QImage image = damaged(original, mask);
        QVERIFY(BiharmonicFill::fill(&image, mask, {}, texture));
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                if (constant || qAlpha(mask.pixel(x, y)) != 255)
                    QCOMPARE(image.pixel(x, y), original.pixel(x, y));
            }
        }
    }
}

void TestSmoothRepair::shouldFillFromSingleKnownPixel_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("known");

    QTest::newRow("corner") << QSize(40, 30) << QPoint(0, 0);
    QTest::newRow("middle") << QSize(40, 30) << QPoint(20, 11);
    QTest::newRow("one row") << QSize(33, 1) << QPoint(30, 0);
    QTest::newRow("one column") << QSize(1, 17) << QPoint(0, 3);
    QTest::newRow("two by two") << QSize(2, 2) << QPoint(1, 1);
}

// One known pixel is all there is to go on: every pixel takes its colour,
// none is left undefined.
void TestSmoothRepair::shouldFillFromSingleKnownPixel()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, known);
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(0xFF000000u);
    mask.setPixel(known, 0u);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(qRgb(255, 255, 255));
    image.setPixel(known, qRgb(12, 200, 99));
    QVERIFY(BiharmonicFill::fill(&image, mask));
    QImage expected(size, QImage::Format_ARGB32);
    expected.fill(qRgb(12, 200, 99));
    COMPARE_IMAGES(image, expected);
}

void TestSmoothRepair::shouldRefuseMaskWithoutKnownPixel()
{
    QImage mask(8, 6, QImage::Format_ARGB32);
    mask.fill(0xFF000000u);
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(qRgb(1, 2, 3));
    const QImage before = image.copy();
    QVERIFY(!BiharmonicFill::fill(&image, mask));
    COMPARE_IMAGES(image, before);
}

void TestSmoothRepair::shouldRepeatItsBitsAndStopWhenAsked()
{
    const QSize size(120, 80);
    std::mt19937 random(3);
    QImage original(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            original.setPixel(x, y, qRgb(int(random() % 256), x * 2, y * 3));
    }
    const QImage mask = rectangleMask(size, { QRect(5, 10, 100, 3), QRect(60, 0, 4, 80), QRect(20, 40, 30, 25) });
    QImage first = damaged(original, mask);
    QImage second = first.copy();
    QVERIFY(BiharmonicFill::fill(&first, mask));
    QVERIFY(BiharmonicFill::fill(&second, mask));
    COMPARE_IMAGES(first, second);

    // Told to stop at the first report, it says so.
    QImage stopped = damaged(original, mask);
    int reports = 0;
    QVERIFY(!BiharmonicFill::fill(&stopped, mask, [&reports](qint64, qint64) {
        ++reports;
        return false;
    }));
    QCOMPARE(reports, 1);
}

// Damage far apart is solved piece by piece, on several threads when there
// is enough of it: each hole must come out with the bits it gets alone.
void TestSmoothRepair::shouldSolveDistantDamageAlike()
{
    const QSize size(420, 300);
    std::mt19937 random(11);
    QImage original(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            original.setPixel(x, y, qRgb(int(random() % 64) + x / 2, y / 2, int(random() % 256)));
    }
    const QVector<QRect> holes = { QRect(20, 30, 110, 100), QRect(280, 170, 120, 110), QRect(300, 10, 90, 3) };
    const QImage allMask = rectangleMask(size, holes);
    QImage all = damaged(original, allMask);
    QVERIFY(BiharmonicFill::fill(&all, allMask));
    for (const QRect &hole : holes) {
        const QImage mask = rectangleMask(size, { hole });
        QImage alone = damaged(original, mask);
        QVERIFY(BiharmonicFill::fill(&alone, mask));
        COMPARE_IMAGES(all.copy(hole), alone.copy(hole));
    }
}

void TestSmoothRepair::shouldCarryTextureIntoDamage_data()
{
    QTest::addColumn<double>("angle"); // of the stripes' crests, in degrees
    QTest::addColumn<double>("period"); // in pixels
    QTest::addColumn<QRect>("damage");

    QTest::newRow("upright stripes, a band across them") << 0.0 << 6.0 << QRect(0, 40, 160, 7);
    QTest::newRow("slanted stripes, a column") << 30.0 << 5.0 << QRect(70, 0, 6, 100);
    QTest::newRow("fine slanted stripes, a blotch") << 60.0 << 4.0 << QRect(60, 35, 12, 12);
    // Damage at the photo's edge, where the bending energy has fewer terms:
    // there relaxation must still settle, not run away.
    QTest::newRow("upright stripes, a band along the top") << 0.0 << 6.0 << QRect(0, 0, 160, 6);
    QTest::newRow("slanted stripes, a corner") << 30.0 << 5.0 << QRect(0, 86, 14, 14);
    QTest::newRow("fine slanted stripes, a column at the right") << 60.0 << 4.0 << QRect(155, 0, 5, 100);
}

// Stripes across a gap: the smoothest surface flattens them to their mean,
// the texture carries them on. The texture's repair must be clearly closer.
void TestSmoothRepair::shouldCarryTextureIntoDamage()
{
    QFETCH(double, angle);
    QFETCH(double, period);
    QFETCH(QRect, damage);
    const QSize size(160, 100);
    const double radians = angle * M_PI / 180;
    QImage original(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const double wave = std::sin(2 * M_PI * (x * std::cos(radians) + y * std::sin(radians)) / period);
            original.setPixel(x, y, qRgb(int(std::lround(128 + 90 * wave)), int(std::lround(100 - 60 * wave)), 70));
        }
    }
    const QImage mask = rectangleMask(size, { damage });
    const auto error = [&](BiharmonicFill::Texture texture) {
        QImage image = damaged(original, mask);
        if (!BiharmonicFill::fill(&image, mask, {}, texture))
            return -1.0;
        double sum = 0;
        for (int y = damage.top(); y <= damage.bottom(); ++y) {
            for (int x = damage.left(); x <= damage.right(); ++x) {
                const double d = qRed(image.pixel(x, y)) - qRed(original.pixel(x, y));
                sum += d * d;
            }
        }
        return std::sqrt(sum / (damage.width() * damage.height()));
    };
    const double smooth = error(BiharmonicFill::Texture::Ignore);
    const double texture = error(BiharmonicFill::Texture::Follow);
    QVERIFY(smooth >= 0 && texture >= 0);
    QVERIFY2(texture < smooth * 0.75, qPrintable(QStringLiteral("RMS error %1 with the texture, %2 without")
                                                  .arg(texture).arg(smooth)));
}

QTEST_GUILESS_MAIN(TestSmoothRepair)
#include "tst_smoothrepair.moc"
