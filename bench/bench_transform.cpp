// Times the reconstruction of the output and the final image through the
// image generator's own calls, on one thread and on every core, next to:
//  - a plain memory pass, dst = src | mask over three 4-byte images of the
//    canvas size on as many threads, the traffic no step can avoid;
//  - OpenCV's F-transform (cv::ft::FT02D_process, one thread), where
//    libopencv-contrib-dev is installed, given the same image and mask;
//  - the pixel-list path the engine keeps as its reference, whose image
//    every timed image of ours must equal bit for bit (on large canvases a
//    few tiles of it, which the transform computes from their surroundings
//    alone).
// Every time is the median of several runs. Then it starts itself again as
// fresh processes to time the first clicks of a new canvas against the same
// clicks repeated in the process. Run by hand (see README.md); prints tables.
//
//   bench_transform [--quick]     --quick: fewer cases, about a minute

#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "generator/imagegenerator.h"
#include "support/imagecompare.h"
#include "support/testimages.h"
#include "support/timing.h"
#include "transform/ftransformation.h"
#include "transform/reconstructionkernel.h"

#ifdef MORVEX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/fuzzy.hpp>
#endif

namespace {

struct Case
{
    const char *name;
    int width;
    int height;
    int points;
    int radius;
    bool quick;  // part of --quick
    bool openCv; // false where OpenCV takes too long for the run
};

const Case cases[] = {
    { "800 x 600, 50 points, radius 200", 800, 600, 50, 200, false, true },
    { "1920 x 1080, 20,000 points, radius 20", 1920, 1080, 20000, 20, true, true },
    { "3840 x 2160, 100,000 points, radius 10", 3840, 2160, 100000, 10, true, true },
    { "3840 x 2160, 100,000 points, radius 2", 3840, 2160, 100000, 2, false, true },
    { "3840 x 2160, 100,000 points, radius 1", 3840, 2160, 100000, 1, false, false },
    { "3840 x 2160, 1,000,000 points, radius 10", 3840, 2160, 1000000, 10, false, true },
};

// Canvases timed for their first clicks, each in fresh processes.
struct FirstClickCase
{
    const char *name;
    int width;
    int height;
    int points;
    int radius;
    int processes;
    int repeats; // canvases made in each process, the first one included
};

const FirstClickCase firstClickCases[] = {
    { "3840 x 2160, 100,000 points, radius 10", 3840, 2160, 100000, 10, 5, 6 },
    { "12000 x 12000, 1,000,000 points, radius 10", 12000, 12000, 1000000, 10, 5, 6 },
};

const int repeats = 5;
// Rounds of ours on every core against the memory pass: both are short, so
// more of them cost little and steady the medians.
const int passRounds = 11;
const int openCvRepeats = 5;
// The pixel-list path holds about 150 bytes a pixel: beyond this many
// pixels only tiles of the canvas are compared.
const qint64 wholeListPixels = qint64(3840) * 2160;

int coreCount()
{
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Peak resident memory since the last reset, from the kernel's own count.
qint64 statusKilobytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0)
            return std::atoll(line.c_str() + length + 1);
    }
    return -1;
}

// Runs step once and returns how far resident memory rose above where it
// stood before, in bytes; -1 where the kernel cannot reset its peak.
qint64 extraPeakBytes(const std::function<void()> &step)
{
    malloc_trim(0);
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        if (!reset)
            return -1;
    }
    const qint64 before = statusKilobytes("VmRSS:");
    step();
    const qint64 peak = statusKilobytes("VmHWM:");
    return (peak - before) * 1024;
}

// A damage pattern of `lines` evenly spaced full-length lines in x and in y,
// white and opaque on transparent: the generator's loadMask takes it as is,
// and its alpha of 255 marks the same pixels missing for the other paths.
QImage gridMask(const QSize &size, int lines)
{
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(uint(0x00000000));
    for (int i = 1; i <= lines; ++i) {
        const int x = int(qint64(size.width()) * i / (lines + 1));
        const int y = int(qint64(size.height()) * i / (lines + 1));
        for (int row = 0; row < size.height(); ++row)
            reinterpret_cast<QRgb *>(mask.scanLine(row))[x] = 0xFFFFFFFF;
        std::fill_n(reinterpret_cast<QRgb *>(mask.scanLine(y)), size.width(), 0xFFFFFFFF);
    }
    return mask;
}

