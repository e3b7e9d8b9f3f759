#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/ui/TouchControls.h"
#include "engine/ui/UiSystem.h"

namespace cb {

REGISTER_COMPONENT(TouchControls, fields(&TouchControls::blockWhenHidden, "blockWhenHidden"),
                   methods(&TouchControls::setVisible, "SetVisible"));

void TouchControls::setVisible(bool visible) { gameObject().setActive(visible); }

// UiSystem keeps the blocks; a panel that starts hidden is found by its scan.
void TouchControls::onEnable() { world().systemOrAdd<UiSystem>().panelShown(*this); }
void TouchControls::onDisable() {
    // onEnable made the system; never make one while the world is going away.
    if (UiSystem* ui = world().system<UiSystem>()) ui->panelHidden(*this);
}
void TouchControls::onDestroy() {
    if (UiSystem* ui = world().system<UiSystem>()) ui->panelGone(*this);
}

}  // namespace cb
