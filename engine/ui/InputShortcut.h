#pragma once
// A key or gamepad button for an on-screen control: while the named input
// button ("Kick", "Lift"...) is held, a finger is down on the centre of this
// object's rectangle, and it lifts when the input button is let go. The
// control therefore answers a key exactly as it answers a touch there: not
// while it is hidden or not interactable, and not while something drawn over
// it (a cool-down cover) takes the touch instead.
//
//   button  the input button name
#include <cstdint>
#include <string>

#include "engine/core/Component.h"

namespace cb {

class InputSystem;
class UiSystem;

class InputShortcut : public Component {
public:
    std::string button;

    void onCreate() override;
    void onUpdate() override;
    void onDisable() override;

private:
    std::int64_t pointerId() const;
    bool down_ = false;
    // The world's systems, made in onCreate; a world keeps its systems to its end.
    InputSystem* input_ = nullptr;
    UiSystem* ui_ = nullptr;
};

}  // namespace cb
