#pragma once
// A world with one canvas and helpers to hang widgets on it, plus a component
// that records the calls its bindings make.
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TouchButton.h"
#include "engine/ui/TouchControls.h"
#include "engine/ui/TouchJoystick.h"
#include "engine/ui/UiCanvas.h"
#include "engine/ui/UiSystem.h"

namespace uitest {

// Methods for bindings; each call is written down as text.
class UiRecorder : public cb::Component {
public:
    std::vector<std::string> calls;
    void Hit() { calls.push_back("Hit"); }
    void Amount(float v) { calls.push_back("Amount " + cb::showNumber(v)); }
    void Named(const std::string& s) { calls.push_back("Named " + s); }
    void Flag(bool b) { calls.push_back(b ? "Flag true" : "Flag false"); }
    void HideMe();  // deactivates `victim`
    cb::Ref<cb::GameObject> victim;
};

struct UiWorld {
    cb::World world;
    cb::GameObject& canvasObject = world.createObject("Canvas");
    cb::UiCanvas& canvas = canvasObject.addComponent<cb::UiCanvas>();
    cb::GameObject& hudObject = world.createObject("HUD");
    UiRecorder& recorder = hudObject.addComponent<UiRecorder>();

    cb::UiSystem& ui() { return world.systemOrAdd<cb::UiSystem>(); }
    cb::InputSystem& input() { return world.systemOrAdd<cb::InputSystem>(); }

    // An object with a RectTransform under parent (the canvas by default).
    cb::GameObject& rect(const std::string& name, const std::string& anchor, cb::Vec2 pos, cb::Vec2 size,
                         cb::GameObject* parent = nullptr) {
        cb::GameObject& o = world.createObject(name, parent ? parent : &canvasObject);
        auto& rt = o.addComponent<cb::RectTransform>();
        rt.anchor = anchor;
        rt.pos = pos;
        rt.size = size;
        return o;
    }
    cb::Button& button(const std::string& name, cb::Vec2 pos, cb::Vec2 size, cb::GameObject* parent = nullptr) {
        cb::GameObject& o = rect(name, "bottom-left", pos, size, parent);
        o.getComponent<cb::RectTransform>()->pivot = {0, 0};
        o.addComponent<cb::Image>();
        return o.addComponent<cb::Button>();
    }
    cb::MethodCall call(const std::string& method, cb::CallArg arg = {}) {
        return cb::MethodCall{hudObject.ref(), "UiRecorder", method, std::move(arg)};
    }
    // Screen point (y down) of a reference-layout point (y up) at 1280×720.
    static cb::Vec2 at(float x, float yUp) { return {x, 720 - yUp}; }
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) world.step(1.0 / 60);
    }
    std::vector<std::string>& calls() { return recorder.calls; }
};

}  // namespace uitest
