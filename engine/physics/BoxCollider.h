#pragma once
// A box shape: `size` along the object's local axes, around `center`.
// A static solid box also describes the city to modules that need its shape
// (the navigation bake): boxes taller than 1.5 m are buildings whose roofs
// nothing walks on.
#include <vector>

#include "engine/core/StaticGeometry.h"
#include "engine/physics/Collider.h"

namespace cb {

class BoxCollider : public Collider, public StaticGeometryProvider {
public:
    Vec3 size{1, 1, 1};

    BoxCollider() { friction = 0.6f; }
    Shape worldShape(Vec3 lossyScale, std::string* problem) const override;
    void collectStaticBoxes(std::vector<StaticBox>& out) const override;
};

// Boxes taller than this (world units) have roofs, not walkable tops.
inline constexpr float kWalkableBoxHeight = 1.5f;

}  // namespace cb
