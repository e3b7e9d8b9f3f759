/*
 * Instantiates the Environment template once, taking this object's transform as the pose.
 */
#include "game/loading/EnvLoader.h"

#include "engine/core/World.h"

REGISTER_COMPONENT(EnvLoader, fields(&EnvLoader::Environment, "Environment"));

void EnvLoader::onCreate() {
    world().instantiate(Environment, transform().position(), transform().rotation());
}
