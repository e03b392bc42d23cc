/*
 * Exercises the operations on mark images directly, without a window: stamping and joining
 * strokes, erasing, selecting by colour, inverting and clearing, then converting to a damage image
 * and going through a mask file. The shape tests turn an image into a set of coordinates and
 * reason about that set, while the others count marks or compare whole images. Marks are checked
 * against the mask ImageGenerator makes from the same damage, and MaskFile must return what it
 * wrote or leave the caller's marks alone.
 */
#include <QTemporaryDir>
#include <QtTest>

#include <random>

#include "generator/damagemarks.h"
#include "generator/imagegenerator.h"
#include "generator/maskfile.h"
#include "support/imagecompare.h"

// The marks a user paints on a photo, and mask files: the brush covers the
// pixels it is said to, a stroke leaves no gap, a colour selection takes the
// colours within the tolerance and no others, and a mask saved and read
// again is the same marks and the same mask as morvex-cli reads.
class TestDamageMarks : public QObject
{
    Q_OBJECT

private slots:
    void shouldCoverBrushWideDiscCentredOnThePixel_data();
    void shouldCoverBrushWideDiscCentredOnThePixel();
    void shouldJoinAStrokeWithoutGaps_data();
    void shouldJoinAStrokeWithoutGaps();
    void shouldUnmarkWithTheEraserAndClipAtTheEdges();
    void shouldSelectColoursWithinTheTolerance_data();
    void shouldSelectColoursWithinTheTolerance();
    void shouldInvertAndClear();
    void shouldReadDamageAsTheGeneratorsMaskDoes();
    void shouldReopenASavedMaskIdentical_data();
    void shouldReopenASavedMaskIdentical();
    void shouldRefuseAMaskItCannotUse_data();
    void shouldRefuseAMaskItCannotUse();
};

namespace {

// Collects the marked pixels as (x, y) pairs, so that the shape tests can ask for their number and
// for single members. A brush of 3 at (250, 250) gives nine pairs, from (249, 249) to (251, 251).
QSet<QPair<int, int>> markedPixels(const QImage &marks)
{
    QSet<QPair<int, int>> pixels;
    for (int y = 0; y < marks.height(); ++y) {
        for (int x = 0; x < marks.width(); ++x) {
            if (DamageMarks::isMarked(marks.pixel(x, y)))
                pixels.insert({x, y});
        }
    }
    return pixels;
}

} // namespace

void TestDamageMarks::shouldCoverBrushWideDiscCentredOnThePixel_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("count"); // pixels under the brush
    QTest::addColumn<QRect>("bounds");

    // An even brush has no middle pixel and reaches one further right and down than left and up:
    // size 4 at 250 covers 249 to 252.
    const QPoint c(250, 250);
    QTest::newRow("1: the pixel alone") << 1 << 1 << QRect(c, QSize(1, 1));
    QTest::newRow("2: the pixel and its lower right neighbours") << 2 << 4 << QRect(c, QSize(2, 2));
    QTest::newRow("3: a full 3 x 3 square") << 3 << 9 << QRect(c - QPoint(1, 1), QSize(3, 3));
    QTest::newRow("4: 4 x 4 without its corners") << 4 << 12 << QRect(c - QPoint(1, 1), QSize(4, 4));
    // 21 is the 5 x 5 square of 25 without its four corners.
    QTest::newRow("5") << 5 << 21 << QRect(c - QPoint(2, 2), QSize(5, 5));
    // A disc of diameter 200: about pi 100^2 pixels.
    QTest::newRow("200") << 200 << -1 << QRect(c - QPoint(99, 99), QSize(200, 200));
    QTest::newRow("above 200 is 200") << 500 << -1 << QRect(c - QPoint(99, 99), QSize(200, 200));
    QTest::newRow("below 1 is 1") << 0 << 1 << QRect(c, QSize(1, 1));
}

