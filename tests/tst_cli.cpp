/*
 * Runs the command-line program as a child process in a temporary folder and judges it by its exit
 * code, its two output streams and the files it leaves. init() builds a fresh folder of input
 * images before a test or data row starts and records their names in fixtures; the tests then go
 * through runCli() or run(), which hand back a Result. checkOneLineAndFiles() compares that with
 * the expected message and folder listing, and jsonDifference() compares parsed reports. The
 * completion tests start bash through complete(). One test also repeats a repair in process with
 * ImageGenerator and compares the pixels.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <linux/capability.h>
#include <sys/prctl.h>

#include "support/brokenimages.h"
#include "support/imagecompare.h"
#include "generator/imagechoices.h"
#include "generator/imagegenerator.h"
#include "generator/memorybudget.h"
#include "transform/shaperegistry.h"

namespace {

// The build passes the path in as the string literal MORVEX_CLI, so the tests start that binary
// whatever PATH holds.
const QString cliPath = QStringLiteral(MORVEX_CLI);

// A process that file permissions bind even when the test runs as root:
// root passes them by two capabilities, and without them in the bounding
// set the program started next has neither.
class ProcessWithoutPermissionOverride : public QProcess
{
protected:
    // Runs in the child between fork and exec, so the drop binds only the program about to start;
    // the test process keeps its own capabilities and can still restore permissions afterwards.
    void setupChildProcess() override
    {
        // Both have to go: CAP_DAC_OVERRIDE passes every kind of permission check on a folder, and
        // CAP_DAC_READ_SEARCH alone is enough to search one. Whether the drops took effect is not
        // asked here; the test that uses this class finds out by running cat through it first.
        prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    }
};

// The first difference between two JSON objects, key by key, or an empty
// string; a key either side lacks counts as one.
QString jsonDifference(const QJsonObject &actual, const QJsonObject &expected)
{
    // Keys of both sides are walked, so a field the program adds is found as well as one it drops.
    // Walking only the expected keys would let a new report field pass unseen.
    QStringList keys = actual.keys() + expected.keys();
    keys.removeDuplicates();
    for (const QString &key : keys) {
        // The two lookups come before the comparison because value() gives an undefined value for
        // a missing key, and the message would then show two odd values instead of naming the
        // missing side.
        if (!expected.contains(key))
            return QStringLiteral("\"%1\" is reported, and no row here expects it: give it a value "
                                  "of its own in every row").arg(key);
        if (!actual.contains(key))
            return QStringLiteral("\"%1\" is missing").arg(key);
        if (actual.value(key) != expected.value(key)) {
            // QJsonDocument writes only arrays and objects, so a single value is wrapped in an
            // array: a radius of 5 against 7 reads "radius" is [5], expected [7]. The three texts
            // go to one arg() call, which substitutes them in one pass; chained calls would also
            // replace a %2 that occurs inside a value.
            return QStringLiteral("\"%1\" is %2, expected %3")
                .arg(key, QString::fromUtf8(QJsonDocument(QJsonArray{ actual.value(key) }).toJson(QJsonDocument::Compact)),
                     QString::fromUtf8(QJsonDocument(QJsonArray{ expected.value(key) }).toJson(QJsonDocument::Compact)));
        }
    }
    return QString();
}

// An unreadable or missing file gives an empty array, which cannot equal a 32-byte SHA-256 digest.
// A keep.png that a run deleted therefore fails the comparison in checkOneLineAndFiles() just as a
// changed one does.
QByteArray digestOf(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

// morvex-cli as a script sees it: a process, its exit code, its one line of
// error, and the files it leaves behind.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this by name before each test function, and again before each row of its
    // table, so no row sees files another one wrote.
    void init();

    // Qt Test pairs a table with its test by the _data suffix, not by the order of declaration. A
    // table whose name drifts from its test's would leave the test without its columns.
    void shouldAnswerEachCommandLine_data();
    void shouldAnswerEachCommandLine();
    void shouldTellWhatIsWrongWithAnInputInOneLine_data();
    void shouldTellWhatIsWrongWithAnInputInOneLine();
    void shouldSayPhotoInFolderThatCannotBeEnteredCannotBeRead();
    void shouldRepeatImagesFromTheSeedAcrossBatchesAndCores();
    void shouldReportEveryRunAsJson();
    void shouldReportEverySettingFromItsOwnOption_data();
    void shouldReportEverySettingFromItsOwnOption();
    void shouldLeaveNoPixelOfThinCanvasUndefined_data();
    void shouldLeaveNoPixelOfThinCanvasUndefined();
    void shouldKeepTheOutputInAHueRangeAcrossRed_data();
    void shouldWarnOfUndefinedPixels_data();
    void shouldWarnOfUndefinedPixels();
    void shouldKeepTheOutputInAHueRangeAcrossRed();
    void shouldRepairWithTheBestMethodUnlessOneIsChosen_data();
    void shouldRepairWithTheBestMethodUnlessOneIsChosen();
    void shouldCompleteTheOptionsOfTheCommandGiven_data();
    void shouldCompleteTheOptionsOfTheCommandGiven();
    void shouldCompleteTheNamesAnOptionTakes_data();
    void shouldCompleteTheNamesAnOptionTakes();
    void shouldCompleteFileNamesWhereAFileIsTaken_data();
    void shouldCompleteFileNamesWhereAFileIsTaken();

private:
    // What one finished process left behind. An exitCode of -1 stands for a run that has no code
    // of its own: it timed out, crashed or did not start. No row expects -1, so such a run fails
    // its comparison.
    struct Result
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // These helpers are plain private methods rather than slots, because Qt Test would run a
    // private slot as a test of its own.
    Result runCli(const QStringList &arguments, int timeoutMs = 120000) const;
    Result run(QProcess *process, const QString &program, const QStringList &arguments, int timeoutMs) const;
    void checkOneLineAndFiles(const Result &result, const QString &message, const QStringList &written,
                              const QByteArray &keepBefore) const;
    QStringList complete(const QStringList &words) const;

    // Owned here and replaced by init(); resetting the pointer destroys the previous
    // QTemporaryDir, which removes its folder with the files in it.
    std::unique_ptr<QTemporaryDir> dir;
    // Names of the files in the folder before the program starts. A test that adds an input of its
    // own must append the name before calling checkOneLineAndFiles(), or that file counts as one
    // the run left.
    QStringList fixtures;
};

// Inputs for the runs, and keep.png, which every failing command line names
// as its output and must leave exactly as it was.
void TestCli::init()
{
    // A new folder for each row: the output names repeat from row to row (out.png, final.png), and
    // a file left over from an earlier row could pass for this one's result.
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());

    // Red reaches 47 * 5 = 235 and green 35 * 7 = 245, so neither needs the modulo that blue does,
    // where 47 * 35 = 1645. No pixel is pure white either, so white in a result does not come from
    // the photo.
    QImage photo(48, 36, QImage::Format_ARGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 5, y * 7, (x * y) % 256));
    }
    QVERIFY(photo.save(dir->filePath(QStringLiteral("photo.png"))));
    QVERIFY(photo.save(dir->filePath(QStringLiteral("keep.png"))));

    // White marks damage and black is known. Row 17 alone is damaged, 48 pixels, and the report
    // test counts on exactly that number.
    QImage mask(photo.size(), QImage::Format_RGB32);
    mask.fill(Qt::black);
    for (int x = 0; x < mask.width(); ++x)
        mask.setPixel(x, 17, qRgb(255, 255, 255));
    QVERIFY(mask.save(dir->filePath(QStringLiteral("mask.png"))));
    // The 20 x 20 cut still contains part of the white row, so it is a valid mask with damage in
    // it and its size is the only thing that does not fit the photo.
    QVERIFY(mask.copy(0, 0, 20, 20).save(dir->filePath(QStringLiteral("smallmask.png"))));
    // Damage a repair at radius 1 cannot reach without filling: a band of
    // five rows and a column three wide.
    for (int y = 0; y < mask.height(); ++y) {
        // The mask is reused, so widemask.png also keeps the white row 17. That makes six full
        // rows of 48 pixels, 288, and three columns over the 30 rows left, 90: 378 damaged pixels,
        // the number shouldWarnOfUndefinedPixels_data() expects.
        for (int x = 0; x < mask.width(); ++x) {
            if ((y >= 20 && y < 25) || (x >= 30 && x < 33))
                mask.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    QVERIFY(mask.save(dir->filePath(QStringLiteral("widemask.png"))));
    // Light everywhere: every pixel damaged, nothing to repair from.
    mask.fill(qRgb(200, 200, 200));
    QVERIFY(mask.save(dir->filePath(QStringLiteral("allmask.png"))));
    // All but one pixel: still something to repair from.
    mask.setPixel(47, 35, qRgb(0, 0, 0));
    QVERIFY(mask.save(dir->filePath(QStringLiteral("onemask.png"))));
    // One pixel, so that a single grid line covers the whole photo and a pattern, not only a mask,
    // can leave nothing to repair from.
    QVERIFY(photo.copy(5, 5, 1, 1).save(dir->filePath(QStringLiteral("onepixel.png"))));

    // A selector larger than some canvases used below: blue, with a 10 x 10 red block at x 30 to
    // 39 and y 10 to 19. The block lies inside a 64 x 48 canvas and wholly outside a 20 x 20 one,
    // and a row for each case depends on that position.
    QImage selector(64, 48, QImage::Format_RGB32);
    selector.fill(qRgb(0, 0, 255));
    for (int y = 10; y < 20; ++y) {
        for (int x = 30; x < 40; ++x)
            selector.setPixel(x, y, qRgb(255, 0, 0));
    }
    QVERIFY(selector.save(dir->filePath(QStringLiteral("selector.png"))));

    // The name says PNG and the content does not, so the row using it shows that a matching
    // extension is not enough.
    QFile text(dir->filePath(QStringLiteral("notanimage.png")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is not a PNG file\n");
    text.close();

    // Must stay the last step: a fixture saved after this listing would look like a file the
    // program wrote.
    fixtures = QDir(dir->path()).entryList(QDir::Files, QDir::Name);
}

// The usual way to start the program: a QProcess of its own for each call, with a limit of two
// minutes unless the caller sets a shorter one.
TestCli::Result TestCli::runCli(const QStringList &arguments, int timeoutMs) const
{
    QProcess process;
    return run(&process, cliPath, arguments, timeoutMs);
}

// Takes the process from the caller so that a test can pass a subclass or one with its own
// environment. It blocks until the program ends or the limit passes, then copies both streams, so
// the Result outlives the process object.
TestCli::Result TestCli::run(QProcess *process, const QString &program, const QStringList &arguments,
                             int timeoutMs) const
{
    // Relative names in the arguments, and in the messages the program prints, refer to the
    // temporary folder; the rows can then expect "out.png" without knowing the folder's path.
    process->setWorkingDirectory(dir->path());
    process->start(program, arguments);
    Result result;
    // Also false when the program could not be started. The process is killed and waited for,
    // because destroying a QProcess that still runs is an error of its own, and the Result goes
    // back with -1 and empty streams.
    if (!process->waitForFinished(timeoutMs)) {
        process->kill();
        process->waitForFinished();
        return result;
    }
    // After a crash exitCode() has no meaning, so the exit status is asked first and a crash is
    // turned into -1.
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    result.out = process->readAllStandardOutput();
    result.err = process->readAllStandardError();
    return result;
}

// An empty message: stderr must stay empty; otherwise one line that holds
// it. The folder holds the fixtures and the written files alone, keep.png
// as it was.
void TestCli::checkOneLineAndFiles(const Result &result, const QString &message, const QStringList &written,
                                   const QByteArray &keepBefore) const
{
    // QCOMPARE and QVERIFY return only from the function they stand in. A failure here ends this
    // helper, not the test that called it, so a caller with more to do has to ask
    // QTest::currentTestFailed() afterwards.
    if (message.isEmpty()) {
        QCOMPARE(result.err, QByteArray());
    } else {
        const QString err = QString::fromUtf8(result.err);
        // Counting line breaks catches a second line, such as a decoder's own complaint printed
        // beside the program's message. The message itself need only be contained, so a row may
        // give just the part that matters.
        QVERIFY2(err.startsWith(QLatin1String("morvex-cli: ")) && err.count(QLatin1Char('\n')) == 1,
                 qPrintable(err));
        QVERIFY2(err.contains(message), qPrintable(err));
    }

    // Exactly the files asked for, complete, and nothing else: a failed run
    // leaves the folder as it was.
    QCOMPARE(digestOf(dir->filePath(QStringLiteral("keep.png"))), keepBefore);
    // Starts from the fixtures and adds what the row asks for. An entry such as "out.png=64x48"
    // splits at the equals sign into the file's name and its size; the image is loaded rather than
    // just looked for, so a file without a readable image fails.
    QStringList expected = fixtures;
    for (const QString &entry : written) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        const QString size = entry.section(QLatin1Char('='), 1);
        const QImage image(dir->filePath(name));
        QVERIFY2(!image.isNull(), qPrintable(name));
        QCOMPARE(QStringLiteral("%1x%2").arg(image.width()).arg(image.height()), size);
        expected.append(name);
    }
    // The folder is listed by name, so the expected names need the same order. Comparing whole
    // lists finds a leftover temporary file as well as a missing output.
    expected.sort();
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files, QDir::Name), expected);
}

// One row for each command line. The exit codes fall into groups: 2 for options and commands that
// do not fit together, 3 for a value that cannot be understood, 4 for one out of range, 5 for a
// canvas beyond memory, 6 for an input and 7 for an output. A new row belongs with its group.
void TestCli::shouldAnswerEachCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // Empty: stderr must stay empty. Otherwise one line that contains it.
    QTest::addColumn<QString>("message");
    // Files the run must leave, beside the fixtures, as name=WIDTHxHEIGHT.
    QTest::addColumn<QStringList>("written");

    // A small canvas with few points at a small radius: quick to compute and sparse enough to
    // leave gaps, which is what makes the warnings in the rows below appear.
    const QStringList small = { "--size", "64x48", "--points", "40", "--radius", "9" };
    // Its parameter types turn a braced list into a QStringList, so a row can write its own
    // arguments in braces and have the shared ones put behind them.
    auto args = [](const QStringList &head, const QStringList &tail) { return head + tail; };

    QTest::newRow("help") << QStringList{ "--help" } << 0 << QString() << QStringList();
    QTest::newRow("version") << QStringList{ "--version" } << 0 << QString() << QStringList();
    // The canvas has 64 * 48 = 3072 pixels, and 1020 of them are 33.2 %. The count depends on
    // where seed 3 puts the 40 points, so a change in how points are drawn can alter it here and
    // in the rows of shouldWarnOfUndefinedPixels_data(), which expect the same number.
    QTest::newRow("synth output")
        << args({ "synth", "--seed", "3", "--output", "out.png" }, small) << 0
        << "warning: \"out.png\" has 1020 undefined (white) pixels, 33.2 %; raise --radius or pass --fill-gaps"
        << QStringList{ "out.png=64x48" };
    QTest::newRow("synth output and final in HSV with convergence")
        << args({ "synth", "--seed", "3", "--hsv", "0-359,0-255,128-255", "--convergence",
                  "--distortion", "waves", "--count-x", "2", "--count-y", "1",
                  "--output", "out.png", "--final", "final.png" }, small)
        << 0 << "warning: \"out.png\" has 108 undefined (white) pixels, 3.5 %"
        << QStringList{ "out.png=64x48", "final.png=64x48" };
    // The count is the same 1020 as without --hsv: the colour range changes what the points look
    // like, not where they lie or how far they reach.
    QTest::newRow("hue range across red")
        << args({ "synth", "--seed", "3", "--hsv", "350-10,255,255", "--output", "out.png" }, small)
        << 0 << "warning: \"out.png\" has 1020 undefined (white) pixels" << QStringList{ "out.png=64x48" };
    // With the points kept to the 10 x 10 red block, radius 9 reaches only 3072 - 2748 = 324
    // pixels around it. Points spread over the whole canvas would leave far fewer undefined, so
    // the number shows that the area took effect.
    QTest::newRow("predefined colour in an area")
        << args({ "synth", "--seed", "3", "--color", "red", "--area", "selector.png", "--area-color", "#ff0000",
                  "--output", "out.png" }, small)
        << 0 << "warning: \"out.png\" has 2748 undefined (white) pixels, 89.5 %" << QStringList{ "out.png=64x48" };
    // Filled, so that no run warns of undefined pixels.
    QTest::newRow("numbered batch")
        << args({ "synth", "--seed", "100", "--count", "3", "--distortion", "grid", "--fill-gaps",
                  "--final", "final.png" }, small)
        << 0 << QString() << QStringList{ "final-100.png=64x48", "final-101.png=64x48", "final-102.png=64x48" };
    QTest::newRow("repair with a pattern")
        << QStringList{ "repair", "photo.png", "--distortion", "scratches", "--radius", "4", "--final", "fixed.png" }
        << 0 << QString() << QStringList{ "fixed.png=48x36" };
    QTest::newRow("repair with the cosine shape, filling gaps")
        << QStringList{ "repair", "photo.png", "--distortion", "grid", "--shape", "Cosine", "--fill-gaps",
                        "--radius", "2", "--final", "fixed.png" }
        << 0 << QString() << QStringList{ "fixed.png=48x36" };
    QTest::newRow("repair with a mask")
        << QStringList{ "repair", "photo.png", "--mask", "mask.png", "--radius", "3", "--final", "fixed.png" }
        << 0 << QString() << QStringList{ "fixed.png=48x36" };

    // The failing rows write to an existing file on purpose. A refusal that came only after the
    // output was opened or emptied would change keep.png, and checkOneLineAndFiles() would see it.
    const QStringList keep = { "--output", "keep.png" };
    QTest::newRow("unknown option") << args({ "synth", "--colour", "red" }, keep) << 2
                                    << "Unknown option 'colour'" << QStringList();
    QTest::newRow("no command") << keep << 2 << "no command" << QStringList();
    QTest::newRow("unknown command") << args({ "draw" }, keep) << 2 << "unknown command" << QStringList();
    QTest::newRow("option of the other command") << args({ "synth", "--mask", "mask.png" }, keep) << 2
                                                 << "--mask" << QStringList();
    QTest::newRow("final without a pattern") << QStringList{ "synth", "--final", "keep.png" } << 2
                                             << "--final" << QStringList();
    QTest::newRow("malformed size") << args({ "synth", "--size", "800x" }, keep) << 3 << "--size: \"800x\""
                                    << QStringList();
    QTest::newRow("malformed count") << args({ "synth", "--points", "ten" }, keep) << 3 << "--points"
                                     << QStringList();
    QTest::newRow("unknown shape") << args({ "synth", "--shape", "square" }, keep) << 3 << "--shape: \"square\""
                                   << QStringList();
    QTest::newRow("unknown pattern") << args({ "synth", "--distortion", "holes" }, keep) << 3 << "--distortion"
                                     << QStringList();
    QTest::newRow("points out of range") << args({ "synth", "--points", "1000001" }, keep) << 4 << "--points"
                                         << QStringList();
    QTest::newRow("radius out of range") << args({ "synth", "--radius", "0" }, keep) << 4 << "--radius"
                                         << QStringList();
    QTest::newRow("count out of range") << args({ "synth", "--count", "0" }, keep) << 4 << "--count"
                                        << QStringList();
    QTest::newRow("figures out of range") << args({ "synth", "--distortion", "grid", "--count-x", "1001" }, keep)
                                          << 4 << "--count-x" << QStringList();
    // The saturation and value ranges may not run backwards, while 350-10 for the hue is accepted
    // because hue is a circle. The next row pairs such a hue with a reversed value range, so the
    // message must name the value and not the hue.
    QTest::newRow("saturation range backwards") << args({ "synth", "--hsv", "0-359,200-100,0-255" }, keep)
                                                << 4 << "--hsv: the saturation range 200-100 runs backwards"
                                                << QStringList();
    QTest::newRow("value range backwards") << args({ "synth", "--hsv", "350-10,0-255,255-1" }, keep)
                                           << 4 << "--hsv: the value range 255-1 runs backwards" << QStringList();
    QTest::newRow("blue range backwards") << args({ "synth", "--rgb", "0-255,0-255,9-8" }, keep)
                                          << 4 << "--rgb: the blue range 9-8 runs backwards" << QStringList();
    QTest::newRow("red range backwards") << args({ "synth", "--rgb", "255-0,0-255,0-255" }, keep)
                                         << 4 << "--rgb: the red range 255-0 runs backwards" << QStringList();
    // What a canvas needs is the generator's figure, which follows what the
    // steps hold at once.
    QTest::newRow("canvas too large for memory")
        << args({ "synth", "--size", "50000x50000" }, keep) << 5
        << QStringLiteral("--size: A 50000 × 50000 canvas needs %1 of memory; ")
               .arg(MemoryBudget::describe(ImageGenerator::canvasBytes(50000, 50000)))
        << QStringList();
    QTest::newRow("missing photo")
        << QStringList{ "repair", "missing.png", "--distortion", "grid", "--final", "keep.png" } << 6
        << "missing.png" << QStringList();
    QTest::newRow("unreadable photo")
        << QStringList{ "repair", "notanimage.png", "--distortion", "grid", "--final", "keep.png" } << 6
        << "notanimage.png" << QStringList();
    QTest::newRow("mask of another size")
        << QStringList{ "repair", "photo.png", "--mask", "smallmask.png", "--final", "keep.png" } << 6
        << "--mask" << QStringList();
    // A repair fails here, since every pixel of the result would be unknown. The row after it
    // gives a radius as well, so the refusal may not depend on which method is in use.
    QTest::newRow("mask that damages every pixel")
        << QStringList{ "repair", "photo.png", "--mask", "allmask.png", "--final", "keep.png" } << 6
        << "--mask: \"allmask.png\" marks every pixel damaged; nothing is left to repair from" << QStringList();
    QTest::newRow("mask that damages every pixel, at a chosen radius")
        << QStringList{ "repair", "photo.png", "--mask", "allmask.png", "--radius", "8", "--final", "keep.png" } << 6
        << "nothing is left to repair from" << QStringList();
    QTest::newRow("pattern that damages the one pixel of a photo")
        << QStringList{ "repair", "onepixel.png", "--distortion", "grid", "--count-x", "1", "--count-y", "0",
                        "--final", "keep.png" } << 6
        << "--distortion: the pattern damages every pixel; nothing is left to repair from" << QStringList();
    // The same grid that makes a repair fail with 6 in the row above is accepted by synth, which
    // exits with 0 and only warns. The two rows together pin that difference between the commands.
    QTest::newRow("synth on one pixel under a grid that covers it, as always")
        << QStringList{ "synth", "--size", "1x1", "--points", "1", "--seed", "3", "--distortion", "grid",
                        "--count-x", "1", "--count-y", "0", "--final", "f.png" } << 0
        << "warning: \"f.png\" has 1 of its 1 damaged pixels undefined (white), 100.0 %" << QStringList{ "f.png=1x1" };
    // The counterpart of allmask.png: one known pixel in the far corner is enough, both for the
    // run to be accepted and for it to leave no undefined pixel to warn of.
    QTest::newRow("mask that leaves one pixel")
        << QStringList{ "repair", "photo.png", "--mask", "onemask.png", "--final", "fixed.png" } << 0
        << QString() << QStringList{ "fixed.png=48x36" };
    QTest::newRow("missing selector") << args({ "synth", "--area", "none.png", "--area-color", "#ff0000" }, keep)
                                      << 6 << "--area" << QStringList();
    QTest::newRow("selector colour not in the selector")
        << args({ "synth", "--area", "selector.png", "--area-color", "#ff00ff" }, keep) << 6
        << "--area-color: #ff00ff is no colour of the selector \"selector.png\"" << QStringList();
    // The selector's red is opaque, and 80 as alpha makes the asked colour a different one. A
    // comparison of red, green and blue alone would accept it.
    QTest::newRow("selector colour with another alpha")
        << args({ "synth", "--area", "selector.png", "--area-color", "#80ff0000" }, keep) << 6
        << "--area-color: #80ff0000 is no colour of the selector \"selector.png\"" << QStringList();
    // The colour does occur in the selector, but only from x = 30 on, beyond a canvas 20 wide. The
    // message must differ from the one for a colour that is not there at all.
    QTest::newRow("selector colour only outside the canvas")
        << args({ "synth", "--size", "20x20", "--area", "selector.png", "--area-color", "#ff0000" }, keep) << 6
        << "--area-color: the #ff0000 pixels of the selector \"selector.png\" all lie outside the 20x20 canvas"
        << QStringList();
    // --output names a file that could be written and only --final has no folder. keep.png must
    // still be unchanged, so the run may not write its first output before finding that the second
    // cannot be.
    QTest::newRow("output folder missing")
        << QStringList{ "synth", "--distortion", "grid", "--output", "keep.png", "--final", "nowhere/final.png" }
        << 7 << "--final" << QStringList();
    QTest::newRow("output without image format") << QStringList{ "synth", "--output", "keep.txt" } << 7
                                                 << "--output" << QStringList();
}

void TestCli::shouldAnswerEachCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QStringList, written);

    // Taken before the run, since afterwards there would be nothing to compare keep.png with.
    const QByteArray keepBefore = digestOf(dir->filePath(QStringLiteral("keep.png")));
    const Result result = runCli(arguments);
    // Compared before the helper is called: a wrong exit code says more about a failure than the
    // message or the folder does.
    QCOMPARE(result.exitCode, exitCode);
    checkOneLineAndFiles(result, message, written, keepBefore);
    if (QTest::currentTestFailed())
        return;

    if (arguments == QStringList{ "--help" }) {
        QVERIFY(result.out.contains("Exit codes:"));
        QVERIFY(result.out.contains("--accept-damaged-input"));
    }
    // The whole output, version included, is spelt out here. The report test compares with
    // MORVEX_VERSION instead, so a new version number changes that one with the build and this one
    // by hand.
    if (arguments == QStringList{ "--version" })
        QCOMPARE(result.out, QByteArray("morvex-cli 2.0\n"));
}

// Each row writes one file with the given name and content, then has the program read it as photo,
// mask or selector. The message has to begin with the place it was given: PHOTO for the positional
// argument, otherwise the option's name.
void TestCli::shouldTellWhatIsWrongWithAnInputInOneLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // FILE stands for the input's name.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("written");

    // Made in memory, so that the helpers can cut or alter the bytes before anything reaches the
    // folder. The size matches photo.png, which lets the same picture serve as a mask for it.
    const QByteArray png = encodedImage(noiseImage(48, 36, 1), "png");
    const QByteArray jpeg = encodedImage(noiseImage(48, 36, 2), "jpg");
    // For the rows that must be refused; the output is keep.png, so a refusal that still writes is
    // caught.
    const QStringList photo = { "repair", "FILE", "--distortion", "grid", "--radius", "3", "--final", "keep.png" };
    // A grid of random lines at radius 3 can leave pixels no known pixel
    // reaches, which adds a warning line: the rows that repair fill the gaps,
    // from a fixed seed.
    const QStringList repaired = { "repair", "FILE", "--distortion", "grid", "--radius", "3", "--fill-gaps",
                                   "--seed", "1", "--final", "fixed.png" };
    const QString accept = QStringLiteral("--accept-damaged-input");
    const QString hint = QStringLiteral("; pass --accept-damaged-input to use it anyway");

    QTest::newRow("png cut in the middle")
        << "cut.png" << png.left(png.size() / 2) << photo << 6
        << "PHOTO: \"cut.png\" is damaged (truncated inside its IDAT chunk)" + hint << QStringList();
    // The expected text stops after "libpng error: " because the words that follow come from the
    // library, not from the program.
    QTest::newRow("png with corrupt pixels")
        << "corrupt.png" << pngWithCorruptPixels(png) << photo << 6
        << "PHOTO: \"corrupt.png\" cannot be decoded (libpng error: " << QStringList();
    QTest::newRow("jpeg cut in the middle")
        << "cut.jpg" << jpegCutInsideScan(jpeg) << photo << 6
        << "PHOTO: \"cut.jpg\" is damaged (truncated inside a scan)" + hint << QStringList();
    // Success and a message together: the file is used, but the line on standard error still names
    // the damage. The grid run fills its gaps, so no second line joins it and the count of one
    // line holds.
    QTest::newRow("jpeg cut in the middle, taken as it is")
        << "cut.jpg" << jpegCutInsideScan(jpeg) << repaired + QStringList{ accept } << 0
        << "PHOTO: \"cut.jpg\" is damaged (truncated inside a scan; Corrupt JPEG data: premature end of data "
           "segment); used anyway, as --accept-damaged-input asks"
        << QStringList{ "fixed.png=48x36" };
    QTest::newRow("jpeg declaring 20000 x 20000 cut inside its scan")
        << "huge.jpg" << jpegCutInsideScan(jpegDeclaring(jpeg, 20000, 20000)) << photo << 6
        << "PHOTO: \"huge.jpg\" is damaged (truncated inside a scan)" << QStringList();
    // Even at one byte a pixel, 64 x 1441840 would need about 92 million bytes against the 9216
    // present. The refusal has to come from comparing the header with the file's length.
    QTest::newRow("bmp declaring 64 x 1441840 in 9 KB")
        << "tall.bmp" << bmpFile(64, 1441840, 32, 0, QByteArray(9 * 1024, '\x11')) << photo << 6
        << "PHOTO: \"tall.bmp\" is damaged (truncated: its rows need more" << QStringList();
    // This file and the ppm below are also far too short for what they declare, yet the expected
    // code is 5, not 6: the size is judged before the missing data.
    QTest::newRow("bmp declaring 60000 x 60000")
        << "huge.bmp" << bmpFile(60000, 60000, 24, 0, QByteArray(64, '\0')) << photo << 5
        << "PHOTO: \"huge.bmp\" is 60000 x 60000 pixels" << QStringList();
    QTest::newRow("ppm declaring 60000 x 60000")
        << "huge.ppm" << QByteArray("P6\n60000 60000\n255\n") << photo << 5
        << "PHOTO: \"huge.ppm\" is 60000 x 60000 pixels" << QStringList();
    // libpng warns about this profile although the picture is intact. The empty message means that
    // the warning may not reach standard error.
    QTest::newRow("png with the known incorrect sRGB profile")
        << "srgb.png" << withKnownIncorrectSrgbProfile(png) << repaired << 0 << QString()
        << QStringList{ "fixed.png=48x36" };
    QTest::newRow("mask cut in the middle")
        << "cutmask.png" << png.left(png.size() / 2)
        << QStringList{ "repair", "photo.png", "--mask", "FILE", "--final", "keep.png" } << 6
        << "--mask: \"cutmask.png\" is damaged (truncated inside its IDAT chunk)" + hint << QStringList();
    QTest::newRow("selector cut in the middle")
        << "cutselector.png" << png.left(png.size() / 2)
        << QStringList{ "synth", "--area", "FILE", "--area-color", "#ff0000", "--output", "keep.png" } << 6
        << "--area: \"cutselector.png\" is damaged (truncated inside its IDAT chunk)" + hint << QStringList();
}

// Refused before a row is decoded: a file cut short or that declares more
// than it holds costs no decoding, so the answer comes at once (a JPEG cut
// after its header, declaring 20000 x 20000, took a minute to decode).
void TestCli::shouldTellWhatIsWrongWithAnInputInOneLine()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QStringList, written);
    // Guards against a helper that failed to build its bytes: an empty file would also be refused,
    // and the row could fail with a misleading message.
    QVERIFY(!content.isEmpty());
    QFile input(dir->filePath(name));
    QVERIFY(input.open(QIODevice::WriteOnly));
    QCOMPARE(input.write(content), qint64(content.size()));
    // Closing flushes the buffered bytes; before that the child process could read a shorter file
    // than the row describes.
    input.close();
    // The input joins the fixtures because init() listed the folder before it existed. The next
    // row starts from a fresh list.
    fixtures.append(name);
    // Anchored at both ends, so only an argument that is exactly FILE is replaced and one that
    // merely contains those letters stays.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^FILE$")), name);

    const QByteArray keepBefore = digestOf(dir->filePath(QStringLiteral("keep.png")));
    // Twenty seconds instead of the usual two minutes is part of the test: a run that decodes a
    // huge declared image first is killed, returns -1 and fails the next line.
    const Result result = runCli(arguments, 20000);
    QCOMPARE(result.exitCode, exitCode);
    checkOneLineAndFiles(result, message, written, keepBefore);
}

void TestCli::shouldSayPhotoInFolderThatCannotBeEnteredCannotBeRead()
{
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("locked")));
    // Copied while the folder can still be entered, as nothing can be put into it once its
    // permissions are gone.
    QVERIFY(QFile::copy(dir->filePath(QStringLiteral("photo.png")), dir->filePath(QStringLiteral("locked/photo.png"))));
    const QString folder = dir->filePath(QStringLiteral("locked"));
    // No permission bit at all. Without the execute bit on the folder, even the existence of the
    // photo inside cannot be checked, which is why the message must say "permission denied" and
    // not that the file is missing.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions()));

    // cat reads the same photo under the same restrictions. If it succeeds, permissions do not
    // bind child processes on this system and the program's answer proves nothing, so the test is
    // skipped further down.
    ProcessWithoutPermissionOverride probe;
    const Result reached = run(&probe, QStringLiteral("/bin/cat"), { QStringLiteral("locked/photo.png") }, 20000);
    ProcessWithoutPermissionOverride cli;
    const Result result = run(&cli, cliPath, { "repair", "locked/photo.png", "--distortion", "grid", "--final", "keep.png" },
                              20000);
    // Has to come before the skip and the comparisons, each of which may leave the function. With
    // the folder still locked, an ordinary user's QTemporaryDir could not delete the photo in it.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    if (reached.exitCode == 0)
        QSKIP("file permissions cannot be made to apply to a child process here");

    QCOMPARE(result.exitCode, 6);
    // The full text is compared, line break included, so any extra line on standard error fails
    // too.
    QCOMPARE(QString::fromUtf8(result.err),
             QStringLiteral("morvex-cli: PHOTO: \"locked/photo.png\" cannot be read: permission denied\n"));
}

// A batch spreads its runs over the cores; each run must still be the one
// its seed makes alone.
void TestCli::shouldRepeatImagesFromTheSeedAcrossBatchesAndCores()
{
    const QStringList common = { "synth", "--size", "80x60", "--points", "60", "--radius", "12",
                                 "--distortion", "lines" };
    // Four runs from seed 500 take the seeds 500 to 503 and write batch-500.png to batch-503.png.
    // The lone run below has seed 502, the third of them, so a generator shared between runs would
    // already have moved on by then.
    QCOMPARE(runCli(common + QStringList{ "--seed", "500", "--count", "4", "--final", "batch.png" }).exitCode, 0);
    QCOMPARE(runCli(common + QStringList{ "--seed", "502", "--final", "alone.png" }).exitCode, 0);
    const QImage alone(dir->filePath(QStringLiteral("alone.png")));
    const QImage inBatch(dir->filePath(QStringLiteral("batch-502.png")));
    QVERIFY(!alone.isNull());
    QCOMPARE(inBatch, alone);
    // Seeds must also matter: if every run drew the same picture, the comparison above would pass
    // without showing anything.
    QVERIFY(QImage(dir->filePath(QStringLiteral("batch-501.png"))) != alone);
}

void TestCli::shouldReportEveryRunAsJson()
{
    // A dash as the report's name sends it to standard output, where result.out must then be pure
    // JSON; any other text printed there would break the parse.
    const Result result = runCli({ "synth", "--size", "64x48", "--points", "80", "--radius", "10",
                                   "--seed", "41", "--count", "2", "--distortion", "grid",
                                   "--count-x", "3", "--count-y", "2", "--final", "f.png",
                                   "--report", "-" });
    QCOMPARE(result.exitCode, 0);
    QJsonParseError error;
    const QJsonDocument report = QJsonDocument::fromJson(result.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QJsonArray runs = report.object().value(QStringLiteral("runs")).toArray();
    QCOMPARE(runs.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject run = runs.at(i).toObject();
        QCOMPARE(run.value(QStringLiteral("seed")).toInt(), 41 + i);
        QCOMPARE(run.value(QStringLiteral("settings")).toObject().value(QStringLiteral("distortion")).toString(),
                 QStringLiteral("grid"));
        QCOMPARE(run.value(QStringLiteral("files")).toObject().value(QStringLiteral("final")).toString(),
                 QStringLiteral("f-%1.png").arg(41 + i));
        // Three full columns and two full rows of a 64 x 48 canvas, less
        // what they share, unless two lines fell on one another.
        const int damaged = run.value(QStringLiteral("damaged_pixels")).toInt();
        // The upper bound is 3 * 48 + 2 * 64 - 6 = 266, since each of the 3 columns crosses each
        // of the 2 rows in one pixel that may count only once. Fewer are allowed because two
        // random lines can coincide.
        QVERIFY2(damaged > 0 && damaged <= 3 * 48 + 2 * 64 - 6, qPrintable(QString::number(damaged)));
        QVERIFY(run.value(QStringLiteral("psnr_damaged_db")).isDouble());
        QVERIFY(run.value(QStringLiteral("timings_ms")).toObject().contains(QStringLiteral("total")));
        QVERIFY(run.value(QStringLiteral("undefined_pixels")).toObject().contains(QStringLiteral("final_damaged")));
    }

    // To a file: the same report.
    QCOMPARE(runCli({ "synth", "--size", "64x48", "--seed", "41", "--output", "o.png", "--report", "r.json" }).exitCode, 0);
    QFile file(dir->filePath(QStringLiteral("r.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("runs")).toArray().size(), 1);
}

// The settings are compared as a whole, so each row must list exactly the fields its command
// reports: no points or colours for a repair, and no count_x or count_y without a pattern. Every
// row needs --seed, because the test reads it back from the arguments.
void TestCli::shouldReportEverySettingFromItsOwnOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QStringList>("files");       // of the first run: kind=name
    QTest::addColumn<QStringList>("timings");
    QTest::addColumn<int>("damagedPixels");       // -1: some, not known ahead
    // Every option a value no other one has (count-x is not count-y, the
    // width not the height, no two range ends alike), so that a field
    // written from another option's value shows.
    QTest::newRow("synth, every option")
        << QStringList{ "synth", "--size", "64x48", "--points", "37", "--hsv", "10-20,30-40,50-60",
                        "--area", "selector.png", "--area-color", "#ff0000", "--radius", "7",
                        "--convergence", "--shape", "cosine", "--fill-gaps", "--distortion", "lines",
                        "--count-x", "3", "--count-y", "2", "--seed", "1234", "--count", "2",
                        "--method", "smooth", "--output", "o.png", "--final", "f.png" }
        << QByteArray(R"({"command": "synth", "width": 64, "height": 48, "points": 37,
                          "color_model": "hsv", "ranges": [[10, 20], [30, 40], [50, 60]],
                          "area": "selector.png", "area_color": "#ffff0000", "radius": 7,
                          "convergence": true, "shape": "cosine", "fill_gaps": true, "method": "smooth",
                          "distortion": "lines", "count_x": 3, "count_y": 2})")
        << QStringList{ "output=o-1234.png", "final=f-1234.png" }
        << QStringList{ "damage", "final", "output", "points", "total", "write" } << -1;
    // Without --final nothing is damaged or repaired, so the timings lack "damage" and "final",
    // and the damaged-pixel column is not used for this row.
    QTest::newRow("synth, rgb, no pattern")
        << QStringList{ "synth", "--size", "30x50", "--points", "9", "--rgb", "1-2,3-4,5-6",
                        "--radius", "11", "--seed", "99", "--output", "o.png" }
        << QByteArray(R"({"command": "synth", "width": 30, "height": 50, "points": 9,
                          "color_model": "rgb", "ranges": [[1, 2], [3, 4], [5, 6]], "radius": 11,
                          "convergence": false, "shape": "linear", "fill_gaps": false,
                          "method": "ftransform", "distortion": "none"})")
        << QStringList{ "output=o.png" }
        << QStringList{ "output", "points", "total", "write" } << 0;
    // The mask damages row 17 of the 48 x 36 photo: 48 pixels.
    QTest::newRow("repair from a mask")
        << QStringList{ "repair", "photo.png", "--mask", "mask.png", "--radius", "5", "--seed", "77",
                        "--final", "fixed.png" }
        << QByteArray(R"({"command": "repair", "photo": "photo.png", "width": 48, "height": 36,
                          "mask": "mask.png", "radius": 5, "convergence": false, "shape": "linear",
                          "fill_gaps": false, "method": "ftransform", "distortion": "none"})")
        << QStringList{ "final=fixed.png" }
        << QStringList{ "damage", "final", "total", "write" } << 48;
    // The default counts would hide a mix-up, so 4 and 6 are given. How many pixels random
    // scratches cover is not known ahead, hence -1.
    QTest::newRow("repair with a pattern")
        << QStringList{ "repair", "photo.png", "--distortion", "scratches", "--count-x", "4",
                        "--count-y", "6", "--radius", "3", "--convergence", "--method", "smooth", "--seed", "5",
                        "--final", "fixed.png" }
        << QByteArray(R"({"command": "repair", "photo": "photo.png", "width": 48, "height": 36,
                          "radius": 3, "convergence": true, "shape": "linear", "fill_gaps": false,
                          "method": "smooth", "distortion": "scratches", "count_x": 4, "count_y": 6})")
        << QStringList{ "final=fixed.png" }
        << QStringList{ "damage", "final", "total", "write" } << -1;
}

// Each field of the report against the option it comes from, run by run.
void TestCli::shouldReportEverySettingFromItsOwnOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, files);
    QFETCH(QStringList, timings);
    QFETCH(int, damagedPixels);

    // The report goes to standard output, so it leaves no file and can be parsed straight from the
    // Result.
    const Result result = runCli(arguments + QStringList{ "--report", "-" });
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QJsonParseError error;
    const QJsonObject report = QJsonDocument::fromJson(result.out, &error).object();
    // Checked before the next parse, which reuses the same error variable and would overwrite a
    // failure of the program's JSON.
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(report.value(QStringLiteral("program")).toString(), QStringLiteral("morvex-cli"));
    QCOMPARE(report.value(QStringLiteral("version")).toString(), QStringLiteral(MORVEX_VERSION));
    // The row's own text is parsed and checked as well; a typing slip in it would otherwise become
    // an empty object and blame the program for every field.
    const QJsonObject expectedSettings = QJsonDocument::fromJson(settings, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));

    // Expectations are read from the arguments instead of repeated in the table, so the two cannot
    // disagree. Without --count one run is expected.
    const int seedAt = arguments.indexOf(QStringLiteral("--seed")) + 1;
    const int countAt = arguments.indexOf(QStringLiteral("--count"));
    const int count = countAt < 0 ? 1 : arguments.at(countAt + 1).toInt();
    const QJsonArray runs = report.value(QStringLiteral("runs")).toArray();
    QCOMPARE(runs.size(), count);
    for (int i = 0; i < count; ++i) {
        const QJsonObject run = runs.at(i).toObject();
        QCOMPARE(run.value(QStringLiteral("index")).toInt(-1), i);
        // Run i uses the first seed plus i: with --seed 1234 the second run must report 1235. The
        // JSON number is read as a double, which holds whole numbers exactly up to 2^53, far above
        // the seeds used here.
        const qint64 seed = arguments.at(seedAt).toLongLong() + i;
        QCOMPARE(qint64(run.value(QStringLiteral("seed")).toDouble()), seed);
        QString difference = jsonDifference(run.value(QStringLiteral("settings")).toObject(), expectedSettings);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("settings of run %1: %2").arg(i).arg(difference)));

        // With several runs each file is named after its run's seed.
        QJsonObject expectedFiles;
        // The table gives the first run's names, and later ones follow by exchanging the seed:
        // "o-1234.png" becomes "o-1235.png" for run 1. The seed's digits must therefore occur
        // nowhere else in a name.
        for (const QString &file : files) {
            const QString kind = file.section(QLatin1Char('='), 0, 0);
            QString name = file.section(QLatin1Char('='), 1);
            if (count > 1)
                name.replace(QString::number(arguments.at(seedAt).toLongLong()), QString::number(seed));
            expectedFiles[kind] = name;
        }
        difference = jsonDifference(run.value(QStringLiteral("files")).toObject(), expectedFiles);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("files of run %1: %2").arg(i).arg(difference)));

        const QJsonObject timingsMs = run.value(QStringLiteral("timings_ms")).toObject();
        // QJsonObject returns its keys sorted, so the timings column has to be in alphabetical
        // order. Equality also rejects a step that did not belong to the run.
        QCOMPARE(timingsMs.keys(), timings);
        // A default of -1 makes a missing or non-numeric time fail, while 0 ms passes for a step
        // too short to measure.
        for (const QString &step : timings)
            QVERIFY2(timingsMs.value(step).toDouble(-1) >= 0, qPrintable(step));

        // Filled gaps leave nothing undefined; whether the other runs do
        // depends on where the points fell, but a count is there.
        const QJsonObject undefined = run.value(QStringLiteral("undefined_pixels")).toObject();
        // An undefined count belongs to an image the run made: "output" exists only for synth, as
        // a repair starts from a photo, and "final_damaged" only where --final asks for a repaired
        // image.
        const bool synth = arguments.first() == QLatin1String("synth");
        const bool repaired = arguments.contains(QStringLiteral("--final"));
        QCOMPARE(undefined.contains(QStringLiteral("output")), synth);
        QCOMPARE(undefined.contains(QStringLiteral("final_damaged")), repaired);
        // Reads both counts with -1 as the default, so it fits a synth row with --final. A repair
        // row with fill_gaps set has no "output" count and would need this check split.
        if (expectedSettings.value(QStringLiteral("fill_gaps")).toBool()) {
            QCOMPARE(undefined.value(QStringLiteral("output")).toDouble(-1), 0.0);
            QCOMPARE(undefined.value(QStringLiteral("final_damaged")).toDouble(-1), 0.0);
        }
        // Both figures compare a damaged image with its original, so they appear only with a
        // repair. Their absence is tested too, since a zero would look like a measurement.
        QCOMPARE(run.contains(QStringLiteral("damaged_pixels")), repaired);
        QCOMPARE(run.contains(QStringLiteral("psnr_damaged_db")), repaired);
        if (repaired && damagedPixels >= 0)
            QCOMPARE(run.value(QStringLiteral("damaged_pixels")).toDouble(), double(damagedPixels));
        else if (repaired)
            QVERIFY(run.value(QStringLiteral("damaged_pixels")).toDouble() > 0);
        // Every run here succeeds, so neither field of a failed run may appear, not even empty.
        QVERIFY(!run.contains(QStringLiteral("error")));
        QVERIFY(!run.contains(QStringLiteral("exit_code")));
    }
}

// A canvas one pixel wide or high, with points or known pixels all along
// it, reconstructs and repairs like any other: no pixel is left undefined
// (white), where once every pixel was.
void TestCli::shouldLeaveNoPixelOfThinCanvasUndefined_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("image");

    // A thousand points for 500 pixels at radius 5 leave hardly a stretch of the line without a
    // point near it, so a white pixel means a fault in the reconstruction and not a real gap.
    const QStringList points = { "--seed", "4", "--points", "1000", "--radius", "5" };
    QTest::newRow("synth 1 x 500")
        << QStringList{ "synth", "--size", "1x500", "--output", "thin.png" } + points << "thin.png";
    QTest::newRow("synth 500 x 1")
        << QStringList{ "synth", "--size", "500x1", "--output", "thin.png" } + points << "thin.png";
    // --count-x is 0 because a vertical grid line on a canvas one pixel wide would damage all of
    // it. The three horizontal lines damage at most one pixel each and leave neighbours to repair
    // from.
    QTest::newRow("synth 1 x 500 with a grid")
        << QStringList{ "synth", "--size", "1x500", "--distortion", "grid", "--count-x", "0",
                        "--count-y", "3", "--final", "thin.png" } + points
        << "thin.png";
    QTest::newRow("repair a column")
        << QStringList{ "repair", "column.png", "--mask", "columnmask.png", "--radius", "3",
                        "--final", "thin.png" }
        << "thin.png";
    QTest::newRow("repair a row")
        << QStringList{ "repair", "row.png", "--mask", "rowmask.png", "--radius", "3",
                        "--final", "thin.png" }
        << "thin.png";
}

void TestCli::shouldLeaveNoPixelOfThinCanvasUndefined()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, image);

    // A photo without white, damaged at scattered single pixels.
    for (bool row : { false, true }) {
        // Both pairs of files are written for every row, whichever the row uses; nothing here
        // compares the folder's listing, so the spare ones do no harm.
        const QSize size = row ? QSize(40, 1) : QSize(1, 40);
        QImage photo(size, QImage::Format_ARGB32);
        QImage mask(size, QImage::Format_RGB32);
        mask.fill(Qt::black);
        for (int i = 0; i < 40; ++i) {
            const QPoint at = row ? QPoint(i, 0) : QPoint(0, i);
            // Blue stays at 90, so no photo pixel can be mistaken for an undefined white one.
            // Pixels 3, 10, 17, 24, 31 and 38 are damaged, each with known pixels on both sides,
            // well within the radius of 3.
            photo.setPixel(at, qRgb(5 * i, 200 - 3 * i, 90));
            if (i % 7 == 3)
                mask.setPixel(at, qRgb(255, 255, 255));
        }
        const QString name = row ? QStringLiteral("row") : QStringLiteral("column");
        QVERIFY(photo.save(dir->filePath(name + QStringLiteral(".png"))));
        QVERIFY(mask.save(dir->filePath(name + QStringLiteral("mask.png"))));
    }

    const Result result = runCli(arguments);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    // Converted so that the comparison below sees opaque 32-bit values whatever format the PNG
    // reader chose.
    const QImage written = QImage(dir->filePath(image)).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!written.isNull());
    int undefined = 0;
    for (int y = 0; y < written.height(); ++y) {
        for (int x = 0; x < written.width(); ++x)
            undefined += written.pixel(x, y) == 0xffffffffu;
    }
    QCOMPARE(undefined, 0);
}

// The same two numbers in both orders. If the program sorted the ends of a hue range, the two rows
// would give the same colours and one of them would fail.
void TestCli::shouldKeepTheOutputInAHueRangeAcrossRed_data()
{
    QTest::addColumn<QString>("hsv");
    QTest::addColumn<bool>("redsOnly");

    QTest::newRow("350 to 10 wraps across red") << "350-10,255,255" << true;
    QTest::newRow("10 to 350 goes round the other way") << "10-350,255,255" << false;
}

// Reds within 10 degrees of hue 0 at full saturation and value have red 255
// and the other two channels at most 42; blends of them stay so.
void TestCli::shouldKeepTheOutputInAHueRangeAcrossRed()
{
    QFETCH(QString, hsv);
    QFETCH(bool, redsOnly);

    // --fill-gaps matters here: an undefined pixel is white, with green and blue at 255, and would
    // break the check for red without the colour range being wrong.
    const Result result = runCli({ "synth", "--seed", "5", "--size", "64x48", "--points", "300",
                                   "--radius", "2", "--fill-gaps", "--hsv", hsv, "--output", "out.png" });
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QImage written(dir->filePath(QStringLiteral("out.png")));
    QVERIFY(!written.isNull());
    bool allRed = true;
    for (int y = 0; y < written.height(); ++y) {
        for (int x = 0; x < written.width(); ++x) {
            const QRgb pixel = written.pixel(x, y);
            // At hue 10 green is 255 * 10 / 60 = 42.5, and at hue 350 blue is the same. The limits
            // of 250 and 45 leave a few steps for rounding in the blends.
            allRed = allRed && qRed(pixel) >= 250 && qGreen(pixel) <= 45 && qBlue(pixel) <= 45;
        }
    }
    // Compared with the column rather than verified as true: the second row must contain something
    // other than red, which shows that the check can tell the difference.
    QCOMPARE(allRed, redsOnly);
}

void TestCli::shouldWarnOfUndefinedPixels_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Each line of standard error, which must start "morvex-cli: warning: "
    // and contain this.
    QTest::addColumn<QStringList>("lines");

    const QStringList small = { "--size", "64x48", "--points", "40", "--radius", "9" };
    const QString hint = QStringLiteral("; raise --radius or pass --fill-gaps");
    QTest::newRow("one run")
        << QStringList{ "synth", "--seed", "3", "--output", "out.png" } + small
        << QStringList{ "\"out.png\" has 1020 undefined (white) pixels, 33.2 %" + hint };
    // Empty lists mean that standard error must hold nothing. Here there is nothing to warn of,
    // while the quiet row below still has the gaps and must keep silent about them.
    QTest::newRow("gaps filled") << QStringList{ "synth", "--seed", "3", "--fill-gaps", "--output", "out.png" } + small
                                 << QStringList();
    QTest::newRow("quiet") << QStringList{ "synth", "--seed", "3", "--quiet", "--output", "out.png" } + small
                           << QStringList();
    QTest::newRow("no gaps at a large radius")
        << QStringList{ "synth", "--seed", "3", "--size", "64x48", "--points", "40", "--radius", "60",
                        "--output", "out.png" }
        << QStringList();
    // Only the first three runs are named and the rest are counted in a last line: five runs give
    // three names and "2 more runs have". The row for four checks the singular, "1 more run has".
    QTest::newRow("a batch: the first runs, then how many more")
        << QStringList{ "synth", "--seed", "100", "--count", "5", "--output", "out.png" } + small
        << QStringList{ "\"out-100.png\" has ", "\"out-101.png\" has ", "\"out-102.png\" has ",
                        "2 more runs have undefined (white) pixels; --report counts them per run" };
    QTest::newRow("a batch of four: one more run")
        << QStringList{ "synth", "--seed", "100", "--count", "4", "--output", "out.png" } + small
        << QStringList{ "\"out-100.png\" has ", "\"out-101.png\" has ", "\"out-102.png\" has ",
                        "1 more run has undefined (white) pixels; --report counts them per run" };
    QTest::newRow("final only: the output behind it and its damaged pixels")
        << QStringList{ "synth", "--seed", "3", "--distortion", "grid", "--final", "final.png" } + small
        << QStringList{ "the output behind \"final.png\" has " };
    // 378 is the whole damage of widemask.png: 6 rows of 48 pixels and 3 columns over the other 30
    // rows. At radius 1 without filling, nothing of it is repaired, not even at its edges.
    QTest::newRow("repair at radius 1 without filling gaps")
        << QStringList{ "repair", "photo.png", "--mask", "widemask.png", "--radius", "1", "--final", "fixed.png" }
        << QStringList{ "\"fixed.png\" has 378 of its 378 damaged pixels undefined (white), 100.0 %; pass --fill-gaps" };
    // The same mask without any method option must give no warning, as the defaults for a repair
    // leave none of the damage undefined.
    QTest::newRow("repair with the best method") << QStringList{ "repair", "photo.png", "--mask", "widemask.png",
                                                                 "--final", "fixed.png" }
                                                 << QStringList();
    // The smooth repair leaves none of the damage undefined; the output
    // behind it is the transform's, with its gaps and its hint.
    QTest::newRow("smooth repair of an output with gaps")
        << QStringList{ "synth", "--seed", "3", "--method", "smooth", "--distortion", "grid", "--final", "final.png" }
               + small
        << QStringList{ "the output behind \"final.png\" has 1020 undefined (white) pixels, 33.2 %" + hint };
    // Only where nothing is left to repair from does it leave the damage,
    // and filling the gaps would not help.
    QTest::newRow("smooth repair with nothing known")
        << QStringList{ "synth", "--size", "1x1", "--points", "1", "--seed", "3", "--method", "smooth",
                        "--fill-gaps", "--distortion", "grid", "--count-x", "1", "--count-y", "0", "--final", "f.png" }
        << QStringList{ "\"f.png\" has 1 of its 1 damaged pixels undefined (white), 100.0 %: the damage leaves no "
                        "pixel to repair from" };
}

// Undefined pixels are written white, which an image listing cannot tell
// from a finished image: each run says so, a batch in a bounded number of
// lines, and the run still succeeds.
void TestCli::shouldWarnOfUndefinedPixels()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lines);

    const Result result = runCli(arguments);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QString err = QString::fromUtf8(result.err);
    // Each line ends in a line break, so the split leaves an empty last element. Taking it off
    // also proves that the output ended with a full line, and an empty stream becomes a list of no
    // lines.
    QStringList written = err.split(QLatin1Char('\n'));
    QCOMPARE(written.takeLast(), QString());
    // The number is checked before the loop, which indexes both lists by the same i.
    QVERIFY2(written.size() == lines.size(), qPrintable(err));
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY2(written[i].startsWith(QLatin1String("morvex-cli: warning: ")), qPrintable(err));
        QVERIFY2(written[i].contains(lines[i]), qPrintable(err));
    }
}

void TestCli::shouldRepairWithTheBestMethodUnlessOneIsChosen_data()
{
    // Two command lines that must write the same bits into a.png and b.png.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("same");
    // The method the first one uses, as the report records it.
    QTest::addColumn<int>("radius");
    QTest::addColumn<bool>("fillGaps");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("convergence");
    QTest::addColumn<QString>("method");

    // widemask.png is used because its bands are wide enough for the methods to differ; a single
    // damaged row could come out alike and hide the wrong choice.
    const QStringList mask = { "repair", "photo.png", "--mask", "widemask.png" };
    const QStringList pattern = { "repair", "photo.png", "--seed", "5", "--distortion", "scratches" };
    const QStringList synth = { "synth", "--seed", "3", "--size", "64x48", "--points", "40", "--distortion", "grid" };
    const QStringList a = { "--final", "a.png" };
    const QStringList b = { "--final", "b.png" };
    // Without a method option a repair uses texture and reports radius 1 with gaps filled. The
    // second command names texture outright and must write the same bits.
    QTest::newRow("repair with a mask, no method option")
        << mask + a << mask + QStringList{ "--method", "texture" } + b << 1 << true << "linear" << false << "texture";
    QTest::newRow("repair with a pattern, no method option")
        << pattern + a << pattern + QStringList{ "--method", "texture", "--count-x", "5" } + b
        << 1 << true << "linear" << false << "texture";
    // Naming ftransform alone does not bring back the radius of 200: it keeps radius 1 and filled
    // gaps, as the second command spells out.
    QTest::newRow("repair with the transform alone")
        << mask + QStringList{ "--method", "ftransform" } + a << mask + QStringList{ "--radius", "1", "--fill-gaps" } + b
        << 1 << true << "linear" << false << "ftransform";
    // From here on one transform option is given alone. That switches the method to ftransform,
    // and the options not given fall back to radius 200, no filling, linear and no convergence.
    QTest::newRow("repair at radius 8 alone")
        << mask + QStringList{ "--radius", "8" } + a << mask + QStringList{ "--radius", "8", "--shape", "linear" } + b
        << 8 << false << "linear" << false << "ftransform";
    QTest::newRow("repair with fill gaps alone")
        << mask + QStringList{ "--fill-gaps" } + a << mask + QStringList{ "--radius", "200", "--fill-gaps" } + b
        << 200 << true << "linear" << false << "ftransform";
    QTest::newRow("repair with a shape alone")
        << mask + QStringList{ "--shape", "cosine" } + a << mask + QStringList{ "--radius", "200", "--shape", "cosine" } + b
        << 200 << false << "cosine" << false << "ftransform";
    QTest::newRow("repair with convergence alone")
        << mask + QStringList{ "--convergence" } + a << mask + QStringList{ "--radius", "200", "--convergence" } + b
        << 200 << false << "linear" << true << "ftransform";
    // The radius is reported as given, yet the result must equal a smooth repair without it, so
    // the smooth method may not depend on the radius.
    QTest::newRow("repair smoothly at radius 8")
        << mask + QStringList{ "--radius", "8", "--method", "smooth" } + a << mask + QStringList{ "--method", "smooth" } + b
        << 8 << false << "linear" << false << "smooth";
    QTest::newRow("repair smoothly, no transform option")
        << mask + QStringList{ "--method", "smooth" } + a << mask + QStringList{ "--method", "smooth", "--count-x", "5" } + b
        << 1 << true << "linear" << false << "smooth";
    // synth does not take over the defaults of a repair: radius 200 and ftransform, with gaps left
    // as they are.
    QTest::newRow("synth, no method option")
        << synth + a << synth + QStringList{ "--radius", "200", "--method", "ftransform" } + b
        << 200 << false << "linear" << false << "ftransform";
}

// A photo is repaired with the best method unless the user picks any part of
// one; then the rest keep the defaults synth has always had. The repair from
// a mask is the generator's own with that method, bit for bit.
void TestCli::shouldRepairWithTheBestMethodUnlessOneIsChosen()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, same);
    QFETCH(int, radius);
    QFETCH(bool, fillGaps);
    QFETCH(QString, shape);
    QFETCH(bool, convergence);
    QFETCH(QString, method);

    // Only the first command is asked for a report. The second shows in pixels what the first
    // one's settings claim in words.
    const Result first = runCli(arguments + QStringList{ "--report", "-" });
    QVERIFY2(first.exitCode == 0, first.err.constData());
    const Result second = runCli(same);
    QVERIFY2(second.exitCode == 0, second.err.constData());
    // Both images are brought to one format first, so that the comparison is about pixels and not
    // about how the files were stored.
    const QImage written = QImage(dir->filePath(QStringLiteral("a.png"))).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!written.isNull());
    COMPARE_IMAGES(written, QImage(dir->filePath(QStringLiteral("b.png"))).convertToFormat(QImage::Format_ARGB32));

    const QJsonObject settings = QJsonDocument::fromJson(first.out).object().value(QStringLiteral("runs")).toArray()
                                     .at(0).toObject().value(QStringLiteral("settings")).toObject();
    QCOMPARE(settings.value(QStringLiteral("radius")).toInt(), radius);
    QCOMPARE(settings.value(QStringLiteral("fill_gaps")).toBool(), fillGaps);
    QCOMPARE(settings.value(QStringLiteral("shape")).toString(), shape);
    QCOMPARE(settings.value(QStringLiteral("convergence")).toBool(), convergence);
    QCOMPARE(settings.value(QStringLiteral("method")).toString(), method);

    // Only mask rows go on: the damage is then a fixed file that the generator below can load as
    // well.
    if (!arguments.contains(QStringLiteral("--mask")))
        return;
    ImageGenerator generator;
    // The photo takes the place of the generator's own output, and the mask the place of a
    // pattern. Both are loaded before anything is computed, in the same roles as in a repair from
    // the command line.
    QVERIFY(generator.loadOutputImage(QImage(dir->filePath(QStringLiteral("photo.png")))));
    QVERIFY(generator.loadMask(QImage(dir->filePath(QStringLiteral("widemask.png")))));
    generator.setRadius(radius);
    generator.setFillGaps(fillGaps);
    generator.setShape(ShapeRegistry::indexOf(shape));
    // Turns the reported name into its index in repairMethodNames. A name that is not in the table
    // gives the table's length, which the check after it is there to refuse before the index is
    // used.
    const int methodIndex = int(std::find_if(std::begin(repairMethodNames), std::end(repairMethodNames),
                                             [&method](const char *name) { return method == QLatin1String(name); })
                                - std::begin(repairMethodNames));
    QVERIFY(methodIndex <= LastRepairMethod);
    generator.setRepairMethod(methodIndex);
    // The output's pixels are computed before the final image is built from them, so the two calls
    // cannot change places. The settings above must be in place before either.
    QVERIFY(generator.computePixels(int(ImageRole::Output), convergence, nullptr));
    QVERIFY(generator.buildResultImage(int(ImageRole::Final), true, nullptr));
    COMPARE_IMAGES(written, *generator.getFinalImage());
    // The damage reaches no node at radius 1: only filling, or the smooth
    // repair, leaves none of it undefined.
    if (radius == 1 || method != QLatin1String("ftransform"))
        QCOMPARE(generator.finalQuality().undefinedDamagedPixels, qint64(0));
}

// What bash offers for the last of WORDS (the words after "morvex-cli") in
// the test's folder, sorted: bash-completion loaded as an interactive shell
// loads it, the completion file sourced, and the function it registers for
// morvex-cli called as bash calls it.
QStringList TestCli::complete(const QStringList &words) const
{
    // After -c and the script, bash takes "bash" as $0 and the rest as its arguments. For "synth
    // --sh", COMP_WORDS is (morvex-cli synth --sh), COMP_CWORD is 2 and COMP_POINT is 21, the
    // cursor at the end. spec[2] is the function's name as long as the registration prints as
    // "complete -F name morvex-cli"; an added -o option would shift it.
    static const char script[] = R"(
        source /usr/share/bash-completion/bash_completion
        source "$MORVEX_COMPLETION"
        spec=($(complete -p morvex-cli))
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        "${spec[2]}" morvex-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf '%s\n' "${COMPREPLY[@]}"
    )";
    QProcess bash;
    // Starts from the system's environment, because bash still needs PATH and the like, and adds
    // the completion file's path. Passing it as a variable spares quoting it inside the script.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MORVEX_COMPLETION"), QStringLiteral(MORVEX_COMPLETION));
    bash.setProcessEnvironment(environment);
    const Result result = run(&bash, QStringLiteral("bash"),
                              QStringList{ "-c", QString::fromLatin1(script), "bash", "morvex-cli" } + words,
                              30000);
    // Anything on standard error counts as a failure, since a broken completion can still end with
    // code 0. The marker matches no expected list; an empty list would let the rows that expect no
    // offers pass.
    if (result.exitCode != 0 || !result.err.isEmpty()) {
        qWarning("bash said: %s", result.err.constData());
        return QStringList{ QStringLiteral("(bash failed)") };
    }
    // With nothing to offer, printf still prints one empty line, which is skipped so that the
    // result is an empty list. Splitting at line breaks alone keeps a name with spaces in one
    // piece.
    QStringList offered = QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

void TestCli::shouldCompleteTheOptionsOfTheCommandGiven_data()
{
    QTest::addColumn<QStringList>("command");
    // An empty command stands for a user who has typed no command yet; no option is then ruled
    // out, and the full list from --help is expected.
    QTest::newRow("before any command") << QStringList();
    QTest::newRow("synth") << QStringList{ "synth" };
    QTest::newRow("repair") << QStringList{ "repair", "photo.png" };
}

// The options are the ones --help lists, less those the program refuses as
// "not an option of" the command: the completion's lists of its own must
// follow the program's.
void TestCli::shouldCompleteTheOptionsOfTheCommandGiven()
{
    QFETCH(QStringList, command);
    if (!QFile::exists(QStringLiteral("/usr/share/bash-completion/bash_completion")))
        QSKIP("bash-completion is not installed (scripts/setup.sh lists it)");

    // The expected list is built from the running program, so a new option must reach the
    // completion file before this test passes again.
    const Result help = runCli({ "--help" });
    QCOMPARE(help.exitCode, 0);
    // An option's line starts two spaces in; deeper lines go on a text.
    static const QRegularExpression optionLine(QStringLiteral("^  (?:-\\w, )?(--[\\w-]+)( <)?"),
                                               QRegularExpression::MultilineOption);
    // Group 1 of the pattern is the long name, after an optional short one such as "-h, ". Group 2
    // is filled when " <" follows, which means that the option takes a value.
    QStringList expected;
    QRegularExpressionMatchIterator lines = optionLine.globalMatch(QString::fromUtf8(help.out));
    while (lines.hasNext()) {
        const QRegularExpressionMatch line = lines.next();
        const QString option = line.captured(1);
        // Every other check fails on a value that cannot be used, so no
        // run starts; only the command's check names the option.
        QStringList probe;
        // A size of "?" cannot be parsed and nowhere/photo.png does not exist, so these probes end
        // in a refusal without computing an image. The option under test is added with a value if
        // it takes one, or the parser would complain about that instead.
        if (command.value(0) == QLatin1String("synth"))
            probe = QStringList{ "synth", "--size", "?" };
        else if (command.value(0) == QLatin1String("repair"))
            probe = QStringList{ "repair", "nowhere/photo.png" };
        if (!probe.isEmpty()) {
            probe << option;
            if (!line.captured(2).isEmpty())
                probe << QStringLiteral("nowhere/value.png");
            const Result answer = runCli(probe, 10000);
            // -1 means that the probe was killed or crashed; its message would be missing, and the
            // option would be counted as accepted.
            QVERIFY2(answer.exitCode != -1, qPrintable(probe.join(QLatin1Char(' '))));
            if (answer.err.contains("not an option of"))
                continue;
        }
        expected.append(option);
    }
    expected.sort();
    // If the layout of --help changed and the pattern matched nothing, two empty lists could
    // agree. The minimum rules that out.
    QVERIFY(expected.size() > 10);

    QCOMPARE(complete(command + QStringList{ "--" }), expected);
    // A prefix must narrow the list. This holds while --shape is the only option that starts with
    // "--sh"; a second one has to be added here.
    QCOMPARE(complete(command + QStringList{ "--sh" }), QStringList{ "--shape" });
}

void TestCli::shouldCompleteTheNamesAnOptionTakes_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("shapes") << "--shape";
    QTest::newRow("damage patterns") << "--distortion";
    QTest::newRow("predefined colours") << "--color";
    QTest::newRow("repair methods") << "--method";
}

// The names are the ones the program lists when it refuses a name it does
// not know.
void TestCli::shouldCompleteTheNamesAnOptionTakes()
{
    QFETCH(QString, option);
    if (!QFile::exists(QStringLiteral("/usr/share/bash-completion/bash_completion")))
        QSKIP("bash-completion is not installed (scripts/setup.sh lists it)");

    // The unknown name is refused with code 3, before an image is made, and the refusal ends with
    // the accepted names in brackets, which the expression below picks up.
    const Result refusal = runCli({ "synth", option, "nonsense" });
    QCOMPARE(refusal.exitCode, 3);
    // Matches a final bracket of lower-case words parted by commas, at the very end of the text. A
    // name with a digit or a hyphen would not match, and the test would fail at hasMatch() rather
    // than compare a shortened list.
    static const QRegularExpression list(QStringLiteral("\\(([a-z, ]+)\\)\\n$"));
    const QRegularExpressionMatch names = list.match(QString::fromUtf8(refusal.err));
    QVERIFY2(names.hasMatch(), refusal.err.constData());
    QStringList expected = names.captured(1).split(QStringLiteral(", "));
    expected.sort();
    QVERIFY(expected.size() > 1);

    // The empty last word is the cursor after a space, where everything is offered. The same names
    // are expected after synth and after repair, so the offer depends on the option and not on the
    // command.
    QCOMPARE(complete({ "synth", option, "" }), expected);
    QCOMPARE(complete({ "repair", "photo.png", option, "" }), expected);
    const QString first = expected.first();
    // One letter short of the first name must still offer it. Contained is enough, because another
    // name may share that beginning.
    QVERIFY(complete({ "synth", option, first.left(first.size() - 1) }).contains(first));
}

void TestCli::shouldCompleteFileNamesWhereAFileIsTaken_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("expected");
    // Two words in each name, so that a completion splitting its offers at spaces shows up as four
    // pieces. The .txt file is expected too: offers are not limited to image files. The lists must
    // be sorted, as complete() sorts what it returns.
    const QStringList both{ "two words.png", "two words.txt" };
    QTest::newRow("repair's photo") << QStringList{ "repair", "two" } << both;
    QTest::newRow("--area") << QStringList{ "synth", "--area", "two" } << both;
    QTest::newRow("--mask") << QStringList{ "repair", "photo.png", "--mask", "two" } << both;
    QTest::newRow("--output") << QStringList{ "synth", "--output", "two" } << both;
    QTest::newRow("--final") << QStringList{ "repair", "--final", "two" } << both;
    QTest::newRow("--report") << QStringList{ "synth", "--report", "two" } << both;
    // The value is joined to the option in a single word, and the offers are expected as bare file
    // names, without "--report=" in front.
    QTest::newRow("--report=") << QStringList{ "synth", "--report=two" } << both;
    QTest::newRow("a folder") << QStringList{ "synth", "--final", "sub" } << QStringList{ "subfolder" };
    // From here on the files exist but must not be offered: an option that takes a number, a
    // command without a positional file, and a photo already given.
    QTest::newRow("--seed takes a number") << QStringList{ "synth", "--seed", "two" } << QStringList();
    QTest::newRow("synth takes no file") << QStringList{ "synth", "two" } << QStringList();
    QTest::newRow("repair takes one photo") << QStringList{ "repair", "photo.png", "two" } << QStringList();
}

void TestCli::shouldCompleteFileNamesWhereAFileIsTaken()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, expected);
    if (!QFile::exists(QStringLiteral("/usr/share/bash-completion/bash_completion")))
        QSKIP("bash-completion is not installed (scripts/setup.sh lists it)");

    for (const char *name : { "two words.png", "two words.txt" }) {
        // Created empty, since only the names matter. They must exist before complete() runs,
        // because bash reads the folder at that moment.
        QFile file(dir->filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("subfolder")));
    QCOMPARE(complete(words), expected);
}

// Runs on a QCoreApplication, so no display is needed; QImage works without one. The moc output is
// included after it because a class with Q_OBJECT in a .cpp file has no header for moc to be run
// on.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
