#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <mutex>

#include "app/mainwindow.h"
#include "app/steprunner.h"
#include "generator/imagechoices.h"
#include "generator/imagegenerator.h"
#include "generator/workprogress.h"
#include "support/imagecompare.h"
#include "support/windowcontrols.h"

namespace {

// Large enough that every step takes a good while, on any machine.
const int LargeWidth = 6000;
const int LargeHeight = 4000;
// Where every step is sent to the background at once, a smaller canvas
// still gives a step long enough to cancel halfway.
const int MediumWidth = 3000;
const int MediumHeight = 2000;
const int StepTimeout = 600000;

bool samePoints(const QList<InputPoint> &a, const QList<InputPoint> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const InputPoint &p = a.at(i);
        const InputPoint &q = b.at(i);
        if (p.x != q.x || p.y != q.y || p.red != q.red || p.green != q.green || p.blue != q.blue)
            return false;
    }
    return true;
}

} // namespace

// Drives the real window through its steps with the long ones on the worker.
class TestStepRunner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldGiveTheSameImagesAndPointsAsOnTheGuiThread_data();
    void shouldGiveTheSameImagesAndPointsAsOnTheGuiThread();
    void shouldKeepTheEventLoopTurningAndShowProgressDuringLongSteps();
    void shouldRestoreEverythingWhenCancelled_data();
    void shouldRestoreEverythingWhenCancelled();
    void shouldCloseWhileBusyWithoutWaitingForTheStep();
    void shouldShowProgressThatOnlyGrowsAndIsFullOnlyWhenTheStepIsDone_data();
    void shouldShowProgressThatOnlyGrowsAndIsFullOnlyWhenTheStepIsDone();
    void shouldGoThroughEveryPartOfAStepInOrder_data();
    void shouldGoThroughEveryPartOfAStepInOrder();

private:
    StepRunner *runner() const { return window->findChild<StepRunner *>(); }
    void setCanvas(int width, int height, int points, int radius, uint seed);
    QString enabledState() const;

    ImageGenerator *generator = nullptr;
    std::unique_ptr<MainWindow> window;
};