void TestDamageMarks::shouldCoverBrushWideDiscCentredOnThePixel()
{
    QFETCH(int, size);
    QFETCH(int, count);
    QFETCH(QRect, bounds);
    // At 500 x 500 even the widest brush stays clear of the edges, so clipping cannot distort the
    // shape.
    QImage marks = DamageMarks::blank(QSize(500, 500));
    const QRect changed = DamageMarks::stamp(&marks, QPoint(250, 250), size, true);

    const QSet<QPair<int, int>> pixels = markedPixels(marks);
    // Starts as a null rectangle, which a union ignores, so it grows to exactly the box around the
    // marked pixels.
    QRect covered;
    for (const auto &pixel : pixels)
        covered |= QRect(pixel.first, pixel.second, 1, 1);
    QCOMPARE(covered, bounds);
    // The returned rectangle may be larger than the marks but must not miss one, as a caller that
    // redraws only this part would leave stale pixels.
    QVERIFY(changed.contains(covered));
    if (count >= 0) {
        QCOMPARE(pixels.size(), count);
    } else {
        // The disc's area is about 31416 pixels, and the count may be off by 1 percent, some 314,
        // for the jagged rim.
        const double disc = M_PI * 100.0 * 100.0;
        QVERIFY2(std::abs(pixels.size() - disc) < 0.01 * disc, qPrintable(QString::number(pixels.size())));
    }
    // Symmetric about the brush's centre: a disc, not a slanted blob.
    const double centre = size % 2 == 1 || size <= 0 ? 250.0 : 250.5;
    // Twice the centre is a whole number for odd and even sizes alike, so the mirrored coordinate
    // is exact. For size 4 it is 501, which pairs 249 with 252 and 250 with 251. Size 0 is drawn
    // as 1 and so takes the odd centre, and 500 is drawn as 200, which is even like itself.
    for (const auto &pixel : pixels) {
        const int mirroredX = int(2 * centre - pixel.first);
        const int mirroredY = int(2 * centre - pixel.second);
        QVERIFY(pixels.contains({mirroredX, mirroredY}));
        // The point (250, 250) lies on the diagonal, so swapping x and y reflects a pixel across
        // it: (249, 250) asks for (250, 249). Only odd sizes are held to this; even ones pass by
        // the second condition.
        QVERIFY(pixels.contains({pixel.second - 250 + 250, pixel.first}) || size % 2 == 0);
    }
}

void TestDamageMarks::shouldJoinAStrokeWithoutGaps_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");

    QTest::newRow("across") << QPoint(3, 10) << QPoint(57, 10);
    QTest::newRow("down") << QPoint(20, 2) << QPoint(20, 38);
    QTest::newRow("steep") << QPoint(5, 2) << QPoint(14, 38);
    QTest::newRow("shallow, backwards") << QPoint(58, 30) << QPoint(1, 12);
    // Both ends are the same, as in a click without a drag, and one pixel must still be marked.
    QTest::newRow("one pixel") << QPoint(9, 9) << QPoint(9, 9);
}

// With size 1 a stroke is the line itself: one pixel in every column (or
// row, for a steep line) between the ends, each next to the one before.
void TestDamageMarks::shouldJoinAStrokeWithoutGaps()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QImage marks = DamageMarks::blank(QSize(60, 40));
    DamageMarks::line(&marks, from, to, 1, true);
    const QSet<QPair<int, int>> pixels = markedPixels(marks);
    // The longer of the two distances decides: the steep row moves 9 across and 36 down, so it
    // takes 36 steps and marks 37 pixels, both ends included.
    const int steps = qMax(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
    QCOMPARE(pixels.size(), steps + 1);
    QVERIFY(pixels.contains({from.x(), from.y()}));
    QVERIFY(pixels.contains({to.x(), to.y()}));
    // Eight-connected from one end to the other.
    QSet<QPair<int, int>> reached{{from.x(), from.y()}};
    QList<QPair<int, int>> open{{from.x(), from.y()}};
    // A flood fill over the marked pixels from the first end. A pixel enters `reached` when it is
    // queued, not when it is taken out, so none is queued twice and the loop ends.
    while (!open.isEmpty()) {
        const auto pixel = open.takeFirst();
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const QPair<int, int> next{pixel.first + dx, pixel.second + dy};
                if (pixels.contains(next) && !reached.contains(next)) {
                    reached.insert(next);
                    open.append(next);
                }
            }
        }
    }
    // A gap would stop the fill and leave fewer pixels reached than marked.
    QCOMPARE(reached.size(), pixels.size());

    // A wide brush along the same line covers what stamps at each of those
    // pixels cover, and nothing else.
    QImage wide = DamageMarks::blank(marks.size());
    // A brush of 7 extends 3 pixels to each side, so in the rows that start at y = 2 or end at y =
    // 38 it overlaps the edge of the 60 x 40 image, and clipping must agree too.
    DamageMarks::line(&wide, from, to, 7, true);
    QImage stamped = DamageMarks::blank(marks.size());
    // The set has no fixed order, which does not matter here: stamping only adds marks, so the
    // result is the same in any sequence.
    for (const auto &pixel : pixels)
        DamageMarks::stamp(&stamped, QPoint(pixel.first, pixel.second), 7, true);
    COMPARE_IMAGES(wide, stamped);
}

