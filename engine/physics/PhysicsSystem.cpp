#include "engine/physics/PhysicsSystem.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/physics/Collider.h"
#include "engine/physics/Overlap.h"
#include "engine/physics/PhysicsRecords.h"
#include "engine/physics/Rigidbody.h"

namespace cb {

using namespace physics_detail;

namespace {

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

// Solid shapes resting on each other hover around zero distance; within this
// gap they still count as touching, so a resting body does not flicker
// between exit and entry. Triggers count only real overlap.
constexpr float kSolidTouch = 0.01f;
// A kinematic shape moved further than this in one step was put somewhere
// (spawned, placed), not driven: it gets no velocity from the jump.
constexpr float kJumpPerStep = 1.0f;
constexpr float kLongestRay = 1e5f;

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
Frame worldFrame(const GameObject& o) {
    const Transform& t = o.transform();
    const GameObject* parent = o.parent();
    if (!parent) return {t.localPosition(), t.localRotation(), t.localScale()};
    const Frame up = worldFrame(*parent);
    return {up.pos + up.rot * cb::scale(up.scale, t.localPosition()), (up.rot * t.localRotation()).normalized(),
            cb::scale(up.scale, t.localScale())};
}

Pose objectPose(const GameObject& o) {
    const Frame f = worldFrame(o);
    return {f.pos, f.rot};
}
btTransform poseToBt(Vec3 p, Quat q) { return btTransform(toBt(q), toBt(p)); }
// Where Bullet's body stands for an object pose, and back.
btTransform bodyTransform(const BodyRecord& b, Vec3 pos, Quat rot) { return poseToBt(pos + rot * b.com, rot); }

float volumeOf(const Collider::Shape& s) {
    if (s.kind == Collider::Shape::Kind::Capsule)
        return kPi * s.radius * s.radius * (s.height - 2 * s.radius) + 4.0f / 3.0f * kPi * s.radius * s.radius * s.radius;
    return 8 * s.halfExtents.x * s.halfExtents.y * s.halfExtents.z;
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(Quat q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

std::uint64_t handleKey(ObjectHandle h) { return (std::uint64_t(h.index) << 32) | h.generation; }

BodyRecord* ownerBody(const btCollisionObject* o) {
    if (o->getUserIndex() == kOwnerBody) return static_cast<BodyRecord*>(o->getUserPointer());
    if (o->getUserIndex() == kOwnerShape) return static_cast<ColliderRecord*>(o->getUserPointer())->body;
    return nullptr;
}

const GameObject* ownerObject(const btCollisionObject* o) {
    if (o->getUserIndex() == kOwnerBody) return static_cast<BodyRecord*>(o->getUserPointer())->object;
    if (o->getUserIndex() == kOwnerShape) return static_cast<ColliderRecord*>(o->getUserPointer())->object;
    return nullptr;
}

bool isAncestorOrSelf(const GameObject* a, const GameObject* b) {
    for (const GameObject* p = b; p; p = p->parent())
        if (p == a) return true;
    return false;
}

// The shape of a collision object that a contact point or ray hit names.
ColliderRecord* leafRecord(const btCollisionObject* o, int childIndex) {
    const btCollisionShape* s = o->getCollisionShape();
    if (s->isCompound()) {
        auto* compound = static_cast<const btCompoundShape*>(s);
        if (childIndex < 0 || childIndex >= compound->getNumChildShapes()) return nullptr;
        s = compound->getChildShape(childIndex);
    }
    return static_cast<ColliderRecord*>(s->getUserPointer());
}

btTransform leafTransform(const btCollisionObject* o, int childIndex) {
    const btCollisionShape* s = o->getCollisionShape();
    if (s->isCompound() && childIndex >= 0)
        return o->getWorldTransform() * static_cast<const btCompoundShape*>(s)->getChildTransform(childIndex);
    return o->getWorldTransform();
}

// Whether a point lies strictly inside a box or capsule placed at t.
bool inside(const btCollisionShape* s, const btTransform& t, const btVector3& worldPoint) {
    btVector3 p = t.invXform(worldPoint);
    if (s->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        btVector3 h = static_cast<const btBoxShape*>(s)->getHalfExtentsWithMargin();
        return std::fabs(p.x()) < h.x() && std::fabs(p.y()) < h.y() && std::fabs(p.z()) < h.z();
    }
    if (s->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
        auto* c = static_cast<const btCapsuleShape*>(s);
        btScalar hh = c->getHalfHeight();
        btVector3 axis(0, std::clamp(p.y(), -hh, hh), 0);
        return (p - axis).length2() < c->getRadius() * c->getRadius();
    }
    return false;
}

// Exact entry of the segment from..to into a box or capsule placed at t:
// the fraction along the segment and the world normal there. Bullet's own
// convex ray test is a few millimetres off on curved shapes.
struct SegmentHit {
    btScalar fraction;
    btVector3 normal;
};
std::optional<SegmentHit> enter(const btCollisionShape* s, const btTransform& t, const btVector3& from,
                                const btVector3& to) {
    btVector3 o = t.invXform(from);
    btVector3 d = t.getBasis().transpose() * (to - from);
    std::optional<SegmentHit> best;
    auto consider = [&](btScalar f, btVector3 localNormal) {
        if (f >= 0 && f <= 1 && (!best || f < best->fraction)) best = SegmentHit{f, t.getBasis() * localNormal.normalized()};
    };
    if (s->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        btVector3 h = static_cast<const btBoxShape*>(s)->getHalfExtentsWithMargin();
        btScalar tNear = -BT_LARGE_FLOAT, tFar = BT_LARGE_FLOAT;
        btVector3 n(0, 0, 0);
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(d[i]) < 1e-9f) {
                if (std::fabs(o[i]) > h[i]) return std::nullopt;
                continue;
            }
            btScalar t1 = (-h[i] - o[i]) / d[i], t2 = (h[i] - o[i]) / d[i];
            btVector3 face(0, 0, 0);
            face[i] = t1 < t2 ? -1 : 1;
            if (std::min(t1, t2) > tNear) {
                tNear = std::min(t1, t2);
                n = face;
            }
            tFar = std::min(tFar, std::max(t1, t2));
        }
        if (tNear <= tFar && n.length2() > 0) consider(tNear, n);
        return best;
    }
    if (s->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
        auto* c = static_cast<const btCapsuleShape*>(s);
        btScalar r = c->getRadius(), hh = c->getHalfHeight();
        // The side of the cylinder between the two end centres...
        btScalar a = d.x() * d.x() + d.z() * d.z();
        if (a > 1e-12f) {
            btScalar b = o.x() * d.x() + o.z() * d.z();
            btScalar cc = o.x() * o.x() + o.z() * o.z() - r * r;
            btScalar disc = b * b - a * cc;
            if (disc >= 0) {
                btScalar f = (-b - std::sqrt(disc)) / a;
                btVector3 p = o + d * f;
                if (std::fabs(p.y()) <= hh) consider(f, btVector3(p.x(), 0, p.z()));
            }
        }
        // ...and the two end balls.
        for (btScalar y : {hh, -hh}) {
            btVector3 m = o - btVector3(0, y, 0);
            btScalar aa = d.length2(), b = m.dot(d), cc = m.length2() - r * r;
            btScalar disc = b * b - aa * cc;
            if (disc < 0 || aa < 1e-12f) continue;
            btScalar f = (-b - std::sqrt(disc)) / aa;
            consider(f, m + d * f);
        }
    }
    return best;
}

// Keeps pairs that could never report out of the narrow phase: shapes of one
// body, and body-less shapes on one object line (a figure's limb volumes and
// its own capsule).
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        BodyRecord* ba = ownerBody(a);
        BodyRecord* bb = ownerBody(b);
        if (ba || bb) return ba != bb;
        const GameObject* oa = ownerObject(a);
        const GameObject* ob = ownerObject(b);
        return !(isAncestorOrSelf(oa, ob) || isAncestorOrSelf(ob, oa));
    }
};

