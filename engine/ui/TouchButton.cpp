/*
 * Warns at creation about a touch button with nothing to drive, and lets go of its inputs when it
 * is disabled.
 */
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/ui/TouchButton.h"
#include "engine/ui/UiSystem.h"

namespace cb {

REGISTER_COMPONENT(TouchButton, fields(&TouchButton::button, "button", &TouchButton::key, "key"));

// Its pointer handling lives in UiSystem.
void TouchButton::onCreate() {
    if (button.empty() && key.empty())
        log().warning("TouchButton on \"" + gameObject().path() + "\" names neither a button nor a key");
}

void TouchButton::onDisable() {
    // Cleared by hand: refreshTouch rewrites the input names, not this flag.
    held_ = false;
    if (UiSystem* ui = world().system<UiSystem>()) ui->refreshTouch();
}

}  // namespace cb
