// The physics world's lifetime and its fixed step: Bullet's parts set up and
// torn down, every moved pose pushed in before a step, dynamic bodies' poses
// written back after it; also gravity and the counts.
#include "engine/physics/PhysicsSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/physics/Overlap.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/Rigidbody.h"

namespace cb {

using namespace physics_detail;

namespace {

// A kinematic shape moved further than this in one step was put somewhere
// (spawned, placed), not driven: it gets no velocity from the jump.
constexpr float kJumpPerStep = 1.0f;

// The solver stops going round its contacts once a round changes their
// impulses by less than this (the sum of each change squared over the
// contact's effective mass, kg m^2/s^2): for a 70 kg figure, about a tenth
// of a millimetre per second of speed. Resting contacts, which warm
// starting gives nearly their impulses at once, take one or two rounds of
// the ten instead of all ten.
constexpr float kSolvedResidual = 1e-6f;

// Whether two of Bullet's 16-byte vectors (all four floats) have the same
// bits: as memcmp would tell, in two word compares.
inline bool sameBits(const btVector3& a, const btVector3& b) {
    static_assert(sizeof(btVector3) == 2 * sizeof(std::uint64_t));
    std::uint64_t x[2], y[2];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}
// The origin first: a moved pose mostly differs there.
inline bool sameBits(const btTransform& a, const btTransform& b) {
    return sameBits(a.getOrigin(), b.getOrigin()) && sameBits(a.getBasis()[0], b.getBasis()[0]) &&
           sameBits(a.getBasis()[1], b.getBasis()[1]) && sameBits(a.getBasis()[2], b.getBasis()[2]);
}
inline bool sameBits(const btMatrix3x3& a, const btMatrix3x3& b) {
    return sameBits(a[0], b[0]) && sameBits(a[1], b[1]) && sameBits(a[2], b[2]);
}
bool zero(const btVector3& v) { return v.x() == 0 && v.y() == 0 && v.z() == 0; }

}  // namespace

// --- Bullet's world ---------------------------------------------------------

void DynamicsWorld::addRigidBody(btRigidBody* body, int group, int mask) {
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
    if (!body->isStaticObject()) movable_.push_back(Saved{body});
}

void DynamicsWorld::removeRigidBody(btRigidBody* body) {
    std::erase_if(movable_, [body](const Saved& s) { return s.body == body; });
    forgetBounds();
    btDiscreteDynamicsWorld::removeRigidBody(body);
}

void DynamicsWorld::removeCollisionObject(btCollisionObject* o) {
    if (btRigidBody* body = btRigidBody::upcast(o)) std::erase_if(movable_, [body](const Saved& s) { return s.body == body; });
    forgetBounds();
    btDiscreteDynamicsWorld::removeCollisionObject(o);
}

namespace {

// Kept awake for good and moved by code only: Bullet brings its bounds up
// to date at every step.
bool alwaysBounded(const btCollisionObject& o) {
    return o.isKinematicObject() && o.getActivationState() == DISABLE_DEACTIVATION && o.getBroadphaseHandle();
}

bool finiteBounds(const btBroadphaseProxy& p) {
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(p.m_aabbMin[i]) || !std::isfinite(p.m_aabbMax[i])) return false;
    return true;
}

}  // namespace

BoundsNote* DynamicsWorld::noteOf(const btCollisionObject& o) {
    if (o.getUserIndex() == kOwnerBody) return &static_cast<BodyRecord*>(o.getUserPointer())->bounds;
    if (o.getUserIndex() == kOwnerShape) return &static_cast<ColliderRecord*>(o.getUserPointer())->bounds;
    return nullptr;
}

void DynamicsWorld::updateSingleAabb(btCollisionObject* o) {
    btDiscreteDynamicsWorld::updateSingleAabb(o);
    BoundsNote* note = noteOf(*o);
    if (!note) return;
    if (alwaysBounded(*o) && finiteBounds(*o->getBroadphaseHandle())) {
        *note = {round_, o->getCollisionShape(), o->getWorldTransform()};
        ++noted_;
    } else {
        note->round = 0;
    }
}

