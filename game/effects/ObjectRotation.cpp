/*
 * Adds up to three local turns per update, x then y then z, each applied on top of the one before.
 */
#include "game/effects/ObjectRotation.h"

#include "engine/core/Registry.h"
#include "engine/core/Services.h"
#include "engine/core/World.h"

void ObjectRotation::onUpdate() {
    if (!canMove) return;
    // At a speed of 90, a frame of 0.02 s turns 1.8 degrees.
    const float step = speed * time().deltaTime();
    if (x) turn(step, 0, 0);
    if (y) {
        const cb::Quat q = transform().rotation();
        turn(q.x, step, q.z);
    }
    if (z) {
        // Read again, because the y turn above may have changed the rotation.
        const cb::Quat q = transform().rotation();
        turn(q.x, q.y, step);
    }
}

// About the object's own axes: the turn is applied inside its current rotation.
void ObjectRotation::turn(float xDeg, float yDeg, float zDeg) {
    transform().setLocalRotation(transform().localRotation() * cb::Quat::euler(xDeg, yDeg, zDeg));
}

REGISTER_COMPONENT(ObjectRotation,
                   fields(&ObjectRotation::speed, "speed", &ObjectRotation::x, "x", &ObjectRotation::y, "y",
                          &ObjectRotation::z, "z", &ObjectRotation::canMove, "canMove"));
