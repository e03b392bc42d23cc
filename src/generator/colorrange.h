#ifndef COLORRANGE_H
#define COLORRANGE_H

#include "generator/imagechoices.h"

// The colours a batch of points is drawn from: three inclusive ranges, read
// as red, green and blue or as hue, saturation and value. Hue is an angle, so
// a hue range whose start lies above its end runs on across 0 (350 to 10 is
// 350..359 and 0..10: the reds on both sides of it). Any other reversed pair
// is drawn as if it were swapped.
struct ColorRange
{
    // Hues run from 0 to HueCount - 1.
    static constexpr int HueCount = 360;

    bool hueWraps() const
    {
        return model == ColorModel::Hsv && from1 > to1 && to1 >= 0 && from1 < HueCount;
    }

    ColorModel model = ColorModel::Rgb;
    int from1 = 0;
    int to1 = 255;
    int from2 = 0;
    int to2 = 255;
    int from3 = 0;
    int to3 = 255;
};

#endif // COLORRANGE_H
