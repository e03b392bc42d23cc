#ifndef BASICFUNCTIONSHAPE_H
#define BASICFUNCTIONSHAPE_H

#include <QObject>

#include <memory>

#include "transform/pixeldata.h"

// The shape of the basic functions: turns a pixel's offset from its left and
// top node into the four one-dimensional weights of its record.
class BasicFunctionShape : public QObject
{
    Q_OBJECT

public:
    explicit BasicFunctionShape(QObject *parent = nullptr);

    // Writes weightLeft, weightRight, weightTop and weightBottom of *pixel and
    // nothing else. offsetX is in [0, spacingX), offsetY in [0, spacingY);
    // both spacings are at least 1. The x weights must depend on offsetX and
    // spacingX alone and the y weights on offsetY and spacingY alone, and
    // the same arguments must always give the same bits: the fast path asks
    // once per offset (see ShapeWeights) what the pixel lists ask per pixel.
    virtual void evaluate(float offsetX, float offsetY, pixelData *pixel,
                          int spacingX, int spacingY) = 0;

    // A new shape, without parent, that weighs exactly as this one: what a
    // copy of a transformation's state owns (TransformState).
    virtual std::unique_ptr<BasicFunctionShape> clone() const = 0;

signals:
    // Announces that a shape with parameters has changed them.
    void functionChanged();
};

#endif // BASICFUNCTIONSHAPE_H
