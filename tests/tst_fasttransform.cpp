#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QList>
#include <QString>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <typeinfo>
#include <utility>

#include "support/imagecompare.h"
#include "support/testimages.h"
#include "transform/basicfunctionshape.h"
#include "transform/ftransformation.h"
#include "transform/ftransformmath.h"
#include "generator/imagegenerator.h"
#include "generator/inputpoint.h"
#include "transform/pixeldata.h"
#include "transform/reconstructionkernel.h"
#include "transform/shaperegistry.h"

namespace {

// A colour that neither path ever writes (it is not opaque), so a pixel that
// a path forgets to write shows up as a difference.
const QRgb unwritten = 0x12345678;

// The image the pixel-list path gives, with every pixel it forgets to write
// left unwritten.
QImage pixelListImage(const QImage &source, const QImage &mask, int radius, bool convergence,
                      bool keepKnownPixels, int shape = ShapeRegistry::Linear)
{
    FTransformation transformation;
    transformation.setShape(ShapeRegistry::create(shape));
    transformation.createNodes(radius, source.width(), source.height());
    QImage image(source.size(), QImage::Format_ARGB32);
    image.fill(unwritten);
    pixelListReconstruction(transformation, source, mask, convergence, keepKnownPixels, &image);
    return image;
}

QImage fastImage(const QImage &source, const QImage &mask, int radius, bool convergence,
                 bool keepKnownPixels, int shape = ShapeRegistry::Linear)
{
    FTransformation transformation;
    transformation.setShape(ShapeRegistry::create(shape));
    transformation.createNodes(radius, source.width(), source.height());
    QImage image(source.size(), QImage::Format_ARGB32);
    image.fill(unwritten);
    transformation.reconstructImage(source, mask, &image, convergence, keepKnownPixels);
    return image;
}

// A canvas with count points at seeded positions and colours: the generator
// draws its own from the clock, so the test places them through the lent
// point list and lets the generator repaint its input image and mask.
void placeSeededPoints(ImageGenerator &generator, quint32 seed, int width, int height,
                       int count)
{
    generator.createInputImage(width, height, 0, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> column(0, width - 1);
    std::uniform_int_distribution<int> row(0, height - 1);
    std::uniform_int_distribution<int> channel(0, 255);
    QList<InputPoint> *points = generator.getInputPoints();
    for (int i = 0; i < count; ++i) {
        InputPoint point;
        point.x = column(random);
        point.y = row(random);
        point.red = channel(random);
        point.green = channel(random);
        point.blue = channel(random);
        points->append(point);
    }
    generator.rebuildInputImage();
}

// Asked of the processor here rather than of the kernel, whose answer is
// what the tests check.
bool processorHasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool processorHasAvx512()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
    return false;
#endif
}

// The pixels a run writes at a time when these vectors are asked for.
int pixelsAtOnceFor(ReconstructionKernel::Vectors vectors)
{
    return vectors != ReconstructionKernel::Vectors::Generic && processorHasAvx2() ? 8 : 4;
}

} // namespace

Q_DECLARE_METATYPE(ReconstructionKernel::Vectors)

class TestFastTransform : public QObject
{
    Q_OBJECT

private slots:
    void shouldMatchPixelListPathBitForBit_data();
    void shouldMatchPixelListPathBitForBit();
    void shouldGiveGeneratorImagesOfPixelListPath_data();
    void shouldGiveGeneratorImagesOfPixelListPath();
    void shouldTreatEveryPixelAsKnownWithoutMask_data();
    void shouldTreatEveryPixelAsKnownWithoutMask();
    void shouldLeaveTargetUntouchedWhenNothingCanBeComputed_data();
    void shouldLeaveTargetUntouchedWhenNothingCanBeComputed();
    void shouldRoundChannelsLikeQRound_data();
    void shouldRoundChannelsLikeQRound();
    void shouldReportProgressAndStopWhenAsked_data();
    void shouldReportProgressAndStopWhenAsked();
    void shouldGiveSameBitsOnEveryVectorWidthAndThreadCount_data();
    void shouldGiveSameBitsOnEveryVectorWidthAndThreadCount();
    void shouldRunTheCodeOfTheWidthAskedFor_data();
    void shouldRunTheCodeOfTheWidthAskedFor();
    void shouldLeaveOriginalImagesAloneWhenCopyReconstructs();
    void shouldListKnownPixelsAgainForEveryNewMask();
    void shouldReconstructFromACopiedStateAsTheOriginal_data();
    void shouldReconstructFromACopiedStateAsTheOriginal();
    void shouldBuildOnACopyWithWhatTheOriginalComputed_data();
    void shouldBuildOnACopyWithWhatTheOriginalComputed();
    void cleanup();
};

