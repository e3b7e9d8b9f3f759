#pragma once
// The level HUD as a handle: empty when the scene has none, so a caller's
// `->` fails the way any other missing scene reference does.
#include "engine/core/World.h"
#include "game/hud/Hudscript.h"

inline cb::Ref<Hudscript> sceneHud(cb::World& world) {
    Hudscript* hud = world.findObjectOfType<Hudscript>();
    if (!hud) return {};
    return cb::Ref<Hudscript>(&world, hud->gameObject().handle(), hud);
}
