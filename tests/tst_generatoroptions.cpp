#include <QImage>
#include <QtTest>

#include <cmath>
#include <random>

#include "support/imagecompare.h"
#include "generator/imagechoices.h"
#include "generator/imagegenerator.h"
#include "generator/inputpoint.h"
#include "generator/repairsettings.h"
#include "transform/ftransformation.h"
#include "transform/shaperegistry.h"

namespace {

// A canvas whose points sit where the test puts them: the generator draws
// its own from the clock.
void placePoints(ImageGenerator &generator, int width, int height,
                 const QList<InputPoint> &points)
{
    generator.createInputImage(width, height, 0, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    *generator.getInputPoints() = points;
    generator.rebuildInputImage();
}

QList<InputPoint> everyPixel(int width, int height, QRgb colour)
{
    QList<InputPoint> points;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            points.append(InputPoint{ x, y, qRed(colour), qGreen(colour), qBlue(colour) });
    }
    return points;
}

QList<InputPoint> randomPoints(quint32 seed, int width, int height, int count)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> column(0, width - 1);
    std::uniform_int_distribution<int> row(0, height - 1);
    std::uniform_int_distribution<int> channel(0, 250);
    QList<InputPoint> points;
    for (int i = 0; i < count; ++i)
        points.append(InputPoint{ column(random), row(random), channel(random), channel(random),
                                  channel(random) });
    return points;
}

// A photo with no channel above 250, and with `white` pure white pixels
// on top, in a block at its top left.
QImage photoWithWhite(int width, int height, int white)
{
    QImage photo(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            photo.setPixel(x, y, qRgb(x * 7 % 251, y * 13 % 251, (x + y) * 5 % 251));
    }
    for (int i = 0; i < white; ++i)
        photo.setPixel(i % width, i / width, qRgb(255, 255, 255));
    return photo;
}

int whitePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == 0xFFFFFFFFu;
    }
    return count;
}

} // namespace

class TestGeneratorOptions : public QObject
{
    Q_OBJECT

private slots:
    void shouldStartWithLinearShapeAndGapsLeft();
    void shouldReconstructWithTheChosenShape();
    void shouldFillEveryGapOfOutputAndFinal_data();
    void shouldFillEveryGapOfOutputAndFinal();
    void shouldMeasureFinalAgainstOutputOverDamagedPixels();
    void shouldRefuseRepairWithoutAnyKnownPixel_data();
    void shouldRefuseRepairWithoutAnyKnownPixel();
    void shouldStillBuildSyntheticCanvasWithoutKnownPixel();
    void shouldCountOutputPixelsLeftUndefined_data();
    void shouldCountOutputPixelsLeftUndefined();
    void shouldCountRepairedPixelsLeftUndefinedNotWhiteOnes_data();
    void shouldCountRepairedPixelsLeftUndefinedNotWhiteOnes();
    void shouldTakeTheRepairMethodAsAWhole_data();
    void shouldTakeTheRepairMethodAsAWhole();
};

void TestGeneratorOptions::shouldStartWithLinearShapeAndGapsLeft()
{
    ImageGenerator generator;
    QCOMPARE(generator.getShape(), int(ShapeRegistry::Linear));
    QCOMPARE(generator.getFillGaps(), false);
    generator.setShape(ShapeRegistry::Cosine);
    generator.setShape(ShapeRegistry::count()); // out of range: kept
    generator.setShape(-1);
    QCOMPARE(generator.getShape(), int(ShapeRegistry::Cosine));
}