// Bullet brings the bounds of every awake object up to date as a step
// begins. A kinematic body whose bounds were put in the broadphase since
// the last step, from the pose, shape and compound children it still has,
// would get the very same bounds again (any change to a shape or to a
// compound's children, and any object leaving the world, starts a new
// round, so that no note counts); given the bounds a proxy already
// has, the broadphase changes nothing in its tree and only moves the proxy
// to the front of the list of those updated this step. That list's order
// tells the order its proxies move to the broadphase's set of still ones,
// once they go a whole step without an update; such a body is updated at
// every step, so it is never among them, and taking it out of the list and
// putting it back leaves the order of the others as it was. The counts
// the broadphase keeps of its updates feed a ratio nothing reads.
void DynamicsWorld::updateAabbs() {
    const bool all = getForceUpdateAllAabbs();
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* o = m_collisionObjects[i];
        if (!all && !o->isActive()) continue;
        if (noted_ && alwaysBounded(*o)) {
            const BoundsNote* note = noteOf(*o);
            if (note && note->round == round_ && note->shape == o->getCollisionShape() &&
                sameBits(note->pose, o->getWorldTransform()))
                continue;
        }
        btCollisionWorld::updateSingleAabb(o);
    }
    forgetBounds();
}

// Bullet saves each awake kinematic body's motion at the start of a step:
// its velocities from the pose it had at the last save to the pose it has
// now, and that pose as the one to measure from next time. Each body's save
// reads and writes that body alone, so the order they are saved in does
// not matter. The velocities are worked out from the two poses and the step
// only; so for a body whose two poses are the bit pattern they were at an
// earlier save where they were already one, and whose velocities still
// hold what that save wrote, a save would write the very same bits again.
void DynamicsWorld::saveKinematicState(btScalar timeStep) {
    for (Saved& s : movable_) {
        btRigidBody& b = *s.body;
        if (b.getActivationState() == ISLAND_SLEEPING || !b.isKinematicObject()) continue;
        const btTransform& now = b.getWorldTransform();
        const bool still = !b.getMotionState() && sameBits(now, b.getInterpolationWorldTransform());
        if (still && s.valid && s.step == timeStep && sameBits(now, s.pose) &&
            sameBits(b.getLinearVelocity(), s.linear) && sameBits(b.getAngularVelocity(), s.angular) &&
            sameBits(b.getInterpolationLinearVelocity(), s.interpolationLinear) &&
            sameBits(b.getInterpolationAngularVelocity(), s.interpolationAngular))
            continue;
        if (!b.getMotionState() && timeStep != 0 && s.turned && s.turnStep == timeStep &&
            sameBits(b.getInterpolationWorldTransform().getBasis(), s.turnFrom) &&
            sameBits(now.getBasis(), s.turnTo)) {
            // Bullet's save (btTransformUtil::calculateVelocity) measures
            // the turn from the two rotations alone, and they are the two it
            // measured last time: only the move is worked out again.
            const btVector3 linear = (now.getOrigin() - b.getInterpolationWorldTransform().getOrigin()) / timeStep;
            b.setLinearVelocity(linear);
            b.setAngularVelocity(s.turn);
            b.setInterpolationLinearVelocity(linear);
            b.setInterpolationAngularVelocity(s.turn);
            b.setInterpolationWorldTransform(now);
        } else {
            const btMatrix3x3 from = b.getInterpolationWorldTransform().getBasis();
            b.saveKinematicState(timeStep);
            s.turned = !b.getMotionState() && timeStep != 0;
            s.turnStep = timeStep;
            s.turnFrom = from;
            s.turnTo = now.getBasis();
            s.turn = b.getAngularVelocity();
        }
        s.valid = still && timeStep != 0;
        if (!s.valid) continue;
        s.step = timeStep;
        s.pose = now;
        s.linear = b.getLinearVelocity();
        s.angular = b.getAngularVelocity();
        s.interpolationLinear = b.getInterpolationLinearVelocity();
        s.interpolationAngular = b.getInterpolationAngularVelocity();
    }
}

