#ifndef CANVASMAKER_H
#define CANVASMAKER_H

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>

#include "generator/colorrange.h"
#include "generator/inputpoint.h"
#include "generator/randomsequence.h"

class RunSeeds;

// Makes the images and points of a canvas beside the generator's own, which
// take their place only once every one of them is made, so that a canvas
// that memory cannot hold is refused whole and the old one stays. The
// generator checks that it has a canvas where one is needed and keeps what
// is made here; the memory each step may take is CanvasMemory's to say.
class CanvasMaker
{
public:
    // A new canvas: its three large images, its mask and its points.
    struct Canvas
    {
        std::unique_ptr<QImage> input;
        std::unique_ptr<QImage> output;
        std::unique_ptr<QImage> final;
        QImage mask;
        QList<InputPoint> points;
    };

    // The canvas of ImageGenerator::createInputImage: a transparent input
    // image with `count` points scattered (PointScatter, colours from
    // `colors`, or from a non-null samplePhoto where a point falls on it) and
    // painted, output and final images yet to be written, and the mask of
    // the points. Starts a run on *seeds, and keeps where its sequence then
    // stands; memory running out while the points are placed gives the
    // seeds back as they were. False, saying why in *error (if given), for a
    // size or count that is refused or that memory cannot hold.
    static bool makeForPoints(int width, int height, int count, const ColorRange &colors,
                              const QImage *area, const QImage &samplePhoto, RunSeeds *seeds,
                              Canvas *canvas, QString *error);

    // The canvas of ImageGenerator::loadOutputImage: the photo, opaque, as
    // the output image; a transparent input image, a final image yet to be
    // written and a mask of every pixel missing, all of the photo's size,
    // and no point. False when memory cannot hold one of them.
    static bool makeForPhoto(const QImage &photo, Canvas *canvas);

    // Appends `count` points to *points, drawn as makeForPoints draws them
    // for the next batch of the run on *seeds, and paints every point of the
    // list on *input without clearing it, in a copy of its own where it is
    // still shared; their mask goes into *mask. False, saying why in *error
    // (if given), with the list, the input image and the seeds as they were,
    // when the list cannot take them or memory cannot hold them.
    static bool addBatch(QList<InputPoint> *points, QImage *input, int count, const ColorRange &colors,
                         const QImage *area, const QImage &samplePhoto, RunSeeds *seeds,
                         QImage *mask, QString *error);

    // A new transparent input image of `size` with `points` painted, and
    // their mask, into canvas->input and canvas->mask. False when memory
    // cannot hold them.
    static bool repaint(const QSize &size, const QList<InputPoint> &points, Canvas *canvas);
};

#endif // CANVASMAKER_H
