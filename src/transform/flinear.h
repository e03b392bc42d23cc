#ifndef FLINEAR_H
#define FLINEAR_H

#include "transform/basicfunctionshape.h"

// The triangular (hat) basic function: the node at p = k * h has the value
// 1 - |x - p| / h within one spacing h of p and 0 elsewhere.
class fLinear : public BasicFunctionShape
{
public:
    fLinear();

    // The x weight goes through the reciprocal of the spacing and the y
    // weight through a direct division; the two can differ in the last bit,
    // and both forms are kept so that results stay bit for bit the same.
    void evaluate(float offsetX, float offsetY, pixelData *pixel,
                  int spacingX, int spacingY) override;
    std::unique_ptr<BasicFunctionShape> clone() const override;
};

#endif // FLINEAR_H
