#pragma once
// A striking limb's hit volume: hurts objects with the target tag once per
// entry, and wrecks any traffic car it touches.
#include <string>

#include "engine/core/Component.h"

namespace cb {
class AudioSource;
}

class WeaponDamage : public cb::Component {
public:
    std::string OtherTag;
    float damage = 0;
    cb::Ref<cb::AudioSource> CarExplosion;

    void onCreate() override;
    void onContactEnter(cb::GameObject& other) override;
};
