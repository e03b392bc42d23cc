// Times Morvex's repair step alone, as "Generate final" and `morvex-cli
// repair` run it: a photo and a damage mask in, the repaired photo out. The
// Python companion bench_repair.py calls it once per photo and damage, so
// that every method is timed on the same files in one run.
//
// usage: bench_repairstep PHOTO MASK OUT.png METHOD REPEATS [THREADS]
// where METHOD is a name of morvex-cli --method (texture, smooth, ftransform)
// and THREADS the most threads the repair may use (0, the default: one per
// core; 1 to time it as the single-threaded methods it is compared with)
// prints the median milliseconds of the repeats, after one run not counted,
// and the undefined pixels of the result.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "generator/imagegenerator.h"
#include "generator/repairsettings.h"
#include "transform/reconstructionkernel.h"
#include "transform/sidebyside.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: %s PHOTO MASK OUT.png texture|smooth|ftransform REPEATS [THREADS]\n", argv[0]);
        return 2;
    }
    const QImage photo(QString::fromLocal8Bit(argv[1]));
    const QImage mask(QString::fromLocal8Bit(argv[2]));
    RepairSettings settings = RepairSettings::photo();
    const auto name = std::find_if(std::begin(repairMethodNames), std::end(repairMethodNames),
                                   [&argv](const char *method) { return std::strcmp(argv[4], method) == 0; });
    if (name == std::end(repairMethodNames)) {
        std::fprintf(stderr, "no repair method %s\n", argv[4]);
        return 2;
    }
    settings.method = RepairMethod(name - std::begin(repairMethodNames));
    const int repeats = std::max(1, std::atoi(argv[5]));
    const int threads = argc == 7 ? std::max(0, std::atoi(argv[6])) : 0;
    ReconstructionKernel::setMaximumThreads(threads);
    SideBySide::setMaximumThreads(threads);

    ImageGenerator generator;
    if (!generator.loadOutputImage(photo) || !generator.loadMask(mask)) {
        std::fprintf(stderr, "could not load %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    generator.applyRepairSettings(settings);
    std::vector<double> times;
    QImage first;
    // One run more than asked, the first not counted: a process's first
    // repair also pays for memory the system hands out fresh (tens of
    // milliseconds a megapixel on a virtual machine), which a window that
    // has repaired before, and the other methods' long-lived process, do
    // not.
    for (int r = 0; r <= repeats; ++r) {
        QElapsedTimer timer;
        timer.start();
        if (!generator.computePixels(int(ImageRole::Output), settings.convergence, nullptr)
            || !generator.buildResultImage(int(ImageRole::Final), true, nullptr)) {
            std::fprintf(stderr, "the repair failed\n");
            return 1;
        }
        if (r > 0)
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Every repeat must give the same bits, or the times are of
        // different work.
        if (r == 0)
            first = generator.getFinalImage()->copy();
        else if (*generator.getFinalImage() != first) {
            std::fprintf(stderr, "repeat %d differs from the first\n", r);
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    if (!first.save(QString::fromLocal8Bit(argv[3]))) {
        std::fprintf(stderr, "could not write %s\n", argv[3]);
        return 1;
    }
    // Then the pixels the repair left without a value, as the generator
    // marked them (a repaired pixel that is white is not one).
    std::printf("%.3f %lld\n", times[times.size() / 2],
                static_cast<long long>(generator.undefinedPixels(int(ImageRole::Final))));
    return 0;
}
