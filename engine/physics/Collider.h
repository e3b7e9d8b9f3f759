#pragma once
// Collision shapes. A collider belongs to the nearest enabled Rigidbody on its
// object or a parent (all of a body's solid shapes form one compound body);
// with none above it, a solid collider is static until its object moves, and
// from then on follows its object as a kinematic shape. Triggers (isTrigger)
// never push anything: they follow their object and report what overlaps them.
//
// Enabling or disabling the component, or activating or deactivating its
// object, switches the shape on or off; switching it off reports contact exit
// to both sides at once.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace cb {

class PhysicsSystem;
class Rigidbody;
struct FieldList;
namespace physics_detail {
struct ColliderRecord;
}

class Collider : public Component {
public:
    ~Collider() override;

    // In the object's local space (scaled with it).
    Vec3 center() const { return center_; }
    void setCenter(Vec3 c) {
        center_ = c;
        changed();
    }
    // A contact volume: reports overlaps, pushes nothing.
    bool isTrigger() const { return isTrigger_; }
    void setTrigger(bool t) {
        isTrigger_ = t;
        changed();
    }
    // Combined with the other shape's by product.
    float friction() const { return friction_; }
    void setFriction(float f) {
        friction_ = f;
        changed();
    }

    // The body this shape is part of, or null when it is static, follows its
    // object without a body, or is switched off.
    Rigidbody* attachedRigidbody() const;
    // The shape has no body and its object has moved since it was placed.
    bool followsItsObject() const;

    void onEnable() override;
    void onDisable() override;

    // What the shape is, in world units (scale applied).
    struct Shape {
        enum class Kind { Box, Capsule } kind = Kind::Box;
        Vec3 halfExtents{};   // Box
        float radius = 0;     // Capsule
        float height = 0;     // Capsule, end to end, along the object's y axis
        bool operator==(const Shape&) const = default;
    };
    // Sizes below the smallest the physics takes are raised to it; `problem`
    // then says what was wrong, for the log.
    virtual Shape worldShape(Vec3 lossyScale, std::string* problem) const = 0;

protected:
    // Every write to a field above or to a subclass's size goes through a
    // setter that calls this: the physics then looks at this shape again
    // before the next step or ray, and at no unchanged one.
    void changed();

    Vec3 center_{};
    bool isTrigger_ = false;
    float friction_ = 0.6f;

private:
    friend class PhysicsSystem;
    PhysicsSystem* system_ = nullptr;
    physics_detail::ColliderRecord* record_ = nullptr;
};

// The smallest half-extent or radius a shape is given, in metres.
inline constexpr float kMinShapeSize = 0.001f;

}  // namespace cb