// dst = src | mask over the whole canvas, split by rows over `threads`
// threads as the transform splits its bands.
class MemoryPass
{
public:
    MemoryPass(int width, int height, int threads)
        : pixels(size_t(width) * size_t(height))
        , threadCount(threads)
        , source(pixels, 0x01020304u)
        , mask(pixels, 0xff000000u)
        , target(pixels, 0u)
    {
    }

    void run()
    {
        auto part = [this](size_t first, size_t end) {
            const quint32 *s = source.data();
            const quint32 *m = mask.data();
            quint32 *t = target.data();
            for (size_t i = first; i < end; ++i)
                t[i] = s[i] | m[i];
        };
        std::vector<std::thread> workers;
        for (int t = 1; t < threadCount; ++t)
            workers.emplace_back(part, pixels * size_t(t) / size_t(threadCount),
                                 pixels * size_t(t + 1) / size_t(threadCount));
        part(0, pixels / size_t(threadCount));
        for (std::thread &worker : workers)
            worker.join();
    }

    bool correct() const { return target[pixels / 2] == 0xff020304u; }

private:
    size_t pixels;
    int threadCount;
    std::vector<quint32> source, mask, target;
};

// Compares ours with the pixel-list path on source and mask: the whole
// canvas where it is small enough, otherwise three tiles (a corner, the
// middle, the far corner). A tile's pixels depend only on the pixels up to
// one radius around it, so the pixel lists of the tile with that margin,
// laid on the same node grid, give its exact pixels. Empty when they agree.
QString compareWithPixelLists(const QImage &ours, const QImage &source, const QImage &mask,
                              int radius, bool keepKnownPixels)
{
    const int width = source.width();
    const int height = source.height();
    if (qint64(width) * height <= wholeListPixels) {
        FTransformation transformation;
        transformation.createNodes(radius, width, height);
        QImage lists(source.size(), QImage::Format_ARGB32);
        lists.fill(0);
        pixelListReconstruction(transformation, source, mask, false, keepKnownPixels, &lists);
        return firstDifference(ours, lists);
    }
    const int side = (256 + radius - 1) / radius * radius;
    const QPoint corners[] = { QPoint(0, 0),
                               QPoint(width / 2 / radius * radius, height / 2 / radius * radius),
                               QPoint(std::max(0, (width - side) / radius * radius),
                                      std::max(0, (height - side) / radius * radius)) };
    for (const QPoint &corner : corners) {
        const QRect tile = QRect(corner, QSize(side, side)).intersected(source.rect());
        const int left = std::max(0, tile.left() - radius);
        const int top = std::max(0, tile.top() - radius);
        const QRect around = QRect(QPoint(left, top),
                                   QPoint(std::min(width - 1, tile.right() + radius),
                                          std::min(height - 1, tile.bottom() + radius)));
        FTransformation transformation;
        transformation.createNodes(radius, around.width(), around.height());
        QImage lists(around.size(), QImage::Format_ARGB32);
        lists.fill(0);
        pixelListReconstruction(transformation, source.copy(around), mask.copy(around), false,
                                keepKnownPixels, &lists);
        const QString difference =
            firstDifference(ours.copy(tile), lists.copy(tile.translated(-left, -top)));
        if (!difference.isEmpty())
            return QString("tile at %1, %2: %3").arg(tile.left()).arg(tile.top()).arg(difference);
    }
    return QString();
}

#ifdef MORVEX_HAVE_OPENCV
// OpenCV's F-transform of a source whose pixels are known where the mask's
// alpha is below 255.
class OpenCvTransform
{
public:
    OpenCvTransform(const QImage &source, const QImage &mask, int radius)
        : image(source.height(), source.width(), CV_8UC3)
        , known(source.height(), source.width(), CV_8U)
    {
        for (int y = 0; y < source.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            const QRgb *maskLine = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
            for (int x = 0; x < source.width(); ++x) {
                image.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(qBlue(line[x])),
                                                      uchar(qGreen(line[x])), uchar(qRed(line[x])));
                known.at<uchar>(y, x) = qAlpha(maskLine[x]) == 255 ? 0 : 1;
            }
        }
        cv::ft::createKernel(cv::ft::LINEAR, radius, kernel, 3);
    }

    void run() { cv::ft::FT02D_process(image, kernel, output, known); }

