#pragma once
// The blast volume of an exploding thrown car: 100 damage to every opponent
// that enters, and wrecks traffic cars.
#include "engine/core/Component.h"

namespace cb {
class AudioSource;
}

class KillEverything : public cb::Component {
public:
    cb::Ref<cb::AudioSource> CarExplosion;

    void onCreate() override;
    void onContactEnter(cb::GameObject& other) override;
};