void TestFastTransform::cleanup()
{
    ReconstructionKernel::setVectors(ReconstructionKernel::Vectors::Widest);
    ReconstructionKernel::setMaximumThreads(0);
}

void TestFastTransform::shouldMatchPixelListPathBitForBit_data()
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
    // Widths that are not multiples of four reach the per-pixel tail of the
    // blend; radii that divide size - 1 put the last column or row on a node;
    // the larger canvases are split over threads.
    const Case cases[] = {
        { "1x1 radius 1", 1, 1, 1, 1.0 },
        { "1x1 radius 3", 1, 1, 3, 1.0 },
        { "1x1 nothing known", 1, 1, 2, 0.0 },
        { "one row", 23, 1, 4, 0.5 },
        { "one column", 1, 19, 4, 0.5 },
        { "radius 1 dense", 17, 11, 1, 0.9 },
        { "radius 1 sparse", 17, 11, 1, 0.1 },
        { "radius 2 all known", 9, 7, 2, 1.0 },
        { "radius 5 width 11", 11, 11, 5, 0.6 },
        { "radius equal to width", 12, 9, 12, 0.3 },
        { "radius beyond canvas", 10, 6, 50, 0.2 },
        { "nothing known", 21, 13, 3, 0.0 },
        { "one percent known", 64, 48, 7, 0.01 },
        { "dense, many bands", 301, 245, 3, 0.95 },
        { "sparse, many bands", 333, 260, 4, 0.02 },
        { "radius 10, many bands", 290, 250, 10, 0.05 },
    };
    // Every shape goes through the same weights on both paths.
    quint32 seed = 1000;
    for (int shape = 0; shape < ShapeRegistry::count(); ++shape) {
        for (const Case &c : cases) {
            ++seed;
            QTest::newRow(qPrintable(QString("%1, %2, seed %3")
                                         .arg(ShapeRegistry::name(shape), c.name).arg(seed)))
                << seed << c.width << c.height << c.radius << c.knownShare << shape;
        }
    }
}

void TestFastTransform::shouldMatchPixelListPathBitForBit()
{
    QFETCH(quint32, seed);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, radius);
    QFETCH(double, knownShare);
    QFETCH(int, shape);

    std::mt19937 random(seed);
    const QImage source = randomSource(random, width, height, RandomColours::AnyArgb);
    const QImage mask = randomMask(random, width, height, knownShare, MaskNoise::ColourAndAlpha);
    for (bool convergence : { false, true }) {
        for (bool keepKnownPixels : { false, true }) {
            const QString difference = firstDifference(
                fastImage(source, mask, radius, convergence, keepKnownPixels, shape),
                pixelListImage(source, mask, radius, convergence, keepKnownPixels, shape));
            QVERIFY2(difference.isEmpty(),
                     qPrintable(QString("seed %1, convergence %2, %3: %4")
                                    .arg(seed).arg(convergence)
                                    .arg(keepKnownPixels ? "final" : "output")
                                    .arg(difference)));
        }
    }
}

void TestFastTransform::shouldGiveGeneratorImagesOfPixelListPath_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("radius");

    struct Case
    {
        const char *name;
        int width;
        int height;
        int count;
        int radius;
    };
    const Case cases[] = {
        { "1x1, one point, radius 1", 1, 1, 1, 1 },
        { "no points", 13, 9, 0, 3 },
        { "few points, radius 4", 31, 22, 12, 4 },
        { "dense, radius 1", 15, 10, 150, 1 },
        { "radius beyond canvas", 20, 12, 30, 64 },
        { "sparse, many bands", 290, 240, 700, 6 },
    };
    quint32 seed = 2000;
    for (const Case &c : cases) {
        ++seed;
        QTest::newRow(qPrintable(QString("%1, seed %2").arg(c.name).arg(seed)))
            << seed << c.width << c.height << c.count << c.radius;
    }
}

