#pragma once
// Private to the physics module: the state behind PhysicsSystem and the pose
// and shape helpers its parts share. The parts live in PhysicsSystem.cpp
// (lifetime and the step), PhysicsBodies.cpp, PhysicsShapes.cpp,
// PhysicsContacts.cpp and PhysicsQueries.cpp.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsRecords.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Rigidbody.h"

namespace cb {
namespace physics_detail {

// Broadphase groups. Static and kinematic shapes never meet each other, as
// nothing would move them apart; triggers meet everything; rays meet all but
// triggers.
constexpr int kGroupStatic = 1;   // static shapes, followers, kinematic bodies
constexpr int kGroupDynamic = 2;
constexpr int kGroupTrigger = 4;
constexpr int kGroupQuery = 8;    // ray casts
constexpr int kMaskStatic = kGroupDynamic | kGroupTrigger | kGroupQuery;
constexpr int kMaskDynamic = kGroupStatic | kGroupDynamic | kGroupTrigger | kGroupQuery;
constexpr int kMaskTrigger = kGroupStatic | kGroupDynamic | kGroupTrigger;
constexpr int kMaskRay = kGroupStatic | kGroupDynamic;

struct Pose {
    Vec3 pos;
    Quat rot;
};

struct Frame {
    Vec3 pos;
    Quat rot;
    Vec3 scale;
};
// An object's world pose and scale, worked out as Transform works them out,
// but in one walk up the parents (Transform walks them again for each of the
// three, and a step asks for every shape's).
inline Frame worldFrame(const GameObject& o) {
    const Transform& t = o.transform();
    const GameObject* parent = o.parent();
    if (!parent) return {t.localPosition(), t.localRotation(), t.localScale()};
    const Frame up = worldFrame(*parent);
    return {up.pos + up.rot * cb::scale(up.scale, t.localPosition()), (up.rot * t.localRotation()).normalized(),
            cb::scale(up.scale, t.localScale())};
}

// The newest pose write on the object and its parents: a world pose
// worked out after that still holds.
inline std::uint64_t poseStamp(const GameObject& o) {
    std::uint64_t s = 0;
    for (const GameObject* p = &o; p; p = p->parent()) s = std::max(s, p->transform().changedAt());
    return s;
}

// poseStamp for a run of objects, most of them siblings (a block of
// buildings, a row of cars, in the order they were made): the stamp of the
// last parent met is kept while no pose has been written since.
class SiblingStamps {
public:
    explicit SiblingStamps(const World& w) : world_(w) {}
    std::uint64_t of(const GameObject& o) {
        const GameObject* p = o.parent();
        if (!p) return o.transform().changedAt();
        if (p != parent_ || world_.poseClock() != at_) {
            parent_ = p;
            at_ = world_.poseClock();
            parentStamp_ = poseStamp(*p);
        }
        return std::max(o.transform().changedAt(), parentStamp_);
    }

private:
    const World& world_;
    const GameObject* parent_ = nullptr;
    std::uint64_t at_ = 0, parentStamp_ = 0;
};

// For a shape in a body's compound, whether what places it in the body (the
// local poses from its object up to the body's, and the world scale of the
// body's object) may have changed since `since`. Moving the body alone moves
// it in the world, not in the body. A shape no longer under its body counts
// as changed.
inline bool placedInBodyChangedSince(const GameObject& shape, const GameObject& body, std::uint64_t since) {
    const GameObject* p = &shape;
    for (; p && p != &body; p = p->parent())
        if (p->transform().changedAt() > since) return true;
    if (!p) return true;
    for (; p; p = p->parent())
        if (p->transform().scaledAt() > since) return true;
    return false;
}

inline Pose objectPose(const GameObject& o) {
    const Frame f = worldFrame(o);
    return {f.pos, f.rot};
}
inline btTransform poseToBt(Vec3 p, Quat q) { return btTransform(toBt(q), toBt(p)); }
// Where Bullet's body stands for an object pose, and back.
inline btTransform bodyTransform(const BodyRecord& b, Vec3 pos, Quat rot) { return poseToBt(pos + rot * b.com, rot); }

inline bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool finite(Quat q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The shape of a collision object that a contact point or ray hit names.
inline ColliderRecord* leafRecord(const btCollisionObject* o, int childIndex) {
    const btCollisionShape* s = o->getCollisionShape();
    if (s->isCompound()) {
        auto* compound = static_cast<const btCompoundShape*>(s);
        if (childIndex < 0 || childIndex >= compound->getNumChildShapes()) return nullptr;
        s = compound->getChildShape(childIndex);
    }
    return static_cast<ColliderRecord*>(s->getUserPointer());
}

// Bullet's world, with the step's saving of kinematic bodies' motion done
// over the bodies that can be kinematic only, and left out for a body that
// has stood still since its last save (see saveKinematicState).
class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void addRigidBody(btRigidBody* body, int group, int mask) override;
    void removeRigidBody(btRigidBody* body) override;
    void removeCollisionObject(btCollisionObject* o) override;
    // Bullet's own, and for a kinematic body the bounds it put in the
    // broadphase noted until the step's (see updateAabbs).
    void updateSingleAabb(btCollisionObject* o);
    // A shape was rebuilt, or a compound's children changed or moved in it:
    // no bounds noted hold.
    void forgetBounds() {
        ++round_;
        noted_ = 0;
    }

protected:
    void saveKinematicState(btScalar timeStep) override;
    void updateAabbs() override;
    // Bullet's, left out for a dynamic body at rest (see the definition).
    void predictUnconstraintMotion(btScalar timeStep) override;

private:
    // Bounds noted in this round, since the last step's, are still in the
    // broadphase as noted; a note from an earlier round says nothing.
    std::uint64_t round_ = 1;
    std::size_t noted_ = 0;  // notes made in this round
    static BoundsNote* noteOf(const btCollisionObject& o);
    // What a save wrote for a body whose pose equalled its previous pose:
    // another save of that same pose writes exactly this again.
    struct Saved {
        btRigidBody* body;
        bool valid = false;
        btScalar step = 0;
        btTransform pose = btTransform::getIdentity();
        btVector3 linear{0, 0, 0}, angular{0, 0, 0}, interpolationLinear{0, 0, 0}, interpolationAngular{0, 0, 0};
        // What the last prediction of a dynamic body without speed read
        // (its pose and the step) and wrote (the pose it would move to).
        bool predicted = false;
        btScalar predictedStep = 0;
        btTransform predictedFrom = btTransform::getIdentity(), predictedTo = btTransform::getIdentity();
        // The turn the last full save of a moving kinematic body measured:
        // between these two rotations, over this step, this angular velocity.
        bool turned = false;
        btScalar turnStep = 0;
        btMatrix3x3 turnFrom = btMatrix3x3::getIdentity(), turnTo = btMatrix3x3::getIdentity();
        btVector3 turn{0, 0, 0};
    };
    // The rigid bodies that were not static when added, in no order (each
    // body's save and prediction reads and writes that body alone): the
    // code here makes a body kinematic or static only while it is out of
    // the world.
    std::vector<Saved> movable_;
};

// Keeps pairs that could never report out of the narrow phase: shapes of one
// body, and body-less shapes on one object line (a figure's limb volumes and
// its own capsule).
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// Each shape has its own friction; a contact takes the product of both.
bool onContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                    const btCollisionObjectWrapper* w1, int, int index1);

}  // namespace physics_detail

