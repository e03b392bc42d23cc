#include <QImage>
#include <QtTest>

#include "generator/canvasimage.h"
#include "support/imagecompare.h"

class TestCanvasImage : public QObject
{
    Q_OBJECT

private slots:
    void shouldFillEveryPixel_data();
    void shouldFillEveryPixel();
    void shouldCopyOnWriteLikeAnyImage_data();
    void shouldCopyOnWriteLikeAnyImage();
    void shouldReuseTheMemoryOfFreedImagesOfTheSameSize();
};

namespace {

void addSizes()
{
    QTest::addColumn<QSize>("size");
    // Small images are QImage's own; from a few megabytes on they have a
    // mapping of their own, also where a row is not a multiple of anything.
    QTest::newRow("empty") << QSize(0, 0);
    QTest::newRow("no rows") << QSize(17, 0);
    QTest::newRow("one pixel") << QSize(1, 1);
    QTest::newRow("small") << QSize(31, 7);
    QTest::newRow("just below a mapping") << QSize(1024, 1023);
    QTest::newRow("mapped, odd sizes") << QSize(2049, 1031);
    QTest::newRow("mapped, one long row") << QSize(1 << 21, 1);
    QTest::newRow("mapped, one tall column") << QSize(1, 1 << 21);
}

} // namespace

void TestCanvasImage::shouldFillEveryPixel_data()
{
    addSizes();
}

void TestCanvasImage::shouldFillEveryPixel()
{
    QFETCH(QSize, size);
    // An empty size gives a null image, as QImage's own constructor does.
    const QSize expectedSize = size.isEmpty() ? QSize(0, 0) : size;
    for (QRgb value : { QRgb(0x00000000), QRgb(0xFF000000), QRgb(0x12345678) }) {
        const QImage image = CanvasImage::filled(size.width(), size.height(), value);
        QCOMPARE(image.size(), expectedSize);
        QCOMPARE(image.isNull(), size.isEmpty());
        if (image.isNull())
            continue;
        QCOMPARE(image.format(), QImage::Format_ARGB32);
        QImage expected(size, QImage::Format_ARGB32);
        expected.fill(value);
        COMPARE_IMAGES(image, expected);
    }
    const QImage blank = CanvasImage::create(size.width(), size.height());
    QCOMPARE(blank.size(), expectedSize);
    QCOMPARE(blank.isNull(), size.isEmpty());
    if (!blank.isNull())
        QCOMPARE(blank.format(), QImage::Format_ARGB32);
}

void TestCanvasImage::shouldCopyOnWriteLikeAnyImage_data()
{
    addSizes();
}

// The generator's copies share their images with the window's; a write to
// one side must leave the other as it was, and each image must outlive the
// other, whichever goes first.
void TestCanvasImage::shouldCopyOnWriteLikeAnyImage()
{
    QFETCH(QSize, size);
    if (size.isEmpty())
        QSKIP("no pixel to write");
    QImage original = CanvasImage::filled(size.width(), size.height(), 0xFF102030);
    QImage shared = original;
    const QPoint last(size.width() - 1, size.height() - 1);
    shared.setPixel(last, 0xFFABCDEF);
    QCOMPARE(original.pixel(last), QRgb(0xFF102030));
    QCOMPARE(shared.pixel(last), QRgb(0xFFABCDEF));

    // Alone again, the original is written in place.
    const uchar *before = original.constBits();
    original.setPixel(0, 0, 0xFF000001);
    QCOMPARE(original.constBits(), before);
    original = QImage();
    if (last != QPoint(0, 0))
        QCOMPARE(shared.pixel(0, 0), QRgb(0xFF102030));
    QCOMPARE(shared.pixel(last), QRgb(0xFFABCDEF));
}

// A repeated step frees its old image and builds the next one of the same
// size: that one must get the freed memory instead of a new mapping, and
// memory kept for one size must not stay when another size is asked for.
void TestCanvasImage::shouldReuseTheMemoryOfFreedImagesOfTheSameSize()
{
#ifndef Q_OS_LINUX
    QSKIP("images are QImage's own here");
#endif
    const QSize size(2048, 1024); // 8 MiB, mapped
    // Nothing kept from earlier tests: another size drops it.
    QVERIFY(!CanvasImage::create(1025, 1025).isNull());
    QImage first = CanvasImage::filled(size.width(), size.height(), 0xFF112233);
    const uchar *memory = first.constBits();
    const size_t keptBefore = CanvasImage::spareBytes();
    first = QImage();
    const size_t oneImage = CanvasImage::spareBytes() - keptBefore;
    QVERIFY(oneImage >= size_t(size.width()) * size_t(size.height()) * 4);

    // The same size gets that memory back, whatever it held.
    QImage second = CanvasImage::filled(size.width(), size.height(), 0xFF445566);
    QCOMPARE(second.constBits(), memory);
    QCOMPARE(CanvasImage::spareBytes(), keptBefore);
    QImage expected(size, QImage::Format_ARGB32);
    expected.fill(0xFF445566);
    COMPARE_IMAGES(second, expected);

    // Only a few freed images are kept.
    std::vector<QImage> images;
    for (int i = 0; i < 6; ++i)
        images.push_back(CanvasImage::create(size.width(), size.height()));
    images.clear();
    QCOMPARE(CanvasImage::spareBytes(), 4 * oneImage);

    // Another size gives them all up first.
    const QImage other = CanvasImage::create(size.width() + 8, size.height());
    QVERIFY(!other.isNull());
    QCOMPARE(CanvasImage::spareBytes(), size_t(0));
}

QTEST_APPLESS_MAIN(TestCanvasImage)
#include "tst_canvasimage.moc"
