#pragma once
// Shakes the level camera when its object comes on: a slam's dust cloud, a
// car's flames. Templates cannot point at scene objects, so with no `target`
// the shake goes to the scene's CamShake; it is called by name, as any scene
// binding is. A scene without a camera shake is left alone.
//
// The call waits for the object's next per-frame update: effects are often
// switched on inside a physics step (the slam is), where the frame time the
// shake steps by is not yet the frame's.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

class CameraShakeTrigger : public cb::Component {
public:
    float intensity = 1.0f;
    cb::Ref<cb::GameObject> target;  // carries the CamShake; empty or gone: the scene's

    void onEnable() override;
    void onUpdate() override;

private:
    bool pending_ = false;
};
