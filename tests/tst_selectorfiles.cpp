/*
 * Builds hostile and damaged image files, loads each as a selector and checks that it is refused
 * with a message rather than decoded, waited on or crashed over. The lower-level tests drive a
 * bare view through Scene: load a file, send a mouse release, then look at the covered mask. The
 * window tests go through the form's own controls and the step runner, so they also cover
 * threading, cancelling and what the form shows afterwards. The memory test runs this same program
 * again as a child process, with main() choosing between probe and test run. The memory ceiling is
 * state shared by all tests and is set back after each one.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "addressspace.h"
#include "support/imagecompare.h"
#include "support/filedialoganswer.h"
#include "support/windowcontrols.h"
#include "app/mainwindow.h"
#include "app/steprunner.h"
#include "generator/imagegenerator.h"
#include "generator/memorybudget.h"
#include "view/widgetimageview.h"

namespace {

const qint64 MB = qint64(1) << 20;

// Bitwise CRC-32 as PNG chunks use it: the register starts as all ones, takes each byte lowest bit
// first, and is inverted at the end.
quint32 crc32(const QByteArray &data)
{
    quint32 c = 0xFFFFFFFFu;
    for (char byte : data) {
        // Without the cast, a signed char such as 0x89 would be sign-extended and flip the upper
        // 24 bits of the register too.
        c ^= uchar(byte);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

QByteArray bigEndian(quint32 value)
{
    // The shifts are 24, 16, 8 and 0, so the highest byte comes first: 24 becomes 00 00 00 18, the
    // byte order PNG requires.
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

QByteArray chunk(const char *kind, const QByteArray &data)
{
    // The CRC covers the chunk's type and data, while the length field counts the data alone; a
    // decoder rejects the chunk if the two are mixed up.
    const QByteArray body = QByteArray(kind) + data;
    return bigEndian(quint32(data.size())) + body + bigEndian(crc32(body));
}

// A grey PNG of any declared size with the given IDAT content.
QByteArray greyPng(quint32 width, quint32 height, int depth, const QByteArray &idat)
{
    // Only the header uses width and height; nothing ties them to the amount of IDAT data, which
    // lets a tiny file declare a huge image.
    QByteArray header = bigEndian(width) + bigEndian(height);
    header += char(depth);
    header += char(0); // grey
    // Compression, filter and interlace method, all zero. They bring the header to the 13 bytes
    // that IHDR must have: 4 + 4 + 1 + 1 + 3.
    header += QByteArray(3, '\0');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", idat)
           + chunk("IEND", QByteArray());
}

// zlib data of `rows` rows of `rowBytes` zero bytes (filter 0 each), as in a
// black one-bit image: qCompress without its four-byte length.
QByteArray zeroRows(int rows, int rowBytes)
{
    // Each row takes one byte more than its pixels, for the filter type: 30000 rows of 3750 bytes
    // are 30000 x 3751 = 112,530,000 bytes before compression. Being all zeros, they shrink to a
    // small fraction of that.
    return qCompress(QByteArray(qsizetype(rows) * (rowBytes + 1), '\0'), 9).mid(4);
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    // The caller gets the full path, or an empty string if the file cannot be opened for writing.
    const QString fileName = dir.filePath(name);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return fileName;
}

// Reads a stored input from the source tree. A file that cannot be opened yields an empty array,
// so a caller has to check for that before taking a refusal as meaningful.
QByteArray keptInput(const QString &name)
{
    QFile file(QStringLiteral(MORVEX_SOURCE_DIR "/tests/data/selectors/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A view over a small working image, as in the window.
struct Scene
{
    Scene()
        : image(60, 50, QImage::Format_ARGB32)
    {
        image.fill(qRgb(40, 90, 160));
        view.setInputPoints(&points);
        view.setImage(&image);
        // One pixel more on every side than the image, 62 x 52 for 60 x 50; release() relies on
        // this border when it converts positions.
        view.resize(image.size() + QSize(2, 2));
    }

    // Clicks at a position given in image pixels. The border shifts it by one, so image pixel (10,
    // 10) is sent as widget position (11, 11). sendEvent delivers directly, so the pick has been
    // handled when this returns.
    void release(const QPoint &imagePos)
    {
        QMouseEvent event(QEvent::MouseButtonRelease, imagePos + QPoint(1, 1), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }

    QImage image;
    QList<InputPoint> points;
    // Declared last so that it is destroyed first, while the image and the point list whose
    // addresses it was given still exist.
    WidgetImageView view;
};

// Opens the FIFO for writing once `seconds` have passed without cancel(),
// which ends an open() that blocks for a writer; fired() tells whether it had to.
class FifoWatchdog
{
public:
    FifoWatchdog(const QString &fifo, int seconds)
        : thread([this, fifo, seconds] {
            std::unique_lock<std::mutex> lock(mutex);
            // Returns true as soon as cancelled is set, even if that happened before the wait
            // began, and false only when the time has run out. The predicate also keeps a spurious
            // wake-up from ending the wait.
            if (condition.wait_for(lock, std::chrono::seconds(seconds), [this] { return cancelled; }))
                return;
            didFire = true;
            // O_NONBLOCK keeps the watchdog from hanging itself: with no reader on the FIFO the
            // open fails at once instead of waiting for one. With a reader blocked in open(), it
            // succeeds and releases that reader, which then meets end of file after the close.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        })
    {
    }

    // A std::thread that is destroyed while still joinable terminates the program, so an early
    // return from a failed check must also pass through cancel().
    ~FifoWatchdog() { cancel(); }

    // Wakes the thread and waits for it to end. A second call is harmless, since the thread is
    // then no longer joinable; the destructor depends on that after an explicit cancel().
    void cancel()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            cancelled = true;
        }
        condition.notify_all();
        if (thread.joinable())
            thread.join();
    }

    // Read this only after cancel(): didFire is read without the lock, and it is the join that
    // makes the thread's last write visible here.
    bool fired() const { return didFire; }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool cancelled = false;
    bool didFire = false;
    // Must stay the last member. Members are initialised in order of declaration, and the thread
    // starts using the mutex, the condition and both flags at once.
    std::thread thread;
};

// Probe "overlay": a selector whose overlay, then whose pick, memory cannot
// hold. Exit 0 when both are refused with a message and nothing is written
// through an image that was not allocated.
int probeOverlay()
{
    // The exit code tells where it ended: 2 for a failed preparation, 3 when the load was not
    // refused properly, 4 when the pick was not.
    QTemporaryDir dir;
    QImage white(3000, 2000, QImage::Format_ARGB32);
    white.fill(qRgba(255, 255, 255, 255));
    const QString fileName = dir.filePath(QStringLiteral("white.png"));
    if (!white.save(fileName))
        return 2;
    // Gives back the 24,000,000 bytes of the source image (3000 x 2000 x 4) before the limit is
    // set, so they do not blur how much room is left.
    white = QImage();
    Scene scene;

    // Room to decode the 24 MB selector but not for its 24 MB overlay.
    if (!limitAddressSpace(32 * MB))
        return 2;
    QString error;
    const bool loaded = scene.view.loadSelector(fileName, &error);
    std::printf("load: %s\n", qPrintable(error));
    // The form without an error argument runs under the same limit, followed by a pick, to show
    // that a refused load leaves the view usable.
    scene.view.loadSelector(fileName);
    scene.release(QPoint(10, 10));
    // The limit is lifted first in the condition, so it is gone whichever way the check turns out.
    if (!liftAddressSpaceLimit() || loaded || error.isEmpty())
        return 3;

    // Loaded with room to spare, then picked with no room for the overlay.
    if (!scene.view.loadSelector(fileName, &error))
        return 2;
    // Kept as a pointer: a refused pick has to leave the very same mask in place, not merely an
    // equal one.
    const QImage *before = scene.view.coveredMask();
    QString refusal;
    QObject::connect(&scene.view, &WidgetImageView::pickRefused,
                     [&refusal](const QString &message) { refusal = message; });
    if (!limitAddressSpace(8 * MB))
        return 2;
    scene.release(QPoint(10, 10));
    liftAddressSpaceLimit();
    std::printf("pick: %s\n", qPrintable(refusal));
    return !refusal.isEmpty() && scene.view.coveredMask() == before ? 0 : 4;
}

} // namespace

class TestSelectorFiles : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void shouldRefuseSelectorLargerThanAnyCanvas_data();
    void shouldRefuseSelectorLargerThanAnyCanvas();
    void shouldNeverOpenWhatIsNotARegularFile_data();
    void shouldNeverOpenWhatIsNotARegularFile();
    void shouldRefuseWhatIsNotAnImage_data();
    void shouldRefuseWhatIsNotAnImage();
    void shouldRefuseOverlayAndPickMemoryCannotHold();
    void shouldLoadAndPickEveryKeptInputSafely_data();
    void shouldLoadAndPickEveryKeptInputSafely();
    void shouldReturnToAllWithMessageForRefusedSelector_data();
    void shouldReturnToAllWithMessageForRefusedSelector();
    void shouldLoadSelectorOffTheWindowsThread_data();
    void shouldLoadSelectorOffTheWindowsThread();
    void shouldTellWhyAddIsRefusedAndKeepPoints();
};

namespace {

// Picks fileName as the selector through the form, as a user does, with
// every step going on in the background; returns once the step has ended.
bool pickSelectorInBackground(MainWindow &window, const QString &fileName)
{
    // The runner keeps the limit of 0 after this returns; a test that later wants a step to finish
    // within the click has to set it again.
    auto *runner = window.findChild<StepRunner *>();
    runner->setForegroundLimit(0);
    return runStep(runner, [&window, &fileName] {
        // The answer is arranged before the click, because the click is what brings up the file
        // dialog.
        answerNextFileDialog(fileName);
        control<QRadioButton>(window, "radioPartial")->click();
    }, 20000).ended;
}

} // namespace

void TestSelectorFiles::cleanup()
{
    // Qt Test calls this after every row, also after a failed one, so a ceiling set by one test
    // does not reach the next.
    MemoryBudget::setCeiling(0);
}

void TestSelectorFiles::shouldRefuseSelectorLargerThanAnyCanvas_data()
{
    QTest::addColumn<QByteArray>("content");

    // The rows differ in how much data backs the declared size: the first holds all 30000 rows,
    // the next two only a single one. Each is written as large.png, so for the GIF and the XPM the
    // suffix does not match the content.
    QTest::newRow("one-bit 30000 x 30000, whole")
        << greyPng(30000, 30000, 1, zeroRows(30000, 30000 / 8));
    QTest::newRow("one-bit 40000 x 40000, first row")
        << greyPng(40000, 40000, 1, zeroRows(1, 40000 / 8));
    QTest::newRow("grey 1 x 2^30") << greyPng(1, 1u << 30, 8, zeroRows(1, 1));
    QTest::newRow("GIF whose screen is 14594 x 14689") << keptInput(QStringLiteral("fuzz-timeout-8010e768e2ab.gif"));
    QTest::newRow("XPM declaring 30000 x 30000")
        << QByteArray("/* XPM */\nstatic char *s[] = {\n\"30000 30000 1 1\",\n\"a c #FFFFFF\",\n\"a\"};\n");
}

