#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <limits>

#include "addressspace.h"
#include "support/filedialoganswer.h"
#include "support/imagecompare.h"
#include "support/windowcontrols.h"
#include "app/mainwindow.h"
#include "app/steprunner.h"
#include "generator/canvasimage.h"
#include "generator/imagegenerator.h"
#include "generator/memorybudget.h"
#include "generator/workprogress.h"
#include "view/widgetimageview.h"

namespace {

const qint64 MB = qint64(1) << 20;

bool createCanvas(ImageGenerator &generator, int width, int height, int count, QString *error)
{
    return generator.createInputImage(width, height, count, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255,
                                      nullptr, error);
}

bool addPoints(ImageGenerator &generator, int count, QString *error)
{
    return generator.addInputPoints(count, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr, error);
}

// A fingerprint of an image that takes no memory to compute, so that a
// child short of memory can still tell whether an image changed.
quint64 fingerprint(const QImage *image)
{
    if (!image)
        return 0;
    quint64 hash = 1469598103934665603ull ^ quint64(image->width()) << 32 ^ quint64(image->height());
    for (int y = 0; y < image->height(); ++y) {
        const uchar *line = image->constScanLine(y);
        for (int x = 0; x < image->bytesPerLine(); ++x)
            hash = (hash ^ line[x]) * 1099511628211ull;
    }
    return hash;
}

quint64 fingerprint(const QList<InputPoint> &points)
{
    quint64 hash = 1469598103934665603ull ^ quint64(points.size());
    for (const InputPoint &point : points) {
        for (int value : { point.x, point.y, point.red, point.green, point.blue })
            hash = (hash ^ quint64(uint(value))) * 1099511628211ull;
    }
    return hash;
}

// What a refused step must leave alone: the points and every image the
// generator hands out, pointer and pixels.
struct GeneratorState
{
    explicit GeneratorState(ImageGenerator &generator)
        : input(generator.getInputImage())
        , output(generator.getOutputImage())
        , final(generator.getFinalImage())
        , inputPixels(fingerprint(input))
        , outputPixels(fingerprint(output))
        , finalPixels(fingerprint(final))
        , points(fingerprint(*generator.getInputPoints()))
    {
    }

    bool operator==(const GeneratorState &other) const
    {
        return input == other.input && output == other.output && final == other.final
               && inputPixels == other.inputPixels && outputPixels == other.outputPixels
               && finalPixels == other.finalPixels && points == other.points;
    }

