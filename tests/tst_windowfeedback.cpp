/*
 * Drives a real main window through its widgets, found by object name, and checks what it shows
 * against the generator's images, the files written and the status text. Qt Test gives each data
 * row a new window and generator, an emptied temporary folder and cleared settings. The tests go
 * through the steps in the window's own order: canvas with points, output, damage pattern, final
 * image. File dialogs block the click that opens them, so their answer is set up before the click.
 * Most tests run steps in the foreground and read results straight after a click; those about
 * cancelling or typing send steps to the background and wait for the runner's signal.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

#include "support/filedialoganswer.h"
#include "support/smalldisk.h"
#include "support/windowcontrols.h"
#include "app/mainwindow.h"
#include "app/steprunner.h"
#include "generator/imagechoices.h"
#include "generator/imagegenerator.h"
#include "generator/memorybudget.h"

namespace {

// Compared as a whole string with styleSheet() of boxes and buttons, so a change of spacing or
// colour in the window's mark has to be made here too. An unmarked widget is expected to have an
// empty style sheet.
const QString errorMark = QStringLiteral("background-color: rgb(200,0,0);");

// Pure white pixels: what a reconstruction writes where it defines nothing.
qint64 whitePixels(const QImage &image)
{
    qint64 count = 0;
    // QImage::pixel() returns alpha, red, green and blue whatever the image's format, so the test
    // below asks for full opacity as well as white: 0x00FFFFFF would not count. The comparison
    // yields 0 or 1, which is added straight to the sum.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == 0xFFFFFFFFu;
    }
    return count;
}

} // namespace

// What the window tells the user: the status bar's figures, the reasons for
// a failed save or a refused canvas, the folders its dialogs open in, its
// shortcuts, and the small things a first look at it got wrong.
class TestWindowFeedback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each data row, not just around each test function.
    // A row can therefore change settings, tabs and boxes freely without putting them back.
    void init();
    void cleanup();

    // A slot ending in _data is not run as a test. Qt Test calls it to fill the table for the slot
    // of the same name without the suffix, which then runs once per row and reads its columns with
    // QFETCH by name and exact type.
    void shouldShowCanvasFiguresInStatusBar_data();
    void shouldShowCanvasFiguresInStatusBar();
    void shouldCountUndefinedPixelsWithHint_data();
    void shouldCountUndefinedPixelsWithHint();
    void shouldNameWhatARepairThatFillsEveryGapLeft_data();
    void shouldNameWhatARepairThatFillsEveryGapLeft();

    void shouldSayWhySaveFailedAndSaveOnRetry_data();
    void shouldSayWhySaveFailedAndSaveOnRetry();
    void shouldKeepTheOldFileWhenASaveCannotBeCompleted_data();
    void shouldKeepTheOldFileWhenASaveCannotBeCompleted();
    void shouldSayWhyCanvasIsRefused_data();
    void shouldSayWhyCanvasIsRefused();

    void shouldOpenDialogsInLastFolderUsed_data();
    void shouldOpenDialogsInLastFolderUsed();
    void shouldNeverStartDialogsInProgramFolder();

    void shouldLetLowerHueReachEveryHue_data();
    void shouldLetLowerHueReachEveryHue();
    void shouldDrawAndExplainBackwardRanges_data();
    void shouldDrawAndExplainBackwardRanges();
    void shouldShowSwatchTextReadable_data();
    void shouldShowSwatchTextReadable();
    void shouldShowFirstTabAfterNewImage_data();
    void shouldShowFirstTabAfterNewImage();
    void shouldKeepSeedShownWhenCanvasIsNotMade_data();
    void shouldKeepSeedShownWhenCanvasIsNotMade();

    void shouldSaveImageShownWithCtrlS_data();
    void shouldSaveImageShownWithCtrlS();
    void shouldRunStepsFromKeyboard();
    void shouldExplainTheControlsThatNeedIt_data();
    void shouldExplainTheControlsThatNeedIt();

    void shouldMakeOneCanvasForATypedSize_data();
    void shouldMakeOneCanvasForATypedSize();
    void shouldKeepAndUseWhatIsTypedWhenAStepStarts_data();
    void shouldKeepAndUseWhatIsTypedWhenAStepStarts();
    void shouldLeaveTheWheelToTheColumnUnlessTheBoxHasFocus_data();
    void shouldLeaveTheWheelToTheColumnUnlessTheBoxHasFocus();
    void shouldSpellGroupTitles_data();
    void shouldSpellGroupTitles();
    void shouldRestoreStartingValuesOnNewImage_data();
    void shouldRestoreStartingValuesOnNewImage();

private:
    // Looked up by type on each call and not stored, because newWindow() replaces the window, and
    // with it the runner, even in the middle of a test. It needs a window to exist.
    StepRunner *runner() const { return window->findChild<StepRunner *>(); }
    void newWindow();
    void useCanvas(int width, int height, int points, int radius);
    void runToFinal();
    // This is the status bar's temporary message. The canvas, point, radius and undefined-pixel
    // figures are separate labels and are read through control() instead.
    QString statusText() const { return control<QStatusBar>(*window, "statusBar")->currentMessage(); }
    QString dialogFolder(const std::function<void()> &open);
    void activate();

    // Created in newWindow(), handed to the MainWindow constructor and not deleted anywhere in
    // this class. cleanup() sets it to null right after the window is destroyed, so use it only
    // while a window exists.
    ImageGenerator *generator = nullptr;
    std::unique_ptr<MainWindow> window;
    // One folder serves the whole run of the class. init() empties it between rows, and
    // QTemporaryDir deletes it at the end.
    QTemporaryDir dir;
};

// Qt Test calls this once, ahead of the first init(), so test mode is already on when init()
// clears the settings and builds the first window.
void TestWindowFeedback::initTestCase()
{
    // The remembered folder goes to a test location, never the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

// removeRecursively() deletes the folder itself along with its contents, so mkpath() has to make
// it again before a test can save into it. If a check fails here, Qt Test does not run the test
// function for that row.
void TestWindowFeedback::init()
{
    // Each test starts in an empty folder: a failed one leaves no file that
    // the next one's save dialog would ask to replace.
    QVERIFY(QDir(dir.path()).removeRecursively() && QDir().mkpath(dir.path()));
    // Cleared before the window is built, so a folder remembered in an earlier row cannot decide
    // where this row's dialogs open. newWindow() leaves the settings alone, which lets a test
    // replace the window and look at what a second run remembers.
    QSettings(QStringLiteral("Morvex"), QStringLiteral("morvex")).clear();
    newWindow();
}

void TestWindowFeedback::cleanup()
{
    window.reset();
    generator = nullptr;
    // The figure is set through a static function and so outlives the window. Without this line
    // the amount set by shouldSayWhyCanvasIsRefused() would still apply in the rows that follow
    // it.
    MemoryBudget::setAvailable(0);
}

// Serves init() and also stands for a restart of the program when called inside a test. The old
// window is destroyed before the new generator and window are made, so the two never exist side by
// side.
void TestWindowFeedback::newWindow()
{
    window.reset();
    generator = new ImageGenerator;
    window = std::make_unique<MainWindow>(generator);
    // Makes steps finish inside the click that starts them, which is what lets tests read images
    // and labels on the next line. Tests that need a running step set the limit to 0 afterwards,
    // and must do so again if they call newWindow().
    runner()->setForegroundLimit(-1);
    window->show();
    // A failed QVERIFY returns from the function it stands in, here newWindow() and not the test
    // that called it. The failure is still recorded.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

// Fills in the four boxes and clicks Generate points, so the values take effect together at the
// click. QSpinBox clamps what setValue() gets to the box's range. The canvas may also be refused,
// in which case the previous one stays; callers that expect this check the image size themselves.
void TestWindowFeedback::useCanvas(int width, int height, int points, int radius)
{
    control<QSpinBox>(*window, "spinWidth")->setValue(width);
    control<QSpinBox>(*window, "spinHeight")->setValue(height);
    control<QSpinBox>(*window, "spinInputPoints")->setValue(points);
    control<QSpinBox>(*window, "spinRadius")->setValue(radius);
    control<QPushButton>(*window, "buttonGenInput")->click();
}

// Takes a small canvas through every step up to the final image. The order matters: a step's
// button is disabled until the step before it is done, and click() on a disabled button does
// nothing. On return an output and a final image both exist and can be saved.
void TestWindowFeedback::runToFinal()
{
    useCanvas(120, 90, 20, 30);
    control<QPushButton>(*window, "buttonGenOutput")->click();
    control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
    control<QSpinBox>(*window, "spinOptionsX")->setValue(3);
    control<QSpinBox>(*window, "spinOptionsY")->setValue(2);
    control<QPushButton>(*window, "buttonApply")->click();
    control<QPushButton>(*window, "buttonGenFinal")->click();
}

// The folder the dialog that `open` brings up starts in; the dialog is
// cancelled.
QString TestWindowFeedback::dialogFolder(const std::function<void()> &open)
{
    // The answer is given while open() is still running, inside the dialog's own event loop, so
    // the string is shared with the answerer and not returned by it. The empty file name is what
    // cancels the dialog. The string starts empty, so a caller that needs a real folder has to
    // check for that.
    auto folder = QSharedPointer<QString>::create();
    answerNextFileDialog(QString(), folder);
    open();
    return *folder;
}

void TestWindowFeedback::shouldShowCanvasFiguresInStatusBar_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("radius");
    QTest::addColumn<QString>("canvasText");
    QTest::addColumn<QString>("pointsText");

    QTest::newRow("small") << 120 << 90 << 20 << 30 << QStringLiteral("120 × 90 px") << QStringLiteral("20 points");
    QTest::newRow("one point") << 64 << 48 << 1 << 7 << QStringLiteral("64 × 48 px") << QStringLiteral("1 point");
    QTest::newRow("no point") << 300 << 10 << 0 << 1000 << QStringLiteral("300 × 10 px") << QStringLiteral("0 points");
    // The expected text is built with the same locale as the label, since the thousands separator
    // depends on it: 1500 is "1,500" in US English and "1.500" in German. The other rows stay
    // below 1000 and can be written out.
    QTest::newRow("thousands") << 200 << 200 << 1500 << 5 << QStringLiteral("200 × 200 px")
                               << QStringLiteral("%1 points").arg(QLocale().toString(1500));
}

void TestWindowFeedback::shouldShowCanvasFiguresInStatusBar()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, points);
    QFETCH(int, radius);
    QFETCH(QString, canvasText);
    QFETCH(QString, pointsText);
    // The figures of the canvas a new window starts with, read before anything is touched. Other
    // tests rely on the same start, 800 × 600 with 50 points, to tell a canvas that was left alone
    // or restored from one that was made.
    QCOMPARE(control<QLabel>(*window, "labelCanvas")->text(), QStringLiteral("800 × 600 px"));
    QCOMPARE(control<QLabel>(*window, "labelPoints")->text(), QStringLiteral("50 points"));
    QCOMPARE(control<QLabel>(*window, "labelRadius")->text(), QStringLiteral("Radius 200"));

    useCanvas(width, height, points, radius);

    QCOMPARE(control<QLabel>(*window, "labelCanvas")->text(), canvasText);
    QCOMPARE(control<QLabel>(*window, "labelPoints")->text(), pointsText);
    QCOMPARE(control<QLabel>(*window, "labelRadius")->text(), QStringLiteral("Radius %1").arg(radius));

    // A batch added in Composition mode counts with the canvas's points.
    control<QComboBox>(*window, "comboMode")->setCurrentIndex(1);
    // Two are added to whatever the row began with: 0 gives 2, 1 gives 3 and 1500 gives 1502 with
    // its separator. The sum is at least 2, so the plural is right in every row, also in the one
    // that began with "1 point".
    control<QSpinBox>(*window, "spinInputPoints")->setValue(2);
    control<QPushButton>(*window, "buttonAdd")->click();
    QCOMPARE(control<QLabel>(*window, "labelPoints")->text(),
             QStringLiteral("%1 points").arg(QLocale().toString(points + 2)));
    QCOMPARE(control<QLabel>(*window, "labelCanvas")->text(), canvasText);
}

void TestWindowFeedback::shouldCountUndefinedPixelsWithHint_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("radius");
    QTest::addColumn<bool>("fillGaps");
    QTest::addColumn<bool>("expectUndefined");

    QTest::newRow("no points: every pixel") << 0 << 30 << false << true;
    // Even if each point reached a full 9 × 9 square, 25 of them would cover at most 2025 of the
    // 10800 pixels. White pixels are therefore certain wherever the random points fall, and the
    // next row shows that Fill gaps removes them.
    QTest::newRow("sparse points, small radius") << 25 << 4 << false << true;
    QTest::newRow("sparse points, small radius, Fill gaps") << 25 << 4 << true << false;
    // The opposite case: 400 points with radius 40 on a 120 × 90 canvas overlap many times over,
    // so no gap is expected although filling is off.
    QTest::newRow("dense enough for the radius") << 400 << 40 << false << false;
}

void TestWindowFeedback::shouldCountUndefinedPixelsWithHint()
{
    QFETCH(int, points);
    QFETCH(int, radius);
    QFETCH(bool, fillGaps);
    QFETCH(bool, expectUndefined);
    auto *label = control<QLabel>(*window, "labelUndefined");
    // The label stays hidden until there is a reconstruction to report on. It is checked for being
    // shown after the output is generated and for being hidden again after New image.
    QVERIFY(label->isHidden());
    control<QCheckBox>(*window, "checkFillGaps")->setChecked(fillGaps);
    useCanvas(120, 90, points, radius);
    const qint64 pixels = 120 * 90;

    control<QPushButton>(*window, "buttonGenOutput")->click();

    // Counted from the image itself and not taken from the generator's own figure, so the label is
    // compared with an independent count. The check below it makes sure the row really produces
    // the case it is named after, with or without undefined pixels.
    const qint64 inOutput = whitePixels(*generator->getOutputImage());
    QCOMPARE(inOutput > 0, expectUndefined);
    if (points == 0)
        QCOMPARE(inOutput, pixels);
    QVERIFY(!label->isHidden());
    // With Fill gaps ticked nothing is left undefined; without it, an
    // output from points may take a larger radius or filling, and its
    // repair filling. The hint is in the figure's tooltip and the message.
    const QString hint = QStringLiteral(": raise the radius or tick Fill gaps");
    if (inOutput == 0) {
        QCOMPARE(label->text(), QStringLiteral("Output: no undefined pixels"));
        QVERIFY(!label->toolTip().contains(hint));
    } else {
        // The share is a percentage with two decimals in the user's locale. With 1234 white pixels
        // of 10800, for example, it is 100 × 1234 / 10800, shown as 11.43; with no points at all
        // it is 100.00.
        const QString share = QLocale().toString(100.0 * double(inOutput) / double(pixels), 'f', 2);
        // The two-argument arg() fills both places in one pass, so digits in the first text cannot
        // be mistaken for a place marker. The percent sign after %2 stands alone and is left as it
        // is.
        QCOMPARE(label->text(), QStringLiteral("Output: %1 undefined (white) pixels, %2 %")
                                    .arg(QLocale().toString(inOutput), share));
        QVERIFY2(label->toolTip().endsWith(hint), qPrintable(label->toolTip()));
        // The hint begins with its own colon, so the same string can end the tooltip and stand
        // inside this sentence before the full stop. Here the whole message is compared, so
        // nothing else may be reported along with it.
        QCOMPARE(statusText(), QStringLiteral("%1 pixels are left undefined (white)%2.")
                                   .arg(QLocale().toString(inOutput), hint));
    }

    control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
    control<QSpinBox>(*window, "spinOptionsX")->setValue(4);
    control<QPushButton>(*window, "buttonApply")->click();
    control<QPushButton>(*window, "buttonGenFinal")->click();

    // The final image keeps the output's holes outside the damage, and
    // adds those its own repair leaves; a damaged pixel repaired from the
    // holes' white is white, but the repair gave it that value.
    const QImage &output = *generator->getOutputImage();
    // Alpha 255 in the mask means the pixel is damaged. The loop counts white output pixels that
    // are not damaged: the repair does not touch those, so they must turn up again in the final
    // image.
    const QImage &mask = generator->getMaskImage();
    qint64 keptHoles = 0;
    for (int y = 0; y < output.height(); ++y) {
        for (int x = 0; x < output.width(); ++x)
            keptHoles += qAlpha(mask.pixel(x, y)) != 255 && output.pixel(x, y) == 0xFFFFFFFFu;
    }
    const qint64 inFinal = generator->undefinedPixels(int(ImageRole::Final));
    // The exact figure cannot be worked out from the images, so it is held between two bounds. Say
    // the output has 500 white pixels and 60 of them lie under the grid: 440 are kept, so the
    // generator must report at least 440, and no more than the white pixels of the final image.
    QVERIFY2(inFinal >= keptHoles && inFinal <= whitePixels(*generator->getFinalImage()),
             qPrintable(QStringLiteral("%1 undefined, %2 holes kept").arg(inFinal).arg(keptHoles)));
    if (inFinal == 0) {
        QCOMPARE(label->text(), QStringLiteral("Final: no undefined pixels"));
    } else {
        const QString share = QLocale().toString(100.0 * double(inFinal) / double(pixels), 'f', 2);
        QCOMPARE(label->text(), QStringLiteral("Final: %1 undefined (white) pixels, %2 %")
                                    .arg(QLocale().toString(inFinal), share));
        QVERIFY2(label->toolTip().endsWith(QStringLiteral(": tick Fill gaps")), qPrintable(label->toolTip()));
        // The sentence comes last, after other text about the final image, which is why the
        // expected string starts with a space and just the end is compared. The advice differs
        // from the output's: raising the radius is not offered for the final.
        QVERIFY2(statusText().endsWith(QStringLiteral(" %1 pixels are left undefined (white): tick Fill gaps.")
                                           .arg(QLocale().toString(inFinal))),
                 qPrintable(statusText()));
    }

    // A new canvas has no reconstruction yet.
    control<QPushButton>(*window, "buttonRestart")->click();
    QVERIFY(label->isHidden());
}

void TestWindowFeedback::shouldNameWhatARepairThatFillsEveryGapLeft_data()
{
    // The repair method is stored as an int because it is used directly as an index into
    // comboRepair. The entries of that box must therefore stay in the order of the RepairMethod
    // values.
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("fillGaps");
    // Every pixel marked damaged (the marks inverted), not a grid.
    QTest::addColumn<bool>("everything");
    QTest::addColumn<QString>("hint");

    const QString kept = QStringLiteral("they are the output's own, kept outside the damage; generate the output "
                                        "with Fill gaps ticked");
    QTest::newRow("smooth: the output's holes kept") << int(RepairMethod::Smooth) << false << false << kept;
    QTest::newRow("transform, gaps filled: the output's holes kept")
        << int(RepairMethod::FTransform) << true << false << kept;
    // With every pixel marked there is no undamaged one to start from, so the whole canvas counts
    // as undefined. The hint has to give this reason and not the one about holes kept from the
    // output.
    QTest::newRow("smooth, every pixel damaged") << int(RepairMethod::Smooth) << false << true
                                                 << QStringLiteral("every pixel is damaged, so none is known to "
                                                                   "repair them from");
}

// A repair that fills every gap of its own (the smooth one, the transform's
// with gaps filled) leaves undefined only the output's holes it keeps, or,
// with nothing known to repair from, every pixel: the hint says that, never
// "tick Fill gaps" or "generate final again", which would change nothing.
void TestWindowFeedback::shouldNameWhatARepairThatFillsEveryGapLeft()
{
    QFETCH(int, method);
    QFETCH(bool, fillGaps);
    QFETCH(bool, everything);
    QFETCH(QString, hint);
    // Filling is switched off for the output so that it is sure to have holes, and set to the
    // row's value later, just before the final. The box thus acts on the repair alone, and the
    // holes the output already has remain.
    control<QCheckBox>(*window, "checkFillGaps")->setChecked(false);
    useCanvas(120, 90, 25, 4);
    control<QPushButton>(*window, "buttonGenOutput")->click();
    const qint64 holes = generator->undefinedPixels(int(ImageRole::Output));
    QVERIFY(holes > 0);
    if (everything) {
        // Nothing has been marked on this canvas yet, so inverting the marks marks every pixel.
        // The other rows use a grid, which leaves undamaged pixels between its lines.
        control<QPushButton>(*window, "buttonInvertMarks")->click();
    } else {
        control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
        control<QSpinBox>(*window, "spinOptionsX")->setValue(4);
        control<QPushButton>(*window, "buttonApply")->click();
    }
    control<QComboBox>(*window, "comboRepair")->setCurrentIndex(method);
    control<QCheckBox>(*window, "checkFillGaps")->setChecked(fillGaps);

    control<QPushButton>(*window, "buttonGenFinal")->click();

    const qint64 inFinal = generator->undefinedPixels(int(ImageRole::Final));
    // With everything damaged the count must be all 10800 pixels. With a grid it must lie strictly
    // between 0 and the output's count: the holes under the grid are repaired, while those beside
    // it stay.
    if (everything)
        QCOMPARE(inFinal, qint64(120 * 90));
    else
        QVERIFY2(inFinal > 0 && inFinal < holes, qPrintable(QString::number(inFinal)));
    auto *label = control<QLabel>(*window, "labelUndefined");
    QVERIFY2(label->toolTip().endsWith(QStringLiteral(": ") + hint), qPrintable(label->toolTip()));
    QVERIFY2(statusText().contains(QStringLiteral(" %1 pixels are left undefined (white): %2.")
                                       .arg(QLocale().toString(inFinal), hint)),
             qPrintable(statusText()));
}

void TestWindowFeedback::shouldSayWhySaveFailedAndSaveOnRetry_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<QString>("reason");

    // An empty reason means that the wording is left to the system and is not compared; that some
    // reason is given is still checked. The four rows fail in different ways: no such folder, no
    // permission, no writer for the suffix, and a place that accepts no new files.
    QTest::newRow("missing folder") << "missing/output.png" << false << QString();
    QTest::newRow("read-only folder") << "locked/output.png" << true << QString();
    QTest::newRow("suffix with no writer") << "output.xyz" << false
                                           << QStringLiteral("names no image format that can be written");
    // An absolute path, so it is used as it stands and not placed under the temporary folder. The
    // kernel refuses to create files there even for root, so on Linux this row covers a refused
    // write where the read-only row is skipped.
    QTest::newRow("folder nothing is created in") << "/proc/morvex-output.png" << false << QString();
}

void TestWindowFeedback::shouldSayWhySaveFailedAndSaveOnRetry()
{
    QFETCH(QString, fileName);
    QFETCH(bool, readOnlyFolder);
    QFETCH(QString, reason);
    QTemporaryDir saveDir;
    // Relative names go into a folder of this test's own, which is also where the second save
    // succeeds. In the first row its subfolder "missing" is deliberately not made.
    const QString target = QDir::isAbsolutePath(fileName) ? fileName : saveDir.filePath(fileName);
    if (readOnlyFolder) {
        const QString locked = QFileInfo(target).absolutePath();
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        QFile probe(QDir(locked).filePath(QStringLiteral("probe")));
        // Permission bits do not stop root, so whether the folder really refuses a file is found
        // out by creating one. If that works, the probe is removed, the write permission is given
        // back and the row is skipped, since the save would succeed as well.
        if (probe.open(QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
            QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("this user writes into read-only folders");
        }
    }
    useCanvas(120, 90, 20, 30);
    control<QPushButton>(*window, "buttonGenOutput")->click();
    auto *save = control<QPushButton>(*window, "buttonSaveOutput");

    answerNextFileDialog(target);
    save->click();

    const QString message = statusText();
    // The dialog may hand back the folder by another of its names.
    QVERIFY2(message.startsWith(QStringLiteral("Could not save ")), qPrintable(message));
    // The separator in front of the name and the colon behind it pin down the form: a full path,
    // then the reason. The folder part is left out of the comparison.
    QVERIFY2(message.contains(QDir::separator() + QFileInfo(target).fileName() + QStringLiteral(": ")),
             qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral("Nothing was written; save again under another name or in "
                                             "another folder.")),
             qPrintable(message));
    // Catches an empty reason. The message joins the name, a colon, the reason and the closing
    // sentence, so with no reason two spaces would follow the colon.
    QVERIFY2(!message.contains(QStringLiteral(":  Nothing")), qPrintable(message));
    if (!reason.isEmpty())
        QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY(!QFileInfo::exists(target));
    // The output must still be there to save: the button stays enabled and the same image is saved
    // below under another name without being generated again.
    QVERIFY(save->isEnabled());
    if (readOnlyFolder)
        QFile::setPermissions(QFileInfo(target).absolutePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString good = saveDir.filePath(QStringLiteral("again.png"));
    answerNextFileDialog(good);
    save->click();

    QVERIFY2(statusText().startsWith(QStringLiteral("Saved ")), qPrintable(statusText()));
    QVERIFY2(statusText().endsWith(QDir::separator() + QStringLiteral("again.png.")), qPrintable(statusText()));
    // QImage's comparison also takes the format into account, and the PNG reader may choose
    // another one than the generator uses, so the file is converted first. PNG loses nothing, so
    // every pixel has to match.
    QCOMPARE(QImage(good).convertToFormat(QImage::Format_ARGB32), *generator->getOutputImage());
}

void TestWindowFeedback::shouldKeepTheOldFileWhenASaveCannotBeCompleted_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QString>("reason");

    // The system's own wording for a full disk on Linux, so the row also shows that the cause
    // reported by the system reaches the user unchanged.
    QTest::newRow("full disk") << true << QStringLiteral("No space left on device");
    QTest::newRow("the photo that was opened") << false << QStringLiteral("is the file photo.png was read from");
}

// A save either completes or leaves the file system as it was, and the
// status line says which: never "Saved" for a file that is not there.
void TestWindowFeedback::shouldKeepTheOldFileWhenASaveCannotBeCompleted()
{
    QFETCH(bool, fullDisk);
    QFETCH(QString, reason);

    // Set up in both rows, but a failure to mount it skips just the full-disk row. Without the
    // right to mount, the other row still runs and tests saving over the opened photo.
    const SmallDisk disk(1 << 20);
    if (fullDisk && !disk.isValid())
        QSKIP("A small file system cannot be mounted here (mounting needs root).");
    QString target = dir.filePath(QStringLiteral("photo.png"));
    QImage photo(160, 120, QImage::Format_RGB32);
    // Gives almost every pixel a colour of its own. Width and height are below 256, so x and y fit
    // a channel as they are, and the product is wrapped: at x = 20, y = 30 blue is 600 % 256 = 88.
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x, y, (x * y) % 256));
    }
    QVERIFY(photo.save(target));
    // On the full disk the file is a new one, so that the dialog does not
    // stop to ask about replacing it; the command line's tests replace one.
    if (fullDisk) {
        target = disk.filePath(QStringLiteral("new.png"));
        QVERIFY(disk.fill(0));
    }
    QFile old(target);
    // The bytes are kept, not the pixels, so a file written again with the same picture but
    // encoded differently would be noticed. In the full-disk row the file does not exist yet,
    // open() fails and the array stays empty; that row checks the file's absence instead.
    const QByteArray before = old.open(QIODevice::ReadOnly) ? old.readAll() : QByteArray();
    old.close();

    QVERIFY(window->openImageFile(dir.filePath(QStringLiteral("photo.png"))));
    // Opening an image may still be running as a step when the call returns. The check is repeated
    // while events are handled, and the save starts only once the runner is idle.
    QTRY_VERIFY(!runner()->isBusy());
    // The dialog asks before it hands back a file that exists; the user
    // says yes, and the window must still refuse. Started before the file
    // dialog's own answerer, which says No, this one answers first.
    QTimer confirm;
    // save->click() does not return until its dialogs are closed, so the question has to be
    // answered from inside their event loop. A timer of 0 ms fires on each pass of that loop and
    // presses Yes if the active modal window is a message box; with any other window it does
    // nothing.
    connect(&confirm, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    confirm.start(0);
    answerNextFileDialog(target);
    control<QPushButton>(*window, "buttonSaveOutput")->click();
    QTRY_VERIFY(!runner()->isBusy());
    // Stopped as soon as the save is over, so it cannot press Yes in a message box that comes up
    // later.
    confirm.stop();

    QVERIFY2(!statusText().startsWith(QStringLiteral("Saved")) && statusText().contains(reason),
             qPrintable(statusText()));
    // A failed save must not leave half a file behind. On the full disk the name must not exist at
    // all afterwards, and the opened photo must have the very bytes it had before.
    if (fullDisk) {
        QVERIFY(!old.exists());
    } else {
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), before);
    }
}

void TestWindowFeedback::shouldSayWhyCanvasIsRefused_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("50000 x 50000") << 50000 << 50000;
    QTest::newRow("30000 x 20000") << 30000 << 20000;
    // Each image takes 4 bytes a pixel and may hold at most 2147483647 bytes. This size needs
    // 50000 × 11000 × 4 = 2200000000, just over the limit; 30000 × 20000 needs 2400000000 and
    // 50000 × 50000 needs 10000000000. Every row therefore gets the sentence about a single image
    // as well.
    QTest::newRow("one image over its limit") << 50000 << 11000;
}

void TestWindowFeedback::shouldSayWhyCanvasIsRefused()
{
    QFETCH(int, width);
    QFETCH(int, height);
    auto *widthBox = control<QSpinBox>(*window, "spinWidth");
    auto *heightBox = control<QSpinBox>(*window, "spinHeight");
    // Kept from before the refusal, so that the end of the test can show that the box's own
    // tooltip comes back and not merely that the reason goes away.
    const QString widthTip = widthBox->toolTip();
    QVERIFY(!widthTip.isEmpty());
    // Widened before multiplying: 50000 × 50000 is 2500000000, more than a 32-bit int can hold.
    // The constant for the memory is cast before its shift for the same reason.
    const qint64 pixels = qint64(width) * height;
    // Whatever the machine has free, the message quotes what was there.
    const qint64 available = qint64(12) << 30;
    // Has to be set before the canvas is asked for, because the message quotes this amount.
    // cleanup() takes it back.
    MemoryBudget::setAvailable(available);

    useCanvas(width, height, 20, 30);

    QCOMPARE(widthBox->styleSheet(), errorMark);
    // A refusal leaves the generator as it was: the image still has the starting size, although
    // the boxes now show the refused one.
    QCOMPARE(generator->getInputImage()->size(), QSize(800, 600));
    const QString message = statusText();
    QVERIFY2(message.startsWith(QStringLiteral("A %1 × %2 canvas needs %3 of memory; %4 is available.")
                                    .arg(width)
                                    .arg(height)
                                    .arg(MemoryBudget::describe(ImageGenerator::canvasBytes(width, height)),
                                         MemoryBudget::describe(available))),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Each of its images would take %1, more than the %2 one image can hold.")
                                  .arg(MemoryBudget::describe(pixels * 4),
                                       MemoryBudget::describe(2147483647))),
             qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral("The canvas stays as it was.")), qPrintable(message));
    // Both boxes carry the whole reason, so it can still be read after the status line has moved
    // on to something else.
    QCOMPARE(widthBox->toolTip(), message);
    QCOMPARE(heightBox->toolTip(), message);

    // A canvas that is made takes the mark and the reason away again.
    useCanvas(100, 80, 20, 30);
    QCOMPARE(widthBox->styleSheet(), QString());
    QCOMPARE(widthBox->toolTip(), widthTip);
    QVERIFY(ImageGenerator::canvasRefusal(100, 80).isEmpty());
}

void TestWindowFeedback::shouldOpenDialogsInLastFolderUsed_data()
{
    QTest::addColumn<QString>("dialog");

    QTest::newRow("save output") << "buttonSaveOutput";
    QTest::newRow("save final") << "buttonSaveFinal";
    QTest::newRow("open image") << "buttonOpenImage";
    // Choosing this radio button opens a file dialog. It stands on the first tab, so it needs
    // other handling below than the save buttons do.
    QTest::newRow("selector") << "radioPartial";
}

void TestWindowFeedback::shouldOpenDialogsInLastFolderUsed()
{
    QFETCH(QString, dialog);
    const QString used = dir.filePath(QStringLiteral("chosen"));
    QVERIFY(QDir().mkpath(used));
    // Opened and cancelled before any folder has been used. This shows that the dialog does not
    // start in the chosen folder by itself, without which the comparisons further down would prove
    // little.
    const QString first = dialogFolder([this] {
        control<QPushButton>(*window, "buttonOpenImage")->click();
    });
    QVERIFY(first != used);

    runToFinal();
    answerNextFileDialog(QDir(used).filePath(QStringLiteral("final.png")));
    // A completed save is what makes the window remember the folder. The test then expects all
    // four dialogs to open there, whichever of them the row asks about.
    control<QPushButton>(*window, "buttonSaveFinal")->click();
    QVERIFY(QFileInfo::exists(QDir(used).filePath(QStringLiteral("final.png"))));

    // Also in the next run, and while a step has locked the first tab.
    for (int run = 0; run < 2; ++run) {
        // The second pass builds a new window while the settings stay as they are, so the folder
        // can only come from what the first window stored. The new window has no images yet and
        // has to reach the final again before its save buttons work.
        if (run == 1) {
            newWindow();
            runToFinal();
        }
        const QByteArray name = dialog.toLatin1();
        const QString folder = dialogFolder([this, name] {
            // By now the steps have locked the first tab, and clicking a disabled button opens
            // nothing. For the radio button New image unlocks the tab first; for opening an image
            // the window's function is called directly, which tests the locked state itself.
            if (name == "radioPartial") {
                control<QPushButton>(*window, "buttonRestart")->click();
                control<QRadioButton>(*window, "radioPartial")->click();
            } else if (name == "buttonOpenImage") {
                window->openImage();
            } else {
                control<QPushButton>(*window, name.constData())->click();
            }
        });
        // Compared as canonical paths, since the temporary folder may be reached through a
        // symbolic link and the dialog may report it under its other name.
        QCOMPARE(QDir(folder).canonicalPath(), QDir(used).canonicalPath());
    }

    // A folder that has gone is not offered again.
    QVERIFY(QDir(used).removeRecursively());
    const QString fallback = dialogFolder([this] { window->openImage(); });
    // An empty answer fails here, before the next comparison, in which QDir would take an empty
    // path for the current folder.
    QVERIFY(QFileInfo(fallback).isDir());
    QVERIFY(QDir(fallback).canonicalPath() != QDir(QCoreApplication::applicationDirPath()).canonicalPath());
}

void TestWindowFeedback::shouldNeverStartDialogsInProgramFolder()
{
    const QString program = QDir(QCoreApplication::applicationDirPath()).canonicalPath();
    useCanvas(120, 90, 20, 30);
    control<QPushButton>(*window, "buttonGenOutput")->click();

    const QString save = dialogFolder([this] { control<QPushButton>(*window, "buttonSaveOutput")->click(); });
    // Checked first because QDir reads an empty path as the current folder, and the comparisons
    // below would then look at the wrong place.
    QVERIFY(!save.isEmpty());
    QVERIFY2(QDir(save).canonicalPath() != program, qPrintable(save));
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // With nothing remembered, the dialog is expected to start in the user's pictures folder if
    // there is one, and otherwise in the home folder.
    const QString expected = QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
    QCOMPARE(QDir(save).canonicalPath(), QDir(expected).canonicalPath());
}

void TestWindowFeedback::shouldLetLowerHueReachEveryHue_data()
{
    QTest::addColumn<int>("fromHue");
    QTest::addColumn<int>("toHue");
    QTest::addColumn<bool>("inverted");

    // The first three rows use hues above 255, the maximum of the other channels, up to the last
    // hue, 359. The fourth runs backwards: its button must be marked, but the value typed must
    // stay as it is.
    QTest::newRow("270 to 330") << 270 << 330 << false;
    QTest::newRow("256 to 300") << 256 << 300 << false;
    QTest::newRow("359 to 359") << 359 << 359 << false;
    QTest::newRow("330 to 270") << 330 << 270 << true;
}

void TestWindowFeedback::shouldLetLowerHueReachEveryHue()
{
    QFETCH(int, fromHue);
    QFETCH(int, toHue);
    QFETCH(bool, inverted);
    control<QPushButton>(*window, "buttonHSV")->click();
    auto *from = control<QSpinBox>(*window, "spinFromHue");
    QCOMPARE(from->maximum(), control<QSpinBox>(*window, "spinToHue")->maximum());
    // Hue has an effect only on a colour that has both saturation and brightness. The From colour
    // starts out black, and any hue of black is still black, so both channels are raised to 255
    // before the red and blue boxes can say anything about the hue.
    control<QSpinBox>(*window, "spinFromSaturation")->setValue(255);
    control<QSpinBox>(*window, "spinFromValue")->setValue(255);
    control<QSpinBox>(*window, "spinToSaturation")->setValue(255);
    control<QSpinBox>(*window, "spinToValue")->setValue(255);

    control<QSpinBox>(*window, "spinToHue")->setValue(toHue);
    from->setValue(fromHue);

    QCOMPARE(from->value(), fromHue);
    QCOMPARE(control<QPushButton>(*window, "buttonHSV")->styleSheet(), inverted ? errorMark : QString());
    // With saturation and value at 255 the hue alone decides the colour: 300, for example, gives
    // red 255, green 0 and blue 255. The RGB boxes must follow the HSV ones without being touched.
    const QColor expected = QColor::fromHsv(fromHue, 255, 255);
    QCOMPARE(control<QSpinBox>(*window, "spinFromRed")->value(), expected.red());
    QCOMPARE(control<QSpinBox>(*window, "spinFromBlue")->value(), expected.blue());

    // A colour set in RGB shows its own hue, also above 255.
    control<QPushButton>(*window, "buttonRGB")->click();
    control<QSpinBox>(*window, "spinFromRed")->setValue(expected.red());
    control<QSpinBox>(*window, "spinFromGreen")->setValue(expected.green());
    control<QSpinBox>(*window, "spinFromBlue")->setValue(expected.blue());
    // The way back: the hue has to be worked out from red, green and blue. The expected colour was
    // made from a hue, so hsvHue() returns that same number.
    QCOMPARE(from->value(), expected.hsvHue());
}

void TestWindowFeedback::shouldDrawAndExplainBackwardRanges_data()
{
    QTest::addColumn<bool>("hsv");
    // From and To of each channel, in the order of the boxes.
    QTest::addColumn<QVector<int>>("ranges");
    // The colours the points may take, and all of them turn up.
    QTest::addColumn<QVector<QRgb>>("colours");
    // Empty: no tooltip and no mark.
    QTest::addColumn<QString>("tooltip");

    // Builds the colours of one or more runs of hues, both ends included, at full brightness. For
    // 350 to 10 the runs are 350 to 359 and 0 to 10, which gives 10 + 11 = 21 colours. At this
    // saturation one degree changes a channel by about 4, so each hue has a colour of its own.
    auto hues = [](const QVector<int> &from, const QVector<int> &to, int saturation) {
        QVector<QRgb> colours;
        for (int part = 0; part < from.size(); ++part) {
            for (int hue = from[part]; hue <= to[part]; ++hue)
                colours.append(QColor::fromHsv(hue, saturation, 255).rgb());
        }
        return colours;
    };
    QTest::newRow("hue 350 to 10 wraps across red")
        << true << QVector<int>{ 350, 10, 255, 255, 255, 255 } << hues({ 350, 0 }, { 359, 10 }, 255)
        << "Hue runs backwards, from 350 to 10: it wraps across red, and points take hues 350 to 359 "
           "and 0 to 10.";
    QTest::newRow("hue 10 to 350 as ever") << true << QVector<int>{ 10, 350, 255, 255, 255, 255 }
                                           << hues({ 10 }, { 350 }, 255) << QString();
    // Only hue is a circle. The other channels have two ends, so a backward range is read the
    // other way round: here it leaves exactly two colours, with saturation 254 and 255.
    QTest::newRow("saturation 255 to 254 swapped")
        << true << QVector<int>{ 120, 120, 255, 254, 255, 255 }
        << hues({ 120 }, { 120 }, 255) + hues({ 120 }, { 120 }, 254)
        << "Saturation runs backwards, from 255 to 254: points take 254 to 255, as if the ends were swapped.";
    QVector<QRgb> reds;
    for (int red = 100; red <= 110; ++red)
        reds.append(qRgb(red, 0, 0));
    QTest::newRow("red 110 to 100 swapped")
        << false << QVector<int>{ 110, 100, 0, 0, 0, 0 } << reds
        << "Red runs backwards, from 110 to 100: points take 100 to 110, as if the ends were swapped.";
}

void TestWindowFeedback::shouldDrawAndExplainBackwardRanges()
{
    QFETCH(bool, hsv);
    QFETCH(QVector<int>, ranges);
    QFETCH(QVector<QRgb>, colours);
    QFETCH(QString, tooltip);

    auto *button = control<QPushButton>(*window, hsv ? "buttonHSV" : "buttonRGB");
    button->click();
    const QStringList boxes = hsv
        ? QStringList{ "spinFromHue", "spinToHue", "spinFromSaturation", "spinToSaturation",
                       "spinFromValue", "spinToValue" }
        : QStringList{ "spinFromRed", "spinToRed", "spinFromGreen", "spinToGreen",
                       "spinFromBlue", "spinToBlue" };
    // The order of these names must match the order in the rows' ranges, From before To for each
    // channel. While the boxes are being filled a range may run backwards for a moment, so the
    // tooltip and mark are read after the last one.
    for (int i = 0; i < boxes.size(); ++i)
        control<QSpinBox>(*window, qPrintable(boxes[i]))->setValue(ranges[i]);
    QCOMPARE(button->toolTip(), tooltip);
    QCOMPARE(button->styleSheet(), tooltip.isEmpty() ? QString() : errorMark);

    useCanvas(120, 90, 3000, 30);
    QCOMPARE(generator->getInputPoints()->size(), 3000);
    QSet<QRgb> drawn;
    for (const InputPoint &point : qAsConst(*generator->getInputPoints()))
        drawn.insert(qRgb(point.red, point.green, point.blue));
    // Every colour drawn lies in the range, and the draws spread over it;
    // 3000 random draws need not hit each of a few hundred hues.
    const QSet<QRgb> expected(colours.begin(), colours.end());
    // First half of the check: a single colour outside the expected set fails the test. For the
    // wrapped hue range this is what rules out the long way round, 11 to 349.
    for (const QRgb colour : qAsConst(drawn))
        QVERIFY2(expected.contains(colour), qPrintable(QColor(colour).name()));
    // Second half: at least nine tenths of the colours must turn up, in whole numbers 10 × drawn
    // >= 9 × expected. That asks for 307 of 341 hues, 19 of 21, 10 of 11 and both of 2. With 3000
    // draws over 341 hues each is hit almost 9 times on average, so chance misses stay far below
    // the margin.
    QVERIFY2(drawn.size() * 10 >= expected.size() * 9,
             qPrintable(QStringLiteral("%1 of %2 colours drawn").arg(drawn.size()).arg(expected.size())));
}

void TestWindowFeedback::shouldShowSwatchTextReadable_data()
{
    QTest::addColumn<bool>("afterNewImage");

    QTest::newRow("at start") << false;
    QTest::newRow("after New image") << true;
}

void TestWindowFeedback::shouldShowSwatchTextReadable()
{
    QFETCH(bool, afterNewImage);
    auto *fromSwatch = control<QLabel>(*window, "labelFromHSV");
    auto *toSwatch = control<QLabel>(*window, "labelToHSV");
    if (afterNewImage) {
        // Swatches of other colours first, then back to the defaults.
        control<QPushButton>(*window, "buttonHSV")->click();
        // Value 0 turns the To colour black whatever its hue. Its text must then turn white, which
        // shows that the text follows the swatch before New image puts both back.
        control<QSpinBox>(*window, "spinToValue")->setValue(0);
        control<QSpinBox>(*window, "spinFromValue")->setValue(0);
        QCOMPARE(toSwatch->palette().color(toSwatch->foregroundRole()), QColor(Qt::white));
        control<QPushButton>(*window, "buttonRestart")->click();
    }

    // Read through the label's own roles, so the test sees the colours the label paints with,
    // whichever palette entries are in use. The text must contrast on both: black on white and
    // white on black.
    QCOMPARE(toSwatch->palette().color(toSwatch->backgroundRole()), QColor(Qt::white));
    QCOMPARE(toSwatch->palette().color(toSwatch->foregroundRole()), QColor(Qt::black));
    QCOMPARE(fromSwatch->palette().color(fromSwatch->backgroundRole()), QColor(Qt::black));
    QCOMPARE(fromSwatch->palette().color(fromSwatch->foregroundRole()), QColor(Qt::white));
}

void TestWindowFeedback::shouldShowFirstTabAfterNewImage_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("finished");

    QTest::newRow("from the second step") << 1 << false;
    QTest::newRow("from the third step, after a final") << 2 << true;
    QTest::newRow("from the first step") << 0 << false;
}

void TestWindowFeedback::shouldShowFirstTabAfterNewImage()
{
    QFETCH(int, tab);
    QFETCH(bool, finished);
    if (finished)
        runToFinal();
    auto *tabs = control<QTabWidget>(*window, "tabSelection");
    tabs->setCurrentIndex(tab);

    control<QPushButton>(*window, "buttonRestart")->click();

    QCOMPARE(tabs->currentIndex(), 0);
    // Generating an output disables the first tab, so being shown is not enough: after New image
    // it must also be usable again. The last row starts on that tab and checks that nothing
    // changes there.
    QVERIFY(tabs->currentWidget()->isEnabled());
}

void TestWindowFeedback::shouldKeepSeedShownWhenCanvasIsNotMade_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("cancelled");

    QTest::newRow("Generate points, cancelled") << "buttonGenInput" << true;
    QTest::newRow("Clear, cancelled") << "buttonClear" << true;
    QTest::newRow("Generate points, refused") << "buttonGenInput" << false;
    QTest::newRow("Clear, refused") << "buttonClear" << false;
}

void TestWindowFeedback::shouldKeepSeedShownWhenCanvasIsNotMade()
{
    QFETCH(QString, button);
    QFETCH(bool, cancelled);
    // A first canvas that succeeds, so that there is a seed and a label to lose. The label names
    // the seed the canvas was made with.
    useCanvas(120, 90, 20, 30);
    auto *seedBox = control<QSpinBox>(*window, "spinSeed");
    auto *seedLabel = control<QLabel>(*window, "labelSeed");
    const int seed = seedBox->value();
    const QString label = seedLabel->text();
    QCOMPARE(label, QStringLiteral("Seed: %1").arg(seed));
    if (button == QLatin1String("buttonClear"))
        control<QComboBox>(*window, "comboMode")->setCurrentIndex(1);

    if (cancelled) {
        // With no time in the foreground the step goes to the background
        // however fast it is, and its result waits for this thread, so the
        // cancel comes first.
        runner()->setForegroundLimit(0);
        // Created before the click, so the signal cannot be missed. wait() then runs the event
        // loop, which is where the step's result is delivered, for up to 60 seconds; the signal's
        // first argument tells whether the step was completed.
        QSignalSpy finished(runner(), &StepRunner::stepFinished);
        control<QPushButton>(*window, button.toLatin1().constData())->click();
        QVERIFY(runner()->isBusy());
        control<QPushButton>(*window, "buttonCancel")->click();
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().toBool(), false);
        // The status line says so, rather than nothing.
        QVERIFY2(statusText().startsWith(QStringLiteral("Cancelled: ")), qPrintable(statusText()));
        QVERIFY2(statusText().endsWith(QStringLiteral("; nothing was changed.")), qPrintable(statusText()));
    } else {
        // The other way to get no canvas: a size that is refused. It is refused before any step is
        // made, so no waiting is needed and the mark on the width box can be read at once.
        control<QSpinBox>(*window, "spinWidth")->setValue(50000);
        control<QSpinBox>(*window, "spinHeight")->setValue(50000);
        // "Add" takes the boxes' size for the next "Clear".
        if (button == QLatin1String("buttonClear"))
            control<QPushButton>(*window, "buttonAdd")->click();
        control<QPushButton>(*window, button.toLatin1().constData())->click();
        QCOMPARE(control<QSpinBox>(*window, "spinWidth")->styleSheet(), errorMark);
    }

    // The seed is looked at in three places, the box, the label and the generator. All must still
    // name the one that made the canvas on view, so that the image can be repeated from it.
    QCOMPARE(seedBox->value(), seed);
    QCOMPARE(seedLabel->text(), label);
    QCOMPARE(generator->runSeed(), uint(seed));
}

void TestWindowFeedback::shouldSaveImageShownWithCtrlS_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("caption");

    QTest::newRow("nothing yet") << "input" << QString();
    QTest::newRow("output") << "output" << QStringLiteral("Save output image");
    // Applying a pattern does not change what the shortcut saves: the caption is still the
    // output's, and the file is compared with the generator's output image.
    QTest::newRow("output with the pattern applied") << "applied" << QStringLiteral("Save output image");
    QTest::newRow("final") << "final" << QStringLiteral("Save final image");
}

void TestWindowFeedback::shouldSaveImageShownWithCtrlS()
{
    QFETCH(QString, shown);
    QFETCH(QString, caption);
    if (shown == QLatin1String("final")) {
        runToFinal();
    } else if (shown != QLatin1String("input")) {
        useCanvas(120, 90, 20, 30);
        control<QPushButton>(*window, "buttonGenOutput")->click();
        if (shown == QLatin1String("applied")) {
            control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
            control<QSpinBox>(*window, "spinOptionsX")->setValue(2);
            control<QPushButton>(*window, "buttonApply")->click();
        }
    }
    window->activateWindow();
    // Keyboard shortcuts act in the active window, so the test waits for the window system before
    // it sends a key.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const QString fileName = dir.filePath(shown + QStringLiteral("-shortcut.png"));
    if (caption.isEmpty()) {
        // No dialog is answered here: one would stay open and fail the test.
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(statusText(), QStringLiteral("There is no image to save yet: generate the output first."));
        return;
    }
    // The returned pointer receives the dialog's caption once it has been answered, so it is read
    // after the key press. The caption tells which of the two images the window was about to save.
    const auto answered = answerNextFileDialog(fileName);

    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);

    QCOMPARE(*answered, caption);
    const QImage *expected = shown == QLatin1String("final") ? generator->getFinalImage()
                                                             : generator->getOutputImage();
    QCOMPARE(QImage(fileName).convertToFormat(QImage::Format_ARGB32), *expected);
}

void TestWindowFeedback::shouldRunStepsFromKeyboard()
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    control<QSpinBox>(*window, "spinWidth")->setValue(120);
    control<QSpinBox>(*window, "spinHeight")->setValue(90);
    control<QSpinBox>(*window, "spinInputPoints")->setValue(20);
    control<QSpinBox>(*window, "spinRadius")->setValue(30);
    const int seed = control<QSpinBox>(*window, "spinSeed")->value();

    QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(generator->getInputImage()->size(), QSize(120, 90));
    // A new canvas draws a new seed, so a changed value shows that the shortcut ran the step and
    // did not merely resize the image.
    QVERIFY(control<QSpinBox>(*window, "spinSeed")->value() != seed);

    // Composition mode adds a batch instead.
    control<QComboBox>(*window, "comboMode")->setCurrentIndex(1);
    // The points box still says 20, so the batch brings the count from 20 to 40. Had the canvas
    // been made anew, it would have stayed at 20.
    QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(generator->getInputPoints()->size(), 40);

    // A step that is not offered yet ignores its shortcut.
    QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    // Save final becomes available once a pattern has been applied, as checked further down. That
    // it is still disabled shows that the two ignored shortcuts changed nothing.
    QVERIFY(!control<QPushButton>(*window, "buttonSaveFinal")->isEnabled());

    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    QVERIFY(control<QPushButton>(*window, "buttonSaveOutput")->isEnabled());
    QVERIFY(!control<QWidget>(*window, "tabStep1")->isEnabled());

    // Typed into a box, the count is taken, and the shortcut still works
    // with the box in focus.
    control<QTabWidget>(*window, "tabSelection")->setCurrentIndex(1);
    control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
    auto *countX = control<QSpinBox>(*window, "spinOptionsX");
    countX->setFocus();
    QTRY_VERIFY(countX->hasFocus());
    // The whole text is selected so that the typed 2 replaces the old count and is not added to
    // it. The shortcut is then sent to the box, without Enter and with the focus still in it.
    countX->selectAll();
    QTest::keyClicks(countX, QStringLiteral("2"));
    QTest::keyClick(countX, Qt::Key_T, Qt::ControlModifier);
    QVERIFY(control<QPushButton>(*window, "buttonSaveFinal")->isEnabled());
    QVERIFY(!control<QPushButton>(*window, "buttonGenOutput")->isEnabled());
    QCOMPARE(countX->value(), 2);

    QTest::keyClick(countX, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY2(statusText().startsWith(QStringLiteral("Final against the output over ")), qPrintable(statusText()));

    control<QTabWidget>(*window, "tabSelection")->setCurrentIndex(2);
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(control<QTabWidget>(*window, "tabSelection")->currentIndex(), 0);
    QCOMPARE(generator->getInputImage()->size(), QSize(800, 600));

    // The empty name cancels the dialog, so no image is opened; the caption alone shows that the
    // shortcut reached the right one.
    const auto caption = answerNextFileDialog(QString());
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(*caption, QStringLiteral("Open image"));
}

void TestWindowFeedback::shouldExplainTheControlsThatNeedIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mentions");

    // The second column is a part of the tooltip, matched with upper and lower case as written.
    // Entries starting with "Ctrl+" are checked a second time against the window's actions.
    QTest::newRow("radius") << "spinRadius" << "undefined";
    QTest::newRow("convergence") << "checkConvergence" << "white";
    QTest::newRow("grid") << "checkBasicGrid" << "radius";
    QTest::newRow("X count") << "spinOptionsX" << "top edge";
    QTest::newRow("Y count") << "spinOptionsY" << "left edge";
    QTest::newRow("fill gaps") << "checkFillGaps" << "undefined";
    QTest::newRow("points") << "spinInputPoints" << "random";
    QTest::newRow("generate points") << "buttonGenInput" << "Ctrl+G";
    QTest::newRow("generate output") << "buttonGenOutput" << "Ctrl+R";
    QTest::newRow("apply") << "buttonApply" << "Ctrl+T";
    QTest::newRow("generate final") << "buttonGenFinal" << "Ctrl+Shift+R";
    QTest::newRow("save output") << "buttonSaveOutput" << "Ctrl+S";
    QTest::newRow("new image") << "buttonRestart" << "Ctrl+N";
}

void TestWindowFeedback::shouldExplainTheControlsThatNeedIt()
{
    QFETCH(QString, name);
    QFETCH(QString, mentions);
    const QString tip = control<QWidget>(*window, name.toLatin1().constData())->toolTip();
    QVERIFY2(tip.contains(mentions), qPrintable(tip));

    // A shortcut named in a tooltip is one the window has.
    if (mentions.startsWith(QLatin1String("Ctrl+"))) {
        bool found = false;
        // Searches the actions added to the window itself and compares each one's primary
        // shortcut. A shortcut changed in one place but not in the tooltip is found here.
        for (const QAction *action : window->actions())
            found = found || action->shortcut() == QKeySequence(mentions);
        QVERIFY2(found, qPrintable(mentions));
    }
}

// Keyboard focus, and so the end of an edit, needs the window active.
void TestWindowFeedback::activate()
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

void TestWindowFeedback::shouldMakeOneCanvasForATypedSize_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    // The finish is "tab", "enter" or "enter twice", and after either form of Enter the focus also
    // moves away. The last column is the number of canvases expected, which is both the number of
    // steps and the number of new seeds.
    QTest::addColumn<QString>("finish");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<int>("canvases");

    QTest::newRow("width, Enter, then focus leaves") << "spinWidth" << "1200" << "enter" << QSize(1200, 600) << 1;
    QTest::newRow("height, Enter, then focus leaves") << "spinHeight" << "1200" << "enter" << QSize(800, 1200) << 1;
    QTest::newRow("width, Tab") << "spinWidth" << "1200" << "tab" << QSize(1200, 600) << 1;
    QTest::newRow("width, Enter twice") << "spinWidth" << "1200" << "enter twice" << QSize(1200, 600) << 1;
    // Nothing is typed in this row: the box just gets the focus and loses it again. The next row
    // types the value already there. Both end an edit, but neither changes the size, so no canvas
    // may be made.
    QTest::newRow("width, passed through") << "spinWidth" << "" << "tab" << QSize(800, 600) << 0;
    QTest::newRow("height, its own value typed again") << "spinHeight" << "600" << "enter" << QSize(800, 600) << 0;
}

// A size takes effect once the edit is done, and only if it changes the
// canvas: the keys on the way there, the focus leaving afterwards, or a
// second Enter make no canvas, and so draw no seed.
void TestWindowFeedback::shouldMakeOneCanvasForATypedSize()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, finish);
    QFETCH(QSize, canvas);
    QFETCH(int, canvases);
    activate();
    auto *spin = control<QSpinBox>(*window, box.toLatin1().constData());
    auto *points = control<QSpinBox>(*window, "spinInputPoints");
    spin->setFocus();
    QTRY_VERIFY(spin->hasFocus());
    spin->selectAll();
    QSignalSpy steps(runner(), &StepRunner::stepFinished);
    QSignalSpy seeds(control<QSpinBox>(*window, "spinSeed"), qOverload<int>(&QSpinBox::valueChanged));

    // The keys are sent one at a time because the values on the way are numbers too: 1200 passes
    // through 1, 12 and 120. After each key no step may have run and the canvas must still have
    // its old size.
    for (const QChar key : typed) {
        QTest::keyClick(spin, key.toLatin1());
        QCOMPARE(steps.count(), 0);
        QCOMPARE(generator->getInputImage()->size(), QSize(800, 600));
    }
    if (finish == QLatin1String("tab")) {
        QTest::keyClick(spin, Qt::Key_Tab);
        QVERIFY(!spin->hasFocus());
    } else {
        QTest::keyClick(spin, Qt::Key_Return);
        if (finish == QLatin1String("enter twice"))
            QTest::keyClick(spin, Qt::Key_Return);
        // A spin box reports the end of an edit on Enter and again when it loses the focus. Moving
        // on after Enter therefore brings a second report for the same size, which must not lead
        // to a second canvas.
        points->setFocus();
        QTRY_VERIFY(points->hasFocus());
    }

    QCOMPARE(steps.count(), canvases);
    QCOMPARE(seeds.count(), canvases);
    QCOMPARE(generator->getInputImage()->size(), canvas);
    QCOMPARE(spin->text(), typed.isEmpty() ? QString::number(box == QLatin1String("spinWidth") ? 800 : 600) : typed);
}

void TestWindowFeedback::shouldKeepAndUseWhatIsTypedWhenAStepStarts_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<int>("steps");

    // The step disables the first tab, which takes the focus from the box
    // while its text is still being typed.
    QTest::newRow("width, a point moved") << "spinWidth" << "1200" << "move" << QSize(1200, 600) << 2;
    QTest::newRow("height, a point moved") << "spinHeight" << "700" << "move" << QSize(800, 700) << 2;
    QTest::newRow("width, Ctrl+G") << "spinWidth" << "1200" << "generate" << QSize(1200, 600) << 1;
    QTest::newRow("height, Ctrl+G") << "spinHeight" << "700" << "generate" << QSize(800, 700) << 1;
    QTest::newRow("points, a point moved") << "spinInputPoints" << "2000" << "move" << QSize(800, 600) << 1;
}

// Every step goes to the background here, however short, so the controls
// are disabled while it runs; what was typed into a box before is neither
// lost nor left unused: a size refused while the step ran is made once it
// ends.
void TestWindowFeedback::shouldKeepAndUseWhatIsTypedWhenAStepStarts()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, step);
    QFETCH(QSize, canvas);
    QFETCH(int, steps);
    activate();
    auto *spin = control<QSpinBox>(*window, box.toLatin1().constData());
    spin->setFocus();
    QTRY_VERIFY(spin->hasFocus());
    spin->selectAll();
    // Typed without Enter, so the edit is still open when the step starts. The limit is set to 0
    // afterwards and before the step, so that the step is sure to go to the background.
    QTest::keyClicks(spin, typed);
    runner()->setForegroundLimit(0);
    QSignalSpy finished(runner(), &StepRunner::stepFinished);

    if (step == QLatin1String("move"))
        window->pixelsMovedDone();
    else
        QTest::keyClick(spin, Qt::Key_G, Qt::ControlModifier);
    QVERIFY(runner()->isBusy());
    // A disabled widget loses the focus, which ends the edit while the runner is busy. This is the
    // moment at which the typed value could get lost.
    QVERIFY(!spin->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), steps, 60000);
    // The count is compared once more after the runner is idle, so that a step started on top of
    // the expected ones would be noticed.
    QTRY_VERIFY(!runner()->isBusy());
    QCOMPARE(finished.count(), steps);
    for (const QList<QVariant> &ended : qAsConst(finished))
        QVERIFY(ended.first().toBool());
    // Both are checked because the text and the value can differ while an edit is open. Here the
    // typed text must still be shown and must also have become the box's value.
    QCOMPARE(spin->text(), typed);
    QCOMPARE(spin->value(), typed.toInt());
    QCOMPARE(generator->getInputImage()->size(), canvas);
}

void TestWindowFeedback::shouldLeaveTheWheelToTheColumnUnlessTheBoxHasFocus_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("focused");

    QTest::newRow("points, unfocused") << "spinInputPoints" << false;
    QTest::newRow("width, unfocused") << "spinWidth" << false;
    QTest::newRow("red, unfocused") << "spinToRed" << false;
    QTest::newRow("mode, unfocused") << "comboMode" << false;
    QTest::newRow("colour, unfocused") << "comboColor" << false;
    QTest::newRow("points, focused") << "spinInputPoints" << true;
    QTest::newRow("mode, focused") << "comboMode" << true;
}

// The wheel turned over the control column scrolls it, whatever box passes
// under the cursor; a box changes only once it has been clicked or tabbed
// into.
void TestWindowFeedback::shouldLeaveTheWheelToTheColumnUnlessTheBoxHasFocus()
{
    QFETCH(QString, box);
    QFETCH(bool, focused);
    // The column has to be taller than its view for the wheel to have anything to scroll, so the
    // window gets a definite size. The check on the scroll bar's maximum makes sure of that before
    // the wheel is used.
    window->showNormal();
    window->resize(1280, 720);
    activate();
    auto *target = control<QWidget>(*window, box.toLatin1().constData());
    QScrollBar *scroll = control<QScrollArea>(*window, "scrollArea_2")->verticalScrollBar();
    QVERIFY(scroll->maximum() > 0);
    // Reads the number or the index, depending on the kind of box. The rows must name a spin box
    // or a combo box; for any other widget the second cast would give null.
    const auto valueOf = [target] {
        if (auto *spin = qobject_cast<QSpinBox *>(target))
            return spin->value();
        return qobject_cast<QComboBox *>(target)->currentIndex();
    };
    const int before = valueOf();
    if (focused) {
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
    } else {
        // The focus is put on a button, so that the box under test is known not to have it
        // whichever widget had it at the start.
        control<QWidget>(*window, "buttonGenInput")->setFocus();
        QTRY_VERIFY(!target->hasFocus());
    }

    // A wheel from the system, to the widget under the cursor (a spin
    // box's line edit), so that it may give focus and travel up to the
    // scroll area as a real one does.
    const QPoint centre = target->rect().center();
    // childAt() gives the line edit inside a spin box, and null where the box has no child at its
    // centre, in which case the box itself is used. The position is then converted to that
    // widget's own coordinates.
    QWidget *under = target->childAt(centre) ? target->childAt(centre) : target;
    const QPoint at = under->mapFrom(target, centre);
    // A vertical delta of -120 is one notch of an ordinary wheel turned towards the user: it
    // scrolls a page down, lowers a spin box and moves a combo box to its next entry.
    QWheelEvent wheel(at, under->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // notify() is called directly because sendEvent() would clear the mark set on the line above,
    // and the event would no longer pass for one from the system.
    qApp->notify(under, &wheel);

    // Each turn of the wheel must go to one place. With the focus in the box its value changes and
    // the column stays at the top; without it the column scrolls, and the box neither changes nor
    // takes the focus.
    if (focused) {
        QVERIFY(valueOf() != before);
        QCOMPARE(scroll->value(), 0);
    } else {
        QCOMPARE(valueOf(), before);
        QVERIFY(!target->hasFocus());
        QVERIFY(scroll->value() > 0);
    }
}

void TestWindowFeedback::shouldSpellGroupTitles_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("title");

    QTest::newRow("input image") << "groupInput" << "Input image";
    // The object names do not follow the titles: groupImage is the box titled "Input points", and
    // "Input image" belongs to groupInput. The names are what the lookup uses, so they must stay
    // as they are when a title changes.
    QTest::newRow("input points") << "groupImage" << "Input points";
    QTest::newRow("basic functions") << "groupBox_2" << "Basic functions setup";
    QTest::newRow("additional") << "groupBox_3" << "Additional";
    QTest::newRow("distortion") << "groupDistortion" << "Distortion";
    QTest::newRow("pixel movement") << "groupPixel" << "Pixel movement";
    QTest::newRow("covered area") << "groupCovered" << "Covered area";
}

void TestWindowFeedback::shouldSpellGroupTitles()
{
    QFETCH(QString, group);
    QFETCH(QString, title);
    QCOMPARE(control<QGroupBox>(*window, group.toLatin1().constData())->title(), title);
}

void TestWindowFeedback::shouldRestoreStartingValuesOnNewImage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("changed");
    // Tells whether New image leaves the changed value alone (true) or puts the starting one back
    // (false). The value to set must have the property's type: a number for spin and combo boxes,
    // true or false for check boxes.
    QTest::addColumn<bool>("kept");

    QTest::newRow("points") << "spinInputPoints" << QVariant(77) << false;
    QTest::newRow("width") << "spinWidth" << QVariant(320) << false;
    QTest::newRow("mode") << "comboMode" << QVariant(1) << false;
    QTest::newRow("predefined colour") << "comboColor" << QVariant(3) << false;
    QTest::newRow("red") << "spinToRed" << QVariant(100) << false;
    QTest::newRow("radius") << "spinRadius" << QVariant(30) << false;
    QTest::newRow("shape") << "comboShape" << QVariant(1) << false;
    QTest::newRow("convergence") << "checkConvergence" << QVariant(true) << false;
    QTest::newRow("fill gaps") << "checkFillGaps" << QVariant(true) << false;
    QTest::newRow("distortion") << "comboDistortion" << QVariant(2) << false;
    QTest::newRow("X count") << "spinOptionsX" << QVariant(5) << false;
    QTest::newRow("Y count") << "spinOptionsY" << QVariant(4) << false;
    QTest::newRow("pixels highlight") << "checkHighlight" << QVariant(true) << false;
    QTest::newRow("pixels movement") << "checkMovement" << QVariant(true) << false;
    // Kept: a seed fixed to repeat an image, and how the view shows it.
    QTest::newRow("fixed seed") << "checkFixedSeed" << QVariant(true) << true;
    QTest::newRow("seed, fixed") << "spinSeed" << QVariant(1234) << true;
    QTest::newRow("background") << "spinBack" << QVariant(100) << true;
    QTest::newRow("show damage") << "checkDamage" << QVariant(false) << true;
    QTest::newRow("basic functions grid") << "checkBasicGrid" << QVariant(true) << true;
}

void TestWindowFeedback::shouldRestoreStartingValuesOnNewImage()
{
    QFETCH(QString, name);
    QFETCH(QVariant, changed);
    QFETCH(bool, kept);
    QWidget *widget = control<QWidget>(*window, name.toLatin1().constData());
    // Chooses the property that holds the widget's state, so that one test can serve all three
    // kinds. Anything that is neither a spin box nor a combo box is taken to be a check box.
    const char *property = qobject_cast<QSpinBox *>(widget) ? "value"
        : qobject_cast<QComboBox *>(widget)                 ? "currentIndex"
                                                            : "checked";
    const QVariant start = widget->property(property);
    // A row whose value equals the starting one could not tell kept from restored, so it fails
    // here. If a default changes, the row needs another value.
    QVERIFY(start != changed);
    if (name == QLatin1String("spinSeed"))
        control<QCheckBox>(*window, "checkFixedSeed")->setChecked(true);
    QVERIFY(widget->setProperty(property, changed));
    // Read back because a box clamps what it is given: a value outside its range would be set
    // without complaint, but would not be the one the last comparison expects.
    QCOMPARE(widget->property(property), changed);

    control<QPushButton>(*window, "buttonRestart")->click();

    QCOMPARE(widget->property(property), kept ? changed : start);
    QCOMPARE(generator->getInputImage()->size(), QSize(800, 600));
    // New image also makes a canvas at once, with the starting size and 50 points, even in the
    // rows that set the width to 320 or the number of points to 77.
    QCOMPARE(generator->getInputPoints()->size(), 50);
    if (name == QLatin1String("spinSeed"))
        QCOMPARE(generator->runSeed(), uint(changed.toInt()));
}

// Supplies main() with a QApplication, which widgets need. The class with Q_OBJECT is declared in
// a .cpp file, so the moc output has to be included after it for the slots to be found.
QTEST_MAIN(TestWindowFeedback)
#include "tst_windowfeedback.moc"