// Each shape has its own friction; a contact takes the product of both.
bool onContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                    const btCollisionObjectWrapper* w1, int, int index1) {
    auto* a = static_cast<ColliderRecord*>(w0->getCollisionShape()->getUserPointer());
    auto* b = static_cast<ColliderRecord*>(w1->getCollisionShape()->getUserPointer());
    if (!a) a = leafRecord(w0->getCollisionObject(), index0);
    if (!b) b = leafRecord(w1->getCollisionObject(), index1);
    if (a && b) cp.m_combinedFriction = a->friction * b->friction;
    return true;
}

std::unique_ptr<btCollisionShape> makeShape(const Collider::Shape& s) {
    if (s.kind == Collider::Shape::Kind::Capsule)
        return std::make_unique<btCapsuleShape>(s.radius, std::max(0.0f, s.height - 2 * s.radius));
    auto box = std::make_unique<btBoxShape>(toBt(s.halfExtents));
    // Bullet keeps the outer size and rounds the corners by the margin; small
    // boxes (a fist) need a smaller one.
    float smallest = std::min({s.halfExtents.x, s.halfExtents.y, s.halfExtents.z});
    box->setMargin(std::min(0.04f, smallest * 0.5f));
    return box;
}

// Bullet's damping takes the fraction of speed lost per second; ours is the
// per-step rule v /= 1 + drag * dt at the fixed step.
float dampingFor(float drag) {
    if (!(drag > 0)) return 0;
    double dt = Time::kFixedStep;
    return static_cast<float>(std::clamp(1.0 - std::pow(1.0 + drag * dt, -1.0 / dt), 0.0, 1.0));
}

}  // namespace

struct PhysicsSystem::Impl {
    Impl(World& w, PhysicsSystem& s) : world(w), self(s) {
        dispatcher.setNearCallback(&nearCallback);
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        // A moving object's broadphase box is stretched one half-size ahead
        // along its motion, so that walking figures are re-filed in Bullet's
        // tree (and their new pairs sought) every few steps, not every step.
        broadphase.m_prediction = 1;
        dyn.setForceUpdateAllAabbs(false);
        dyn.setGravity(toBt(self.gravity_));
        gContactAddedCallback = &onContactAdded;
    }
    ~Impl();

    World& world;
    PhysicsSystem& self;
    // Touching shapes, a before b by serial.
    struct Pair {
        ColliderRecord* a;
        ColliderRecord* b;
    };
    // Trigger pairs skip Bullet's contact generation: a yes or no is all they
    // need (Overlap.h). Every other pair goes Bullet's usual way.
    struct Dispatcher : btCollisionDispatcher {
        using btCollisionDispatcher::btCollisionDispatcher;
        std::vector<Pair> triggerHits;  // overlaps found in the last step
    };

