// Pointers and scripted fingers: what each pointer went down on, how a button,
// slider, joystick or touch button follows it, and taps made from scripts.
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TouchButton.h"
#include "engine/ui/TouchJoystick.h"
#include "engine/ui/UiInternal.h"

namespace cb {

using namespace ui_internal;

// --- pointers ------------------------------------------------------------------------------------

std::size_t UiSystem::findCapture(std::int64_t pointer, bool scripted) const {
    // Scripted and real pointers have separate id spaces, so both must match. The captures' size
    // stands for not found.
    for (std::size_t i = 0; i < captures_.size(); ++i)
        if (captures_[i].pointer == pointer && captures_[i].scripted == scripted) return i;
    return captures_.size();
}

// Captures whose finger slid off do not count; they stay in the list until the pointer goes up.
bool UiSystem::stillHeld(ObjectHandle target, Grab grab) const {
    for (const Capture& c : captures_)
        if (c.target == target && c.grab == grab && c.holding) return true;
    return false;
}

void UiSystem::pointerDown(Vec2 screen, std::int64_t pointerId) {
    dropInvalidCaptures();
    std::size_t i = findCapture(pointerId, false);
    // Ended as cancelled, so a button gets its release actions but no click. This comes before the
    // hit test because those actions may change what is on screen.
    if (i < captures_.size()) endCapture(i, screen, true);  // a down we never saw go up
    // A down on no widget leaves no capture, so that pointer's later moves do nothing: sliding
    // onto a button does not press it.
    if (GameObject* w = widgetFor(hitTest(screen))) startCapture(*w, screen, pointerId, false);
}

void UiSystem::pointerMove(Vec2 screen, std::int64_t pointerId) {
    dropInvalidCaptures();
    std::size_t i = findCapture(pointerId, false);
    if (i < captures_.size()) moveCapture(i, screen);
}

void UiSystem::pointerUp(Vec2 screen, std::int64_t pointerId) {
    dropInvalidCaptures();
    std::size_t i = findCapture(pointerId, false);
    if (i < captures_.size()) endCapture(i, screen, false);
}

namespace {
// Offset from the centre over the range, y flipped to point up. Range 80, centre (150, 400) and
// finger (190, 300) give 40 / 80 = 0.5 and 100 / 80, clamped to 1. A range of almost nothing reads
// 0 instead of dividing by it.
Vec2 joystickAxes(const TouchJoystick& j, const UiRect& r, Vec2 k, Vec2 at) {
    Vec2 range = j.range > 0 ? Vec2{j.range * k.x, j.range * k.y} : Vec2{0.5f * std::min(r.w, r.h), 0.5f * std::min(r.w, r.h)};
    Vec2 c = r.center();
    auto axis = [](float d, float span) { return span > 1e-6f ? std::clamp(d / span, -1.0f, 1.0f) : 0.0f; };
    return {axis(at.x - c.x, range.x), axis(c.y - at.y, range.y)};  // screen y grows downwards
}
}  // namespace

// Records what the finger holds and applies its first effect; false means nothing was grabbed.
// With several widgets on one object the order here decides: button, slider, joystick, touch
// button.
bool UiSystem::startCapture(GameObject& widget, Vec2 at, std::int64_t pointer, bool scripted) {
    Capture c{pointer, scripted, widget.handle()};
    if (Button* b = enabledComponent<Button>(widget)) {
        if (!b->acceptsTouches()) return false;
        // Asked before this capture is added, which would otherwise count itself. A second finger
        // on a held button does not run onPress again.
        bool first = !stillHeld(c.target, Grab::Button);
        c.grab = Grab::Button;
        captures_.push_back(c);
        b->pressed_ = true;
        if (first) {
            // The capture and the flag are set before the actions run, and they run from a copy,
            // because they may hide, change or destroy the button.
            ActionList actions = b->onPress;
            world_.call(actions);
        }
        return true;
    }
    if (Slider* s = enabledComponent<Slider>(widget)) {
        if (!s->acceptsTouches()) return false;
        c.grab = Grab::Slider;
        captures_.push_back(c);
        // A scripted finger lands wherever the handle is: it holds, it does not set.
        if (!scripted) moveCapture(captures_.size() - 1, at);
        return true;
    }
    if (TouchJoystick* j = enabledComponent<TouchJoystick>(widget)) {
        if (!j->isActiveAndEnabled()) return false;
        c.grab = Grab::Joystick;
        captures_.push_back(c);
        j->held_ = true;
        moveCapture(captures_.size() - 1, at);
        return true;
    }
    if (TouchButton* t = enabledComponent<TouchButton>(widget)) {
        if (!t->isActiveAndEnabled()) return false;
        c.grab = Grab::TouchButton;
        captures_.push_back(c);
        t->held_ = true;
        refreshTouch();
        return true;
    }
    return false;
}

void UiSystem::moveCapture(std::size_t index, Vec2 at) {
    Capture& c = captures_[index];
    GameObject* obj = world_.resolve(c.target);
    if (!obj) return;
    Frame f = frameOf(*obj, screen_);
    UiRect r = toScreen(f, screen_);
    switch (c.grab) {
        case Grab::Button:
            if (c.holding && !r.contains(at)) {
                // Cleared before releaseButton, whose stillHeld check would otherwise find this
                // capture. Nothing sets it again, so sliding back on neither presses nor clicks.
                c.holding = false;
                releaseButton(c.target);
            }
            break;
        case Grab::TouchButton:
            if (c.holding && !r.contains(at)) {
                c.holding = false;
                if (TouchButton* t = obj->getComponent<TouchButton>()) t->held_ = stillHeld(c.target, Grab::TouchButton);
                refreshTouch();
            }
            break;
        case Grab::Slider:
            // At x 100 and width 200, a finger at 150 gives 0.25. Dragging past an end passes a
            // value outside 0..1 to the setter.
            if (Slider* s = obj->getComponent<Slider>()) s->setNormalizedValue(r.w > 0 ? (at.x - r.x) / r.w : 0);
            break;
        case Grab::Joystick:
            if (TouchJoystick* j = obj->getComponent<TouchJoystick>()) {
                j->axes_ = joystickAxes(*j, r, {std::fabs(f.k.x), std::fabs(f.k.y)}, at);
                refreshTouch();
            }
            break;
    }
}

void UiSystem::endCapture(std::size_t index, Vec2 at, bool cancelled) {
    // Copied and erased first, so that stillHeld sees other fingers only and actions run below
    // find the list already up to date.
    Capture c = captures_[index];
    captures_.erase(captures_.begin() + static_cast<std::ptrdiff_t>(index));
    GameObject* obj = world_.resolve(c.target);
    if (!obj) return;
    switch (c.grab) {
        case Grab::Button: {
            if (!c.holding) break;  // slid off earlier: released then, no click
            // Measured before the release actions, which may move the button. onClick runs after
            // onRelease, and also when another finger still holds the button down.
            bool inside = screenRect(*obj).contains(at) || c.scripted;
            releaseButton(c.target);
            // The release actions may have hidden or changed the button.
            obj = world_.resolve(c.target);
            Button* b = obj ? obj->getComponent<Button>() : nullptr;
            if (!cancelled && inside && b && b->acceptsTouches()) {
                ActionList actions = b->onClick;
                world_.call(actions);
            }
            break;
        }
        case Grab::TouchButton:
            if (TouchButton* t = obj->getComponent<TouchButton>()) t->held_ = stillHeld(c.target, Grab::TouchButton);
            refreshTouch();
            break;
        case Grab::Joystick:
            // With a second finger on the joystick, its last axes and held flag stay.
            if (TouchJoystick* j = obj->getComponent<TouchJoystick>(); j && !stillHeld(c.target, Grab::Joystick)) {
                j->axes_ = {};
                j->held_ = false;
            }
            refreshTouch();
            break;
        case Grab::Slider: break;
    }
}

void UiSystem::releaseButton(ObjectHandle target) {
    if (stillHeld(target, Grab::Button)) return;  // another finger keeps it down
    GameObject* obj = world_.resolve(target);
    Button* b = obj ? obj->getComponent<Button>() : nullptr;
    // The flag keeps onRelease to one run per press, whichever path gets here first.
    if (!b || !b->pressed_) return;
    b->pressed_ = false;
    ActionList actions = b->onRelease;
    world_.call(actions);
}

// Lets go of widgets that were destroyed, hidden or made to refuse touches; a held button gets
// onRelease but no click.
void UiSystem::dropInvalidCaptures() {
    std::vector<Capture> dropped;
    std::erase_if(captures_, [&](const Capture& c) {
        GameObject* obj = world_.resolve(c.target);
        bool valid = false;
        if (obj) switch (c.grab) {
                case Grab::Button: {
                    Button* b = obj->getComponent<Button>();
                    valid = b && b->acceptsTouches();
                    break;
                }
                case Grab::Slider: {
                    Slider* s = obj->getComponent<Slider>();
                    valid = s && s->acceptsTouches();
                    break;
                }
                case Grab::Joystick: {
                    TouchJoystick* j = obj->getComponent<TouchJoystick>();
                    valid = j && j->isActiveAndEnabled();
                    break;
                }
                case Grab::TouchButton: {
                    TouchButton* t = obj->getComponent<TouchButton>();
                    valid = t && t->isActiveAndEnabled();
                    break;
                }
            }
        if (!valid) dropped.push_back(c);
        return !valid;
    });
    if (dropped.empty()) return;
    // Only after erase_if is done, since the release actions may call back and change captures_.
    for (const Capture& c : dropped)
        if (c.grab == Grab::Button && c.holding) releaseButton(c.target);
    refreshTouch();
}

// --- scripted fingers ---------------------------------------------------------------------------

namespace {
// One scripted finger per widget, its id built from the handle so release finds it without press
// storing anything: index 5, generation 2 gives 5 + 2 * 2^32 = 8589934597.
std::int64_t scriptedPointer(const GameObject& widget) {
    return static_cast<std::int64_t>(widget.handle().index) | (static_cast<std::int64_t>(widget.handle().generation) << 32);
}
}  // namespace

bool UiSystem::press(GameObject& object) {
    dropInvalidCaptures();
    if (!object.activeInHierarchy()) return false;
    GameObject* w = widgetFor(&object);
    if (!w) return false;
    std::int64_t id = scriptedPointer(*w);
    if (findCapture(id, true) < captures_.size()) return true;  // already held
    // As a finger: something drawn over the widget's centre (a cool-down
    // cover, a panel) takes the touch instead.
    const Vec2 at = screenRect(*w).center();
    // Nothing hit at all is no obstacle; a covering image that belongs to no widget is, since
    // widgetFor then gives null.
    if (GameObject* top = hitTest(at); top && widgetFor(top) != w) return false;
    return startCapture(*w, at, id, true);
}

bool UiSystem::release(GameObject& object) {
    GameObject* w = widgetFor(&object);
    if (!w) return false;
    std::size_t i = findCapture(scriptedPointer(*w), true);
    if (i >= captures_.size()) return false;
    endCapture(i, screenRect(*w).center(), false);
    return true;
}

// For a button this runs onPress, onRelease and onClick in that order. True means the press took,
// even if its actions then kept onClick from running.
bool UiSystem::click(GameObject& object) {
    if (!press(object)) return false;
    release(object);
    return true;
}

}  // namespace cb