void TestSelectorFiles::shouldRefuseSelectorLargerThanAnyCanvas()
{
    QFETCH(QByteArray, content);
    // Catches a kept GIF that could not be read; an empty file would be refused for a different
    // reason and the row would pass without testing the size.
    QVERIFY(!content.isEmpty());
    QTemporaryDir dir;
    const QString fileName = writeFile(dir, QStringLiteral("large.png"), content);

    Scene scene;
    QString error;
    QVERIFY(!scene.view.loadSelector(fileName, &error));
    QVERIFY(!error.isEmpty());
    // With an error argument a refusal leaves no mask at all, whereas the form below ends in a
    // mask that exists but measures 0 x 0.
    QVERIFY(!scene.view.coveredMask());

    // The spec'd form leaves an empty selector, from which a pick takes nothing.
    scene.view.loadSelector(fileName);
    scene.release(QPoint(10, 10));
    QVERIFY(scene.view.coveredMask());
    QCOMPARE(scene.view.coveredMask()->size(), QSize(0, 0));
}

void TestSelectorFiles::shouldNeverOpenWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a FIFO") << "link";
    QTest::newRow("folder") << "folder";
    QTest::newRow("character device") << "/dev/zero";
    QTest::newRow("null device") << "/dev/null";
    QTest::newRow("missing file") << "missing";
}

