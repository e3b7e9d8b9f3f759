/*
 * Turns stick and button input into one Move call per physics step: the frame update only records
 * a jump press, and the step builds a world-space direction and spends the press.
 */
#include "game/combat/ThirdPersonUserControl.h"

#include "engine/core/ContentNeeds.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "engine/look/Camera.h"
#include "game/combat/ThirdPersonCharacter.h"

CB_CONTENT_NEEDS_TAG("MainCamera");

void ThirdPersonUserControl::onStart() {
    // Looked up once; with neither found, m_Cam stays empty and the stick steers along the world
    // axes.
    if (cb::Camera* cam = cb::Camera::main(world())) m_Cam = cam->gameObject().ref();
    else if (cb::GameObject* tagged = world().findWithTag("MainCamera")) m_Cam = tagged->ref();
    else
        log().warning(
            "Warning: no main camera found. Third person character needs a Camera tagged \"MainCamera\", for "
            "camera-relative controls.");
    m_Character = gameObject().componentRef<ThirdPersonCharacter>();
}

void ThirdPersonUserControl::onUpdate() {
    // Latched here because a tap can fall between two physics steps.
    if (!m_Jump) m_Jump = world().systemOrAdd<cb::InputSystem>().getButtonDown("Jump");
}

void ThirdPersonUserControl::onPhysicsStep() {
    auto& input = world().systemOrAdd<cb::InputSystem>();
    const float h = input.getAxis("Horizontal");
    const float v = input.getAxis("Vertical");
    const bool crouch = input.getKey("c");
    if (m_Cam) {
        const cb::Transform& cam = m_Cam->transform();
        const cb::Vec3 forward = cam.forward();
        // Rescaled so the camera's pitch doesn't shorten the push: looking 60 degrees down, the
        // level part is 0.5 long and becomes 1 again.
        m_CamForward = cb::Vec3{forward.x, 0, forward.z}.normalized();
        m_Move = m_CamForward * v + cam.right() * h;
    } else {
        m_Move = cb::Vec3::forward() * v + cb::Vec3::right() * h;
    }
    m_Character->Move(m_Move, crouch, m_Jump);
    // Cleared even when Move refuses the jump, so a press in mid-air or on a part-filled meter is
    // not saved for later.
    m_Jump = false;
}

REGISTER_COMPONENT(ThirdPersonUserControl);
