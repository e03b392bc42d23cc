#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

#include "addressspace.h"
#include "support/smalldisk.h"

namespace {

const QString cliPath = QStringLiteral(MORVEX_CLI);

QByteArray digestOf(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

bool writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

// morvex-cli where writing, memory or threads run out, and where a name
// given for a result leads to a file it must not replace: every failure is
// told, with its exit code, and no file is lost.
class TestCliReliability : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void shouldKeepTheOldFileWhenTheDiskIsFull_data();
    void shouldKeepTheOldFileWhenTheDiskIsFull();
    void shouldFailWhenStandardOutputCannotBeWritten();
    void shouldWriteNamesByteForByte_data();
    void shouldWriteNamesByteForByte();
    void shouldRefuseAnOutputThatLeadsToAnotherFile_data();
    void shouldRefuseAnOutputThatLeadsToAnotherFile();
    void shouldEndWhenThreadsCannotStart_data();
    void shouldEndWhenThreadsCannotStart();
    void shouldRunALongBatchInBoundedMemory();
    void shouldRunAloneARunThatFitsOnlyAlone();
    void shouldNameTheSeedOfEachRunThatRanOutOfMemory();

private:
    struct Result
    {
        bool finished = false;
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // Runs morvex-cli in the test's folder, behind `wrapper` (a command such
    // as prlimit that then runs it) when one is given.
    Result runCli(const QStringList &arguments, const QStringList &wrapper = {},
                  const QString &standardOutput = QString(), int timeoutMs = 120000) const;

    std::unique_ptr<QTemporaryDir> dir;
};

void TestCliReliability::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    QImage photo(48, 36, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 5, y * 7, (x * y) % 256));
    }
    QVERIFY(photo.save(dir->filePath(QStringLiteral("photo.png"))));
    QImage mask(photo.size(), QImage::Format_RGB32);
    mask.fill(Qt::black);
    for (int x = 0; x < mask.width(); ++x)
        mask.setPixel(x, 17, qRgb(255, 255, 255));
    QVERIFY(mask.save(dir->filePath(QStringLiteral("mask.png"))));
    QVERIFY(writeFile(dir->filePath(QStringLiteral("old.png")), "the old output"));
}

TestCliReliability::Result TestCliReliability::runCli(const QStringList &arguments, const QStringList &wrapper,
                                                      const QString &standardOutput, int timeoutMs) const
{
    QProcess process;
    process.setWorkingDirectory(dir->path());
    if (!standardOutput.isEmpty())
        process.setStandardOutputFile(standardOutput);
    if (wrapper.isEmpty())
        process.start(cliPath, arguments);
    else
        process.start(wrapper.first(), wrapper.mid(1) + QStringList{ cliPath } + arguments);
    Result result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void TestCliReliability::shouldKeepTheOldFileWhenTheDiskIsFull_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("name");
    // Bytes left on the disk: none, or a few blocks that take part of the
    // file before the disk is full.
    QTest::addColumn<int>("free");

    QTest::newRow("PNG, disk full") << "--output" << "keep.png" << 0;
    QTest::newRow("PNG, 8 KB left") << "--output" << "keep.png" << 8192;
    QTest::newRow("BMP, 8 KB left") << "--output" << "keep.bmp" << 8192;
    QTest::newRow("report, disk full") << "--report" << "keep.json" << 0;
    QTest::newRow("report, 8 KB left") << "--report" << "keep.json" << 8192;
}