void TestDamageMarks::shouldUnmarkWithTheEraserAndClipAtTheEdges()
{
    QImage marks = DamageMarks::blank(QSize(30, 20));
    // Inverting a blank image marks all 600 pixels, which gives the eraser something to remove
    // everywhere.
    DamageMarks::invert(&marks);
    // The last argument, false, erases. A brush of 3 along y = 0 covers rows -1 to 1, and the
    // stroke runs past both sides, so 30 columns by 2 rows remain after clipping. The returned
    // rectangle must be clipped as well.
    const QRect changed = DamageMarks::line(&marks, QPoint(-5, 0), QPoint(40, 0), 3, false);
    QCOMPARE(changed, QRect(0, 0, 30, 2));
    for (int x = 0; x < 30; ++x) {
        QVERIFY(!DamageMarks::isMarked(marks.pixel(x, 0)));
        QVERIFY(!DamageMarks::isMarked(marks.pixel(x, 1)));
        QVERIFY(DamageMarks::isMarked(marks.pixel(x, 2)));
    }
    // A brush wholly outside touches nothing.
    QVERIFY(DamageMarks::stamp(&marks, QPoint(100, 100), 5, false).isEmpty());
    // 600 marks less the 60 erased leaves 540, which also shows that the stamp outside removed
    // nothing.
    QCOMPARE(DamageMarks::count(marks), qint64(30 * 18));
}

void TestDamageMarks::shouldSelectColoursWithinTheTolerance_data()
{
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<int>("expected"); // marked pixels

    // The photo's pixels differ from the picked (100, 100, 100) by 0 (4
    // pixels), 1 in red (3), 5 in blue (2), 40 in green (1), and one is
    // far off (the rest).
    QTest::newRow("0: the colour alone") << 0 << 4;
    QTest::newRow("1") << 1 << 7;
    // Tolerance 4 selects no more than 1 does, as the next nearest colours are 5 away; this
    // catches a limit that is too loose.
    QTest::newRow("4") << 4 << 7;
    QTest::newRow("5") << 5 << 9;
    QTest::newRow("40") << 40 << 10;
    // The background differs by 150 in red, so it is out of reach for the other rows, and only
    // here do all 20 pixels count.
    QTest::newRow("255: everything") << 255 << 20;
}

