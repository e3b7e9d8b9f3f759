/*
 * Turns each enable into one by-name Shake call, made on a later update and aimed at the target
 * or, failing that, at a CamShake found in the scene.
 */
#include "game/effects/CameraShakeTrigger.h"

#include <string>

#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "game/effects/CamShake.h"
#include "game/level/SceneSearch.h"

void CameraShakeTrigger::onEnable() { pending_ = true; }

void CameraShakeTrigger::onUpdate() {
    if (!pending_) return;
    // Cleared before the call, so one that fails throws once per enable, not on every update.
    pending_ = false;
    cb::GameObject* shaker = target.get();
    if (!shaker) {
        CamShake* found = scene::findInScene<CamShake>(world());
        if (!found) return;
        shaker = &found->gameObject();
    }
    std::string error;
    if (!world().call(*shaker, "CamShake", "Shake", static_cast<double>(intensity), &error))
        throw cb::MissingReference(gameObject().path() + ": " + error);
}

REGISTER_COMPONENT(CameraShakeTrigger,
                   fields(&CameraShakeTrigger::intensity, "intensity", &CameraShakeTrigger::target, "target"));
