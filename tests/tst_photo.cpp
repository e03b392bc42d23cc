#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

#include <sys/stat.h>
#include <sys/types.h>

#include "support/imagecompare.h"
#include "generator/colorrange.h"
#include "generator/imagefile.h"
#include "generator/imagegenerator.h"
#include "generator/pointscatter.h"
#include "generator/randomsequence.h"

namespace {

// A small picture whose every pixel differs from its neighbours, so that a
// pixel read from the wrong place shows.
QImage patternImage(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(17 * x % 256, 29 * y % 256, (x * y + 40) % 256));
    }
    return image;
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendPngChunk(QByteArray *file, const char *type, const QByteArray &data)
{
    const QByteArray chunk = QByteArray(type) + data;
    QDataStream out(file, QIODevice::Append);
    out << quint32(data.size());
    out.writeRawData(chunk.constData(), chunk.size());
    out << crc32(chunk);
}

// A PNG file with valid checksums that declares a width x height RGB image
// but holds no pixel data, so that a reader believes the size and fails on
// the pixels.
QByteArray pngWithoutPixels(quint32 width, quint32 height)
{
    QByteArray header;
    QDataStream fields(&header, QIODevice::WriteOnly);
    fields << width << height << quint8(8) << quint8(2) << quint8(0) << quint8(0) << quint8(0);
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    appendPngChunk(&file, "IHDR", header);
    appendPngChunk(&file, "IDAT", QByteArray());
    appendPngChunk(&file, "IEND", QByteArray());
    return file;
}

// A GIF of one pixel on a logical screen of width x height: its decoder
// makes every frame at the screen's size, whatever the frame declares.
QByteArray gifOnScreen(quint16 width, quint16 height)
{
    QByteArray file("GIF89a");
    for (quint16 value : { width, height })
        file += char(value & 0xFF), file += char(value >> 8);
    file += QByteArray("\x80\x00\x00", 3);                  // two colours, no aspect
    file += QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6);      // black, white
    file += QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10); // a 1 x 1 frame
    file += QByteArray("\x02\x02\x44\x01\x00", 5);          // clear, 0, end
    file += char(0x3B);
    return file;
}

// A small icon as Qt writes it.
QByteArray icon()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(qRgb(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "ICO");
    return bytes;
}

bool writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QImage opaqueCopy(const QImage &image)
{
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < copy.height(); ++y) {
        for (int x = 0; x < copy.width(); ++x)
            copy.setPixel(x, y, copy.pixel(x, y) | 0xFF000000u);
    }
    return copy;
}

} // namespace

class TestPhoto : public QObject
{
    Q_OBJECT

private slots:
    void shouldReadPhotoAsOpaqueArgb32_data();
    void shouldReadPhotoAsOpaqueArgb32();
    void shouldRefuseWhatIsNoUsablePhoto_data();
    void shouldRefuseWhatIsNoUsablePhoto();

    void shouldMakePhotoTheOutputOfAnEmptyCanvas();
    void shouldRepairLoadedPhotoLikeAnOutput();
    void shouldChangeNothingWhenPhotoIsRefused_data();
    void shouldChangeNothingWhenPhotoIsRefused();

    void shouldSamplePointColoursFromPhotoAtSamePositions_data();
    void shouldSamplePointColoursFromPhotoAtSamePositions();
    void shouldDrawColoursFromRangesAgainWhenPhotoIsCleared();

    void shouldMeasureOutputAgainstSamplePhoto_data();
    void shouldMeasureOutputAgainstSamplePhoto();

private:
    QTemporaryDir dir;
};

void TestPhoto::shouldReadPhotoAsOpaqueArgb32_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<bool>("lossless");

    QTest::newRow("png") << "png" << patternImage(13, 7) << true;
    QTest::newRow("bmp") << "bmp" << patternImage(5, 9) << true;
    QTest::newRow("jpeg") << "jpg" << patternImage(16, 16) << false;
    QTest::newRow("one pixel") << "png" << patternImage(1, 1) << true;
    // Alpha is dropped: every pixel keeps the colour the file stores for it.
    QImage translucent = patternImage(6, 4, QImage::Format_ARGB32);
    translucent.setPixel(0, 0, qRgba(200, 100, 50, 0));
    translucent.setPixel(1, 0, qRgba(10, 20, 30, 128));
    QTest::newRow("png with alpha") << "png" << translucent << true;
}

