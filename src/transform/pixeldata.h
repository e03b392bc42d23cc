#ifndef PIXELDATA_H
#define PIXELDATA_H

#include <QList>

// One pixel on its way to or from the F-transform: its three channels, then
// the two x nodes and two y nodes around it with the basic functions' values
// at the pixel. In an input list red == -1 marks a pixel with no input value;
// in an output list -1 marks an undefined channel. Every field starts at 0.
struct pixelData
{
    int red = 0;
    int green = 0;
    int blue = 0;
    int nodeLeft = 0;
    float weightLeft = 0.0f;
    int nodeRight = 0;
    float weightRight = 0.0f;
    int nodeTop = 0;
    float weightTop = 0.0f;
    int nodeBottom = 0;
    float weightBottom = 0.0f;
};

// One image row, indexed by x; a pixel list is QList<rowPixels>, indexed [y][x].
typedef QList<pixelData> rowPixels;

#endif // PIXELDATA_H