// Before solving, Bullet damps each dynamic body's speeds and predicts the
// pose they would carry it to, asleep or not. A body with no speed at all
// (every sleeping body: Bullet stops them as they fall asleep) keeps its
// zero speeds under damping, bit for bit, and its prediction is worked out
// from its pose and the step alone: with both as they were at its last
// prediction, and that prediction still in place, it would write the very
// same bits again. Most parked cars sleep all level long.
void DynamicsWorld::predictUnconstraintMotion(btScalar timeStep) {
    if (movable_.size() != static_cast<std::size_t>(m_nonStaticRigidBodies.size())) {
        btDiscreteDynamicsWorld::predictUnconstraintMotion(timeStep);
        return;
    }
    for (Saved& s : movable_) {
        btRigidBody& b = *s.body;
        if (b.isStaticOrKinematicObject()) continue;
        const bool still = zero(b.getLinearVelocity()) && zero(b.getAngularVelocity());
        if (still && s.predicted && s.predictedStep == timeStep && sameBits(b.getWorldTransform(), s.predictedFrom) &&
            sameBits(b.getInterpolationWorldTransform(), s.predictedTo))
            continue;
        b.applyDamping(timeStep);
        b.predictIntegratedTransform(timeStep, b.getInterpolationWorldTransform());
        s.predicted = still;
        if (!still) continue;
        s.predictedStep = timeStep;
        s.predictedFrom = b.getWorldTransform();
        s.predictedTo = b.getInterpolationWorldTransform();
    }
}

// --- the physics world ------------------------------------------------------

PhysicsSystem::Impl::Impl(World& w, PhysicsSystem& s) : world(w), self(s) {
    dispatcher.setNearCallback(&nearCallback);
    registerCapsuleBox(dispatcher);
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    // A moving object's broadphase box is stretched one half-size ahead
    // along its motion, so that walking figures are re-filed in Bullet's
    // tree (and their new pairs sought) every few steps, not every step.
    broadphase.m_prediction = 1;
    dyn.setForceUpdateAllAabbs(false);
    dyn.setGravity(toBt(self.gravity_));
    dyn.getSolverInfo().m_leastSquaresResidualThreshold = kSolvedResidual;
    gContactAddedCallback = &onContactAdded;
}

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

// --- the step ---------------------------------------------------------------

// Places shapes switched on since the last call and pushes every moved pose
// into Bullet. Before a step, Bullet brings the bounds of everything that
// can move up to date itself as the step begins (all of it is kept
// awake). Before a ray cast the bounds are brought up to date here, and
// triggers, which rays never hit, wait for the step.
void PhysicsSystem::Impl::flush(bool forRay) {
    // With no pose written, no field set and nothing to place since the last
    // flush, every shape that flush looked at stands as it left it: only the
    // triggers a ray's flush passed over are left to look at.
    const bool quiet = world.poseClock() == flushedAt && edited.empty() && pending.empty();
    for (ColliderRecord* r : edited) {
        r->listed = false;
        if (r->placed && r->collider->isTrigger() != r->trigger) {
            detach(*r);
            markPending(*r);
        }
    }
    edited.clear();
    std::vector<ColliderRecord*> toPlace = std::exchange(pending, {});
    for (ColliderRecord* r : toPlace) place(*r);
    // Most bodies and shapes have neither a new setting nor a new pose: that
    // is told here, inline, before any call (a flush runs before every step
    // and every ray, over all of them). A moved body has its settings looked
    // at in syncBody anyway, so the pose is asked first.
    SiblingStamps stamps(world);
    for (auto& rec : bodies) {
        BodyRecord& b = *rec;
        if (b.synced && stamps.of(*b.object) <= b.syncedAt && settingsOf(*b.rigidbody) == b.applied) continue;
        syncBody(b, forRay);
    }
    auto look = [&](ColliderRecord& r) {
        if (r.synced && !r.edited &&
            (r.inCompound() ? !placedInBodyChangedSince(*r.object, *r.body->object, r.syncedAt)
                            : stamps.of(*r.object) <= r.syncedAt))
            return;
        syncShape(r, forRay);
    };
    if (!quiet || (!forRay && triggersBehind)) {
        if (!shapesListed) listShapes();
        // Nothing below places or takes away a shape, so the list stands.
        const std::vector<ColliderRecord*>& walk = !quiet ? (forRay ? placedSolids : placedShapes) : placedTriggers;
        for (ColliderRecord* r : walk) look(*r);
    }
    triggersBehind = forRay;
    flushedAt = world.poseClock();
}

void PhysicsSystem::Impl::listShapes() {
    placedShapes.clear();
    placedSolids.clear();
    placedTriggers.clear();
    for (auto& rec : colliders) {
        if (!rec->placed) continue;
        placedShapes.push_back(rec.get());
        (rec->trigger ? placedTriggers : placedSolids).push_back(rec.get());
    }
    shapesListed = true;
}

