#include "transform/transformstate.h"

#include "transform/basicfunctionshape.h"
#include "transform/flinear.h"

TransformState::OwnedShape::OwnedShape()
    : shape(std::make_unique<fLinear>())
{
}

TransformState::OwnedShape::OwnedShape(std::unique_ptr<BasicFunctionShape> owned)
    : shape(std::move(owned))
{
}

// Out of line, where BasicFunctionShape is complete.
TransformState::OwnedShape::~OwnedShape() = default;
TransformState::OwnedShape::OwnedShape(OwnedShape &&other) noexcept = default;
TransformState::OwnedShape &TransformState::OwnedShape::operator=(OwnedShape &&other) noexcept = default;

TransformState::OwnedShape::OwnedShape(const OwnedShape &other)
    : shape(other.shape ? other.shape->clone() : nullptr)
{
}

// The clone is made before the old shape goes, so that one memory cannot
// hold leaves this shape as it was.
TransformState::OwnedShape &TransformState::OwnedShape::operator=(const OwnedShape &other)
{
    if (this != &other)
        shape = other.shape ? other.shape->clone() : nullptr;
    return *this;
}
