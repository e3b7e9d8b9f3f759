#pragma once
// The physics world of a World: Bullet, stepped once per fixed step of 0.02 s.
// Obtain it with world.systemOrAdd<PhysicsSystem>(); components do so
// themselves when they are enabled.
//
// ONE STEP (physicsStep, after every component's onPhysicsStep):
//  1. Shapes switched on since the last step are placed on their body (see
//     Collider.h); changed Rigidbody fields and shape sizes are applied.
//  2. Poses go in: kinematic bodies and triggers take their objects' poses
//     (limb volumes move with animated figures, held cars with the hero); a
//     body-less solid shape whose object moved becomes kinematic and follows
//     it; a dynamic body whose object was moved by code is placed there.
//  3. Bullet steps once.
//  4. Dynamic bodies write their poses back to their objects.
//  5. Contacts are read from Bullet's narrow phase for solid shapes; a pair
//     with a trigger gets an exact overlap test of its shapes instead (not
//     bounding boxes; no contact points, which it would not use). Both are
//     reported through World::sendContact: Enter the first step two shapes
//     touch, Stay every step after while they do, Exit the step they part.
//     Triggers report overlaps with any shape; solid
//     shapes report touches with a body involved (within 1 cm, so resting
//     bodies stay touching). Each side hears of the other's object:
//     the shape's own object and, for a shape that is part of a body on
//     another object, that body's object too. Reports go in a fixed order:
//     entries and stays by receiving object, then other object (in the order
//     they first got a shape or body), then exits in the same order.
// Switching a shape off (disabling it, deactivating or destroying its object)
// reports Exit to both sides at once; switched on again while still
// overlapping, it reports Enter at the next step.
//
// Shapes of one body never report each other, nor do body-less shapes whose
// objects are one another's ancestors (a figure's limb volumes and its own
// capsule). Static and kinematic shapes without a trigger between them do not
// touch. Runs are deterministic: the same calls in the same order give the
// same results.
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/World.h"

namespace cb {

class Collider;
class Rigidbody;

struct RaycastHit {
    GameObject* object = nullptr;    // the hit collider's object
    Collider* collider = nullptr;
    Vec3 point{};
    Vec3 normal{};                   // unit, facing the ray
    float distance = 0;              // from the origin along the ray
};

class PhysicsSystem : public System {
public:
    explicit PhysicsSystem(World& world);
    ~PhysicsSystem() override;

    int order() const override { return 10; }
    void physicsStep(double dt) override;

    Vec3 gravity() const { return gravity_; }
    void setGravity(Vec3 g);

    // The nearest solid shape along the ray within maxDistance; triggers are
    // never hit, nor is a shape the ray starts inside (a figure's ground probe
    // starts inside its own capsule). Shapes are seen as they stand now: each
    // cast first brings the pose of every solid shape in, as a step does.
    std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance);
    // Every solid shape along the ray, nearest first.
    std::vector<RaycastHit> raycastAll(Vec3 origin, Vec3 direction, float maxDistance);

    // Counts, for tests and benchmarks.
    std::size_t bodyCount() const;
    std::size_t shapeCount() const;      // placed shapes, triggers included
    std::size_t touchingPairCount() const;

private:
    friend class Collider;
    friend class Rigidbody;
    // Components call these when they are switched on and off. With report
    // false (a component going away without being switched off) no contact
    // callbacks run.
    void addCollider(Collider& c);
    void removeCollider(Collider& c, bool report = true);
    void addBody(Rigidbody& rb);
    void removeBody(Rigidbody& rb, bool report = true);
    void applyBodySettings(Rigidbody& rb);
    // The nearest switched-on body on the object or a parent.
    static Rigidbody* nearestRigidbody(const GameObject& o);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    Vec3 gravity_{0, -9.81f, 0};
};

}  // namespace cb