// The output with the cosine shape is the engine's image with fCosine, and
// switching back gives the linear image again.
void TestGeneratorOptions::shouldReconstructWithTheChosenShape()
{
    const int width = 57;
    const int height = 41;
    ImageGenerator generator;
    placePoints(generator, width, height, randomPoints(11, width, height, 300));
    const QImage input = *generator.getInputImage();
    QImage mask(input.size(), QImage::Format_ARGB32);
    mask.fill(0xFF000000u);
    for (const InputPoint &p : *generator.getInputPoints())
        mask.setPixel(p.x, p.y, 0);

    QImage expected[2];
    for (int shape = 0; shape < 2; ++shape) {
        FTransformation transformation;
        transformation.setShape(ShapeRegistry::create(shape));
        transformation.createNodes(5, width, height);
        expected[shape] = QImage(input.size(), QImage::Format_ARGB32);
        transformation.reconstructImage(input, mask, &expected[shape], true, false);
    }
    QVERIFY(!firstDifference(expected[0], expected[1]).isEmpty());

    generator.setRadius(5);
    for (int shape : { 1, 0, 1 }) {
        generator.setShape(shape);
        generator.computePixels(ImageRole::Input, true);
        generator.buildResultImage(ImageRole::Output, false);
        COMPARE_IMAGES(*generator.getOutputImage(), expected[shape]);
    }
}

void TestGeneratorOptions::shouldFillEveryGapOfOutputAndFinal_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("radius");
    // Whether the output has white holes without filling.
    QTest::addColumn<bool>("holes");
    QTest::newRow("1x1, one point") << 1 << 1 << 1 << 1 << false;
    QTest::newRow("1x40, few points, radius 1") << 1 << 40 << 6 << 1 << true;
    QTest::newRow("sparse, radius 1") << 40 << 30 << 20 << 1 << true;
    QTest::newRow("sparse, radius 3") << 120 << 80 << 15 << 3 << true;
    QTest::newRow("few points, radius 2") << 64 << 48 << 5 << 2 << true;
    QTest::newRow("large, sparse") << 800 << 600 << 50 << 4 << true;
}

// Without filling these leave white holes, but for a canvas whose one pixel
// is a point; with it neither the output nor the final image has one, and
// the final keeps every known pixel.
void TestGeneratorOptions::shouldFillEveryGapOfOutputAndFinal()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, count);
    QFETCH(int, radius);
    QFETCH(bool, holes);

    ImageGenerator generator;
    placePoints(generator, width, height, randomPoints(quint32(width * height), width, height,
                                                       count));
    generator.setRadius(radius);
    generator.computePixels(ImageRole::Input, false);
    generator.buildResultImage(ImageRole::Output, false);
    QCOMPARE(whitePixels(*generator.getOutputImage()) > 0, holes);

    generator.setFillGaps(true);
    generator.computePixels(ImageRole::Input, false);
    generator.buildResultImage(ImageRole::Output, false);
    QCOMPARE(whitePixels(*generator.getOutputImage()), 0);
    QCOMPARE(generator.finalQuality().undefinedOutputPixels, qint64(0));

    generator.createMask(Distortion::Grid, 3, 3);
    generator.computePixels(ImageRole::Output, false);
    generator.buildResultImage(ImageRole::Final, true);
    const QImage output = *generator.getOutputImage();
    const QImage final = *generator.getFinalImage();
    QCOMPARE(whitePixels(final), 0);
    const ImageGenerator::Quality quality = generator.finalQuality();
    QCOMPARE(quality.undefinedFinalPixels, qint64(0));
    // Outside the damage the final image is the output image.
    int differing = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            differing += final.pixel(x, y) != output.pixel(x, y);
    }
    QVERIFY(differing <= quality.damagedPixels);
}