void TestSelectorFiles::shouldNeverOpenWhatIsNotARegularFile()
{
    QFETCH(QString, kind);

    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("selector.png"));
    // The FIFO is made for every row, since the watchdog needs its path. A kind starting with a
    // slash is used as it stands; the others become a name in the folder, and "missing" becomes
    // missing.png, which nothing creates.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString fileName = kind.startsWith(QLatin1Char('/')) ? kind : dir.filePath(kind + QStringLiteral(".png"));
    if (kind == QLatin1String("fifo"))
        fileName = fifo;
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(fifo, fileName));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));

    Scene scene;
    // Ten seconds for both loads together. If either blocks on the FIFO, the watchdog frees it, so
    // the test fails with a message instead of hanging.
    FifoWatchdog watchdog(fifo, 10);
    QString error;
    const bool loaded = scene.view.loadSelector(fileName, &error);
    scene.view.loadSelector(fileName);
    watchdog.cancel();
    QVERIFY2(!watchdog.fired(), "loading blocked until something wrote to the FIFO");
    QVERIFY(!loaded);
    QVERIFY(!error.isEmpty());
}

void TestSelectorFiles::shouldRefuseWhatIsNotAnImage_data()
{
    QTest::addColumn<QByteArray>("content");

    QByteArray noise;
    // Looks random but is the same in every run: the bytes begin 13, 151. The first one already
    // differs from the PNG signature's 0x89.
    for (int i = 0; i < 4096; ++i)
        noise += char((i * 7919 + 13) % 251);
    QByteArray badCrc = greyPng(24, 16, 8, zeroRows(16, 24));
    // Byte 29 is the first of the header's CRC: 8 bytes of signature, 4 of length, 4 of type and
    // 13 of data come before it. The XOR with a non-zero value is certain to change it.
    badCrc[29] = char(badCrc[29] ^ 0x55);

    QTest::newRow("zero bytes") << QByteArray();
    QTest::newRow("random bytes") << noise;
    QTest::newRow("bad CRC in the header") << badCrc;
    QTest::newRow("signature only") << QByteArray("\x89PNG\r\n\x1a\n", 8);
    // Twenty bytes end right after the width: 8 of signature, 4 of length, 4 of type, 4 of width.
    QTest::newRow("header cut short") << greyPng(24, 16, 8, zeroRows(16, 24)).left(20);
}

