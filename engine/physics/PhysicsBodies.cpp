// Rigidbodies in Bullet: each body's record, its settings and mass, and the
// shapes it takes over from a body above or hands on when it goes. Also the
// per-object entries whose serials fix the order contacts are reported in.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/Rigidbody.h"

namespace cb {

using namespace physics_detail;

namespace {

std::uint64_t handleKey(ObjectHandle h) { return (std::uint64_t(h.index) << 32) | h.generation; }

// Bullet's damping takes the fraction of speed lost per second; ours is the
// per-step rule v /= 1 + drag * dt at the fixed step.
float dampingFor(float drag) {
    if (!(drag > 0)) return 0;
    double dt = Time::kFixedStep;
    return static_cast<float>(std::clamp(1.0 - std::pow(1.0 + drag * dt, -1.0 / dt), 0.0, 1.0));
}

// Below these speeds (m/s, rad/s) for two seconds a dynamic body is at rest
// and sleeps.
constexpr float kRestSpeed = 0.01f;
constexpr float kRestTurnRate = 0.01f;

}  // namespace

// --- objects ----------------------------------------------------------------

std::uint64_t PhysicsSystem::Impl::acquireObject(const GameObject& o) {
    auto [it, fresh] = objects.try_emplace(handleKey(o.handle()), ObjectEntry{0, 0});
    if (fresh) it->second.serial = nextSerial++;
    else if (it->second.refs == 0) unused -= 1;
    it->second.refs += 1;
    return it->second.serial;
}

// An object keeps its place in the report order while it lives, also
// while it has no shape switched on; entries of destroyed objects are
// swept now and then.
void PhysicsSystem::Impl::releaseObject(ObjectHandle h) {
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

void PhysicsSystem::Impl::warn(const Component& c, const std::string& what) {
    world.log().warning(std::string(c.typeName()) + " on \"" + c.gameObject().path() + "\": " + what);
}

BodyRecord* PhysicsSystem::Impl::nearestBody(const GameObject* o) {
    for (; o; o = o->parent())
        if (Rigidbody* rb = o->getComponent<Rigidbody>(); rb && rb->record_) return rb->record_;
    return nullptr;
}

// --- bodies -----------------------------------------------------------------

void PhysicsSystem::Impl::refreshMass(BodyRecord& b) {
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

void PhysicsSystem::Impl::applySettings(BodyRecord& b, bool first) {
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
    body.setSleepingThresholds(kRestSpeed, kRestTurnRate);
    if (!first) body.activate(true);
    if (kinematicChanged) {
        if (!first && !s.kinematic) {
            // Released from kinematic: it starts at rest where it was held.
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
            body.clearForces();
        }
        body.setInterpolationWorldTransform(body.getWorldTransform());
        // Kinematic bodies are moved by code every step and stay awake; a
        // dynamic body that has come to rest sleeps until something moves,
        // pushes or touches it, and costs nothing meanwhile.
        body.forceActivationState(s.kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
        if (s.kinematic) dyn.addRigidBody(&body, kGroupStatic, kMaskStatic);
        else dyn.addRigidBody(&body, kGroupDynamic, kMaskDynamic);
        b.inWorld = true;
    }
}

void PhysicsSystem::Impl::addBody(Rigidbody& rb) {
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
void PhysicsSystem::Impl::adopt(BodyRecord& b) {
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

void PhysicsSystem::Impl::removeBody(Rigidbody& rb) {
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

// --- PhysicsSystem ----------------------------------------------------------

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