struct PhysicsSystem::Impl {
    using ColliderRecord = physics_detail::ColliderRecord;
    using BodyRecord = physics_detail::BodyRecord;
    using BodySettings = physics_detail::BodySettings;
    using Pose = physics_detail::Pose;

    Impl(World& w, PhysicsSystem& s);
    ~Impl();

    World& world;
    PhysicsSystem& self;
    // Touching shapes, a before b by serial.
    struct Pair {
        ColliderRecord* a;
        ColliderRecord* b;
        // Their serials, kept beside them: the pairs found are sorted every
        // step, and comparing through the pointers made that sort cost more
        // than the rest of the contact scan.
        std::uint64_t serialA, serialB;
        static Pair of(ColliderRecord* a, ColliderRecord* b) { return {a, b, a->serial, b->serial}; }
        bool operator==(const Pair&) const = default;
    };
    // Trigger pairs skip Bullet's contact generation: a yes or no is all they
    // need (Overlap.h). Every other pair goes Bullet's usual way.
    struct Dispatcher : btCollisionDispatcher {
        using btCollisionDispatcher::btCollisionDispatcher;
        std::vector<Pair> triggerHits;  // overlaps found in the last step
    };

    physics_detail::PairFilter filter;  // outlives the broadphase that calls it
    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    physics_detail::DynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config};

    std::uint64_t nextSerial = 1;
    struct ObjectEntry {
        std::uint64_t serial;
        int refs;
    };
    std::unordered_map<std::uint64_t, ObjectEntry> objects;  // looked up by handle only
    std::size_t unused = 0;                                   // entries with no references
    std::vector<std::unique_ptr<ColliderRecord>> colliders;  // registration order
    std::vector<std::unique_ptr<BodyRecord>> bodies;         // registration order
    std::vector<ColliderRecord*> pending;
    std::vector<ColliderRecord*> edited;  // fields set since the last flush
    // The world's pose count as the last flush ended, and whether that flush
    // was a ray's, which leaves triggers for the step's.
    std::uint64_t flushedAt = ~std::uint64_t{0};
    bool triggersBehind = false;
    // The placed shapes, all of them, the solids alone and the triggers
    // alone, each in registration order, while shapesListed: a shape placed
    // or taken away makes the lists again. The flushes walk these rather
    // than every record.
    std::vector<ColliderRecord*> placedShapes, placedSolids, placedTriggers;
    bool shapesListed = false;
    void listShapes();

    std::vector<Pair> pairs;  // sorted
    // What each object touches, sorted by (self, other).
    struct Contact {
        std::uint64_t self, other;
        ObjectHandle selfHandle, otherHandle;
        int pairs = 0;           // touching pairs of shapes that make this contact
        bool announced = false;  // its Enter has been delivered
    };
    std::vector<Contact> contacts;
    // Bumped whenever `contacts` is rebuilt: a queued event's index into it
    // holds while the count is the same.
    std::uint64_t contactsVersion = 0;
    struct Event {
        World::ContactPhase phase;
        std::uint64_t self, other;
        ObjectHandle selfHandle, otherHandle;
        std::size_t index;        // into contacts (Enter and Stay)
        std::uint64_t version;
    };
    std::vector<Event> queue;
    bool delivering = false;
    // Scratch space kept between steps.
    std::vector<Pair> found, gone, fresh;
    // The last step's touching pairs in the order Bullet's manifolds gave
    // them, before sorting. Found in the same order again, they are the same
    // pairs: `pairs` holds them sorted already (unless a shape taken away
    // since dropped some, which clears this).
    std::vector<Pair> lastFound;
    bool lastFoundValid = false;
    std::vector<Contact> newContacts, nextContacts;
    std::vector<Event> exits;

    // --- objects and bodies (PhysicsBodies.cpp) -------------------------------
    std::uint64_t acquireObject(const GameObject& o);
    void releaseObject(ObjectHandle h);
    void warn(const Component& c, const std::string& what);
    static BodyRecord* nearestBody(const GameObject* o);
    static BodySettings settingsOf(const Rigidbody& rb);  // below
    void refreshMass(BodyRecord& b);
    void applySettings(BodyRecord& b, bool first);
    void addBody(Rigidbody& rb);
    void adopt(BodyRecord& b);
    void removeBody(Rigidbody& rb);

    // --- shapes (PhysicsShapes.cpp) -------------------------------------------
    struct ShapeFrame {
        Vec3 pos;
        Quat rot;
        Vec3 scale;
    };
    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void markPending(ColliderRecord& r);
    void markEdited(ColliderRecord& r);
    static ShapeFrame frameOf(const ColliderRecord& r);                    // below
    static Pose inBody(const BodyRecord& b, const ColliderRecord& r);      // below
    Collider::Shape shapeOf(ColliderRecord& r, Vec3 scale, bool report);  // below
    void place(ColliderRecord& r);
    void compoundChanged(BodyRecord& b);
    void detach(ColliderRecord& r);
    void rebuildShape(ColliderRecord& r, const Collider::Shape& s);
    void promote(ColliderRecord& r);
    void cleanPairs(btCollisionObject* o);

    // --- the step (PhysicsSystem.cpp) -----------------------------------------
    void flush(bool forRay);
    void syncBody(BodyRecord& b, bool bounds);
    void syncShape(ColliderRecord& r, bool bounds);
    void writeBack();

    // --- contacts (PhysicsContacts.cpp) ---------------------------------------
    static bool pairLess(const Pair& x, const Pair& y);
    static bool pairSame(const Pair& x, const Pair& y);
    static bool contactLess(const Contact& x, const Contact& y);
    static ColliderRecord* triggerRecord(const btCollisionObject* o);
    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info);
    static void testTrigger(ColliderRecord& t, const btCollisionObject& other, std::vector<Pair>& hits);
    void scanContacts();
    template <class F>
    static void forEachContact(const Pair& p, F&& f);
    void updateContacts(const std::vector<Pair>& stopped, const std::vector<Pair>& started, bool afterStep);
    static Event exitOf(const Contact& c);
    void dropPairsOf(const ColliderRecord& r);
    Contact* findContact(std::uint64_t self, std::uint64_t other);
    void deliver();

    // --- rays (PhysicsQueries.cpp) --------------------------------------------
    std::vector<RaycastHit> cast(Vec3 origin, Vec3 direction, float maxDistance, bool all);
};

