/*
 * Fills four weight tables by evaluating the shape once per offset, so that later lookups need no
 * shape.
 */
#include "transform/shapeweights.h"

#include "transform/basicfunctionshape.h"
#include "transform/pixeldata.h"

ShapeWeights::ShapeWeights(BasicFunctionShape &shape, int spacing, int count)
    : nodeSpacing(spacing)
    , weightLeft(size_t(count))
    , weightRight(size_t(count))
    , weightTop(size_t(count))
    , weightBottom(size_t(count))
{
    for (int offset = 0; offset < count; ++offset) {
        // One record serves both axes, since the offset is passed as x and y: offset 3 fills entry
        // 3 of all four tables.
        pixelData record;
        shape.evaluate(float(offset), float(offset), &record, spacing, spacing);
        weightLeft[size_t(offset)] = record.weightLeft;
        weightRight[size_t(offset)] = record.weightRight;
        weightTop[size_t(offset)] = record.weightTop;
        weightBottom[size_t(offset)] = record.weightBottom;
    }
}
