/*
 * Drives the main window through its widgets and checks the result both in the controls and in the
 * generator behind it. Each test gets a new generator and window from init(); controls are looked
 * up by object name, set or clicked, and the images and points are then read from the generator.
 * Steps have to follow the window's own order: input, output, distortion, final, since a disabled
 * button ignores click(). Steps are waited for, so results can be read right after a click. File
 * dialogs are answered by a helper that has to be set up before the click that opens them.
 */
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSharedPointer>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "support/filedialoganswer.h"
#include "support/imagecompare.h"
#include "support/windowcontrols.h"
#include "generator/imagegenerator.h"
#include "app/mainwindow.h"
#include "app/steprunner.h"

namespace {

// "E"/"D" per control, in the column order of the state table.
const char *const stateControls[] = {
    "tabStep1", "groupCovered", "buttonGenOutput", "checkConvergence", "groupDistortion",
    "buttonApply", "frameFinal", "buttonSaveOutput", "buttonSaveFinal", "spinBack", "buttonPreview",
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldStartWithDefaultValues_data();
    void shouldStartWithDefaultValues();
    void shouldStartInSingleRgbModeWithFirstInputImage();
    void shouldWalkTheStateTableThroughEveryStep();
    void shouldKeepConvergenceChosenBeforeApply();

    void shouldMirrorDefaultRgbRangeIntoHsvAndSwatches();
    void shouldMarkInvertedRangeUntilEqualAgain_data();
    void shouldMarkInvertedRangeUntilEqualAgain();
    void shouldConvertHsvBoundsIntoRgbBoxes_data();
    void shouldConvertHsvBoundsIntoRgbBoxes();
    void shouldGiveGreyFromColourHueZero();
    void shouldSetRgbRangesFromPredefinedColour_data();
    void shouldSetRgbRangesFromPredefinedColour();
    void shouldDrawRandomColourFromLowerAndUpperHalves();

    void shouldReturnToAllWhenSelectorDialogIsCancelled();
    void shouldShowBaseNameOfChosenSelector();
    void shouldForceAllWhenPixelMovementIsTurnedOn();
    void shouldForceAllWhenOutputIsGenerated();

    void shouldAddBatchesOnTheCanvasOfTheLastGeneration();
    void shouldClearWithTheCachedSize();
    void shouldRegenerateWhenSizeEditIsFinished_data();
    void shouldRegenerateWhenSizeEditIsFinished();
    void shouldHideGridWhenRadiusChanges();
    void shouldKeepRadiusAtLeastOne();

    void shouldSaveImagesToTheChosenFiles_data();
    void shouldSaveImagesToTheChosenFiles();
    void shouldWriteNothingWhenSaveIsCancelled();
    void shouldSaveBareNameAsPng();
    void shouldRefuseCanvasTooLargeAndMarkSize_data();
    void shouldRefuseCanvasTooLargeAndMarkSize();

    void shouldRepeatEveryImageWithFixedSeed();
    void shouldDrawFreshSeedForEachCanvasByDefault();
    void shouldAddDifferentBatchesWithFixedSeed();

private:
    void useSmallCanvas();
    void generateOutput();
    void applyGrid();
    QString stateOf() const;

    // Created in init() and handed to the window; the tests use it to look at the images and
    // points that the window's actions produce.
    ImageGenerator *generator = nullptr;
    std::unique_ptr<MainWindow> window;
    // One folder for the whole run. init() empties it before each test, so file names may repeat
    // between tests.
    QTemporaryDir dir;
};

void TestMainWindow::init()
{
    // Each test starts in an empty folder: a failed one leaves no file that
    // the next one's save dialog would ask to replace.
    QVERIFY(QDir(dir.path()).removeRecursively() && QDir().mkpath(dir.path()));
    // A new pair for each test and each data row: the window generates its first image by itself,
    // so every row starts from the default state.
    generator = new ImageGenerator;
    window = std::make_unique<MainWindow>(generator);
    // These tests check each step's result right after its slot; every step
    // is waited for, as short ones are (tst_steprunner covers the rest).
    window->findChild<StepRunner *>()->setForegroundLimit(-1);
    window->show();
}

void TestMainWindow::cleanup()
{
    // The window goes first, as it works with the generator; the pointer is cleared afterwards so
    // that nothing here reaches for the old one.
    window.reset();
    generator = nullptr;
}

// Keeps the transform quick: the tests are about the window, not the engine.
void TestMainWindow::useSmallCanvas()
{
    // Setting the boxes from code does not generate anything; the click at the end takes all the
    // values at once. The result is a 120 x 90 canvas with 20 points.
    control<QSpinBox>(*window, "spinWidth")->setValue(120);
    control<QSpinBox>(*window, "spinHeight")->setValue(90);
    control<QSpinBox>(*window, "spinInputPoints")->setValue(20);
    control<QSpinBox>(*window, "spinRadius")->setValue(30);
    control<QPushButton>(*window, "buttonGenInput")->click();
}

// Needs an input image and an enabled button, which is the case from the start of a test until a
// distortion is applied. Since steps are waited for, the output image is ready on return.
void TestMainWindow::generateOutput()
{
    control<QPushButton>(*window, "buttonGenOutput")->click();
}

// Call it after generateOutput(): before that the distortion group is disabled and the click would
// do nothing. The distortion is chosen first because the Apply button stays disabled while "None"
// is selected.
void TestMainWindow::applyGrid()
{
    control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
    control<QSpinBox>(*window, "spinOptionsX")->setValue(3);
    control<QSpinBox>(*window, "spinOptionsY")->setValue(2);
    control<QPushButton>(*window, "buttonApply")->click();
}

// Builds one letter for each name in stateControls, in that order, so a whole state can be
// compared as one string. isEnabled() is also false where a parent is disabled, so a letter tells
// whether the user can reach the control. The names have to match the object names in the window.
QString TestMainWindow::stateOf() const
{
    QString state;
    for (const char *name : stateControls) {
        auto *widget = window->findChild<QWidget *>(QString::fromLatin1(name));
        state += widget->isEnabled() ? QLatin1Char('E') : QLatin1Char('D');
    }
    return state;
}

void TestMainWindow::shouldStartWithDefaultValues_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("value");

