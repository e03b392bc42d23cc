/*
 * Checks how picture files are read or refused, and how a photo then serves the image generator,
 * as its output or as the source of its points' colours. Qt Test fills a table from a _data slot
 * and runs the slot of the same name once for each row. The reading tests put bytes in the shared
 * temporary folder, hand the file to the readers and compare the image, the verdict and the
 * wording. The generator tests work in memory and set up a canvas or a photo before they look at
 * the results. Message handlers and capabilities reach beyond a single test, so two scoped helpers
 * change them and put them back.
 */
#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <limits>
#include <thread>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include "support/brokenimages.h"
#include "support/imagecompare.h"
#include "generator/colorrange.h"
#include "generator/decodermessages.h"
#include "generator/imagedatacheck.h"
#include "generator/imagefile.h"
#include "generator/imagegenerator.h"
#include "generator/inputimagereader.h"
#include "generator/pointscatter.h"
#include "generator/randomsequence.h"

namespace {

// A small picture whose every pixel differs from its neighbours, so that a
// pixel read from the wrong place shows.
QImage patternImage(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    // Red steps by 17 a column and green by 29 a row. Both are odd, so neither repeats within 256
    // steps and no two pixels of a picture up to 256 x 256 are equal. Pixel (2, 3), for example,
    // is (34, 87, 46).
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(17 * x % 256, 29 * y % 256, (x * y + 40) % 256));
    }
    return image;
}

// A PNG file with valid checksums that declares a width x height RGB image
// but holds no pixel data, so that a reader believes the size and fails on
// the pixels.
QByteArray pngWithoutPixels(quint32 width, quint32 height)
{
    QByteArray header;
    // QDataStream writes big-endian by default, which is the order PNG wants. Two 4-byte sizes and
    // five single bytes make the 13 bytes of an IHDR chunk.
    QDataStream fields(&header, QIODevice::WriteOnly);
    fields << width << height << quint8(8) << quint8(2) << quint8(0) << quint8(0) << quint8(0);
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    file += pngChunk("IHDR", header);
    file += pngChunk("IDAT", QByteArray());
    file += pngChunk("IEND", QByteArray());
    return file;
}

// A GIF of one pixel on a logical screen of width x height: its decoder
// makes every frame at the screen's size, whatever the frame declares.
QByteArray gifOnScreen(quint16 width, quint16 height)
{
    QByteArray file("GIF89a");
    // GIF stores its sizes with the low byte first: 30000 is 0x7530 and goes out as 0x30, 0x75.
    for (quint16 value : { width, height })
        file += char(value & 0xFF), file += char(value >> 8);
    // The explicit lengths here and below are needed because the literals hold zero bytes, at
    // which a QByteArray made from a plain string would stop.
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
    // The buffer writes straight into bytes, so the array holds the file as soon as save returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "ICO");
    return bytes;
}

bool writeFile(const QString &fileName, const QByteArray &bytes)
{
    // True only when every byte was taken. Empty content succeeds too, since 0 == 0, and leaves an
    // empty file. The file is closed on return, so a reader opened afterwards sees all of it.
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QImage opaqueCopy(const QImage &image)
{
    // ARGB32 is not premultiplied, so a fully transparent pixel still has its colour: qRgba(200,
    // 100, 50, 0) becomes an opaque (200, 100, 50). A premultiplied format would have turned it
    // black.
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < copy.height(); ++y) {
        for (int x = 0; x < copy.width(); ++x)
            copy.setPixel(x, y, copy.pixel(x, y) | 0xFF000000u);
    }
    return copy;
}

// Every message that reaches the handler in force, as standard error would
// get it, while an object lives.
class MessageRecorder
{
public:
    MessageRecorder()
    {
        // The list is shared by all recorders and outlives them, so it is emptied before the
        // handler goes in. Otherwise an earlier test's messages would count against this one.
        recorded().clear();
        previous = qInstallMessageHandler(&MessageRecorder::record);
    }
    // Puts back whatever was in force at construction, so nested handlers must end in the reverse
    // order of their start.
    ~MessageRecorder() { qInstallMessageHandler(previous); }
    static QStringList &recorded()
    {
        // Qt takes a plain function pointer as handler, which cannot carry an object. The messages
        // therefore live in a static list.
        static QStringList messages;
        return messages;
    }
    static void record(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        recorded().append(message);
    }
    // Public because a test installs it for a moment to find out which handler is in force.
    QtMessageHandler previous;
};

