#pragma once
// A button. A click is a pointer going down and back up on the same button
// without leaving it. Hold controls use the press and release actions: press
// when a pointer goes down on it, release when that pointer goes up or slides
// off (or when the button is hidden, disabled or made non-interactable while
// held). Its look comes from an Image on the same object, darker while
// pressed and faded while not interactable.
//
//   interactable  false: touches do nothing, but still stop at the button
//   onClick       actions called on a click
//   onPress       actions called when the first pointer goes down on it
//   onRelease     actions called when the last pointer holding it lets go
#include "engine/core/Component.h"
#include "engine/core/Registry.h"

namespace cb {

class UiSystem;

class Button : public Component {
public:
    bool interactable = true;
    ActionList onClick;
    ActionList onPress;
    ActionList onRelease;

    void setInteractable(bool value) { interactable = value; }
    // Held by a pointer (for drawing).
    bool pressed() const { return pressed_; }
    // Takes touches now: on an active object, enabled and interactable.
    bool acceptsTouches() const { return isActiveAndEnabled() && interactable; }

private:
    friend class UiSystem;
    bool pressed_ = false;
};

}  // namespace cb