void TestSelectorFiles::shouldRefuseWhatIsNotAnImage()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString fileName = writeFile(dir, QStringLiteral("broken.png"), content);

    Scene scene;
    QString error;
    QVERIFY(!scene.view.loadSelector(fileName, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!scene.view.coveredMask());
}

void TestSelectorFiles::shouldRefuseOverlayAndPickMemoryCannotHold()
{
    if (MORVEX_ADDRESS_SANITIZER)
        QSKIP("AddressSanitizer cannot run under an address-space limit");
    bool crashed = false;
    int exitCode = 0;
    // An address-space limit holds for a whole process, so the check runs in a child, where
    // neither the limit nor a crash can disturb the other tests.
    const QByteArray output = runProbe({ QStringLiteral("overlay") }, &crashed, &exitCode);
    QVERIFY2(!crashed, output.constData());
    QVERIFY2(exitCode == 0, output.constData());
}

// The seeds of the fuzzer and the inputs it found, each loaded and picked
// at the corners, the centre and beyond the image.
void TestSelectorFiles::shouldLoadAndPickEveryKeptInputSafely_data()
{
    QTest::addColumn<QString>("fileName");

    // Rows come from whatever the folders hold at run time, so a file added to either is tested
    // without a change here.
    for (const char *folder : { "/tests/data/selectors", "/fuzz/seeds" }) {
        const QDir dir(QStringLiteral(MORVEX_SOURCE_DIR) + QLatin1String(folder));
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(name)) << dir.filePath(name);
    }
}

