// The UI's per-frame and per-touch costs on a level-sized scene: a HUD of
// about seventy widgets plus the touch kit, beside two thousand world objects
// that the UI has to look past.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/TouchButton.h"
#include "engine/ui/TouchControls.h"
#include "engine/ui/TouchJoystick.h"
#include "engine/ui/UiCanvas.h"
#include "engine/ui/UiSystem.h"

using namespace cb;

namespace {

struct LevelUi {
    World world;
    // Declared after world on purpose: members are initialised in order, and this one asks world
    // for its UI system.
    UiSystem& ui = world.systemOrAdd<UiSystem>();
    GameObject* punch = nullptr;

    GameObject& rect(const std::string& name, GameObject& parent, const char* anchor, Vec2 pos, Vec2 size) {
        GameObject& o = world.createObject(name, &parent);
        auto& rt = o.addComponent<RectTransform>();
        rt.anchor = anchor;
        rt.pos = pos;
        rt.size = size;
        return o;
    }

    LevelUi() {
        // These objects have no parent and no UI component, so they only add to what a search of
        // the world has to pass over.
        for (int i = 0; i < 2000; ++i) world.createObject("prop" + std::to_string(i));
        GameObject& canvas = world.createObject("Canvas");
        canvas.addComponent<UiCanvas>();
        GameObject& hud = rect("gameplayUI", canvas, "stretch", {}, {});
        for (int i = 0; i < 12; ++i) {  // bars, counters, buttons with labels
            // Two rows of six, counted from the right: button 7 has column 1 and row 1, so it sits
            // at x -190, y 190. Steps of 90 leave a gap of 10 between buttons 80 wide.
            GameObject& b = rect("btn" + std::to_string(i), hud, "bottom-right", {-100.0f - 90 * (i % 6), 100.0f + 90 * (i / 6)}, {80, 80});
            b.addComponent<Image>();
            b.addComponent<Button>();
            GameObject& label = world.createObject("label", &b);
            label.addComponent<Text>().text = "Btn";
            GameObject& fill = rect("fill", b, "stretch", {}, {});
            auto& img = fill.addComponent<Image>();
            img.fillMethod = "radial";
            // The fill is stretched over its whole button, so it is taken out of the touch targets
            // and the button stays the thing that is hit.
            img.raycastTarget = false;
            if (i == 0) punch = &b;
        }
        for (int i = 0; i < 40; ++i) {
            GameObject& t = rect("text" + std::to_string(i), hud, "top-left", {20.0f + 30 * i, -20}, {200, 30});
            t.addComponent<Text>().text = "Enemies: 3/12";
            t.addComponent<Image>().fillMethod = "horizontal";
        }
        GameObject& kit = rect("touchControlsUI", canvas, "stretch", {}, {});
        kit.addComponent<TouchControls>();
        GameObject& stick = rect("joystick", kit, "bottom-left", {200, 200}, {220, 220});
        stick.addComponent<Image>();
        stick.addComponent<TouchJoystick>();
        GameObject& jump = rect("jump", kit, "bottom-right", {-700, 120}, {110, 110});
        jump.addComponent<Image>();
        jump.addComponent<TouchButton>().button = "Jump";
    }
};

void BM_DrawList(benchmark::State& state) {
    LevelUi l;
    for (auto _ : state) benchmark::DoNotOptimize(l.ui.drawList(1920, 1080));
}
BENCHMARK(BM_DrawList);

void BM_TapButton(benchmark::State& state) {
    LevelUi l;
    // Worked out once before the loop, as nothing moves the button, so the timing covers only the
    // touch itself.
    Vec2 at = l.ui.screenRect(*l.punch).center();
    for (auto _ : state) {
        // Down and up at one point with the same pointer id make a whole tap, so no iteration
        // leaves a finger down for the next.
        l.ui.pointerDown(at, 1);
        l.ui.pointerUp(at, 1);
    }
}
BENCHMARK(BM_TapButton);

void BM_JoystickDrag(benchmark::State& state) {
    LevelUi l;
    // The finger goes down once and is not lifted, so each iteration times a single move of a drag
    // already under way.
    l.ui.pointerDown({200, 520}, 1);
    float x = 0;
    for (auto _ : state) {
        // A sawtooth: x climbs by 1 to 101, then jumps back to -100. Each move therefore goes to a
        // new place, between 100 and 301 across.
        x = x > 100 ? -100 : x + 1;
        l.ui.pointerMove({200 + x, 520}, 1);
    }
}
BENCHMARK(BM_JoystickDrag);

void BM_InputLatch(benchmark::State& state) {
    World w;
    auto& in = w.systemOrAdd<InputSystem>();
    // The keys stay down and the even-numbered script buttons stay pressed throughout, so every
    // timed frame latches the same mixed input.
    for (const char* k : {"w", "a", "space", "j", "c"}) in.keyEvent(k, true);
    for (int i = 0; i < 20; ++i) in.setScriptButton("Button" + std::to_string(i), i % 2 == 0);
    in.setTouchAxis("Horizontal", 0.5f);
    for (auto _ : state) {
        in.beginFrame();
        benchmark::DoNotOptimize(in.getAxis("Horizontal"));
    }
}
BENCHMARK(BM_InputLatch);

}  // namespace

BENCHMARK_MAIN();
