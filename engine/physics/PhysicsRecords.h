#pragma once
// Private to the physics module (it includes Bullet, which no public header
// may): what the system keeps for each body and each placed shape.
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"

namespace cb {

class Rigidbody;

namespace physics_detail {

inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat fromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

// A Bullet collision object's user index says what its user pointer is.
enum OwnerKind : int { kOwnerBody = 1, kOwnerShape = 2 };

struct BodyRecord;

// The bounds a kinematic collision object last had put in the broadphase:
// when (a count of the world's bounds rounds), with what shape and pose.
struct BoundsNote {
    std::uint64_t round = 0;
    const btCollisionShape* shape = nullptr;
    btTransform pose = btTransform::getIdentity();
};

struct ColliderRecord {
    Collider* collider = nullptr;
    GameObject* object = nullptr;
    ObjectHandle handle;
    std::uint64_t serial = 0;        // registration order, for stable sorting
    std::uint64_t objectSerial = 0;
    BodyRecord* body = nullptr;      // solid: part of its compound; trigger: moves with it
    bool placed = false;             // has a shape in the Bullet world
    bool pending = false;            // waiting to be placed at the next flush
    bool trigger = false;
    bool follower = false;           // body-less solid that moved: now kinematic
    float friction = 0;
    Collider::Shape shape;           // as built
    std::unique_ptr<btCollisionShape> btShape;
    // Triggers (a plain collision object) and body-less solids (a btRigidBody
    // of no mass); null for shapes in a compound.
    std::unique_ptr<btCollisionObject> standalone;
    // Where it was put: standalone, the world pose; in a compound, its pose in
    // the body's frame.
    Vec3 placedPos{};
    Quat placedRot{};
    // When the last full look at it was, by the world's pose clock. With no
    // pose written on the way up to the root since (for a shape in a
    // compound: up to its body's object, and no scale above), and no field of
    // the collider set, it stands where it stood.
    bool synced = false;
    std::uint64_t syncedAt = 0;
    // A field of the collider was set since that look (Collider::changed);
    // `listed`: it waits in the system's list of edited shapes, which the
    // next flush goes through for shapes that became or stopped being
    // triggers.
    bool edited = false;
    bool listed = false;

    bool inCompound() const { return body && !trigger; }
    BoundsNote bounds;  // as a body-less kinematic shape
};

struct BodySettings {
    float mass = 1;
    bool kinematic = false, gravity = true, freeze = false;
    float drag = 0, angularDrag = 0;
    bool operator==(const BodySettings&) const = default;
};

struct BodyRecord {
    Rigidbody* rigidbody = nullptr;
    GameObject* object = nullptr;
    ObjectHandle handle;
    std::uint64_t serial = 0;
    std::uint64_t objectSerial = 0;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<ColliderRecord*> colliders;  // solids and triggers, in placing order
    BodySettings applied;
    bool inWorld = false;
    // Centre of mass in the object's frame: the volume-weighted middle of its
    // solid shapes. Bullet's body sits there; compound children are placed
    // relative to it.
    Vec3 com{};
    // The object's pose as the body last left it (or took it): a different
    // pose next step means code moved the object.
    Vec3 lastPos{};
    Quat lastRot{};
    // lastPos and lastRot are the object's pose as of the world's pose clock
    // at syncedAt (see ColliderRecord).
    bool synced = false;
    std::uint64_t syncedAt = 0;
    // What a dynamic body last wrote back from: Bullet's transform and the
    // centre of mass then. The same again, with the object untouched since,
    // would write the same pose.
    bool wroteBack = false;
    btTransform writtenFrom;
    Vec3 writtenCom{};
    BoundsNote bounds;
};

}  // namespace physics_detail
}  // namespace cb
