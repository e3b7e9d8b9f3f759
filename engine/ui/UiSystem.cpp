// The UI system in the world's frame and across scene loads, and the touch
// kit: what held joysticks and touch buttons write to the input layer, and the
// inputs a hidden touch panel blocks.
#include "engine/ui/UiSystem.h"

#include <cmath>
#include <map>
#include <set>

#include "engine/input/InputSystem.h"
#include "engine/ui/TouchButton.h"
#include "engine/ui/TouchControls.h"
#include "engine/ui/TouchJoystick.h"

namespace cb {

// A system made after the scene was built would miss panels already hidden, hence the scan.
UiSystem::UiSystem(World& world) : world_(world) { scanPanels(); }

InputSystem& UiSystem::input() { return world_.systemOrAdd<InputSystem>(); }

// --- the touch kit -------------------------------------------------------------------------------

void UiSystem::refreshTouch() {
    // Rebuilds the wanted touch inputs from the captures and writes the result over the last one,
    // so callers need not say what changed. Sets merge equal names: with two touch buttons on
    // "Jump", letting go of one keeps Jump held.
    std::map<std::string, float> axes;
    std::set<std::string> buttons, keys;
    auto putAxis = [&](const std::string& name, float v) {
        if (name.empty()) return;
        // Of several sticks on one axis the larger magnitude wins: 0.3 and -0.8 give -0.8. The
        // entry is created even for 0, so a held stick at rest keeps its name in touchAxes_.
        float& cur = axes[name];
        if (std::fabs(v) > std::fabs(cur)) cur = v;
    };
    for (const Capture& c : captures_) {
        GameObject* obj = world_.resolve(c.target);
        if (!obj) continue;
        if (c.grab == Grab::Joystick) {
            TouchJoystick* j = obj->getComponent<TouchJoystick>();
            if (!j || !j->isActiveAndEnabled()) continue;
            putAxis(j->horizontalAxis, j->axes_.x);
            putAxis(j->verticalAxis, j->axes_.y);
        } else if (c.grab == Grab::TouchButton && c.holding) {
            TouchButton* t = obj->getComponent<TouchButton>();
            if (!t || !t->isActiveAndEnabled()) continue;
            if (!t->button.empty()) buttons.insert(t->button);
            if (!t->key.empty()) keys.insert(t->key);
        }
    }
    InputSystem& in = input();
    // Names written last time but not wanted now are released; touchAxes_, touchButtons_ and
    // touchKeys_ remember them, which also covers a field renamed during the hold.
    for (const std::string& n : touchAxes_)
        if (!axes.count(n)) in.setTouchAxis(n, 0);
    for (const std::string& n : touchButtons_)
        if (!buttons.count(n)) in.setTouchButton(n, false);
    for (const std::string& n : touchKeys_)
        if (!keys.count(n)) in.setTouchKey(n, false);
    touchAxes_.clear();
    for (auto& [n, v] : axes) {
        in.setTouchAxis(n, v);
        touchAxes_.push_back(n);
    }
    touchButtons_.assign(buttons.begin(), buttons.end());
    for (const std::string& n : touchButtons_) in.setTouchButton(n, true);
    touchKeys_.assign(keys.begin(), keys.end());
    for (const std::string& n : touchKeys_) in.setTouchKey(n, true);
}

// The address alone is not enough, as a new panel may reuse a destroyed one's, so the object must
// be alive too. The reference lasts only until panels_ next grows or shrinks.
UiSystem::Panel& UiSystem::panelRecord(TouchControls& panel) {
    for (Panel& p : panels_)
        if (p.panel == &panel && world_.isAlive(p.object)) return p;
    panels_.push_back({panel.gameObject().handle(), &panel, false, {}});
    return panels_.back();
}

// Undoes the recorded blocks rather than rereading the fields, so names changed while hidden are
// still unblocked. A second call finds the list empty and unblocks nothing.
void UiSystem::ungate(Panel& p) {
    InputSystem& in = input();
    for (auto& [kind, name] : p.blocked) in.unblock(static_cast<InputKind>(kind), name);
    p.blocked.clear();
    p.gated = false;
}

void UiSystem::panelShown(TouchControls& panel) { ungate(panelRecord(panel)); }

void UiSystem::panelHidden(TouchControls& panel) {
    Panel& p = panelRecord(panel);
    // Both scanPanels and onDisable lead here, and this keeps names from being blocked twice. The
    // flag is set even with blockWhenHidden off, so turning that on while hidden waits for the
    // next hide.
    if (p.gated) return;
    p.gated = true;
    if (!panel.blockWhenHidden) return;
    InputSystem& in = input();
    auto add = [&](InputKind kind, const std::string& name) {
        if (name.empty()) return;
        in.block(kind, name);
        p.blocked.emplace_back(static_cast<int>(kind), name);
    };
    // Active flags are not checked: the panel is hidden, so its children are too.
    std::vector<const GameObject*> stack{&panel.gameObject()};
    while (!stack.empty()) {
        const GameObject* o = stack.back();
        stack.pop_back();
        for (TouchJoystick* j : o->getComponents<TouchJoystick>()) {
            add(InputKind::Axis, j->horizontalAxis);
            add(InputKind::Axis, j->verticalAxis);
        }
        for (TouchButton* t : o->getComponents<TouchButton>()) {
            add(InputKind::Button, t->button);
            add(InputKind::Key, t->key);
        }
        for (const GameObject* ch : o->children()) stack.push_back(ch);
    }
}

void UiSystem::panelGone(TouchControls& panel) {
    for (std::size_t i = 0; i < panels_.size(); ++i)
        if (panels_[i].panel == &panel) {
            ungate(panels_[i]);
            panels_.erase(panels_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

void UiSystem::scanPanels() {
    // Panels that start hidden never ran a callback: find them in the tree.
    std::vector<const GameObject*> stack(world_.roots().begin(), world_.roots().end());
    while (!stack.empty()) {
        const GameObject* o = stack.back();
        stack.pop_back();
        for (TouchControls* p : o->getComponents<TouchControls>())
            if (!p->isActiveAndEnabled()) panelHidden(*p);
        for (const GameObject* ch : o->children()) stack.push_back(ch);
    }
}

// --- the frame -----------------------------------------------------------------------------------

void UiSystem::update(double) {
    dropInvalidCaptures();
    // Backwards, so that erasing does not skip an entry. This catches panels whose object died
    // without panelGone.
    for (std::size_t i = panels_.size(); i-- > 0;)
        if (!world_.isAlive(panels_[i].object)) {
            ungate(panels_[i]);
            panels_.erase(panels_.begin() + static_cast<std::ptrdiff_t>(i));
        }
}

void UiSystem::sceneUnloaded() {
    // The input layer has already forgotten the old scene's touches and blocks.
    captures_.clear();
    panels_.clear();
    touchAxes_.clear();
    touchButtons_.clear();
    touchKeys_.clear();
}

// A panel gated already is left as it is, so a repeated scan adds no blocks.
void UiSystem::sceneBuilt() { scanPanels(); }

}  // namespace cb