// A shape's frame, its pose in its body and its size are asked for every
// shape at every flush, before each step and each ray cast. They stay here,
// inline, so the loops in PhysicsSystem.cpp and PhysicsShapes.cpp keep them
// inlined: called across files, the ground-probe benchmark ran some 40%
// slower.
inline PhysicsSystem::Impl::ShapeFrame PhysicsSystem::Impl::frameOf(const ColliderRecord& r) {
    const physics_detail::Frame f = physics_detail::worldFrame(*r.object);
    const Vec3 p = f.pos, s = f.scale;
    const Quat q = f.rot;
    return {p + q * cb::scale(s, r.collider->center()), q, s};
}

// A shape's pose in its body's frame, from the local transforms between
// them: a shape that did not move relative to its body gets exactly the
// same pose each step, however the body moves.
inline physics_detail::Pose PhysicsSystem::Impl::inBody(const BodyRecord& b, const ColliderRecord& r) {
    Vec3 p = r.collider->center();
    Quat q{};
    const GameObject* o = r.object;
    for (; o && o != b.object; o = o->parent()) {
        const Transform& t = o->transform();
        p = t.localPosition() + t.localRotation() * cb::scale(t.localScale(), p);
        q = t.localRotation() * q;
    }
    if (o) return {cb::scale(physics_detail::worldFrame(*b.object).scale, p), q.normalized()};
    // Moved out from under its body since it was placed: by world poses.
    ShapeFrame f = frameOf(r);
    Quat inv = b.lastRot.inverse();
    return {inv * (f.pos - b.lastPos), (inv * f.rot).normalized()};
}

inline physics_detail::BodySettings PhysicsSystem::Impl::settingsOf(const Rigidbody& rb) {
    return {rb.mass, rb.isKinematic, rb.useGravity, rb.freezeRotation, rb.drag, rb.angularDrag};
}

inline Collider::Shape PhysicsSystem::Impl::shapeOf(ColliderRecord& r, Vec3 scale, bool report) {
    std::string problem;
    Collider::Shape s = r.collider->worldShape(scale, &problem);
    if (report && !problem.empty()) warn(*r.collider, problem);
    return s;
}

}  // namespace cb
