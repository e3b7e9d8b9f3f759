/*
 * Faces the target on every update and starts one delayed narrowing routine each time, so many are
 * pending at once.
 */
#include "game/effects/LookAtCamera.h"

#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/look/Camera.h"
#include "game/level/SceneSearch.h"

namespace {
constexpr double kNarrowDelay = 3.0;
constexpr float kNarrowestView = 2;  // degrees; a step is taken only while wider
constexpr float kNarrowStep = 1;
}  // namespace

void LookAtCamera::onStart() { camera_ = scene::refTo(getComponent<cb::Camera>()); }

void LookAtCamera::onUpdate() {
    transform().lookAt(Player->transform().position());
    startRoutine(Narrow());
}

cb::Routine LookAtCamera::Narrow() {
    co_await cb::seconds(kNarrowDelay);
    // Tested after the wait, so routines still pending at 2 degrees change nothing.
    if (camera_->fieldOfView > kNarrowestView) camera_->fieldOfView -= kNarrowStep;
}

REGISTER_COMPONENT(LookAtCamera, fields(&LookAtCamera::Player, "Player"));