void TestDamageMarks::shouldSelectColoursWithinTheTolerance()
{
    QFETCH(int, tolerance);
    QFETCH(int, expected);
    QImage photo(5, 4, QImage::Format_ARGB32);
    photo.fill(qRgb(250, 10, 180));
    const QRgb colours[] = {qRgb(100, 100, 100), qRgb(100, 100, 100), qRgb(100, 100, 100), qRgb(100, 100, 100),
                            qRgb(101, 100, 100), qRgb(99, 100, 100),  qRgb(101, 100, 100), qRgb(100, 100, 95),
                            qRgb(100, 100, 105), qRgb(100, 140, 100)};
    // Fills rows 0 and 2 with five colours each, so i = 7 lands on (2, 2). Rows 1 and 3 keep the
    // background, which separates the matching pixels and shows that the selection covers the
    // whole photo and not just the area touching the click.
    for (int i = 0; i < 10; ++i)
        photo.setPixel(i % 5, i / 5 * 2, colours[i]);
    QImage marks = DamageMarks::blank(photo.size());
    // A mark already there stays.
    marks.setPixel(4, 3, DamageMarks::Marked);
    QVERIFY(DamageMarks::selectColour(&marks, photo, QPoint(1, 0), tolerance));
    // The earlier mark at (4, 3) lies on the background, so it adds one to the expected number,
    // for example 9 + 1 at tolerance 5. At 255 the background is selected anyway and the mark is
    // already among the 20.
    const int kept = tolerance == 255 ? 0 : 1;
    QCOMPARE(DamageMarks::count(marks), qint64(expected + kept));
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            const QRgb pixel = photo.pixel(x, y);
            // The tolerance holds for each channel separately, not for the sum of the differences,
            // and both ends of the range are included.
            const bool within = std::abs(qRed(pixel) - 100) <= tolerance && std::abs(qGreen(pixel) - 100) <= tolerance
                && std::abs(qBlue(pixel) - 100) <= tolerance;
            QCOMPARE(DamageMarks::isMarked(marks.pixel(x, y)), within || (x == 4 && y == 3));
        }
    }
    // Outside the photo nothing is picked.
    const QImage before = marks;
    // Column 5 is the first one past a photo 5 wide. The call must report that it picked nothing
    // and leave the marks as they are.
    QVERIFY(!DamageMarks::selectColour(&marks, photo, QPoint(5, 0), tolerance));
    COMPARE_IMAGES(marks, before);
}

void TestDamageMarks::shouldInvertAndClear()
{
    QImage marks = DamageMarks::blank(QSize(9, 7));
    DamageMarks::stamp(&marks, QPoint(4, 3), 3, true);
    // QImage shares its pixels between copies until one is written to, so inverting this one has
    // to detach it first; the last check confirms that the original kept its nine marks.
    QImage inverted = marks;
    DamageMarks::invert(&inverted);
    // The 3 x 3 stamp marks 9 of 63 pixels, so 54 are marked after inverting.
    QCOMPARE(DamageMarks::count(inverted), qint64(9 * 7 - 9));
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x)
            QCOMPARE(DamageMarks::isMarked(inverted.pixel(x, y)), !DamageMarks::isMarked(marks.pixel(x, y)));
    }
    // Inverting twice must give back the same image, format included, and not just the same marks.
    DamageMarks::invert(&inverted);
    COMPARE_IMAGES(inverted, marks);
    DamageMarks::clear(&inverted);
    QVERIFY(!DamageMarks::any(inverted));
    // The copy the history keeps is not touched.
    QCOMPARE(DamageMarks::count(marks), qint64(9));
}

// Every grey level and alpha: a damage image read into marks and handed to
// the generator gives the mask loadMask makes of the image itself.
void TestDamageMarks::shouldReadDamageAsTheGeneratorsMaskDoes()
{
    QImage damage(256, 256, QImage::Format_ARGB32);
    // The column sets the grey and the row the alpha, so the image holds all 65536 combinations at
    // once.
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int grey = 0; grey < 256; ++grey) {
            // A colour whose grey level is `grey`, away from the grey axis.
            const int red = qMin(255, grey + 9);
            const int blue = qMax(0, grey - 20);
            int green = (grey * 32 - 11 * red - 5 * blue) / 16;
            // Green is solved from the weights of Qt's grey, 11 red, 16 green and 5 blue out of
            // 32, and can leave the range at the ends: grey 0 asks for -6 and grey 255 for 261.
            green = qBound(0, green, 255);
            damage.setPixel(grey, alpha, qRgba(red, green, blue, alpha));
        }
    }
    ImageGenerator direct;
    // Both generators first get an output image of the same size as the damage. Its content plays
    // no part, as only the masks are compared.
    QVERIFY(direct.loadOutputImage(QImage(256, 256, QImage::Format_ARGB32)));
    QVERIFY(direct.loadMask(damage));
    ImageGenerator throughMarks;
    QVERIFY(throughMarks.loadOutputImage(QImage(256, 256, QImage::Format_ARGB32)));
    const QImage marks = DamageMarks::fromDamageImage(damage);
    // The longer way round: damage to marks, marks back to a damage image, and that into the
    // generator. Any threshold that differs between the two readings shows up as a differing
    // pixel.
    QVERIFY(throughMarks.loadMask(DamageMarks::toDamageImage(marks)));
    COMPARE_IMAGES(throughMarks.getMaskImage(), direct.getMaskImage());
    // And the marks are that mask, pixel for pixel.
    COMPARE_IMAGES(marks, direct.getMaskImage());
    // The mask must be neither empty nor full, or two readings that ignore the pixel values could
    // agree.
    QVERIFY(DamageMarks::any(marks));
    QVERIFY(DamageMarks::count(marks) < 256 * 256);
}

