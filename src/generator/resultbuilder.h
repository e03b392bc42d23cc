#ifndef RESULTBUILDER_H
#define RESULTBUILDER_H

#include <QImage>

#include "generator/imagechoices.h"

class FTransformation;
class WorkProgress;
struct ImageGeneratorState;

// Builds the output or the final image from what the last computePixels
// took (the source, its mask and its holes, as ImageGeneratorState keeps
// them): the transform's reconstruction, or the smooth repair of a photo
// (BiharmonicFill), with the known pixels kept where asked, and the map of
// the pixels it leaves undefined. ImageGenerator's buildResultImage checks
// what it is asked, hands the work here and keeps the result.
class ResultBuilder
{
public:
    enum class Outcome {
        Built,
        // An image memory could not hold: nothing was built.
        NoMemory,
        // Stopped through the progress: the half-made result is to be
        // dropped.
        Cancelled
    };

    // Reads the state, lays out nothing and reconstructs with the
    // transform's grid, shape and gaps as computePixels left them.
    ResultBuilder(const ImageGeneratorState &state, FTransformation &transformation,
                  WorkProgress *progress);

    // A rough estimate, in one unit (about a nanosecond of this machine),
    // of how long build takes for the state's last computePixels on this
    // transform: ImageGenerator::buildCost.
    static double cost(const ImageGeneratorState &state, const FTransformation &transformation);

    // Builds the image that replaces `image` as `target` (Output or Final)
    // into *result, and the pixels it leaves undefined, one bit each, into
    // *holes (Format_Mono, of image's size). With keepKnownPixels every
    // pixel that the state's current mask calls known takes the source's
    // colour and its hole. Needs a computed source (pendingSource not null)
    // and a non-null image. A std::bad_alloc from below is passed on.
    Outcome build(ImageRole target, bool keepKnownPixels, const QImage &image, QImage *result,
                  QImage *holes);

private:
    Outcome repairSmoothly(QImage *result, QImage *holes) const;
    void copyKnownPixels(const QImage &source, QImage *image, QImage *holes) const;
    void keepHoles(const QImage &mask, QImage *holes) const;

    const ImageGeneratorState &state;
    FTransformation &transformation;
    WorkProgress *progress;
};

#endif // RESULTBUILDER_H
