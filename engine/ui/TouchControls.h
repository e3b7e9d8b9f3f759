#pragma once
// The touch-controls kit's panel: its joystick and buttons are its children
// and are shown and hidden as one through the panel object's active flag
// (setVisible). While the panel is hidden every touch input of the kit reads
// released / zero; with blockWhenHidden (the default) the kit's axis, button
// and key names then read zero from every source, keyboard, gamepad and script
// included, so nothing steers the hero while the game hides the controls.
//
//   blockWhenHidden  see above
#include "engine/core/Component.h"

namespace cb {

class TouchControls : public Component {
public:
    bool blockWhenHidden = true;

    void setVisible(bool visible);
    bool visible() const { return isActiveAndEnabled(); }

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
};

}  // namespace cb
