/*
 * Books the object's removal once, at start, through invoke and the name registered for DestroyGO
 * below.
 */
#include "game/effects/TimeToLive.h"

#include "engine/core/Registry.h"
#include "engine/core/World.h"

void TimeToLive::onStart() { invoke("DestroyGO", LifeTime); }

void TimeToLive::DestroyGO() { world().destroy(gameObject()); }

REGISTER_COMPONENT(TimeToLive, fields(&TimeToLive::LifeTime, "LifeTime"), methods(&TimeToLive::DestroyGO, "DestroyGO"));
