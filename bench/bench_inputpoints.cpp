// Times one batch of input points against the size of the allowed area: no
// area, half the canvas, a hundred scattered pixels and a single pixel, on
// canvases up to 12000 x 12000, next to what the plain rejection loop would
// spend on one point of the single-pixel case. Run by hand; prints a table.

#include <QGuiApplication>
#include <QImage>
#include <QRect>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "generator/imagegenerator.h"
#include "support/testimages.h"
#include "support/timing.h"

namespace {

void printRow(const char *what, int repeats, const Timing &timing)
{
    std::printf("| %-58s | %7d | %11.1f | %9.1f |\n", what, repeats, timing.median, timing.best);
}

void benchBatch(const char *what, const QSize &canvas, int count, const QImage *area, int repeats)
{
    ImageGenerator generator;
    const Timing timing = measure(repeats, [&] {
        generator.createInputImage(canvas.width(), canvas.height(), count, int(ColorModel::Rgb), 0, 255, 0, 255, 0,
                                   255, area);
    });
    if (generator.getInputPoints()->size() != count)
        std::printf("! %s placed %d points\n", what, int(generator.getInputPoints()->size()));
    printRow(what, repeats, timing);
}

// The rejection loop alone, with the C library's generator standing in for
// the shared one: what a single point on one allowed pixel costs without the
// fallback.
void benchPlainRejection(const QSize &canvas, const QImage &area, int repeats)
{
    const Timing timing = measure(repeats, [&] {
        for (;;) {
            const int x = std::rand() % canvas.width();
            const int y = std::rand() % canvas.height();
            if (area.pixelIndex(x, y) == 1)
                return;
        }
    });
    printRow("reference: plain rejection, 1 point, one pixel, 4000x4000", repeats, timing);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int million = 1000000;

    std::printf("| %-58s | %7s | %11s | %9s |\n", "batch", "repeats", "median (ms)", "best (ms)");
    std::printf("|%s|%s|%s|%s|\n", std::string(60, '-').c_str(), std::string(9, '-').c_str(),
                std::string(13, '-').c_str(), std::string(11, '-').c_str());

    benchBatch("no area, 800x600, 1,000,000 points", QSize(800, 600), million, nullptr, 5);

    const QSize large(4000, 4000);
    const QImage half = areaImage(large, { QRect(0, 0, 2000, 4000) });
    benchBatch("half the canvas, 4000x4000, 1,000,000 points", large, million, &half, 3);

    QVector<QRect> scattered;
    for (int i = 0; i < 100; ++i)
        scattered.push_back(QRect((i * 397) % 4000, (i * 1231) % 4000, 1, 1));
    const QImage hundred = areaImage(large, scattered);
    benchBatch("100 scattered pixels, 4000x4000, 1,000,000 points", large, million, &hundred, 3);

    const QImage onePixel = areaImage(large, { QRect(3999, 3999, 1, 1) });
    benchBatch("one pixel, 4000x4000, 1,000,000 points", large, million, &onePixel, 3);
    benchBatch("one pixel, 4000x4000, 1 point", large, 1, &onePixel, 3);
    benchPlainRejection(large, onePixel, 3);

    const QSize huge(12000, 12000);
    const QImage hugePixel = areaImage(huge, { QRect(6000, 6000, 1, 1) });
    benchBatch("one pixel, 12000x12000, 1,000,000 points", huge, million, &hugePixel, 2);
    return 0;
}