    QTest::newRow("points") << "spinInputPoints" << 50;
    QTest::newRow("width") << "spinWidth" << 800;
    QTest::newRow("height") << "spinHeight" << 600;
    QTest::newRow("radius") << "spinRadius" << 200;
    QTest::newRow("from red") << "spinFromRed" << 0;
    QTest::newRow("to red") << "spinToRed" << 255;
    QTest::newRow("to green") << "spinToGreen" << 255;
    QTest::newRow("to blue") << "spinToBlue" << 255;
    QTest::newRow("from hue") << "spinFromHue" << 0;
    // The HSV boxes follow the RGB range. Its upper bound is white, which has no hue and no
    // saturation, so both upper boxes show 0 and only the value is 255.
    QTest::newRow("to hue") << "spinToHue" << 0;
    QTest::newRow("to saturation") << "spinToSaturation" << 0;
    QTest::newRow("to value") << "spinToValue" << 255;
    QTest::newRow("background") << "spinBack" << 0;
}

void TestMainWindow::shouldStartWithDefaultValues()
{
    QFETCH(QString, box);
    QFETCH(int, value);

    QCOMPARE(control<QSpinBox>(*window, box.toLatin1().constData())->value(), value);
}

void TestMainWindow::shouldStartInSingleRgbModeWithFirstInputImage()
{
    QCOMPARE(window->windowTitle(), QStringLiteral("Morvex v2.0"));
    QCOMPARE(control<QComboBox>(*window, "comboMode")->currentIndex(), 0);
    // isHidden() tells whether the widget itself was hidden, whatever its parents do; isVisible()
    // would also be false on a tab that is not in front.
    QVERIFY(!control<QFrame>(*window, "frameOne")->isHidden());
    QVERIFY(control<QFrame>(*window, "frameComp")->isHidden());
    QVERIFY(control<QPushButton>(*window, "buttonRGB")->isChecked());
    QVERIFY(!control<QFrame>(*window, "frameRGB")->isHidden());
    QVERIFY(control<QFrame>(*window, "frameHSV")->isHidden());
    QVERIFY(control<QRadioButton>(*window, "radioAll")->isChecked());
    QCOMPARE(control<QLabel>(*window, "labelSelector")->text(), QStringLiteral("None"));
    // The starting state: the input controls and the output button are enabled, while the
    // distortion, final and save controls are not.
    QCOMPARE(stateOf(), QStringLiteral("EEEEDDDDDEE"));

    // Nothing was clicked, so this image and its 50 points were made while the window started.
    QVERIFY(generator->getInputImage());
    QCOMPARE(generator->getInputImage()->size(), QSize(800, 600));
    QCOMPARE(generator->getInputPoints()->size(), 50);
}

