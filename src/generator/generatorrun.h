#ifndef GENERATORRUN_H
#define GENERATORRUN_H

#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include "generator/colorrange.h"
#include "generator/imagechoices.h"
#include "generator/repairsettings.h"

class ImageGenerator;

// One run from the start to the final image: the generator's calls in the
// order morvex-cli has always made them, for every caller whose images must
// equal the command line's bit for bit (morvex-cli itself, the Python
// module). A seeded generator given the same plan makes the same pixels.
class GeneratorRun
{
public:
    struct Plan
    {
        // The output image: this photo as it is when not null (its alpha
        // dropped), else a synthetic canvas of `size` with `points` points
        // drawn from `colors`, placed only where `area` (a one-bit image,
        // index 1; null: anywhere) admits them, reconstructed with `repair`.
        QImage photo;
        QSize size = QSize(800, 600);
        int points = 50;
        ColorRange colors;
        QImage area;

        // The damage: where `mask` is light (as ImageGenerator::loadMask
        // reads it) when it is not null, else the pattern `distortion` with
        // countX and countY figures. A synthetic canvas with neither has no
        // final image; a photo always has one.
        QImage mask;
        Distortion distortion = Distortion::None;
        int countX = 5;
        int countY = 5;

        // The output's reconstruction and the final image's. The final image
        // keeps the known pixels of the output (a repair) unless
        // keepKnownPixels is false: then it is the reconstruction alone.
        RepairSettings repair;
        bool keepKnownPixels = true;
    };

    // The step a run stopped at. Every failure but NothingKnown is a want
    // of memory.
    enum class Failure {
        None,
        Canvas,       // the canvas and its points, or the photo's images
        Output,       // the output's reconstruction
        Damage,       // the mask
        NothingKnown, // a photo's damage covers every pixel: nothing to repair from
        Final,        // the final image's reconstruction
    };

    struct Result
    {
        Failure failure = Failure::None;
        // The generator's sentence for the user, where it gives one.
        QString problem;
        // Milliseconds per step; a step not taken stays -1. A photo's
        // loading counts in none of them.
        qint64 pointsMs = -1;
        qint64 outputMs = -1;
        qint64 damageMs = -1;
        qint64 finalMs = -1;
        // Whether the run made a final image.
        bool repaired = false;
    };

    // Makes the run on `generator`, whose seed (or none) the caller has set,
    // and leaves its images there. May throw std::bad_alloc where memory
    // runs out outside the generator's own checks.
    static Result run(ImageGenerator *generator, const Plan &plan);
};

#endif // GENERATORRUN_H
