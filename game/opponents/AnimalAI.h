#pragma once
// Attack dogs. They use clip animation ("run", "attack 3", "idle", "hit 1",
// "death") instead of a controller.
#include "engine/core/Component.h"
#include "engine/core/Registry.h"

class AnimalAI : public cb::Component {
public:
    cb::Ref<cb::GameObject> head;  // the bite volume, with a WeaponDamage
    cb::TemplateRef bloodSplashEffect;
    cb::Ref<cb::GameObject> mouth;

    void bloodsplatter();
};