    const QImage *input;
    const QImage *output;
    const QImage *final;
    quint64 inputPixels;
    quint64 outputPixels;
    quint64 finalPixels;
    quint64 points;
};

void say(const char *format, const QString &text = QString())
{
    std::printf(format, qPrintable(text));
    std::printf("\n");
    std::fflush(stdout);
}

// A step as the window runs it: on a copy of the generator, which the
// generator adopts only when the step succeeds.
bool onCopy(ImageGenerator &generator, const std::function<bool(ImageGenerator &)> &step)
{
    ImageGenerator copy(generator);
    if (!step(copy))
        return false;
    generator.adopt(std::move(copy));
    return true;
}

// Probe "compose": "Add" with a million points, over and over, each on a
// copy as in the window, in an address space with room for only a few
// million. Exit 0 when a batch is refused with a message and leaves the
// points and the canvas as they were.
int probeCompose()
{
    ImageGenerator generator;
    QString error;
    if (!createCanvas(generator, 800, 600, 50, &error))
        return 2;
    if (!limitAddressSpace(300 * MB))
        return 2;
    for (int batch = 0; batch < 1000; ++batch) {
        const GeneratorState before(generator);
        if (!onCopy(generator, [&error](ImageGenerator &copy) { return addPoints(copy, 1000000, &error); })) {
            say("refused after %s points", QString::number(generator.getInputPoints()->size()));
            say("message: %s", error);
            return !error.isEmpty() && GeneratorState(generator) == before ? 0 : 3;
        }
    }
    return 4; // never refused
}

// Probe "mask": "Apply" when the new mask cannot be allocated. Exit 0 when
// it is refused with a message and the old mask stays: the output computed
// again afterwards is the same as before.
int probeMask()
{
    ImageGenerator generator;
    QString error;
    if (!createCanvas(generator, 3000, 2000, 500, &error))
        return 2;
    generator.setRadius(40);
    generator.computePixels(ImageRole::Input, false);
    generator.buildResultImage(ImageRole::Output, false);
    const QImage before = generator.getOutputImage()->copy();

    // The old output's memory, kept for the next image of its size, would
    // hold the new mask.
    CanvasImage::releaseSpares();
    if (!limitAddressSpace(8 * MB))
        return 2;
    generator.createMask(Distortion::Grid, 4, 3); // the void form must not fail half-way either
    const bool applied = generator.createMask(Distortion::Grid, 4, 3, &error);
    say("message: %s", error);
    if (!liftAddressSpaceLimit())
        return 2;
    if (applied || error.isEmpty())
        return 3;

    generator.computePixels(ImageRole::Input, false);
    generator.buildResultImage(ImageRole::Output, false);
    return firstDifference(*generator.getOutputImage(), before).isEmpty() ? 0 : 4;
}

// The whole flow, as the window runs it: canvas and points, output, drags
// and Apply, final, both saves, and a selector pick; each generator step on
// a copy that is adopted once it succeeds. Each step either succeeds or is
// refused with a message and changes nothing; after a refusal the later
// steps still run, on whatever is there.
struct FlowStep
{
    const char *name;
    std::function<bool(QString *)> run;
};

int probeFlow(int width, int height, qint64 extra)
{
    QTemporaryDir dir;
    QImage selectorPicture(width, height, QImage::Format_ARGB32);
    selectorPicture.fill(qRgb(0, 0, 0));
    for (int y = 0; y < height; ++y) {
        for (int x = width / 3; x < width; ++x)
            selectorPicture.setPixel(x, y, x < 2 * width / 3 ? qRgb(200, 30, 40) : qRgb(255, 255, 255));
    }
    const QString selectorFile = dir.filePath(QStringLiteral("selector.png"));
    if (!selectorPicture.save(selectorFile))
        return 2;
    selectorPicture = QImage();

    ImageGenerator generator;
    QImage viewCanvas(width, height, QImage::Format_ARGB32);
    viewCanvas.fill(0);
    WidgetImageView view;
    view.setInputPoints(generator.getInputPoints());
    view.setImage(&viewCanvas);
    view.resize(width + 2, height + 2);
    QString pickProblem;
    bool selectorLoaded = false;
    QObject::connect(&view, &WidgetImageView::pickRefused, [&pickProblem](const QString &message) {
        pickProblem = message;
    });
    auto click = [&view](const QPoint &imagePos) {
        QMouseEvent release(QEvent::MouseButtonRelease, imagePos + QPoint(1, 1), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &release);
    };
    // The view moves a point in the generator's list in place.
    auto move = [&generator](int x, int y) {
        QList<InputPoint> &points = *generator.getInputPoints();
        if (!points.isEmpty()) {
            points[0].x = x;
            points[0].y = y;
        }
        return true;
    };
    auto step = [&generator](std::function<bool(ImageGenerator &, QString *)> work) {
        return [&generator, work](QString *e) {
            return onCopy(generator, [&work, e](ImageGenerator &copy) { return work(copy, e); });
        };
    };

    const FlowStep steps[] = {
        { "canvas", step([&](ImageGenerator &g, QString *e) { return createCanvas(g, width, height, 5000, e); }) },
        { "add", step([&](ImageGenerator &g, QString *e) { return addPoints(g, 5000, e); }) },
        { "output", step([&](ImageGenerator &g, QString *e) {
              g.setRadius(25);
              return g.computePixels(ImageRole::Input, false, e) && g.buildResultImage(ImageRole::Output, false, e);
          }) },
        // A drag after the output: the last computation keeps the old input
        // image and mask while the new ones are made.
        { "move", [&](QString *) { return move(width / 2, height / 2); } },
        { "drag", step([&](ImageGenerator &g, QString *e) { return g.rebuildInputImage(e); }) },
        { "apply", step([&](ImageGenerator &g, QString *e) { return g.createMask(Distortion::Lines, 10, 10, e); }) },
        { "move again", [&](QString *) { return move(width / 3, height / 4); } },
        { "drag again", step([&](ImageGenerator &g, QString *e) { return g.rebuildInputImage(e); }) },
        { "apply again",
          step([&](ImageGenerator &g, QString *e) { return g.createMask(Distortion::Scratches, 5, 5, e); }) },
        { "final", step([&](ImageGenerator &g, QString *e) {
              return g.computePixels(ImageRole::Output, false, e) && g.buildResultImage(ImageRole::Final, true, e);
          }) },
        { "final, gaps filled", step([&](ImageGenerator &g, QString *e) {
              g.setRadius(1);
              g.setFillGaps(true);
              return g.computePixels(ImageRole::Output, true, e) && g.buildResultImage(ImageRole::Final, true, e);
          }) },
        // Saving adopts nothing, as in the window.
        { "save output", [&](QString *e) {
              ImageGenerator copy(generator);
              return copy.writeOutputImage(dir.filePath(QStringLiteral("output.png")), e);
          } },
        { "save final", [&](QString *e) {
              ImageGenerator copy(generator);
              return copy.writeFinalImage(dir.filePath(QStringLiteral("final.png")), e);
          } },
        { "selector", [&](QString *e) { return selectorLoaded = view.loadSelector(selectorFile, e); } },
        { "pick", [&](QString *e) {
              // Without a selector a click picks nothing, as in the window.
              if (!selectorLoaded)
                  return true;
              const QImage *before = view.coveredMask();
              pickProblem.clear();
              click(QPoint(width / 2, height / 2));
              *e = pickProblem;
              return pickProblem.isEmpty() && view.coveredMask() != before;
          } },
    };

    if (!limitAddressSpace(extra))
        return 2;
    int refused = 0;
    for (const FlowStep &flowStep : steps) {
        const GeneratorState before(generator);
        QString error;
        bool done = false;
        try {
            done = flowStep.run(&error);
        } catch (const std::bad_alloc &) {
            // The window's step runner catches this too, but no step should
            // leave it to the runner.
            say("%s: threw std::bad_alloc", QString::fromLatin1(flowStep.name));
            return 5;
        }
        if (done) {
            say("%s: done", QString::fromLatin1(flowStep.name));
            continue;
        }
        ++refused;
        say(qPrintable(QStringLiteral("%1: refused: %s").arg(QString::fromLatin1(flowStep.name))), error);
        if (error.isEmpty())
            return 3;
        if (!(GeneratorState(generator) == before))
            return 4;
    }
    say("refused steps: %s", QString::number(refused));
    return 0;
}

// Probe "window": the flow through the window itself, clicked as a user
// does, each step waited for: points, Add, a selector and a pick, output,
// Apply, final. Each click either does its step or leaves the points and
// images as they were and says why, on the status line or, for a
// selector, in a message box with the covered area back at "All".
int probeWindow(int width, int height, qint64 extra)
{
    QTemporaryDir dir;
    QImage selectorPicture(width, height, QImage::Format_ARGB32);
    selectorPicture.fill(qRgb(0, 0, 0));
    for (int y = 0; y < height; ++y) {
        for (int x = width / 2; x < width; ++x)
            selectorPicture.setPixel(x, y, qRgb(200, 30, 40));
    }
    const QString selectorFile = dir.filePath(QStringLiteral("selector.png"));
    if (!selectorPicture.save(selectorFile))
        return 2;
    selectorPicture = QImage();

    auto *generator = new ImageGenerator;
    MainWindow window(generator);
    window.findChild<StepRunner *>()->setForegroundLimit(-1);
    auto button = [&window](const char *name) { return control<QAbstractButton>(window, name); };
    auto *status = window.findChild<QStatusBar *>(QStringLiteral("statusBar"));
    auto *view = window.findChild<WidgetImageView *>(QStringLiteral("widgetImage"));
    control<QSpinBox>(window, "spinWidth")->setValue(width);
    control<QSpinBox>(window, "spinHeight")->setValue(height);
    control<QSpinBox>(window, "spinInputPoints")->setValue(5000);
    control<QSpinBox>(window, "spinRadius")->setValue(25);
    button("buttonGenInput")->click();
    if (!generator->getInputImage() || generator->getInputImage()->width() != width)
        return 2;
    control<QComboBox>(window, "comboMode")->setCurrentIndex(1);

    struct Click
    {
        const char *name;
        // The control clicked: a step after a refused one may not be
        // offered, as in the window.
        const char *control;
        std::function<void()> run;
        // Whether the step's own effect is there (besides changed images).
        std::function<bool()> done;
    };
    const Click clicks[] = {
        { "Generate points", "buttonGenInput", [&] { button("buttonGenInput")->click(); }, nullptr },
        { "Add", "buttonAdd", [&] { button("buttonAdd")->click(); }, nullptr },
        { "Select selector", "radioPartial", [&] {
              answerNextFileDialog(selectorFile);
              button("radioPartial")->click();
          }, [&] { return button("radioPartial")->isChecked(); } },
        { "pick", "widgetImage", [&] {
              QMouseEvent release(QEvent::MouseButtonRelease, QPoint(width * 3 / 4, height / 2),
                                  Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
              QCoreApplication::sendEvent(view, &release);
          }, [&] { return !button("radioPartial")->isChecked() || view->coveredMask(); } },
        { "Add in the area", "buttonAdd", [&] { button("buttonAdd")->click(); }, nullptr },
        { "Generate output", "buttonGenOutput", [&] { button("buttonGenOutput")->click(); },
          [&] { return control<QWidget>(window, "groupDistortion")->isEnabled(); } },
        { "Apply", "groupDistortion", [&] {
              control<QComboBox>(window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
              // A pattern draws lines only with a count above 0.
              control<QSpinBox>(window, "spinOptionsX")->setValue(3);
              button("buttonApply")->click();
          }, [&] { return control<QWidget>(window, "frameFinal")->isEnabled(); } },
        { "Generate final", "buttonGenFinal", [&] { button("buttonGenFinal")->click(); }, nullptr },
    };

    if (!limitAddressSpace(extra))
        return 2;
    for (const Click &click : clicks) {
        if (!control<QWidget>(window, click.control)->isEnabled()) {
            say("%s: not offered", QString::fromLatin1(click.name));
            continue;
        }
        status->clearMessage();
        const GeneratorState before(*generator);
        click.run();
        auto *box = window.findChild<QMessageBox *>(QStringLiteral("messageSelector"));
        const QString message = box ? box->text() : status->currentMessage();
        const bool changed = !(GeneratorState(*generator) == before);
        const bool done = click.done ? click.done() : changed;
        if (box) {
            // A refused selector: "All" again.
            if (!button("radioAll")->isChecked())
                return 5;
            delete box;
        }
        if (done) {
            say("%s: done", QString::fromLatin1(click.name));
            continue;
        }
        say(qPrintable(QStringLiteral("%1: refused: %s").arg(QString::fromLatin1(click.name))), message);
        if (message.isEmpty())
            return 3;
        if (changed)
            return 4;
    }
    return 0;
}

// Probe "budget": the memory budget under an address-space limit, with far
// more said to be available: the part of the limit not yet mapped holds
// every check, and shrinks as the process maps more. Exit 0 when it does.
int probeBudget()
{
    MemoryBudget::setAvailable(qint64(64) << 30);
    if (!limitAddressSpace(300 * MB))
        return 2;
    const qint64 left = MemoryBudget::addressSpaceLeft();
    say("left: %s", QString::number(left));
    // The limit was set 300 MB above what was mapped then.
    if (left <= 250 * MB || left > 300 * MB || MemoryBudget::bytes() != left)
        return 3;
    // A canvas of 360 MB is refused before any allocation, one of 160 MB not.
    if (ImageGenerator::canvasFits(3000, 3000) || !ImageGenerator::canvasFits(2000, 2000))
        return 4;
    const QString refusal = ImageGenerator::canvasRefusal(3000, 3000);
    say("refusal: %s", refusal);
    if (!refusal.endsWith(QStringLiteral("; %1 is available.").arg(MemoryBudget::describe(MemoryBudget::bytes()))))
        return 5;
    // 150 MB mapped leave 150 MB less, too little for the canvas of 160 MB.
    QByteArray held(int(150 * MB), '\0');
    const qint64 after = MemoryBudget::addressSpaceLeft();
    say("left after 150 MB: %s", QString::number(after));
    if (left - after < 150 * MB || left - after > 160 * MB || ImageGenerator::canvasFits(2000, 2000))
        return 6;
    return held.size() > 0 ? 0 : 7;
}

// Probe "thread": a step when the system refuses the thread it would run
// on. Exit 0 when the step still runs, here, and its result is adopted; 5
// when it is still waiting after half a minute.
int probeThread()
{
    QWidget window;
    StepRunner runner(&window);
    bool adopted = false;
    // A new thread's stack takes megabytes of address space.
    if (!limitAddressSpace(MB))
        return 2;
    const bool started = runner.run(QStringLiteral("A step"), [&adopted](WorkProgress &) -> std::function<void()> {
        return [&adopted] { adopted = true; };
    });
    if (!liftAddressSpaceLimit())
        return 2;
    if (!started)
        return 3;
    QDeadlineTimer deadline(30000);
    while (runner.isBusy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (runner.isBusy())
        return 5;
    return adopted ? 0 : 4;
}

int runNamedProbe(const QStringList &arguments)
{
    const QString name = arguments.value(0);
    if (name == QLatin1String("compose"))
        return probeCompose();
    if (name == QLatin1String("mask"))
        return probeMask();
    if (name == QLatin1String("thread"))
        return probeThread();
    if (name == QLatin1String("budget"))
        return probeBudget();
    if (name == QLatin1String("flow"))
        return probeFlow(arguments.value(1).toInt(), arguments.value(2).toInt(),
                         arguments.value(3).toLongLong());
    if (name == QLatin1String("window"))
        return probeWindow(arguments.value(1).toInt(), arguments.value(2).toInt(),
                           arguments.value(3).toLongLong());
    return 2;
}

QByteArray runFlow(const QString &probe, int width, int height, qint64 extra, bool *crashed,
                   int *exitCode)
{
    return runProbe({ probe, QString::number(width), QString::number(height), QString::number(extra) },
                    crashed, exitCode);
}

} // namespace

class TestScarceMemory : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void shouldDoNothingWithoutCanvas_data();
    void shouldDoNothingWithoutCanvas();
    void shouldWorkThroughEveryStepOnEmptyCanvas_data();
    void shouldWorkThroughEveryStepOnEmptyCanvas();
    void shouldKeepPointListBelowItsLimit();
    void shouldStopCompositionAtMostPoints();
    void shouldStopCompositionWhenMemoryRunsOut();
    void shouldKeepMaskThatCannotBeReplaced();
    void shouldRunAStepWhenNoThreadCanStart();
    void shouldRefuseCanvasBeyondBudgetWithMessage();
    void shouldHoldCanvasesToTheAddressSpaceLeft();
    void shouldFinishWholeFlowWithinCountedMemory();
    void shouldFinishOrRefuseEveryStepUnderTightMemory_data();
    void shouldFinishOrRefuseEveryStepUnderTightMemory();
};

void TestScarceMemory::cleanup()
{
    MemoryBudget::setCeiling(0);
}

void TestScarceMemory::shouldDoNothingWithoutCanvas_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("afterRefusedCanvas");

    const char *const operations[] = {
        "addInputPoints", "createMask", "createMask 2", "loadMask", "computePixels",
        "buildResultImage 1", "buildResultImage 2", "rebuildInputImage", "writeOutputImage",
        "writeFinalImage", "finalQuality", "finalQuality without SSIM", "copy and adopt",
        "every step in the window's order",
    };
    for (bool refused : { false, true }) {
        for (const char *operation : operations) {
            QTest::addRow("%s%s", operation, refused ? ", first canvas refused" : "")
                << QString::fromLatin1(operation) << refused;
        }
    }
}

// Each operation runs in its original form, which must be a no-op, and in
// the form with a message, which must say so.
void TestScarceMemory::shouldDoNothingWithoutCanvas()
{
    QFETCH(QString, operation);
    QFETCH(bool, afterRefusedCanvas);

    ImageGenerator generator;
    if (afterRefusedCanvas)
        QVERIFY(!generator.createInputImage(50000, 50000, 10, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr));
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("output.png"));
    const QString final = dir.filePath(QStringLiteral("final.png"));