// Takes from this thread alone, while it lives, the capabilities that let
// root past file permissions, so that a test run as root meets them as a
// user does. Linux keeps capabilities per thread, and the raw system call
// changes this one's only.
class WithoutPermissionOverride
{
public:
    WithoutPermissionOverride()
    {
        // If the capabilities cannot be read, dropped stays false and the destructor leaves the
        // thread as it is.
        if (syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
        // Both capabilities have numbers below 32 and so sit in the first of the two words. Only
        // the effective set is reduced: the permitted set keeps them, which is what allows the
        // destructor to raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped = syscall(SYS_capset, &header, reduced) == 0;
    }
    ~WithoutPermissionOverride()
    {
        // Restores only after a successful change, and must run on the thread that built the
        // object, since the call acts on the calling thread.
        if (dropped)
            syscall(SYS_capset, &header, saved);
    }

private:
    // Process id 0 means the calling thread. Version 3 of the interface has 64-bit sets, passed as
    // two 32-bit structures, hence the arrays of two.
    __user_cap_header_struct header = { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] = {};
    bool dropped = false;
};

QByteArray truncatedBy(const QByteArray &bytes, int cut)
{
    return bytes.left(bytes.size() - cut);
}

} // namespace

// Lets the failure kind be a column of a test table. It has to stand at global scope and ahead of
// the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(InputImageReader::Failure)

class TestPhoto : public QObject
{
    Q_OBJECT

private slots:
    void shouldReadKeptFuzzInputsWithoutFault_data();
    void shouldReadKeptFuzzInputsWithoutFault();
    void shouldReadPhotoAsOpaqueArgb32_data();
    void shouldReadPhotoAsOpaqueArgb32();
    void shouldRefuseWhatIsNoUsablePhoto_data();
    void shouldRefuseWhatIsNoUsablePhoto();

    void shouldReadSoundFilesAndRefuseDamagedOnesQuietly_data();
    void shouldReadSoundFilesAndRefuseDamagedOnesQuietly();
    void shouldLetDamagedFileThroughWhenAskedAndSayWhy_data();
    void shouldLetDamagedFileThroughWhenAskedAndSayWhy();
    void shouldCatchOnlyTheDecodingThreadsMessages();
    void shouldSayFolderThatCannotBeEnteredKeepsFileFromBeingRead();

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
    // One folder for all tests, removed together with the test object. Rows that use the same
    // name, such as the PNG rows that all write photo.png, overwrite each other's file.
    QTemporaryDir dir;
};

// Inputs the fuzzer found faults with (scripts/fuzz.sh fuzz_photo), kept in
// tests/data/photos: each is read or refused with a message, and the
// sanitizer build finds no fault on the way.
void TestPhoto::shouldReadKeptFuzzInputsWithoutFault_data()
{
    QTest::addColumn<QString>("fileName");
    const QDir folder(QStringLiteral(MORVEX_SOURCE_DIR "/tests/data/photos"));
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    // A missing folder also gives an empty list, so a wrong path fails here instead of leaving
    // nothing to check.
    QVERIFY(!names.isEmpty());
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << folder.filePath(name);
}

void TestPhoto::shouldReadKeptFuzzInputsWithoutFault()
{
    QFETCH(QString, fileName);
    QString error;
    const QImage image = ImageFile::read(fileName, &error);
    // Either outcome is accepted for a kept input. What fails is a null image without a word of
    // explanation.
    QVERIFY2(!image.isNull() || !error.isEmpty(), qPrintable(fileName));
}

void TestPhoto::shouldReadPhotoAsOpaqueArgb32_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<bool>("lossless");

    // Unequal sides make a swap of width and height show. The last column tells whether the file
    // gives back the exact pixels, which JPEG does not.
    QTest::newRow("png") << "png" << patternImage(13, 7) << true;
    QTest::newRow("bmp") << "bmp" << patternImage(5, 9) << true;
    QTest::newRow("jpeg") << "jpg" << patternImage(16, 16) << false;
    QTest::newRow("one pixel") << "png" << patternImage(1, 1) << true;
    // Alpha is dropped: every pixel keeps the colour the file stores for it.
    QImage translucent = patternImage(6, 4, QImage::Format_ARGB32);
    // One fully and one half transparent pixel: (200, 100, 50) and (10, 20, 30) are expected back
    // with alpha 255, neither blended nor blackened.
    translucent.setPixel(0, 0, qRgba(200, 100, 50, 0));
    translucent.setPixel(1, 0, qRgba(10, 20, 30, 128));
    QTest::newRow("png with alpha") << "png" << translucent << true;
}

