#include "engine/physics/BoxCollider.h"

#include <cmath>

#include "engine/core/Registry.h"
#include "engine/physics/Rigidbody.h"

namespace cb {

FieldList BoxCollider::sceneFields() {
    return fields(notifying(&BoxCollider::center_, &BoxCollider::changed), "center",
                  notifying(&BoxCollider::size_, &BoxCollider::changed), "size",
                  notifying(&BoxCollider::isTrigger_, &BoxCollider::changed), "isTrigger",
                  notifying(&BoxCollider::friction_, &BoxCollider::changed), "friction");
}

REGISTER_COMPONENT(BoxCollider, BoxCollider::sceneFields());

Collider::Shape BoxCollider::worldShape(Vec3 lossyScale, std::string* problem) const {
    Shape s;
    s.kind = Shape::Kind::Box;
    Vec3 h = scale(size_, lossyScale) * 0.5f;
    h = {std::fabs(h.x), std::fabs(h.y), std::fabs(h.z)};
    if (!(size_.x > 0 && size_.y > 0 && size_.z > 0) || !(h.x >= kMinShapeSize && h.y >= kMinShapeSize && h.z >= kMinShapeSize)) {
        if (problem)
            *problem = "size " + showVec3(size_) + " must be positive on every axis; using at least " +
                       showNumber(2 * kMinShapeSize);
        auto fix = [](float v) { return std::isfinite(v) && v >= kMinShapeSize ? v : kMinShapeSize; };
        h = {fix(h.x), fix(h.y), fix(h.z)};
    }
    s.halfExtents = h;
    return s;
}

namespace {
// Also on objects of a scene still being built, whose bodies are not yet
// switched on: what counts is a body set enabled on the object or above.
bool underABody(const GameObject& o) {
    for (const GameObject* p = &o; p; p = p->parent())
        for (const auto& c : p->components())
            if (dynamic_cast<const Rigidbody*>(c.get()) && c->enabled()) return true;
    return false;
}
}  // namespace

// The caller decides which objects count (the navigation bake reads a scene
// before its objects are live); this only leaves out what is not a static
// solid box.
void BoxCollider::collectStaticBoxes(std::vector<StaticBox>& out) const {
    if (isTrigger_ || !enabled() || followsItsObject() || underABody(gameObject())) return;
    const Transform& t = transform();
    Vec3 s = t.lossyScale();
    Quat r = t.rotation();
    StaticBox box;
    box.center = t.position() + r * scale(s, center_);
    box.rotation = r;
    box.halfExtents = worldShape(s, nullptr).halfExtents;
    box.object = &gameObject();
    // Vertical extent of the box as it stands in the world.
    float height = 2 * (std::fabs((r * Vec3{1, 0, 0}).y) * box.halfExtents.x +
                        std::fabs((r * Vec3{0, 1, 0}).y) * box.halfExtents.y +
                        std::fabs((r * Vec3{0, 0, 1}).y) * box.halfExtents.z);
    box.walkableTop = height <= kWalkableBoxHeight;
    out.push_back(box);
}

}  // namespace cb