void TestDamageMarks::shouldReopenASavedMaskIdentical_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");

    QTest::newRow("png") << "mask.png" << QSize(61, 47);
    QTest::newRow("png, one pixel") << "dot.png" << QSize(1, 1);
    QTest::newRow("bmp") << "mask.bmp" << QSize(33, 20);
}

void TestDamageMarks::shouldReopenASavedMaskIdentical()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A fixed seed repeats the same strokes on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    QImage marks = DamageMarks::blank(size);
    for (int stroke = 0; stroke < 5; ++stroke) {
        // The remainder keeps both ends inside the image; for the 1 x 1 mask each of them is (0,
        // 0), so the single pixel is marked.
        const QPoint from(int(random() % size.width()), int(random() % size.height()));
        const QPoint to(int(random() % size.width()), int(random() % size.height()));
        // Brush sizes run from 1 to 6, odd and even.
        DamageMarks::line(&marks, from, to, 1 + int(random() % 6), true);
    }
    const QString fileName = dir.filePath(name);
    QString error;
    QVERIFY2(MaskFile::write(marks, fileName, &error), qPrintable(error));

    QImage read;
    // The reader is told which size to expect and fills an image that starts out null, so nothing
    // from the written marks can carry over.
    QVERIFY2(MaskFile::read(fileName, size, &read, &error), qPrintable(error));
    COMPARE_IMAGES(read, marks);
    // White on black, as morvex-cli --mask reads it.
    const QImage file(fileName);
    for (int y = 0; y < size.height(); ++y) {
        // Loads the file with plain QImage, without MaskFile, so a mistake made alike in writing
        // and reading cannot hide.
        for (int x = 0; x < size.width(); ++x)
            QCOMPARE(file.pixel(x, y), DamageMarks::isMarked(marks.pixel(x, y)) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
}

void TestDamageMarks::shouldRefuseAMaskItCannotUse_data()
{
    // Three cases share this column: empty content saves a white image of `size`, a single "-"
    // creates no file at all, and anything else is written to the file as it is.
    QTest::addColumn<QByteArray>("content"); // empty: an image of `size`
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("says");

    // One row too many is enough to be refused; the message has to name both sizes.
    QTest::newRow("another size") << QByteArray() << QSize(20, 31) << "20 × 31 pixels, the photo 20 × 30";
    QTest::newRow("no image") << QByteArray("just some text\n") << QSize() << "is not an image";
    QTest::newRow("missing") << QByteArray("-") << QSize() << "does not exist";
}

void TestDamageMarks::shouldRefuseAMaskItCannotUse()
{
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("mask.png"));
    if (content.isEmpty()) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(qRgb(255, 255, 255));
        QVERIFY(image.save(fileName));
    } else if (content != "-") {
        // The file is closed when this block ends, which puts the text on disk before MaskFile
        // reads it.
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QImage marks = DamageMarks::blank(QSize(20, 30));
    // A small stamp gives the marks some content, so that clearing or replacing them during a
    // refused read would be noticed.
    DamageMarks::stamp(&marks, QPoint(5, 5), 3, true);
    const QImage before = marks;
    QString error;
    // The marks themselves are handed over as the target, so the reader may write to them only
    // once the file has proved usable.
    QVERIFY(!MaskFile::read(fileName, QSize(20, 30), &marks, &error));
    QVERIFY2(error.contains(says), qPrintable(error));
    // The message promises this to the user, and the comparison after it holds the reader to the
    // promise.
    QVERIFY2(error.contains(QStringLiteral("the marks stay as they were")), qPrintable(error));
    COMPARE_IMAGES(marks, before);
}

QTEST_MAIN(TestDamageMarks)
#include "tst_damagemarks.moc"