void TestPhoto::shouldReadPhotoAsOpaqueArgb32()
{
    QFETCH(QString, format);
    QFETCH(QImage, picture);
    QFETCH(bool, lossless);

    // save() picks the encoder by the suffix, so the format column decides what is written.
    const QString fileName = dir.filePath(QStringLiteral("photo.") + format);
    QVERIFY(picture.save(fileName));

    QString error;
    const QImage photo = ImageFile::read(fileName, &error);
    QVERIFY2(!photo.isNull(), qPrintable(error));
    QCOMPARE(photo.format(), QImage::Format_ARGB32);
    QCOMPARE(photo.size(), picture.size());
    // A lossy file cannot match the source picture, so it is compared with what Qt itself decodes
    // from the same file.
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

    // The reasons are fragments looked for in the message, so the wording around them may change.
    const QString unknown = QStringLiteral("not an image");
    const QString tooLarge = QStringLiteral("more than this machine");
    QTest::newRow("text") << "notes.png" << QByteArray("these are no pixels\n") << unknown;
    QTest::newRow("empty file") << "empty.png" << QByteArray() << unknown;
    // At four bytes a pixel, 40000 x 40000 comes to 6.4 GB, declared by a file of a few dozen
    // bytes. The refusal has to come from the declared size, as there are no pixels to fail on.
    QTest::newRow("png declaring 40000 x 40000") << "huge.png" << pngWithoutPixels(40000, 40000) << tooLarge;
    QTest::newRow("ppm declaring 32000 x 32000") << "huge.ppm" << QByteArray("P6\n32000 32000\n255\n")
                                                 << tooLarge;
    // Formats whose decoders allocate more than their headers' size.
    QTest::newRow("gif on a 30000 x 30000 screen") << "screen.gif" << gifOnScreen(30000, 30000)
                                                   << tooLarge;
    // A sound picture, yet refused: the message has to point to another format rather than call
    // the file damaged.
    QTest::newRow("icon") << "small.ico" << icon() << QStringLiteral("use a PNG or JPEG image");
    // 64 x 64 is small enough to pass the size check, so this row reaches the missing pixel data.
    QTest::newRow("png without pixels") << "cut.png" << pngWithoutPixels(64, 64)
                                        << QStringLiteral("is damaged");
    // This row and the two below carry no content. The test tells them apart by file name and
    // creates nothing, a pipe or a folder.
    QTest::newRow("missing file") << "missing.png" << QByteArray() << QStringLiteral("does not exist");
    QTest::newRow("fifo") << "pipe.png" << QByteArray() << QStringLiteral("not a regular file");
    QTest::newRow("directory") << "folder.png" << QByteArray() << QStringLiteral("not a regular file");
}