// The file is written beside the old one and replaces it only once every
// byte is on the disk.
void TestCliReliability::shouldKeepTheOldFileWhenTheDiskIsFull()
{
    QFETCH(QString, option);
    QFETCH(QString, name);
    QFETCH(int, free);

    const SmallDisk disk(1 << 20);
    if (!disk.isValid())
        QSKIP("A small file system cannot be mounted here (mounting needs root).");
    const QString kept = disk.filePath(name);
    QVERIFY(writeFile(kept, QByteArray(3000, 'k')));
    const QByteArray before = digestOf(kept);
    QVERIFY(disk.fill(free));

    QStringList arguments = { "synth", "--seed", "1", "--size", "200x200", "--points", "2000", "--radius", "2" };
    arguments += option == QLatin1String("--report")
        ? QStringList{ "--output", dir->filePath(QStringLiteral("out.png")), "--report", kept, "--count", "40" }
        : QStringList{ option, kept };
    const Result result = runCli(arguments);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 7);
    const QString err = QString::fromUtf8(result.err);
    QVERIFY2(err.contains(option) && err.contains(QLatin1String("No space left on device")), qPrintable(err));
    QCOMPARE(digestOf(kept), before);
    QCOMPARE(QDir(QFileInfo(kept).path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({ QStringLiteral("filler"), name }));
}

void TestCliReliability::shouldFailWhenStandardOutputCannotBeWritten()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("This system has no /dev/full.");
    const Result result = runCli({ "synth", "--seed", "1", "--size", "32x32", "--output", "o.png", "--report", "-" },
                                 {}, QStringLiteral("/dev/full"));
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 7);
    QVERIFY2(result.err.contains("--report") && result.err.contains("No space left on device"),
             result.err.constData());
}

void TestCliReliability::shouldWriteNamesByteForByte_data()
{
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9.png");
    QTest::newRow("not UTF-8") << QByteArray("bad\xff\xfe.png");
}

// A name reaches the file system as it was given, or is refused: never
// written under a name with U+FFFD in place of its bytes.
void TestCliReliability::shouldWriteNamesByteForByte()
{
    QFETCH(QByteArray, name);

    // The shell makes the name from octal escapes and hands its bytes on
    // untouched; QProcess would encode a QString.
    QByteArray escaped;
    for (const char c : name)
        escaped += "\\" + QByteArray::number(uchar(c), 8).rightJustified(3, '0');
    const QStringList before = QDir(dir->path()).entryList(QDir::Files, QDir::Name);
    QProcess process;
    process.setWorkingDirectory(dir->path());
    process.start(QStringLiteral("/bin/sh"),
                  { QStringLiteral("-c"),
                    QStringLiteral("exec \"$0\" synth --size 16x16 --output \"$(printf '%1')\"")
                        .arg(QString::fromLatin1(escaped)),
                    cliPath });
    QVERIFY(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();

    const bool written = ::access((QFile::encodeName(dir->path()) + '/' + name).constData(), F_OK) == 0;
    const int added = QDir(dir->path()).entryList(QDir::Files, QDir::Name).size() - before.size();
    if (process.exitCode() == 0) {
        QVERIFY2(written && added == 1, "the run succeeded, but no file has the name given");
    } else {
        QCOMPARE(process.exitCode(), 3);
        QVERIFY2(err.contains("rename it"), err.constData());
        QCOMPARE(added, 0);
    }
}

void TestCliReliability::shouldRefuseAnOutputThatLeadsToAnotherFile_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Made before the run: "link>target" a symbolic link, "link=target" a
    // hard link, "folder/" a folder.
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("message");

    const QStringList repair = { "repair", "photo.png", "--mask", "mask.png", "--radius", "3" };
    QTest::newRow("report over the photo")
        << repair + QStringList{ "--final", "f.png", "--report", "photo.png" } << QStringList() << "--report";
    QTest::newRow("report over the mask, through ..")
        << repair + QStringList{ "--final", "f.png", "--report", "sub/../mask.png" } << QStringList{ "sub/" }
        << "--report";
    QTest::newRow("final over the photo through a hard link")
        << repair + QStringList{ "--final", "again.png" } << QStringList{ "again.png=photo.png" } << "--final";
    QTest::newRow("final over the photo through a symbolic link")
        << repair + QStringList{ "--final", "link.png" } << QStringList{ "link.png>photo.png" } << "--final";
    QTest::newRow("final over the output through a symbolic link")
        << QStringList{ "synth", "--size", "32x32", "--distortion", "grid", "--output", "old.png",
                        "--final", "link.png" }
        << QStringList{ "link.png>old.png" } << "--final";
    QTest::newRow("final over the output through a dangling link")
        << QStringList{ "synth", "--size", "32x32", "--distortion", "grid", "--output", "new.png",
                        "--final", "link.png" }
        << QStringList{ "link.png>new.png" } << "--final";
    QTest::newRow("a numbered image over the report")
        << QStringList{ "synth", "--size", "32x32", "--seed", "7", "--count", "3", "--output", "o.png",
                        "--report", "o-8.png" }
        << QStringList() << "--output";
    QTest::newRow("a numbered image over the photo")
        << repair + QStringList{ "--seed", "4", "--count", "2", "--final", "photo.png" }
        << QStringList{ "photo-5.png>photo.png" } << "--final";
}

