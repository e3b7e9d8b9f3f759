// Collider shapes in Bullet: placing a switched-on shape as a trigger, as a
// child of its body's compound or as a body-less solid; taking it out again;
// rebuilding it when its size changes; and keeping a compound's centre of
// mass and child layout right as shapes come and go.
#include <algorithm>
#include <string>
#include <utility>

#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/Rigidbody.h"

namespace cb {

using namespace physics_detail;

namespace {

// Weight of a shape in compoundChanged's centre of mass. A capsule's height counts both end caps,
// so its cylinder is height - 2 * radius long: radius 0.5 and height 2 give 0.785 for the cylinder
// plus 0.524 for the two caps, 1.309 in all. A box is held as half extents, hence the factor 8.
float volumeOf(const Collider::Shape& s) {
    if (s.kind == Collider::Shape::Kind::Capsule)
        return kPi * s.radius * s.radius * (s.height - 2 * s.radius) + 4.0f / 3.0f * kPi * s.radius * s.radius * s.radius;
    return 8 * s.halfExtents.x * s.halfExtents.y * s.halfExtents.z;
}

std::unique_ptr<btCollisionShape> makeShape(const Collider::Shape& s) {
    // Bullet wants the distance between the end centres, not the full height: radius 0.5 and
    // height 2 pass 1. A height of twice the radius or less passes 0, which makes a ball.
    if (s.kind == Collider::Shape::Kind::Capsule)
        return std::make_unique<btCapsuleShape>(s.radius, std::max(0.0f, s.height - 2 * s.radius));
    auto box = std::make_unique<btBoxShape>(toBt(s.halfExtents));
    // Bullet keeps the outer size and rounds the corners by the margin; small
    // boxes (a fist) need a smaller one.
    float smallest = std::min({s.halfExtents.x, s.halfExtents.y, s.halfExtents.z});
    // A smallest half extent of 0.05 gets a margin of 0.025; from 0.08 up the margin stays at
    // 0.04.
    box->setMargin(std::min(0.04f, smallest * 0.5f));
    return box;
}

}  // namespace

// Throws away the collision algorithms cached for the object's pairs but keeps the pairs, so the
// next dispatch builds new ones for the present shape. An object outside the broadphase has no
// handle and nothing cached.
void PhysicsSystem::Impl::cleanPairs(btCollisionObject* o) {
    if (o->getBroadphaseHandle())
        broadphase.getOverlappingPairCache()->cleanProxyFromPairs(o->getBroadphaseHandle(), &dispatcher);
}

void PhysicsSystem::Impl::addCollider(Collider& c) {
    auto rec = std::make_unique<ColliderRecord>();
    ColliderRecord& r = *rec;
    r.collider = &c;
    r.object = &c.gameObject();
    r.handle = r.object->handle();
    r.serial = nextSerial++;
    r.objectSerial = acquireObject(*r.object);
    c.record_ = &r;
    // Moving the pointer leaves the record where it is, so r and c.record_ stay good. Bullet sees
    // no shape yet: that waits for place.
    colliders.push_back(std::move(rec));
    markPending(r);
}

// Clearing the back pointer first makes a second call do nothing. The pending and edited lists
// hold bare pointers, so the record has to leave both before the last line frees it.
void PhysicsSystem::Impl::removeCollider(Collider& c) {
    ColliderRecord* r = std::exchange(c.record_, nullptr);
    if (!r) return;
    if (r->placed) detach(*r);
    if (r->pending) std::erase(pending, r);
    if (r->listed) std::erase(edited, r);
    releaseObject(r->handle);
    std::erase_if(colliders, [r](const std::unique_ptr<ColliderRecord>& e) { return e.get() == r; });
}

void PhysicsSystem::Impl::markPending(ColliderRecord& r) {
    if (r.pending) return;
    r.pending = true;
    pending.push_back(&r);
}

void PhysicsSystem::Impl::markEdited(ColliderRecord& r) {
    r.edited = true;
    if (r.listed) return;
    r.listed = true;
    edited.push_back(&r);
}

void PhysicsSystem::Impl::place(ColliderRecord& r) {
    r.pending = false;
    shapesListed = false;
    Collider& c = *r.collider;
    r.trigger = c.isTrigger();
    r.friction = c.friction();
    r.body = nearestBody(r.object);
    ShapeFrame f = frameOf(r);
    r.shape = shapeOf(r, f.scale, true);
    r.btShape = makeShape(r.shape);
    // leafRecord and compoundChanged find the record again through this pointer, so every shape
    // built needs it, rebuilt ones too.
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
        // Bullet's body sits at the centre of mass, so the child is offset by it. This still uses
        // the old centre; compoundChanged lays every child out again around the new one.
        r.body->compound->addChildShape(poseToBt(local.pos - r.body->com, local.rot), r.btShape.get());
        // Has to come before compoundChanged, which weighs only the shapes in this list.
        r.body->colliders.push_back(&r);
        compoundChanged(*r.body);
    } else {
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, r.btShape.get());
        auto body = std::make_unique<btRigidBody>(info);
        // Bullet calls the contact-added callback only for objects with this flag, and that
        // callback is where the friction of the two shapes is combined.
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
    // A body's triggers are listed with its solids, but inCompound keeps them out of the centre of
    // mass.
    if (r.body && r.trigger) r.body->colliders.push_back(&r);
    r.placed = true;
    r.synced = false;
}

