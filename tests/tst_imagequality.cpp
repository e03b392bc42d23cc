/*
 * Checks the ImageQuality functions on small images whose results can be worked out by hand. The
 * tests paint images in one colour or a simple pattern, change single pixels, mark pixels in a
 * mask and compare PSNR, SSIM and pixel counts with the expected figures. A null mask stands for
 * the whole image. The test functions share no changing state, so their order does not matter; a
 * function ending in _data supplies the rows for the test of the same name.
 */
#include <QImage>
#include <QtTest>

#include <cmath>

#include "transform/imagequality.h"

namespace {

QImage filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The two mask values differ in alpha alone: both are black, one opaque, one fully transparent. A
// mask has to keep its alpha channel, or damaged and known pixels become the same.
const QRgb damaged = 0xFF000000u;
const QRgb known = 0x00000000u;

} // namespace

class TestImageQuality : public QObject
{
    Q_OBJECT

private slots:
    void shouldMeasurePsnrOverDamagedPixels_data();
    void shouldMeasurePsnrOverDamagedPixels();
    void shouldGiveInfinitePsnrForIdenticalDamagedPixels();
    void shouldGiveNanWithNothingToMeasure_data();
    void shouldGiveNanWithNothingToMeasure();
    void shouldMeasureSsimOfFlatWindows();
    void shouldGiveSsimOneForIdenticalImages();
    void shouldCountUndefinedPixels();
};

void TestImageQuality::shouldMeasurePsnrOverDamagedPixels_data()
{
    QTest::addColumn<QRgb>("repaired");
    QTest::addColumn<bool>("damageBoth");
    QTest::addColumn<double>("psnr");

    // Reference: two pixels (100, 100, 100); the first is damaged, the
    // second too where damageBoth, and the second of the repaired image is
    // always (0, 0, 0), so it only counts when damaged.
    // One channel off by 10: MSE = 100 / 3, PSNR = 10 log10(65025 * 3 / 100)
    // = 32.90202.
    QTest::newRow("red off by 10") << qRgb(110, 100, 100) << false << 32.9020;
    // All three off by 1: MSE = 1, PSNR = 10 log10(65025).
    QTest::newRow("all off by 1") << qRgb(99, 101, 99) << false << 48.1308;
    // Both damaged, second pixel off by 100 in every channel:
    // MSE = (0 + 3 * 10000) / 6 = 5000, PSNR = 10 log10(65025 / 5000).
    QTest::newRow("both damaged") << qRgb(100, 100, 100) << true << 11.1411;
}

void TestImageQuality::shouldMeasurePsnrOverDamagedPixels()
{
    QFETCH(QRgb, repaired);
    QFETCH(bool, damageBoth);
    QFETCH(double, psnr);

    const QImage reference = filled(2, 1, qRgb(100, 100, 100));
    QImage image = filled(2, 1, qRgb(0, 0, 0));
    image.setPixel(0, 0, repaired);
    QImage mask = filled(2, 1, known);
    mask.setPixel(0, 0, damaged);
    if (damageBoth)
        mask.setPixel(1, 0, damaged);
    // The rows are rounded to four decimals, hence the tolerance: 32.90202 against 32.9020 is off
    // by 0.00002.
    QVERIFY2(std::abs(ImageQuality::psnr(image, reference, mask) - psnr) < 1e-4,
             qPrintable(QString::number(ImageQuality::psnr(image, reference, mask), 'f', 6)));
}

void TestImageQuality::shouldGiveInfinitePsnrForIdenticalDamagedPixels()
{
    const QImage reference = filled(3, 2, qRgb(1, 2, 3));
    QImage image = reference.copy();
    image.setPixel(2, 1, qRgb(200, 200, 200)); // differs only where known
    QImage mask = filled(3, 2, damaged);
    mask.setPixel(2, 1, known);
    const double psnr = ImageQuality::psnr(image, reference, mask);
    // No error among the damaged pixels makes the MSE 0 and the ratio unbounded. The sign is
    // checked as well, since isinf() also accepts minus infinity.
    QVERIFY(std::isinf(psnr) && psnr > 0);
    // Alpha is no colour.
    QImage transparent = reference.convertToFormat(QImage::Format_ARGB32);
    transparent.setPixel(0, 0, qRgba(1, 2, 3, 7));
    QVERIFY(std::isinf(ImageQuality::psnr(transparent, reference, QImage())));
}