private:
    cv::Mat image, known, kernel, output;
};
#endif

// One run of OpenCV's transform of source under mask, made ready; empty
// where OpenCV is missing or not timed.
std::function<void()> openCvStep(bool timed, const QImage &source, const QImage &mask,
                                 int radius)
{
#ifdef MORVEX_HAVE_OPENCV
    if (timed) {
        const auto transform = std::make_shared<OpenCvTransform>(source, mask, radius);
        return [transform] { transform->run(); };
    }
#else
    Q_UNUSED(timed);
    Q_UNUSED(source);
    Q_UNUSED(mask);
    Q_UNUSED(radius);
#endif
    return {};
}

std::string format(const char *pattern, double value, bool known = true)
{
    if (!known)
        return "n/a";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

void printHeader()
{
    std::printf("| %-42s | %-15s | %7s | %8s | %8s | %9s | %9s | %9s | %6s | %9s |\n", "case",
                "step", "pass ms", "ours ms", "1 thr ms", "OpenCV ms", "ours/pass",
                "1thr/OCV", "B/px", "identical");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(44, '-').c_str(),
                std::string(17, '-').c_str(), std::string(9, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(8, '-').c_str(),
                std::string(11, '-').c_str());
}

struct Measured
{
    double pass = -1;    // the memory pass's median, ms
    double all = -1;     // median on every core, ms
    double one = -1;     // median on one thread, ms
    double openCv = -1;  // median, ms
    qint64 extraBytes = -1;
    QString difference;  // from the pixel-list path; empty: identical
};

void printRow(const char *name, const char *step, const Measured &m, qint64 pixels)
{
    std::printf("| %-42s | %-15s | %7.2f | %8.1f | %8.1f | %9s | %9.2f | %9s | %6s | %9s |\n",
                name, step, m.pass, m.all, m.one,
                format("%.1f", m.openCv, m.openCv > 0).c_str(), m.all / m.pass,
                format("%.4f", m.one / m.openCv, m.openCv > 0).c_str(),
                format("%.2f", double(m.extraBytes) / double(pixels), m.extraBytes >= 0).c_str(),
                m.difference.isEmpty() ? "yes" : "NO");
    if (!m.difference.isEmpty())
        std::printf("    %s: %s\n", step, qPrintable(m.difference));
    std::fflush(stdout);
}

// Times step on every core in turns with the memory pass, then on one
// thread in turns with OpenCV's transform where one is given: the speed of
// this shared machine drifts from one second to the next, and taking turns
// lets a drift touch both sides of a ratio alike. Each timed run of ours
// follows an untimed one, as on repeated clicks. The step's image from both
// thread counts must agree.
void timeStep(const std::function<void()> &step, const QImage *result, MemoryPass &pass,
              const std::function<void()> &openCv, Measured *m)
{
    ReconstructionKernel::setMaximumThreads(0);
    // The images exist and are warm, as on every click but the first: a
    // repeated step builds its image in the one its previous run freed, so
    // it takes a few runs before each of the images it alternates between
    // has been written once.
    for (int warmUp = 0; warmUp < 3; ++warmUp)
        step();
    pass.run();
    const std::vector<Timing> onEveryCore =
        measureInTurns(passRounds, { step, step, [&] { pass.run(); } });
    m->all = onEveryCore[1].median;
    m->pass = onEveryCore[2].median;
    const QImage all = result->copy();

    // Each timed run of ours follows one untimed, as on repeated clicks;
    // OpenCV's runs are long enough for their start to count for nothing.
    ReconstructionKernel::setMaximumThreads(1);
    std::vector<std::function<void()>> steps = { step, step };
    if (openCv)
        steps.push_back(openCv);
    const std::vector<Timing> onOneThread = measureInTurns(repeats, steps);
    ReconstructionKernel::setMaximumThreads(0);
    m->one = onOneThread[1].median;
    if (openCv)
        m->openCv = onOneThread[2].median;

    const QString difference = firstDifference(*result, all);
    if (!difference.isEmpty())
        m->difference = "one thread and every core differ: " + difference;
    else if (!pass.correct())
        m->difference = "the memory pass gave a wrong value";
    m->extraBytes = extraPeakBytes(step);
}

void runCase(const Case &c, bool openCv)
{
    ImageGenerator generator;
    generator.setSeed(20261216);
    generator.createInputImage(c.width, c.height, c.points, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
    generator.createMask(Distortion::None, 0, 0);
    const QImage input = *generator.getInputImage();
    const QImage pointMaskImage = pointMask(input.size(), *generator.getInputPoints());
    const qint64 pixels = qint64(c.width) * c.height;
    MemoryPass pass(c.width, c.height, coreCount());
    pass.run();
    const bool withOpenCv = openCv && c.openCv;

    Measured output;
    const auto outputStep = [&] {
        generator.setRadius(c.radius);
        generator.computePixels(ImageRole::Input, false);
        generator.buildResultImage(ImageRole::Output, false);
    };
    timeStep(outputStep, generator.getOutputImage(), pass,
             openCvStep(withOpenCv, input, pointMaskImage, c.radius), &output);
    const QImage outputImage = *generator.getOutputImage();
    if (output.difference.isEmpty())
        output.difference = compareWithPixelLists(outputImage, input, pointMaskImage, c.radius,
                                                  false);

    // Every path repairs the output under the same evenly spaced grid of
    // 10 + 10 lines.
    const QImage grid = gridMask(input.size(), 10);
    generator.loadMask(grid);
    Measured final;
    const auto finalStep = [&] {
        generator.computePixels(ImageRole::Output, false);
        generator.buildResultImage(ImageRole::Final, true);
    };
    timeStep(finalStep, generator.getFinalImage(), pass,
             openCvStep(withOpenCv, outputImage, grid, c.radius), &final);
    if (final.difference.isEmpty())
        final.difference = compareWithPixelLists(*generator.getFinalImage(), outputImage, grid,
                                                 c.radius, true);
    printRow(c.name, "output, preview", output, pixels);
    printRow("", "final", final, pixels);
}

// One click of the window: the step runs on a copy of the generator, which
// the generator then adopts, as MainWindow::runOnCopy does.
double clickMilliseconds(ImageGenerator &generator,
                         const std::function<void(ImageGenerator &)> &step)
{
    return measure(1, [&] {
        ImageGenerator copy(generator);
        step(copy);
        generator.adopt(std::move(copy));
    }).median;
}

// The child process: makes `count` new canvases, each with its four clicks
// (points, output, the grid of lines loaded as the damage, final), and
// prints one line per canvas with their times, then whether the last
// canvas's images equal the pixel-list path's.
int firstClickChild(int width, int height, int points, int radius, int count)
{
    const QImage grid = gridMask(QSize(width, height), 10);
    ImageGenerator generator;
    generator.setSeed(7);
    for (int i = 0; i < count; ++i) {
        const double newCanvas = clickMilliseconds(generator, [&](ImageGenerator &g) {
            g.createInputImage(width, height, points, int(ColorModel::Rgb), 0, 255, 0, 255, 0, 255, nullptr);
            g.createMask(Distortion::None, 0, 0);
        });
        const double output = clickMilliseconds(generator, [&](ImageGenerator &g) {
            g.setRadius(radius);
            g.computePixels(ImageRole::Input, false);
            g.buildResultImage(ImageRole::Output, false);
        });
        const double damage = clickMilliseconds(generator, [&](ImageGenerator &g) {
            g.loadMask(grid);
        });
        const double final = clickMilliseconds(generator, [&](ImageGenerator &g) {
            g.computePixels(ImageRole::Output, false);
            g.buildResultImage(ImageRole::Final, true);
        });
        std::printf("canvas %.3f %.3f %.3f %.3f\n", newCanvas, output, damage, final);
    }
    const QImage input = *generator.getInputImage();
    const QImage output = *generator.getOutputImage();
    QString difference = compareWithPixelLists(
        output, input, pointMask(input.size(), *generator.getInputPoints()), radius, false);
    if (difference.isEmpty())
        difference = compareWithPixelLists(*generator.getFinalImage(), output, grid, radius, true);
    std::printf("identical %s\n", difference.isEmpty() ? "yes" : qPrintable(difference));
    return 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void runFirstClicks(const FirstClickCase &c)
{
    // [click][first or repeated] over every process
    std::vector<double> times[4][2];
    QString identical = "yes";
    for (int p = 0; p < c.processes; ++p) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    { "--first-clicks", QString::number(c.width), QString::number(c.height),
                      QString::number(c.points), QString::number(c.radius),
                      QString::number(c.repeats) });
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::printf("the child process failed: %s\n", qPrintable(child.errorString()));
            return;
        }
        const QStringList lines = QString::fromLocal8Bit(child.readAllStandardOutput())
                                      .split('\n', Qt::SkipEmptyParts);
        int canvas = 0;
        for (const QString &line : lines) {
            const QStringList words = line.split(' ');
            if (words.value(0) == "identical" && words.value(1) != "yes")
                identical = line;
            if (words.value(0) != "canvas" || words.size() != 5)
                continue;
            for (int click = 0; click < 4; ++click)
                times[click][canvas == 0 ? 0 : 1].push_back(words.at(click + 1).toDouble());
            ++canvas;
        }
    }
    const char *clicks[] = { "points (new canvas)", "output", "damage (grid)", "final" };
    std::printf("\n%s: %d fresh processes, %d canvases each; medians in ms\n\n", c.name,
                c.processes, c.repeats);
    std::printf("| %-20s | %11s | %11s | %14s |\n", "click", "first", "repeated",
                "first/repeated");
    std::printf("|%s|%s|%s|%s|\n", std::string(22, '-').c_str(), std::string(13, '-').c_str(),
                std::string(13, '-').c_str(), std::string(16, '-').c_str());
    double sums[2] = { 0, 0 };
    for (int click = 0; click < 4; ++click) {
        const double first = median(times[click][0]);
        const double repeated = median(times[click][1]);
        if (click < 2) {
            sums[0] += first;
            sums[1] += repeated;
        }
        std::printf("| %-20s | %11.1f | %11.1f | %14.2f |\n", clicks[click], first, repeated,
                    first / repeated);
    }
    const double outputRepeated = median(times[1][1]);
    std::printf("| %-20s | %11.1f | %11.1f | %14.2f |\n", "points + output", sums[0], sums[1],
                sums[0] / sums[1]);
    std::printf("\nA new canvas with its output: first %.2f x, repeated %.2f x the repeated "
                "output click. Images equal the pixel-list path: %s\n",
                sums[0] / outputRepeated, sums[1] / outputRepeated, qPrintable(identical));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.value(1) == "--first-clicks" && arguments.size() == 7) {
        return firstClickChild(arguments.at(2).toInt(), arguments.at(3).toInt(),
                               arguments.at(4).toInt(), arguments.at(5).toInt(),
                               arguments.at(6).toInt());
    }
    const bool quick = arguments.contains("--quick");