    QStringList messages;
    auto checked = [&messages](bool result, const QString &error) {
        if (result)
            messages << QStringLiteral("succeeded");
        else if (error.isEmpty())
            messages << QStringLiteral("refused without a message");
    };
    QString error;
    auto run = [&](const QString &name) {
        error.clear();
        if (name == QLatin1String("addInputPoints")) {
            generator.addInputPoints(10, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
            checked(addPoints(generator, 10, &error), error);
        } else if (name == QLatin1String("createMask")) {
            generator.createMask(Distortion::None, 0, 0);
            checked(generator.createMask(Distortion::None, 0, 0, &error), error);
        } else if (name == QLatin1String("createMask 2")) {
            generator.createMask(Distortion::Lines, 5, 5);
            checked(generator.createMask(Distortion::Lines, 5, 5, &error), error);
        } else if (name == QLatin1String("loadMask")) {
            if (generator.loadMask(QImage(10, 10, QImage::Format_ARGB32)) || generator.loadMask(QImage()))
                messages << QStringLiteral("loadMask succeeded");
        } else if (name == QLatin1String("computePixels")) {
            generator.setRadius(10);
            generator.computePixels(ImageRole::Input, true);
            checked(generator.computePixels(ImageRole::Output, false, &error), error);
        } else if (name == QLatin1String("buildResultImage 1")) {
            generator.buildResultImage(ImageRole::Output, false);
            checked(generator.buildResultImage(ImageRole::Output, true, &error), error);
        } else if (name == QLatin1String("buildResultImage 2")) {
            generator.buildResultImage(ImageRole::Final, true);
            checked(generator.buildResultImage(ImageRole::Final, false, &error), error);
        } else if (name == QLatin1String("rebuildInputImage")) {
            generator.rebuildInputImage();
            checked(generator.rebuildInputImage(&error), error);
        } else if (name == QLatin1String("writeOutputImage")) {
            generator.writeOutputImage(output);
            checked(generator.writeOutputImage(output, &error), error);
        } else if (name == QLatin1String("writeFinalImage")) {
            generator.writeFinalImage(final);
            checked(generator.writeFinalImage(final, &error), error);
        } else if (name == QLatin1String("finalQuality")) {
            const ImageGenerator::Quality quality = generator.finalQuality();
            if (!std::isnan(quality.psnr) || quality.damagedPixels != 0)
                messages << QStringLiteral("finalQuality measured something");
        } else if (name == QLatin1String("finalQuality without SSIM")) {
            const ImageGenerator::Quality quality = generator.finalQuality(ImageGenerator::Ssim::Skip);
            if (!std::isnan(quality.psnr) || quality.damagedPixels != 0 || quality.undefinedDamagedPixels != 0)
                messages << QStringLiteral("finalQuality without SSIM measured something");
        } else if (name == QLatin1String("copy and adopt")) {
            ImageGenerator copy(generator);
            copy.createMask(Distortion::Grid, 3, 3);
            copy.computePixels(ImageRole::Input, false);
            copy.buildResultImage(ImageRole::Output, false);
            generator.adopt(std::move(copy));
        }
    };
    if (operation == QLatin1String("every step in the window's order")) {
        for (const char *step : { "createMask", "computePixels", "buildResultImage 1", "createMask 2",
                                  "computePixels", "buildResultImage 2", "rebuildInputImage",
                                  "addInputPoints", "writeOutputImage", "writeFinalImage",
                                  "finalQuality", "copy and adopt", "loadMask" })
            run(QString::fromLatin1(step));
    } else {
        run(operation);
    }

    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QStringLiteral(", "))));
    QVERIFY(!generator.getInputImage());
    QVERIFY(!generator.getOutputImage());
    QVERIFY(!generator.getFinalImage());
    QVERIFY(generator.getInputPoints()->isEmpty());
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestScarceMemory::shouldWorkThroughEveryStepOnEmptyCanvas_data()
{
    QTest::addColumn<QSize>("size");

    QTest::newRow("0 x 0") << QSize(0, 0);
    QTest::newRow("0 x 50") << QSize(0, 50);
    QTest::newRow("50 x 0") << QSize(50, 0);
}