void TestImageQuality::shouldGiveNanWithNothingToMeasure_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QImage>("mask");
    QTest::newRow("nothing damaged") << filled(3, 2, 0) << filled(3, 2, known);
    // 2 x 3 and 3 x 2 both hold six pixels, so comparing pixel counts would not catch this row;
    // width and height have to match one by one.
    QTest::newRow("image of another size") << filled(2, 3, 0) << filled(3, 2, damaged);
    QTest::newRow("mask of another size") << filled(3, 2, 0) << filled(4, 2, damaged);
    QTest::newRow("null image") << QImage() << QImage();
}

void TestImageQuality::shouldGiveNanWithNothingToMeasure()
{
    QFETCH(QImage, image);
    QFETCH(QImage, mask);
    const QImage reference = filled(3, 2, qRgb(5, 5, 5));
    // isnan() is needed here, as NaN compares unequal even to itself.
    QVERIFY(std::isnan(ImageQuality::psnr(image, reference, mask)));
    QVERIFY(std::isnan(ImageQuality::ssim(image, reference, mask)));
}

// 1 x 1 images: the window is one pixel, so both variances and the
// covariance are 0 and SSIM = (2ab + C1) / (a^2 + b^2 + C1) per channel,
// C1 = 6.5025. Channels 100/100, 100/50, 0/0: (1 + 10006.5025 / 12506.5025
// + 1) / 3.
void TestImageQuality::shouldMeasureSsimOfFlatWindows()
{
    const QImage reference = filled(1, 1, qRgb(100, 100, 0));
    const QImage image = filled(1, 1, qRgb(100, 50, 0));
    // The middle channel has 2 * 100 * 50 + 6.5025 above and 100 * 100 + 50 * 50 + 6.5025 below,
    // about 0.8001. In the 0/0 channel only C1 is left on both sides, which gives 1. The mean is
    // about 0.93337.
    const double expected = (1.0 + 10006.5025 / 12506.5025 + 1.0) / 3.0;
    const double ssim = ImageQuality::ssim(image, reference, QImage());
    QVERIFY2(std::abs(ssim - expected) < 1e-9, qPrintable(QString::number(ssim, 'f', 9)));
}

void TestImageQuality::shouldGiveSsimOneForIdenticalImages()
{
    QImage image(20, 15, QImage::Format_ARGB32);
    // The factors keep each channel within a byte: 19 * 12 = 228, 14 * 17 = 238, and x ^ y is at
    // most 31, giving 248.
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 20; ++x)
            image.setPixel(x, y, qRgb(x * 12, y * 17, (x ^ y) * 8));
    }
    QCOMPARE(ImageQuality::ssim(image, image, QImage()), 1.0);
    QImage other = image.copy();
    // The pixel was (120, 119, 104). One changed pixel among 300 has to be enough to bring the
    // result below 1.
    other.setPixel(10, 7, qRgb(0, 255, 0));
    QVERIFY(ImageQuality::ssim(other, image, QImage()) < 1.0);
}

void TestImageQuality::shouldCountUndefinedPixels()
{
    QImage image = filled(4, 3, qRgb(10, 10, 10));
    image.setPixel(0, 0, 0xFFFFFFFFu);
    image.setPixel(3, 2, 0xFFFFFFFFu);
    image.setPixel(1, 1, 0x00FFFFFFu); // transparent white is no marker
    QCOMPARE(ImageQuality::undefinedPixels(image), qint64(2));
    QImage mask = filled(4, 3, known);
    mask.setPixel(3, 2, damaged);
    mask.setPixel(2, 2, damaged);
    // Only (3, 2) is both a marker and damaged: (0, 0) is a marker but known, (2, 2) is damaged
    // but holds a colour.
    QCOMPARE(ImageQuality::undefinedPixels(image, mask), qint64(1));
    QCOMPARE(ImageQuality::damagedPixels(mask, mask.size()), qint64(2));
    // A null mask has no size of its own, so the count comes from the size passed in: 4 * 3 = 12.
    QCOMPARE(ImageQuality::damagedPixels(QImage(), QSize(4, 3)), qint64(12));
}

QTEST_APPLESS_MAIN(TestImageQuality)
#include "tst_imagequality.moc"