void TestMainWindow::shouldWalkTheStateTableThroughEveryStep()
{
    auto *comboDistortion = control<QComboBox>(*window, "comboDistortion");
    auto *groupNone = control<QGroupBox>(*window, "groupNone");
    auto *groupOptions = control<QGroupBox>(*window, "groupOptions");
    useSmallCanvas();
    QCOMPARE(stateOf(), QStringLiteral("EEEEDDDDDEE"));

    generateOutput();
    // With an output image the input tab is closed, and the distortion group and "save output"
    // open up. Apply stays off because the distortion is still "None". The output may be generated
    // again, as its button and the convergence box stay enabled.
    QCOMPARE(stateOf(), QStringLiteral("DDEEEDDEDDD"));
    QVERIFY(!groupNone->isHidden());
    QVERIFY(groupOptions->isHidden());

    comboDistortion->setCurrentIndex(int(Distortion::Grid));
    // Only the sixth letter changes: choosing a distortion enables Apply.
    QCOMPARE(stateOf(), QStringLiteral("DDEEEEDEDDD"));
    QVERIFY(groupNone->isHidden());
    QVERIFY(!groupOptions->isHidden());

    comboDistortion->setCurrentIndex(int(Distortion::None));
    QCOMPARE(stateOf(), QStringLiteral("DDEEEDDEDDD"));
    comboDistortion->setCurrentIndex(int(Distortion::Grid));

    control<QSpinBox>(*window, "spinOptionsX")->setValue(2);
    control<QPushButton>(*window, "buttonApply")->click();
    // Applying a distortion closes the output step (third and fourth letters) and opens the final
    // step. "Save final" is already enabled here, before the button for the final image is
    // clicked.
    QCOMPARE(stateOf(), QStringLiteral("DDDDEEEEEDD"));

    control<QPushButton>(*window, "buttonGenFinal")->click();
    QCOMPARE(stateOf(), QStringLiteral("DDDDEEEEEDD"));
    QCOMPARE(generator->getFinalImage()->size(), QSize(120, 90));

    // "None" after a final: no new final until a distortion is applied again,
    // but the final already made can still be saved.
    comboDistortion->setCurrentIndex(int(Distortion::None));
    QCOMPARE(stateOf(), QStringLiteral("DDDDEDDEEDD"));

    // Another distortion is chosen first so that Restart has a selection to put back to "None".
    comboDistortion->setCurrentIndex(int(Distortion::Lines));
    control<QPushButton>(*window, "buttonRestart")->click();
    QCOMPARE(stateOf(), QStringLiteral("EEEEDDDDDEE"));
    QCOMPARE(comboDistortion->currentIndex(), 0);
    QVERIFY(!groupNone->isHidden());
    QVERIFY(groupOptions->isHidden());
    // Restart brings back the default 800 x 600 and 50 points in place of the small canvas, and
    // generates a new input image from them.
    QCOMPARE(control<QSpinBox>(*window, "spinWidth")->value(), 800);
    QCOMPARE(generator->getInputImage()->size(), QSize(800, 600));
    QCOMPARE(generator->getInputPoints()->size(), 50);
}

void TestMainWindow::shouldKeepConvergenceChosenBeforeApply()
{
    useSmallCanvas();
    auto *convergence = control<QCheckBox>(*window, "checkConvergence");
    convergence->setChecked(true);
    generateOutput();
    // Applying disables the convergence box; the test makes sure that its tick survives this.
    applyGrid();

    QVERIFY(!convergence->isEnabled());
    QVERIFY(convergence->isChecked());
}

void TestMainWindow::shouldMirrorDefaultRgbRangeIntoHsvAndSwatches()
{
    auto *fromSwatch = control<QLabel>(*window, "labelFromHSV");
    auto *toSwatch = control<QLabel>(*window, "labelToHSV");

    // Called directly because no box has changed, so no signal would trigger the update.
    window->colorChanged();

    QCOMPARE(control<QSpinBox>(*window, "spinFromValue")->value(), 0);
    QCOMPARE(control<QSpinBox>(*window, "spinToValue")->value(), 255);
    QCOMPARE(control<QSpinBox>(*window, "spinToSaturation")->value(), 0);
    QCOMPARE(fromSwatch->palette().color(fromSwatch->backgroundRole()), QColor(Qt::black));
    // The text colour has to contrast with the swatch: white on black here, black on white for the
    // upper bound.
    QCOMPARE(fromSwatch->palette().color(fromSwatch->foregroundRole()), QColor(Qt::white));
    QCOMPARE(toSwatch->palette().color(toSwatch->backgroundRole()), QColor(Qt::white));
    QCOMPARE(toSwatch->palette().color(toSwatch->foregroundRole()), QColor(Qt::black));
    // An empty style sheet means no error mark: the default range is not inverted in either model.
    QVERIFY(control<QPushButton>(*window, "buttonRGB")->styleSheet().isEmpty());
    QVERIFY(control<QPushButton>(*window, "buttonHSV")->styleSheet().isEmpty());
}

void TestMainWindow::shouldMarkInvertedRangeUntilEqualAgain_data()
{
    QTest::addColumn<bool>("hsvModel");
    QTest::addColumn<QString>("fromBox");
    QTest::addColumn<QString>("toBox");
    QTest::addColumn<QString>("markedButton");

    QTest::newRow("green in RGB") << false << "spinFromGreen" << "spinToGreen" << "buttonRGB";
    QTest::newRow("blue in RGB") << false << "spinFromBlue" << "spinToBlue" << "buttonRGB";
    // The mark belongs on the button of the model being edited, so the HSV rows switch to that
    // model first and look at the other button.
    QTest::newRow("value in HSV") << true << "spinFromValue" << "spinToValue" << "buttonHSV";
    QTest::newRow("saturation in HSV") << true << "spinFromSaturation" << "spinToSaturation" << "buttonHSV";
}