// A constant output damaged by one full-height line: without filling, every
// damaged pixel comes out white (radius 1, the node on the line has no
// data), so with the colour (100, 150, 200) the squared errors are 155^2,
// 105^2 and 55^2: MSE = 38075 / 3, PSNR = 10 log10(65025 * 3 / 38075)
// = 7.0956 dB. With filling the line takes the colour around it exactly.
void TestGeneratorOptions::shouldMeasureFinalAgainstOutputOverDamagedPixels()
{
    const int width = 12;
    const int height = 8;
    const QRgb colour = qRgb(100, 150, 200);
    ImageGenerator generator;
    placePoints(generator, width, height, everyPixel(width, height, colour));
    generator.setRadius(1);
    generator.computePixels(ImageRole::Input, true);
    generator.buildResultImage(ImageRole::Output, false);
    QImage constant(width, height, QImage::Format_ARGB32);
    constant.fill(colour);
    COMPARE_IMAGES(*generator.getOutputImage(), constant);

    generator.createMask(Distortion::Grid, 1, 0);
    generator.computePixels(ImageRole::Output, false);
    generator.buildResultImage(ImageRole::Final, true);
    ImageGenerator::Quality quality = generator.finalQuality();
    QCOMPARE(quality.damagedPixels, qint64(height));
    QCOMPARE(quality.undefinedOutputPixels, qint64(0));
    QCOMPARE(quality.undefinedFinalPixels, qint64(height));
    QVERIFY2(std::abs(quality.psnr - 7.0956) < 1e-4, qPrintable(QString::number(quality.psnr)));
    QVERIFY(quality.ssim < 1.0);
    // The command line's figures: the same record without SSIM.
    const ImageGenerator::Quality withoutSsim = generator.finalQuality(ImageGenerator::Ssim::Skip);
    QCOMPARE(withoutSsim.psnr, quality.psnr);
    QVERIFY(std::isnan(withoutSsim.ssim));
    QCOMPARE(withoutSsim.damagedPixels, quality.damagedPixels);
    QCOMPARE(withoutSsim.undefinedDamagedPixels, qint64(height));

    generator.setFillGaps(true);
    generator.computePixels(ImageRole::Output, false);
    generator.buildResultImage(ImageRole::Final, true);
    quality = generator.finalQuality();
    COMPARE_IMAGES(*generator.getFinalImage(), constant);
    QVERIFY(std::isinf(quality.psnr) && quality.psnr > 0);
    QCOMPARE(quality.ssim, 1.0);
    QCOMPARE(quality.undefinedFinalPixels, qint64(0));
}

