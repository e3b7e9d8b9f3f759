#pragma once
// On every liftable car: once the HUD has thrown it, follows its flight and,
// where it comes down, explodes: the explosion volume armed for a moment, the
// flames and the explosion sound. Opponents it touches after the throw are
// hurt — on the way, and by the burnt wreck for as long as it stands.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"

namespace cb {
class AudioSource;
}

class ThrowingCarModule : public cb::Component {
public:
    cb::Ref<cb::GameObject> Fire;         // inactive until the explosion
    cb::Ref<cb::GameObject> enemyKiller;  // box shape + KillEverything, off until the explosion
    bool thisCarIsThrown = false;         // set by the HUD's release; never cleared
    cb::Ref<cb::AudioSource> explosion;
    // How long the explosion volume stays on, seconds.
    float blastSeconds = 0.6f;

    void onCreate() override;
    void onUpdate() override;
    void onContactEnter(cb::GameObject& other) override;

    bool exploded() const { return PlayOnce; }

private:
    // Down: at rest, or stopped short by what it hit (ground, a wall, a car).
    bool cameDown(cb::Vec3 velocity) const;
    void explode();
    cb::Routine wait();
    bool PlayOnce = false;
    bool flying = false;
    double flightTime = 0;
    cb::Vec3 lastVelocity{};
};
