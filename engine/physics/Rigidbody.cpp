/*
 * Carries a component's calls over to the Bullet body that the physics system keeps for it.
 * Enabling registers the component with its world's system, and disabling takes it out again.
 * While there is a record, speeds and forces go straight to Bullet; without one, speeds are held
 * in the component and forces are dropped. Moves go through the object's transform instead, which
 * the system reads before a step.
 */
#include "engine/physics/Rigidbody.h"

#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsRecords.h"
#include "engine/physics/PhysicsSystem.h"

namespace cb {

using namespace physics_detail;

REGISTER_COMPONENT(Rigidbody, fields(&Rigidbody::mass, "mass", &Rigidbody::useGravity, "useGravity",
                                     &Rigidbody::isKinematic, "isKinematic", &Rigidbody::drag, "drag",
                                     &Rigidbody::angularDrag, "angularDrag", &Rigidbody::freezeRotation,
                                     "freezeRotation"));

Rigidbody::~Rigidbody() {
    // A system destroyed first clears both pointers, so this never calls into one that is gone.
    // Passing false keeps contact callbacks from running during destruction.
    if (system_ && record_) system_->removeBody(*this, false);
}

void Rigidbody::onEnable() {
    system_ = &world().systemOrAdd<PhysicsSystem>();
    system_->addBody(*this);
}

void Rigidbody::onDisable() {
    if (system_) system_->removeBody(*this);
}

Vec3 Rigidbody::velocity() const { return record_ ? fromBt(record_->body->getLinearVelocity()) : heldVelocity_; }

void Rigidbody::setVelocity(Vec3 v) {
    if (!record_) {
        heldVelocity_ = v;
        return;
    }
    record_->body->setLinearVelocity(toBt(v));
    // Bullet does not move a sleeping body, so a new speed needs it awake.
    record_->body->activate(true);
}

Vec3 Rigidbody::angularVelocity() const {
    return record_ ? fromBt(record_->body->getAngularVelocity()) : heldAngularVelocity_;
}

void Rigidbody::setAngularVelocity(Vec3 w) {
    if (!record_) {
        heldAngularVelocity_ = w;
        return;
    }
    // Tests the setting last applied to the body, not the field, which code may have changed
    // since.
    if (record_->applied.freeze) return;
    record_->body->setAngularVelocity(toBt(w));
    record_->body->activate(true);
}

void Rigidbody::addForce(Vec3 force, ForceMode mode) {
    if (!record_ || record_->applied.kinematic) return;
    btRigidBody& b = *record_->body;
    float invMass = b.getInvMass();
    switch (mode) {
        case ForceMode::Force: b.applyCentralForce(toBt(force)); break;
        case ForceMode::Acceleration:
            // Bullet multiplies forces by the inverse mass, so dividing here cancels the mass: 2
            // m/s^2 on 70 kg becomes 140 N. The test avoids dividing by zero.
            if (invMass > 0) b.applyCentralForce(toBt(force / invMass));
            break;
        case ForceMode::Impulse: b.applyCentralImpulse(toBt(force)); break;
        case ForceMode::VelocityChange:
            // Setting a speed bypasses the linear factor that Bullet applies to forces and
            // impulses, so it is multiplied in here.
            b.setLinearVelocity(b.getLinearVelocity() + toBt(force) * b.getLinearFactor());
            break;
    }
    b.activate(true);
}

void Rigidbody::applySettings() {
    if (system_) system_->applyBodySettings(*this);
}

void Rigidbody::setKinematic(bool kinematic) {
    isKinematic = kinematic;
    applySettings();
}

void Rigidbody::setFreezeRotation(bool freeze) {
    freezeRotation = freeze;
    applySettings();
}

void Rigidbody::setUseGravity(bool use) {
    useGravity = use;
    applySettings();
}

void Rigidbody::setMass(float kilograms) {
    mass = kilograms;
    applySettings();
}

// The body follows at the next flush; a kinematic one gains speed from the move unless it exceeds
// kJumpPerStep.
void Rigidbody::movePosition(Vec3 position) { transform().setPosition(position); }
void Rigidbody::moveRotation(Quat rotation) { transform().setRotation(rotation); }

}  // namespace cb