void TestMainWindow::shouldMarkInvertedRangeUntilEqualAgain()
{
    QFETCH(bool, hsvModel);
    QFETCH(QString, fromBox);
    QFETCH(QString, toBox);
    QFETCH(QString, markedButton);
    if (hsvModel)
        control<QPushButton>(*window, "buttonHSV")->click();
    auto *from = control<QSpinBox>(*window, fromBox.toLatin1().constData());
    auto *to = control<QSpinBox>(*window, toBox.toLatin1().constData());
    auto *button = control<QPushButton>(*window, markedButton.toLatin1().constData());
    // The upper bound is fixed at 100, so the two values below lie on either side of the limit:
    // 101 to 100 is inverted and marked, 100 to 100 is a valid range of one value.
    to->setValue(100);

    from->setValue(101);
    QCOMPARE(button->styleSheet(), QStringLiteral("background-color: rgb(200,0,0);"));

    from->setValue(100);
    QVERIFY(button->styleSheet().isEmpty());
}

void TestMainWindow::shouldConvertHsvBoundsIntoRgbBoxes_data()
{
    QTest::addColumn<int>("hue");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");

    // At full saturation and value, hue 300 is red and blue without green. Hue 0 gives pure red
    // here; it stands for grey only when the saturation is 0.
    QTest::newRow("magenta") << 300 << 255 << 0 << 255;
    QTest::newRow("green") << 120 << 0 << 255 << 0;
    QTest::newRow("red") << 0 << 255 << 0 << 0;
}

void TestMainWindow::shouldConvertHsvBoundsIntoRgbBoxes()
{
    QFETCH(int, hue);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    control<QPushButton>(*window, "buttonHSV")->click();
    QVERIFY(!control<QFrame>(*window, "frameHSV")->isHidden());
    QVERIFY(control<QFrame>(*window, "frameRGB")->isHidden());

    // The order matters: the saturation is still 0 when the hue is set, so the colour is white for
    // a moment. Were the RGB boxes converted back at that point, the hue would drop to 0, and the
    // magenta row would end as red, 255, 0, 0.
    control<QSpinBox>(*window, "spinToHue")->setValue(hue);
    control<QSpinBox>(*window, "spinToSaturation")->setValue(255);
    control<QSpinBox>(*window, "spinToValue")->setValue(255);

    QCOMPARE(control<QSpinBox>(*window, "spinToRed")->value(), red);
    QCOMPARE(control<QSpinBox>(*window, "spinToGreen")->value(), green);
    QCOMPARE(control<QSpinBox>(*window, "spinToBlue")->value(), blue);
    auto *toSwatch = control<QLabel>(*window, "labelToHSV");
    QCOMPARE(toSwatch->palette().color(toSwatch->backgroundRole()).rgb(), qRgb(red, green, blue));
}

void TestMainWindow::shouldGiveGreyFromColourHueZero()
{
    auto *fromHue = control<QSpinBox>(*window, "spinFromHue");
    control<QSpinBox>(*window, "spinFromGreen")->setValue(200);
    // (0, 200, 0) is pure green, hue 120. This puts a hue in the box that grey then has to remove.
    QCOMPARE(fromHue->value(), 120);

    control<QSpinBox>(*window, "spinFromRed")->setValue(200);
    control<QSpinBox>(*window, "spinFromBlue")->setValue(200);

    // Red turns the colour yellow, hue 60, and blue makes it (200, 200, 200). Grey has no hue, and
    // QColor reports -1 for it, so the box has to show 0 and not the 60 left from the step before.
    QCOMPARE(fromHue->value(), 0);
    QCOMPARE(control<QSpinBox>(*window, "spinFromSaturation")->value(), 0);
    QCOMPARE(control<QSpinBox>(*window, "spinFromValue")->value(), 200);
}

void TestMainWindow::shouldSetRgbRangesFromPredefinedColour_data()
{
    QTest::addColumn<int>("index");
    // The bounds come in pairs, from and to, for red, green and blue, in the order of the box
    // names in the test.
    QTest::addColumn<QList<int>>("bounds");

    QTest::newRow("Black") << 1 << QList<int>{0, 0, 0, 0, 0, 0};
    // Blue, green and red open one channel from 0 to 255 and hold the others at 0, while black and
    // white are ranges of a single colour.
    QTest::newRow("Blue") << 2 << QList<int>{0, 0, 0, 0, 0, 255};
    QTest::newRow("Green") << 3 << QList<int>{0, 0, 0, 255, 0, 0};
    QTest::newRow("Red") << 4 << QList<int>{0, 255, 0, 0, 0, 0};
    QTest::newRow("White") << 5 << QList<int>{255, 255, 255, 255, 255, 255};
}