// A canvas without pixels is a canvas all the same: nothing to compute, but
// nothing refused either, so the window moves on through its steps.
void TestScarceMemory::shouldWorkThroughEveryStepOnEmptyCanvas()
{
    QFETCH(QSize, size);
    ImageGenerator generator;
    QString error;
    QVERIFY2(createCanvas(generator, size.width(), size.height(), 10, &error), qPrintable(error));
    QVERIFY(generator.getInputPoints()->isEmpty());
    QVERIFY2(addPoints(generator, 10, &error), qPrintable(error));
    generator.setRadius(10);
    QVERIFY2(generator.computePixels(ImageRole::Input, false, &error), qPrintable(error));
    QVERIFY2(generator.buildResultImage(ImageRole::Output, false, &error), qPrintable(error));
    QVERIFY2(generator.createMask(Distortion::Grid, 3, 3, &error), qPrintable(error));
    QVERIFY2(generator.computePixels(ImageRole::Output, false, &error), qPrintable(error));
    QVERIFY2(generator.buildResultImage(ImageRole::Final, true, &error), qPrintable(error));
    QVERIFY2(generator.rebuildInputImage(&error), qPrintable(error));
    QCOMPARE(generator.getFinalImage()->size(), QSize(0, 0));
}

void TestScarceMemory::shouldKeepPointListBelowItsLimit()
{
    // QList keeps its pointers in one block addressed by int; composition
    // used to end the program at 268,435,456 points. A whole batch of the
    // form's largest size must still stay below that.
    const qint64 listLimit = (qint64(std::numeric_limits<int>::max()) - 64) / qint64(sizeof(void *));
    QVERIFY(ImageGenerator::maximumPoints() + 1000000 < listLimit);
    QVERIFY(ImageGenerator::maximumPoints() > 0);
}

