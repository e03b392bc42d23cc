#include <QImage>
#include <QtTest>

#include <cmath>
#include <random>

#include "support/imagecompare.h"
#include "support/testimages.h"
#include "transform/sidebyside.h"
#include "transform/wavefill.h"

// The waves' blend on fixtures whose right answer is known: waves and
// stripes are what the model describes exactly, so a hole's brightness
// moves halfway to the truth from whatever the repair before it left; a
// plane comes through untouched; known pixels are never written;
// scattered samples are modelled too, more gently; and the middle of a hole
// wider than the window is left as the repair before left it.
class TestWaveFill : public QObject
{
    Q_OBJECT

private slots:
    void shouldMoveHalfwayToWaves_data();
    void shouldMoveHalfwayToWaves();
    void shouldKeepPlanesAndKnownPixels_data();
    void shouldKeepPlanesAndKnownPixels();
    void shouldModelScatteredSamples_data();
    void shouldModelScatteredSamples();
    void shouldFadeSampleBlocksIntoEachOther();
    void shouldLeaveWideHolesAlone();
    void shouldRepeatItsBitsAndStopWhenAsked();
};

namespace {

// Grey stripes: waves of the given angles (of their crests, in degrees)
// and periods summed, on a slope of `slope` levels a pixel along x.
QImage waves(const QSize &size, const QVector<QPointF> &anglePeriods, double slope = 0)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            double value = 128 + slope * (x - size.width() / 2);
            for (const QPointF &wave : anglePeriods) {
                const double radians = wave.x() * M_PI / 180;
                value += 60 / anglePeriods.size()
                    * std::sin(2 * M_PI * (x * std::cos(radians) + y * std::sin(radians)) / wave.y());
            }
            const int level = int(std::lround(value));
            image.setPixel(x, y, qRgb(level, level, level));
        }
    }
    return image;
}

// The damaged pixels set to one grey, a poor first guess.
QImage guessed(const QImage &image, const QImage &mask, int grey)
{
    QImage result = image.copy();
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            if (qAlpha(mask.pixel(x, y)) == 255)
                result.setPixel(x, y, qRgb(grey, grey, grey));
        }
    }
    return result;
}

// The RMS error of the green channel over the damaged pixels.
double damageError(const QImage &image, const QImage &original, const QImage &mask)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(mask.pixel(x, y)) != 255)
                continue;
            const double d = qGreen(image.pixel(x, y)) - qGreen(original.pixel(x, y));
            sum += d * d;
            ++count;
        }
    }
    return count ? std::sqrt(sum / count) : 0;
}

} // namespace

void TestWaveFill::shouldMoveHalfwayToWaves_data()
{
    QTest::addColumn<QVector<QPointF>>("anglePeriods");
    QTest::addColumn<double>("slope");
    QTest::addColumn<QVector<QRect>>("damage");

    const QVector<QRect> blotch{ QRect(50, 40, 24, 24) };
    QTest::newRow("upright stripes, a blotch of 24") << QVector<QPointF>{ { 0, 7 } } << 0.0 << blotch;
    QTest::newRow("slanted stripes, a blotch of 24") << QVector<QPointF>{ { 30, 9 } } << 0.0 << blotch;
    QTest::newRow("two crossing waves, a blotch of 24") << QVector<QPointF>{ { 20, 11 }, { 110, 6 } } << 0.0 << blotch;
    QTest::newRow("stripes on a slope, a blotch of 24") << QVector<QPointF>{ { 45, 8 } } << 0.5 << blotch;
    QTest::newRow("slanted stripes, a band and a column")
        << QVector<QPointF>{ { 60, 5 } } << 0.0 << QVector<QRect>{ QRect(0, 30, 128, 6), QRect(90, 0, 4, 100) };
    QTest::newRow("upright stripes, a blotch in the corner") << QVector<QPointF>{ { 0, 7 } } << 0.0
                                                             << QVector<QRect>{ QRect(0, 0, 20, 20) };
    // Thin damage, modelled from a smaller window
    QTest::newRow("two crossing waves, lines 2 wide")
        << QVector<QPointF>{ { 20, 11 }, { 110, 6 } } << 0.0
        << QVector<QRect>{ QRect(0, 20, 128, 2), QRect(0, 61, 128, 2), QRect(37, 0, 2, 100), QRect(99, 0, 2, 100) };
    QTest::newRow("stripes on a slope, scanlines 3 high")
        << QVector<QPointF>{ { 75, 9 } } << 0.5
        << QVector<QRect>{ QRect(0, 7, 128, 3), QRect(0, 33, 128, 1), QRect(0, 50, 128, 3), QRect(0, 88, 128, 2) };
}

