#ifndef INPUTPOINT_H
#define INPUTPOINT_H

// One input point on the canvas: its pixel position (0, 0 at the top left)
// and its colour, each channel 0 to 255.
struct InputPoint
{
    int x = 0;
    int y = 0;
    int red = 0;
    int green = 0;
    int blue = 0;
};

#endif // INPUTPOINT_H