    PairFilter filter;  // outlives the broadphase that calls it
    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config};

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
    std::vector<Contact> newContacts, nextContacts;
    std::vector<Event> exits;

    // --- objects --------------------------------------------------------------
    std::uint64_t acquireObject(const GameObject& o) {
        auto [it, fresh] = objects.try_emplace(handleKey(o.handle()), ObjectEntry{0, 0});
        if (fresh) it->second.serial = nextSerial++;
        else if (it->second.refs == 0) unused -= 1;
        it->second.refs += 1;
        return it->second.serial;
    }
    // An object keeps its place in the report order while it lives, also
    // while it has no shape switched on; entries of destroyed objects are
    // swept now and then.
    void releaseObject(ObjectHandle h) {
        auto it = objects.find(handleKey(h));
        if (it == objects.end() || --it->second.refs > 0) return;
        if (++unused < 256 || unused * 2 < objects.size()) return;
        std::erase_if(objects, [this](const auto& e) {
            ObjectHandle handle{static_cast<std::uint32_t>(e.first >> 32), static_cast<std::uint32_t>(e.first)};
            return e.second.refs <= 0 && !world.isAlive(handle);
        });
        unused = 0;
        for (const auto& e : objects) unused += e.second.refs <= 0;
    }
    void warn(const Component& c, const std::string& what) {
        world.log().warning(std::string(c.typeName()) + " on \"" + c.gameObject().path() + "\": " + what);
    }

    static BodyRecord* nearestBody(const GameObject* o) {
        for (; o; o = o->parent())
            if (Rigidbody* rb = o->getComponent<Rigidbody>(); rb && rb->record_) return rb->record_;
        return nullptr;
    }

    void cleanPairs(btCollisionObject* o) {
        if (o->getBroadphaseHandle())
            broadphase.getOverlappingPairCache()->cleanProxyFromPairs(o->getBroadphaseHandle(), &dispatcher);
    }

    // --- bodies ---------------------------------------------------------------
    static BodySettings settingsOf(const Rigidbody& rb) {
        return {rb.mass, rb.isKinematic, rb.useGravity, rb.freezeRotation, rb.drag, rb.angularDrag};
    }

    void refreshMass(BodyRecord& b) {
        btRigidBody& body = *b.body;
        if (b.applied.kinematic) {
            body.setMassProps(0, btVector3(0, 0, 0));
        } else {
            float mass = b.applied.mass > 0 ? b.applied.mass : 1.0f;
            // No inertia at all for a frozen body: nothing can turn it.
            btVector3 inertia(0, 0, 0);
            if (!b.applied.freeze && b.compound->getNumChildShapes() > 0) b.compound->calculateLocalInertia(mass, inertia);
            body.setMassProps(mass, inertia);
        }
        // setMassProps marks a massless body static; kinematic bodies must not be.
        int flags = body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT;
        if (b.applied.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        else flags &= ~btCollisionObject::CF_KINEMATIC_OBJECT;
        body.setCollisionFlags(flags);
        body.updateInertiaTensor();
    }

    void applySettings(BodyRecord& b, bool first) {
        BodySettings s = settingsOf(*b.rigidbody);
        if (!first && s == b.applied) return;
        if (!(s.mass > 0) && (first || s.mass != b.applied.mass))
            warn(*b.rigidbody, "mass must be above 0 (got " + showNumber(s.mass) + "); using 1");
        bool kinematicChanged = first || s.kinematic != b.applied.kinematic;
        btRigidBody& body = *b.body;
        if (kinematicChanged && b.inWorld) {
            dyn.removeRigidBody(&body);
            b.inWorld = false;
        }
        b.applied = s;
        refreshMass(b);
        body.setGravity(s.gravity && !s.kinematic ? toBt(self.gravity_) : btVector3(0, 0, 0));
        body.setAngularFactor(s.freeze ? 0.0f : 1.0f);
        if (s.freeze) body.setAngularVelocity(btVector3(0, 0, 0));
        body.setDamping(dampingFor(s.drag), dampingFor(s.angularDrag));
        if (kinematicChanged) {
            if (!first && !s.kinematic) {
                // Released from kinematic: it starts at rest where it was held.
                body.setLinearVelocity(btVector3(0, 0, 0));
                body.setAngularVelocity(btVector3(0, 0, 0));
                body.clearForces();
            }
            body.setInterpolationWorldTransform(body.getWorldTransform());
            body.forceActivationState(DISABLE_DEACTIVATION);
            if (s.kinematic) dyn.addRigidBody(&body, kGroupStatic, kMaskStatic);
            else dyn.addRigidBody(&body, kGroupDynamic, kMaskDynamic);
            b.inWorld = true;
        }
    }

    void addBody(Rigidbody& rb) {
        auto rec = std::make_unique<BodyRecord>();
        BodyRecord& b = *rec;
        b.rigidbody = &rb;
        b.object = &rb.gameObject();
        b.handle = b.object->handle();
        b.serial = nextSerial++;
        b.objectSerial = acquireObject(*b.object);
        b.compound = std::make_unique<btCompoundShape>();
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, b.compound.get());
        b.body = std::make_unique<btRigidBody>(info);
        b.body->setUserPointer(&b);
        b.body->setUserIndex(kOwnerBody);
        b.body->setFlags(BT_DISABLE_WORLD_GRAVITY);
        b.body->setCollisionFlags(b.body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        Pose p = objectPose(*b.object);
        b.body->setWorldTransform(bodyTransform(b, p.pos, p.rot));
        b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
        b.lastPos = p.pos;
        b.lastRot = p.rot;
        rb.record_ = &b;
        applySettings(b, true);
        b.body->setLinearVelocity(toBt(std::exchange(rb.heldVelocity_, {})));
        b.body->setAngularVelocity(toBt(std::exchange(rb.heldAngularVelocity_, {})));
        bodies.push_back(std::move(rec));
        adopt(b);
    }

    // Shapes below a newly enabled body that now belong to it move over.
    void adopt(BodyRecord& b) {
        std::vector<GameObject*> stack{b.object};
        while (!stack.empty()) {
            GameObject* o = stack.back();
            stack.pop_back();
            for (auto& comp : o->components()) {
                auto* c = dynamic_cast<Collider*>(comp.get());
                if (!c || !c->record_) continue;
                ColliderRecord& r = *c->record_;
                if (r.body == &b || nearestBody(r.object) != &b) continue;
                if (r.placed) detach(r);
                markPending(r);
            }
            for (GameObject* child : o->children()) stack.push_back(child);
        }
    }

    void removeBody(Rigidbody& rb) {
        BodyRecord* b = std::exchange(rb.record_, nullptr);
        if (!b) return;
        std::vector<ColliderRecord*> attached = b->colliders;
        for (ColliderRecord* r : attached) {
            detach(*r);
            markPending(*r);  // to the next body up, or body-less
        }
        if (b->inWorld) dyn.removeRigidBody(b->body.get());
        releaseObject(b->handle);
        std::erase_if(bodies, [b](const std::unique_ptr<BodyRecord>& e) { return e.get() == b; });
    }

    // --- shapes ---------------------------------------------------------------
    void addCollider(Collider& c) {
        auto rec = std::make_unique<ColliderRecord>();
        ColliderRecord& r = *rec;
        r.collider = &c;
        r.object = &c.gameObject();
        r.handle = r.object->handle();
        r.serial = nextSerial++;
        r.objectSerial = acquireObject(*r.object);
        c.record_ = &r;
        colliders.push_back(std::move(rec));
        markPending(r);
    }

    void removeCollider(Collider& c) {
        ColliderRecord* r = std::exchange(c.record_, nullptr);
        if (!r) return;
        if (r->placed) detach(*r);
        if (r->pending) std::erase(pending, r);
        releaseObject(r->handle);
        std::erase_if(colliders, [r](const std::unique_ptr<ColliderRecord>& e) { return e.get() == r; });
    }

    void markPending(ColliderRecord& r) {
        if (r.pending) return;
        r.pending = true;
        pending.push_back(&r);
    }

    struct ShapeFrame {
        Vec3 pos;
        Quat rot;
        Vec3 scale;
    };
    static ShapeFrame frameOf(const ColliderRecord& r) {
        const Frame f = worldFrame(*r.object);
        const Vec3 p = f.pos, s = f.scale;
        const Quat q = f.rot;
        return {p + q * cb::scale(s, r.collider->center), q, s};
    }
    // A shape's pose in its body's frame, from the local transforms between
    // them: a shape that did not move relative to its body gets exactly the
    // same pose each step, however the body moves.
    static Pose inBody(const BodyRecord& b, const ColliderRecord& r) {
        Vec3 p = r.collider->center;
        Quat q{};
        const GameObject* o = r.object;
        for (; o && o != b.object; o = o->parent()) {
            const Transform& t = o->transform();
            p = t.localPosition() + t.localRotation() * cb::scale(t.localScale(), p);
            q = t.localRotation() * q;
        }
        if (o) return {cb::scale(worldFrame(*b.object).scale, p), q.normalized()};
        // Moved out from under its body since it was placed: by world poses.
        ShapeFrame f = frameOf(r);
        Quat inv = b.lastRot.inverse();
        return {inv * (f.pos - b.lastPos), (inv * f.rot).normalized()};
    }

    Collider::Shape shapeOf(ColliderRecord& r, Vec3 scale, bool report) {
        std::string problem;
        Collider::Shape s = r.collider->worldShape(scale, &problem);
        if (report && !problem.empty()) warn(*r.collider, problem);
        return s;
    }

    void place(ColliderRecord& r) {
        r.pending = false;
        Collider& c = *r.collider;
        r.trigger = c.isTrigger;
        r.friction = c.friction;
        r.body = nearestBody(r.object);
        ShapeFrame f = frameOf(r);
        r.shape = shapeOf(r, f.scale, true);
        r.btShape = makeShape(r.shape);
        r.btShape->setUserPointer(&r);
        if (r.trigger) {
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(r.btShape.get());
            o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
            o->setWorldTransform(poseToBt(f.pos, f.rot));
            o->setInterpolationWorldTransform(o->getWorldTransform());
            o->setUserPointer(&r);
            o->setUserIndex(kOwnerShape);
            o->forceActivationState(DISABLE_DEACTIVATION);
            dyn.addCollisionObject(o.get(), kGroupTrigger, kMaskTrigger);
            r.standalone = std::move(o);
            r.placedPos = f.pos;
            r.placedRot = f.rot;
        } else if (r.body) {
            Pose local = inBody(*r.body, r);
            r.placedPos = local.pos;
            r.placedRot = local.rot;
            r.body->compound->addChildShape(poseToBt(local.pos - r.body->com, local.rot), r.btShape.get());
            r.body->colliders.push_back(&r);
            compoundChanged(*r.body);
        } else {
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, r.btShape.get());
            auto body = std::make_unique<btRigidBody>(info);
            body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
            body->setWorldTransform(poseToBt(f.pos, f.rot));
            body->setInterpolationWorldTransform(body->getWorldTransform());
            body->setUserPointer(&r);
            body->setUserIndex(kOwnerShape);
            dyn.addRigidBody(body.get(), kGroupStatic, kMaskStatic);
            r.standalone = std::move(body);
            r.placedPos = f.pos;
            r.placedRot = f.rot;
        }
        if (r.body && r.trigger) r.body->colliders.push_back(&r);
        r.placed = true;
    }

    // After a solid shape joined, left or changed size: a new centre of mass,
    // the children laid out around it, the body moved so the object stays put.
    void compoundChanged(BodyRecord& b) {
        Vec3 sum{};
        float total = 0;
        for (ColliderRecord* r : b.colliders) {
            if (!r->inCompound()) continue;
            float v = volumeOf(r->shape);
            sum += r->placedPos * v;
            total += v;
        }
        b.com = total > 0 ? sum / total : Vec3{};
        btCompoundShape& compound = *b.compound;
        for (int i = 0; i < compound.getNumChildShapes(); ++i) {
            auto* r = static_cast<ColliderRecord*>(compound.getChildShape(i)->getUserPointer());
            compound.updateChildTransform(i, poseToBt(r->placedPos - b.com, r->placedRot), false);
        }
        compound.recalculateLocalAabb();
        btTransform t = bodyTransform(b, b.lastPos, b.lastRot);
        b.body->setWorldTransform(t);
        b.body->setInterpolationWorldTransform(t);
        // Cached child algorithms and manifolds name children by index, and
        // adding or removing a child renumbers them.
        cleanPairs(b.body.get());
        refreshMass(b);
        if (b.inWorld) dyn.updateSingleAabb(b.body.get());
    }

    void detach(ColliderRecord& r) {
        dropPairsOf(r);
        if (r.standalone) {
            if (auto* rb = btRigidBody::upcast(r.standalone.get())) dyn.removeRigidBody(rb);
            else dyn.removeCollisionObject(r.standalone.get());
            r.standalone.reset();
        } else if (r.body) {
            r.body->compound->removeChildShape(r.btShape.get());
            std::erase(r.body->colliders, &r);
            compoundChanged(*r.body);
        }
        if (r.body) std::erase(r.body->colliders, &r);
        r.body = nullptr;
        r.btShape.reset();
        r.placed = false;
        r.follower = false;
    }

    void rebuildShape(ColliderRecord& r, const Collider::Shape& s) {
        auto fresh = makeShape(s);
        fresh->setUserPointer(&r);
        if (r.inCompound()) {
            r.body->compound->removeChildShape(r.btShape.get());
            r.body->compound->addChildShape(poseToBt(r.placedPos - r.body->com, r.placedRot), fresh.get());
            r.btShape = std::move(fresh);
            r.shape = s;
            compoundChanged(*r.body);
        } else {
            r.standalone->setCollisionShape(fresh.get());
            r.btShape = std::move(fresh);
            cleanPairs(r.standalone.get());
            dyn.updateSingleAabb(r.standalone.get());
        }
        r.shape = s;
    }

    // A body-less solid shape whose object moved becomes kinematic: it then
    // moves with velocity and pushes dynamic bodies.
    void promote(ColliderRecord& r) {
        auto* rb = btRigidBody::upcast(r.standalone.get());
        dyn.removeRigidBody(rb);
        rb->setCollisionFlags((rb->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                              btCollisionObject::CF_KINEMATIC_OBJECT);
        rb->forceActivationState(DISABLE_DEACTIVATION);
        dyn.addRigidBody(rb, kGroupStatic, kMaskStatic);
        r.follower = true;
    }

    // --- the step ---------------------------------------------------------------
    // Places shapes switched on since the last call and pushes every moved pose
    // into Bullet. Before a step, Bullet brings the bounds of everything that
    // can move up to date itself as the step begins (all of it is kept
    // awake). Before a ray cast the bounds are brought up to date here, and
    // triggers, which rays never hit, wait for the step.
    void flush(bool forRay) {
        for (auto& rec : colliders) {
            ColliderRecord& r = *rec;
            if (r.placed && r.collider->isTrigger != r.trigger) {
                detach(r);
                markPending(r);
            }
        }
        std::vector<ColliderRecord*> toPlace = std::exchange(pending, {});
        for (ColliderRecord* r : toPlace) place(*r);
        for (auto& b : bodies) syncBody(*b, forRay);
        for (auto& r : colliders)
            if (r->placed && !(forRay && r->trigger)) syncShape(*r, forRay);
    }

    void syncBody(BodyRecord& b, bool bounds) {
        applySettings(b, false);
        Pose p = objectPose(*b.object);
        if (p.pos == b.lastPos && p.rot == b.lastRot) return;
        if (!finite(p.pos) || !finite(p.rot)) return;
        btRigidBody& body = *b.body;
        btTransform t = bodyTransform(b, p.pos, p.rot);
        bool jump = !b.applied.kinematic || (p.pos - b.lastPos).length() > kJumpPerStep;
        body.setWorldTransform(t);
        if (jump) body.setInterpolationWorldTransform(t);
        body.activate(true);
        if (b.inWorld && bounds) dyn.updateSingleAabb(&body);
        b.lastPos = p.pos;
        b.lastRot = p.rot;
    }

    void syncShape(ColliderRecord& r, bool bounds) {
        r.friction = r.collider->friction;
        ShapeFrame f = frameOf(r);
        if (!finite(f.pos) || !finite(f.rot)) return;
        Collider::Shape s = shapeOf(r, f.scale, false);
        if (!(s == r.shape)) {
            shapeOf(r, f.scale, true);
            rebuildShape(r, s);
        }
        if (r.inCompound()) {
            Pose local = inBody(*r.body, r);
            if (local.pos == r.placedPos && local.rot == r.placedRot) return;
            btCompoundShape& compound = *r.body->compound;
            for (int i = 0; i < compound.getNumChildShapes(); ++i)
                if (compound.getChildShape(i) == r.btShape.get())
                    compound.updateChildTransform(i, poseToBt(local.pos - r.body->com, local.rot), true);
            if (r.body->inWorld && bounds) dyn.updateSingleAabb(r.body->body.get());
            r.placedPos = local.pos;
            r.placedRot = local.rot;
            return;
        }
        if (f.pos == r.placedPos && f.rot == r.placedRot) return;
        if (!r.trigger && !r.follower) promote(r);
        btTransform t = poseToBt(f.pos, f.rot);
        r.standalone->setWorldTransform(t);
        if (r.trigger || (f.pos - r.placedPos).length() > kJumpPerStep) r.standalone->setInterpolationWorldTransform(t);
        if (bounds) dyn.updateSingleAabb(r.standalone.get());
        r.placedPos = f.pos;
        r.placedRot = f.rot;
    }

    void writeBack() {
        for (auto& rec : bodies) {
            BodyRecord& b = *rec;
            if (b.applied.kinematic || !b.inWorld) continue;
            const btTransform& t = b.body->getWorldTransform();
            Quat rot = fromBt(t.getRotation());
            Transform& tr = b.object->transform();
            tr.setPosition(fromBt(t.getOrigin()) - rot * b.com);
            tr.setRotation(rot);
            // Read back, so that parented objects compare equal next step.
            const Pose back = objectPose(*b.object);
            b.lastPos = back.pos;
            b.lastRot = back.rot;
        }
    }

    // --- contacts ---------------------------------------------------------------
    static bool pairLess(const Pair& x, const Pair& y) {
        return x.a->serial != y.a->serial ? x.a->serial < y.a->serial : x.b->serial < y.b->serial;
    }
    static bool pairSame(const Pair& x, const Pair& y) { return x.a == y.a && x.b == y.b; }
    static bool contactLess(const Contact& x, const Contact& y) {
        return x.self != y.self ? x.self < y.self : x.other < y.other;
    }

    static ColliderRecord* triggerRecord(const btCollisionObject* o) {
        if (o->getUserIndex() != kOwnerShape) return nullptr;
        auto* r = static_cast<ColliderRecord*>(o->getUserPointer());
        return r->trigger ? r : nullptr;
    }

    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
        auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        const btCollisionObject* other = o1;
        ColliderRecord* t = triggerRecord(o0);
        if (!t) {
            t = triggerRecord(o1);
            other = o0;
        }
        if (!t) {
            btCollisionDispatcher::defaultNearCallback(pair, d, info);
            return;
        }
        testTrigger(*t, *other, static_cast<Dispatcher&>(d).triggerHits);
    }

    // The shapes of `other` (one, or a body's compound) that overlap trigger t.
    static void testTrigger(ColliderRecord& t, const btCollisionObject& other, std::vector<Pair>& hits) {
        const btTransform& at = t.standalone->getWorldTransform();
        btVector3 lo, hi;
        t.btShape->getAabb(at, lo, hi);
        auto test = [&](const btCollisionShape& s, const btTransform& st) {
            auto* r = static_cast<ColliderRecord*>(s.getUserPointer());
            if (!r || r == &t) return;
            btVector3 slo, shi;
            s.getAabb(st, slo, shi);
            if (!TestAabbAgainstAabb2(lo, hi, slo, shi) || !shapesOverlap(*t.btShape, at, s, st)) return;
            hits.push_back(t.serial < r->serial ? Pair{&t, r} : Pair{r, &t});
        };
        const btCollisionShape* s = other.getCollisionShape();
        if (!s->isCompound()) {
            test(*s, other.getWorldTransform());
            return;
        }
        auto* compound = static_cast<const btCompoundShape*>(s);
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
            test(*compound->getChildShape(i), other.getWorldTransform() * compound->getChildTransform(i));
    }

    void scanContacts() {
        found.clear();
        int manifolds = dispatcher.getNumManifolds();
        for (int i = 0; i < manifolds; ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            int n = m->getNumContacts();
            if (n == 0) continue;
            const btCollisionObject* o0 = m->getBody0();
            const btCollisionObject* o1 = m->getBody1();
            bool oneShapeEach = !o0->getCollisionShape()->isCompound() && !o1->getCollisionShape()->isCompound();
            for (int j = 0; j < n; ++j) {
                const btManifoldPoint& pt = m->getContactPoint(j);
                ColliderRecord* a = leafRecord(o0, pt.m_index0);
                ColliderRecord* b = leafRecord(o1, pt.m_index1);
                if (!a || !b || a == b) continue;
                if (pt.getDistance() > kSolidTouch) continue;
                if (b->serial < a->serial) std::swap(a, b);
                found.push_back({a, b});
                if (oneShapeEach) break;
            }
        }
        found.insert(found.end(), dispatcher.triggerHits.begin(), dispatcher.triggerHits.end());
        std::sort(found.begin(), found.end(), pairLess);
        found.erase(std::unique(found.begin(), found.end(), pairSame), found.end());
        // What changed since the last step.
        gone.clear();
        fresh.clear();
        std::size_t i = 0, j = 0;
        while (i < pairs.size() || j < found.size()) {
            if (j == found.size() || (i < pairs.size() && pairLess(pairs[i], found[j]))) gone.push_back(pairs[i++]);
            else if (i == pairs.size() || pairLess(found[j], pairs[i])) fresh.push_back(found[j++]);
            else ++i, ++j;
        }
        pairs.swap(found);
        updateContacts(gone, fresh, true);
    }

    // The contacts one pair of shapes makes, on both sides: the shape's
    // object and, when the shape is part of a body on another object, that
    // body's object.
    template <class F>
    static void forEachContact(const Pair& p, F&& f) {
        auto side = [&](const ColliderRecord& from, const ColliderRecord& to) {
            if (from.objectSerial != to.objectSerial) f(from.objectSerial, from.handle, to);
            if (from.body && from.body->object != from.object && from.body->objectSerial != to.objectSerial)
                f(from.body->objectSerial, from.body->handle, to);
        };
        side(*p.a, *p.b);
        side(*p.b, *p.a);
    }

    // Brings `contacts` up to date with pairs that stopped and started
    // touching. After a step, queues Enter and Stay in order, then Exit;
    // after a shape was taken away, only the exits.
    void updateContacts(const std::vector<Pair>& stopped, const std::vector<Pair>& started, bool afterStep) {
        bool anyEnded = false;
        for (const Pair& p : stopped)
            forEachContact(p, [&](std::uint64_t self, ObjectHandle, const ColliderRecord& to) {
                if (Contact* c = findContact(self, to.objectSerial)) anyEnded |= --c->pairs == 0;
            });
        newContacts.clear();
        for (const Pair& p : started)
            forEachContact(p, [&](std::uint64_t self, ObjectHandle h, const ColliderRecord& to) {
                if (Contact* c = findContact(self, to.objectSerial)) c->pairs += 1;
                else newContacts.push_back({self, to.objectSerial, h, to.handle, 1, false});
            });
        exits.clear();
        if (anyEnded || !newContacts.empty()) {
            std::sort(newContacts.begin(), newContacts.end(), contactLess);
            nextContacts.clear();
            nextContacts.reserve(contacts.size() + newContacts.size());
            std::size_t n = 0;
            auto takeNew = [&] {
                Contact c = newContacts[n++];
                while (n < newContacts.size() && !contactLess(c, newContacts[n])) c.pairs += newContacts[n++].pairs;
                nextContacts.push_back(c);
            };
            for (const Contact& c : contacts) {
                while (n < newContacts.size() && contactLess(newContacts[n], c)) takeNew();
                if (c.pairs > 0) nextContacts.push_back(c);
                else if (c.announced) exits.push_back(exitOf(c));
            }
            while (n < newContacts.size()) takeNew();
            contacts.swap(nextContacts);
            contactsVersion += 1;
        }
        if (afterStep) {
            queue.reserve(queue.size() + contacts.size() + exits.size());
            for (std::size_t k = 0; k < contacts.size(); ++k) {
                const Contact& c = contacts[k];
                queue.push_back({c.announced ? World::ContactPhase::Stay : World::ContactPhase::Enter, c.self, c.other,
                                 c.selfHandle, c.otherHandle, k, contactsVersion});
            }
        }
        queue.insert(queue.end(), exits.begin(), exits.end());
    }

    static Event exitOf(const Contact& c) {
        return {World::ContactPhase::Exit, c.self, c.other, c.selfHandle, c.otherHandle, 0, 0};
    }

    void dropPairsOf(const ColliderRecord& r) {
        gone.clear();
        std::erase_if(pairs, [&](const Pair& p) {
            if (p.a != &r && p.b != &r) return false;
            gone.push_back(p);
            return true;
        });
        if (!gone.empty()) updateContacts(gone, {}, false);
    }

    Contact* findContact(std::uint64_t self, std::uint64_t other) {
        Contact key{self, other, {}, {}, 0, false};
        auto it = std::lower_bound(contacts.begin(), contacts.end(), key, contactLess);
        return it != contacts.end() && it->self == self && it->other == other ? &*it : nullptr;
    }

    // Calls the game. Callbacks may switch shapes off and so queue more exits:
    // those are delivered in this same loop, after the ones already queued.
    void deliver() {
        if (delivering) return;
        delivering = true;
        for (std::size_t i = 0; i < queue.size(); ++i) {
            Event e = queue[i];
            GameObject* selfObject = world.resolve(e.selfHandle);
            GameObject* otherObject = world.resolve(e.otherHandle);
            if (!selfObject || !otherObject) continue;
            if (e.phase != World::ContactPhase::Exit) {
                Contact* c = e.version == contactsVersion ? &contacts[e.index] : findContact(e.self, e.other);
                if (!c) continue;  // taken away by an earlier callback
                if (e.phase == World::ContactPhase::Enter) c->announced = true;
            }
            world.sendContact(*selfObject, *otherObject, e.phase);
        }
        queue.clear();
        delivering = false;
    }

    // --- rays -------------------------------------------------------------------
    struct RayCollector : btCollisionWorld::RayResultCallback {
        btVector3 from, to;
        bool all = false;
        std::vector<std::pair<float, RaycastHit>> hits;

        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
            int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            ColliderRecord* rec = leafRecord(r.m_collisionObject, child);
            if (!rec) return m_closestHitFraction;
            btTransform at = leafTransform(r.m_collisionObject, child);
            if (inside(rec->btShape.get(), at, from)) return m_closestHitFraction;
            std::optional<SegmentHit> exact = enter(rec->btShape.get(), at, from, to);
            if (!exact) return m_closestHitFraction;
            if (!all && !hits.empty() && exact->fraction >= hits.front().first) return m_closestHitFraction;
            RaycastHit hit;
            hit.object = rec->object;
            hit.collider = rec->collider;
            hit.point = fromBt(from.lerp(to, exact->fraction));
            hit.normal = fromBt(exact->normal);
            hit.distance = exact->fraction * (to - from).length();
            if (!all) {
                hits.clear();
                m_closestHitFraction = exact->fraction;
                m_collisionObject = r.m_collisionObject;
            }
            hits.emplace_back(exact->fraction, hit);
            return m_closestHitFraction;
        }
    };

    std::vector<RaycastHit> cast(Vec3 origin, Vec3 direction, float maxDistance, bool all) {
        std::vector<RaycastHit> out;
        Vec3 dir = direction.normalized();
        if (!(maxDistance > 0) || dir.lengthSquared() == 0 || !finite(origin)) return out;
        flush(true);
        RayCollector rc;
        rc.all = all;
        rc.from = toBt(origin);
        rc.to = toBt(origin + dir * std::min(maxDistance, kLongestRay));
        rc.m_collisionFilterGroup = kGroupQuery;
        rc.m_collisionFilterMask = kMaskRay;
        dyn.rayTest(rc.from, rc.to, rc);
        std::stable_sort(rc.hits.begin(), rc.hits.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (auto& h : rc.hits) out.push_back(h.second);
        return out;
    }
};

