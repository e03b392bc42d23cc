// Times the reconstruction of the output and the final image through the
// image generator, next to the pixel-list path the engine keeps as its
// reference and, where libopencv-contrib-dev is installed, next to OpenCV's
// F-transform (cv::ft::FT02D_process, one thread) on the same image and
// mask. Also reports how much memory each path needs beyond the canvas
// images. Run by hand (see README.md); prints a table.
//
//   bench_transform [--quick]     --quick skips the pixel-list path

#include <QImage>
#include <QList>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "generator/imagegenerator.h"
#include "support/testimages.h"
#include "support/timing.h"
#include "transform/ftransformation.h"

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
    bool pixelLists; // false where the pixel-list path takes too long
};

const Case cases[] = {
    { "800 x 600, 50 points, radius 200", 800, 600, 50, 200, true },
    { "1920 x 1080, 20,000 points, radius 20", 1920, 1080, 20000, 20, true },
    { "3840 x 2160, 100,000 points, radius 10", 3840, 2160, 100000, 10, true },
    { "3840 x 2160, 100,000 points, radius 2", 3840, 2160, 100000, 2, true },
    { "3840 x 2160, 100,000 points, radius 1", 3840, 2160, 100000, 1, false },
    { "3840 x 2160, 1,000,000 points, radius 10", 3840, 2160, 1000000, 10, true },
};

const int repeats = 5;
const int openCvRepeats = 3;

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

// A distortion mask of `lines` evenly spaced full-length lines in x and in y.
QImage gridMask(const QSize &size, int lines)
{
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(uint(0x00000000));
    for (int i = 1; i <= lines; ++i) {
        const int x = int(qint64(size.width()) * i / (lines + 1));
        const int y = int(qint64(size.height()) * i / (lines + 1));
        for (int row = 0; row < size.height(); ++row)
            mask.setPixel(x, row, 0xFF000000);
        for (int column = 0; column < size.width(); ++column)
            mask.setPixel(column, y, 0xFF000000);
    }
    return mask;
}

#ifdef MORVEX_HAVE_OPENCV
double openCvMilliseconds(const QImage &source, const QImage &mask, int radius)
{
    cv::Mat image(source.height(), source.width(), CV_8UC3);
    cv::Mat known(source.height(), source.width(), CV_8U);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        const QRgb *maskLine = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(qBlue(line[x])), uchar(qGreen(line[x])),
                                                  uchar(qRed(line[x])));
            known.at<uchar>(y, x) = qAlpha(maskLine[x]) == 255 ? 0 : 1;
        }
    }
    cv::Mat kernel;
    cv::ft::createKernel(cv::ft::LINEAR, radius, kernel, 3);
    cv::Mat output;
    return measure(openCvRepeats,
                   [&] { cv::ft::FT02D_process(image, kernel, output, known); }).best;
}
#endif

void printHeader()
{
    std::printf("| %-42s | %-15s | %8s | %9s | %11s | %7s | %12s | %10s |\n", "case", "step",
                "ours ms", "OpenCV ms", "ours/OpenCV", "B/px", "lists/OpenCV", "lists B/px");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(44, '-').c_str(),
                std::string(17, '-').c_str(), std::string(10, '-').c_str(),
                std::string(11, '-').c_str(), std::string(13, '-').c_str(),
                std::string(9, '-').c_str(), std::string(14, '-').c_str(),
                std::string(12, '-').c_str());
}

struct Measured
{
    double milliseconds = -1;
    qint64 extraBytes = -1;
};

void printRow(const char *name, const char *step, const Measured &ours, double openCv,
              const Measured &lists, qint64 pixels, const char *missingLists)
{
    auto text = [](char *buffer, size_t size, bool known, const char *format, double value,
                   const char *otherwise) {
        if (known)
            std::snprintf(buffer, size, format, value);
        else
            std::snprintf(buffer, size, "%s", otherwise);
    };
    char openCvText[32], ratioText[32], bytesText[32], listsText[32], listsBytesText[32];
    text(openCvText, sizeof openCvText, openCv > 0, "%.1f", openCv, "n/a");
    text(ratioText, sizeof ratioText, openCv > 0, "%.3f", ours.milliseconds / openCv, "n/a");
    text(bytesText, sizeof bytesText, ours.extraBytes >= 0, "%.2f",
         double(ours.extraBytes) / double(pixels), "n/a");
    text(listsText, sizeof listsText, lists.milliseconds > 0 && openCv > 0, "%.2f",
         lists.milliseconds / openCv, missingLists);
    text(listsBytesText, sizeof listsBytesText, lists.extraBytes >= 0, "%.0f",
         double(lists.extraBytes) / double(pixels), missingLists);
    std::printf("| %-42s | %-15s | %8.1f | %9s | %11s | %7s | %12s | %10s |\n", name, step,
                ours.milliseconds, openCvText, ratioText, bytesText, listsText, listsBytesText);
    std::fflush(stdout);
}

