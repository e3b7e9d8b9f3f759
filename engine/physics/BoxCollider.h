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
    BoxCollider() { friction_ = 0.6f; }

    Vec3 size() const { return size_; }
    void setSize(Vec3 s) {
        size_ = s;
        changed();
    }

    Shape worldShape(Vec3 lossyScale, std::string* problem) const override;
    void collectStaticBoxes(std::vector<StaticBox>& out) const override;
    // The fields a scene file may set, each through its setter.
    static FieldList sceneFields();

private:
    Vec3 size_{1, 1, 1};
};

// Boxes taller than this (world units) have roofs, not walkable tops.
inline constexpr float kWalkableBoxHeight = 1.5f;

}  // namespace cb