PhysicsSystem::Impl::~Impl() {
    for (auto& b : bodies) {
        if (b->inWorld) dyn.removeRigidBody(b->body.get());
        b->rigidbody->record_ = nullptr;
        b->rigidbody->system_ = nullptr;
    }
    for (auto& r : colliders) {
        if (r->standalone) dyn.removeCollisionObject(r->standalone.get());
        r->collider->record_ = nullptr;
        r->collider->system_ = nullptr;
    }
    bodies.clear();  // compounds first: they point at the shapes below
    colliders.clear();
}

// --- PhysicsSystem ------------------------------------------------------------------

PhysicsSystem::PhysicsSystem(World& world) : impl_(std::make_unique<Impl>(world, *this)) {}
PhysicsSystem::~PhysicsSystem() = default;

void PhysicsSystem::physicsStep(double dt) {
    impl_->flush(false);
    impl_->dispatcher.triggerHits.clear();
    impl_->dyn.stepSimulation(static_cast<btScalar>(dt), 0, static_cast<btScalar>(dt));
    impl_->writeBack();
    impl_->scanContacts();
    impl_->deliver();
}

void PhysicsSystem::setGravity(Vec3 g) {
    gravity_ = g;
    impl_->dyn.setGravity(toBt(g));
    for (auto& b : impl_->bodies)
        if (b->applied.gravity && !b->applied.kinematic) b->body->setGravity(toBt(g));
}

