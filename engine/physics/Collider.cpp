/*
 * Ties a collider's lifetime to the world's physics system: enabling registers the shape, setters
 * mark its record as edited, and disabling or destruction removes it.
 */
#include "engine/physics/Collider.h"

#include "engine/core/World.h"
#include "engine/physics/PhysicsInternal.h"

namespace cb {

Collider::~Collider() {
    if (system_ && record_) system_->removeCollider(*this, false);
}

void Collider::changed() {
    // Before the first onEnable both pointers are null, and an edit just stays in the field.
    if (system_ && record_) system_->impl_->markEdited(*record_);
}

void Collider::onEnable() {
    system_ = &world().systemOrAdd<PhysicsSystem>();
    system_->addCollider(*this);
}

void Collider::onDisable() {
    if (system_) system_->removeCollider(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
    if (!record_) return nullptr;
    // Not placed yet: the body it will join at the next step.
    if (!record_->placed) return PhysicsSystem::nearestRigidbody(gameObject());
    return record_->body ? record_->body->rigidbody : nullptr;
}

bool Collider::followsItsObject() const { return record_ && record_->follower; }

}  // namespace cb