void TestPhoto::shouldRefuseWhatIsNoUsablePhoto()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    // The row's tag goes in front of the name, with underscores for spaces, so no row meets a file
    // left by another: the row "fifo" uses fifopipe.png.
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
    // The user must learn which file was refused as well as why, so both the name and the reason
    // are looked for.
    QVERIFY2(error.contains(QFileInfo(fileName).fileName()), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestPhoto::shouldReadSoundFilesAndRefuseDamagedOnesQuietly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<InputImageReader::Failure>("failure");
    // What the sentence says; for a sound file, the size read.
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QSize>("size");

    using Failure = InputImageReader::Failure;
    const QByteArray png = encodedImage(noiseImage(64, 48, 1), "png");
    const QByteArray jpeg = encodedImage(noiseImage(64, 48, 2), "jpg");
    // 16 x 16 pixels of three bytes need 768 bytes after this header. The sound row supplies
    // exactly that many and the cut one only 300.
    const QByteArray ppmHeader("P6\n16 16\n255\n");
    // 2.25 million equal pixels deflate to very little. The row shows that a small file for its
    // size is not by itself taken for a damaged one.
    QImage black(1500, 1500, QImage::Format_RGB32);
    black.fill(Qt::black);

    // Sound, though a decoder may grumble or the layout is unusual: read,
    // and nothing said.
    QTest::newRow("png with the known incorrect sRGB profile")
        << "srgb.png" << withKnownIncorrectSrgbProfile(png) << Failure::None << QString() << QSize(64, 48);
    QTest::newRow("png with bytes after its end") << "tail.png" << png + "trailing bytes" << Failure::None
                                                  << QString() << QSize(64, 48);
    QTest::newRow("interlaced png") << "adam7.png" << interlacedPng(13, 11) << Failure::None << QString()
                                    << QSize(13, 11);
    QTest::newRow("black png deflated hardest") << "black.png" << encodedImage(black, "png", false, 0)
                                                << Failure::None << QString() << QSize(1500, 1500);
    QTest::newRow("progressive jpeg") << "progressive.jpg" << encodedImage(noiseImage(40, 30, 3), "jpg", true)
                                      << Failure::None << QString() << QSize(40, 30);
    QTest::newRow("jpeg with bytes after its end") << "tail.jpg" << jpeg + "trailing bytes" << Failure::None
                                                   << QString() << QSize(64, 48);
    QTest::newRow("run-length bmp") << "rle.bmp" << runLengthBmp(20, 10, 10, true) << Failure::None << QString()
                                    << QSize(20, 10);
    // Data for 4 of the 10 rows is enough when the end code follows. The same rows without that
    // code are refused as cut short further down.
    QTest::newRow("run-length bmp ended early by its end code")
        << "rle-ended.bmp" << runLengthBmp(20, 10, 4, true) << Failure::None << QString() << QSize(20, 10);
    QTest::newRow("ppm") << "sound.ppm" << ppmHeader + QByteArray(16 * 16 * 3, '\x40') << Failure::None
                         << QString() << QSize(16, 16);

    // Cut short or corrupt: refused, and the decoder's words folded in.
    // A chunk longer than the file is refused before libpng reads it: it
    // would allocate the 2 GB the chunk declares first.
    QTest::newRow("png whose text chunk declares 2 GB")
        << "text.png" << png.left(33) + QByteArray::fromHex("7d7d7d7d") + "tEXtComment a few words" << Failure::Damaged
        << "is damaged (truncated inside its tEXt chunk)" << QSize();
    QTest::newRow("png cut in the middle") << "cut.png" << png.left(png.size() / 2) << Failure::Damaged
                                           << "is damaged (truncated inside its IDAT chunk)" << QSize();
    // An IEND chunk is 12 bytes: length, type and checksum of four bytes each, and no data.
    // Cutting it off leaves the pixels whole, and the file is still refused.
    QTest::newRow("png without its end") << "noend.png" << truncatedBy(png, 12) << Failure::Damaged
                                         << "truncated before its IEND chunk" << QSize();
    // Undecodable rather than Damaged: here the reason is libpng's own error, folded into the
    // sentence.
    QTest::newRow("png with corrupt pixels") << "corrupt.png" << pngWithCorruptPixels(png) << Failure::Undecodable
                                             << "cannot be decoded (libpng error:" << QSize();
    QTest::newRow("jpeg cut inside its scan") << "cut.jpg" << jpegCutInsideScan(jpeg) << Failure::Damaged
                                              << "is damaged (truncated inside a scan)" << QSize();
    // This file is both cut and far too short for its size. The expected reason fixes which of the
    // two is reported: the cut.
    QTest::newRow("jpeg declaring 20000 x 20000 cut inside its scan")
        << "huge-cut.jpg" << jpegCutInsideScan(jpegDeclaring(jpeg, 20000, 20000)) << Failure::Damaged
        << "truncated inside a scan" << QSize();
    // 400 million pixels are declared by a file whose scan was made for 64 x 48. The verdict is
    // Damaged and not TooLarge, because the data is what falls short.
    QTest::newRow("jpeg declaring 20000 x 20000 in a few kilobytes")
        << "huge.jpg" << jpegDeclaring(jpeg, 20000, 20000) << Failure::Damaged
        << "cannot hold 20000 x 20000 pixels" << QSize();
    // The expected reason is the JPEG decoder's own message, unlike the cut scan above, which is
    // described in the reader's words.
    QTest::newRow("jpeg whose scan stops before its end")
        << "short.jpg" << jpegWithScanCutShort(jpeg) << Failure::Damaged << "is damaged (Corrupt JPEG data" << QSize();
    // Each scan, empty or not, makes the decoder walk every block.
    QByteArray manyScans = jpeg.left(jpeg.size() - 2);
    // The last two bytes, the end marker, were taken off above so that scans can be added, and the
    // row below puts them back. With <= the loop adds MaxScans + 1 scans to those already there,
    // so the limit is exceeded whatever its value.
    for (int i = 0; i <= ImageDataCheck::MaxScans; ++i)
        manyScans += QByteArray::fromHex("ffda000801010000" "3f00");
    QTest::newRow("jpeg of more scans than an encoder writes")
        << "scans.jpg" << manyScans + QByteArray::fromHex("ffd9") << Failure::Damaged
        << QStringLiteral("holds more than %1 scans").arg(ImageDataCheck::MaxScans) << QSize();
    // At 32 bits a pixel the rows need 64 x 4 x 1441840 = 369,111,040 bytes, against the 9216
    // supplied.
    QTest::newRow("bmp declaring 64 x 1441840 in 9 KB")
        << "tall.bmp" << bmpFile(64, 1441840, 32, 0, QByteArray(9 * 1024, '\x11')) << Failure::Damaged
        << "truncated: its rows need more" << QSize();
    QTest::newRow("run-length bmp cut short") << "rle-cut.bmp" << runLengthBmp(20, 10, 4, false)
                                              << Failure::Damaged << "run-length data ends at row 4 of 10"
                                              << QSize();
    // A row takes 48 bytes, so 300 bytes end a quarter of the way into the seventh of 16 rows.
    QTest::newRow("ppm cut short") << "cut.ppm" << ppmHeader + QByteArray(300, '\x40') << Failure::Damaged
                                   << "truncated: its rows need more" << QSize();
    // The picture is declared 4 x 2, but its second row has two characters instead of four.
    QTest::newRow("xpm missing pixels")
        << "short.xpm"
        << QByteArray("/* XPM */\nstatic char *s[] = {\n\"4 2 1 1\",\n\"a c #FFFFFF\",\n\"aaaa\",\n\"aa\"};\n")
        << Failure::Damaged << "XPM pixels missing" << QSize();

    // Too large by their headers, even where Qt's reader reports no size.
    QTest::newRow("bmp declaring 60000 x 60000")
        << "huge.bmp" << bmpFile(60000, 60000, 24, 0, QByteArray(64, '\0')) << Failure::TooLarge
        << "is 60000 x 60000 pixels, more than this machine" << QSize();
    // A negative height in a BMP means that the rows run from top to bottom. The message must give
    // the size without the sign.
    QTest::newRow("top-down bmp declaring 60000 x 60000")
        << "huge-down.bmp" << bmpFile(60000, -60000, 24, 0, QByteArray(64, '\0')) << Failure::TooLarge
        << "is 60000 x 60000 pixels" << QSize();
    QTest::newRow("ppm declaring 60000 x 60000") << "huge.ppm" << QByteArray("P6\n60000 60000\n255\n")
                                                 << Failure::TooLarge << "is 60000 x 60000 pixels" << QSize();
}

