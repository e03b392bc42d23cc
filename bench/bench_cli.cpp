// Times morvex-cli against the same work done in-process through the
// generator's calls, to show what starting a process per run costs: for the
// default canvas and for 1920 x 1080, each run makes 50 points, the output at
// radius 200, a grid of 5 + 5 lines and the final image, and writes both
// PNGs. Three ways: one morvex-cli process per run, one process for the whole
// batch (--count, every core), and the library calls on this thread. Checks
// first that the process and the library make the same images. Run by hand:
//   bench_cli [runs]   (default 100); prints a table of medians per run.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "generator/imagefile.h"
#include "generator/imagegenerator.h"
#include "support/timing.h"

namespace {

const QString cliPath = QStringLiteral(MORVEX_CLI);

QStringList cliArguments(const QSize &canvas, uint seed, const QString &folder)
{
    return { "synth", "--size", QStringLiteral("%1x%2").arg(canvas.width()).arg(canvas.height()),
             "--seed", QString::number(seed), "--distortion", "grid",
             "--output", folder + "/cli-output.png", "--final", folder + "/cli-final.png" };
}

bool runCli(const QStringList &arguments)
{
    QProcess process;
    process.start(cliPath, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// What morvex-cli does for one run, through the same calls.
void runLibrary(const QSize &canvas, uint seed, const QString &folder)
{
    ImageGenerator generator;
    generator.setSeed(seed);
    generator.createInputImage(canvas.width(), canvas.height(), 50, int(ColorModel::Rgb),
                               0, 255, 0, 255, 0, 255, nullptr);
    generator.createMask(Distortion::None, 0, 0);
    generator.setRadius(200);
    generator.computePixels(ImageRole::Input, false);
    generator.buildResultImage(ImageRole::Output, false);
    generator.createMask(Distortion::Grid, 5, 5);
    generator.computePixels(ImageRole::Output, false);
    generator.buildResultImage(ImageRole::Final, true);
    ImageFile::write(*generator.getOutputImage(), folder + QStringLiteral("/lib-output.png"));
    ImageFile::write(*generator.getFinalImage(), folder + QStringLiteral("/lib-final.png"));
}

bool sameImages(const QSize &canvas, const QString &folder)
{
    if (!runCli(cliArguments(canvas, 77, folder)))
        return false;
    runLibrary(canvas, 77, folder);
    return QImage(folder + "/cli-output.png") == QImage(folder + "/lib-output.png")
        && QImage(folder + "/cli-final.png") == QImage(folder + "/lib-final.png");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    QTemporaryDir dir;
    const QString folder = dir.path();

    std::printf("| %-11s | %-34s | %4s | %17s | %13s |\n", "canvas", "way", "runs", "median/run (ms)",
                "best/run (ms)");
    for (const QSize &canvas : { QSize(800, 600), QSize(1920, 1080) }) {
        const QString name = QStringLiteral("%1 x %2").arg(canvas.width()).arg(canvas.height());
        if (!sameImages(canvas, folder)) {
            std::printf("! %s: morvex-cli and the library calls made different images\n", qPrintable(name));
            return 1;
        }
        bool failed = false;
        const Timing process = measure(runs, [&](int i) {
            failed = !runCli(cliArguments(canvas, 1000 + uint(i), folder)) || failed;
        });
        const Timing library = measure(runs, [&](int i) { runLibrary(canvas, 1000 + uint(i), folder); });
        QElapsedTimer batch;
        batch.start();
        QStringList batchArguments = cliArguments(canvas, 1000, folder);
        batchArguments << "--count" << QString::number(runs);
        failed = !runCli(batchArguments) || failed;
        const double batchPerRun = double(batch.elapsed()) / runs;
        if (failed)
            std::printf("! %s: a morvex-cli run failed\n", qPrintable(name));

        std::printf("| %-11s | %-34s | %4d | %17.1f | %13.1f |\n", qPrintable(name),
                    "library calls, this thread", runs, library.median, library.best);
        std::printf("| %-11s | %-34s | %4d | %17.1f | %13.1f |\n", qPrintable(name),
                    "morvex-cli, one process per run", runs, process.median, process.best);
        std::printf("| %-11s | %-34s | %4d | %17.1f | %13s |\n", qPrintable(name),
                    "morvex-cli --count, one process", runs, batchPerRun, "-");
        std::printf("| %-11s | %-34s | %4s | %17.1f | %13s |\n", qPrintable(name),
                    "process overhead per run", "", process.median - library.median, "-");
    }
    return 0;
}