// The model is exact for waves, so it takes a flat first guess halfway to
// the truth: within rounding and the little the few hundred waves miss.
void TestWaveFill::shouldMoveHalfwayToWaves()
{
    QFETCH(QVector<QPointF>, anglePeriods);
    QFETCH(double, slope);
    QFETCH(QVector<QRect>, damage);
    const QSize size(128, 100);
    const QImage original = waves(size, anglePeriods, slope);
    const QImage mask = rectangleMask(size, damage);
    QImage image = guessed(original, mask, 128);
    const double before = damageError(image, original, mask);
    QVERIFY(before > 20);
    QVERIFY(WaveFill::blend(&image, mask));
    const double after = damageError(image, original, mask);
    QVERIFY2(after <= 0.5 * before + 1.5,
             qPrintable(QStringLiteral("RMS error %1 from %2; halfway is %3").arg(after).arg(before).arg(before / 2)));
}

void TestWaveFill::shouldKeepPlanesAndKnownPixels_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<double>("knownShare"); // of a random mask; 0 for a column 20 wide

    QTest::newRow("constant, a column") << "constant" << 0.0;
    QTest::newRow("ramp, a column") << "ramp" << 0.0;
    QTest::newRow("ramp, 30 % damaged") << "ramp" << 0.7;
    QTest::newRow("noise, 30 % damaged") << "noise" << 0.7;
    QTest::newRow("ramp, 95 % damaged") << "ramp" << 0.05;
}

// Started from the right answer, a plane stays within a level: the waves
// model what is left once the plane is taken away, which is nothing. Known
// pixels keep their bits whatever the image.
void TestWaveFill::shouldKeepPlanesAndKnownPixels()
{
    QFETCH(QString, fixture);
    QFETCH(double, knownShare);
    const QSize size(112, 80);
    std::mt19937 random(7);
    QImage original(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (fixture == QLatin1String("constant"))
                original.setPixel(x, y, qRgb(90, 140, 200));
            else if (fixture == QLatin1String("ramp"))
                original.setPixel(x, y, qRgb(20 + 2 * x, 30 + 2 * y, 10 + x + y));
            else
                original.setPixel(x, y, qRgb(int(random() % 256), int(random() % 256), int(random() % 256)));
        }
    }
    const QImage mask = knownShare > 0 ? randomMask(random, size.width(), size.height(), knownShare, MaskNoise::None)
                                       : rectangleMask(size, { QRect(46, 0, 20, size.height()) });
    QImage image = original.copy();
    QVERIFY(WaveFill::blend(&image, mask));
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (qAlpha(mask.pixel(x, y)) != 255 && image.pixel(x, y) != original.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("known pixel (%1, %2) changed").arg(x).arg(y)));
        }
    }
    if (fixture != QLatin1String("noise"))
        QVERIFY2(largestChannelError(image, original) <= 1,
                 qPrintable(QStringLiteral("largest error %1 levels").arg(largestChannelError(image, original))));
}

void TestWaveFill::shouldModelScatteredSamples_data()
{
    QTest::addColumn<double>("knownShare");
    QTest::addColumn<double>("bound"); // of the RMS error after, against before

    // The model's share among samples is 0.6: 0.4 would be exact.
    QTest::newRow("10 % known") << 0.10 << 0.45;
    QTest::newRow("5 % known") << 0.05 << 0.5;
    QTest::newRow("2 % known") << 0.02 << 0.65;
}

// Stripes kept at a few random pixels: the waves through the samples take
// a flat guess towards the stripes by the model's share.
void TestWaveFill::shouldModelScatteredSamples()
{
    QFETCH(double, knownShare);
    QFETCH(double, bound);
    const QSize size(128, 128);
    std::mt19937 random(3);
    const QImage original = waves(size, { { 30, 12 } });
    const QImage mask = randomMask(random, size.width(), size.height(), knownShare, MaskNoise::None);
    QImage image = guessed(original, mask, 128);
    const double before = damageError(image, original, mask);
    QVERIFY(WaveFill::blend(&image, mask));
    const double after = damageError(image, original, mask);
    QVERIFY2(after <= bound * before,
             qPrintable(QStringLiteral("RMS error %1 from %2").arg(after).arg(before)));

    // Summed in turns, the same bits again; stopped, the samples all keep
    // the guess.
    QImage again = guessed(original, mask, 128);
    QVERIFY(WaveFill::blend(&again, mask));
    QCOMPARE(again, image);
    QImage stopped = guessed(original, mask, 128);
    QVERIFY(!WaveFill::blend(&stopped, mask, [](qint64 done, qint64) { return done < 10; }));
    QCOMPARE(stopped, guessed(original, mask, 128));
}

