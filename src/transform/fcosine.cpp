#include "transform/fcosine.h"

#include <cmath>

#include "transform/ftransformmath.h"

namespace {

// Exactly 0 on the near node (cos 0 is 1), so a pixel on a node belongs to
// it alone, as with the hat.
float farWeight(float offset, int spacing)
{
    const float pi = 3.14159265358979f;
    const float phase = pi * (offset / float(spacing));
    return 0.5f - 0.5f * std::cos(phase);
}

} // namespace

fCosine::fCosine()
    : BasicFunctionShape(nullptr)
{
}

void fCosine::evaluate(float offsetX, float offsetY, pixelData *pixel,
                       int spacingX, int spacingY)
{
    pixel->weightRight = farWeight(offsetX, spacingX);
    pixel->weightLeft = FTransformMath::complementWeight(pixel->weightRight);
    pixel->weightBottom = farWeight(offsetY, spacingY);
    pixel->weightTop = FTransformMath::complementWeight(pixel->weightBottom);
}

std::unique_ptr<BasicFunctionShape> fCosine::clone() const
{
    return std::make_unique<fCosine>();
}