void TestScarceMemory::shouldStopCompositionAtMostPoints()
{
    MemoryBudget::setCeiling(96 * MB);
    const qint64 most = ImageGenerator::maximumPoints();
    QVERIFY(most > 400000 && most < 2000000);
    const int batch = int(most / 3);

    ImageGenerator generator;
    QString error;
    QVERIFY2(createCanvas(generator, 400, 300, batch, &error), qPrintable(error));
    QVERIFY2(addPoints(generator, batch, &error), qPrintable(error));
    QVERIFY2(addPoints(generator, batch, &error), qPrintable(error));
    const GeneratorState before(generator);
    const QImage input = generator.getInputImage()->copy();

    QVERIFY(!addPoints(generator, batch, &error));
    QVERIFY2(error.contains(QString::number(most)), qPrintable(error));
    QVERIFY(GeneratorState(generator) == before);
    COMPARE_IMAGES(*generator.getInputImage(), input);
    QCOMPARE(generator.getInputPoints()->size(), 3 * batch);

    // The original form refuses in the same way, and "Clear" still works.
    generator.addInputPoints(batch, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    QCOMPARE(generator.getInputPoints()->size(), 3 * batch);
    QVERIFY(createCanvas(generator, 400, 300, 0, &error));
    QVERIFY(generator.getInputPoints()->isEmpty());
}

void TestScarceMemory::shouldStopCompositionWhenMemoryRunsOut()
{
    if (MORVEX_ADDRESS_SANITIZER)
        QSKIP("AddressSanitizer cannot run under an address-space limit");
    bool crashed = false;
    int exitCode = 0;
    const QByteArray output = runProbe({ QStringLiteral("compose") }, &crashed, &exitCode);
    QVERIFY2(!crashed, output.constData());
    QVERIFY2(exitCode == 0, output.constData());
}

void TestScarceMemory::shouldKeepMaskThatCannotBeReplaced()
{
    if (MORVEX_ADDRESS_SANITIZER)
        QSKIP("AddressSanitizer cannot run under an address-space limit");
    bool crashed = false;
    int exitCode = 0;
    const QByteArray output = runProbe({ QStringLiteral("mask") }, &crashed, &exitCode);
    QVERIFY2(!crashed, output.constData());
    QVERIFY2(exitCode == 0, output.constData());
    QVERIFY2(output.contains("mask"), output.constData());
    QVERIFY2(!output.contains("setPixel"), output.constData());
}

void TestScarceMemory::shouldRunAStepWhenNoThreadCanStart()
{
    if (MORVEX_ADDRESS_SANITIZER)
        QSKIP("AddressSanitizer cannot run under an address-space limit");
    bool crashed = false;
    int exitCode = 0;
    const QByteArray output = runProbe({ QStringLiteral("thread") }, &crashed, &exitCode);
    QVERIFY2(!crashed, output.constData());
    QVERIFY2(exitCode == 0, qPrintable(QStringLiteral("exit code %1: %2").arg(exitCode).arg(QString::fromUtf8(output))));
}

void TestScarceMemory::shouldRefuseCanvasBeyondBudgetWithMessage()
{
    ImageGenerator generator;
    QString error;
    QVERIFY(createCanvas(generator, 300, 200, 100, &error));
    const GeneratorState before(generator);

    MemoryBudget::setCeiling(ImageGenerator::canvasBytes(1000, 1000) - 1);
    QVERIFY(!ImageGenerator::canvasFits(1000, 1000));
    QVERIFY(ImageGenerator::canvasFits(999, 1000));
    QVERIFY(!createCanvas(generator, 1000, 1000, 100, &error));
    QVERIFY2(error.contains(QStringLiteral("1000 × 1000")), qPrintable(error));
    QVERIFY(GeneratorState(generator) == before);
}

void TestScarceMemory::shouldHoldCanvasesToTheAddressSpaceLeft()
{
    if (MORVEX_ADDRESS_SANITIZER)
        QSKIP("AddressSanitizer cannot run under an address-space limit");
    bool crashed = false;
    int exitCode = 0;
    const QByteArray output = runProbe({ QStringLiteral("budget") }, &crashed, &exitCode);
    QVERIFY2(!crashed, output.constData());
    QVERIFY2(exitCode == 0, qPrintable(QStringLiteral("exit code %1: %2").arg(exitCode).arg(QString::fromUtf8(output))));
}

// The memory canvasBytes counts is enough for every step of the flow, each
// on a copy of the generator as the window runs it, with the drags and
// Apply that leave the most images alive (eight of the canvas's size while
// the second drag runs): with an address space of that size to spare, and
// a little for the toolkit's own needs and the threads' stacks, nothing is
// refused. The selector, loaded and picked once the images are fewer, fits
// in what the drag needed.
void TestScarceMemory::shouldFinishWholeFlowWithinCountedMemory()
{
    if (MORVEX_ADDRESS_SANITIZER)
        QSKIP("AddressSanitizer cannot run under an address-space limit");
    const int width = 4000;
    const int height = 3000;
    const qint64 extra = ImageGenerator::canvasBytes(width, height) + 64 * MB;
    bool crashed = false;
    int exitCode = 0;
    const QByteArray output = runFlow(QStringLiteral("flow"), width, height, extra, &crashed, &exitCode);
    QVERIFY2(!crashed, output.constData());
    QVERIFY2(exitCode == 0, output.constData());
    QVERIFY2(output.contains("refused steps: 0"), output.constData());
}

void TestScarceMemory::shouldFinishOrRefuseEveryStepUnderTightMemory_data()
{
    QTest::addColumn<QString>("probe");
    QTest::addColumn<qint64>("extra");

    const qint64 canvas = ImageGenerator::canvasBytes(1200, 900);
    for (int percent : { 2, 15, 30, 50, 75, 100 })
        QTest::addRow("flow, %d%% of the canvas's memory", percent) << QStringLiteral("flow") << canvas * percent / 100;
    // Below a few megabytes the toolkit's own file dialog throws from inside
    // Qt; the window's steps are tried from there on.
    for (int percent : { 15, 30, 50, 75, 100 })
        QTest::addRow("window, %d%% of the canvas's memory", percent) << QStringLiteral("window") << canvas * percent / 100;
}

void TestScarceMemory::shouldFinishOrRefuseEveryStepUnderTightMemory()
{
    QFETCH(QString, probe);
    QFETCH(qint64, extra);
    if (MORVEX_ADDRESS_SANITIZER)
        QSKIP("AddressSanitizer cannot run under an address-space limit");
    bool crashed = false;
    int exitCode = 0;
    const QByteArray output = runFlow(probe, 1200, 900, extra, &crashed, &exitCode);
    QVERIFY2(!crashed, output.constData());
    QVERIFY2(exitCode == 0, output.constData());
}

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--probe") == 0) {
        mapLargeAllocations();
        QApplication app(argc, argv);
        QStringList arguments;
        for (int i = 2; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        return runNamedProbe(arguments);
    }
    QApplication app(argc, argv);
    TestScarceMemory test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scarcememory.moc"