void TestMainWindow::shouldSetRgbRangesFromPredefinedColour()
{
    QFETCH(int, index);
    QFETCH(QList<int>, bounds);
    const char *const boxes[] = {"spinFromRed", "spinToRed", "spinFromGreen",
                                 "spinToGreen", "spinFromBlue", "spinToBlue"};
    // Starts in the HSV model, so that the test also sees the choice of a colour switch back to
    // RGB.
    control<QPushButton>(*window, "buttonHSV")->click();
    auto *comboColor = control<QComboBox>(*window, "comboColor");

    comboColor->setCurrentIndex(index);
    QVERIFY(control<QPushButton>(*window, "buttonRGB")->isChecked());
    QVERIFY(!control<QFrame>(*window, "frameRGB")->isHidden());
    QVERIFY(control<QFrame>(*window, "frameHSV")->isHidden());
    for (int i = 0; i < 6; ++i)
        QCOMPARE(control<QSpinBox>(*window, boxes[i])->value(), bounds.at(i));

    // The first entry stands for no predefined colour: going back to it leaves the ranges as they
    // are.
    comboColor->setCurrentIndex(0);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(control<QSpinBox>(*window, boxes[i])->value(), bounds.at(i));
}

void TestMainWindow::shouldDrawRandomColourFromLowerAndUpperHalves()
{
    // A predefined colour and the HSV model are chosen first, so the random draw has both to
    // reset.
    control<QComboBox>(*window, "comboColor")->setCurrentIndex(4);
    control<QPushButton>(*window, "buttonHSV")->click();

    control<QPushButton>(*window, "buttonRandomColor")->click();

    QCOMPARE(control<QComboBox>(*window, "comboColor")->currentIndex(), 0);
    QVERIFY(control<QPushButton>(*window, "buttonRGB")->isChecked());
    // The values are random, so only their limits can be checked. Lower bounds come from 0 to 127
    // and upper ones from 128 to 255; a range can therefore never be inverted, and the button
    // stays unmarked at the end.
    for (const char *name : {"spinFromRed", "spinFromGreen", "spinFromBlue"}) {
        const int value = control<QSpinBox>(*window, name)->value();
        QVERIFY2(value >= 0 && value <= 127, name);
    }
    for (const char *name : {"spinToRed", "spinToGreen", "spinToBlue"}) {
        const int value = control<QSpinBox>(*window, name)->value();
        QVERIFY2(value >= 128 && value <= 255, name);
    }
    QVERIFY(control<QPushButton>(*window, "buttonRGB")->styleSheet().isEmpty());
}

void TestMainWindow::shouldReturnToAllWhenSelectorDialogIsCancelled()
{
    // The answer has to be arranged before the click, because the click returns only once the
    // dialog has closed. An empty string stands for Cancel, and the caption can be read after the
    // click.
    const auto caption = answerNextFileDialog(QString());
    control<QRadioButton>(*window, "radioPartial")->click();

    QCOMPARE(*caption, QStringLiteral("Select selector"));
    QVERIFY(control<QRadioButton>(*window, "radioAll")->isChecked());
    QCOMPARE(control<QLabel>(*window, "labelSelector")->text(), QStringLiteral("None"));
}

void TestMainWindow::shouldShowBaseNameOfChosenSelector()
{
    const QString selector = dir.filePath(QStringLiteral("regions.png"));
    QImage regions(40, 30, QImage::Format_ARGB32);
    regions.fill(Qt::white);
    QVERIFY(regions.save(selector));
    // Pixel movement is turned on first because it and a selector exclude each other: choosing a
    // file has to turn it off again.
    control<QCheckBox>(*window, "checkMovement")->setChecked(true);

    answerNextFileDialog(selector);
    control<QRadioButton>(*window, "radioPartial")->click();

    QVERIFY(control<QRadioButton>(*window, "radioPartial")->isChecked());
    QCOMPARE(control<QLabel>(*window, "labelSelector")->text(), QStringLiteral("regions.png"));
    QVERIFY(!control<QCheckBox>(*window, "checkMovement")->isChecked());
}

void TestMainWindow::shouldForceAllWhenPixelMovementIsTurnedOn()
{
    const QString selector = dir.filePath(QStringLiteral("movement.png"));
    // Only the name and a readable file matter for this test, so the pixels are not filled.
    QVERIFY(QImage(10, 10, QImage::Format_ARGB32).save(selector));
    answerNextFileDialog(selector);
    control<QRadioButton>(*window, "radioPartial")->click();
    // Makes sure the selector was accepted. Otherwise "All" would still be selected and the checks
    // at the end would pass without the tick having done anything.
    QVERIFY(control<QRadioButton>(*window, "radioPartial")->isChecked());

    control<QCheckBox>(*window, "checkMovement")->setChecked(true);

    QVERIFY(control<QRadioButton>(*window, "radioAll")->isChecked());
    QCOMPARE(control<QLabel>(*window, "labelSelector")->text(), QStringLiteral("None"));
}