// Output from the input image and the point mask, then the final image
// from the output image, with convergence off and on: the generator's
// three calls must give the images the engine's pixel lists give.
void TestFastTransform::shouldGiveGeneratorImagesOfPixelListPath()
{
    QFETCH(quint32, seed);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, count);
    QFETCH(int, radius);

    for (bool convergence : { false, true }) {
        ImageGenerator generator;
        placeSeededPoints(generator, seed, width, height, count);
        const QImage input = *generator.getInputImage();
        const QImage mask = pointMask(input.size(), *generator.getInputPoints());

        generator.setRadius(radius);
        generator.computePixels(ImageRole::Input, convergence);
        generator.buildResultImage(ImageRole::Output, false);
        QString difference = firstDifference(*generator.getOutputImage(),
                                             pixelListImage(input, mask, radius, convergence,
                                                            false));
        QVERIFY2(difference.isEmpty(), qPrintable(QString("seed %1, convergence %2, output: %3")
                                                      .arg(seed).arg(convergence)
                                                      .arg(difference)));

        const QImage output = *generator.getOutputImage();
        generator.computePixels(ImageRole::Output, convergence);
        generator.buildResultImage(ImageRole::Final, true);
        difference = firstDifference(*generator.getFinalImage(),
                                     pixelListImage(output, mask, radius, convergence, true));
        QVERIFY2(difference.isEmpty(), qPrintable(QString("seed %1, convergence %2, final: %3")
                                                      .arg(seed).arg(convergence)
                                                      .arg(difference)));

        // A mask redrawn between the two calls: the kept pixels follow the
        // new one, the reconstruction the old one.
        generator.computePixels(ImageRole::Input, convergence);
        generator.createMask(Distortion::None, 0, 0);
        generator.buildResultImage(ImageRole::Final, true);
        difference = firstDifference(*generator.getFinalImage(),
                                     pixelListImage(input, mask, radius, convergence, true));
        QVERIFY2(difference.isEmpty(),
                 qPrintable(QString("seed %1, convergence %2, mask redrawn: %3")
                                .arg(seed).arg(convergence).arg(difference)));
    }
}

void TestFastTransform::shouldTreatEveryPixelAsKnownWithoutMask_data()
{
    QTest::addColumn<bool>("keepKnownPixels");
    QTest::newRow("output") << false;
    QTest::newRow("final") << true;
}

void TestFastTransform::shouldTreatEveryPixelAsKnownWithoutMask()
{
    QFETCH(bool, keepKnownPixels);
    const quint32 seed = 77;
    std::mt19937 random(seed);
    const QImage source = randomSource(random, 29, 18, RandomColours::AnyArgb);
    const QString difference = firstDifference(fastImage(source, QImage(), 4, false, keepKnownPixels),
                                               pixelListImage(source, QImage(), 4, false,
                                                              keepKnownPixels));
    QVERIFY2(difference.isEmpty(), qPrintable(QString("seed %1: %2").arg(seed).arg(difference)));
}

void TestFastTransform::shouldLeaveTargetUntouchedWhenNothingCanBeComputed_data()
{
    QTest::addColumn<int>("radius");
    QTest::addColumn<QSize>("sourceSize");
    QTest::addColumn<QSize>("targetSize");
    QTest::newRow("radius 0") << 0 << QSize(8, 6) << QSize(8, 6);
    QTest::newRow("negative radius") << -3 << QSize(8, 6) << QSize(8, 6);
    QTest::newRow("empty source") << 4 << QSize(0, 0) << QSize(8, 6);
    QTest::newRow("target of another size") << 4 << QSize(8, 6) << QSize(6, 8);
}