void TestPhoto::shouldReadPhotoAsOpaqueArgb32()
{
    QFETCH(QString, format);
    QFETCH(QImage, picture);
    QFETCH(bool, lossless);

    const QString fileName = dir.filePath(QStringLiteral("photo.") + format);
    QVERIFY(picture.save(fileName));

    QString error;
    const QImage photo = ImageFile::read(fileName, &error);
    QVERIFY2(!photo.isNull(), qPrintable(error));
    QCOMPARE(photo.format(), QImage::Format_ARGB32);
    QCOMPARE(photo.size(), picture.size());
    if (lossless)
        COMPARE_IMAGES(photo, opaqueCopy(picture));
    else
        COMPARE_IMAGES(photo, opaqueCopy(QImage(fileName)));
}

void TestPhoto::shouldRefuseWhatIsNoUsablePhoto_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    const QString unknown = QStringLiteral("not an image");
    const QString tooLarge = QStringLiteral("more than this machine");
    QTest::newRow("text") << "notes.png" << QByteArray("these are no pixels\n") << unknown;
    QTest::newRow("empty file") << "empty.png" << QByteArray() << unknown;
    QTest::newRow("png declaring 40000 x 40000") << "huge.png" << pngWithoutPixels(40000, 40000) << tooLarge;
    QTest::newRow("ppm declaring 32000 x 32000") << "huge.ppm" << QByteArray("P6\n32000 32000\n255\n")
                                                 << tooLarge;
    // Formats whose decoders allocate more than their headers' size.
    QTest::newRow("gif on a 30000 x 30000 screen") << "screen.gif" << gifOnScreen(30000, 30000)
                                                   << tooLarge;
    QTest::newRow("icon") << "small.ico" << icon() << QStringLiteral("use a PNG or JPEG image");
    QTest::newRow("png without pixels") << "cut.png" << pngWithoutPixels(64, 64)
                                        << QStringLiteral("cannot be decoded");
    QTest::newRow("missing file") << "missing.png" << QByteArray() << QStringLiteral("does not exist");
    QTest::newRow("fifo") << "pipe.png" << QByteArray() << QStringLiteral("not a regular file");
    QTest::newRow("directory") << "folder.png" << QByteArray() << QStringLiteral("not a regular file");
}

void TestPhoto::shouldRefuseWhatIsNoUsablePhoto()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    const QString fileName = dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + name);
    if (name == QLatin1String("pipe.png"))
        QCOMPARE(mkfifo(QFile::encodeName(fileName).constData(), 0600), 0);
    else if (name == QLatin1String("folder.png"))
        QVERIFY(QDir().mkdir(fileName));
    else if (name != QLatin1String("missing.png"))
        QVERIFY(writeFile(fileName, content));

    // A FIFO without a writer would block an open for reading here.
    QString error;
    const QImage photo = ImageFile::read(fileName, &error);
    QVERIFY(photo.isNull());
    QVERIFY2(error.contains(QFileInfo(fileName).fileName()), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestPhoto::shouldMakePhotoTheOutputOfAnEmptyCanvas()
{
    ImageGenerator generator;
    generator.createInputImage(40, 30, 25, 0, 0, 255, 0, 255, 0, 255, nullptr);
    generator.createMask(0, 0, 0);
    const QImage photo = patternImage(21, 11, QImage::Format_ARGB32);

    QVERIFY(generator.loadOutputImage(photo));

    COMPARE_IMAGES(*generator.getOutputImage(), opaqueCopy(photo));
    QCOMPARE(generator.getOutputImage()->format(), QImage::Format_ARGB32);
    QCOMPARE(generator.getInputImage()->size(), photo.size());
    QCOMPARE(generator.getFinalImage()->size(), photo.size());
    QImage transparent(photo.size(), QImage::Format_ARGB32);
    transparent.fill(0u);
    COMPARE_IMAGES(*generator.getInputImage(), transparent);
    QVERIFY(generator.getInputPoints()->isEmpty());
}

// The photo goes through the distortion and the final step as an output
// would: the final keeps every pixel off the pattern and recomputes the rest.
void TestPhoto::shouldRepairLoadedPhotoLikeAnOutput()
{
    ImageGenerator generator;
    generator.createInputImage(10, 10, 5, 0, 0, 255, 0, 255, 0, 255, nullptr);
    generator.createMask(0, 0, 0);
    const QImage photo = opaqueCopy(patternImage(48, 36));
    QVERIFY(generator.loadOutputImage(photo));

    // A computation from the old canvas must not reach the new one.
    generator.buildResultImage(2, true);
    COMPARE_IMAGES(*generator.getOutputImage(), photo);

    generator.createMask(1, 3, 2);
    generator.setRadius(4);
    generator.computePixels(1, false);
    generator.buildResultImage(2, true);
    const QImage &final = *generator.getFinalImage();
    QCOMPARE(final.size(), photo.size());
    int kept = 0;
    int recomputed = 0;
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            if (final.pixel(x, y) == photo.pixel(x, y))
                ++kept;
            else
                ++recomputed;
        }
    }
    QVERIFY(recomputed > 0);
    QVERIFY(kept > recomputed);
}