// Through the shared reader and the window's: the same verdict, a sentence
// that names the file, and no decoder's message on its own anywhere.
void TestPhoto::shouldReadSoundFilesAndRefuseDamagedOnesQuietly()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(InputImageReader::Failure, failure);
    QFETCH(QString, reason);
    QFETCH(QSize, size);
    // Guards against a helper that could not make its file, since an empty file would be refused
    // for a reason other than the one under test.
    QVERIFY(!content.isEmpty());
    const QString fileName = dir.filePath(name);
    QVERIFY(writeFile(fileName, content));

    // In force before either reader runs, so a decoder's message that slips past them is recorded
    // instead of printed.
    MessageRecorder recorder;
    const InputImageReader::Result read = InputImageReader::read(fileName);
    QString error;
    const QImage photo = ImageFile::read(fileName, &error);
    // A copy, since recorded() returns the shared list itself. It holds what escaped during the
    // two reads above.
    const QStringList leaked = MessageRecorder::recorded();

    QVERIFY2(read.failure == failure, qPrintable(read.problem));
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
    // A sound file needs more than an image: its damage list must be empty too, so a grumble about
    // a harmless oddity does not turn into a remark on the file.
    if (failure == InputImageReader::Failure::None) {
        QCOMPARE(read.image.size(), size);
        QVERIFY2(read.damage.isEmpty(), qPrintable(read.damage.join(QStringLiteral("; "))));
        QVERIFY2(!photo.isNull(), qPrintable(error));
        QCOMPARE(photo.size(), size);
    } else {
        QVERIFY(read.image.isNull());
        QVERIFY2(read.problem.contains(reason), qPrintable(read.problem));
        QVERIFY(photo.isNull());
        // The window's sentence is the reader's problem with the quoted file name in front, as in
        // "cut.png" is damaged (truncated inside its IDAT chunk).
        QVERIFY2(error.contains(QStringLiteral("\"%1\" ").arg(name) + read.problem), qPrintable(error));
    }
}