void TestFastTransform::shouldLeaveTargetUntouchedWhenNothingCanBeComputed()
{
    QFETCH(int, radius);
    QFETCH(QSize, sourceSize);
    QFETCH(QSize, targetSize);

    QImage source(sourceSize, QImage::Format_ARGB32);
    source.fill(qRgb(10, 20, 30));
    QImage target(targetSize, QImage::Format_ARGB32);
    target.fill(unwritten);
    const QImage before = target.copy();

    FTransformation transformation;
    transformation.createNodes(radius, sourceSize.width(), sourceSize.height());
    transformation.reconstructImage(source, QImage(), &target, true, false);
    const QString difference = firstDifference(target, before);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestFastTransform::shouldRoundChannelsLikeQRound_data()
{
    QTest::addColumn<float>("from");
    QTest::addColumn<float>("to");
    QTest::newRow("around -1") << -1.01f << -0.99f;
    QTest::newRow("around -0.5") << -0.51f << -0.49f;
    QTest::newRow("around 0.5") << 0.49f << 0.51f;
    QTest::newRow("around 1.5") << 1.49f << 1.51f;
    QTest::newRow("around 127.5") << 127.49f << 127.51f;
    QTest::newRow("top of the channel") << 254.49f << 255.51f;
}

// The engine rounds with its own spelling of qRound's arithmetic, so that
// the same code runs on four lanes; every float in each range must agree,
// on a float and on every lane of a vector.
void TestFastTransform::shouldRoundChannelsLikeQRound()
{
    QFETCH(float, from);
    QFETCH(float, to);
    using FTransformMath::Float4;
    using FTransformMath::Int4;
    for (float v = from; v <= to; v = std::nextafter(v, to + 1.0f)) {
        const Float4 lanes = { v, std::nextafter(v, -1000.0f), -v, v * 0.5f };
        const Int4 rounded = FTransformMath::roundChannel(lanes);
        for (int lane = 0; lane < 4; ++lane) {
            if (rounded[lane] != qRound(lanes[lane]))
                QFAIL(qPrintable(QString("lane %1 rounds %2 to %3, qRound gives %4")
                                     .arg(lane).arg(double(lanes[lane]), 0, 'g', 9)
                                     .arg(rounded[lane]).arg(qRound(lanes[lane]))));
        }
        if (FTransformMath::roundChannel(v) != qRound(v))
            QFAIL(qPrintable(QString("%1 rounds to %2, qRound gives %3")
                                 .arg(double(v), 0, 'g', 9)
                                 .arg(FTransformMath::roundChannel(v)).arg(qRound(v))));
    }
}

void TestFastTransform::shouldGiveSameBitsOnEveryVectorWidthAndThreadCount_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("radius");
    QTest::addColumn<double>("knownShare");
    QTest::addColumn<bool>("withMask");
    QTest::addColumn<int>("shape");
    QTest::addColumn<ReconstructionKernel::Vectors>("vectors");

    struct Case
    {
        const char *name;
        int width;
        int height;
        int radius;
        double knownShare;
        bool withMask;
    };
    // Widths around multiples of eight and four reach every mix of the
    // eight-wide, four-wide and single-pixel code, and rows of cells around
    // multiples of sixteen and eight every mix of the sums sixteen and eight
    // cells at a time; sparse masks leave nodes without data, whose -1
    // blends into negative channels with convergence.
    const Case cases[] = {
        { "width 7", 7, 5, 2, 0.5, true },
        { "width 8", 8, 5, 3, 0.5, true },
        { "width 13", 13, 9, 4, 0.3, true },
        { "width 16, no mask", 16, 6, 3, 1.0, false },
        { "width 21, sparse", 21, 17, 2, 0.05, true },
        { "width 36, nothing known", 36, 8, 5, 0.0, true },
        { "radius 1 dense", 27, 19, 1, 0.9, true },
        { "radius 1 sparse", 29, 23, 1, 0.08, true },
        { "many bands, sparse", 301, 263, 6, 0.03, true },
        { "many bands, dense", 259, 301, 5, 0.97, true },
        { "many bands, no mask", 203, 211, 7, 1.0, false },
        { "eight cells, radius 4, half known", 70, 41, 4, 0.5, true },
        { "eight cells and a part, radius 9", 77, 30, 9, 0.6, true },
        { "sixteen cells, radius 64", 1100, 70, 64, 0.8, true },
        { "sixteen and eight cells, radius 5, mostly known", 124, 37, 5, 0.95, true },
        { "mask with nothing missing, radius 6", 200, 40, 6, 1.0, true },
        { "radius 65, beyond the cells kept at hand", 1100, 70, 65, 0.8, true },
    };
    using Vectors = ReconstructionKernel::Vectors;
    const std::pair<Vectors, const char *> widths[] = {
        { Vectors::Generic, "generic" }, { Vectors::EightWide, "eight-wide" },
        { Vectors::Widest, "widest" } };
    quint32 seed = 3000;
    for (int shape = 0; shape < ShapeRegistry::count(); ++shape) {
        for (const Case &c : cases) {
            ++seed;
            for (const auto &width : widths) {
                QTest::newRow(qPrintable(QString("%1, %2, seed %3, %4")
                                             .arg(ShapeRegistry::name(shape), c.name)
                                             .arg(seed).arg(width.second)))
                    << seed << c.width << c.height << c.radius << c.knownShare << c.withMask
                    << shape << width.first;
            }
        }
    }
}

