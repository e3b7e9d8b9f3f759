#include "game/opponents/AnimalAI.h"

#include "engine/core/World.h"

void AnimalAI::bloodsplatter() {
    if (!bloodSplashEffect || !mouth) return;
    world().instantiate(bloodSplashEffect, mouth->transform().position(), cb::Quat{});
}

REGISTER_COMPONENT(AnimalAI, fields(&AnimalAI::head, "head", &AnimalAI::bloodSplashEffect, "bloodSplashEffect",
                                    &AnimalAI::mouth, "mouth"),
                   methods(&AnimalAI::bloodsplatter, "bloodsplatter"));
