#pragma once
// A capsule standing along the object's y axis: `height` end to end (at least
// two radii), around `center`. Capsules are characters: they default to no
// friction, so the velocity their controller or root motion gives them is the
// velocity they move at, and they slide along walls instead of sticking.
#include "engine/physics/Collider.h"

namespace cb {

class CapsuleCollider : public Collider {
public:
    CapsuleCollider() { friction_ = 0.0f; }

    float radius() const { return radius_; }
    void setRadius(float r) {
        radius_ = r;
        changed();
    }
    float height() const { return height_; }
    void setHeight(float h) {
        height_ = h;
        changed();
    }

    Shape worldShape(Vec3 lossyScale, std::string* problem) const override;
    // The fields a scene file may set, each through its setter.
    static FieldList sceneFields();

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
};

}  // namespace cb