// The pixels are written eight at a time where the processor has AVX2 and
// four at a time otherwise, and dense rows summed sixteen cells at a time
// where it has AVX-512 and eight otherwise, on one thread or on several:
// each of these must give the pixel-list path's bits, with and without
// convergence and kept pixels.
void TestFastTransform::shouldGiveSameBitsOnEveryVectorWidthAndThreadCount()
{
    QFETCH(quint32, seed);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, radius);
    QFETCH(double, knownShare);
    QFETCH(bool, withMask);
    QFETCH(int, shape);
    QFETCH(ReconstructionKernel::Vectors, vectors);
    if (vectors == ReconstructionKernel::Vectors::EightWide && !processorHasAvx2())
        QSKIP("This processor has no AVX2: the eight-wide code cannot run here");

    std::mt19937 random(seed);
    const QImage source = randomSource(random, width, height, RandomColours::AnyArgb);
    const QImage mask = withMask
        ? randomMask(random, width, height, knownShare, MaskNoise::ColourAndAlpha) : QImage();
    ReconstructionKernel::setVectors(vectors);
    for (bool convergence : { false, true }) {
        for (bool keepKnownPixels : { false, true }) {
            const QImage expected =
                pixelListImage(source, mask, radius, convergence, keepKnownPixels, shape);
            for (int threads : { 1, 0 }) {
                ReconstructionKernel::setMaximumThreads(threads);
                const QString difference = firstDifference(
                    fastImage(source, mask, radius, convergence, keepKnownPixels, shape),
                    expected);
                QVERIFY2(difference.isEmpty(),
                         qPrintable(QString("%1 threads, convergence %2, %3: %4")
                                        .arg(threads).arg(convergence)
                                        .arg(keepKnownPixels ? "final" : "output")
                                        .arg(difference)));
                // The width asked for is the one that wrote, or these bits
                // prove nothing about it.
                QCOMPARE(ReconstructionKernel::lastRun().pixelsAtOnce, pixelsAtOnceFor(vectors));
            }
        }
    }
}

void TestFastTransform::shouldRunTheCodeOfTheWidthAskedFor_data()
{
    using Vectors = ReconstructionKernel::Vectors;
    QTest::addColumn<Vectors>("vectors");
    QTest::addColumn<bool>("needsAvx2");
    QTest::addColumn<int>("needsAvx512"); // 1 with, 0 without, -1 either
    QTest::addColumn<int>("pixelsAtOnce");
    QTest::addColumn<int>("cellsAtOnce");
    QTest::addColumn<int>("radius");
    QTest::addColumn<double>("knownShare");
    // A dense mask at radius 6 on a canvas 200 wide: 33 cells a row, of
    // which the dense sums take 32. Below radius 4 and on a sparse mask
    // every cell is summed on its own.
    QTest::newRow("generic") << Vectors::Generic << false << -1 << 4 << 0 << 6 << 0.95;
    QTest::newRow("eight-wide") << Vectors::EightWide << true << -1 << 8 << 8 << 6 << 0.95;
    QTest::newRow("widest, with AVX-512") << Vectors::Widest << true << 1 << 8 << 16 << 6 << 0.95;
    QTest::newRow("widest, AVX2 alone") << Vectors::Widest << true << 0 << 8 << 8 << 6 << 0.95;
    QTest::newRow("eight-wide, radius 3") << Vectors::EightWide << true << -1 << 8 << 0 << 3
                                          << 0.95;
    QTest::newRow("widest, sparse") << Vectors::Widest << true << -1 << 8 << 0 << 6 << 0.05;
}