void TestStepRunner::init()
{
    generator = new ImageGenerator;
    window = std::make_unique<MainWindow>(generator);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestStepRunner::cleanup()
{
    window.reset();
    generator = nullptr;
}

void TestStepRunner::setCanvas(int width, int height, int points, int radius, uint seed)
{
    control<QSpinBox>(*window, "spinWidth")->setValue(width);
    control<QSpinBox>(*window, "spinHeight")->setValue(height);
    control<QSpinBox>(*window, "spinInputPoints")->setValue(points);
    control<QSpinBox>(*window, "spinRadius")->setValue(radius);
    control<QCheckBox>(*window, "checkFixedSeed")->setChecked(true);
    control<QSpinBox>(*window, "spinSeed")->setValue(int(seed));
}

QString TestStepRunner::enabledState() const
{
    QString state;
    for (const char *name : {"tabStep1", "groupCovered", "buttonGenOutput", "checkConvergence", "groupDistortion",
                             "buttonApply", "frameFinal", "buttonSaveOutput", "buttonSaveFinal", "buttonPreview",
                             "tabSelection", "groupPixel"})
        state += control<QWidget>(*window, name)->isEnabled() ? QLatin1Char('E') : QLatin1Char('D');
    return state;
}

void TestStepRunner::shouldGiveTheSameImagesAndPointsAsOnTheGuiThread_data()
{
    QTest::addColumn<int>("distortion");
    QTest::addColumn<bool>("convergence");

    QTest::newRow("grid") << int(Distortion::Grid) << false;
    QTest::newRow("lines") << int(Distortion::Lines) << true;
    QTest::newRow("waves") << int(Distortion::Waves) << false;
    QTest::newRow("scratches") << int(Distortion::Scratches) << true;
}

// Every step in the background (a foreground limit of 0), on whichever pool
// thread runs it, against the same calls made directly on this thread: the
// random sequence follows the seed, not the thread.
void TestStepRunner::shouldGiveTheSameImagesAndPointsAsOnTheGuiThread()
{
    QFETCH(int, distortion);
    QFETCH(bool, convergence);
    const uint seed = 4242;
    setCanvas(300, 200, 120, 12, seed);
    control<QCheckBox>(*window, "checkConvergence")->setChecked(convergence);
    runner()->setForegroundLimit(0);

    QVERIFY(runStep(runner(), [this] { control<QPushButton>(*window, "buttonGenInput")->click(); },
                    StepTimeout).completed);
    QVERIFY(runStep(runner(), [this] {
                        control<QComboBox>(*window, "comboMode")->setCurrentIndex(1);
                        control<QPushButton>(*window, "buttonAdd")->click();
                    }, StepTimeout).completed);
    QVERIFY(runStep(runner(), [this] { control<QPushButton>(*window, "buttonGenOutput")->click(); },
                    StepTimeout).completed);
    control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(distortion);
    control<QSpinBox>(*window, "spinOptionsX")->setValue(6);
    control<QSpinBox>(*window, "spinOptionsY")->setValue(5);
    QVERIFY(runStep(runner(), [this] { control<QPushButton>(*window, "buttonApply")->click(); },
                    StepTimeout).completed);
    QVERIFY(runStep(runner(), [this] { control<QPushButton>(*window, "buttonGenFinal")->click(); },
                    StepTimeout).completed);

    ImageGenerator direct;
    direct.setSeed(seed);
    QVERIFY(direct.createInputImage(300, 200, 120, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr));
    direct.createMask(Distortion::None, 0, 0);
    direct.addInputPoints(120, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    direct.createMask(Distortion::None, 0, 0);
    direct.setRadius(12);
    direct.computePixels(ImageRole::Input, convergence);
    direct.buildResultImage(ImageRole::Output, false);
    direct.createMask(distortion, 6, 5);
    direct.computePixels(ImageRole::Output, convergence);
    direct.buildResultImage(ImageRole::Final, true);

    QCOMPARE(generator->getInputPoints()->size(), 240);
    QVERIFY(samePoints(*generator->getInputPoints(), *direct.getInputPoints()));
    COMPARE_IMAGES(*generator->getInputImage(), *direct.getInputImage());
    COMPARE_IMAGES(*generator->getOutputImage(), *direct.getOutputImage());
    COMPARE_IMAGES(*generator->getFinalImage(), *direct.getFinalImage());
    QVERIFY(*generator->getFinalImage() != *generator->getOutputImage());
}

void TestStepRunner::shouldKeepTheEventLoopTurningAndShowProgressDuringLongSteps()
{
    setCanvas(LargeWidth, LargeHeight, 200000, 10, 7);
    // How long a step takes depends on the machine; every step goes to the
    // background at once, as a long one does after the foreground limit.
    runner()->setForegroundLimit(0);
    auto *frame = control<QFrame>(*window, "frameStep");
    auto *bar = control<QProgressBar>(*window, "progressStep");
    int ticks = 0;
    bool shown = false;
    int highest = 0;
    QTimer timer;
    timer.setInterval(0);
    // Only turns of the loop while the step is running count: a step done on
    // this thread would leave none. How many there are depends on how fast
    // the machine is.
    connect(&timer, &QTimer::timeout, [&] {
        if (!runner()->isBusy())
            return;
        ++ticks;
        shown = shown || frame->isVisible();
    });
    connect(bar, &QProgressBar::valueChanged, [&](int value) { highest = std::max(highest, value); });

    const std::pair<const char *, std::function<void()>> steps[] = {
        {"points", [this] { control<QPushButton>(*window, "buttonGenInput")->click(); }},
        {"output", [this] { control<QPushButton>(*window, "buttonGenOutput")->click(); }},
        {"apply", [this] {
             control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
             control<QSpinBox>(*window, "spinOptionsX")->setValue(10);
             control<QSpinBox>(*window, "spinOptionsY")->setValue(10);
             control<QPushButton>(*window, "buttonApply")->click();
         }},
        {"final", [this] { control<QPushButton>(*window, "buttonGenFinal")->click(); }},
    };
    for (const auto &step : steps) {
        ticks = 0;
        shown = false;
        highest = 0;
        QSignalSpy busy(runner(), &StepRunner::busyChanged);
        timer.start();
        QVERIFY2(runStep(runner(), step.second, StepTimeout).completed, step.first);
        timer.stop();
        QVERIFY2(!busy.isEmpty() && busy.first().first().toBool(), step.first);
        QVERIFY2(ticks >= 1, qPrintable(QStringLiteral("%1: %2 ticks").arg(step.first).arg(ticks)));
        QVERIFY2(shown, step.first);
        QCOMPARE(highest, bar->maximum());
        QVERIFY(!frame->isVisible());
        QVERIFY(!runner()->isBusy());
    }
    QCOMPARE(generator->getFinalImage()->size(), QSize(LargeWidth, LargeHeight));
}

void TestStepRunner::shouldRestoreEverythingWhenCancelled_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("byEscape");

    QTest::newRow("points, Cancel") << "points" << false;
    QTest::newRow("output, Cancel") << "output" << false;
    QTest::newRow("output, Esc") << "output" << true;
    QTest::newRow("final, Cancel") << "final" << false;
}

void TestStepRunner::shouldRestoreEverythingWhenCancelled()
{
    QFETCH(QString, step);
    QFETCH(bool, byEscape);
    setCanvas(MediumWidth, MediumHeight, 50000, 10, 99);
    QVERIFY(runStep(runner(), [this] { control<QPushButton>(*window, "buttonGenInput")->click(); },
                    StepTimeout).completed);
    if (step != QLatin1String("points")) {
        QVERIFY(runStep(runner(), [this] { control<QPushButton>(*window, "buttonGenOutput")->click(); },
                        StepTimeout).completed);
        control<QComboBox>(*window, "comboDistortion")->setCurrentIndex(int(Distortion::Grid));
        // A pattern draws lines only with a count above 0.
        control<QSpinBox>(*window, "spinOptionsX")->setValue(3);
        QVERIFY(runStep(runner(), [this] { control<QPushButton>(*window, "buttonApply")->click(); },
                        StepTimeout).completed);
    }
    if (step == QLatin1String("output"))
        control<QSpinBox>(*window, "spinRadius")->setValue(7);

    const QImage input = generator->getInputImage()->copy();
    const QImage output = generator->getOutputImage()->copy();
    const QImage finalImage = generator->getFinalImage()->copy();
    const QList<InputPoint> points = *generator->getInputPoints();
    const QString before = enabledState();

    // Every step goes to the background at once; it is cancelled as soon as
    // the window shows it.
    runner()->setForegroundLimit(0);
    QSignalSpy busy(runner(), &StepRunner::busyChanged);
    const QString idleTitle = window->windowTitle();
    QString busyTitle;
    connect(runner(), &StepRunner::busyChanged, this, [this, byEscape, &busyTitle](bool on) {
        if (!on)
            return;
        busyTitle = window->windowTitle();
        if (byEscape)
            QTest::keyClick(window.get(), Qt::Key_Escape);
        else
            control<QPushButton>(*window, "buttonCancel")->click();
    });
    bool completed = true;
    if (step == QLatin1String("points")) {
        control<QSpinBox>(*window, "spinInputPoints")->setValue(5);
        completed = runStep(runner(), [this] { control<QPushButton>(*window, "buttonGenInput")->click(); },
                            StepTimeout).completed;
    } else if (step == QLatin1String("output")) {
        // "Generate output" is no longer offered after Apply; the slot still
        // is the step it runs.
        completed = runStep(runner(), [this] { window->generateOutput(); }, StepTimeout).completed;
    } else {
        completed = runStep(runner(), [this] { control<QPushButton>(*window, "buttonGenFinal")->click(); },
                            StepTimeout).completed;
    }
    QVERIFY(!completed);
    QVERIFY(!busy.isEmpty());
    // The title named the step while it ran, and is the window's own again.
    QVERIFY2(busyTitle.startsWith(idleTitle + QStringLiteral(" – ")), qPrintable(busyTitle));
    QVERIFY(busyTitle.size() > idleTitle.size() + 3);
    QCOMPARE(window->windowTitle(), idleTitle);

    COMPARE_IMAGES(*generator->getInputImage(), input);
    COMPARE_IMAGES(*generator->getOutputImage(), output);
    COMPARE_IMAGES(*generator->getFinalImage(), finalImage);
    QVERIFY(samePoints(*generator->getInputPoints(), points));
    QCOMPARE(enabledState(), before);
    QVERIFY(!control<QFrame>(*window, "frameStep")->isVisible());
}

// Closing the window while a step computes cancels it and waits for the
// worker; nothing of the step is adopted and nothing is left running.
void TestStepRunner::shouldCloseWhileBusyWithoutWaitingForTheStep()
{
    setCanvas(MediumWidth, MediumHeight, 50000, 10, 5);
    runner()->setForegroundLimit(0);
    control<QPushButton>(*window, "buttonGenInput")->click();
    QVERIFY(runner()->isBusy());
    window->close();
    window.reset();
    generator = nullptr;
}

void TestStepRunner::shouldShowProgressThatOnlyGrowsAndIsFullOnlyWhenTheStepIsDone_data()
{
    QTest::addColumn<bool>("reports");
    QTest::newRow("a step that tells how far it is") << true;
    QTest::newRow("a step that cannot tell") << false;
}

// The job holds at points the test chooses: at 30 % (or without a word of
// how far it is), then with all its work done but not yet adopted. The bar
// never goes back, is busy while nothing is known, and is full only after
// the result is adopted.
void TestStepRunner::shouldShowProgressThatOnlyGrowsAndIsFullOnlyWhenTheStepIsDone()
{
    QFETCH(bool, reports);
    QSemaphore goOn, reached;
    QWidget host;
    auto *frame = new QFrame(&host);
    auto *name = new QLabel(frame);
    auto *bar = new QProgressBar(frame);
    auto *cancel = new QPushButton(frame);
    StepRunner runner(&host);
    // A check that fails must not leave the job waiting for ever, nor the
    // runner for the job.
    const auto letGo = qScopeGuard([&goOn] { goOn.release(2); });
    runner.setProgressWidgets(frame, name, bar, cancel);
    runner.setForegroundLimit(0);
    host.show();
    QVector<int> values;
    connect(bar, &QProgressBar::valueChanged, [&values](int value) { values.append(value); });
    int valueWhenAdopted = -1;
    const bool started = runner.run(QStringLiteral("A step"), [&](WorkProgress &progress) -> std::function<void()> {
        if (reports)
            progress.report(3, 10);
        reached.release();
        goOn.acquire();
        if (reports)
            progress.report(10, 10);
        reached.release();
        goOn.acquire();
        return [&] { valueWhenAdopted = bar->value(); };
    });
    QVERIFY(started);
    QSignalSpy finished(&runner, &StepRunner::stepFinished);
    QVERIFY(reached.tryAcquire(1, StepTimeout));
    if (reports) {
        QTRY_COMPARE(bar->value(), 300);
    } else {
        QTRY_COMPARE(bar->maximum(), 0);
    }
    goOn.release();
    QVERIFY(reached.tryAcquire(1, StepTimeout));
    if (reports) {
        // All the job's work is done; adopting it is not.
        QTRY_COMPARE(bar->value(), bar->maximum() - 1);
    } else {
        QCOMPARE(bar->maximum(), 0);
    }
    goOn.release();
    QVERIFY(finished.wait(StepTimeout));
    QVERIFY(valueWhenAdopted < 1000);
    QCOMPARE(bar->maximum(), 1000);
    QCOMPARE(bar->value(), 1000);
    QVERIFY(!values.isEmpty());
    for (int i = 1; i < values.size(); ++i)
        QVERIFY2(values.at(i) >= values.at(i - 1), qPrintable(QStringLiteral("%1 after %2").arg(values.at(i)).arg(values.at(i - 1))));
    QCOMPARE(values.count(1000), 1);
    QCOMPARE(values.last(), 1000);
}

void TestStepRunner::shouldGoThroughEveryPartOfAStepInOrder_data()
{
    QTest::addColumn<int>("radius");
    QTest::addColumn<bool>("fillGaps");
    QTest::newRow("radius 1, gaps filled and smoothed") << 1 << true;
    QTest::newRow("radius 4, gaps left") << 4 << false;
}

// "Generate final" as the window runs it: building the image (the
// transform, and at radius 1 the smoothing of filled gaps after it), then
// the figures; the fraction only rises, and the whole is reached only by
// the figures' end, never by the image alone.
void TestStepRunner::shouldGoThroughEveryPartOfAStepInOrder()
{
    QFETCH(int, radius);
    QFETCH(bool, fillGaps);
    ImageGenerator worker;
    worker.setSeed(3);
    QString error;
    QVERIFY(worker.createInputImage(300, 200, 400, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr, &error));
    worker.setRadius(12);
    QVERIFY(worker.computePixels(int(ImageRole::Input), true, &error));
    QVERIFY(worker.buildResultImage(int(ImageRole::Output), false, &error));
    QVERIFY(worker.createMask(int(Distortion::Scratches), 6, 6, &error));

    WorkProgress progress;
    std::mutex mutex;
    QVector<double> seen;
    progress.setListener([&](double fraction) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.append(fraction);
    });
    QVERIFY(progress.isBusy());
    worker.setProgress(&progress);
    worker.setRadius(radius);
    worker.setFillGaps(fillGaps);
    QVERIFY(worker.computePixels(int(ImageRole::Output), false, &error));
    const double build = worker.buildCost();
    const double figures = worker.qualityCost();
    QVERIFY(build > 0 && figures > 0);
    worker.planProgress({build, figures});
    QVERIFY(worker.buildResultImage(int(ImageRole::Final), true, &error));
    const double built = progress.fraction();
    QVERIFY(!progress.isBusy());
    // The image's part ends where the figures' part begins.
    QVERIFY2(std::abs(built - build / (build + figures)) < 1e-3, qPrintable(QString::number(built)));
    const int seenWhileBuilding = seen.size();
    worker.beginProgressPart(1);
    worker.finalQuality();
    QCOMPARE(progress.fraction(), 1.0);
    QVERIFY(seen.size() > seenWhileBuilding + 2);
    for (int i = 1; i < seen.size(); ++i)
        QVERIFY(seen.at(i) > seen.at(i - 1));
    QVERIFY(seen.at(seenWhileBuilding - 1) < 1.0);
    // The image's part reported as it went, not at its end alone.
    QVERIFY(seenWhileBuilding > 3);
}

QTEST_MAIN(TestStepRunner)
#include "tst_steprunner.moc"
