#include "game/hud/SpecialAttackLoading.h"

#include "engine/core/Registry.h"
#include "engine/ui/Image.h"
#include "game/hud/Hudscript.h"
#include "game/level/SceneSearch.h"

REGISTER_COMPONENT(SpecialAttackLoading, fields(&SpecialAttackLoading::loadingCover, "loadingCover"));

void SpecialAttackLoading::onStart() { hud = scene::refTo(world().findObjectOfType<Hudscript>()); }

void SpecialAttackLoading::onUpdate() {
    cb::Image& cover = *loadingCover;
    // A fixed share per frame, not per second: about 1000 frames from full.
    if (cover.fillAmount > 0 && !hud->specialAttackPressed) {
        cover.fillAmount = cover.fillAmount - 0.001f;
    } else {
        cover.gameObject().setActive(false);
        cover.fillAmount = 1;
        coolingDown = false;
    }
    // A press restarts the cool-down from full, also one that is running.
    if (hud->specialAttackPressed) {
        cover.gameObject().setActive(true);
        hud->specialAttackPressed = false;
        coolingDown = true;
    }
    if (!coolingDown && cover.gameObject().activeSelf()) cover.gameObject().setActive(false);
}
