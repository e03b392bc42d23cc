// Times what the user waits for in the window: from the click on a step's
// button to its result on screen, split into the step itself and the
// painting of the view, with the longest the window could not react
// meanwhile, for the default canvas, 4K and the largest square canvas the
// tests use; and the saving of the final image through the window's writer
// against QImage::save with its default settings, with the size of both
// files. Run by hand (see README.md); prints tables.
//
// QImage::save runs on one thread; the window's writer filters on every
// core. So both are timed on one core, and the window's writer once more on
// every core, as the user gets it.
//
//   bench_steps [--runs N] [--baseline-runs-large N] [--quick]
//
// --runs: runs per step (median shown, default 3). The default save of the
// 12000 x 12000 image takes minutes, so it runs --baseline-runs-large times
// (default 1). --quick leaves the 12000 x 12000 canvas out.
//
// Every run uses the same fixed seed, so the runs of a step must give the
// same image; the benchmark says so when they do not, and checks that both
// saved files read back as the image that was saved.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/mainwindow.h"
#include "app/steprunner.h"
#include "generator/imagechoices.h"
#include "generator/imagefile.h"
#include "generator/imagegenerator.h"
#include "view/widgetimageview.h"

namespace {

struct Canvas
{
    int width;
    int height;
    int points;
    int radius;
};

const Canvas canvases[] = {
    { 800, 600, 1000, 20 },
    { 3840, 2160, 100000, 10 },
    { 12000, 12000, 200000, 10 },
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One timed click: from the click to the step's result adopted and the
// pending paint done (total), and one more full repaint of the view as it
// then is (paint); the step's own share is the difference. Until the
// result is in, a timer on the GUI thread ticks every millisecond; the
// longest gap between its ticks (the click and the adoption included) is
// the longest the window could not have reacted to the user (pause).
struct ClickTime
{
    double total = 0;
    double paint = 0;
    double pause = 0;
};

class Driver
{
public:
    explicit Driver(MainWindow *mainWindow)
        : window(mainWindow)
        , runner(mainWindow->findChild<StepRunner *>())
        , view(mainWindow->findChild<WidgetImageView *>(QStringLiteral("widgetImage")))
    {
    }

    template <typename T>
    T *control(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    ClickTime click(const char *buttonName)
    {
        QPushButton *button = control<QPushButton>(buttonName);
        if (!button || !button->isEnabled()) {
            std::fprintf(stderr, "%s cannot be clicked now\n", buttonName);
            std::exit(1);
        }
        bool finished = false;
        QEventLoop loop;
        const QMetaObject::Connection done =
            QObject::connect(runner, &StepRunner::stepFinished, &loop, [&] {
                finished = true;
                loop.quit();
            });
        QElapsedTimer timer;
        timer.start();
        qint64 lastTick = 0;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = timer.nsecsElapsed();
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
        });
        ticker.start();
        button->click();
        if (!finished && runner->isBusy())
            loop.exec();
        QObject::disconnect(done);
        QCoreApplication::processEvents();
        ticker.stop();
        ClickTime time;
        time.pause = std::max(longestGap, timer.nsecsElapsed() - lastTick) / 1e6;
        time.total = timer.nsecsElapsed() / 1e6;
        timer.restart();
        view->repaint();
        time.paint = timer.nsecsElapsed() / 1e6;
        time.total += time.paint;
        return time;
    }

private:
    MainWindow *window;
    StepRunner *runner;
    WidgetImageView *view;
};

// Keeps the calling thread, and the threads it starts, on one of the cores
// it may run on, for as long as it lives.
class OneCore
{
public:
    OneCore()
    {
        pinned = sched_getaffinity(0, sizeof(all), &all) == 0;
        if (!pinned)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        pinned = sched_setaffinity(0, sizeof(one), &one) == 0;
    }
    ~OneCore()
    {
        if (pinned)
            sched_setaffinity(0, sizeof(all), &all);
    }
    OneCore(const OneCore &) = delete;
    OneCore &operator=(const OneCore &) = delete;

    bool isPinned() const { return pinned; }

private:
    cpu_set_t all;
    bool pinned = false;
};

struct StepRow
{
    const char *name;
    std::vector<double> totals;
    std::vector<double> paints;
    std::vector<double> pauses;
    bool stable = true;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    auto intOption = [&args](const QString &name, int fallback) {
        const int at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? std::max(1, args.at(at + 1).toInt()) : fallback;
    };
    const int runs = intOption(QStringLiteral("--runs"), 3);
    const int largeBaselineRuns = intOption(QStringLiteral("--baseline-runs-large"), 1);
    const bool quick = args.contains(QStringLiteral("--quick"));

    QTemporaryDir folder;
    std::printf("Platform %s, %d runs per step (medians), times in ms.\n\n",
                qPrintable(QGuiApplication::platformName()), runs);
    std::printf("| canvas | step | click to screen | step | painting | longest pause (worst run) |\n|---|---|---:|---:|---:|---:|\n");

    struct SaveRow
    {
        Canvas canvas;
        double ours = 0;
        double oursEveryCore = 0;
        double qt = 0;
        qint64 oursBytes = 0;
        qint64 qtBytes = 0;
        int qtRuns = 0;
        bool readsBack = true;
    };
    std::vector<SaveRow> saves;
    bool savedOnOneCore = true;