std::optional<RaycastHit> PhysicsSystem::raycast(Vec3 origin, Vec3 direction, float maxDistance) {
    auto hits = impl_->cast(origin, direction, maxDistance, false);
    if (hits.empty()) return std::nullopt;
    return hits.front();
}

std::vector<RaycastHit> PhysicsSystem::raycastAll(Vec3 origin, Vec3 direction, float maxDistance) {
    return impl_->cast(origin, direction, maxDistance, true);
}

std::size_t PhysicsSystem::bodyCount() const { return impl_->bodies.size(); }
std::size_t PhysicsSystem::shapeCount() const {
    return static_cast<std::size_t>(std::count_if(impl_->colliders.begin(), impl_->colliders.end(),
                                                  [](const auto& r) { return r->placed; }));
}
std::size_t PhysicsSystem::touchingPairCount() const { return impl_->pairs.size(); }

void PhysicsSystem::addCollider(Collider& c) { impl_->addCollider(c); }
void PhysicsSystem::removeCollider(Collider& c, bool report) {
    impl_->removeCollider(c);
    if (report) impl_->deliver();
}
void PhysicsSystem::addBody(Rigidbody& rb) {
    impl_->addBody(rb);
    impl_->deliver();
}
void PhysicsSystem::removeBody(Rigidbody& rb, bool report) {
    impl_->removeBody(rb);
    if (report) impl_->deliver();
}
void PhysicsSystem::applyBodySettings(Rigidbody& rb) {
    if (rb.record_) impl_->applySettings(*rb.record_, false);
}
Rigidbody* PhysicsSystem::nearestRigidbody(const GameObject& o) {
    BodyRecord* b = Impl::nearestBody(&o);
    return b ? b->rigidbody : nullptr;
}

}  // namespace cb
