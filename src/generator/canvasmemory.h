#ifndef CANVASMEMORY_H
#define CANVASMEMORY_H

#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

// What a canvas and its points take in memory, checked against MemoryBudget
// before a step begins, so that a canvas or a batch too large for what the
// machine has free is refused with a sentence for the user rather than
// ended by the system half-way through. ImageGenerator's canvasFits,
// canvasRefusal, canvasBytes and maximumPoints answer from here.
class CanvasMemory
{
public:
    // Whether a width x height canvas can be worked on: each image stays
    // within what 32-bit image byte counts address, and bytes() fits in the
    // memory budget. Sizes of 0 fit; negative sizes do not.
    static bool fits(int width, int height);

    // Why fits refuses a width x height canvas, as a sentence for the user;
    // empty when it accepts it.
    static QString refusal(int width, int height);

    // The memory a width x height canvas needs at the most demanding moment
    // of the work (see BytesPerCanvasPixel in the .cpp); -1 for negative
    // sizes.
    static qint64 bytes(int width, int height);

    // The most points the list may hold, by QList's own limit and by the
    // memory budget.
    static qint64 maximumPoints();

    // Whether an image asked for at `size` was had: a failed allocation
    // leaves a null image of size 0 x 0, which the size asked for tells
    // from an empty canvas's.
    static bool allocated(const QImage &image, const QSize &size);

    // "640 × 480", as the messages name a canvas.
    static QString sizeText(int width, int height);

    // The message of a step refused because the images of a width x height
    // canvas could not be allocated.
    static QString noMemoryForCanvas(int width, int height);
};

#endif // CANVASMEMORY_H
