#ifndef COLORRANGE_H
#define COLORRANGE_H

#include "generator/imagechoices.h"

// The colours a batch of points is drawn from: three inclusive ranges, read
// as red, green and blue or as hue, saturation and value. A reversed pair is
// drawn as if it were swapped.
struct ColorRange
{
    ColorModel model = ColorModel::Rgb;
    int from1 = 0;
    int to1 = 255;
    int from2 = 0;
    int to2 = 255;
    int from3 = 0;
    int to3 = 255;
};

#endif // COLORRANGE_H