void TestPhoto::shouldChangeNothingWhenPhotoIsRefused_data()
{
    QTest::addColumn<QImage>("photo");

    QTest::newRow("null image") << QImage();
    QTest::newRow("empty image") << QImage(0, 0, QImage::Format_ARGB32);
}

void TestPhoto::shouldChangeNothingWhenPhotoIsRefused()
{
    QFETCH(QImage, photo);

    ImageGenerator generator;
    generator.createInputImage(30, 20, 12, 0, 0, 255, 0, 255, 0, 255, nullptr);
    generator.createMask(0, 0, 0);
    generator.setRadius(8);
    generator.computePixels(0, false);
    generator.buildResultImage(1, false);
    QImage *input = generator.getInputImage();
    QImage *output = generator.getOutputImage();
    const QImage inputBefore = input->copy();
    const QImage outputBefore = output->copy();
    const QList<InputPoint> pointsBefore = *generator.getInputPoints();

    QVERIFY(!generator.loadOutputImage(photo));

    QCOMPARE(generator.getInputImage(), input);
    QCOMPARE(generator.getOutputImage(), output);
    COMPARE_IMAGES(*input, inputBefore);
    COMPARE_IMAGES(*output, outputBefore);
    QCOMPARE(generator.getInputPoints()->size(), pointsBefore.size());
}

void TestPhoto::shouldSamplePointColoursFromPhotoAtSamePositions_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<bool>("withArea");

    QTest::newRow("rgb ranges") << 0 << QSize(37, 23) << false;
    QTest::newRow("hsv ranges") << 1 << QSize(37, 23) << false;
    QTest::newRow("covered area") << 0 << QSize(37, 23) << true;
    QTest::newRow("canvas wider than photo") << 0 << QSize(60, 23) << false;
}

// The same seed places the same points with and without a photo; a point
// inside the photo takes its colour there, one outside keeps the drawn one.
void TestPhoto::shouldSamplePointColoursFromPhotoAtSamePositions()
{
    QFETCH(int, model);
    QFETCH(QSize, canvas);
    QFETCH(bool, withArea);

    const QImage photo = opaqueCopy(patternImage(37, 23));
    ColorRange colors;
    colors.model = ColorModel(model);
    colors.from1 = 3;
    colors.to1 = model == 1 ? 300 : 250;
    colors.from2 = 40;
    colors.to2 = 200;
    colors.from3 = 90;
    colors.to3 = 255;
    QImage area(canvas, QImage::Format_Mono);
    area.fill(0);
    for (int y = 2; y < 9; ++y) {
        for (int x = 4; x < 11; ++x)
            area.setPixel(x, y, 1);
    }
    const QImage *areaPointer = withArea ? &area : nullptr;

    QList<InputPoint> drawn;
    RandomSequence::seed(4242);
    PointScatter::scatter(&drawn, canvas.width(), canvas.height(), 400, colors, areaPointer);
    QList<InputPoint> sampled;
    RandomSequence::seed(4242);
    PointScatter::scatter(&sampled, canvas.width(), canvas.height(), 400, colors, areaPointer, &photo);

    QCOMPARE(sampled.size(), drawn.size());
    int outside = 0;
    for (int i = 0; i < sampled.size(); ++i) {
        const InputPoint &point = sampled.at(i);
        QCOMPARE(point.x, drawn.at(i).x);
        QCOMPARE(point.y, drawn.at(i).y);
        if (photo.valid(point.x, point.y)) {
            const QRgb expected = photo.pixel(point.x, point.y);
            QCOMPARE(qRgb(point.red, point.green, point.blue), expected);
        } else {
            ++outside;
            QCOMPARE(point.red, drawn.at(i).red);
            QCOMPARE(point.green, drawn.at(i).green);
            QCOMPARE(point.blue, drawn.at(i).blue);
        }
    }
    QCOMPARE(outside > 0, canvas.width() > photo.width());
}