#ifdef MORVEX_HAVE_OPENCV
    cv::setNumThreads(1);
    std::printf("OpenCV %s: cv::ft::FT02D_process, one thread, median of %d.\n", CV_VERSION,
                openCvRepeats);
#else
    std::printf("OpenCV is missing (install libopencv-contrib-dev and reconfigure): "
                "no OpenCV column.\n");
#endif
    std::printf("Ours: the generator's calls on %d threads (ours, median of %d in turns with "
                "the pass)\nand on one (1 thr, median of %d in turns with OpenCV), pixels "
                "written %s%s.\n"
                "pass: dst = src | mask over three 4-byte canvas images on %d threads.\n"
                "B/px: peak memory beyond the canvas images per pixel. identical: ours equals "
                "the pixel-list path\n(whole canvas up to 4K, three tiles beyond) and itself on "
                "one thread.\n\n",
                coreCount(), passRounds, repeats,
                ReconstructionKernel::usesWideVectors() ? "eight at a time (AVX2)"
                                                        : "four at a time",
                ReconstructionKernel::usesSixteenWideSums()
                    ? ", dense rows summed sixteen cells at a time (AVX-512)" : "",
                coreCount());
    printHeader();
    for (const Case &c : cases) {
        if (!quick || c.quick)
            runCase(c, true);
    }
    for (const FirstClickCase &c : firstClickCases) {
        FirstClickCase run = c;
        if (quick) {
            run.processes = std::min(run.processes, 5);
            run.repeats = std::min(run.repeats, 3);
        }
        runFirstClicks(run);
    }
    return 0;
}