// After a solid shape joined, left or changed size: a new centre of mass,
// the children laid out around it, the body moved so the object stays put.
void PhysicsSystem::Impl::compoundChanged(BodyRecord& b) {
    dyn.forgetBounds();
    Vec3 sum{};
    float total = 0;
    for (ColliderRecord* r : b.colliders) {
        if (!r->inCompound()) continue;
        float v = volumeOf(r->shape);
        sum += r->placedPos * v;
        total += v;
    }
    // Volumes 1 at x = 0 and 3 at x = 4 give a centre of 12 / 4 = 3, and the children then sit at
    // -3 and 1. With no solids left it falls back to the object's origin.
    b.com = total > 0 ? sum / total : Vec3{};
    btCompoundShape& compound = *b.compound;
    for (int i = 0; i < compound.getNumChildShapes(); ++i) {
        auto* r = static_cast<ColliderRecord*>(compound.getChildShape(i)->getUserPointer());
        // False puts off the compound's bounds, which are worked out once after the loop.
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
    b.body->activate(true);
    if (b.inWorld) dyn.updateSingleAabb(b.body.get());
}

void PhysicsSystem::Impl::detach(ColliderRecord& r) {
    shapesListed = false;
    dropPairsOf(r);
    if (r.standalone) {
        // A body-less solid is a btRigidBody and a trigger a plain collision object, so the upcast
        // tells which way to take it out. Either must leave the world before it is destroyed.
        if (auto* rb = btRigidBody::upcast(r.standalone.get())) dyn.removeRigidBody(rb);
        else dyn.removeCollisionObject(r.standalone.get());
        r.standalone.reset();
    } else if (r.body) {
        r.body->compound->removeChildShape(r.btShape.get());
        // Erased before compoundChanged so the shape no longer counts towards the centre of mass.
        // The erase further down is for triggers, and finds nothing for a solid.
        std::erase(r.body->colliders, &r);
        compoundChanged(*r.body);
    }
    if (r.body) std::erase(r.body->colliders, &r);
    r.body = nullptr;
    // Freed only now that no collision object or compound points to it.
    r.btShape.reset();
    r.placed = false;
    r.follower = false;
    r.synced = false;
}

void PhysicsSystem::Impl::rebuildShape(ColliderRecord& r, const Collider::Shape& s) {
    dyn.forgetBounds();
    auto fresh = makeShape(s);
    fresh->setUserPointer(&r);
    if (r.inCompound()) {
        r.body->compound->removeChildShape(r.btShape.get());
        r.body->compound->addChildShape(poseToBt(r.placedPos - r.body->com, r.placedRot), fresh.get());
        r.btShape = std::move(fresh);
        // compoundChanged weighs r.shape, so the new size has to be stored before the call.
        r.shape = s;
        compoundChanged(*r.body);
    } else {
        // The object is pointed at the new shape before the assignment below frees the old one.
        r.standalone->setCollisionShape(fresh.get());
        r.btShape = std::move(fresh);
        cleanPairs(r.standalone.get());
        dyn.updateSingleAabb(r.standalone.get());
    }
    r.shape = s;
}

// A body-less solid shape whose object moved becomes kinematic: it then
// moves with velocity and pushes dynamic bodies.
void PhysicsSystem::Impl::promote(ColliderRecord& r) {
    auto* rb = btRigidBody::upcast(r.standalone.get());
    // DynamicsWorld sorts out which bodies can move as they are added, so the flags change while
    // the body is out of the world. Added back no longer static, it has its kinematic motion saved
    // each step.
    dyn.removeRigidBody(rb);
    rb->setCollisionFlags((rb->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                          btCollisionObject::CF_KINEMATIC_OBJECT);
    rb->forceActivationState(DISABLE_DEACTIVATION);
    dyn.addRigidBody(rb, kGroupStatic, kMaskStatic);
    r.follower = true;
}

// --- PhysicsSystem ----------------------------------------------------------

void PhysicsSystem::addCollider(Collider& c) { impl_->addCollider(c); }
void PhysicsSystem::removeCollider(Collider& c, bool report) {
    impl_->removeCollider(c);
    if (report) impl_->deliver();
}

}  // namespace cb
