#ifndef IMAGEGENERATORSTATE_H
#define IMAGEGENERATORSTATE_H

#include <QImage>
#include <QList>
#include <QtGlobal>

#include "generator/imagechoices.h"
#include "generator/inputpoint.h"
#include "generator/runseeds.h"
#include "transform/shaperegistry.h"

// Everything an ImageGenerator holds but its three large images (whose
// objects stay where the getters' pointers show them), its transform and its
// progress, as one value. A copy of the generator that runs a step takes it
// whole, and adopt takes it back whole, so that a member added here is
// copied and adopted with the rest, never forgotten in a list by hand. Its
// images are shared copy on write, so copying costs next to nothing.
struct ImageGeneratorState
{
    // Never handed out; a null image until the first createMask.
    QImage maskImage;
    // Where new points take their colours from; null: from the ranges.
    QImage samplePhotoImage;
    // What the last computePixels asked for, reconstructed by
    // buildResultImage: implicitly shared copies of the source image and of
    // the mask as they were then, which cost nothing while the originals
    // stay unchanged. The grid, shape and gap filling it asked for stay in
    // the transform.
    QImage pendingSource;
    QImage pendingMask;
    bool pendingConvergence = false;
    // The output image is a photo that loadOutputImage made, which a repair
    // refuses to paint over when every pixel is damaged; a new canvas or a
    // reconstructed output clears it.
    bool photoOutput = false;
    // The pixels of the output and of the final image that the
    // reconstruction which wrote them left undefined, one bit each
    // (Format_Mono; null where there is none), and how many; and those of
    // the source of the last computePixels, which a result that keeps the
    // known pixels keeps with them.
    QImage outputHoles;
    QImage finalHoles;
    QImage pendingHoles;
    qint64 outputUndefined = 0;
    qint64 finalUndefined = 0;
    // Held by value: its address, which the view keeps, is fixed for the
    // generator's life, and adopt assigns into it.
    QList<InputPoint> inputPoints;
    int radius = 0;
    // The seed set by setSeed, the current canvas's seed, the batches added
    // to it, where the run's sequence stands after its last draw, and where
    // the random colours' stream stands.
    RunSeeds seeds;
    // The shape (ShapeRegistry index) and gap filling for the next
    // computePixels.
    int shapeIndex = ShapeRegistry::Linear;
    bool fillGapsEnabled = false;
    // The repair method (RepairMethod) for the next computePixels, and the
    // one it took.
    int repairMethod = int(RepairMethod::FTransform);
    int pendingRepairMethod = int(RepairMethod::FTransform);
};

#endif // IMAGEGENERATORSTATE_H