    for (const Canvas &canvas : canvases) {
        if (quick && canvas.width > 4000)
            continue;
        StepRow rows[] = { { "Generate points", {}, {}, {} }, { "Generate output", {}, {}, {} },
                           { "Apply (grid 10 x 10)", {}, {}, {} }, { "Generate final", {}, {}, {} } };
        QImage firstFinal;
        QImage lastFinal;
        for (int run = 0; run < runs; ++run) {
            auto *generator = new ImageGenerator;
            MainWindow window(generator);
            window.resize(1600, 1000);
            window.show();
            QCoreApplication::processEvents();
            Driver driver(&window);
            driver.control<QCheckBox>("checkFixedSeed")->setChecked(true);
            driver.control<QSpinBox>("spinSeed")->setValue(2026);
            driver.control<QSpinBox>("spinWidth")->setValue(canvas.width);
            driver.control<QSpinBox>("spinHeight")->setValue(canvas.height);
            driver.control<QSpinBox>("spinInputPoints")->setValue(canvas.points);
            driver.control<QSpinBox>("spinRadius")->setValue(canvas.radius);

            const char *buttons[] = { "buttonGenInput", "buttonGenOutput", "buttonApply", "buttonGenFinal" };
            for (int step = 0; step < 4; ++step) {
                if (step == 2) {
                    driver.control<QComboBox>("comboDistortion")->setCurrentIndex(int(Distortion::Grid));
                    driver.control<QSpinBox>("spinOptionsX")->setValue(10);
                    driver.control<QSpinBox>("spinOptionsY")->setValue(10);
                }
                const ClickTime time = driver.click(buttons[step]);
                rows[step].totals.push_back(time.total);
                rows[step].paints.push_back(time.paint);
                rows[step].pauses.push_back(time.pause);
            }
            const QImage *final = generator->getFinalImage();
            lastFinal = final ? *final : QImage();
            if (run == 0)
                firstFinal = lastFinal;
            else if (lastFinal != firstFinal)
                rows[3].stable = false;
        }
        for (const StepRow &row : rows) {
            const double total = median(row.totals);
            const double paint = median(row.paints);
            std::printf("| %d x %d | %s | %.0f | %.0f | %.0f | %.0f |%s\n", canvas.width, canvas.height,
                        row.name, total, total - paint, paint,
                        *std::max_element(row.pauses.begin(), row.pauses.end()),
                        row.stable ? "" : " (runs gave different images!)");
        }
        std::fflush(stdout);

        // Saving the final image: the window's writer against Qt's default.
        SaveRow save;
        save.canvas = canvas;
        const QString ours = folder.filePath(QStringLiteral("ours.png"));
        const QString qt = folder.filePath(QStringLiteral("qt.png"));
        auto timeOurs = [&] {
            std::vector<double> times;
            for (int run = 0; run < runs; ++run) {
                QElapsedTimer timer;
                timer.start();
                ImageFile::write(lastFinal, ours);
                times.push_back(timer.nsecsElapsed() / 1e6);
            }
            return median(times);
        };
        save.oursEveryCore = timeOurs();
        {
            const OneCore oneCore;
            savedOnOneCore = savedOnOneCore && oneCore.isPinned();
            save.ours = timeOurs();
            std::vector<double> qtTimes;
            save.qtRuns = canvas.width > 4000 ? largeBaselineRuns : runs;
            for (int run = 0; run < save.qtRuns; ++run) {
                QElapsedTimer timer;
                timer.start();
                lastFinal.save(qt);
                qtTimes.push_back(timer.nsecsElapsed() / 1e6);
            }
            save.qt = median(qtTimes);
        }
        save.oursBytes = QFileInfo(ours).size();
        save.qtBytes = QFileInfo(qt).size();
        const QImage expected = lastFinal.convertToFormat(QImage::Format_ARGB32);
        save.readsBack = QImage(ours).convertToFormat(QImage::Format_ARGB32) == expected
            && QImage(qt).convertToFormat(QImage::Format_ARGB32) == expected;
        saves.push_back(save);
    }

    std::printf("\nSaving the final image (PNG), medians; Qt's default save runs fewer times on "
                "the largest canvas. %s\n\n",
                savedOnOneCore ? "Both on one core (the time ratio); ours also on every core, as the window saves."
                               : "Pinning to one core failed: both ran on every core.");
    std::printf("| canvas | ours | QImage::save | time ratio | ours, every core | ours, MB | QImage::save, MB | size ratio |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const SaveRow &save : saves) {
        std::printf("| %d x %d | %.0f ms | %.0f ms (%d run%s) | %.3f | %.0f ms | %.2f | %.2f | %.2f |%s\n",
                    save.canvas.width, save.canvas.height, save.ours, save.qt, save.qtRuns,
                    save.qtRuns == 1 ? "" : "s", save.ours / save.qt, save.oursEveryCore, save.oursBytes / 1e6,
                    save.qtBytes / 1e6, double(save.oursBytes) / double(save.qtBytes),
                    save.readsBack ? "" : " (a file does not read back as the image!)");
    }
    return 0;
}
