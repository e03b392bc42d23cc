#ifndef FTRANSFORMMATH_H
#define FTRANSFORMMATH_H

#include <QtGlobal>

// The small pieces of F-transform arithmetic, in single precision and in one
// fixed order. Every path that computes a transform uses these, so that all
// of them give bit for bit the same images.
namespace FTransformMath {

// Weight of the right-hand node: the reciprocal of the spacing is formed
// first and then multiplied by the offset.
inline float linearWeightX(float offset, int spacing)
{
    const float reciprocal = 1.0f / float(spacing);
    return offset * reciprocal;
}

// Weight of the bottom node: a direct division.
inline float linearWeightY(float offset, int spacing)
{
    return offset / float(spacing);
}

// Inverse transform of one channel from the four components around a pixel;
// each product is formed left to right and the sums in this association.
inline float blend(float cLeftTop, float cRightBottom, float cLeftBottom, float cRightTop,
                   float wl, float wr, float wt, float wb)
{
    return ((cLeftTop * wl * wt + cRightBottom * wr * wb) + cLeftBottom * wl * wb)
           + cRightTop * wr * wt;
}

// A component at or below -1 (or NaN) marks a node without data.
inline bool hasData(float component)
{
    return component > -1.0f;
}

inline int roundChannel(float value)
{
    return qRound(value);
}

} // namespace FTransformMath

#endif // FTRANSFORMMATH_H