void TestMainWindow::shouldForceAllWhenOutputIsGenerated()
{
    useSmallCanvas();
    // The selector is chosen after the small canvas is made and before the output is generated, so
    // only the output step can be what resets it.
    const QString selector = dir.filePath(QStringLiteral("output.png"));
    QVERIFY(QImage(10, 10, QImage::Format_ARGB32).save(selector));
    answerNextFileDialog(selector);
    control<QRadioButton>(*window, "radioPartial")->click();
    QVERIFY(control<QRadioButton>(*window, "radioPartial")->isChecked());

    generateOutput();

    QVERIFY(control<QRadioButton>(*window, "radioAll")->isChecked());
    QCOMPARE(control<QLabel>(*window, "labelSelector")->text(), QStringLiteral("None"));
    // The group is closed too, so a new selector cannot be chosen once the output exists.
    QVERIFY(!control<QGroupBox>(*window, "groupCovered")->isEnabled());
}

void TestMainWindow::shouldAddBatchesOnTheCanvasOfTheLastGeneration()
{
    control<QComboBox>(*window, "comboMode")->setCurrentIndex(1);
    QVERIFY(!control<QFrame>(*window, "frameComp")->isHidden());
    QVERIFY(control<QFrame>(*window, "frameOne")->isHidden());
    // The width box no longer matches the canvas. Adding a batch must ignore it and draw on the
    // 800 x 600 image that is there.
    control<QSpinBox>(*window, "spinWidth")->setValue(300);
    control<QSpinBox>(*window, "spinInputPoints")->setValue(30);
    QImage *canvas = generator->getInputImage();

    control<QPushButton>(*window, "buttonAdd")->click();

    // 50 points from the start plus a batch of 30. The same pointer below shows that the canvas
    // was added to and not replaced.
    QCOMPARE(generator->getInputPoints()->size(), 80);
    QCOMPARE(generator->getInputImage(), canvas);
    QCOMPARE(canvas->size(), QSize(800, 600));
    // Reading the alpha at each point shows that points of both batches lie on the canvas and were
    // drawn.
    for (const InputPoint &point : *generator->getInputPoints())
        QCOMPARE(qAlpha(canvas->pixel(point.x, point.y)), 255);
}

void TestMainWindow::shouldClearWithTheCachedSize()
{
    control<QComboBox>(*window, "comboMode")->setCurrentIndex(1);
    // "Add" stores the size the boxes show at this moment, 800 x 600. The smaller values set
    // afterwards must not reach "Clear".
    control<QPushButton>(*window, "buttonAdd")->click();
    control<QSpinBox>(*window, "spinWidth")->setValue(300);
    control<QSpinBox>(*window, "spinHeight")->setValue(200);

    control<QPushButton>(*window, "buttonClear")->click();

    QCOMPARE(generator->getInputPoints()->size(), 0);
    QCOMPARE(generator->getInputImage()->size(), QSize(800, 600));
}

void TestMainWindow::shouldRegenerateWhenSizeEditIsFinished_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("size");

    QTest::newRow("width, Single") << "spinWidth" << 0 << QSize(320, 600);
    QTest::newRow("height, Single") << "spinHeight" << 0 << QSize(800, 320);
    QTest::newRow("width, Composition") << "spinWidth" << 1 << QSize(320, 600);
}

void TestMainWindow::shouldRegenerateWhenSizeEditIsFinished()
{
    QFETCH(QString, box);
    QFETCH(int, mode);
    QFETCH(QSize, size);
    control<QComboBox>(*window, "comboMode")->setCurrentIndex(mode);
    // Generates once in the chosen mode. In Composition this adds 50 points to the 50 from the
    // start, so the canvas holds 100 before the size is edited.
    control<QPushButton>(*window, mode == 0 ? "buttonGenInput" : "buttonAdd")->click();
    auto *spin = control<QSpinBox>(*window, box.toLatin1().constData());

    // Selects the old number so that the typed digits replace it instead of being added to it.
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("320"));
    // Typing passes through 3 and 32. The canvas must not follow each digit, only the Return key
    // that finishes the edit.
    QCOMPARE(generator->getInputImage()->size(), QSize(800, 600));
    QTest::keyClick(spin, Qt::Key_Return);

    QCOMPARE(generator->getInputImage()->size(), size);
    // One fresh batch in either mode; in Composition the 100 points from before are gone.
    QCOMPARE(generator->getInputPoints()->size(), 50);
}

void TestMainWindow::shouldHideGridWhenRadiusChanges()
{
    auto *grid = control<QCheckBox>(*window, "checkBasicGrid");
    grid->setChecked(true);

    // The value has to differ from the default of 200, or the box would not report a change.
    control<QSpinBox>(*window, "spinRadius")->setValue(120);

    QVERIFY(!grid->isChecked());
}

void TestMainWindow::shouldSaveImagesToTheChosenFiles_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("final");
    QTest::addColumn<QString>("caption");

    QTest::newRow("output") << "buttonSaveOutput" << false << "Save output image";
    QTest::newRow("final") << "buttonSaveFinal" << true << "Save final image";
}

