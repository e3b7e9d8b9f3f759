#pragma once
// A physics body on an object: the object's own solid colliders and those of
// its children (down to the next Rigidbody) move with it as one compound
// shape. Dynamic bodies are simulated and write their pose back to their
// object after each fixed step; kinematic bodies follow their object's
// transform (parent them, move them by code) and push dynamic bodies with the
// velocity of that motion. Moving a dynamic body's object by code places the
// body there and keeps its velocity.
//
// The fields may be changed at any time; the next step applies them. The
// setters below apply at once.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace cb {

class PhysicsSystem;
namespace physics_detail {
struct BodyRecord;
}

class Rigidbody : public Component {
public:
    float mass = 1;              // kilograms
    bool useGravity = true;
    bool isKinematic = false;
    float drag = 0;              // linear: v *= 1 / (1 + drag * dt) per step
    float angularDrag = 0.05f;   // the same for spin
    bool freezeRotation = false; // all three axes: characters stay upright

    enum class ForceMode {
        Force,           // newtons, over the next step
        Acceleration,    // metres per second squared, over the next step, whatever the mass
        Impulse,         // newton seconds, at once
        VelocityChange,  // metres per second, at once, whatever the mass
    };

    ~Rigidbody() override;

    // Metres per second, world axes. Zero while switched off.
    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    // Radians per second about world axes.
    Vec3 angularVelocity() const;
    void setAngularVelocity(Vec3 w);
    // Forces last for the next physics step only (add them every step for a
    // continuous push); they do nothing to kinematic bodies.
    void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void setKinematic(bool kinematic);
    void setFreezeRotation(bool freeze);
    void setUseGravity(bool use);
    void setMass(float kilograms);
    // Moves the object (and so the body) in world space. A kinematic body
    // travels there over the next step, pushing what is in the way.
    void movePosition(Vec3 position);
    void moveRotation(Quat rotation);

    void onEnable() override;
    void onDisable() override;

private:
    friend class PhysicsSystem;
    void applySettings();
    PhysicsSystem* system_ = nullptr;
    physics_detail::BodyRecord* record_ = nullptr;
    Vec3 heldVelocity_{}, heldAngularVelocity_{};  // set while switched off
};

}  // namespace cb