// Names that lead to the same file through links or ".." are refused
// before any work, and no file changes.
void TestCliReliability::shouldRefuseAnOutputThatLeadsToAnotherFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, links);
    QFETCH(QString, message);

    for (const QString &link : links) {
        if (link.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(dir->path()).mkdir(link));
            continue;
        }
        const bool symbolic = link.contains(QLatin1Char('>'));
        const QStringList parts = link.split(symbolic ? QLatin1Char('>') : QLatin1Char('='));
        const QString name = dir->filePath(parts.at(0));
        if (symbolic)
            QVERIFY(QFile::link(parts.at(1), name));
        else
            QVERIFY(::link(QFile::encodeName(dir->filePath(parts.at(1))).constData(),
                           QFile::encodeName(name).constData()) == 0);
    }
    const QStringList files = QDir(dir->path()).entryList(QDir::Files | QDir::System, QDir::Name);
    QHash<QString, QByteArray> before;
    for (const QString &file : files)
        before.insert(file, digestOf(dir->filePath(file)));

    const Result result = runCli(arguments);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 2);
    const QString err = QString::fromUtf8(result.err);
    QVERIFY2(err.startsWith(QLatin1String("morvex-cli: ") + message) && err.contains(QLatin1String("same file")),
             qPrintable(err));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::System, QDir::Name), files);
    for (const QString &file : files)
        QCOMPARE(digestOf(dir->filePath(file)), before.value(file));
}

void TestCliReliability::shouldEndWhenThreadsCannotStart_data()
{
    QTest::addColumn<QStringList>("wrapper");

    // One process for the user, which the program itself is: no thread
    // starts. Root is not bound by it, so the run is another user's.
    QTest::newRow("no thread for the user")
        << QStringList{ "runuser", "-u", "nobody", "--", "prlimit", "--nproc=1" };
    // Too little address space for a thread's stack.
    QTest::newRow("80 MiB of address space") << QStringList{ "prlimit", QStringLiteral("--as=%1").arg(80 << 20) };
    QTest::newRow("two processes for the user")
        << QStringList{ "runuser", "-u", "nobody", "--", "prlimit", "--nproc=2" };
}

// A thread the system refuses is no reason to wait: the runs go to the
// threads there are, or to the first one.
void TestCliReliability::shouldEndWhenThreadsCannotStart()
{
    QFETCH(QStringList, wrapper);
    if (MORVEX_ADDRESS_SANITIZER)
        QSKIP("AddressSanitizer reserves more address space than these limits allow.");
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty())
        QSKIP("prlimit is not installed.");
    if (wrapper.first() == QLatin1String("runuser")
        && (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty()
            || QProcess::execute(QStringLiteral("runuser"), { "-u", "nobody", "--", "test", "-x", cliPath }) != 0))
        QSKIP("Running the program as another user needs root, runuser, and a build that user may run.");
    // The other user writes into the folder.
    QVERIFY(QFile::setPermissions(dir->path(), QFileDevice::Permissions(0x7777)));

    const Result result = runCli({ "synth", "--seed", "3", "--count", "4", "--size", "96x64", "--points", "30",
                                   "--radius", "6", "--distortion", "grid", "--final", "f.png" },
                                 wrapper, QString(), 60000);
    QVERIFY2(result.finished, "morvex-cli did not end");
    QVERIFY2(result.exitCode == 0, result.err.constData());
    for (int seed = 3; seed < 7; ++seed)
        QVERIFY(!QImage(dir->filePath(QStringLiteral("f-%1.png").arg(seed))).isNull());
}

