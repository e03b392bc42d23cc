#ifndef TRANSFORMSTATE_H
#define TRANSFORMSTATE_H

#include <QList>
#include <QtGlobal>

#include <memory>

#include "transform/shaperegistry.h"

class BasicFunctionShape;
struct KnownPixels;

// What an FTransformation keeps from one call to the next, as one value:
// the grid createNodes laid out, the basic-function shape, whether gaps are
// filled, and the known pixels of the last sparse mask. A copy
// reconstructs exactly as the original does: it owns a shape of its own,
// cloned from the original's, and shares the known-pixel list, which is
// never changed once listed. A step run on a copy of the generator takes
// the transform's state this way, and nothing of it by hand; a member
// added here is copied with the rest.
struct TransformState
{
    // A shape owned by one state alone: copied, it is cloned. Never null,
    // but where moved from; the linear shape (fLinear) from the start.
    class OwnedShape
    {
    public:
        OwnedShape();
        explicit OwnedShape(std::unique_ptr<BasicFunctionShape> shape);
        ~OwnedShape();
        OwnedShape(const OwnedShape &other);
        OwnedShape &operator=(const OwnedShape &other);
        OwnedShape(OwnedShape &&other) noexcept;
        OwnedShape &operator=(OwnedShape &&other) noexcept;

        BasicFunctionShape *get() const { return shape.get(); }
        BasicFunctionShape &operator*() const { return *shape; }
        BasicFunctionShape *operator->() const { return shape.get(); }

    private:
        std::unique_ptr<BasicFunctionShape> shape;
    };

    // The grid of the last createNodes: a node every `radius` pixels along
    // each axis (no node at all below radius 1), and whether its canvas is
    // one pixel wide or high, where the second node of that axis is out of
    // every pixel's reach.
    int radius = 0;
    QList<int> nodesX;
    QList<int> nodesY;
    bool singleColumn = false;
    bool singleRow = false;

    // The shape both paths weigh with, and its index in ShapeRegistry; -1
    // for a shape given as an object.
    OwnedShape shape;
    int shapeIndex = ShapeRegistry::Linear;

    // Whether reconstructImage, unless told otherwise, gives the nodes that
    // no input pixel reaches components from coarser grids.
    bool fillGaps = false;

    // The listed known pixels of the mask with cache key knownMaskKey (once
    // knownChecked), null where listing did not pay.
    std::shared_ptr<const KnownPixels> knownPixels;
    qint64 knownMaskKey = 0;
    bool knownChecked = false;
};

#endif // TRANSFORMSTATE_H