// Each choice of vectors must run its own code where the processor has it:
// a choice that fell back to the generic code would still give the right
// bits, and nothing else would show it.
void TestFastTransform::shouldRunTheCodeOfTheWidthAskedFor()
{
    QFETCH(ReconstructionKernel::Vectors, vectors);
    QFETCH(bool, needsAvx2);
    QFETCH(int, needsAvx512);
    QFETCH(int, pixelsAtOnce);
    QFETCH(int, cellsAtOnce);
    QFETCH(int, radius);
    QFETCH(double, knownShare);
    if (needsAvx2 && !processorHasAvx2())
        QSKIP("This processor has no AVX2: the code of this row cannot run here");
    if (needsAvx512 == 1 && !processorHasAvx512())
        QSKIP("This processor has no AVX-512 (F and BW): the code of this row cannot run here");
    if (needsAvx512 == 0 && processorHasAvx512())
        QSKIP("This processor has AVX-512, so its widest code is not AVX2's alone");

    std::mt19937 random(6000);
    const QImage source = randomSource(random, 200, 40, RandomColours::AnyArgb);
    const QImage mask = randomMask(random, 200, 40, knownShare, MaskNoise::ColourAndAlpha);
    ReconstructionKernel::setVectors(vectors);
    const QImage image = fastImage(source, mask, radius, false, true);
    QCOMPARE(ReconstructionKernel::lastRun().pixelsAtOnce, pixelsAtOnce);
    QCOMPARE(ReconstructionKernel::lastRun().cellsAtOnce, cellsAtOnce);
    COMPARE_IMAGES(image, pixelListImage(source, mask, radius, false, true));
}

// A step runs on a copy of the generator while the window shows the
// original's images: the copy's reconstruction must not reach them, and the
// copy's images must be the pixel-list path's.
void TestFastTransform::shouldLeaveOriginalImagesAloneWhenCopyReconstructs()
{
    const int width = 1500;
    const int height = 1000; // large enough for images of their own mapping
    ImageGenerator original;
    placeSeededPoints(original, 99, width, height, 4000);
    original.setRadius(9);
    original.computePixels(ImageRole::Input, false);
    original.buildResultImage(ImageRole::Output, false);
    const QImage outputBefore = original.getOutputImage()->copy();
    const QImage finalBefore = original.getFinalImage()->copy();
    const QImage input = *original.getInputImage();
    const QImage mask = pointMask(input.size(), *original.getInputPoints());

    ImageGenerator copy(original);
    copy.setRadius(5);
    copy.computePixels(ImageRole::Input, true);
    copy.buildResultImage(ImageRole::Output, false);
    copy.buildResultImage(ImageRole::Final, true);

    COMPARE_IMAGES(*original.getOutputImage(), outputBefore);
    COMPARE_IMAGES(*original.getFinalImage(), finalBefore);
    COMPARE_IMAGES(*copy.getOutputImage(), pixelListImage(input, mask, 5, true, false));
    COMPARE_IMAGES(*copy.getFinalImage(), pixelListImage(input, mask, 5, true, true));
}

// Progress comes from every thread of the run, one report per row of work;
// a report that answers false stops the run early, and without any stop the
// result is the one a run without progress gives.
void TestFastTransform::shouldReportProgressAndStopWhenAsked_data()
{
    QTest::addColumn<bool>("fillGaps");
    QTest::addColumn<int>("stopAfter"); // 0: never stop
    QTest::newRow("to the end") << false << 0;
    QTest::newRow("to the end, gaps filled") << true << 0;
    QTest::newRow("stopped at the first row") << false << 1;
    QTest::newRow("stopped at the first row, gaps filled") << true << 1;
    QTest::newRow("stopped half way, gaps filled") << true << 100;
}