void TestPhoto::shouldLetDamagedFileThroughWhenAskedAndSayWhy_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("said");

    const QByteArray jpeg = encodedImage(noiseImage(64, 48, 2), "jpg");
    // The list is compared exactly, order included: first what the check of the file's structure
    // found, then what the decoder said.
    QTest::newRow("jpeg cut inside its scan")
        << jpegCutInsideScan(jpeg)
        << QStringList{ "truncated inside a scan", "Corrupt JPEG data: premature end of data segment" };
    // Only the decoder's remark is expected here, so the structure check must find nothing to say
    // about this file.
    QTest::newRow("jpeg whose scan stops before its end")
        << jpegWithScanCutShort(jpeg) << QStringList{ "Corrupt JPEG data: premature end of data segment" };
}

void TestPhoto::shouldLetDamagedFileThroughWhenAskedAndSayWhy()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, said);
    const QString fileName = dir.filePath(QStringLiteral("damaged.jpg"));
    QVERIFY(writeFile(fileName, content));

    MessageRecorder recorder;
    // The second argument asks for the image despite the damage. The failure is then None, the
    // image has its full declared size and the reasons move to the damage list.
    const InputImageReader::Result read = InputImageReader::read(fileName, true);
    QVERIFY(MessageRecorder::recorded().isEmpty());

    QCOMPARE(read.failure, InputImageReader::Failure::None);
    QCOMPARE(read.image.size(), QSize(64, 48));
    QCOMPARE(read.damage, said);
    // describe() joins the reasons with "; ", giving "truncated inside a scan; Corrupt JPEG data:
    // premature end of data segment" for the first row.
    QCOMPARE(InputImageReader::describe(read.damage), said.join(QStringLiteral("; ")));
}

// The window reads on workers while its own thread goes on: what another
// thread says is not the decoder's, and goes where it went before.
void TestPhoto::shouldCatchOnlyTheDecodingThreadsMessages()
{
    MessageRecorder recorder;
    // Both semaphores start at zero and force one order: the worker begins to catch, the main
    // thread speaks, and only then does the worker speak.
    QSemaphore catching;
    QSemaphore mainHasSpoken;
    QStringList caught;
    QStringList damage;
    std::thread worker([&] {
        DecoderMessages messages;
        // Released only once messages exists, so the main thread speaks while the catching is
        // certainly on.
        catching.release();
        mainHasSpoken.acquire();
        qWarning("libpng warning: iCCP: known incorrect sRGB profile");
        {
            // While the inner catcher lives it takes this thread's messages, and the outer one
            // does not get them. When it ends, the outer one goes on collecting.
            DecoderMessages inner;
            qWarning("Corrupt JPEG data: bad Huffman code");
            caught += inner.messages();
        }
        qWarning("Premature end of JPEG file");
        caught += messages.messages();
        // damage() leaves out the sRGB profile warning, which messages() still lists, and keeps
        // the remark about the file's end.
        damage = messages.damage();
    });
    catching.acquire();
    qWarning("said on the main thread");
    mainHasSpoken.release();
    // The worker fills caught and damage without a lock, so they may be read only after the join.
    worker.join();

    QCOMPARE(MessageRecorder::recorded(), QStringList{ "said on the main thread" });
    // The inner message comes first because its list was added first, although the profile warning
    // was sent before it.
    QCOMPARE(caught, (QStringList{ "Corrupt JPEG data: bad Huffman code",
                                   "libpng warning: iCCP: known incorrect sRGB profile",
                                   "Premature end of JPEG file" }));
    QCOMPARE(damage, QStringList{ "Premature end of JPEG file" });
    // The handler in force before is in force again.
    const QtMessageHandler current = qInstallMessageHandler(recorder.previous);
    // Qt tells which handler is in force only by returning it when another is installed. The line
    // above swaps it out to learn it, and this one puts it back for the recorder's destructor to
    // remove.
    qInstallMessageHandler(current);
    QVERIFY(current == &MessageRecorder::record);
}

