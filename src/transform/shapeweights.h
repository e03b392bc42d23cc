#ifndef SHAPEWEIGHTS_H
#define SHAPEWEIGHTS_H

#include <vector>

class BasicFunctionShape;

// The one-dimensional weights a basic-function shape gives for every offset
// from a node, asked of the shape once per offset instead of once per pixel.
// A shape's x weights depend only on the x offset and spacing, its y weights
// only on the y offset and spacing (see BasicFunctionShape), so a pixel's
// four weights are the table entries of its two offsets, bit for bit what
// evaluate writes into its record.
class ShapeWeights
{
public:
    // Asks shape for the offsets 0 to count - 1 at the given spacing (both
    // at least 1); count need not exceed the spacing or the canvas size,
    // because no pixel has a larger offset.
    ShapeWeights(BasicFunctionShape &shape, int spacing, int count);

    float left(int offsetX) const { return weightLeft[offsetX]; }
    float right(int offsetX) const { return weightRight[offsetX]; }
    float top(int offsetY) const { return weightTop[offsetY]; }
    float bottom(int offsetY) const { return weightBottom[offsetY]; }
    int spacing() const { return nodeSpacing; }

private:
    int nodeSpacing;
    std::vector<float> weightLeft;
    std::vector<float> weightRight;
    std::vector<float> weightTop;
    std::vector<float> weightBottom;
};

#endif // SHAPEWEIGHTS_H
