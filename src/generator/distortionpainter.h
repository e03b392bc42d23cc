#ifndef DISTORTIONPAINTER_H
#define DISTORTIONPAINTER_H

#include <QImage>

#include "generator/imagechoices.h"

// Draws the random damage patterns into a mask: opaque black (missing) under
// each stroke, drawn with the painter's default one-pixel pen, no brush and
// no antialiasing, one painter per figure. Every random value comes from the
// shared sequence (RandomSequence) in the order each figure lists it.
class DistortionPainter
{
public:
    // Draws countX figures of the pattern's X family (top to bottom), then
    // countY of its Y family (left to right), on *mask as it is. A count of
    // 0 or less draws none of its family; Distortion::None, an index beyond
    // the patterns or a mask of width or height 0 draws nothing. Returns
    // false when a painter could not start on the mask (memory ran out), so
    // that part of the pattern is missing.
    static bool paint(QImage *mask, int distortion, int countX, int countY);

private:
    static bool paintFigure(QImage *mask, Distortion distortion, bool xFamily);
};

#endif // DISTORTIONPAINTER_H