void TestPhoto::shouldSayFolderThatCannotBeEnteredKeepsFileFromBeingRead()
{
    const QString folder = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(folder));
    const QString fileName = folder + QStringLiteral("/photo.png");
    QVERIFY(patternImage(8, 6).save(fileName));
    // Taken away only after the photo is saved, since without search permission on the folder no
    // path through it can be resolved.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions()));

    bool denied = false;
    InputImageReader::Result read;
    QString error;
    {
        // Lives for this block alone, so the folder's permissions are changed back with the
        // thread's usual rights.
        const WithoutPermissionOverride asUser;
        struct stat status;
        // Finds out whether the lock works at all: only EACCES counts as denied, and any other
        // outcome leads to the skip below.
        denied = ::stat(QFile::encodeName(fileName).constData(), &status) != 0 && errno == EACCES;
        if (denied) {
            read = InputImageReader::read(fileName);
            ImageFile::read(fileName, &error);
        }
    }
    // Comes before the skip and the comparisons, as each of them may leave the function. With the
    // folder still locked, the temporary folder could not be cleared away.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    if (!denied)
        QSKIP("file permissions cannot be made to apply to this process");

    QCOMPARE(read.failure, InputImageReader::Failure::Unreadable);
    QCOMPARE(read.problem, QStringLiteral("cannot be read: permission denied"));
    QCOMPARE(error, QStringLiteral("\"photo.png\" cannot be read: permission denied."));
}