void TestMainWindow::shouldSaveImagesToTheChosenFiles()
{
    QFETCH(QString, button);
    QFETCH(bool, final);
    QFETCH(QString, caption);
    useSmallCanvas();
    generateOutput();
    applyGrid();
    // Both rows make the final image, also the one that saves the output, so saving the wrong one
    // of the two would show in the comparison.
    control<QPushButton>(*window, "buttonGenFinal")->click();
    const QString fileName = dir.filePath(button + QStringLiteral(".png"));

    const auto dialogCaption = answerNextFileDialog(fileName);
    control<QPushButton>(*window, button.toLatin1().constData())->click();

    QCOMPARE(*dialogCaption, caption);
    // Naming the format makes the load fail unless the content really is PNG, whatever the suffix
    // says.
    QImage saved(fileName, "PNG");
    QVERIFY2(!saved.isNull(), qPrintable(fileName));
    const QImage *expected = final ? generator->getFinalImage() : generator->getOutputImage();
    QCOMPARE(saved.convertToFormat(QImage::Format_ARGB32), *expected);
}

void TestMainWindow::shouldWriteNothingWhenSaveIsCancelled()
{
    useSmallCanvas();
    generateOutput();
    // Compares the folder before and after, so the test does not depend on what it holds.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);

    answerNextFileDialog(QString());
    control<QPushButton>(*window, "buttonSaveOutput")->click();

    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
}

void TestMainWindow::shouldKeepRadiusAtLeastOne()
{
    // A radius of 0 has no grid of nodes to reconstruct on; the box stops at 1.
    useSmallCanvas();
    auto *radius = control<QSpinBox>(*window, "spinRadius");
    // Two ways into the box: setValue() is held to the minimum at once, while a typed 0 is
    // corrected when Return finishes the edit.
    radius->setValue(0);
    QCOMPARE(radius->value(), 1);
    radius->selectAll();
    QTest::keyClicks(radius, QStringLiteral("0"));
    QTest::keyClick(radius, Qt::Key_Return);
    QCOMPARE(radius->value(), 1);

    generateOutput();
    // At radius 1 the grid is as fine as it can get; showing it must leave the output at its full
    // size.
    control<QCheckBox>(*window, "checkBasicGrid")->setChecked(true);
    QCOMPARE(generator->getOutputImage()->size(), QSize(120, 90));
    const QImage *input = generator->getInputImage();
    const QImage *output = generator->getOutputImage();
    for (const InputPoint &point : *generator->getInputPoints()) {
        // At radius 1 with convergence off, a point keeps its colour where
        // its right, lower and lower-right neighbours are points too, and
        // the output is white elsewhere: never anything in between.
        const QRgb out = output->pixel(point.x, point.y);
        QVERIFY(out == input->pixel(point.x, point.y) || out == 0xFFFFFFFF);
    }
}

void TestMainWindow::shouldSaveBareNameAsPng()
{
    useSmallCanvas();
    generateOutput();

    // A folder of its own, so that the listing below holds nothing but what this save wrote.
    QTemporaryDir saveDir;
    answerNextFileDialog(saveDir.filePath(QStringLiteral("bare")));
    control<QPushButton>(*window, "buttonSaveOutput")->click();

    // The exact list shows that the suffix was added and that no second file was left under the
    // bare name.
    QCOMPARE(QDir(saveDir.path()).entryList(QDir::Files), QStringList{ "bare.png" });
    const QImage saved(saveDir.filePath(QStringLiteral("bare.png")), "PNG");
    QCOMPARE(saved.convertToFormat(QImage::Format_ARGB32), *generator->getOutputImage());
}

void TestMainWindow::shouldRefuseCanvasTooLargeAndMarkSize_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("Single, Generate points") << 0;
    QTest::newRow("Composition, Clear") << 1;
}