void TestGeneratorOptions::shouldRefuseRepairWithoutAnyKnownPixel_data()
{
    QTest::addColumn<QImage>("damage");
    QTest::addColumn<bool>("refused");

    auto filled = [](QRgb colour) {
        QImage image(9, 7, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    };
    QImage oneKnown = filled(qRgb(255, 255, 255));
    oneKnown.setPixel(8, 6, qRgb(0, 0, 0));
    QTest::newRow("white everywhere") << filled(qRgb(255, 255, 255)) << true;
    QTest::newRow("grey 128 everywhere") << filled(qRgb(128, 128, 128)) << true;
    QTest::newRow("white everywhere but one pixel") << oneKnown << false;
    QTest::newRow("grey 127 everywhere") << filled(qRgb(127, 127, 127)) << false;
    QTest::newRow("white, half transparent") << filled(qRgba(255, 255, 255, 127)) << false;
    QTest::newRow("white everywhere, one-bit")
        << filled(qRgb(255, 255, 255)).convertToFormat(QImage::Format_Mono) << true;
}

// With every pixel damaged a repair has nothing to start from: it is refused
// with a sentence for the user and the final image stays as it was, never a
// flat image presented as a result. One known pixel is enough.
void TestGeneratorOptions::shouldRefuseRepairWithoutAnyKnownPixel()
{
    QFETCH(QImage, damage);
    QFETCH(bool, refused);
    QImage photo(damage.size(), QImage::Format_ARGB32);
    photo.fill(qRgb(90, 160, 30));
    ImageGenerator generator;
    QVERIFY(generator.loadOutputImage(photo));
    QCOMPARE(ImageGenerator::leavesKnownPixel(damage), !refused);
    QVERIFY(generator.loadMask(damage));
    QCOMPARE(generator.maskLeavesKnownPixel(), !refused);

    const QImage before = generator.getFinalImage()->copy();
    generator.setRadius(1);
    generator.setFillGaps(true);
    QString error;
    for (const ImageRole source : { ImageRole::Output, ImageRole::Final }) {
        error.clear();
        QCOMPARE(generator.computePixels(int(source), false, &error), !refused);
        if (refused)
            QCOMPARE(error, QStringLiteral("Every pixel is damaged: nothing is left to repair from."));
        else
            QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    if (refused) {
        // Nothing was computed to build from.
        QVERIFY(!generator.buildResultImage(int(ImageRole::Final), true, &error));
        COMPARE_IMAGES(*generator.getFinalImage(), before);
        return;
    }
    QVERIFY(generator.computePixels(int(ImageRole::Output), false, &error));
    QVERIFY(generator.buildResultImage(int(ImageRole::Final), true, &error));
    COMPARE_IMAGES(*generator.getFinalImage(), photo);
}

// Only a photo's repair is refused: a synthetic canvas without points has
// always come out white, and so has its final image under damage that
// covers it, as the window counts and shows undefined pixels.
void TestGeneratorOptions::shouldStillBuildSyntheticCanvasWithoutKnownPixel()
{
    ImageGenerator generator;
    placePoints(generator, 13, 9, {});
    QVERIFY(!generator.maskLeavesKnownPixel());
    generator.setRadius(200);
    QString error;
    QVERIFY2(generator.computePixels(int(ImageRole::Input), false, &error), qPrintable(error));
    QVERIFY2(generator.buildResultImage(int(ImageRole::Output), false, &error), qPrintable(error));
    QCOMPARE(whitePixels(*generator.getOutputImage()), 13 * 9);

    QImage everything(13, 9, QImage::Format_ARGB32);
    everything.fill(qRgb(255, 255, 255));
    QVERIFY(generator.loadMask(everything));
    QVERIFY2(generator.computePixels(int(ImageRole::Output), false, &error), qPrintable(error));
    QVERIFY2(generator.buildResultImage(int(ImageRole::Final), true, &error), qPrintable(error));
    QCOMPARE(whitePixels(*generator.getFinalImage()), 13 * 9);

    // An output reconstructed over a photo is a synthetic one too.
    QImage photo(13, 9, QImage::Format_ARGB32);
    photo.fill(qRgb(90, 160, 30));
    QVERIFY(generator.loadOutputImage(photo));
    QVERIFY(generator.loadMask(everything));
    QVERIFY(!generator.computePixels(int(ImageRole::Output), false, &error));
    QVERIFY(generator.computePixels(int(ImageRole::Input), false, &error));
    QVERIFY(generator.buildResultImage(int(ImageRole::Output), false, &error));
    QVERIFY2(generator.computePixels(int(ImageRole::Output), false, &error), qPrintable(error));
}

void TestGeneratorOptions::shouldCountOutputPixelsLeftUndefined_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("radius");
    QTest::addColumn<bool>("convergence");
    QTest::addColumn<bool>("fillGaps");
    QTest::newRow("sparse, radius 3") << 120 << 80 << 15 << 3 << false << false;
    QTest::newRow("radius 1, a cell a pixel") << 40 << 30 << 60 << 1 << false << false;
    QTest::newRow("one column") << 1 << 40 << 6 << 1 << false << false;
    QTest::newRow("one row") << 40 << 1 << 6 << 2 << false << false;
    QTest::newRow("no points") << 30 << 20 << 0 << 4 << false << false;
    // Enough pixels for several threads, each counting its own bands.
    QTest::newRow("large, sparse") << 1200 << 900 << 60 << 7 << false << false;
    QTest::newRow("large, convergence") << 1200 << 900 << 60 << 7 << true << false;
    QTest::newRow("large, gaps filled") << 1200 << 900 << 60 << 7 << false << true;
}

// The points' colours never reach 255, so every white pixel of the output
// is one the transform left undefined (every channel -1, written 255), and
// the count must be exactly them: counted while the bands are written, on
// every thread, in the cells of nodes without data.
void TestGeneratorOptions::shouldCountOutputPixelsLeftUndefined()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, count);
    QFETCH(int, radius);
    QFETCH(bool, convergence);
    QFETCH(bool, fillGaps);
    ImageGenerator generator;
    placePoints(generator, width, height, randomPoints(quint32(width + height), width, height, count));
    generator.setRadius(radius);
    generator.setFillGaps(fillGaps);
    QVERIFY(generator.computePixels(int(ImageRole::Input), convergence, nullptr));
    QVERIFY(generator.buildResultImage(int(ImageRole::Output), false, nullptr));
    const qint64 white = whitePixels(*generator.getOutputImage());
    // With convergence a pixel is left undefined only where no node that
    // weighs on it has data, which a few points on a large canvas leave.
    QCOMPARE(white > 0, !fillGaps);
    QCOMPARE(generator.undefinedPixels(int(ImageRole::Output)), white);
    QCOMPARE(generator.finalQuality().undefinedOutputPixels, white);
    QCOMPARE(generator.finalQuality(ImageGenerator::Ssim::Skip).undefinedOutputPixels, white);
    // A copy run as the window runs a step counts the same, and its owner
    // takes the count with the image.
    ImageGenerator copy(generator);
    QVERIFY(copy.computePixels(int(ImageRole::Input), convergence, nullptr));
    QVERIFY(copy.buildResultImage(int(ImageRole::Output), false, nullptr));
    generator.adopt(std::move(copy));
    QCOMPARE(generator.undefinedPixels(int(ImageRole::Output)), white);
    // A final image that keeps every pixel of the output keeps its holes,
    // each where it was: marked pixel by pixel, not only counted.
    QVERIFY(generator.createMask(int(Distortion::Grid), 0, 0, nullptr));
    QVERIFY(generator.computePixels(int(ImageRole::Output), false, nullptr));
    QVERIFY(generator.buildResultImage(int(ImageRole::Final), true, nullptr));
    COMPARE_IMAGES(*generator.getFinalImage(), *generator.getOutputImage());
    QCOMPARE(generator.undefinedPixels(int(ImageRole::Final)), white);
    // Under lines, at a radius that leaves no gap, only the holes outside
    // the damage stay. (Lines cover a canvas one pixel thin whole.)
    QVERIFY(generator.createMask(int(Distortion::Lines), 3, 3, nullptr));
    QCOMPARE(generator.maskLeavesKnownPixel(), width > 1 && height > 1);
    generator.setRadius(2 * std::max(width, height));
    QVERIFY(generator.computePixels(int(ImageRole::Output), false, nullptr));
    QVERIFY(generator.buildResultImage(int(ImageRole::Final), true, nullptr));
    qint64 keptHoles = 0;
    const QImage &output = *generator.getOutputImage();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            keptHoles += qAlpha(generator.getMaskImage().pixel(x, y)) != 255 && output.pixel(x, y) == 0xFFFFFFFFu;
    }
    if (generator.maskLeavesKnownPixel())
        QCOMPARE(generator.undefinedPixels(int(ImageRole::Final)), keptHoles);
    // The smooth repair leaves none of the damage undefined, only the holes
    // it keeps; with nothing known to repair from, all of it.
    generator.setRepairMethod(int(RepairMethod::Smooth));
    QVERIFY(generator.computePixels(int(ImageRole::Output), false, nullptr));
    QVERIFY(generator.buildResultImage(int(ImageRole::Final), true, nullptr));
    const qint64 smoothExpected = generator.maskLeavesKnownPixel() ? keptHoles : qint64(width) * height;
    QCOMPARE(generator.undefinedPixels(int(ImageRole::Final)), smoothExpected);
    QCOMPARE(generator.finalQuality().undefinedDamagedPixels,
             generator.maskLeavesKnownPixel() ? qint64(0) : qint64(width) * height);
    // A new canvas has no reconstruction yet.
    placePoints(generator, width, height, {});
    QCOMPARE(generator.undefinedPixels(int(ImageRole::Output)), qint64(0));
}

