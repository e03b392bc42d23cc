#ifndef FTRANSFORMMATH_H
#define FTRANSFORMMATH_H

#include <QtGlobal>

// The small pieces of F-transform arithmetic, in single precision and in one
// fixed order. Every path that computes a transform uses these, so that all
// of them give bit for bit the same images.
namespace FTransformMath {

// Four lanes of single-precision or int arithmetic. Each lane follows IEEE
// single precision exactly as a lone float does, so the functions below,
// written once for both, give the same bits on a vector as on a float.
typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));

// Conversion toward zero, as int(float) does, lane by lane on vectors.
inline int truncateToInt(float value)
{
    return int(value);
}

inline Int4 truncateToInt(Float4 value)
{
    return __builtin_convertvector(value, Int4);
}

inline float toFloat(int value)
{
    return float(value);
}

inline Float4 toFloat(Int4 value)
{
    return __builtin_convertvector(value, Float4);
}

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

// The weight of the near node from that of the far one (left from right,
// top from bottom); the two add up to 1 up to rounding.
inline float complementWeight(float farWeight)
{
    return 1.0f - farWeight;
}

// Two-dimensional weight of one node for one pixel: the y weight times the
// x weight, as the direct transform forms it.
inline float nodeWeight(float weightY, float weightX)
{
    return weightY * weightX;
}

// One node's component from its weighted channel sum and its weight sum;
// -1.0 marks a node that no input pixel reached with a non-zero weight
// (a NaN sum counts as reached).
inline float component(float channelSum, float weightSum)
{
    return weightSum != 0.0f ? channelSum / weightSum : -1.0f;
}

// component() of a node's three channels at once, from its sums laid out as
// weight, red, green, blue: lane c is component(sums[c], sums[0]) for c from
// 1 to 3. One vector division gives each lane the quotient a division of its
// own gives, and a node without weight takes -1 without a branch.
inline Float4 components(Float4 sums)
{
    const Float4 weight = Float4{} + sums[0];
    return weight != 0.0f ? sums / weight : Float4{} - 1.0f;
}

// Inverse transform of one channel once each component has been multiplied
// by its x weight: the y weights are applied last, and the sums are taken in
// this association. Split from blend() so that a path which forms the
// x-weighted components once per node row gives the same bits; Float is
// float or Float4.
template <typename Float>
inline Float blendXWeighted(Float leftTop, Float rightBottom, Float leftBottom, Float rightTop,
                            float wt, float wb)
{
    return ((leftTop * wt + rightBottom * wb) + leftBottom * wb) + rightTop * wt;
}

// Inverse transform of one channel from the four components around a pixel;
// each product is formed left to right (component, x weight, y weight).
inline float blend(float cLeftTop, float cRightBottom, float cLeftBottom, float cRightTop,
                   float wl, float wr, float wt, float wb)
{
    return blendXWeighted(cLeftTop * wl, cRightBottom * wr, cLeftBottom * wl, cRightTop * wr,
                          wt, wb);
}

// A component at or below -1 (or NaN) marks a node without data.
inline bool hasData(float component)
{
    return component > -1.0f;
}

// Rounds a blended channel to an integer with the arithmetic of Qt's
// qRound(float), half away from zero for positive values and towards
// positive infinity for negative ones, spelled out so that it also runs on
// Float4 (giving Int4). On a vector both arms are evaluated and the
// comparison picks one per lane.
template <typename Float>
inline auto roundChannel(Float value) -> decltype(truncateToInt(value))
{
    return value >= 0.0f
        ? truncateToInt(value + 0.5f)
        : truncateToInt(value - toFloat(truncateToInt(value - 1.0f)) + 0.5f)
              + truncateToInt(value - 1.0f);
}

} // namespace FTransformMath

#endif // FTRANSFORMMATH_H
