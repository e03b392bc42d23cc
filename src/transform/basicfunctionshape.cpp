#include "basicfunctionshape.h"

BasicFunctionShape::BasicFunctionShape(QObject *parent)
    : QObject(parent)
{
}