void TestGeneratorOptions::shouldCountRepairedPixelsLeftUndefinedNotWhiteOnes_data()
{
    QTest::addColumn<int>("whiteInPhoto");
    QTest::addColumn<int>("radius");
    QTest::addColumn<bool>("fillGaps");
    // Whether a new mask is made between computing and building, so that
    // the generator keeps the known pixels itself.
    QTest::addColumn<bool>("maskChanged");
    QTest::addColumn<int>("method");
    // The undefined pixels expected: -1 for every damaged pixel, -2 for
    // every white one of the final image.
    QTest::addColumn<int>("undefined");
    const int transform = int(RepairMethod::FTransform);
    const int smooth = int(RepairMethod::Smooth);
    QTest::newRow("white photo, no gaps") << 64 * 48 << 8 << false << false << transform << 0;
    QTest::newRow("white in the photo, no gaps") << 900 << 8 << false << false << transform << 0;
    QTest::newRow("white in the photo, gaps filled") << 900 << 1 << true << false << transform << 0;
    QTest::newRow("white in the photo, gaps left at radius 1") << 900 << 1 << false << false << transform << -1;
    QTest::newRow("mask changed, gaps left") << 0 << 1 << false << true << transform << -2;
    QTest::newRow("mask changed, no gaps") << 0 << 8 << false << true << transform << 0;
    // The smooth repair ignores the transform's options and leaves no
    // damaged pixel undefined, white around it or not.
    QTest::newRow("smooth, white in the photo, gaps left at radius 1")
        << 900 << 1 << false << false << smooth << 0;
    QTest::newRow("smooth, white photo") << 64 * 48 << 1 << false << false << smooth << 0;
    QTest::newRow("smooth, mask changed") << 900 << 1 << false << true << smooth << 0;
}

