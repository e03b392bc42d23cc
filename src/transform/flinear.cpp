/*
 * Splits a pixel between its two neighbouring nodes on each axis, in proportion to its offset from
 * the left and top ones.
 */
#include "transform/flinear.h"

#include "transform/ftransformmath.h"

fLinear::fLinear()
    : BasicFunctionShape(nullptr)
{
}

void fLinear::evaluate(float offsetX, float offsetY, pixelData *pixel,
                       int spacingX, int spacingY)
{
    // Must precede the left weight, which is derived from it: offset 1 at spacing 4 gives 0.25
    // right, 0.75 left.
    pixel->weightRight = FTransformMath::linearWeightX(offsetX, spacingX);
    pixel->weightLeft = FTransformMath::complementWeight(pixel->weightRight);
    pixel->weightBottom = FTransformMath::linearWeightY(offsetY, spacingY);
    pixel->weightTop = FTransformMath::complementWeight(pixel->weightBottom);
}

std::unique_ptr<BasicFunctionShape> fLinear::clone() const
{
    // A fresh object serves as a copy, since evaluate works from its arguments alone.
    return std::make_unique<fLinear>();
}
