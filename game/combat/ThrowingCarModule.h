#pragma once
// On every liftable car: once the HUD has thrown it, arms the car's explosion
// volume, sets it on fire a moment later and hurts opponents that touch it —
// the burnt wreck too, for as long as it stands.
#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace cb {
class AudioSource;
}

class ThrowingCarModule : public cb::Component {
public:
    cb::Ref<cb::GameObject> Fire;         // inactive until the explosion
    cb::Ref<cb::GameObject> enemyKiller;  // box shape + KillEverything, off until the throw
    bool thisCarIsThrown = false;         // set by the HUD's release; never cleared
    cb::Ref<cb::AudioSource> explosion;

    void onCreate() override;
    void onUpdate() override;
    void onContactEnter(cb::GameObject& other) override;

private:
    cb::Routine wait();
    bool PlayOnce = false;
};