// A photo's own white is no undefined pixel: the count is of what the
// repair left without a value, which is nothing where no gap is left. At
// radius 1 every damaged pixel is a node no known pixel reaches.
void TestGeneratorOptions::shouldCountRepairedPixelsLeftUndefinedNotWhiteOnes()
{
    QFETCH(int, whiteInPhoto);
    QFETCH(int, radius);
    QFETCH(bool, fillGaps);
    QFETCH(bool, maskChanged);
    QFETCH(int, method);
    QFETCH(int, undefined);
    ImageGenerator generator;
    QVERIFY(generator.loadOutputImage(photoWithWhite(64, 48, whiteInPhoto)));
    QCOMPARE(generator.undefinedPixels(int(ImageRole::Output)), qint64(0));
    QVERIFY(generator.createMask(int(Distortion::Grid), 3, 2, nullptr));
    generator.setRadius(radius);
    generator.setFillGaps(fillGaps);
    generator.setRepairMethod(method);
    QVERIFY(generator.computePixels(int(ImageRole::Output), false, nullptr));
    if (maskChanged)
        QVERIFY(generator.createMask(int(Distortion::Lines), 2, 2, nullptr));
    QVERIFY(generator.buildResultImage(int(ImageRole::Final), true, nullptr));

    const ImageGenerator::Quality quality = generator.finalQuality();
    const qint64 white = whitePixels(*generator.getFinalImage());
    if (whiteInPhoto > 0)
        QVERIFY(white > 0);
    const qint64 expected = undefined == -1 ? quality.damagedPixels : undefined == -2 ? white : undefined;
    if (undefined == -2)
        QVERIFY(white > 0);
    QCOMPARE(generator.undefinedPixels(int(ImageRole::Final)), expected);
    QCOMPARE(quality.undefinedFinalPixels, expected);
    QCOMPARE(quality.undefinedDamagedPixels, expected);
    QCOMPARE(quality.undefinedOutputPixels, qint64(0));
}