void TestPhoto::shouldDrawColoursFromRangesAgainWhenPhotoIsCleared()
{
    // A photo without black pixels and a range of black alone tell apart
    // which of the two coloured each point.
    QImage bright(30, 20, QImage::Format_ARGB32);
    bright.fill(qRgb(250, 120, 7));
    ImageGenerator generator;
    generator.setSamplePhoto(bright);
    QCOMPARE(generator.samplePhoto().size(), bright.size());

    generator.createInputImage(30, 20, 60, 0, 0, 0, 0, 0, 0, 0, nullptr);
    for (const InputPoint &point : qAsConst(*generator.getInputPoints()))
        QCOMPARE(qRgb(point.red, point.green, point.blue), qRgb(250, 120, 7));
    generator.addInputPoints(30, 0, 0, 0, 0, 0, 0, 0, nullptr);
    QCOMPARE(generator.getInputPoints()->size(), 90);
    for (const InputPoint &point : qAsConst(*generator.getInputPoints()))
        QCOMPARE(qRgb(point.red, point.green, point.blue), qRgb(250, 120, 7));

    generator.setSamplePhoto(QImage());
    QVERIFY(generator.samplePhoto().isNull());
    generator.createInputImage(30, 20, 60, 0, 0, 0, 0, 0, 0, 0, nullptr);
    for (const InputPoint &point : qAsConst(*generator.getInputPoints()))
        QCOMPARE(qRgb(point.red, point.green, point.blue), qRgb(0, 0, 0));
}

void TestPhoto::shouldMeasureOutputAgainstSamplePhoto_data()
{
    QTest::addColumn<QImage>("output");
    QTest::addColumn<QImage>("photo");
    QTest::addColumn<double>("expected");

    QImage grey(2, 2, QImage::Format_ARGB32);
    grey.fill(qRgb(100, 100, 100));
    QImage oneRedOff = grey;
    oneRedOff.setPixel(1, 0, qRgb(110, 100, 100));
    QImage black = grey;
    black.fill(qRgb(0, 0, 0));
    QImage white = grey;
    white.fill(qRgb(255, 255, 255));
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // One channel of one pixel off by 10: MSE = 100 / (3 * 4).
    QTest::newRow("one channel off by 10") << oneRedOff << grey << 10.0 * std::log10(65025.0 / (100.0 / 12.0));
    QTest::newRow("every channel off by 255") << black << white << 0.0;
    QTest::newRow("equal") << grey << grey << infinity;
    QTest::newRow("sizes differ") << grey << QImage(3, 2, QImage::Format_ARGB32) << nan;
    QTest::newRow("no photo") << grey << QImage() << nan;
}

void TestPhoto::shouldMeasureOutputAgainstSamplePhoto()
{
    QFETCH(QImage, output);
    QFETCH(QImage, photo);
    QFETCH(double, expected);

    ImageGenerator generator;
    QVERIFY(generator.loadOutputImage(output));
    generator.setSamplePhoto(photo);
    const double psnr = generator.samplePhotoPsnr();
    if (std::isnan(expected))
        QVERIFY(std::isnan(psnr));
    else if (std::isinf(expected))
        QVERIFY(std::isinf(psnr) && psnr > 0);
    else
        QVERIFY2(std::abs(psnr - expected) < 1e-9, qPrintable(QString::number(psnr, 'g', 17)));
}

QTEST_GUILESS_MAIN(TestPhoto)
#include "tst_photo.moc"
