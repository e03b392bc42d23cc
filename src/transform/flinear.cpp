#include "flinear.h"

#include "ftransformmath.h"

fLinear::fLinear()
    : BasicFunctionShape(nullptr)
{
}

void fLinear::evaluate(float offsetX, float offsetY, pixelData *pixel,
                       int spacingX, int spacingY)
{
    pixel->weightRight = FTransformMath::linearWeightX(offsetX, spacingX);
    pixel->weightLeft = 1.0f - pixel->weightRight;
    pixel->weightBottom = FTransformMath::linearWeightY(offsetY, spacingY);
    pixel->weightTop = 1.0f - pixel->weightBottom;
}
