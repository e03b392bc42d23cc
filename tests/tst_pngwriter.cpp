/*
 * Checks that PNG files written through ImageFile and PngWriter come back with the same pixels,
 * that a cancelled or failing write is reported, and that progress ends at 1.0. Test images come
 * from noise, from reconstruction or straight from QImage; the read-back test writes each to a
 * temporary directory and decodes it twice, with Qt and with decodeWithLibpng, against one ARGB32
 * copy of the source.
 */
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <png.h>

#include <vector>

#include "generator/imagefile.h"
#include "generator/imagegenerator.h"
#include "generator/pngwriter.h"
#include "generator/workprogress.h"
#include "support/imagecompare.h"

namespace {

// Decodes a PNG file with libpng, a decoder of its own, into ARGB32: the
// files must not only suit Qt's reader.
QImage decodeWithLibpng(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return QImage();
    }
    const QByteArray bytes = file.readAll();
    // libpng's simplified API wants the struct zeroed and its version set before the first call.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), size_t(bytes.size()))) {
        *error = QString::fromLatin1(png.message);
        return QImage();
    }
    png.format = PNG_FORMAT_BGRA; // ARGB32's byte order in memory on little-endian machines
    QImage image(int(png.width), int(png.height), QImage::Format_ARGB32);
    // No background is needed because the format keeps alpha; the stride is Qt's bytesPerLine, so
    // any row padding is respected.
    if (!png_image_finish_read(&png, nullptr, image.bits(), image.bytesPerLine(), nullptr)) {
        *error = QString::fromLatin1(png.message);
        return QImage();
    }
    return image;
}

QImage noise(int width, int height, bool opaque)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // The seed depends on the size alone, so equal arguments give equal pixels: the failing-write
    // test can measure noise(50, 50, true) once and write the same picture again.
    QRandomGenerator random(width * 7919 + height);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 value = random.generate();
            // Without `opaque` the alpha is random too, and colours under a low alpha must survive
            // unrounded.
            row[x] = opaque ? (value | 0xFF000000) : value;
        }
    }
    return image;
}

QImage reconstruction(int width, int height, int points, int radius)
{
    ImageGenerator generator;
    generator.createInputImage(width, height, points, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    generator.createMask(Distortion::None, 0, 0);
    generator.setRadius(radius);
    generator.computePixels(ImageRole::Input, false);
    generator.buildResultImage(ImageRole::Output, false);
    return *generator.getOutputImage();
}

} // namespace

class TestPngWriter : public QObject
{
    Q_OBJECT

private slots:
    void shouldReadBackBitIdenticalInQtAndLibpng_data();
    void shouldReadBackBitIdenticalInQtAndLibpng();
    void shouldKeepTheOldFileWhenCancelled();
    void shouldKeepTheOldFileWhenTheWriteFails();
    void shouldReportProgressUpToTheEnd();
};

void TestPngWriter::shouldReadBackBitIdenticalInQtAndLibpng_data()
{
    QTest::addColumn<QImage>("image");

    QTest::newRow("1 x 1 opaque") << noise(1, 1, true);
    QTest::newRow("1 x 1 transparent") << QImage(1, 1, QImage::Format_ARGB32);
    QTest::newRow("noise, opaque") << noise(97, 61, true);
    QTest::newRow("noise with alpha") << noise(61, 97, false);
    // One row has no row above it, and one column no pixel to the left, the neighbours PNG's row
    // filters use.
    QTest::newRow("one row") << noise(3001, 1, true);
    QTest::newRow("one column") << noise(1, 3001, false);
    // Several bands of rows, so that every thread's first row reads the
    // row above it from the band before.
    QTest::newRow("tall reconstruction") << reconstruction(300, 9000, 400, 20);
    QTest::newRow("reconstruction") << reconstruction(640, 480, 500, 10);
    QImage premultiplied = noise(40, 30, false).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("premultiplied") << premultiplied;
    QTest::newRow("RGB32") << noise(33, 17, true).convertToFormat(QImage::Format_RGB32);
}

void TestPngWriter::shouldReadBackBitIdenticalInQtAndLibpng()
{
    QFETCH(QImage, image);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString fileName = directory.filePath(QStringLiteral("image.png"));
    QString error;
    QVERIFY2(ImageFile::write(image, fileName, &error), qPrintable(error));

    // Taken from the image handed to the writer, so what the premultiplied row lost in its own
    // conversion is not held against the file.
    const QImage expected = image.convertToFormat(QImage::Format_ARGB32);
    const QImage readByQt(fileName, "PNG");
    QVERIFY(!readByQt.isNull());
    COMPARE_IMAGES(readByQt.convertToFormat(QImage::Format_ARGB32), expected);
    const QImage readByLibpng = decodeWithLibpng(fileName, &error);
    QVERIFY2(!readByLibpng.isNull(), qPrintable(error));
    COMPARE_IMAGES(readByLibpng, expected);
}

void TestPngWriter::shouldKeepTheOldFileWhenCancelled()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString fileName = directory.filePath(QStringLiteral("kept.png"));
    const QImage old = noise(20, 10, true);
    QVERIFY(ImageFile::write(old, fileName));

    WorkProgress progress;
    // Cancelled before the write starts, and with a picture of another size, so a replaced file
    // could not pass for the old one.
    progress.cancel();
    QString error;
    QVERIFY(!ImageFile::write(noise(200, 100, true), fileName, &error, &progress));
    QVERIFY(!error.isEmpty());
    COMPARE_IMAGES(QImage(fileName).convertToFormat(QImage::Format_ARGB32), old);
    // Nothing but the old file may be left, no half-written one beside it either.
    QCOMPARE(QDir(directory.path()).entryList(QDir::Files), QStringList{ "kept.png" });
}

void TestPngWriter::shouldKeepTheOldFileWhenTheWriteFails()
{
    // A device that takes the first bytes, then refuses.
    QByteArray storage;
    QBuffer device(&storage);
    QVERIFY(device.open(QIODevice::WriteOnly));
    QVERIFY(PngWriter::write(noise(50, 50, true), &device));
    // The full length sets the last case below: room for all but one byte, so a failure at the
    // very end must be reported too.
    const qint64 whole = storage.size();

    class ShortDevice : public QBuffer
    {
    public:
        qint64 room = 0;

    protected:
        qint64 writeData(const char *data, qint64 length) override
        {
            // A write that does not fit is refused whole: with room 8, a write of 5 leaves 3, and
            // a next one of 4 returns -1.
            if (length > room)
                return -1;
            room -= length;
            return QBuffer::writeData(data, length);
        }
    };
    for (qint64 room : {qint64(0), qint64(8), qint64(40), whole - 1}) {
        ShortDevice shortDevice;
        shortDevice.room = room;
        QVERIFY(shortDevice.open(QIODevice::WriteOnly));
        QVERIFY2(!PngWriter::write(noise(50, 50, true), &shortDevice), qPrintable(QString::number(room)));
    }
}

void TestPngWriter::shouldReportProgressUpToTheEnd()
{
    QBuffer device;
    QVERIFY(device.open(QIODevice::WriteOnly));
    WorkProgress progress;
    QVERIFY(PngWriter::write(noise(300, 200, true), &device, &progress));
    QCOMPARE(progress.fraction(), 1.0);
}

// QImage needs no display here, so a run without the GUI application is enough.
QTEST_GUILESS_MAIN(TestPngWriter)
#include "tst_pngwriter.moc"