void TestFastTransform::shouldReportProgressAndStopWhenAsked()
{
    QFETCH(bool, fillGaps);
    QFETCH(int, stopAfter);
    const FTransformation::Gaps gaps = fillGaps ? FTransformation::Gaps::Fill
                                                : FTransformation::Gaps::Leave;
    // Large enough for the kernel to use several threads.
    std::mt19937 random(5);
    const QImage source = randomSource(random, 600, 400, RandomColours::AnyArgb);
    const QImage mask = randomMask(random, 600, 400, 0.01, MaskNoise::ColourAndAlpha);
    FTransformation transformation;
    transformation.createNodes(2, source.width(), source.height());

    QImage whole(source.size(), QImage::Format_ARGB32);
    whole.fill(unwritten);
    transformation.reconstructImage(source, mask, &whole, false, false, gaps);

    QMutex mutex;
    QList<qint64> done;
    QSet<qint64> totals;
    QImage image(source.size(), QImage::Format_ARGB32);
    image.fill(unwritten);
    transformation.reconstructImage(source, mask, &image, false, false, gaps,
                                    [&](qint64 rows, qint64 total) {
        QMutexLocker lock(&mutex);
        done.append(rows);
        totals.insert(total);
        return stopAfter == 0 || done.size() < stopAfter;
    });

    QCOMPARE(totals.size(), 1);
    const qint64 total = *totals.begin();
    // A row of work for every band, and with gaps filled one for every node
    // row summed into the coarser grid first.
    QCOMPARE(total, fillGaps ? qint64(201 + 200) : qint64(200));
    std::sort(done.begin(), done.end());
    for (int i = 0; i < done.size(); ++i)
        QCOMPARE(done.at(i), qint64(i + 1));
    if (stopAfter == 0) {
        QCOMPARE(done.size(), int(total));
        const QString difference = firstDifference(image, whole);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    } else {
        // Every thread finishes the row it is on, then no more are done.
        QVERIFY2(done.size() < stopAfter + 4, qPrintable(QString::number(done.size())));
        QVERIFY(image.pixel(image.width() / 2, image.height() / 2) == unwritten
                || image.pixel(0, image.height() - 1) == unwritten);
    }
}

// The known pixels of a sparse mask are listed once and kept while the same
// mask comes back; any other mask, or the same one changed, must be listed
// anew, also on a transformation that took the list over from another.
void TestFastTransform::shouldListKnownPixelsAgainForEveryNewMask()
{
    std::mt19937 random(4242);
    const int width = 300;
    const int height = 200;
    const int radius = 7;
    const QImage source = randomSource(random, width, height, RandomColours::AnyArgb);
    QImage first = randomMask(random, width, height, 0.01, MaskNoise::ColourAndAlpha);
    const QImage second = randomMask(random, width, height, 0.01, MaskNoise::ColourAndAlpha);

    FTransformation transformation;
    transformation.createNodes(radius, width, height);
    auto reconstruct = [&](FTransformation &t, const QImage &mask) {
        QImage image(source.size(), QImage::Format_ARGB32);
        image.fill(unwritten);
        t.reconstructImage(source, mask, &image, false, false);
        return image;
    };
    auto expected = [&](const QImage &mask) {
        return pixelListImage(source, mask, radius, false, false);
    };

    COMPARE_IMAGES(reconstruct(transformation, first), expected(first));
    COMPARE_IMAGES(reconstruct(transformation, first), expected(first));
    COMPARE_IMAGES(reconstruct(transformation, second), expected(second));

    // The first mask changed in place: a known pixel goes missing and a
    // missing one becomes known.
    QPoint knownPixel;
    for (int y = 0; y < height && knownPixel.isNull(); ++y) {
        for (int x = 0; x < width && knownPixel.isNull(); ++x) {
            if (qAlpha(first.pixel(x, y)) != 255)
                knownPixel = QPoint(x, y);
        }
    }
    first.setPixel(knownPixel, 0xFFFFFFFF);
    first.setPixel(width / 2, height / 2, 0x00000000);
    COMPARE_IMAGES(reconstruct(transformation, first), expected(first));

    FTransformation copy;
    copy.createNodes(radius, width, height);
    copy.shareKnownPixels(transformation);
    COMPARE_IMAGES(reconstruct(copy, first), expected(first));
    COMPARE_IMAGES(reconstruct(copy, second), expected(second));
}

void TestFastTransform::shouldReconstructFromACopiedStateAsTheOriginal_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("fillGaps");

    QTest::newRow("linear, gaps left") << int(ShapeRegistry::Linear) << false;
    QTest::newRow("cosine, gaps filled") << int(ShapeRegistry::Cosine) << true;
}