void PhysicsSystem::Impl::syncBody(BodyRecord& b, bool bounds) {
    applySettings(b, false);
    if (b.synced && poseStamp(*b.object) <= b.syncedAt) return;  // not moved since
    b.synced = true;
    b.syncedAt = world.poseClock();
    Pose p = objectPose(*b.object);
    if (p.pos == b.lastPos && p.rot == b.lastRot) return;
    if (!finite(p.pos) || !finite(p.rot)) return;
    btRigidBody& body = *b.body;
    btTransform t = bodyTransform(b, p.pos, p.rot);
    bool jump = !b.applied.kinematic || (p.pos - b.lastPos).length() > kJumpPerStep;
    body.setWorldTransform(t);
    if (jump) body.setInterpolationWorldTransform(t);
    body.activate(true);
    b.wroteBack = false;
    if (b.inWorld && bounds) dyn.updateSingleAabb(&body);
    b.lastPos = p.pos;
    b.lastRot = p.rot;
}

void PhysicsSystem::Impl::syncShape(ColliderRecord& r, bool bounds) {
    if (r.edited) r.friction = r.collider->friction();
    if (r.synced && !r.edited) {
        // A shape in a compound needs nothing while it stands where it stood
        // in its body, however the body moved; any other, while it did not
        // move. Neither, when no field was set.
        if (r.inCompound() ? !placedInBodyChangedSince(*r.object, *r.body->object, r.syncedAt)
                           : poseStamp(*r.object) <= r.syncedAt)
            return;
    }
    ShapeFrame f = frameOf(r);
    if (!finite(f.pos) || !finite(f.rot)) return;
    r.synced = true;
    r.syncedAt = world.poseClock();
    r.edited = false;
    Collider::Shape s = shapeOf(r, f.scale, false);
    if (!(s == r.shape)) {
        shapeOf(r, f.scale, true);
        rebuildShape(r, s);
    }
    if (r.inCompound()) {
        Pose local = inBody(*r.body, r);
        if (local.pos == r.placedPos && local.rot == r.placedRot) return;
        btCompoundShape& compound = *r.body->compound;
        dyn.forgetBounds();  // a child moved: the compound's bounds with it
        for (int i = 0; i < compound.getNumChildShapes(); ++i)
            if (compound.getChildShape(i) == r.btShape.get())
                compound.updateChildTransform(i, poseToBt(local.pos - r.body->com, local.rot), true);
        r.body->body->activate(true);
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

void PhysicsSystem::Impl::writeBack() {
    for (auto& rec : bodies) {
        BodyRecord& b = *rec;
        if (b.applied.kinematic || !b.inWorld) continue;
        const btTransform& t = b.body->getWorldTransform();
        // At rest, and nothing moved the object since: it would get the pose
        // it has.
        if (b.wroteBack && b.synced && t == b.writtenFrom && b.com == b.writtenCom &&
            poseStamp(*b.object) <= b.syncedAt)
            continue;
        b.wroteBack = true;
        b.writtenFrom = t;
        b.writtenCom = b.com;
        Quat rot = fromBt(t.getRotation());
        Transform& tr = b.object->transform();
        tr.setPosition(fromBt(t.getOrigin()) - rot * b.com);
        tr.setRotation(rot);
        // Read back, so that parented objects compare equal next step.
        const Pose back = objectPose(*b.object);
        b.lastPos = back.pos;
        b.lastRot = back.rot;
        b.synced = true;
        b.syncedAt = world.poseClock();
    }
}

// --- PhysicsSystem ----------------------------------------------------------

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
        if (b->applied.gravity && !b->applied.kinematic) {
            b->body->setGravity(toBt(g));
            b->body->activate(true);
        }
}

std::size_t PhysicsSystem::bodyCount() const { return impl_->bodies.size(); }
std::size_t PhysicsSystem::shapeCount() const {
    return static_cast<std::size_t>(std::count_if(impl_->colliders.begin(), impl_->colliders.end(),
                                                  [](const auto& r) { return r->placed; }));
}
std::size_t PhysicsSystem::touchingPairCount() const { return impl_->pairs.size(); }

}  // namespace cb
