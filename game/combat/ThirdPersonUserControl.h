#pragma once
// Input glue: hands the touch-controls kit's joystick and jump button to the
// hero's controller once per physics step, relative to the main camera.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

class ThirdPersonCharacter;

class ThirdPersonUserControl : public cb::Component {
public:
    void onStart() override;
    void onUpdate() override;
    void onPhysicsStep() override;

    cb::Vec3 move() const { return m_Move; }

private:
    cb::Ref<ThirdPersonCharacter> m_Character;
    cb::Ref<cb::GameObject> m_Cam;
    cb::Vec3 m_CamForward{};
    cb::Vec3 m_Move{};
    bool m_Jump = false;
};