// A step runs on a copy of the transformation's state: the copy holds the
// same grid, shape, choice about gaps and listed known pixels, and a shape
// of its own, which outlives the original and reconstructs as it did.
void TestFastTransform::shouldReconstructFromACopiedStateAsTheOriginal()
{
    QFETCH(int, shape);
    QFETCH(bool, fillGaps);

    std::mt19937 random(777);
    const QImage source = randomSource(random, 90, 61, RandomColours::AnyArgb);
    const QImage mask = randomMask(random, 90, 61, 0.01, MaskNoise::ColourAndAlpha);
    auto original = std::make_unique<FTransformation>();
    original->createNodes(4, source.width(), source.height());
    original->setShapeIndex(shape);
    original->setGaps(fillGaps ? FTransformation::Gaps::Fill : FTransformation::Gaps::Leave);
    QImage expected(source.size(), QImage::Format_ARGB32);
    expected.fill(unwritten);
    original->reconstructImage(source, mask, &expected, false, true);
    QVERIFY(original->state().knownChecked);

    const TransformState copied = original->state();
    const TransformState &state = original->state();
    QCOMPARE(copied.radius, state.radius);
    QCOMPARE(copied.nodesX, state.nodesX);
    QCOMPARE(copied.nodesY, state.nodesY);
    QCOMPARE(copied.singleColumn, state.singleColumn);
    QCOMPARE(copied.singleRow, state.singleRow);
    QCOMPARE(copied.shapeIndex, shape);
    QCOMPARE(copied.fillGaps, fillGaps);
    QCOMPARE(copied.knownPixels, state.knownPixels);
    QCOMPARE(copied.knownMaskKey, state.knownMaskKey);
    QCOMPARE(copied.knownChecked, state.knownChecked);
    QVERIFY(copied.shape.get());
    QVERIFY(copied.shape.get() != state.shape.get());
    QVERIFY(typeid(*copied.shape) == typeid(*state.shape));

    FTransformation copy;
    copy.setState(copied);
    QVERIFY(copy.basicFunctionShape() != copied.shape.get());
    original.reset();
    QImage image(source.size(), QImage::Format_ARGB32);
    image.fill(unwritten);
    copy.reconstructImage(source, mask, &image, false, true);
    COMPARE_IMAGES(image, expected);
}

void TestFastTransform::shouldBuildOnACopyWithWhatTheOriginalComputed_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("fillGaps");
    QTest::addColumn<int>("radius");

    QTest::newRow("cosine, gaps filled, radius 1") << int(ShapeRegistry::Cosine) << true << 1;
    QTest::newRow("cosine, gaps left, radius 6") << int(ShapeRegistry::Cosine) << false << 6;
    QTest::newRow("linear, gaps filled, radius 3") << int(ShapeRegistry::Linear) << true << 3;
}

// The window computes on a copy of the generator and builds there: the copy
// builds with the grid, shape and gap filling of the original's last
// computePixels, not with the choices made since, and adopting it brings
// them back.
void TestFastTransform::shouldBuildOnACopyWithWhatTheOriginalComputed()
{
    QFETCH(int, shape);
    QFETCH(bool, fillGaps);
    QFETCH(int, radius);

    ImageGenerator original;
    placeSeededPoints(original, 31, 160, 120, 300);
    original.setRadius(radius);
    original.setShape(shape);
    original.setFillGaps(fillGaps);
    original.computePixels(ImageRole::Input, false);
    original.setRadius(radius + 9);
    original.setShape(shape == ShapeRegistry::Linear ? ShapeRegistry::Cosine : ShapeRegistry::Linear);
    original.setFillGaps(!fillGaps);

    ImageGenerator copy(original);
    copy.buildResultImage(ImageRole::Output, false);
    original.buildResultImage(ImageRole::Output, false);
    COMPARE_IMAGES(*copy.getOutputImage(), *original.getOutputImage());
    QCOMPARE(copy.undefinedPixels(ImageRole::Output), original.undefinedPixels(ImageRole::Output));

    const QImage *output = original.getOutputImage();
    const QImage built = output->copy();
    const int chosenShape = original.getShape();
    ImageGenerator again(original);
    again.setShape(shape);
    again.setFillGaps(false);
    again.computePixels(ImageRole::Output, false);
    original.adopt(std::move(again));
    QCOMPARE(original.getOutputImage(), output);
    QCOMPARE(original.getShape(), shape);
    QVERIFY(chosenShape != shape);
    original.buildResultImage(ImageRole::Final, false);
    const QImage input = output->copy();
    COMPARE_IMAGES(*original.getFinalImage(),
                   pixelListImage(input, original.getMaskImage(), radius + 9, false, false, shape));
    COMPARE_IMAGES(*output, built);
}

QTEST_APPLESS_MAIN(TestFastTransform)
#include "tst_fasttransform.moc"