void TestMainWindow::shouldRefuseCanvasTooLargeAndMarkSize()
{
    QFETCH(int, mode);
    const QString errorMark = QStringLiteral("background-color: rgb(200,0,0);");
    useSmallCanvas();
    control<QComboBox>(*window, "comboMode")->setCurrentIndex(mode);
    QImage *canvas = generator->getInputImage();
    const QImage before = canvas->copy();
    auto *width = control<QSpinBox>(*window, "spinWidth");
    auto *height = control<QSpinBox>(*window, "spinHeight");

    // Still no request: the boxes are only filled in. At four bytes a pixel this canvas would need
    // 10000000000 bytes for a single image.
    width->setValue(50000);
    height->setValue(50000);
    if (mode == 0) {
        control<QPushButton>(*window, "buttonGenInput")->click();
    } else {
        // "Add" caches the boxes' size; "Clear" then asks for that canvas.
        control<QPushButton>(*window, "buttonAdd")->click();
        control<QPushButton>(*window, "buttonClear")->click();
    }

    // Both boxes are marked, as the refusal concerns the product of the two sides and not one of
    // them.
    QCOMPARE(width->styleSheet(), errorMark);
    QCOMPARE(height->styleSheet(), errorMark);
    QCOMPARE(generator->getInputImage(), canvas);
    QCOMPARE(canvas->size(), QSize(120, 90));
    // In Composition "Add" has drawn another batch on the canvas before "Clear" was refused, so
    // only Single can expect the same pixels.
    if (mode == 0)
        QCOMPARE(*canvas, before);

    // The canvas that stayed goes through the later steps.
    generateOutput();
    applyGrid();
    control<QPushButton>(*window, "buttonGenFinal")->click();
    QCOMPARE(generator->getFinalImage()->size(), QSize(120, 90));

    // Restart puts the default size back, which fits, so the marks have to go with the refused
    // values.
    control<QPushButton>(*window, "buttonRestart")->click();
    QCOMPARE(width->styleSheet(), QString());
    QCOMPARE(height->styleSheet(), QString());
    QCOMPARE(generator->getInputImage()->size(), QSize(800, 600));
}

void TestMainWindow::shouldRepeatEveryImageWithFixedSeed()
{
    control<QCheckBox>(*window, "checkFixedSeed")->setChecked(true);
    QVERIFY(control<QSpinBox>(*window, "spinSeed")->isEnabled());
    control<QSpinBox>(*window, "spinSeed")->setValue(4711);

    // Two runs of input, output and final image.
    QImage images[2][3];
    for (auto &run : images) {
        // Restart leads the second run back from the final step to the first. The fixed seed has
        // to survive it, which the label check shows.
        control<QPushButton>(*window, "buttonRestart")->click();
        useSmallCanvas();
        QCOMPARE(control<QLabel>(*window, "labelSeed")->text(), QStringLiteral("Seed: 4711"));
        generateOutput();
        applyGrid();
        control<QPushButton>(*window, "buttonGenFinal")->click();
        // Copies are needed, because the next run replaces or redraws the generator's images.
        run[0] = generator->getInputImage()->copy();
        run[1] = generator->getOutputImage()->copy();
        run[2] = generator->getFinalImage()->copy();
    }
    for (int i = 0; i < 3; ++i)
        COMPARE_IMAGES(images[1][i], images[0][i]);
    // Guards the comparison above: if the distortion changed nothing, the final images would be
    // equal without proving anything.
    QVERIFY(images[0][2] != images[0][1]);
    QCOMPARE(control<QSpinBox>(*window, "spinSeed")->value(), 4711);
}

void TestMainWindow::shouldDrawFreshSeedForEachCanvasByDefault()
{
    QVERIFY(!control<QCheckBox>(*window, "checkFixedSeed")->isChecked());
    QVERIFY(!control<QSpinBox>(*window, "spinSeed")->isEnabled());
    QVERIFY(!control<QPushButton>(*window, "buttonNewSeed")->isEnabled());

    useSmallCanvas();
    // The box is disabled but still shows the seed in use, so the user can note it and fix it
    // later.
    const int first = control<QSpinBox>(*window, "spinSeed")->value();
    const QImage firstImage = generator->getInputImage()->copy();
    QCOMPARE(control<QLabel>(*window, "labelSeed")->text(), QStringLiteral("Seed: %1").arg(first));
    // Nothing is changed between the two clicks, so a different image can only come from a
    // different seed.
    control<QPushButton>(*window, "buttonGenInput")->click();
    const int second = control<QSpinBox>(*window, "spinSeed")->value();
    QVERIFY(second != first);
    QVERIFY(*generator->getInputImage() != firstImage);
    QCOMPARE(control<QLabel>(*window, "labelSeed")->text(), QStringLiteral("Seed: %1").arg(second));
}

void TestMainWindow::shouldAddDifferentBatchesWithFixedSeed()
{
    control<QCheckBox>(*window, "checkFixedSeed")->setChecked(true);
    control<QSpinBox>(*window, "spinSeed")->setValue(12);
    control<QComboBox>(*window, "comboMode")->setCurrentIndex(1);
    control<QSpinBox>(*window, "spinInputPoints")->setValue(30);
    // Removes the points from the start, so the list holds just the two batches added next, one
    // after the other.
    control<QPushButton>(*window, "buttonClear")->click();
    control<QPushButton>(*window, "buttonAdd")->click();
    control<QPushButton>(*window, "buttonAdd")->click();

    const QList<InputPoint> points = *generator->getInputPoints();
    QCOMPARE(points.size(), 60);
    bool differ = false;
    // Compares point i of the first batch with point 30 + i of the second. Were the seed applied
    // anew for each batch, all 30 pairs would be equal; one differing coordinate is enough to rule
    // that out.
    for (int i = 0; i < 30; ++i)
        differ = differ || points[i].x != points[30 + i].x || points[i].y != points[30 + i].y;
    QVERIFY(differ);
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
