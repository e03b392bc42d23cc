/*
 * Drives the main window through its real controls, found by object name, and checks the photo
 * features: opening a photo to repair, sampling point colours from one, and repairing after a
 * distortion. For each test and data row init() builds a fresh window around a new generator, and
 * cleanup() destroys the window. A typical test saves a small computed image to the temporary
 * folder, opens it through the window, sets boxes and clicks buttons in the order a user would,
 * then compares the generator's images and figures with what the window displays. Enabled controls
 * are summed up as a string of E and D letters, so one comparison covers the state of the whole
 * window. The order of steps matters throughout, because opening a photo or asking for a new image
 * resets the boxes.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <sys/types.h>

#include "support/filedialoganswer.h"
#include "support/imagecompare.h"
#include "support/windowcontrols.h"
#include "app/mainwindow.h"
#include "app/steprunner.h"
#include "generator/imagegenerator.h"
#include "transform/shaperegistry.h"
#include "view/widgetimageview.h"

namespace {

// "E"/"D" per control, in the column order of the window's state table.
const char *const stateControls[] = {
    "tabStep1", "groupCovered", "buttonGenOutput", "checkConvergence", "groupDistortion",
    "buttonApply", "frameFinal", "buttonSaveOutput", "buttonSaveFinal", "spinBack", "buttonPreview",
};

// Every pixel depends on its position, so a shifted, flipped or cropped image fails a comparison.
// At (40, 30) red is 280 % 256 = 24, green 330 % 256 = 74 and blue 130. Red first reaches 255 at x
// = 73, so a pattern up to 73 pixels wide contains no pure white, the colour written for undefined
// pixels.
QImage patternImage(int width, int height)
{
    // The image starts with undefined contents; the loops write each pixel, and qRgb() makes it
    // opaque.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(7 * x % 256, 11 * y % 256, (x + 3 * y) % 256));
    }
    return image;
}

// One colour makes results predictable by hand: a repair that works gives the same constant back,
// and the error of a white pixel is the same everywhere.
QImage uniformImage(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

// Qt Test runs the private slots in order of declaration, apart from init(), cleanup() and the
// _data functions. A test with a _data function runs once per row of its table, with init() and
// cleanup() around each row, so rows share no window state.
class TestPhotoWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldOpenPhotoAsOutputToRepair_data();
    void shouldOpenPhotoAsOutputToRepair();
    void shouldRefusePhotoAndChangeNothing_data();
    void shouldRefusePhotoAndChangeNothing();
    void shouldOpenPhotoChosenInTheDialog();
    void shouldStartOverFromOpenedPhotoWithNewImage();
    void shouldShowSizeOfPhotoBeyondTheBoxesLimit_data();
    void shouldShowSizeOfPhotoBeyondTheBoxesLimit();

    void shouldSamplePointColoursFromChosenPhoto();
    void shouldUntickSamplingWhenDialogIsCancelled();
    void shouldKeepSamplingWhenAnotherPhotoIsRefused();
    void shouldShowPsnrOfOutputAgainstSampledPhoto();

    void shouldOfferEveryShapeOfTheEngine();
    void shouldHandShapeAndFillGapsToTheGenerator_data();
    void shouldHandShapeAndFillGapsToTheGenerator();
    void shouldShowQualityOfFinalImage_data();
    void shouldShowQualityOfFinalImage();

    void shouldOfferRepairMethodForOpenedPhotoOnly_data();
    void shouldOfferRepairMethodForOpenedPhotoOnly();
    void shouldRepairPhotoWithTheMethodTheControlsShow_data();
    void shouldRepairPhotoWithTheMethodTheControlsShow();
    void shouldSayWhenNothingIsLeftToRepairFrom();
    void shouldCountOnlyThePixelsTheRepairLeftUndefined_data();
    void shouldCountOnlyThePixelsTheRepairLeftUndefined();

private:
    // One letter per entry of stateControls, in that order.
    QString stateOf() const;
    // Writes into the test's folder and returns the full path, ready to pass to the window.
    QString savePhoto(const QImage &image, const QString &name);
    QString statusText() const { return control<QStatusBar>(*window, "statusBar")->currentMessage(); }

    // Valid as long as the window is: cleanup() resets the window and then clears this pointer
    // without deleting it.
    ImageGenerator *generator = nullptr;
    // Null outside a test, since init() creates it and cleanup() resets it.
    std::unique_ptr<MainWindow> window;
    // The folder's path stays the same for the whole run, while init() empties the folder before
    // each test. It is removed when the test object goes.
    QTemporaryDir dir;
};

// A failed check on the folder returns before a window exists. cleanup() copes with that, as
// resetting an empty pointer does nothing.
void TestPhotoWindow::init()
{
    // Each test starts in an empty folder: a failed one leaves no file that
    // the next one's save dialog would ask to replace.
    QVERIFY(QDir(dir.path()).removeRecursively() && QDir().mkpath(dir.path()));
    generator = new ImageGenerator;
    window = std::make_unique<MainWindow>(generator);
    // These tests check each step's result right after its slot; every step
    // is waited for, as short ones are (tst_steprunner covers the rest).
    window->findChild<StepRunner *>()->setForegroundLimit(-1);
    window->show();
}

void TestPhotoWindow::cleanup()
{
    // The window goes first, so that the generator pointer is not cleared while the window's own
    // teardown is still to come.
    window.reset();
    generator = nullptr;
}

// isEnabled() gives the effective state: a control inside a disabled parent counts as D even if it
// was never disabled itself. The names must match the object names in the window, as the result of
// findChild() is used directly.
QString TestPhotoWindow::stateOf() const
{
    QString state;
    for (const char *name : stateControls) {
        auto *widget = window->findChild<QWidget *>(QString::fromLatin1(name));
        state += widget->isEnabled() ? QLatin1Char('E') : QLatin1Char('D');
    }
    return state;
}

// The suffix of the name selects the file format, so "photo.jpg" is written as JPEG. A failure
// ends the whole run through qFatal(), because QVERIFY expands to a plain return and cannot be
// used in a function that returns a value.
QString TestPhotoWindow::savePhoto(const QImage &image, const QString &name)
{
    const QString fileName = dir.filePath(name);
    if (!image.save(fileName))
        qFatal("cannot write %s", qPrintable(fileName));
    return fileName;
}

void TestPhotoWindow::shouldOpenPhotoAsOutputToRepair_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QImage>("picture");

    QTest::newRow("png") << "photo.png" << patternImage(64, 48);
    QTest::newRow("jpeg") << "photo.jpg" << patternImage(40, 56);
    // Wider than the 800 x 600 start canvas but much lower, so the canvas must grow in one
    // direction and shrink in the other.
    QTest::newRow("larger than the start canvas") << "wide.png" << patternImage(1030, 20);
}

// The photo becomes the output: the window is in the output state, except
// that "Generate output" is off (there are no points), and the distortion
// and the final step repair the photo.
void TestPhotoWindow::shouldOpenPhotoAsOutputToRepair()
{
    QFETCH(QString, name);
    QFETCH(QImage, picture);
    const QString fileName = savePhoto(picture, name);
    // The expectation is read back from the file instead of using the picture: JPEG is lossy, so
    // its decoded pixels differ from those that were saved. The conversion gives both sides of the
    // comparison the same format.
    const QImage expected = QImage(fileName).convertToFormat(QImage::Format_ARGB32);
    // Room for the widest photo beside the control column.
    window->resize(1920, 1050);

    QVERIFY(window->openImageFile(fileName));

    COMPARE_IMAGES(*generator->getOutputImage(), expected);
    QCOMPARE(generator->getInputImage()->size(), picture.size());
    QVERIFY(generator->getInputPoints()->isEmpty());
    QCOMPARE(control<QSpinBox>(*window, "spinWidth")->value(), picture.width());
    QCOMPARE(control<QSpinBox>(*window, "spinHeight")->value(), picture.height());
    // Enabled here are checkConvergence, groupDistortion and buttonSaveOutput. buttonApply and
    // frameFinal are still off, as no distortion has been chosen or applied.
    QCOMPARE(stateOf(), QStringLiteral("DDDEEDDEDDD"));
    QVERIFY2(statusText().contains(name), qPrintable(statusText()));

    // The view shows the photo, centred: its middle pixel lands where the
    // view puts the image's offset plus half the image.
    auto *view = control<WidgetImageView>(*window, "widgetImage");
    const QImage shown = view->grab().toImage();
    const QPoint middle(picture.width() / 2, picture.height() / 2);
    // Each half is rounded down by itself, and adding the middle cancels the image's half, so the
    // sampled point is the centre of the view. For a 64 x 48 photo in a view of 1000 x 900 the
    // offset is (468, 426), and adding (32, 24) gives (500, 450).
    const QPoint offset(view->width() / 2 - picture.width() / 2, view->height() / 2 - picture.height() / 2);
    QCOMPARE(colourName(shown.pixel(offset + middle)), colourName(expected.pixel(middle)));

    // buttonApply was off in the state above, and click() does nothing on a disabled button.
    // Choosing a pattern therefore has to enable it before the click below can have an effect.
    control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
    control<QSpinBox>(*window, "spinOptionsX")->setValue(2);
    control<QSpinBox>(*window, "spinOptionsY")->setValue(2);
    control<QSpinBox>(*window, "spinRadius")->setValue(6);
    control<QPushButton>(*window, "buttonApply")->click();
    // Applying the grid turns on buttonApply, frameFinal and buttonSaveFinal, and turns
    // checkConvergence off.
    QCOMPARE(stateOf(), QStringLiteral("DDDDEEEEEDD"));
    control<QPushButton>(*window, "buttonGenFinal")->click();
    const QImage &final = *generator->getFinalImage();
    QCOMPARE(final.size(), picture.size());
    int kept = 0;
    for (int y = 0; y < final.height(); ++y) {
        for (int x = 0; x < final.width(); ++x)
            kept += final.pixel(x, y) == expected.pixel(x, y);
    }
    // Undamaged pixels must come through unchanged, and thin grid lines damage less than half of
    // the photo. For 64 x 48 that means more than 1536 of the 3072 pixels are kept.
    QVERIFY(kept > final.width() * final.height() / 2);
    // At least one pixel must differ, otherwise the distortion would have left no trace and the
    // check above would prove nothing about a repair.
    QVERIFY(kept < final.width() * final.height());
}

// The rows cover different ways to fail: content that does not decode, a size that is too large,
// something that is not a regular file, and no file at all.
void TestPhotoWindow::shouldRefusePhotoAndChangeNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("not an image") << "notes.png" << QByteArray("no pixels here\n");
    // The file is a valid header of 19 bytes with no pixels behind it. The size it declares, 32000
    // * 32000 = 1,024,000,000 pixels, would take about 3 GB at three bytes each.
    QTest::newRow("declares 32000 x 32000") << "huge.ppm" << QByteArray("P6\n32000 32000\n255\n");
    // Opening a pipe for reading normally blocks until somebody opens it for writing. Nobody does
    // here, so a plain open would hang the test instead of failing it.
    QTest::newRow("fifo") << "pipe.png" << QByteArray();
    QTest::newRow("missing") << "missing.png" << QByteArray();
}

void TestPhotoWindow::shouldRefusePhotoAndChangeNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    // The row's tag becomes part of the file name, giving for instance "not_an_imagenotes.png".
    // The status bar check below then looks for a name that belongs to this row alone.
    const QString fileName = dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + name);
    if (name == QLatin1String("pipe.png")) {
        // The pipe is created in place of a file and its content column stays unused. The
        // "missing.png" row skips both branches, so nothing exists under its name.
        QCOMPARE(mkfifo(QFile::encodeName(fileName).constData(), 0600), 0);
    } else if (name != QLatin1String("missing.png")) {
        // The file object goes out of scope at the end of this block, which flushes and closes it
        // before the window reads the file.
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The addresses are kept as well as the pixels: a refusal may not even replace the images with
    // equal ones. The copy is a deep one, so later changes to the live image cannot reach it.
    QImage *input = generator->getInputImage();
    QImage *output = generator->getOutputImage();
    const QImage inputBefore = input->copy();
    const int pointsBefore = generator->getInputPoints()->size();
    const QString stateBefore = stateOf();

    QVERIFY(!window->openImageFile(fileName));

    QVERIFY2(statusText().contains(QFileInfo(fileName).fileName()), qPrintable(statusText()));
    QCOMPARE(stateOf(), stateBefore);
    QCOMPARE(generator->getInputImage(), input);
    QCOMPARE(generator->getOutputImage(), output);
    COMPARE_IMAGES(*input, inputBefore);
    QCOMPARE(generator->getInputPoints()->size(), pointsBefore);
    // The size boxes still show the start canvas, not a size read from the refused file.
    QCOMPARE(control<QSpinBox>(*window, "spinWidth")->value(), 800);
    QCOMPARE(control<QSpinBox>(*window, "spinHeight")->value(), 600);
}

void TestPhotoWindow::shouldOpenPhotoChosenInTheDialog()
{
    const QString fileName = savePhoto(patternImage(30, 20), QStringLiteral("chosen.png"));
    // The answer is set up before the click, because the click is what opens the dialog. The
    // caption is read after the click, when the dialog has been shown.
    const auto caption = answerNextFileDialog(fileName);

    control<QPushButton>(*window, "buttonOpenImage")->click();

    QCOMPARE(*caption, QStringLiteral("Open image"));
    QCOMPARE(generator->getOutputImage()->size(), QSize(30, 20));
    QCOMPARE(stateOf(), QStringLiteral("DDDEEDDEDDD"));
}

void TestPhotoWindow::shouldStartOverFromOpenedPhotoWithNewImage()
{
    QVERIFY(window->openImageFile(savePhoto(patternImage(30, 20), QStringLiteral("again.png"))));

    control<QPushButton>(*window, "buttonRestart")->click();

    // The reverse of the opened photo's state: the controls of the first step are on again,
    // together with spinBack and buttonPreview, while those for distortion, the final image and
    // saving are off.
    QCOMPARE(stateOf(), QStringLiteral("EEEEDDDDDEE"));
    QCOMPARE(generator->getInputImage()->size(), QSize(800, 600));
    // A new image comes with its 50 starting points already made, without a click on "Generate
    // input".
    QCOMPARE(generator->getInputPoints()->size(), 50);
    QVERIFY(statusText().isEmpty());
}

void TestPhotoWindow::shouldShowSizeOfPhotoBeyondTheBoxesLimit_data()
{
    QTest::addColumn<bool>("sampled");
    QTest::addColumn<QSize>("size");

    // The sides exceed the boxes while the area stays small: 2 * 60000 = 120,000 pixels, a quarter
    // of the 800 x 600 start canvas.
    QTest::newRow("opened, tall") << false << QSize(2, 60000);
    QTest::newRow("opened, wide") << false << QSize(60000, 2);
    QTest::newRow("sampled, tall") << true << QSize(2, 60000);
}

// A photo may be larger than a canvas typed in the size boxes can be; they
// still show the canvas, which is the photo's size, and take no more than
// before once a canvas of points is made again.
void TestPhotoWindow::shouldShowSizeOfPhotoBeyondTheBoxesLimit()
{
    QFETCH(bool, sampled);
    QFETCH(QSize, size);
    const QString fileName = savePhoto(uniformImage(size.width(), size.height(), qRgb(90, 160, 30)),
                                       QStringLiteral("thin.png"));
    // Two preconditions of the test: the generator accepts this size, and below, at least one side
    // is more than the boxes take. Should either limit change, the test fails here and not in a
    // misleading place later.
    QVERIFY(ImageGenerator::canvasFits(size.width(), size.height()));
    auto *width = control<QSpinBox>(*window, "spinWidth");
    auto *height = control<QSpinBox>(*window, "spinHeight");
    // Read before the photo is opened. A spin box clamps its value to its maximum, so to show
    // 60000 the window has to raise that maximum, and the old limit would be lost.
    const QSize typedLimit(width->maximum(), height->maximum());
    QVERIFY(size.width() > typedLimit.width() || size.height() > typedLimit.height());

    QVERIFY(sampled ? window->openSamplePhoto(fileName) : window->openImageFile(fileName));

    QCOMPARE(generator->getInputImage()->size(), size);
    QCOMPARE(QSize(width->value(), height->value()), size);

    // "New image" makes the start canvas, or one of the photo's size again
    // while its colours are sampled.
    control<QPushButton>(*window, "buttonRestart")->click();
    const QSize canvas = sampled ? size : QSize(800, 600);
    QCOMPARE(generator->getInputImage()->size(), canvas);
    QCOMPARE(QSize(width->value(), height->value()), canvas);
    if (!sampled) {
        width->setValue(size.width());
        height->setValue(size.height());
        // Checks that the old limits are back: each side is cut separately. With a limit of 4000
        // for both, 2 x 60000 would end up as 2 x 4000.
        QCOMPARE(QSize(width->value(), height->value()), size.boundedTo(typedLimit));
    }
}

void TestPhotoWindow::shouldSamplePointColoursFromChosenPhoto()
{
    const QImage photo = patternImage(50, 40);
    const QString fileName = savePhoto(photo, QStringLiteral("colours.png"));
    auto *sample = control<QCheckBox>(*window, "checkSamplePhoto");
    auto *width = control<QSpinBox>(*window, "spinWidth");
    auto *height = control<QSpinBox>(*window, "spinHeight");

    QVERIFY(window->openSamplePhoto(fileName));

    QVERIFY(sample->isChecked());
    QCOMPARE(control<QLabel>(*window, "labelSamplePhoto")->text(), QStringLiteral("colours.png"));
    QCOMPARE(width->value(), 50);
    QCOMPARE(height->value(), 40);
    // While a photo is sampled it dictates the canvas size, so the boxes show the size but cannot
    // be edited.
    QVERIFY(!width->isEnabled());
    QVERIFY(!height->isEnabled());
    // Choosing the photo made a new input image at its size.
    QCOMPARE(generator->getInputImage()->size(), QSize(50, 40));
    control<QComboBox>(*window, "comboColor")->setCurrentIndex(1); // "Black": a range the photo never matches
    control<QPushButton>(*window, "buttonGenInput")->click();
    // Each point must have the colour of the photo at its own position, which also requires the
    // point to lie inside the 50 x 40 canvas.
    QCOMPARE(generator->getInputPoints()->size(), 50);
    for (const InputPoint &point : qAsConst(*generator->getInputPoints()))
        QCOMPARE(colourName(qRgb(point.red, point.green, point.blue)), colourName(photo.pixel(point.x, point.y)));

    // "New image" keeps sampling on and the canvas at the photo's size.
    control<QPushButton>(*window, "buttonRestart")->click();
    QCOMPARE(generator->getInputImage()->size(), QSize(50, 40));
    QVERIFY(!width->isEnabled());

    // Unticking drops the photo: the generator's sample becomes null, the label says "None" and
    // the size boxes can be edited again.
    sample->setChecked(false);
    QCOMPARE(control<QLabel>(*window, "labelSamplePhoto")->text(), QStringLiteral("None"));
    QVERIFY(width->isEnabled());
    QVERIFY(height->isEnabled());
    QVERIFY(generator->samplePhoto().isNull());
    // Setting a combo box to the index it already has emits no change signal. Going through 0
    // first makes the step to 1 a real change, whichever index was current, so the window applies
    // the black range again.
    control<QComboBox>(*window, "comboColor")->setCurrentIndex(0);
    control<QComboBox>(*window, "comboColor")->setCurrentIndex(1);
    control<QPushButton>(*window, "buttonGenInput")->click();
    for (const InputPoint &point : qAsConst(*generator->getInputPoints()))
        QCOMPARE(colourName(qRgb(point.red, point.green, point.blue)), colourName(qRgb(0, 0, 0)));
}

void TestPhotoWindow::shouldUntickSamplingWhenDialogIsCancelled()
{
    // A null file name stands for a cancelled dialog.
    const auto caption = answerNextFileDialog(QString());

    // Ticking the box from code opens the dialog just as a click does. By the time this call
    // returns the dialog has been answered and the box must be unticked again.
    control<QCheckBox>(*window, "checkSamplePhoto")->setChecked(true);

    QCOMPARE(*caption, QStringLiteral("Select photo"));
    QVERIFY(!control<QCheckBox>(*window, "checkSamplePhoto")->isChecked());
    QVERIFY(generator->samplePhoto().isNull());
    QVERIFY(control<QSpinBox>(*window, "spinWidth")->isEnabled());
}

void TestPhotoWindow::shouldKeepSamplingWhenAnotherPhotoIsRefused()
{
    QVERIFY(window->openSamplePhoto(savePhoto(patternImage(20, 10), QStringLiteral("first.png"))));
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a photo");
    // Closed explicitly because the object lives to the end of the test: without it the text could
    // still sit in the write buffer when the window reads the file.
    file.close();

    QVERIFY(!window->openSamplePhoto(broken));

    QVERIFY(statusText().contains(QStringLiteral("broken.png")));
    // The first photo stays in use on all sides: the tick, the label and the generator's 20 x 10
    // sample still agree.
    QVERIFY(control<QCheckBox>(*window, "checkSamplePhoto")->isChecked());
    QCOMPARE(control<QLabel>(*window, "labelSamplePhoto")->text(), QStringLiteral("first.png"));
    QCOMPARE(generator->samplePhoto().size(), QSize(20, 10));
}

// A photo of one colour: every point takes it, the transform reconstructs a
// constant exactly wherever it reaches, and at this radius it reaches every
// pixel, so the output equals the photo.
void TestPhotoWindow::shouldShowPsnrOfOutputAgainstSampledPhoto()
{
    QVERIFY(window->openSamplePhoto(savePhoto(uniformImage(40, 30, qRgb(90, 160, 30)), QStringLiteral("flat.png"))));
    control<QSpinBox>(*window, "spinRadius")->setValue(40);
    control<QPushButton>(*window, "buttonGenInput")->click();

    control<QPushButton>(*window, "buttonGenOutput")->click();

    QCOMPARE(statusText(), QStringLiteral("Output against the photo: PSNR identical."));

    // Without points every output pixel is undefined, written white: each
    // pixel is off by 165, 95 and 225, so MSE = (165^2 + 95^2 + 225^2) / 3 and
    // PSNR = 10 log10(255^2 / MSE) = 3.513 dB.
    control<QPushButton>(*window, "buttonRestart")->click();
    // Set after "New image", which makes the first step's controls available again. Sampling stays
    // on, so the canvas is still 40 x 30 and all 1200 pixels are undefined.
    control<QSpinBox>(*window, "spinInputPoints")->setValue(0);
    control<QPushButton>(*window, "buttonGenInput")->click();
    control<QPushButton>(*window, "buttonGenOutput")->click();
    QCOMPARE(statusText(), QStringLiteral("Output against the photo: PSNR 3.51 dB. %1 pixels are left undefined "
                                          "(white): raise the radius or tick Fill gaps.")
                               .arg(QLocale().toString(40 * 30)));

    // Without sampling there is nothing to measure against.
    control<QPushButton>(*window, "buttonRestart")->click();
    control<QCheckBox>(*window, "checkSamplePhoto")->setChecked(false);
    control<QPushButton>(*window, "buttonGenInput")->click();
    control<QPushButton>(*window, "buttonGenOutput")->click();
    QVERIFY(!statusText().contains(QStringLiteral("PSNR")));
}

void TestPhotoWindow::shouldOfferEveryShapeOfTheEngine()
{
    auto *shapes = control<QComboBox>(*window, "comboShape");
    // The combo box lists the shapes in registry order, so an index in the box is also the shape's
    // number in the engine. The test after this one relies on that when it selects a shape by its
    // number.
    QCOMPARE(shapes->count(), ShapeRegistry::count());
    QVERIFY(shapes->count() >= 2);
    QCOMPARE(shapes->itemText(0), QStringLiteral("Linear"));
    for (int shape = 0; shape < shapes->count(); ++shape)
        QCOMPARE(shapes->itemText(shape), ShapeRegistry::name(shape));
    QCOMPARE(shapes->currentIndex(), 0);
    QVERIFY(!control<QCheckBox>(*window, "checkFillGaps")->isChecked());
}

void TestPhotoWindow::shouldHandShapeAndFillGapsToTheGenerator_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("fillGaps");

    QTest::newRow("output, cosine, filled") << "buttonGenOutput" << int(ShapeRegistry::Cosine) << true;
    QTest::newRow("output, linear, filled") << "buttonGenOutput" << int(ShapeRegistry::Linear) << true;
    QTest::newRow("output, cosine") << "buttonGenOutput" << int(ShapeRegistry::Cosine) << false;
    QTest::newRow("preview, cosine, filled") << "buttonPreview" << int(ShapeRegistry::Cosine) << true;
    QTest::newRow("final, cosine, filled") << "buttonGenFinal" << int(ShapeRegistry::Cosine) << true;
    QTest::newRow("final, linear") << "buttonGenFinal" << int(ShapeRegistry::Linear) << false;
}

// The choices count at each of the three computations, whatever was chosen
// for the one before.
void TestPhotoWindow::shouldHandShapeAndFillGapsToTheGenerator()
{
    QFETCH(QString, button);
    QFETCH(int, shape);
    QFETCH(bool, fillGaps);
    auto *shapes = control<QComboBox>(*window, "comboShape");
    auto *fill = control<QCheckBox>(*window, "checkFillGaps");
    control<QSpinBox>(*window, "spinWidth")->setValue(60);
    control<QSpinBox>(*window, "spinHeight")->setValue(40);
    control<QSpinBox>(*window, "spinRadius")->setValue(10);
    control<QPushButton>(*window, "buttonGenInput")->click();
    // The final image has two computations before it in the flow, so these rows first make an
    // output with the opposite choices. A window that kept using the earlier choices would then
    // fail the checks at the end.
    if (button == QLatin1String("buttonGenFinal")) {
        // 1 - shape swaps 0 and 1, so this works for two shapes with those numbers. A row with
        // another shape would need a different way to pick the opposite.
        shapes->setCurrentIndex(1 - shape);
        fill->setChecked(!fillGaps);
        control<QPushButton>(*window, "buttonGenOutput")->click();
        QCOMPARE(generator->getShape(), 1 - shape);
        QCOMPARE(generator->getFillGaps(), !fillGaps);
        control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
        // A pattern draws lines only with a count above 0.
        control<QSpinBox>(*window, "spinOptionsX")->setValue(3);
        control<QPushButton>(*window, "buttonApply")->click();
    }

    shapes->setCurrentIndex(shape);
    fill->setChecked(fillGaps);
    // The button name comes from the data table as a QString, while the lookup takes a plain C
    // string. The temporary byte array lives until the end of the statement, so the pointer stays
    // valid during the call.
    control<QPushButton>(*window, button.toLatin1().constData())->click();

    QCOMPARE(generator->getShape(), shape);
    QCOMPARE(generator->getFillGaps(), fillGaps);
}

void TestPhotoWindow::shouldShowQualityOfFinalImage_data()
{
    QTest::addColumn<bool>("fillGaps");
    QTest::addColumn<QString>("figures");

    // At radius 1 a damaged pixel's node has no known pixel, so without
    // filling it stays undefined, written white: against a photo of
    // (90, 160, 30) each damaged pixel is off by 165, 95 and 225, so
    // MSE = (165^2 + 95^2 + 225^2) / 3 and PSNR = 10 log10(255^2 / MSE) =
    // 3.513 dB. Filled from coarser grids, a constant stays that constant.
    QTest::newRow("gaps left") << false << QStringLiteral("PSNR 3.51 dB");
    // The figures are compared as the start of the remaining text. This row includes SSIM and the
    // closing full stop, while the row with gaps stops after the PSNR and leaves open what
    // follows.
    QTest::newRow("gaps filled") << true << QStringLiteral("PSNR identical, SSIM 1.0000.");
}

void TestPhotoWindow::shouldShowQualityOfFinalImage()
{
    QFETCH(bool, fillGaps);
    QFETCH(QString, figures);
    QVERIFY(window->openImageFile(savePhoto(uniformImage(48, 32, qRgb(90, 160, 30)), QStringLiteral("flat.png"))));
    // These settings come after opening the photo, because opening selects the texture repair,
    // sets radius 1 and ticks "Fill gaps". Set earlier, they would be overwritten.
    control<QComboBox>(*window, "comboRepair")->setCurrentIndex(int(RepairMethod::FTransform));
    control<QSpinBox>(*window, "spinRadius")->setValue(1);
    control<QCheckBox>(*window, "checkFillGaps")->setChecked(fillGaps);
    control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
    control<QSpinBox>(*window, "spinOptionsX")->setValue(3);
    control<QSpinBox>(*window, "spinOptionsY")->setValue(2);
    control<QPushButton>(*window, "buttonApply")->click();

    control<QPushButton>(*window, "buttonGenFinal")->click();

    // Without filling, the damaged pixels are exactly the white ones.
    int damaged = 0;
    const QImage &final = *generator->getFinalImage();
    for (int y = 0; y < final.height(); ++y) {
        for (int x = 0; x < final.width(); ++x)
            damaged += final.pixel(x, y) == qRgb(255, 255, 255);
    }
    if (fillGaps) {
        // With filling, no white pixel may remain, so the damage can no longer be counted by
        // colour. The count then comes from the generator's own figures.
        QCOMPARE(damaged, 0);
        damaged = int(generator->finalQuality().damagedPixels);
    }
    // Guards against a distortion that damaged nothing, for which the message would have no
    // meaning.
    QVERIFY(damaged > 0);
    const QString expected = QStringLiteral("Final against the output over %1 damaged pixels: ").arg(QLocale().toString(damaged)) + figures;
    QVERIFY2(statusText().startsWith(expected), qPrintable(statusText() + QStringLiteral(" / ") + expected));
}

void TestPhotoWindow::shouldOfferRepairMethodForOpenedPhotoOnly_data()
{
    QTest::addColumn<bool>("openPhoto");
    QTest::addColumn<bool>("tickedBefore"); // "Fill gaps" on the synthetic canvas
    QTest::addColumn<bool>("tickedAfterRestart");

    QTest::newRow("photo") << true << false << false;
    QTest::newRow("photo after Fill gaps was ticked") << true << true << false;
    // "New image" brings back every starting value, "Fill gaps" among them.
    QTest::newRow("synthetic canvas, Fill gaps ticked") << false << true << false;
    QTest::newRow("synthetic canvas") << false << false << false;
}

// An opened photo shows the method it is repaired with, radius 1 and "Fill
// gaps"; "New image" goes back to the synthetic flow's radius 200 and the
// box unticked.
void TestPhotoWindow::shouldOfferRepairMethodForOpenedPhotoOnly()
{
    QFETCH(bool, openPhoto);
    QFETCH(bool, tickedBefore);
    QFETCH(bool, tickedAfterRestart);
    auto *radius = control<QSpinBox>(*window, "spinRadius");
    auto *fill = control<QCheckBox>(*window, "checkFillGaps");
    QCOMPARE(radius->value(), 200);
    QVERIFY(!fill->isChecked());
    // 30 differs from both the photo's radius of 1 and the starting value of 200, so each of the
    // later checks proves that the box was really changed.
    radius->setValue(30);
    fill->setChecked(tickedBefore);

    if (openPhoto) {
        QVERIFY(window->openImageFile(savePhoto(patternImage(30, 20), QStringLiteral("method.png"))));
        QCOMPARE(radius->value(), 1);
        QVERIFY(fill->isChecked());
        // The label beside the box has to follow when the window sets the radius itself, not just
        // when the user does.
        QCOMPARE(control<QLabel>(*window, "labelRadius")->text(), QStringLiteral("Radius 1"));
        QCOMPARE(control<QComboBox>(*window, "comboShape")->currentIndex(), int(ShapeRegistry::Linear));
        QVERIFY(!control<QCheckBox>(*window, "checkConvergence")->isChecked());
        QCOMPARE(control<QComboBox>(*window, "comboRepair")->currentIndex(), int(RepairMethod::Texture));
    }

    control<QPushButton>(*window, "buttonRestart")->click();
    QCOMPARE(control<QComboBox>(*window, "comboRepair")->currentIndex(), int(RepairMethod::FTransform));
    QCOMPARE(radius->value(), 200);
    QCOMPARE(fill->isChecked(), tickedAfterRestart);
}

void TestPhotoWindow::shouldRepairPhotoWithTheMethodTheControlsShow_data()
{
    QTest::addColumn<int>("radius"); // 0: as the photo opened
    QTest::addColumn<bool>("fillGaps");
    QTest::addColumn<int>("method");

    // In the rows with radius 0 the test leaves the boxes alone, so fillGaps has to be true to
    // match the tick that opening a photo sets.
    QTest::newRow("as opened") << 0 << true << int(RepairMethod::Texture);
    QTest::newRow("smooth as opened") << 0 << true << int(RepairMethod::Smooth);
    QTest::newRow("transform as opened") << 0 << true << int(RepairMethod::FTransform);
    QTest::newRow("radius 6, gaps left") << 6 << false << int(RepairMethod::FTransform);
    QTest::newRow("radius 3, gaps filled") << 3 << true << int(RepairMethod::FTransform);
}

// "Generate final" repairs with the boxes as they are then: as the photo
// opened, the generator's own texture repair, bit for bit; changed by the
// user, with the user's choice.
void TestPhotoWindow::shouldRepairPhotoWithTheMethodTheControlsShow()
{
    QFETCH(int, radius);
    QFETCH(bool, fillGaps);
    QFETCH(int, method);
    QVERIFY(window->openImageFile(savePhoto(patternImage(64, 48), QStringLiteral("repair.png"))));
    control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
    control<QSpinBox>(*window, "spinOptionsX")->setValue(3);
    control<QSpinBox>(*window, "spinOptionsY")->setValue(2);
    control<QPushButton>(*window, "buttonApply")->click();
    auto *repair = control<QComboBox>(*window, "comboRepair");
    QCOMPARE(repair->currentIndex(), int(RepairMethod::Texture));
    repair->setCurrentIndex(method);
    if (radius > 0) {
        control<QSpinBox>(*window, "spinRadius")->setValue(radius);
        control<QCheckBox>(*window, "checkFillGaps")->setChecked(fillGaps);
    }

    // Copied after the distortion is applied and before the final image is made. The copy starts
    // from the same damaged photo but computes its own result, independent of the window's
    // controls.
    ImageGenerator reference(*generator);
    // Radius 0 in the table means untouched boxes, and an opened photo has radius 1, so the
    // reference needs that value spelled out.
    reference.setRadius(radius > 0 ? radius : 1);
    reference.setFillGaps(fillGaps);
    reference.setRepairMethod(method);
    // The pixels have to be computed before the final image is built, and both calls must report
    // success for the reference to be usable.
    QVERIFY(reference.computePixels(int(ImageRole::Output), false, nullptr));
    QVERIFY(reference.buildResultImage(int(ImageRole::Final), true, nullptr));

    control<QPushButton>(*window, "buttonGenFinal")->click();
    QCOMPARE(generator->getFillGaps(), fillGaps);
    // Equal images show that the window passed on the method, radius and filling as displayed,
    // since the reference was given the same values directly.
    COMPARE_IMAGES(*generator->getFinalImage(), *reference.getFinalImage());
    QVERIFY(generator->finalQuality().damagedPixels > 0);
    if (radius == 0)
        QCOMPARE(generator->finalQuality().undefinedFinalPixels, qint64(0));
}

void TestPhotoWindow::shouldCountOnlyThePixelsTheRepairLeftUndefined_data()
{
    QTest::addColumn<int>("radius"); // 0: as the photo opened
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("fillGaps");
    QTest::addColumn<bool>("gapsLeft");

    const int transform = int(RepairMethod::FTransform);
    const int smooth = int(RepairMethod::Smooth);
    QTest::newRow("as opened: the texture repair") << 0 << int(RepairMethod::Texture) << true << false;
    QTest::newRow("transform at radius 8: no gaps") << 8 << transform << false << false;
    // The gaps are all or nothing in this table: the expected count is either the number of
    // damaged pixels or 0, so a row with partly filled damage would not fit the check below.
    QTest::newRow("transform at radius 1: every damaged pixel a gap") << 1 << transform << false << true;
    // The smooth repair ignores the transform's options: nothing is left.
    QTest::newRow("smooth, radius 1 and gaps left: none") << 1 << smooth << false << false;
}

// A photo with white in it, repaired: its own white is no undefined pixel,
// so with no gap left the status bar says there is none; with gaps left it
// counts the damaged pixels the repair left, and names the fix for a photo,
// filling, never a larger radius.
void TestPhotoWindow::shouldCountOnlyThePixelsTheRepairLeftUndefined()
{
    QFETCH(int, radius);
    QFETCH(int, method);
    QFETCH(bool, fillGaps);
    QFETCH(bool, gapsLeft);
    QImage photo = patternImage(64, 48);
    // The left half becomes white, 32 * 48 = 1536 of 3072 pixels, while the pattern in the right
    // half has no pure white. Counting undefined pixels by their colour would include those 1536
    // and give a wrong number.
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 32; ++x)
            photo.setPixel(x, y, qRgb(255, 255, 255));
    }
    QVERIFY(window->openImageFile(savePhoto(photo, QStringLiteral("white.png"))));
    control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
    control<QSpinBox>(*window, "spinOptionsX")->setValue(3);
    control<QSpinBox>(*window, "spinOptionsY")->setValue(2);
    control<QPushButton>(*window, "buttonApply")->click();
    if (radius > 0) {
        control<QSpinBox>(*window, "spinRadius")->setValue(radius);
        control<QCheckBox>(*window, "checkFillGaps")->setChecked(fillGaps);
        control<QComboBox>(*window, "comboRepair")->setCurrentIndex(method);
    }
    // In the row with radius 0 nothing was set, so this confirms that the photo opened with the
    // texture repair. In the other rows it confirms that the choice was accepted.
    QCOMPARE(control<QComboBox>(*window, "comboRepair")->currentIndex(), method);

    control<QPushButton>(*window, "buttonGenFinal")->click();

    const ImageGenerator::Quality quality = generator->finalQuality();
    QVERIFY(quality.damagedPixels > 0);
    // Derived from the generator's damage count instead of a fixed number, so the test does not
    // depend on exactly which pixels the grid covers.
    const qint64 undefined = gapsLeft ? quality.damagedPixels : 0;
    QCOMPARE(quality.undefinedFinalPixels, undefined);
    auto *label = control<QLabel>(*window, "labelUndefined");
    if (!gapsLeft) {
        QCOMPARE(label->text(), QStringLiteral("Final: no undefined pixels"));
        // The remaining checks concern the warning about gaps, which these rows must not produce.
        return;
    }
    QVERIFY2(label->text().startsWith(QStringLiteral("Final: %1 undefined (white) pixels, ")
                                          .arg(QLocale().toString(undefined))),
             qPrintable(label->text()));
    // Checking the end of the text rules out further advice after it, such as raising the radius.
    QVERIFY2(label->toolTip().endsWith(QStringLiteral(": tick Fill gaps")), qPrintable(label->toolTip()));
    // The leading space shows that the warning follows another sentence in the same message.
    QVERIFY2(statusText().endsWith(QStringLiteral(" %1 pixels are left undefined (white): tick Fill gaps.")
                                       .arg(QLocale().toString(undefined))),
             qPrintable(statusText()));
}

// A grid line over a photo of one pixel damages all of it: "Generate final"
// says there is nothing to repair from and keeps the final image as it was.
void TestPhotoWindow::shouldSayWhenNothingIsLeftToRepairFrom()
{
    QVERIFY(window->openImageFile(savePhoto(uniformImage(1, 1, qRgb(90, 160, 30)), QStringLiteral("dot.png"))));
    control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
    // One line in one direction and none in the other is enough, as any line through a 1 x 1 image
    // covers its single pixel.
    control<QSpinBox>(*window, "spinOptionsX")->setValue(1);
    control<QSpinBox>(*window, "spinOptionsY")->setValue(0);
    control<QPushButton>(*window, "buttonApply")->click();
    // Confirms the starting point: the mask leaves no undamaged pixel that a repair could draw on.
    QVERIFY(!generator->maskLeavesKnownPixel());
    // A deep copy, because the pointer leads to the generator's live image and comparing that with
    // itself would always succeed.
    const QImage before = generator->getFinalImage()->copy();

    control<QPushButton>(*window, "buttonGenFinal")->click();

    QCOMPARE(statusText(), QStringLiteral("Every pixel is damaged: nothing is left to repair from."));
    COMPARE_IMAGES(*generator->getFinalImage(), before);
    auto *view = control<WidgetImageView>(*window, "widgetImage");
    // The view must not switch to the final image either, since no new one was made.
    QVERIFY(view->currentDisplayMode() != WidgetImageView::DisplayFinal);
}

// Supplies main() with an application object, which the widgets need. The moc output is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestPhotoWindow)
#include "tst_photowindow.moc"