void TestGeneratorOptions::shouldTakeTheRepairMethodAsAWhole_data()
{
    // What the user gave (-1: not given; a flag 0 or 1) and the settings
    // that follow.
    QTest::addColumn<bool>("photo");
    QTest::addColumn<int>("radius");
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("fillGaps");
    QTest::addColumn<int>("convergence");
    QTest::addColumn<int>("expectedRadius");
    QTest::addColumn<int>("expectedShape");
    QTest::addColumn<bool>("expectedFillGaps");
    QTest::addColumn<bool>("expectedConvergence");

    const RepairSettings photo = RepairSettings::photo();
    const RepairSettings synthetic = RepairSettings::synthetic();
    QTest::newRow("photo, nothing given: the photo method")
        << true << -1 << -1 << -1 << -1 << photo.radius << photo.shape << photo.fillGaps << photo.convergence;
    QTest::newRow("photo, a radius: the rest synthetic")
        << true << 8 << -1 << -1 << -1 << 8 << synthetic.shape << synthetic.fillGaps << synthetic.convergence;
    QTest::newRow("photo, gaps filled: the rest synthetic")
        << true << -1 << -1 << 1 << -1 << synthetic.radius << synthetic.shape << true << synthetic.convergence;
    QTest::newRow("photo, gaps left given: no longer the photo method")
        << true << -1 << -1 << 0 << -1 << synthetic.radius << synthetic.shape << false << synthetic.convergence;
    QTest::newRow("photo, a shape: the rest synthetic")
        << true << -1 << int(ShapeRegistry::Cosine) << -1 << -1 << synthetic.radius << int(ShapeRegistry::Cosine)
        << synthetic.fillGaps << synthetic.convergence;
    QTest::newRow("photo, convergence: the rest synthetic")
        << true << -1 << -1 << -1 << 1 << synthetic.radius << synthetic.shape << synthetic.fillGaps << true;
    QTest::newRow("photo, everything given")
        << true << 3 << int(ShapeRegistry::Cosine) << 1 << 1 << 3 << int(ShapeRegistry::Cosine) << true << true;
    QTest::newRow("synthetic, nothing given")
        << false << -1 << -1 << -1 << -1 << synthetic.radius << synthetic.shape << synthetic.fillGaps
        << synthetic.convergence;
    QTest::newRow("synthetic, a radius and gaps filled")
        << false << 40 << -1 << 1 << -1 << 40 << synthetic.shape << true << synthetic.convergence;
}

// The command line and the Python module both read a repair's options
// through RepairSettings::chosen: a method is the photo's, or the user's
// with the synthetic start's values for what was left out, never a mix.
void TestGeneratorOptions::shouldTakeTheRepairMethodAsAWhole()
{
    QFETCH(bool, photo);
    QFETCH(int, radius);
    QFETCH(int, shape);
    QFETCH(int, fillGaps);
    QFETCH(int, convergence);
    QFETCH(int, expectedRadius);
    QFETCH(int, expectedShape);
    QFETCH(bool, expectedFillGaps);
    QFETCH(bool, expectedConvergence);

    RepairSettings::Choice choice;
    if (radius >= 0)
        choice.radius = radius;
    if (shape >= 0)
        choice.shape = shape;
    if (fillGaps >= 0)
        choice.fillGaps = fillGaps == 1;
    if (convergence >= 0)
        choice.convergence = convergence == 1;
    const RepairSettings settings = RepairSettings::chosen(choice, photo);
    QCOMPARE(settings.radius, expectedRadius);
    QCOMPARE(settings.shape, expectedShape);
    QCOMPARE(settings.fillGaps, expectedFillGaps);
    QCOMPARE(settings.convergence, expectedConvergence);
}

QTEST_GUILESS_MAIN(TestGeneratorOptions)
#include "tst_generatoroptions.moc"
