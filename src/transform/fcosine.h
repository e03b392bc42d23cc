#ifndef FCOSINE_H
#define FCOSINE_H

#include "transform/basicfunctionshape.h"

// The raised-cosine basic function: the node at p = k * h has the value
// (1 + cos(pi * (x - p) / h)) / 2 within one spacing h of p and 0 elsewhere.
// Like the hat it falls from 1 on its node to 0 on the next, and the weights
// of a pixel's two nodes add up to 1, but it is flat at the nodes, so the
// reconstruction has no kinks along the node lines.
class fCosine : public BasicFunctionShape
{
public:
    fCosine();

    // The far node's weight is (1 - cos(pi * offset / spacing)) / 2 in single
    // precision, the near node's its complement, alike in x and in y.
    void evaluate(float offsetX, float offsetY, pixelData *pixel,
                  int spacingX, int spacingY) override;
    std::unique_ptr<BasicFunctionShape> clone() const override;
};

#endif // FCOSINE_H