void runCase(const Case &c, bool withPixelLists)
{
    ImageGenerator generator;
    const double pointsMs = measure(1, [&] {
        generator.createInputImage(c.width, c.height, c.points, 0, 0, 255, 0, 255, 0, 255, nullptr);
        generator.createMask(0, 0, 0);
    }).best;
    const QImage input = *generator.getInputImage();
    const QImage mask = pointMask(input.size(), *generator.getInputPoints());
    const qint64 pixels = qint64(c.width) * c.height;

    double openCv = -1;
#ifdef MORVEX_HAVE_OPENCV
    openCv = openCvMilliseconds(input, mask, c.radius);
#endif

    auto output = [&] {
        generator.setRadius(c.radius);
        generator.computePixels(0, false);
        generator.buildResultImage(1, false);
    };
    output(); // touches the output image, so that it counts as a canvas image
    Measured oursOutput;
    oursOutput.milliseconds = measure(repeats, output).best;
    oursOutput.extraBytes = extraPeakBytes(output);

    // A grid of 10 x 10 random lines as the distortion, as "Apply" draws it;
    // OpenCV and the pixel-list path get a grid of as many even lines.
    generator.createMask(1, 10, 10);
    const QImage outputImage = *generator.getOutputImage();
    const QImage grid = gridMask(input.size(), 10);
    double openCvFinal = -1;
#ifdef MORVEX_HAVE_OPENCV
    openCvFinal = openCvMilliseconds(outputImage, grid, c.radius);
#endif
    auto final = [&] {
        generator.computePixels(1, false);
        generator.buildResultImage(2, true);
    };
    final();
    Measured oursFinal;
    oursFinal.milliseconds = measure(repeats, final).best;
    oursFinal.extraBytes = extraPeakBytes(final);

    Measured listsOutput;
    Measured listsFinal;
    const bool lists = withPixelLists && c.pixelLists;
    if (lists) {
        QImage target(input.size(), QImage::Format_ARGB32);
        target.fill(0);
        // The pixel-list path as the generator ran it before it used the
        // fast path, transform and all.
        auto pixelLists = [&](const QImage &source, const QImage &known, bool keepKnownPixels) {
            FTransformation transformation;
            transformation.createNodes(c.radius, source.width(), source.height());
            pixelListReconstruction(transformation, source, known, false, keepKnownPixels,
                                    &target);
        };
        listsOutput.extraBytes = extraPeakBytes([&] {
            listsOutput.milliseconds = measure(1, [&] { pixelLists(input, mask, false); }).best;
        });
        listsFinal.extraBytes = extraPeakBytes([&] {
            listsFinal.milliseconds = measure(1, [&] { pixelLists(outputImage, grid, true); }).best;
        });
    }
    const char *missingLists = withPixelLists ? "too slow" : "skipped";

    printRow(c.name, "output, preview", oursOutput, openCv, listsOutput, pixels, missingLists);
    printRow("", "final", oursFinal, openCvFinal, listsFinal, pixels, missingLists);
    std::printf("| %-42s | %-15s | %8.1f | %9s | %11s | %7s | %12s | %10s |\n", "",
                "points and mask", pointsMs, "", "", "", "", "");
}

} // namespace

int main(int argc, char **argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
#ifdef MORVEX_HAVE_OPENCV
    cv::setNumThreads(1);
    std::printf("OpenCV %s: cv::ft::FT02D_process, one thread, best of %d.\n", CV_VERSION,
                openCvRepeats);
#else
    std::printf("OpenCV is missing (install libopencv-contrib-dev and reconfigure): "
                "no OpenCV column.\n");
#endif
    std::printf("Ours: the generator's calls, best of %d. B/px: peak memory beyond the canvas\n"
                "images per canvas pixel. lists: the pixel-list path, one run.\n\n",
                repeats);
    printHeader();
    for (const Case &c : cases)
        runCase(c, !quick);
    return 0;
}
