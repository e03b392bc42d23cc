#ifndef SHAPEREGISTRY_H
#define SHAPEREGISTRY_H

#include <QString>

#include <memory>

// Complete for every caller, which owns what create hands out.
#include "transform/basicfunctionshape.h"

// The basic-function shapes on offer, by index: the index is that of the
// window's "Shape" list and of a command line's shape option. Adding a shape
// means writing its class and adding one entry to the table in
// shaperegistry.cpp.
class ShapeRegistry
{
public:
    enum Shape {
        Linear = 0, // fLinear, the triangular hat
        Cosine = 1  // fCosine, the raised cosine
    };

    // Number of shapes; the indices run from 0 to count() - 1.
    static int count();

    // The shape's name as the user sees it, untranslated ("Linear",
    // "Cosine"); translate it in the context "MainWindow". Empty for an
    // index out of range.
    static QString name(int index);

    // The index whose name is name, compared without regard to case, or -1.
    static int indexOf(const QString &name);

    // A new shape of that index, without parent; null for an index out of
    // range.
    static std::unique_ptr<BasicFunctionShape> create(int index);
};

#endif // SHAPEREGISTRY_H
