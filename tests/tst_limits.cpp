/*
 * Checks what ImageGenerator does at the edge of what it can hold or write. The first tests
 * compare canvasFits(), canvasRefusal() and createInputImage() with the memory figure set in
 * MemoryBudget; the next ones check that a refused canvas leaves the existing images and points as
 * they were, and that a large canvas gets through each step. The last ones write image files and
 * look at what is left in the folder. MemoryBudget keeps its figure outside any generator, so
 * cleanup() has to run between tests.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

#include "support/imagecompare.h"
#include "generator/imagegenerator.h"
#include "generator/memorybudget.h"

namespace {

// Takes a generator that already has an input image through both later steps: output from input,
// then final from output. The mask is set to None first because the function is also run twice on
// one generator, where the Grid mask of the first run would still be set. The radius has to be in
// place before the first computePixels().
void makeOutputAndFinal(ImageGenerator &generator, int radius)
{
    generator.createMask(Distortion::None, 0, 0);
    generator.setRadius(radius);
    generator.computePixels(ImageRole::Input, false);
    generator.buildResultImage(ImageRole::Output, false);
    generator.createMask(Distortion::Grid, 4, 3);
    generator.computePixels(ImageRole::Output, false);
    generator.buildResultImage(ImageRole::Final, true);
}

} // namespace

class TestLimits : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void shouldTellWhichCanvasesFit_data();
    void shouldTellWhichCanvasesFit();
    void shouldCheckCanvasAgainstAvailableMemory_data();
    void shouldCheckCanvasAgainstAvailableMemory();
    void shouldRefuseCanvasTooLargeAsAWhole_data();
    void shouldRefuseCanvasTooLargeAsAWhole();
    void shouldWorkThroughEveryStepOnLargeCanvas();
    void shouldReplaceExistingFileOnlyWithCompleteImage();
    void shouldWriteNothingWhereSavingFails_data();
    void shouldWriteNothingWhereSavingFails();
};

// QtTest calls this after each test function and each data row, failed ones included. Without it
// the figure of one row would reach the next test, and the large canvas test, which sets none,
// would be judged by it.
void TestLimits::cleanup()
{
    MemoryBudget::setAvailable(0);
}

void TestLimits::shouldTellWhichCanvasesFit_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("fits");

    QTest::newRow("default canvas") << 800 << 600 << true;
    QTest::newRow("empty canvas") << 0 << 0 << true;
    // One side of 0 leaves no pixels, so the other side may be as long as it likes.
    QTest::newRow("no width") << 0 << 50000 << true;
    QTest::newRow("12000 x 12000") << 12000 << 12000 << true;
    QTest::newRow("one long row") << 50000 << 1 << true;
    // 23171 * 23171 * 4 = 2147580964 bytes, just over 2^31 = 2147483648. One less each way, 23170,
    // gives 2147395600 and stays below it.
    QTest::newRow("just beyond 2 GB an image") << 23171 << 23171 << false;
    QTest::newRow("50000 x 50000") << 50000 << 50000 << false;
    // The product is -10 pixels, which is below any upper limit; the sign of a side has to be
    // checked by itself.
    QTest::newRow("negative") << -1 << 10 << false;
    // As a file's header may declare them: their product times four does
    // not fit in 64 bits.
    QTest::newRow("largest sides") << std::numeric_limits<int>::max() << std::numeric_limits<int>::max() << false;
}

void TestLimits::shouldTellWhichCanvasesFit()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, fits);
    // The same answers on a busy machine and an idle one.
    MemoryBudget::setAvailable(qint64(16) << 30);
    QCOMPARE(ImageGenerator::canvasFits(width, height), fits);
}

void TestLimits::shouldCheckCanvasAgainstAvailableMemory_data()
{
    QTest::addColumn<qint64>("available");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("fits");

    // The cast comes before the shift so that 100 * GB further down is worked out in 64 bits.
    const qint64 GB = qint64(1) << 30;
    // Canvases on either side of each figure, by the bytes a canvas needs
    // for each of its pixels.
    const qint64 perPixel = ImageGenerator::canvasBytes(1, 1);
    // Rounding down gives the largest whole side. At 55 bytes a pixel, for example, 1 GiB holds
    // 19522578 pixels: a side of 4418 needs 19518724 and fits, 4419 needs 19527561 and does not.
    // This relies on the bytes growing with the area alone, with no fixed part.
    const int side = int(std::sqrt(double(GB / perPixel)));
    QTest::newRow("1 GiB: the largest square that fits") << GB << side << side << true;
    QTest::newRow("1 GiB: a pixel more each way") << GB << side + 1 << side + 1 << false;
    const qint64 free = 17400000000;
    // The same by rows: at 55 bytes a pixel, 17400000000 / 55 / 10000 gives 31636 rows, which need
    // 17399800000 bytes; one more row needs 17400350000.
    const int tall = int(free / perPixel / 10000);
    QTest::newRow("17.4 GB: 10000 wide, as tall as fits") << free << 10000 << tall << true;
    QTest::newRow("17.4 GB: 10000 wide, a row taller") << free << 10000 << tall + 1 << false;
    QTest::newRow("17.4 GB: 10000 x 50000") << free << 10000 << 50000 << false;
    // At four bytes a pixel, one image of this size takes 2000000000 bytes, still below 2^31. The
    // size is therefore decided by the available memory, and the same canvas passes here and fails
    // in the row above.
    QTest::newRow("100 GB: 10000 x 50000") << 100 * GB << 10000 << 50000 << true;
}

// The check is against what is available, not what the machine has: a
// canvas that needs 27.5 GB is refused where 17.4 GB is free, whatever the
// machine holds in all, and the message quotes the figure it was held to.
void TestLimits::shouldCheckCanvasAgainstAvailableMemory()
{
    QFETCH(qint64, available);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, fits);
    MemoryBudget::setAvailable(available);
    QCOMPARE(MemoryBudget::bytes(), available);
    QCOMPARE(ImageGenerator::canvasFits(width, height), fits);
    const QString refusal = ImageGenerator::canvasRefusal(width, height);
    // The text doubles as the answer: it is empty exactly where canvasFits() says yes.
    QCOMPARE(refusal.isEmpty(), fits);
    if (!fits) {
        const QString expected = QStringLiteral("A %1 × %2 canvas needs %3 of memory; %4 is available.")
                                     .arg(width)
                                     .arg(height)
                                     .arg(MemoryBudget::describe(ImageGenerator::canvasBytes(width, height)),
                                          MemoryBudget::describe(available));
        QCOMPARE(refusal, expected);
        // Refused before a byte is taken, with the reason.
        ImageGenerator generator;
        QString error;
        // No points are asked for, so the canvas size alone is the cause of the refusal.
        QVERIFY(!generator.createInputImage(width, height, 0, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255,
                                            nullptr, &error));
        QCOMPARE(error, expected);
    }
}

void TestLimits::shouldRefuseCanvasTooLargeAsAWhole_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("50000 x 50000") << 50000 << 50000;
    // 50000 * 30000 * 4 = 6000000000 bytes an image, beyond the 2 GB limit. This test sets no
    // memory figure, so its rows have to be refused on any machine.
    QTest::newRow("50000 x 30000") << 50000 << 30000;
    QTest::newRow("negative width") << -5 << 100;
}

void TestLimits::shouldRefuseCanvasTooLargeAsAWhole()
{
    QFETCH(int, width);
    QFETCH(int, height);

    ImageGenerator generator;
    QVERIFY(generator.createInputImage(90, 70, 40, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr));
    makeOutputAndFinal(generator, 20);
    QImage *input = generator.getInputImage();
    QImage *output = generator.getOutputImage();
    QImage *final = generator.getFinalImage();
    // Deep copies, because the pointers lead to the generator's own images and would show any
    // change on both sides of a later comparison.
    const QImage inputBefore = input->copy();
    const QImage outputBefore = output->copy();
    const QImage finalBefore = final->copy();
    const int pointsBefore = generator.getInputPoints()->size();

    // Asks for 1000 points where the generator holds 40, so a call that drew points before
    // refusing would show in the count.
    QVERIFY(!generator.createInputImage(width, height, 1000, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr));

    // The pointers have to be the same, not just the pixels: a refusal must not swap the images
    // for equal ones.
    QCOMPARE(generator.getInputImage(), input);
    QCOMPARE(generator.getOutputImage(), output);
    QCOMPARE(generator.getFinalImage(), final);
    COMPARE_IMAGES(*input, inputBefore);
    COMPARE_IMAGES(*output, outputBefore);
    COMPARE_IMAGES(*final, finalBefore);
    QCOMPARE(generator.getInputPoints()->size(), pointsBefore);

    // Every later step still works on the canvas that stayed.
    makeOutputAndFinal(generator, 20);
    // Same points, same radius and no mask, so the step has to give the same output as before the
    // refusal.
    COMPARE_IMAGES(*generator.getOutputImage(), outputBefore);
    (*generator.getInputPoints())[0].x = 45;
    // Redraws the input from the edited point list; the canvas keeps its size.
    generator.rebuildInputImage();
    QCOMPARE(generator.getInputImage()->size(), QSize(90, 70));
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("final.png"));
    generator.writeFinalImage(fileName);
    // An image read from a file may come back in another pixel format, so it is converted before
    // the comparison.
    COMPARE_IMAGES(QImage(fileName).convertToFormat(QImage::Format_ARGB32), *generator.getFinalImage());
}

void TestLimits::shouldWorkThroughEveryStepOnLargeCanvas()
{
    const int side = 12000;
    // A machine without enough free memory skips the test and reports the reason instead of
    // failing.
    if (!ImageGenerator::canvasFits(side, side))
        QSKIP(qPrintable(ImageGenerator::canvasRefusal(side, side)));
    ImageGenerator generator;
    QVERIFY(generator.createInputImage(side, side, 2000, int(ColorModel::Hsv), 0, 359, 0, 255, 0, 255, nullptr));
    makeOutputAndFinal(generator, 300);

    const QImage *output = generator.getOutputImage();
    const QImage *final = generator.getFinalImage();
    QCOMPARE(output->size(), QSize(side, side));
    QCOMPARE(final->size(), QSize(side, side));
    // Sample the images: every pixel written is opaque, and the final image
    // keeps the output's colours away from the pattern.
    int equal = 0;
    // The steps of 997 and 991 give 13 rows of 13 samples, 169 in all, instead of 144 million
    // pixels. More than 100 of them have to be equal below.
    for (int y = 0; y < side; y += 997) {
        for (int x = 0; x < side; x += 991) {
            QCOMPARE(qAlpha(output->pixel(x, y)), 255);
            QCOMPARE(qAlpha(final->pixel(x, y)), 255);
            equal += output->pixel(x, y) == final->pixel(x, y);
        }
    }
    QVERIFY(equal > 100);

    (*generator.getInputPoints())[0].x = side - 1;
    // The point now lies in column 11999, the last one on the canvas.
    generator.rebuildInputImage();
    QCOMPARE(generator.getInputImage()->size(), QSize(side, side));
}

void TestLimits::shouldReplaceExistingFileOnlyWithCompleteImage()
{
    ImageGenerator generator;
    QVERIFY(generator.createInputImage(40, 30, 20, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr));
    makeOutputAndFinal(generator, 8);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("image.png"));
    QFile old(fileName);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Far longer than the new image, whose raw pixels take 40 * 30 * 4 = 4800 bytes, so the old
    // content cannot pass for the new.
    old.write(QByteArray(100000, 'x'));
    old.close();

    generator.writeOutputImage(fileName);

    COMPARE_IMAGES(QImage(fileName).convertToFormat(QImage::Format_ARGB32), *generator.getOutputImage());
    // Hidden files are listed too, so a temporary file left beside the image would fail the test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ "image.png" });
}

void TestLimits::shouldWriteNothingWhereSavingFails_data()
{
    QTest::addColumn<QString>("name");

    // The file of this name is created before the call, so the row also shows that a failed save
    // leaves its content alone.
    QTest::newRow("no format for the suffix") << "existing.unknownformat";
    QTest::newRow("name of a folder") << "folder.png";
    QTest::newRow("missing folder") << "missing/image.png";
    QTest::newRow("empty name") << "";
}

void TestLimits::shouldWriteNothingWhereSavingFails()
{
    QFETCH(QString, name);

    ImageGenerator generator;
    QVERIFY(generator.createInputImage(40, 30, 20, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr));
    makeOutputAndFinal(generator, 8);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));
    QFile existing(dir.filePath(QStringLiteral("existing.unknownformat")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    // Folders are listed along with files, so creating the folder "missing" would be noticed as
    // well.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    // An empty name is passed on as it is; dir.filePath() would turn it into the path of the
    // folder.
    generator.writeFinalImage(name.isEmpty() ? name : dir.filePath(name));

    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("keep me"));
    // The listing above covers only the top level, so the folder is looked into separately.
    QVERIFY(QDir(dir.filePath(QStringLiteral("folder.png"))).isEmpty());
}

QTEST_GUILESS_MAIN(TestLimits)
#include "tst_limits.moc"
