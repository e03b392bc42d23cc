/*
 * Drives the application's window through its own controls, runs morvex-cli as a separate process
 * with matching arguments, and compares what the two produce. The first test goes through the
 * whole chain from points to final image and also checks the JSON report, the second repairs a
 * photo from painted marks and from their saved mask, and the third restricts points to a picked
 * area. Files pass between the two sides through a temporary directory made afresh for each data
 * row. The window side is read straight from the ImageGenerator behind it, so a result has to be
 * complete when the click that asks for it returns.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <QMouseEvent>

#include <cmath>

#include "support/imagecompare.h"
#include "support/windowcontrols.h"
#include "app/mainwindow.h"
#include "app/steprunner.h"
#include "generator/areapick.h"
#include "generator/damagemarks.h"
#include "generator/generatorrun.h"
#include "generator/imagegenerator.h"
#include "view/marktool.h"
#include "view/widgetimageview.h"

// The window and morvex-cli, given the same seed and settings, save the same
// images to the bit.
class TestCliSameImages : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each slot with the one of the same name ending in _data: that one fills the
    // table, and the test then runs once per row. Renaming one of a pair without the other breaks
    // the link, and QFETCH no longer finds its columns.
    void shouldSaveTheImagesTheWindowSaves_data();
    void shouldSaveTheImagesTheWindowSaves();
    void shouldRepairMarksAsTheCommandLineRepairsTheirMask_data();
    void shouldRepairMarksAsTheCommandLineRepairsTheirMask();
    void shouldPlacePointsOnTheAreaTheViewPicks_data();
    void shouldPlacePointsOnTheAreaTheViewPicks();
};

void TestCliSameImages::shouldSaveTheImagesTheWindowSaves_data()
{
    // The column names and types here have to match the QFETCH lines of the test exactly, since
    // they are looked up by name at run time.
    QTest::addColumn<int>("seed");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("points");
    // "rgb" with the default ranges, "hsv" with the ranges below, or a
    // predefined colour's index in comboColor.
    QTest::addColumn<QString>("colours");
    QTest::addColumn<int>("radius");
    QTest::addColumn<bool>("convergence");
    QTest::addColumn<int>("distortion");
    QTest::addColumn<int>("countX");
    QTest::addColumn<int>("countY");

    QTest::newRow("RGB, grid") << 11 << QSize(120, 90) << 70 << "rgb" << 15 << false << int(Distortion::Grid) << 3 << 2;
    QTest::newRow("HSV, waves, convergence") << 12 << QSize(100, 80) << 90 << "hsv" << 11 << true
        << int(Distortion::Waves) << 2 << 2;
    QTest::newRow("red, scratches") << 1234567 << QSize(90, 110) << 40 << "red" << 20 << false
        << int(Distortion::Scratches) << 4 << 3;
    // 2147483647 is the largest int, so this row also checks that the seed passes unchanged
    // through a spin box on one side and decimal text on the other.
    QTest::newRow("RGB, lines, small radius") << 2147483647 << QSize(64, 64) << 200 << "rgb" << 3 << false
        << int(Distortion::Lines) << 6 << 6;
}

void TestCliSameImages::shouldSaveTheImagesTheWindowSaves()
{
    QFETCH(int, seed);
    QFETCH(QSize, size);
    QFETCH(int, points);
    QFETCH(QString, colours);
    QFETCH(int, radius);
    QFETCH(bool, convergence);
    QFETCH(int, distortion);
    QFETCH(int, countX);
    QFETCH(int, countY);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // The pointer is kept beside the window so that the test can save the images and read the
    // quality figures from the very generator the buttons work on.
    auto *generator = new ImageGenerator;
    MainWindow window(generator);
    auto spin = [&](const char *name, int value) { control<QSpinBox>(window, name)->setValue(value); };
    auto click = [&](const char *name) { control<QPushButton>(window, name)->click(); };

    // The seed, size, point count and colours are all set before buttonGenInput is clicked,
    // because the points are made by that click. A setting moved below it would reach the command
    // line but not the window's points.
    control<QCheckBox>(window, "checkFixedSeed")->setChecked(true);
    spin("spinSeed", seed);
    spin("spinWidth", size.width());
    spin("spinHeight", size.height());
    spin("spinInputPoints", points);
    // Stays empty for "rgb", where neither side is told anything about colour, so that row also
    // compares the defaults of the two.
    QStringList colourArguments;
    if (colours == QLatin1String("hsv")) {
        control<QPushButton>(window, "buttonHSV")->setChecked(true);
        spin("spinFromHue", 20);
        spin("spinToHue", 200);
        spin("spinFromSaturation", 100);
        spin("spinToSaturation", 255);
        spin("spinFromValue", 50);
        spin("spinToValue", 255);
        // Repeats the six spin box values above in the order hue, saturation, value: 20 to 200,
        // 100 to 255 and 50 to 255. Change both places together.
        colourArguments = QStringList{ "--hsv", "20-200,100-255,50-255" };
    } else if (colours == QLatin1String("red")) {
        // The index has to be that of the entry the command line calls "red"; inserting a colour
        // before it in comboColor would make the two sides draw different points.
        control<QComboBox>(window, "comboColor")->setCurrentIndex(4);
        colourArguments = QStringList{ "--color", "red" };
    }
    // From here on the order is that of the chain: input points, output image from them,
    // distortion applied, final image repaired. Each click uses what the one before it left, so
    // every setting goes in ahead of the click that reads it.
    click("buttonGenInput");
    spin("spinRadius", radius);
    control<QCheckBox>(window, "checkConvergence")->setChecked(convergence);
    click("buttonGenOutput");
    // The same number selects the entry in the combo box here and the name in distortionNames
    // below, so the Distortion values, the combo box and the name table must keep one common
    // order.
    control<QComboBox>(window, "comboDistortion")->setCurrentIndex(distortion);
    spin("spinOptionsX", countX);
    spin("spinOptionsY", countY);
    click("buttonApply");
    click("buttonGenFinal");
    // What the window's two save actions do with the chosen names.
    generator->writeOutputImage(dir.filePath(QStringLiteral("window-output.png")));
    generator->writeFinalImage(dir.filePath(QStringLiteral("window-final.png")));

    QStringList arguments = {
        "synth", "--seed", QString::number(seed),
        "--size", QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
        "--points", QString::number(points), "--radius", QString::number(radius),
        "--distortion", QString::fromLatin1(distortionNames[distortion]),
        "--count-x", QString::number(countX), "--count-y", QString::number(countY),
        "--output", dir.filePath(QStringLiteral("cli-output.png")),
        "--final", dir.filePath(QStringLiteral("cli-final.png")),
        "--report", dir.filePath(QStringLiteral("cli-report.json")),
    };
    // The optional arguments come last; convergence is a bare switch, added only when the window's
    // box is ticked.
    arguments += colourArguments;
    if (convergence)
        arguments += QStringLiteral("--convergence");
    QProcess cli;
    cli.start(QStringLiteral(MORVEX_CLI), arguments);
    // Waits up to a minute and is false on a timeout or when the program could not be started, so
    // the exit code is read only from a process that has ended.
    QVERIFY(cli.waitForFinished(60000));
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());

    const QImage windowOutput(dir.filePath(QStringLiteral("window-output.png")));
    const QImage windowFinal(dir.filePath(QStringLiteral("window-final.png")));
    // QImage counts two null images as equal, so files that did not load are ruled out before
    // anything is compared.
    QVERIFY(!windowOutput.isNull() && !windowFinal.isNull());
    COMPARE_IMAGES(QImage(dir.filePath(QStringLiteral("cli-output.png"))), windowOutput);
    COMPARE_IMAGES(QImage(dir.filePath(QStringLiteral("cli-final.png"))), windowFinal);
    // The pattern damaged something, so the finals agree on a repair.
    QVERIFY(windowFinal != windowOutput);

    // The report's figures are the window's: one record, one PSNR.
    QFile report(dir.filePath(QStringLiteral("cli-report.json")));
    QVERIFY(report.open(QIODevice::ReadOnly));
    // Broken JSON or a missing "runs" array ends in an empty object here, not in a crash; the
    // comparisons below are what then fail.
    const QJsonObject run =
        QJsonDocument::fromJson(report.readAll()).object().value(QStringLiteral("runs")).toArray().at(0).toObject();
    const ImageGenerator::Quality quality = generator->finalQuality();
    QVERIFY(quality.damagedPixels > 0);
    QCOMPARE(run.value(QStringLiteral("damaged_pixels")).toDouble(), double(quality.damagedPixels));
    // JSON has no number for infinity, so a repair without any error is reported as the text
    // "inf". Otherwise the report holds three decimals, and the window's figure is rounded the
    // same way first: 31.41592 becomes 31416 / 1000 = 31.416.
    const QJsonValue psnr = run.value(QStringLiteral("psnr_damaged_db"));
    if (std::isinf(quality.psnr))
        QCOMPARE(psnr.toString(), QStringLiteral("inf"));
    else
        QCOMPARE(psnr.toDouble(), std::round(quality.psnr * 1000.0) / 1000.0);
    // These two counts may well be 0, and a missing key would read as 0 too, so unlike the damaged
    // pixels they check the value but not that the key is present.
    const QJsonObject undefined = run.value(QStringLiteral("undefined_pixels")).toObject();
    QCOMPARE(undefined.value(QStringLiteral("output")).toDouble(), double(quality.undefinedOutputPixels));
    QCOMPARE(undefined.value(QStringLiteral("final_damaged")).toDouble(), double(quality.undefinedDamagedPixels));
}

void TestCliSameImages::shouldRepairMarksAsTheCommandLineRepairsTheirMask_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("brush");
    QTest::addColumn<int>("tolerance"); // -1: no colour selection

    QTest::newRow("thin strokes") << QSize(80, 60) << 1 << -1;
    QTest::newRow("wide strokes and a colour") << QSize(96, 64) << 7 << 12;
    // Brush 0 sends no strokes at all, so the marks come from the colour selection alone, and
    // tolerance 0 admits only the exact colour.
    QTest::newRow("a colour alone, tolerance 0") << QSize(50, 70) << 0 << 0;
}

// Marks painted in the window and saved as a mask: the window's repair, the
// repair of the saved mask reopened in the window, and morvex-cli's repair
// of the photo with that mask are the same image to the bit.
void TestCliSameImages::shouldRepairMarksAsTheCommandLineRepairsTheirMask()
{
    QFETCH(QSize, size);
    QFETCH(int, brush);
    QFETCH(int, tolerance);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QImage photo(size, QImage::Format_RGB32);
    // Every channel follows its own pattern, so a repaired pixel seldom matches its neighbours by
    // chance. At (10, 20) the colour is (130, 220, 66): 90 + 40, 220 and 200 / 3.
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            photo.setPixel(x, y, qRgb((x * 9 + y * 2) % 256, (y * 11) % 256, (x * y / 3) % 256));
    }
    // A line of writing over the photo, for the colour selection.
    for (int x = 4; x < size.width() - 4; ++x)
        photo.setPixel(x, size.height() / 3, qRgb(255, 255, 255));
    const QString photoFile = dir.filePath(QStringLiteral("photo.png"));
    QVERIFY(photo.save(photoFile));

    auto *generator = new ImageGenerator;
    MainWindow window(generator);
    window.findChild<StepRunner *>()->setForegroundLimit(-1);
    window.show();
    // The photo is opened before any mouse event is sent, since widgetPointOf has to translate
    // pixels of this photo into positions in the view.
    QVERIFY(window.openImageFile(photoFile));
    auto *view = control<WidgetImageView>(window, "widgetImage");
    auto *tool = window.findChild<MarkTool *>();
    // Sends one mouse event at a pixel of the photo. As in real Qt events, a move names no button
    // of its own and carries the held ones in `buttons`, while a release names the left button but
    // no longer lists it as held.
    auto send = [view](QEvent::Type type, const QPoint &pixel, Qt::MouseButtons buttons) {
        QMouseEvent event(type, view->widgetPointOf(pixel), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    if (brush > 0) {
        control<QSpinBox>(window, "spinBrushSize")->setValue(brush);
        // Two strokes that cross: on the 80 x 60 photo one runs from (3, 3) to (75, 54), the other
        // steeply from (40, 1) to (43, 58). The brush size is set before the first press so that
        // both are drawn with it.
        send(QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton);
        send(QEvent::MouseMove, QPoint(size.width() - 5, size.height() - 6), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPoint(size.width() - 5, size.height() - 6), Qt::NoButton);
        send(QEvent::MouseButtonPress, QPoint(size.width() / 2, 1), Qt::LeftButton);
        send(QEvent::MouseMove, QPoint(size.width() / 2 + 3, size.height() - 2), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPoint(size.width() / 2 + 3, size.height() - 2), Qt::NoButton);
    }
    if (tolerance >= 0) {
        // The tolerance is set before the click that picks. The clicked pixel lies on the white
        // line; on the 50 x 70 photo that is row 23, columns 4 to 45, so tolerance 0 has 42 pixels
        // to mark.
        control<QAbstractButton>(window, "buttonSelectColour")->click();
        control<QSpinBox>(window, "spinTolerance")->setValue(tolerance);
        send(QEvent::MouseButtonPress, QPoint(10, size.height() / 3), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPoint(10, size.height() / 3), Qt::NoButton);
    }
    const QImage marks = tool->marks();
    // With no marks the mask would be blank and the comparisons that follow would prove nothing
    // about repairing.
    QVERIFY(DamageMarks::any(marks));
    const QString maskFile = dir.filePath(QStringLiteral("mask.png"));
    window.saveMaskFile(maskFile);
    QVERIFY(QFile::exists(maskFile));
    control<QAbstractButton>(window, "buttonGenFinal")->click();
    // A deep copy, because the generator repairs again further down and this result must survive
    // that.
    const QImage windowFinal = generator->getFinalImage()->copy();
    // QImage treats images of different formats as unequal, so the photo is converted first;
    // otherwise the format alone could satisfy this check without a single repaired pixel.
    QVERIFY(windowFinal != photo.convertToFormat(QImage::Format_ARGB32));

    // The mask reopened: the same marks, the same repair.
    control<QAbstractButton>(window, "buttonClearMarks")->click();
    QVERIFY(window.openMaskFile(maskFile));
    // The marks were cleared just before the file was opened, so equal marks here have to come
    // from the mask file and not from the strokes.
    COMPARE_IMAGES(tool->marks(), marks);
    control<QAbstractButton>(window, "buttonGenFinal")->click();
    COMPARE_IMAGES(*generator->getFinalImage(), windowFinal);

    QProcess cli;
    const QString cliFinal = dir.filePath(QStringLiteral("cli-final.png"));
    // Neither side is given any repair settings in this test, so the defaults of the window and of
    // the command line have to agree as well.
    cli.start(QStringLiteral(MORVEX_CLI), {"repair", photoFile, "--mask", maskFile, "--final", cliFinal});
    QVERIFY(cli.waitForFinished(60000));
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    // A PNG without transparency may load in another format than ARGB32; the conversion leaves
    // only the pixels to differ.
    COMPARE_IMAGES(QImage(cliFinal).convertToFormat(QImage::Format_ARGB32), windowFinal);
}

void TestCliSameImages::shouldPlacePointsOnTheAreaTheViewPicks_data()
{
    QTest::addColumn<int>("format"); // of the selector file
    QTest::addColumn<QPoint>("click");

    // The clicks fall on the areas drawn in the test: (3, 5) on the red band, (30, 4) on the half
    // transparent block, (12, 25) on the green square and (20, 20) on the diagonal just past that
    // square's last column, 19.
    QTest::newRow("32 bits, opaque red") << int(QImage::Format_ARGB32) << QPoint(3, 5);
    QTest::newRow("32 bits, red half transparent, partly off the canvas")
        << int(QImage::Format_ARGB32) << QPoint(30, 4);
    QTest::newRow("palette, green") << int(QImage::Format_Indexed8) << QPoint(12, 25);
    QTest::newRow("24 bits, the red that was half transparent") << int(QImage::Format_RGB888) << QPoint(30, 4);
    QTest::newRow("24 bits, a blue line") << int(QImage::Format_RGB888) << QPoint(20, 20);
}

// A pick in the view ("Partial") and morvex-cli's --area with the colour
// under the click admit the same pixels of one selector file, whatever its
// format, so that the same seed places the same points on a canvas that the
// selector overhangs on one side and falls short of on the other.
void TestCliSameImages::shouldPlacePointsOnTheAreaTheViewPicks()
{
    QFETCH(int, format);
    QFETCH(QPoint, click);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    QImage drawn(48, 36, QImage::Format_ARGB32);
    drawn.fill(qRgb(255, 255, 255));
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (x < 16)
                drawn.setPixel(x, y, qRgb(255, 0, 0));
            else if (x >= 24 && y < 10)
                drawn.setPixel(x, y, qRgba(255, 0, 0, 128));
            else if (x == y)
                drawn.setPixel(x, y, qRgb(0, 0, 230));
        }
    }
    // Drawn last, over the red band and the start of the diagonal, so the green square covers both
    // red and white ground.
    for (int y = 18; y < 30; ++y) {
        for (int x = 8; x < 20; ++x)
            drawn.setPixel(x, y, qRgb(0, 200, 0));
    }
    const QString selectorFile = dir.filePath(QStringLiteral("selector.png"));
    // ThresholdDither maps each pixel to its nearest palette colour without scattering, so flat
    // areas stay flat and a click still stands for the whole area.
    QVERIFY(drawn.convertToFormat(QImage::Format(format), Qt::ThresholdDither).save(selectorFile));
    // Read back from the saved file and not from the drawing, because the conversion can change
    // it: a 24 bit file, for one, has no alpha to keep.
    const QRgb colour = QImage(selectorFile).pixel(click);

    // Against the selector's 48 x 36 the canvas is 8 columns narrower and 8 rows taller. The half
    // transparent block spans columns 24 to 47, of which the canvas holds only those up to 39.
    const QSize canvasSize(40, 44);
    QImage canvas(canvasSize, QImage::Format_ARGB32);
    canvas.fill(0);
    QList<InputPoint> points;
    WidgetImageView view;
    // The view is given pointers to the list and the canvas; both are declared before it, so they
    // are destroyed after it.
    view.setInputPoints(&points);
    view.setImage(&canvas);
    view.resize(canvasSize + QSize(2, 2));
    view.loadSelector(selectorFile);
    // The release alone makes the pick; no press is sent before it.
    QMouseEvent release(QEvent::MouseButtonRelease, view.widgetPointOf(click), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &release);
    QVERIFY(view.coveredMask());
    const QImage area = *view.coveredMask();
    // An area without a pixel on the canvas would leave no place for points, and the comparison
    // would say nothing about the pick.
    QVERIFY(AreaPick::pixelsOn(area, canvasSize) > 0);

    const uint seed = 4711;
    GeneratorRun::Plan plan;
    // Size, points and radius are repeated as text in the morvex-cli arguments below. What is set
    // in neither place stays at the default of each side.
    plan.size = canvasSize;
    plan.points = 60;
    plan.area = area;
    plan.repair.radius = 4;
    ImageGenerator generator;
    generator.setSeed(seed);
    QCOMPARE(GeneratorRun::run(&generator, plan).failure, GeneratorRun::Failure::None);

    const QString output = dir.filePath(QStringLiteral("cli-output.png"));
    QProcess cli;
    // HexArgb writes the alpha ahead of the colour, so half transparent red goes out as #80ff0000
    // and stays distinct from opaque red, #ffff0000.
    cli.start(QStringLiteral(MORVEX_CLI),
              { "synth", "--seed", QString::number(seed), "--size", "40x44", "--points", "60", "--radius", "4",
                "--area", selectorFile, "--area-color", QColor::fromRgba(colour).name(QColor::HexArgb),
                "--output", output });
    QVERIFY(cli.waitForFinished(60000));
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    // Index 1 in the mask stands for a picked pixel. Checking the points themselves shows that
    // they keep to the area, which two equal images alone would not.
    for (const InputPoint &point : qAsConst(*generator.getInputPoints()))
        QCOMPARE(area.pixelIndex(point.x, point.y), 1);
    COMPARE_IMAGES(QImage(output), *generator.getOutputImage());
}

QTEST_MAIN(TestCliSameImages)
#include "tst_clisameimages.moc"