// A slow wave among samples: the step between two columns on either side
// of a block's edge is no larger than between two columns within a block.
void TestWaveFill::shouldFadeSampleBlocksIntoEachOther()
{
    const QSize size(160, 160);
    std::mt19937 random(5);
    const QImage original = waves(size, { { 20, 70 } });
    const QImage mask = randomMask(random, size.width(), size.height(), 0.02, MaskNoise::None);
    QImage image = guessed(original, mask, 128);
    QVERIFY(WaveFill::blend(&image, mask));
    double across = 0;
    double within = 0;
    int acrossCount = 0;
    int withinCount = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 1; x < size.width(); ++x) {
            if (qAlpha(mask.pixel(x, y)) != 255 || qAlpha(mask.pixel(x - 1, y)) != 255)
                continue;
            const double step = std::abs(qGreen(image.pixel(x, y)) - qGreen(image.pixel(x - 1, y)));
            (x % 16 == 0 ? across : within) += step;
            ++(x % 16 == 0 ? acrossCount : withinCount);
        }
    }
    across /= acrossCount;
    within /= withinCount;
    QVERIFY2(across <= 1.3 * within,
             qPrintable(QStringLiteral("mean step %1 across the blocks' edges, %2 within").arg(across).arg(within)));
}

// In a hole much wider than the window, the blocks whose windows are
// mostly hole keep what the repair before gave them, stray known pixels
// there or not; only those near the rim are modelled.
void TestWaveFill::shouldLeaveWideHolesAlone()
{
    const QSize size(128, 128);
    const QImage original = waves(size, { { 30, 12 } });
    QImage mask = rectangleMask(size, { QRect(18, 18, 92, 92) });
    // and a few stray pixels known in it, far apart
    const QVector<QPoint> strays{ { 40, 40 }, { 70, 52 }, { 55, 75 }, { 85, 85 } };
    for (const QPoint &stray : strays)
        mask.setPixel(stray, qRgba(0, 0, 0, 0));
    QImage image = guessed(original, mask, 128);
    QVERIFY(WaveFill::blend(&image, mask));
    int kept = 0;
    int modelled = 0;
    for (int y = 18; y < 110; ++y) {
        for (int x = 18; x < 110; ++x) {
            if (qAlpha(mask.pixel(x, y)) != 255)
                continue;
            const bool middle = QRect(48, 48, 32, 32).contains(x, y);
            const bool guess = image.pixel(x, y) == qRgb(128, 128, 128);
            kept += middle && guess ? 1 : 0;
            modelled += !middle && !guess ? 1 : 0;
        }
    }
    QCOMPARE(kept, 32 * 32 - 2); // two strays lie in the middle
    QVERIFY2(modelled > 500, qPrintable(QStringLiteral("%1 pixels near the rim modelled").arg(modelled)));
}

void TestWaveFill::shouldRepeatItsBitsAndStopWhenAsked()
{
    const QSize size(400, 300);
    const QImage original = waves(size, { { 30, 9 }, { 100, 13 } });
    QVector<QRect> damage;
    for (int x = 10; x < size.width(); x += 40)
        damage << QRect(x, 0, 3, size.height());
    const QImage mask = rectangleMask(size, damage);

    QImage first = guessed(original, mask, 0);
    QImage second = first.copy();
    QImage alone = first.copy();
    QVERIFY(WaveFill::blend(&first, mask));
    QVERIFY(WaveFill::blend(&second, mask));
    QCOMPARE(first, second);
    // The same bits on one thread as on every core.
    {
        SideBySide::setMaximumThreads(1);
        const auto everyCore = qScopeGuard([] { SideBySide::setMaximumThreads(0); });
        QVERIFY(WaveFill::blend(&alone, mask));
    }
    QCOMPARE(alone, first);

    // Blocks not yet modelled when the blend stops keep the guess.
    const auto untouched = [&mask](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(mask.pixel(x, y)) == 255 && qGreen(image.pixel(x, y)) == 0 ? 1 : 0;
        }
        return count;
    };
    QImage stopped = guessed(original, mask, 0);
    qint64 blocks = 0;
    QVERIFY(!WaveFill::blend(&stopped, mask, [&](qint64 done, qint64 total) {
        blocks = total;
        return done < 3;
    }));
    QVERIFY(blocks > 100);
    QVERIFY2(untouched(stopped) > untouched(first) + 3000,
             qPrintable(QStringLiteral("%1 pixels kept the guess after stopping, %2 after the whole blend")
                            .arg(untouched(stopped)).arg(untouched(first))));
}

QTEST_GUILESS_MAIN(TestWaveFill)
#include "tst_wavefill.moc"