void TestSelectorFiles::shouldLoadAndPickEveryKeptInputSafely()
{
    QFETCH(QString, fileName);

    // Kept small, as in the fuzzer, so that every input is quick.
    MemoryBudget::setCeiling(8 * MB);
    Scene scene;
    QString error;
    const bool loaded = scene.view.loadSelector(fileName, &error);
    QVERIFY(loaded || !error.isEmpty());
    // After a refusal this form leaves an empty selector, so the picks below still produce a mask
    // to check.
    if (!loaded)
        scene.view.loadSelector(fileName);
    // A second, independent decoding of the file, used for its size: it tells which clicks fall on
    // the selector.
    const QImage selector = loaded ? QImage(fileName).convertToFormat(QImage::Format_ARGB32) : QImage();
    // (59, 49) is the last pixel of the 60 x 50 image and (70, 60) lies beyond it.
    for (const QPoint &click : { QPoint(1, 1), QPoint(5, 4), QPoint(30, 25), QPoint(59, 49), QPoint(0, 0),
                                 QPoint(70, 60) }) {
        scene.release(click);
        const QImage *mask = scene.view.coveredMask();
        QVERIFY(mask);
        // The clicked pixel must belong to the area it picked, index 1 in the mask. This is
        // checked only where the click lies inside both selector and image, and off row and column
        // 0: a 24 x 16 selector is checked at (1, 1) and (5, 4), but not at (30, 25).
        if (loaded && mask->size() == selector.size() && selector.rect().contains(click) && click.x() > 0
            && click.y() > 0 && click.x() < 60 && click.y() < 50)
            QCOMPARE(mask->pixelIndex(click), 1);
    }
    // Painting the view goes through whatever state the last pick left behind.
    QVERIFY(!scene.view.grab().isNull());
}

void TestSelectorFiles::shouldReturnToAllWithMessageForRefusedSelector_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("fifo");

    QTest::newRow("one-bit 30000 x 30000") << greyPng(30000, 30000, 1, zeroRows(1, 30000 / 8)) << false;
    QTest::newRow("zero bytes") << QByteArray() << false;
    QTest::newRow("random bytes") << QByteArray(300, '\x5a') << false;
    QByteArray badCrc = greyPng(24, 16, 8, zeroRows(16, 24));
    badCrc[29] = char(badCrc[29] ^ 0x55);
    QTest::newRow("bad CRC") << badCrc << false;
    QTest::newRow("FIFO") << QByteArray() << true;
}

// A selector that is refused leaves no area to pick from: the window says
// why and the covered area is "All" again, so the next batch is placed on
// the whole canvas instead of nowhere.
void TestSelectorFiles::shouldReturnToAllWithMessageForRefusedSelector()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, fifo);
    QTemporaryDir dir;
    QString fileName = dir.filePath(QStringLiteral("refused.png"));
    if (fifo)
        QCOMPARE(mkfifo(QFile::encodeName(fileName).constData(), 0600), 0);
    else
        fileName = writeFile(dir, QStringLiteral("refused.png"), content);
    // Opening a FIFO for reading would wait for a writer; this one comes
    // only if the window's worker is stuck there.
    std::unique_ptr<FifoWatchdog> watchdog(fifo ? new FifoWatchdog(fileName, 30) : nullptr);
    auto *generator = new ImageGenerator;
    // Declared after the watchdog and so destroyed before it: if a check fails early, the watchdog
    // can still free a worker stuck on the FIFO while the window is being torn down.
    MainWindow window(generator);
    window.show();

    QVERIFY(pickSelectorInBackground(window, fileName));
    if (watchdog) {
        watchdog->cancel();
        QVERIFY(!watchdog->fired());
    }

    auto *box = window.findChild<QMessageBox *>(QStringLiteral("messageSelector"));
    QVERIFY(box);
    QVERIFY2(box->text().contains(QStringLiteral("refused.png")), qPrintable(box->text()));
    QCOMPARE(box->windowTitle(), QStringLiteral("Select selector"));
    QVERIFY(control<QRadioButton>(window, "radioAll")->isChecked());
    QCOMPARE(control<QLabel>(window, "labelSelector")->text(), QStringLiteral("None"));
    QVERIFY(!control<WidgetImageView>(window, "widgetImage")->coveredMask());
    box->close();

    // The next batch goes anywhere on the canvas.
    control<QSpinBox>(window, "spinInputPoints")->setValue(40);
    // Replaces the limit of 0 left by pickSelectorInBackground(), because the points are counted
    // directly after the click.
    window.findChild<StepRunner *>()->setForegroundLimit(-1);
    control<QPushButton>(window, "buttonGenInput")->click();
    QCOMPARE(generator->getInputPoints()->size(), 40);
}

void TestSelectorFiles::shouldLoadSelectorOffTheWindowsThread_data()
{
    QTest::addColumn<bool>("cancel");

    QTest::newRow("completed") << false;
    QTest::newRow("cancelled") << true;
}