// The report is written run by run, so its memory does not grow with the
// batch: 20,000 runs fit in an address space that the whole report held in
// memory did not.
void TestCliReliability::shouldRunALongBatchInBoundedMemory()
{
    if (MORVEX_ADDRESS_SANITIZER)
        QSKIP("AddressSanitizer reserves more address space than this limit allows.");
    // Thousands of files are written and synced: on a file system in memory
    // that takes seconds rather than minutes.
    const SmallDisk disk(256 << 20);
    if (!disk.isValid())
        QSKIP("A file system in memory cannot be mounted here (mounting needs root).");
    const int runs = 20000;
    const Result result = runCli({ "synth", "--seed", "0", "--count", QString::number(runs), "--size", "8x8",
                                   "--points", "5", "--radius", "2", "--output", disk.filePath("o.png"),
                                   "--report", disk.filePath("report.json"), "--quiet" },
                                 { "prlimit", QStringLiteral("--as=%1").arg(300 << 20) }, QString(), 600000);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    QFile file(disk.filePath(QStringLiteral("report.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonArray report
        = QJsonDocument::fromJson(file.readAll(), &error).object().value(QStringLiteral("runs")).toArray();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(report.size(), runs);
    for (int i = 0; i < runs; i += 997)
        QCOMPARE(report.at(i).toObject().value(QStringLiteral("seed")).toInt(), i);
}

// Two runs of a canvas that fits alone must not fail for sharing the memory.
// The canvas's 55 bytes a pixel (2.1 GB) fit 2.25 GiB of address space beside
// what the program itself maps (about 60 MB), but two runs' images do not
// fit at once.
void TestCliReliability::shouldRunAloneARunThatFitsOnlyAlone()
{
    if (MORVEX_ADDRESS_SANITIZER)
        QSKIP("AddressSanitizer reserves more address space than this limit allows.");
    const SmallDisk disk(512 << 20);
    if (!disk.isValid())
        QSKIP("A file system in memory cannot be mounted here (mounting needs root).");
    const Result result = runCli({ "synth", "--seed", "0", "--count", "2", "--size", "6200x6200", "--points", "50",
                                   "--radius", "20", "--output", disk.filePath("o.png"), "--quiet" },
                                 { "prlimit", QStringLiteral("--as=%1").arg(qint64(9) << 28) }, QString(), 600000);
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QCOMPARE(QImageReader(disk.filePath(QStringLiteral("o-0.png"))).size(), QSize(6200, 6200));
    QCOMPARE(QImageReader(disk.filePath(QStringLiteral("o-1.png"))).size(), QSize(6200, 6200));
}

// Runs that cannot get their memory fail one by one, each named by its
// seed, and the report holds every run.
void TestCliReliability::shouldNameTheSeedOfEachRunThatRanOutOfMemory()
{
    if (MORVEX_ADDRESS_SANITIZER)
        QSKIP("AddressSanitizer reserves more address space than this limit allows.");
    // The canvas fits; its million points do not.
    const Result result = runCli({ "synth", "--seed", "20", "--count", "3", "--size", "800x600", "--points",
                                   "1000000", "--radius", "20", "--output", "o.png", "--report", "r.json" },
                                 { "prlimit", QStringLiteral("--as=%1").arg(140 << 20) }, QString(), 600000);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 5);
    const QList<QByteArray> lines = result.err.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(lines.at(i).startsWith(QStringLiteral("morvex-cli: seed %1: ").arg(20 + i).toUtf8())
                     && lines.at(i).contains("1000000 points"),
                 lines.at(i).constData());
    QFile file(dir->filePath(QStringLiteral("r.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray runs = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("runs")).toArray();
    QCOMPARE(runs.size(), 3);
    for (const QJsonValue &run : runs)
        QCOMPARE(run.toObject().value(QStringLiteral("exit_code")).toInt(), 5);
}

QTEST_GUILESS_MAIN(TestCliReliability)
#include "tst_clireliability.moc"
