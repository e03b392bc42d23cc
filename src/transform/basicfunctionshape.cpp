/*
 * Passes the parent to QObject; the weighing is left to subclasses.
 */
#include "transform/basicfunctionshape.h"

BasicFunctionShape::BasicFunctionShape(QObject *parent)
    : QObject(parent)
{
}
