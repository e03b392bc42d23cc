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

} // namespace

void TestSmoothRepair::shouldCarryRampAcrossGap_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QVector<QRect>>("damage");

    const QSize size(96, 64);
    for (int width : { 1, 2, 4, 5, 9, 14, 20 }) {
        QTest::addRow("column %d wide", width) << size << QVector<QRect>{ QRect(40, 0, width, size.height()) };
        QTest::addRow("row %d high", width) << size << QVector<QRect>{ QRect(0, 30, size.width(), width) };
    }
    QTest::newRow("hole of 25") << size << QVector<QRect>{ QRect(30, 20, 25, 25) };
    QTest::newRow("grid") << size << QVector<QRect>{ QRect(10, 0, 2, 64), QRect(50, 0, 3, 64), QRect(0, 12, 96, 2),
                                                     QRect(0, 40, 96, 3) };
    QTest::newRow("corner and edges") << size << QVector<QRect>{ QRect(0, 0, 12, 9), QRect(90, 20, 6, 30),
                                                                 QRect(30, 58, 40, 6) };
}

// A plane bends nowhere, so it is its own smoothest continuation: across
// every gap the ramp comes back within rounding.
void TestSmoothRepair::shouldCarryRampAcrossGap()
{
    QFETCH(QSize, size);
    QFETCH(QVector<QRect>, damage);
    const QImage original = ramp(size, 2.0);
    const QImage mask = rectangleMask(size, damage);
    QImage image = damaged(original, mask);
    QVERIFY(BiharmonicFill::fill(&image, mask));
    QVERIFY2(largestChannelError(image, original) <= 1,
             qPrintable(QStringLiteral("largest error %1 levels").arg(largestChannelError(image, original))));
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
    QImage image = damaged(original, mask);
    QVERIFY(BiharmonicFill::fill(&image, mask));
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (constant || qAlpha(mask.pixel(x, y)) != 255)
                QCOMPARE(image.pixel(x, y), original.pixel(x, y));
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

QTEST_GUILESS_MAIN(TestSmoothRepair)
#include "tst_smoothrepair.moc"
