#ifndef POINTSCATTER_H
#define POINTSCATTER_H

#include <QImage>
#include <QList>

#include "generator/colorrange.h"
#include "generator/inputpoint.h"

// Places batches of coloured points at random on a canvas, drawing from the
// shared random sequence (RandomSequence) in a fixed order: x, y, then the
// three channels of each point.
class PointScatter
{
public:
    // Appends `count` points to *points, each at a position uniform over the
    // pixels of the width x height canvas that a non-null `area` (a one-bit
    // image, index 1 where points may go) admits, with colours drawn from
    // the three ranges of `colors`. With no admitted pixel, or an empty
    // canvas, nothing is appended. Never blocks for long, however small the
    // area: once plain draws keep missing, an index of the admitted pixels is
    // built and drawn from directly.
    //
    // With a non-null `photo` the draws stay the same, but a point inside
    // the photo takes the red, green and blue of the photo's pixel at its
    // position instead of the drawn colour.
    static void scatter(QList<InputPoint> *points, int width, int height, int count,
                        const ColorRange &colors, const QImage *area,
                        const QImage *photo = nullptr);
};

#endif // POINTSCATTER_H
