/*
 * Drives a real MainWindow by its named controls and by mouse, key and drop events, then compares
 * the generator's images, the marks, the controls and the status line with what is expected. A
 * test usually starts from openPhoto or makePoints, acts through stroke and click, and takes state
 * or controlsOf before and after. Dialogs are modal and hold up the call that opens them, so
 * whatever answers one has to be queued before that call. The history's memory limit is tested on
 * EditHistory alone as well as in the window.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QImageWriter>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <memory>

#include "support/filedialoganswer.h"
#include "support/imagecompare.h"
#include "support/windowcontrols.h"
#include "app/edithistory.h"
#include "app/mainwindow.h"
#include "app/steprunner.h"
#include "generator/damagemarks.h"
#include "generator/imagegenerator.h"
#include "generator/repairsettings.h"
#include "transform/shaperegistry.h"
#include "view/compareoverlay.h"
#include "view/marktool.h"
#include "view/widgetimageview.h"

// Restoring a photo in the window: marks painted and selected, masks as
// files, the repair of exactly the marked pixels, before and after, undo and
// redo of every action within the history's memory, photos opened at any
// step and by a drop, and the repaired photo saved without touching the
// original.
class TestRestoreWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these around each test function and around each row of its data, so no row sees
    // the window, history or files of another.
    void init();
    void cleanup();

    void shouldOpenPhotoReadyToMark();
    void shouldRepairExactlyTheMarkedPixels();
    void shouldUndoAndRedoEachActionBitForBit_data();
    void shouldUndoAndRedoEachActionBitForBit();
    void shouldDropOldestStepsBeyondTheMemoryLimit_data();
    void shouldDropOldestStepsBeyondTheMemoryLimit();
    void shouldTellWhenTheWindowsHistoryDropsSteps();
    void shouldSayWhatAStepDidBesideWhatTheHistoryDropped_data();
    void shouldSayWhatAStepDidBesideWhatTheHistoryDropped();
    void shouldRefuseAMaskAndChangeNothing_data();
    void shouldRefuseAMaskAndChangeNothing();
    void shouldCompareWithoutLeavingZoom();
    void shouldAskBeforeLeavingAnUnsavedRepair_data();
    void shouldAskBeforeLeavingAnUnsavedRepair();
    void shouldOpenAFileDroppedOnTheWindow_data();
    void shouldOpenAFileDroppedOnTheWindow();
    void shouldSaveRepairAsPngOrJpeg_data();
    void shouldSaveRepairAsPngOrJpeg();
    void shouldNeverReplaceTheOpenedPhoto();
    void shouldUndoOpeningAPhotoToTheStepBefore_data();
    void shouldUndoOpeningAPhotoToTheStepBefore();
    void shouldRefuseToSaveARepairNotMadeYet_data();
    void shouldRefuseToSaveARepairNotMadeYet();

private:
    // What an undo has to bring back in the bit-for-bit tests: the three images, the view's
    // display mode and the value of spinWidth, which changes when a photo of another width is
    // opened.
    struct State
    {
        QImage output;
        QImage final;
        QImage marks;
        int display = 0;
        int width = 0;
    };
    State state() const;
    void compareStates(const State &actual, const State &expected);
    QString savePhoto(const QImage &image, const QString &name);
    void openPhoto(const QSize &size = QSize(64, 48));
    void stroke(const QVector<QPoint> &pixels);
    // click() returns after the slots it triggers have run; when one opens a modal dialog, that is
    // after the dialog has closed.
    void click(const char *name) { control<QAbstractButton>(*window, name)->click(); }
    MarkTool *markTool() const { return window->findChild<MarkTool *>(); }
    QString statusText() const { return control<QStatusBar>(*window, "statusBar")->currentMessage(); }
    // The values, checks and enabled states of the controls that a step or
    // an opened photo sets, one "name=value" each, for a readable failure.
    QStringList controlsOf() const;
    // A small canvas of points, with repair controls that are neither the
    // synthetic start's nor a photo's.
    void makePoints();
    void setOwnRepairControls(int radius);

    // Made in init and passed to the window; cleanup clears it once the window is gone, so it is
    // there for the length of a test.
    ImageGenerator *generator = nullptr;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QTemporaryDir> dir;
    QString photoFile;
};

namespace {

// A photo with a colour of its own almost everywhere, and a band of one
// colour for the colour selection to find.
QImage testPhoto(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        // At (5, 3) this gives red 38, green 55 and blue 15. The channels follow different
        // formulas, so a shifted or mirrored copy can be told from the original.
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 5 + 40) % 256, (x * y) % 256));
    }
    // The band lies at half the height, row 24 of a 48-pixel photo, which is where the colour
    // selection is clicked, at (7, 24).
    for (int x = 0; x < size.width(); ++x)
        image.setPixel(x, size.height() / 2, qRgb(250, 250, 20));
    return image;
}

// Answers the next message box with `button` from inside its own loop; the
// text of the box is handed back.
QSharedPointer<QString> answerNextMessageBox(QMessageBox::StandardButton button)
{
    // Shared with the caller because the box opens after this function has returned; if no box
    // ever comes, the text stays empty and the caller's check on it fails.
    auto text = QSharedPointer<QString>::create();
    auto attempt = std::make_shared<std::function<void(int)>>();
    *attempt = [button, text, attempt](int attemptsLeft) {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            // No box yet: try again on a later turn of the event loop, up to 1000 more times. The
            // zero timers also fire inside the box's own loop, which is how the answer reaches it.
            if (attemptsLeft > 0)
                QTimer::singleShot(0, [attempt, attemptsLeft] { (*attempt)(attemptsLeft - 1); });
            return;
        }
        *text = box->text();
        box->button(button)->click();
        *attempt = nullptr;
    };
    // Queued rather than called, because the caller opens the box after this returns.
    QTimer::singleShot(0, [attempt] { if (*attempt) (*attempt)(1000); });
    return text;
}

} // namespace

void TestRestoreWindow::init()
{
    dir = std::make_unique<QTemporaryDir>();
    generator = new ImageGenerator;
    window = std::make_unique<MainWindow>(generator);
    window->findChild<StepRunner *>()->setForegroundLimit(-1);
    window->resize(1200, 900);
    window->show();
    // Strokes are sent to points worked out from the view's place in the shown window, so the
    // window has to be on screen first. When a check fails here, Qt Test skips the test function.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestRestoreWindow::cleanup()
{
    // The window goes first, while the files it opened still exist; QTemporaryDir deletes its
    // directory with everything in it.
    window.reset();
    generator = nullptr;
    dir.reset();
}

QString TestRestoreWindow::savePhoto(const QImage &image, const QString &name)
{
    const QString fileName = dir->filePath(name);
    // QVERIFY returns without a value and cannot be used in a function that has one to return, so
    // a failed write ends the whole run instead. The format follows the name's suffix; a .png
    // keeps the pixels exact.
    if (!image.save(fileName))
        qFatal("cannot write %s", qPrintable(fileName));
    return fileName;
}

void TestRestoreWindow::openPhoto(const QSize &size)
{
    photoFile = savePhoto(testPhoto(size), QStringLiteral("photo-%1.png").arg(size.width()));
    // A failed check leaves this helper, not the test that called it, so later failures in the
    // same test may just be its echo.
    QVERIFY(window->openImageFile(photoFile));
    QCOMPARE(generator->getOutputImage()->size(), size);
}

// Presses at the first pixel, moves through the others and releases at the
// last, as a drag with the mouse does.
void TestRestoreWindow::stroke(const QVector<QPoint> &pixels)
{
    // Events go straight to the view and are handled before sendEvent returns. The pixels are
    // image coordinates, and widgetPointOf turns them into widget ones, so a test can name the
    // photo's own pixels.
    auto *view = control<WidgetImageView>(*window, "widgetImage");
    auto send = [view](QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons) {
        // As in Qt's own mouse events, a move names no button of its own and reports the held one
        // in `buttons`, while a release names the left button and no longer counts it as held.
        QMouseEvent event(type, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, view->widgetPointOf(pixels.first()), Qt::LeftButton);
    // The first pixel is visited again by a move. A list of one pixel thus acts as a click in
    // place; an empty list is not allowed, as first() and last() need an element.
    for (const QPoint &pixel : pixels)
        send(QEvent::MouseMove, view->widgetPointOf(pixel), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, view->widgetPointOf(pixels.last()), Qt::NoButton);
}

TestRestoreWindow::State TestRestoreWindow::state() const
{
    State now;
    // Deep copies, so that later steps painting into the same images cannot change a state already
    // taken. The images must exist by now, which holds after openPhoto; at the points step there
    // need not be an output.
    now.output = generator->getOutputImage()->copy();
    now.final = generator->getFinalImage()->copy();
    now.marks = markTool()->marks().copy();
    now.display = control<WidgetImageView>(*window, "widgetImage")->currentDisplayMode();
    now.width = control<QSpinBox>(*window, "spinWidth")->value();
    return now;
}

void TestRestoreWindow::compareStates(const State &actual, const State &expected)
{
    COMPARE_IMAGES(actual.output, expected.output);
    COMPARE_IMAGES(actual.final, expected.final);
    COMPARE_IMAGES(actual.marks, expected.marks);
    QCOMPARE(actual.display, expected.display);
    QCOMPARE(actual.width, expected.width);
}

void TestRestoreWindow::shouldOpenPhotoReadyToMark()
{
    openPhoto();
    // The first tab is greyed out as after "Generate output"; the second,
    // with the restore group, is there to use.
    QVERIFY(!control<QWidget>(*window, "tabStep1")->isEnabled());
    QVERIFY(control<QWidget>(*window, "tabStep2")->isEnabled());
    QCOMPARE(markTool()->mode(), MarkTool::Mode::Brush);
    QVERIFY(control<QAbstractButton>(*window, "buttonBrush")->isChecked());
    QVERIFY(!DamageMarks::any(markTool()->marks()));
    // Nothing marked, nothing to repair yet; Undo takes the opening back to
    // the points it was opened over.
    QVERIFY(!control<QWidget>(*window, "frameFinal")->isEnabled());
    QVERIFY(control<QWidget>(*window, "buttonUndo")->isEnabled());
    QCOMPARE(control<QWidget>(*window, "buttonUndo")->toolTip(), QStringLiteral("Undo Open image (Ctrl+Z)"));
    // One stroke gives the repair something to fill, which enables frameFinal, and becomes the
    // newest step, which Undo names.
    stroke({QPoint(3, 3), QPoint(20, 3)});
    QVERIFY(control<QWidget>(*window, "frameFinal")->isEnabled());
    QCOMPARE(control<QWidget>(*window, "buttonUndo")->toolTip(), QStringLiteral("Undo Brush stroke (Ctrl+Z)"));
}

// Every pixel the marks leave known keeps the photo's colour; the marked
// ones are what the generator's own repair makes of the same mask.
void TestRestoreWindow::shouldRepairExactlyTheMarkedPixels()
{
    openPhoto();
    control<QSpinBox>(*window, "spinBrushSize")->setValue(3);
    stroke({QPoint(5, 5), QPoint(50, 30)});
    stroke({QPoint(60, 2), QPoint(60, 45)});
    const QImage marks = markTool()->marks();
    QCOMPARE(DamageMarks::count(marks) > 0, true);

    // The reference takes the window's steps by hand: the same photo, the marks as a damage mask,
    // the photo settings, then the final image computed from the output. It fails to match if the
    // controls set on opening a photo stray from RepairSettings::photo().
    ImageGenerator reference;
    QVERIFY(reference.loadOutputImage(testPhoto(QSize(64, 48))));
    QVERIFY(reference.loadMask(DamageMarks::toDamageImage(marks)));
    reference.applyRepairSettings(RepairSettings::photo());
    QVERIFY(reference.computePixels(int(ImageRole::Output), false, nullptr));
    QVERIFY(reference.buildResultImage(int(ImageRole::Final), true, nullptr));

    click("buttonGenFinal");
    COMPARE_IMAGES(*generator->getFinalImage(), *reference.getFinalImage());
    const QImage &photo = *generator->getOutputImage();
    const QImage &final = *generator->getFinalImage();
    int repaired = 0;
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            // An unmarked pixel has to match exactly; a marked one is just counted when its colour
            // changed, since a repair may by chance find the old colour again.
            if (!DamageMarks::isMarked(marks.pixel(x, y)))
                QCOMPARE(colourName(final.pixel(x, y)), colourName(photo.pixel(x, y)));
            else
                repaired += final.pixel(x, y) != photo.pixel(x, y);
        }
    }
    // Without this, a repair that left the photo as it was would pass the loop above.
    QVERIFY(repaired > 0);
    QVERIFY(control<QWidget>(*window, "buttonShowRepaired")->isEnabled());
    QVERIFY(control<QAbstractButton>(*window, "buttonShowRepaired")->isChecked());
}

void TestRestoreWindow::shouldUndoAndRedoEachActionBitForBit_data()
{
    QTest::addColumn<QString>("action");
    for (const char *action : {"brush stroke", "eraser stroke", "select by colour", "clear marks", "invert marks",
                               "apply", "generate final", "open image", "open mask"})
        QTest::newRow(action) << QString::fromLatin1(action);
}

void TestRestoreWindow::shouldUndoAndRedoEachActionBitForBit()
{
    QFETCH(QString, action);
    openPhoto();
    // The first stroke is repaired and the second is not, so `before` holds a final image that no
    // longer fits the marks. That gives "generate final" something to change, and shows up an undo
    // that rebuilds the final image instead of restoring it.
    stroke({QPoint(2, 10), QPoint(40, 12)});
    click("buttonGenFinal");
    stroke({QPoint(10, 40), QPoint(10, 2)});
    const State before = state();

    if (action == QLatin1String("brush stroke")) {
        stroke({QPoint(30, 30), QPoint(63, 47)});
    } else if (action == QLatin1String("eraser stroke")) {
        click("buttonEraser");
        control<QSpinBox>(*window, "spinBrushSize")->setValue(5);
        // Row 11 crosses the first stroke, which runs from (2, 10) to (40, 12), so there are marks
        // to erase.
        stroke({QPoint(0, 11), QPoint(63, 11)});
    } else if (action == QLatin1String("select by colour")) {
        click("buttonSelectColour");
        control<QSpinBox>(*window, "spinTolerance")->setValue(10);
        stroke({QPoint(7, 24)});
    } else if (action == QLatin1String("clear marks")) {
        click("buttonClearMarks");
    } else if (action == QLatin1String("invert marks")) {
        click("buttonInvertMarks");
    } else if (action == QLatin1String("apply")) {
        control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
        control<QSpinBox>(*window, "spinOptionsX")->setValue(2);
        control<QSpinBox>(*window, "spinOptionsY")->setValue(1);
        click("buttonApply");
    } else if (action == QLatin1String("generate final")) {
        click("buttonGenFinal");
    } else if (action == QLatin1String("open image")) {
        // A different size as well as a different picture, so undo has to bring back the width
        // control too, from 30 to 64.
        QVERIFY(window->openImageFile(savePhoto(testPhoto(QSize(30, 20)).mirrored(), QStringLiteral("other.png"))));
    } else if (action == QLatin1String("open mask")) {
        QImage mask(64, 48, QImage::Format_RGB32);
        mask.fill(qRgb(0, 0, 0));
        // Thirty white pixels, x from 20 to 49 on row 33, are the damage on a black ground.
        for (int x = 20; x < 50; ++x)
            mask.setPixel(x, 33, qRgb(255, 255, 255));
        QVERIFY(window->openMaskFile(savePhoto(mask, QStringLiteral("mask.png"))));
    }
    const State after = state();
    // The sizes of the three difference results are added up; equal images contribute nothing, so
    // a sum above zero means that at least one image changed. An action without effect would make
    // the comparisons below meaningless.
    const bool changed = firstDifference(after.output, before.output).size() + firstDifference(after.final, before.final).size()
        + firstDifference(after.marks, before.marks).size() > 0;
    QVERIFY2(changed, "the action changed nothing");

    click("buttonUndo");
    compareStates(state(), before);
    click("buttonRedo");
    compareStates(state(), after);
    // The keys do the same.
    QTest::keySequence(window.get(), QKeySequence(QStringLiteral("Ctrl+Z")));
    compareStates(state(), before);
    QTest::keySequence(window.get(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    compareStates(state(), after);
}

void TestRestoreWindow::shouldDropOldestStepsBeyondTheMemoryLimit_data()
{
    QTest::addColumn<int>("limit"); // in images of 10 x 10 pixels
    QTest::addColumn<int>("pushes");
    QTest::addColumn<int>("kept");

    // The columns give the limit, the number of pushes and the number of steps still there at the
    // end. With room for 2, five pushes of 400 bytes each meet a limit of 800 bytes: steps 0 to 2
    // go, 3 and 4 stay.
    QTest::newRow("room for all") << 10 << 5 << 5;
    QTest::newRow("room for 2") << 2 << 5 << 2;
    QTest::newRow("room for less than one: the current stays") << 0 << 4 << 1;
}

void TestRestoreWindow::shouldDropOldestStepsBeyondTheMemoryLimit()
{
    QFETCH(int, limit);
    QFETCH(int, pushes);
    QFETCH(int, kept);
    const qint64 imageBytes = 10 * 10 * 4;
    EditHistory history(limit * imageBytes);
    int dropped = 0;
    for (int i = 0; i < pushes; ++i) {
        EditHistory::Step step;
        step.name = QString::number(i);
        step.marks = QImage(10, 10, QImage::Format_ARGB32);
        step.marks.fill(uint(i));
        // push returns how many old steps it dropped to make room; over the run that adds up to
        // pushes - kept.
        dropped += history.push(step);
    }
    QCOMPARE(history.size(), kept);
    QCOMPARE(dropped, pushes - kept);
    // A limit of 0 still keeps the current step, so the bound is one image there, not zero.
    QVERIFY(history.bytes() <= qMax<qint64>(limit, 1) * imageBytes);
    // The newest are kept: undo reaches back to the oldest kept, no further.
    QCOMPARE(history.currentStep().name, QString::number(pushes - 1));
    while (history.canUndo())
        history.undo();
    // With 5 pushes and 2 kept, undo stops at step 3.
    QCOMPARE(history.currentStep().name, QString::number(pushes - kept));
    QCOMPARE(history.currentStep().marks.pixel(0, 0), uint(pushes - kept));

    // An image shared by many states counts once.
    EditHistory shared(2 * imageBytes);
    QImage marks(10, 10, QImage::Format_ARGB32);
    marks.fill(0);
    for (int i = 0; i < 20; ++i) {
        EditHistory::Step step;
        step.name = QString::number(i);
        // Assigning a QImage shares its pixels. Counted once, twenty steps use 400 of the 800
        // bytes; counted per step, the third push would already have to drop one.
        step.marks = marks;
        QCOMPARE(shared.push(step), 0);
    }
    QCOMPARE(shared.bytes(), imageBytes);
}

// The window drops the oldest steps too, and says so on the status line.
void TestRestoreWindow::shouldTellWhenTheWindowsHistoryDropsSteps()
{
    openPhoto();
    // Room for the photo's state and two strokes' marks.
    const qint64 image = 64 * 48 * 4;
    // One image is 64 * 48 * 4 = 12288 bytes, so the limit is 86016: five images for the opened
    // photo and two for strokes.
    window->setHistoryLimit(5 * image + 2 * image);
    QVector<QImage> marks;
    for (int i = 0; i < 5; ++i) {
        stroke({QPoint(2 + 10 * i, 2), QPoint(2 + 10 * i, 40)});
        marks << markTool()->marks().copy();
    }
    QVERIFY2(statusText().contains(QStringLiteral("dropped")), qPrintable(statusText()));
    int undone = 0;
    while (control<QWidget>(*window, "buttonUndo")->isEnabled()) {
        click("buttonUndo");
        ++undone;
    }
    // Five undos would reach the photo without marks, and that step has to be gone; zero would
    // mean that the earlier strokes were lost as well. After two undos, for example, the marks are
    // those of the third stroke, marks.at(2).
    QVERIFY(undone >= 1 && undone < 5);
    // The oldest state kept is a stroke's, not the photo as it opened.
    COMPARE_IMAGES(markTool()->marks(), marks.at(4 - undone));
}

void TestRestoreWindow::shouldSayWhatAStepDidBesideWhatTheHistoryDropped_data()
{
    QTest::addColumn<QString>("action");
    // How the step's own message starts.
    QTest::addColumn<QString>("says");
    QTest::newRow("generate final") << "generate final" << "Final against the output over ";
    QTest::newRow("open mask") << "open mask" << "Marked 30 pixels from mask.png.";
    QTest::newRow("open image") << "open image" << "Opened other.png: 64 x 48 pixels.";
}

// A step whose state pushes the oldest out of the history keeps its own
// message on the line, the history's note after it: the note alone would
// replace the message before it could be read, and leave it out of the
// list of recent messages too.
void TestRestoreWindow::shouldSayWhatAStepDidBesideWhatTheHistoryDropped()
{
    QFETCH(QString, action);
    QFETCH(QString, says);
    openPhoto();
    stroke({QPoint(5, 5), QPoint(30, 5)});
    // The current state alone is kept: every step drops the one before.
    window->setHistoryLimit(0);

    if (action == QLatin1String("generate final")) {
        click("buttonGenFinal");
    } else if (action == QLatin1String("open mask")) {
        QImage mask(64, 48, QImage::Format_RGB32);
        mask.fill(qRgb(0, 0, 0));
        for (int x = 20; x < 50; ++x)
            mask.setPixel(x, 33, qRgb(255, 255, 255));
        QVERIFY(window->openMaskFile(savePhoto(mask, QStringLiteral("mask.png"))));
    } else {
        QVERIFY(window->openImageFile(savePhoto(testPhoto(QSize(64, 48)).mirrored(), QStringLiteral("other.png"))));
    }

    QVERIFY2(statusText().startsWith(says), qPrintable(statusText()));
    // The full stop at the start ties the note to the end of the step's own sentence. statusText
    // reads the message showing now, so the three checks together want both parts in one message,
    // in this order.
    QVERIFY2(statusText().contains(QStringLiteral(". Undo keeps at most ")), qPrintable(statusText()));
    QVERIFY2(statusText().endsWith(QStringLiteral(" dropped.")), qPrintable(statusText()));
}

void TestRestoreWindow::shouldRefuseAMaskAndChangeNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("another size") << "size" << "is 65 × 48 pixels, the photo 64 × 48";
    QTest::newRow("no image") << "text" << "is not an image";
}

void TestRestoreWindow::shouldRefuseAMaskAndChangeNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, says);
    openPhoto();
    stroke({QPoint(5, 5), QPoint(30, 5)});
    const State before = state();
    const QString undoTip = control<QWidget>(*window, "buttonUndo")->toolTip();
    QString fileName = dir->filePath(QStringLiteral("bad.png"));
    if (kind == QLatin1String("size")) {
        // One pixel wider than the photo, and white all over, so it would mark everything if it
        // were taken despite its size.
        QImage mask(65, 48, QImage::Format_RGB32);
        mask.fill(qRgb(255, 255, 255));
        QVERIFY(mask.save(fileName));
    } else {
        // The name says PNG and the content does not. The file is closed at the end of this block,
        // which writes out its bytes before the window opens it.
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all\n");
    }
    window->openMaskFile(fileName);
    QVERIFY2(statusText().contains(says), qPrintable(statusText()));
    compareStates(state(), before);
    // The tooltip names the step Undo would take back; a refused mask must not have become one.
    QCOMPARE(control<QWidget>(*window, "buttonUndo")->toolTip(), undoTip);
}

void TestRestoreWindow::shouldCompareWithoutLeavingZoom()
{
    openPhoto();
    auto *view = control<WidgetImageView>(*window, "widgetImage");
    QVERIFY(!control<QWidget>(*window, "buttonCompare")->isEnabled());
    stroke({QPoint(5, 5), QPoint(30, 25)});
    click("buttonGenFinal");
    // Zoomed by hand, so that a comparison that fitted the photo to the view again would show as
    // another scale.
    view->zoomAround(ViewScale(3, 1), QPoint(10, 10));
    const ViewScale zoom = view->viewScale();

    click("buttonCompare");
    auto *compare = window->findChild<CompareOverlay *>();
    QVERIFY(compare->isShown());
    QCOMPARE(view->currentDisplayMode(), int(WidgetImageView::DisplayFinal));
    QCOMPARE(view->viewScale(), zoom);
    // Marking waits while the divider has the mouse.
    QVERIFY(!markTool()->isActive());
    const QImage marks = markTool()->marks().copy();
    stroke({QPoint(40, 40), QPoint(50, 40)});
    COMPARE_IMAGES(markTool()->marks(), marks);

    // The damaged image is one click away, and so is the repaired one.
    click("buttonShowDamaged");
    QVERIFY(!compare->isShown());
    QCOMPARE(view->currentDisplayMode(), int(WidgetImageView::DisplayOutput));
    QVERIFY(markTool()->isActive());
    QTest::keyClick(window.get(), Qt::Key_R);
    QCOMPARE(view->currentDisplayMode(), int(WidgetImageView::DisplayFinal));
    QTest::keyClick(window.get(), Qt::Key_C);
    QVERIFY(compare->isShown());
    QCOMPARE(view->viewScale(), zoom);
}

void TestRestoreWindow::shouldAskBeforeLeavingAnUnsavedRepair_data()
{
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("leave"); // the answer, when asked
    QTest::addColumn<bool>("opened");

    QTest::newRow("unsaved, stay") << false << false << false;
    QTest::newRow("unsaved, leave") << false << true << true;
    QTest::newRow("saved: not asked") << true << false << true;
}

void TestRestoreWindow::shouldAskBeforeLeavingAnUnsavedRepair()
{
    QFETCH(bool, saved);
    QFETCH(bool, leave);
    QFETCH(bool, opened);
    openPhoto();
    stroke({QPoint(5, 5), QPoint(30, 25)});
    click("buttonGenFinal");
    if (saved) {
        // Queued first, because the click does not return until the file dialog is closed.
        answerNextFileDialog(dir->filePath(QStringLiteral("repaired.png")));
        click("buttonSaveFinal");
        QVERIFY(QFile::exists(dir->filePath(QStringLiteral("repaired.png"))));
    }
    const QString other = savePhoto(testPhoto(QSize(20, 16)), QStringLiteral("next.png"));
    QSharedPointer<QString> asked;
    if (!saved)
        asked = answerNextMessageBox(leave ? QMessageBox::Open : QMessageBox::Cancel);
    // The file dialog follows a question answered with Open, or no question at all; after Cancel
    // none is expected, so none is answered.
    if (opened)
        answerNextFileDialog(other);
    // The first tab's button is greyed out with its tab; this one is not.
    QVERIFY(!control<QWidget>(*window, "buttonOpenImage")->isEnabled());
    // Shortcuts reach the active window, which a closed dialog leaves none.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keySequence(window.get(), QKeySequence(QStringLiteral("Ctrl+O")));
    if (!saved)
        QVERIFY2(asked->contains(QStringLiteral("not saved")), qPrintable(*asked));
    QCOMPARE(generator->getOutputImage()->size(), opened ? QSize(20, 16) : QSize(64, 48));
}

void TestRestoreWindow::shouldOpenAFileDroppedOnTheWindow_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("one photo") << 1 << true;
    QTest::newRow("two files") << 2 << false;
}

void TestRestoreWindow::shouldOpenAFileDroppedOnTheWindow()
{
    QFETCH(int, files);
    QFETCH(bool, accepted);
    QList<QUrl> urls;
    for (int i = 0; i < files; ++i)
        urls << QUrl::fromLocalFile(savePhoto(testPhoto(QSize(40 + i, 30)), QStringLiteral("drop%1.png").arg(i)));
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    // Sent even when the enter event was refused, which a real drag would not do, so the window's
    // drop handling has to refuse two files by itself.
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    if (accepted) {
        QCOMPARE(generator->getOutputImage()->size(), QSize(40, 30));
        COMPARE_IMAGES(*generator->getOutputImage(), testPhoto(QSize(40, 30)));
    } else {
        QCOMPARE(generator->getOutputImage()->size(), QSize(800, 600));
    }
}

void TestRestoreWindow::shouldSaveRepairAsPngOrJpeg_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("format");

    // `typed` is what the file dialog is answered with, `written` the file that must exist
    // afterwards; a name without a suffix gets .png added.
    QTest::newRow("no suffix: PNG") << "repaired" << "repaired.png" << QByteArray("png");
    QTest::newRow(".png") << "repaired.png" << "repaired.png" << QByteArray("png");
    QTest::newRow(".jpg") << "repaired.jpg" << "repaired.jpg" << QByteArray("jpeg");
    QTest::newRow(".jpeg") << "repaired.jpeg" << "repaired.jpeg" << QByteArray("jpeg");
}

void TestRestoreWindow::shouldSaveRepairAsPngOrJpeg()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QByteArray, format);
    openPhoto();
    stroke({QPoint(5, 5), QPoint(30, 25)});
    click("buttonGenFinal");
    answerNextFileDialog(dir->filePath(typed));
    click("buttonSaveFinal");
    QFile file(dir->filePath(written));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (format == "png") {
        // The hex escape ends by itself at the P, which is no hex digit, so the literal is the
        // byte 0x89 followed by the letters PNG.
        QVERIFY(bytes.startsWith("\x89PNG"));
        // PNG loses nothing, so its pixels are compared. JPEG does lose some, so the other branch
        // compares bytes with a second encoding of the same image instead.
        COMPARE_IMAGES(QImage(dir->filePath(written)).convertToFormat(QImage::Format_ARGB32), *generator->getFinalImage());
    } else {
        QVERIFY(bytes.startsWith("\xFF\xD8"));
        // The bytes Qt's JPEG writer gives at quality 95.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        // Has to equal the quality the window saves with, or the bytes differ.
        writer.setQuality(95);
        QVERIFY(writer.write(*generator->getFinalImage()));
        QCOMPARE(bytes, buffer.data());
    }
}

void TestRestoreWindow::shouldNeverReplaceTheOpenedPhoto()
{
    openPhoto();
    QFile photo(photoFile);
    QVERIFY(photo.open(QIODevice::ReadOnly));
    const QByteArray original = photo.readAll();
    // Closed so that the window meets no open handle on the file, and so that it can be opened
    // again below.
    photo.close();
    stroke({QPoint(5, 5), QPoint(30, 25)});
    click("buttonGenFinal");
    // The dialog asks before it hands back a file that exists; the user
    // says yes, and the window must still refuse. Started before the file
    // dialog's own answerer, which says No, this one answers first.
    QTimer confirm;
    connect(&confirm, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    confirm.start(0);
    answerNextFileDialog(photoFile);
    click("buttonSaveFinal");
    // Stopped here so that it cannot say yes to a box raised by a later step.
    confirm.stop();
    QVERIFY2(statusText().contains(QStringLiteral("nothing was written")), qPrintable(statusText()));
    // Nor as a mask.
    window->saveMaskFile(photoFile);
    QVERIFY(photo.open(QIODevice::ReadOnly));
    QCOMPARE(photo.readAll(), original);
}

QStringList TestRestoreWindow::controlsOf() const
{
    QStringList values;
    for (const char *name : {"spinRadius", "spinSeed", "spinWidth", "spinHeight"})
        values << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(control<QSpinBox>(*window, name)->value());
    for (const char *name : {"comboShape", "comboRepair", "comboDistortion"})
        values << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(control<QComboBox>(*window, name)->currentIndex());
    for (const char *name : {"checkFillGaps", "checkConvergence", "buttonBrush", "buttonShowDamaged"})
        values << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(control<QAbstractButton>(*window, name)->isChecked());
    // A colon marks an enabled state and an equals sign a value, so checkConvergence and
    // buttonBrush can appear in both forms, as in "buttonBrush=1" and "buttonBrush:enabled".
    for (const char *name : {"tabStep1", "groupCovered", "buttonGenOutput", "checkConvergence", "groupDistortion",
                             "buttonApply", "frameFinal", "buttonSaveOutput", "buttonSaveFinal", "spinBack",
                             "buttonPreview", "buttonBrush", "buttonClearMarks", "buttonShowRepaired"})
        values << QStringLiteral("%1:%2").arg(QLatin1String(name), control<QWidget>(*window, name)->isEnabled()
                                                                       ? QStringLiteral("enabled")
                                                                       : QStringLiteral("disabled"));
    values << QStringLiteral("labelRadius=") + control<QLabel>(*window, "labelRadius")->text();
    values << QStringLiteral("display=%1").arg(control<WidgetImageView>(*window, "widgetImage")->currentDisplayMode());
    return values;
}

void TestRestoreWindow::setOwnRepairControls(int radius)
{
    control<QSpinBox>(*window, "spinRadius")->setValue(radius);
    // The last shape in the registry. shouldUndoOpeningAPhotoToTheStepBefore sets the shape, the
    // gaps and the repair method again on its own generator, so a change here has to be made there
    // too.
    control<QComboBox>(*window, "comboShape")->setCurrentIndex(ShapeRegistry::count() - 1);
    control<QCheckBox>(*window, "checkFillGaps")->setChecked(false);
    control<QCheckBox>(*window, "checkConvergence")->setChecked(true);
    control<QComboBox>(*window, "comboRepair")->setCurrentIndex(int(RepairMethod::FTransform));
}

void TestRestoreWindow::makePoints()
{
    control<QSpinBox>(*window, "spinWidth")->setValue(120);
    control<QSpinBox>(*window, "spinHeight")->setValue(90);
    control<QSpinBox>(*window, "spinInputPoints")->setValue(20);
    setOwnRepairControls(30);
    click("buttonGenInput");
    QCOMPARE(generator->getInputImage()->size(), QSize(120, 90));
}

void TestRestoreWindow::shouldUndoOpeningAPhotoToTheStepBefore_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("fixedSeed");

    QTest::newRow("the first step: points, no output") << "points" << false;
    QTest::newRow("the first step, the seed fixed") << "points" << true;
    QTest::newRow("an output of points") << "output" << false;
    QTest::newRow("an output with a pattern applied") << "applied" << false;
    QTest::newRow("another photo, its repair chosen and marked") << "photo" << false;
}

// Opening a photo sets the repair's controls to a photo's, the seed, the
// size and the step's controls, and takes up the brush; Undo brings back
// all of them as they were with the images, at whatever step the photo was
// opened, and Redo the photo's again.
void TestRestoreWindow::shouldUndoOpeningAPhotoToTheStepBefore()
{
    QFETCH(QString, before);
    QFETCH(bool, fixedSeed);
    control<QCheckBox>(*window, "checkFixedSeed")->setChecked(fixedSeed);
    if (before == QLatin1String("photo")) {
        openPhoto();
        // The radius is changed from the one the photo opened with, so undo has to restore the
        // user's choice rather than a photo's default settings.
        setOwnRepairControls(5);
        stroke({QPoint(5, 5), QPoint(30, 5)});
    } else {
        makePoints();
    }
    if (before == QLatin1String("output") || before == QLatin1String("applied"))
        click("buttonGenOutput");
    if (before == QLatin1String("applied")) {
        control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(1);
        control<QSpinBox>(*window, "spinOptionsX")->setValue(2);
        click("buttonApply");
    }
    const QStringList controls = controlsOf();
    const QImage input = generator->getInputImage()->copy();
    // At the points step there is no output image yet; a null QImage stands for that here and
    // after the undo, so an output that appears from nowhere fails the comparison.
    const QImage output = generator->getOutputImage() ? generator->getOutputImage()->copy() : QImage();
    const QImage marks = markTool()->marks().copy();
    const QList<InputPoint> points = *generator->getInputPoints();
    // Copied before the photo is opened, so that the end of this test can go on from the points as
    // they were.
    const ImageGenerator reference(*generator);

    QVERIFY(window->openImageFile(savePhoto(testPhoto(QSize(40, 30)), QStringLiteral("opened.png"))));
    const QStringList opened = controlsOf();
    QCOMPARE(control<QSpinBox>(*window, "spinRadius")->value(), RepairSettings::photo().radius);
    QCOMPARE(control<QComboBox>(*window, "comboRepair")->currentIndex(), int(RepairSettings::photo().method));
    QVERIFY(control<QAbstractButton>(*window, "buttonBrush")->isChecked());

    click("buttonUndo");
    QCOMPARE(statusText(), QStringLiteral("Undone: Open image."));
    QCOMPARE(controlsOf(), controls);
    COMPARE_IMAGES(*generator->getInputImage(), input);
    COMPARE_IMAGES(markTool()->marks(), marks);
    QCOMPARE(generator->getOutputImage() ? generator->getOutputImage()->copy() : QImage(), output);
    // The sizes are compared first, so that at(i) below stays in range.
    QCOMPARE(generator->getInputPoints()->size(), points.size());
    for (int i = 0; i < points.size(); ++i) {
        const InputPoint &point = generator->getInputPoints()->at(i);
        QCOMPARE(QVector<int>({point.x, point.y, point.red, point.green, point.blue}),
                 QVector<int>({points.at(i).x, points.at(i).y, points.at(i).red, points.at(i).green,
                               points.at(i).blue}));
    }

    QTest::keySequence(window.get(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    QCOMPARE(controlsOf(), opened);
    QCOMPARE(generator->getOutputImage()->size(), QSize(40, 30));
    QTest::keySequence(window.get(), QKeySequence(QStringLiteral("Ctrl+Z")));
    QCOMPARE(controlsOf(), controls);

    if (before != QLatin1String("points"))
        return;
    // The first step goes on from its points as if no photo had been
    // opened: the output is the one they make.
    click("buttonGenOutput");
    // Copied again because `reference` is const and the calls below change the generator. The
    // settings are the ones makePoints chose through the controls.
    ImageGenerator expected(reference);
    expected.setRadius(30);
    expected.setShape(ShapeRegistry::count() - 1);
    expected.setFillGaps(false);
    expected.setRepairMethod(int(RepairMethod::FTransform));
    QVERIFY(expected.computePixels(int(ImageRole::Input), true, nullptr));
    QVERIFY(expected.buildResultImage(int(ImageRole::Output), false, nullptr));
    COMPARE_IMAGES(*generator->getOutputImage(), *expected.getOutputImage());
}

void TestRestoreWindow::shouldRefuseToSaveARepairNotMadeYet_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("refused");

    QTest::newRow("a photo opened") << "opened" << true;
    QTest::newRow("a photo marked") << "marked" << true;
    QTest::newRow("a photo's repair undone") << "undone" << true;
    QTest::newRow("a photo repaired") << "repaired" << false;
    // The synthetic flow saves as it always has.
    QTest::newRow("an output of points with a pattern applied") << "synthetic" << false;
}

// Before its repair a photo's final image is undefined, all transparent:
// saving it is refused with a word on the status line, before any dialog.
void TestRestoreWindow::shouldRefuseToSaveARepairNotMadeYet()
{
    QFETCH(QString, before);
    QFETCH(bool, refused);
    if (before == QLatin1String("synthetic")) {
        makePoints();
        click("buttonGenOutput");
        control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(1);
        control<QSpinBox>(*window, "spinOptionsX")->setValue(2);
        click("buttonApply");
    } else {
        openPhoto();
    }
    // The starts build on each other: "marked" is a stroke, "repaired" a stroke and a repair,
    // "undone" the same with the repair taken back.
    if (before == QLatin1String("marked") || before == QLatin1String("undone") || before == QLatin1String("repaired"))
        stroke({QPoint(5, 5), QPoint(30, 25)});
    if (before == QLatin1String("undone") || before == QLatin1String("repaired"))
        click("buttonGenFinal");
    if (before == QLatin1String("undone"))
        click("buttonUndo");
    // With nothing marked the save button may be disabled; in the other rows it can be pressed, so
    // the refusal has to come from the save itself.
    QVERIFY(control<QWidget>(*window, "buttonSaveFinal")->isEnabled() || before == QLatin1String("opened"));

    // Any dialog that opens is noted and cancelled.
    bool asked = false;
    // Declared after `asked`, so the timer is destroyed before the flag its slot writes to.
    QTimer dialogs;
    connect(&dialogs, &QTimer::timeout, [&asked] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            asked = true;
            dialog->reject();
        }
    });
    dialogs.start(0);
    // Called directly, as a click on a disabled button would do nothing and the refusal would go
    // untested.
    window->saveFinalImage();
    dialogs.stop();
    // Exactly one of the two happens: a dialog without the message, or the message without a
    // dialog.
    QCOMPARE(asked, !refused);
    QCOMPARE(statusText().startsWith(QStringLiteral("There is no repaired image to save yet")), refused);
}

// Widgets need a QApplication, which this macro creates. The class is declared in a source file,
// so its moc output is included by hand.
QTEST_MAIN(TestRestoreWindow)
#include "tst_restorewindow.moc"