// Loading goes on in the background like the other long steps; cancelled,
// it leaves no selector and the covered area "All" again, without a
// message.
void TestSelectorFiles::shouldLoadSelectorOffTheWindowsThread()
{
    QFETCH(bool, cancel);
    QTemporaryDir dir;
    // Large enough that decoding it outlasts the moment the runner waits.
    QImage regions(3000, 2000, QImage::Format_ARGB32);
    regions.fill(qRgb(255, 255, 255));
    // A single differing pixel in every seventh row, at scattered columns, breaks up the plain
    // white: row 7 gets one at x = 91, row 14 at x = 182.
    for (int y = 0; y < regions.height(); y += 7)
        regions.setPixel((y * 13) % regions.width(), y, qRgb(y % 256, 20, 90));
    const QString fileName = dir.filePath(QStringLiteral("regions.png"));
    QVERIFY(regions.save(fileName));
    auto *generator = new ImageGenerator;
    MainWindow window(generator);
    window.show();
    auto *runner = window.findChild<StepRunner *>();
    // Both spies are attached before the step starts, so the first signal is not missed.
    QSignalSpy background(runner, &StepRunner::busyChanged);
    QSignalSpy finished(runner, &StepRunner::stepFinished);
    if (cancel) {
        // Cancels from within the signal that reports the runner busy, which ties the cancelling
        // to the step's progress instead of to a guessed delay.
        QObject::connect(runner, &StepRunner::busyChanged, runner, [runner](bool busy) {
            if (busy)
                runner->cancel();
        });
    }

    QVERIFY(pickSelectorInBackground(window, fileName));

    QVERIFY(!background.isEmpty());
    QCOMPARE(background.first().first().toBool(), true);
    // Exactly one end is reported either way; its first argument tells completed from cancelled.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), !cancel);
    QCOMPARE(control<QRadioButton>(window, "radioPartial")->isChecked(), !cancel);
    QCOMPARE(control<QLabel>(window, "labelSelector")->text(),
             cancel ? QStringLiteral("None") : QStringLiteral("regions.png"));
    QVERIFY(!window.findChild<QMessageBox *>(QStringLiteral("messageSelector")));
}

void TestSelectorFiles::shouldTellWhyAddIsRefusedAndKeepPoints()
{
    auto *generator = new ImageGenerator;
    MainWindow window(generator);
    window.show();
    window.findChild<StepRunner *>()->setForegroundLimit(-1);
    control<QSpinBox>(window, "spinWidth")->setValue(80);
    control<QSpinBox>(window, "spinHeight")->setValue(80);
    control<QSpinBox>(window, "spinInputPoints")->setValue(3000);
    // Room for the canvas and about 5,000 points.
    MemoryBudget::setCeiling(ImageGenerator::canvasBytes(80, 80) + 130000);
    // The test depends on this bracket: 3000 points fit, but 3000 more would make 6000 and exceed
    // the maximum. If the memory needed per point changes, this fails before the checks below can
    // mislead.
    QVERIFY(ImageGenerator::maximumPoints() > 3000 && ImageGenerator::maximumPoints() < 6000);
    control<QPushButton>(window, "buttonGenInput")->click();
    QCOMPARE(generator->getInputPoints()->size(), 3000);
    // A deep copy, since the generator's own image is what a faulty Add would change.
    const QImage input = generator->getInputImage()->copy();

    control<QPushButton>(window, "buttonAdd")->click();

    QCOMPARE(generator->getInputPoints()->size(), 3000);
    COMPARE_IMAGES(*generator->getInputImage(), input);
    const QString message = window.findChild<QStatusBar *>(QStringLiteral("statusBar"))->currentMessage();
    // The message has to name the actual maximum, not just say that adding failed.
    QVERIFY2(message.contains(QString::number(ImageGenerator::maximumPoints())), qPrintable(message));
}

int main(int argc, char **argv)
{
    // The program doubles as its own probe. An unknown probe name ends with 2, which the calling
    // test reports as a failure because it accepts only 0.
    if (argc >= 3 && qstrcmp(argv[1], "--probe") == 0) {
        mapLargeAllocations();
        QApplication app(argc, argv);
        return qstrcmp(argv[2], "overlay") == 0 ? probeOverlay() : 2;
    }
    QApplication app(argc, argv);
    TestSelectorFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_selectorfiles.moc"