void TestPhoto::shouldMakePhotoTheOutputOfAnEmptyCanvas()
{
    ImageGenerator generator;
    generator.createInputImage(40, 30, 25, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    generator.createMask(Distortion::None, 0, 0);
    const QImage photo = patternImage(21, 11, QImage::Format_ARGB32);

    // Loading replaces the 40 x 30 canvas: input, output and final all take the photo's 21 x 11,
    // and the old points go.
    QVERIFY(generator.loadOutputImage(photo));

    COMPARE_IMAGES(*generator.getOutputImage(), opaqueCopy(photo));
    QCOMPARE(generator.getOutputImage()->format(), QImage::Format_ARGB32);
    QCOMPARE(generator.getInputImage()->size(), photo.size());
    QCOMPARE(generator.getFinalImage()->size(), photo.size());
    // A new QImage has undefined pixels, so the expected blank input is filled with zero, alpha
    // included.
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
    // A smaller canvas than the photo, so that work left over from it would have the wrong size.
    generator.createInputImage(10, 10, 5, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    generator.createMask(Distortion::None, 0, 0);
    const QImage photo = opaqueCopy(patternImage(48, 36));
    QVERIFY(generator.loadOutputImage(photo));

    // A computation from the old canvas must not reach the new one.
    generator.buildResultImage(ImageRole::Final, true);
    COMPARE_IMAGES(*generator.getOutputImage(), photo);

    // The mask is made after the photo is loaded, on the new canvas, and the pixels are computed
    // before the final image is built from them.
    generator.createMask(Distortion::Grid, 3, 2);
    generator.setRadius(4);
    generator.computePixels(ImageRole::Output, false);
    generator.buildResultImage(ImageRole::Final, true);
    const QImage &final = *generator.getFinalImage();
    QCOMPARE(final.size(), photo.size());
    // The counts add up to 48 x 36 = 1728, so more than half, at least 865 pixels, must be
    // unchanged. A recomputed pixel that happens to get its old colour counts as kept.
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
    // Qt makes an image of size 0 x 0 null as well, so both rows must be refused the same way.
    QTest::newRow("empty image") << QImage(0, 0, QImage::Format_ARGB32);
}

void TestPhoto::shouldChangeNothingWhenPhotoIsRefused()
{
    QFETCH(QImage, photo);

    ImageGenerator generator;
    generator.createInputImage(30, 20, 12, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    generator.createMask(Distortion::None, 0, 0);
    generator.setRadius(8);
    // Gives input and output real content, so that a refusal which cleared or resized them would
    // show.
    generator.computePixels(ImageRole::Input, false);
    generator.buildResultImage(ImageRole::Output, false);
    // The pointers are kept along with deep copies: the checks below catch both a replaced image
    // object and one overwritten in place.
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

    QTest::newRow("rgb ranges") << int(ColorModel::Rgb) << QSize(37, 23) << false;
    QTest::newRow("hsv ranges") << int(ColorModel::Hsv) << QSize(37, 23) << false;
    QTest::newRow("covered area") << int(ColorModel::Rgb) << QSize(37, 23) << true;
    // The photo is 37 pixels wide, so on this canvas columns 37 to 59 lie outside it. In the other
    // rows the canvas and the photo are of equal size.
    QTest::newRow("canvas wider than photo") << int(ColorModel::Rgb) << QSize(60, 23) << false;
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
    // 300 fits a hue, which runs to 359, but not an RGB channel, which ends at 255.
    colors.to1 = model == 1 ? 300 : 250;
    colors.from2 = 40;
    colors.to2 = 200;
    colors.from3 = 90;
    colors.to3 = 255;
    QImage area(canvas, QImage::Format_Mono);
    // Cleared first because a new image's pixels are undefined. The loop then sets a block of 7 x
    // 7 pixels, columns 4 to 10 and rows 2 to 8.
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
    // Seeded again with the same number, because the first run has moved the sequence on. The
    // positions agree only as long as using a photo does not shift the random numbers that place
    // the points.
    RandomSequence::seed(4242);
    PointScatter::scatter(&sampled, canvas.width(), canvas.height(), 400, colors, areaPointer, &photo);

    QCOMPARE(sampled.size(), drawn.size());
    int outside = 0;
    for (int i = 0; i < sampled.size(); ++i) {
        const InputPoint &point = sampled.at(i);
        QCOMPARE(point.x, drawn.at(i).x);
        QCOMPARE(point.y, drawn.at(i).y);
        // valid() is the dividing line: it is true for columns 0 to 36 and rows 0 to 22 of the
        // photo.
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
    // Shows that the outside branch ran where it should and nowhere else: 23 of the wide canvas's
    // 60 columns are off the photo, so 400 points have to hit them.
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

    // Every range is 0 to 0, so a colour drawn from them would be black. The expected (250, 120,
    // 7) can only come from the photo.
    generator.createInputImage(30, 20, 60, int(ColorModel::Rgb), 0, 0, 0, 0, 0, 0, nullptr);
    for (const InputPoint &point : qAsConst(*generator.getInputPoints()))
        QCOMPARE(qRgb(point.red, point.green, point.blue), qRgb(250, 120, 7));
    // Adds to the 60 points instead of replacing them, hence 90 below, and the added ones must
    // take the photo's colour as well.
    generator.addInputPoints(30, int(ColorModel::Rgb), 0, 0, 0, 0, 0, 0, nullptr);
    QCOMPARE(generator.getInputPoints()->size(), 90);
    for (const InputPoint &point : qAsConst(*generator.getInputPoints()))
        QCOMPARE(qRgb(point.red, point.green, point.blue), qRgb(250, 120, 7));

    // A null image clears the photo. The points are then made anew, and black shows that the
    // ranges colour them again.
    generator.setSamplePhoto(QImage());
    QVERIFY(generator.samplePhoto().isNull());
    generator.createInputImage(30, 20, 60, int(ColorModel::Rgb), 0, 0, 0, 0, 0, 0, nullptr);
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
    // Infinity stands for no difference at all and NaN for no possible comparison, so the two are
    // kept apart.
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // One channel of one pixel off by 10: MSE = 100 / (3 * 4).
    QTest::newRow("one channel off by 10") << oneRedOff << grey << 10.0 * std::log10(65025.0 / (100.0 / 12.0));
    // The mean square error is 255 * 255 = 65025, equal to the peak, so the ratio is 1 and its
    // logarithm 0. The row above has an error of about 8.33 and comes to about 38.92 dB.
    QTest::newRow("every channel off by 255") << black << white << 0.0;
    QTest::newRow("equal") << grey << grey << infinity;
    // The 3 x 2 image is left unfilled, as its size alone decides the result.
    QTest::newRow("sizes differ") << grey << QImage(3, 2, QImage::Format_ARGB32) << nan;
    QTest::newRow("no photo") << grey << QImage() << nan;
}

void TestPhoto::shouldMeasureOutputAgainstSamplePhoto()
{
    QFETCH(QImage, output);
    QFETCH(QImage, photo);
    QFETCH(double, expected);

    ImageGenerator generator;
    // The output to be measured is brought in as a loaded photo, so nothing has to be computed
    // first. The sample photo is set separately and may be null.
    QVERIFY(generator.loadOutputImage(output));
    generator.setSamplePhoto(photo);
    const double psnr = generator.samplePhotoPsnr();
    // NaN and infinity need branches of their own: a comparison with NaN is false, and infinity
    // minus infinity is NaN, so the tolerance check would fail even on the right answer.
    if (std::isnan(expected))
        QVERIFY(std::isnan(psnr));
    else if (std::isinf(expected))
        QVERIFY(std::isinf(psnr) && psnr > 0);
    else
        QVERIFY2(std::abs(psnr - expected) < 1e-9, qPrintable(QString::number(psnr, 'g', 17)));
}

// Runs with a core application only, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPhoto)
#include "tst_photo.moc"
