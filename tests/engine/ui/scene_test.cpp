// The widgets as a scene file sets them: rect blocks, fields, bindings with
// arguments, and a touch kit that starts hidden.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/data/SceneFiles.h"

using namespace cb;

namespace {

// The test relies on two details here: the touch kit is inactive in the data, and the slider's
// Amount binding has no arg while the button's has 3.
const char* kScene = R"({"scene": "GamePlay", "objects": [
  {"name": "HUD", "components": [{"type": "UiRecorder"}]},
  {"name": "Canvas", "components": [{"type": "Canvas", "scaling": "height", "order": 2}], "children": [
    {"name": "gameplayUI", "rect": {"anchor": "stretch"}, "children": [
      {"name": "punchBtn", "rect": {"anchor": "bottom-right", "pos": [-140, 120], "size": [110, 110]},
       "components": [{"type": "Image", "color": "#ff000080"},
                      {"type": "Button", "onClick": [{"object": "/HUD", "component": "UiRecorder", "method": "Amount", "arg": 3}],
                       "onPress": [{"object": "/HUD", "component": "UiRecorder", "method": "Named", "arg": "down"}]}]},
      {"name": "healthBar", "rect": {"anchor": "top-left", "pos": [20, -20], "size": [300, 24], "pivot": [0, 1]},
       "components": [{"type": "Image", "fillAmount": 4, "fillMethod": "horizontal", "fillOrigin": "left"}]},
      {"name": "counter", "rect": {"anchor": "top", "size": [300, 40]},
       "components": [{"type": "Text", "text": "Enemies: 0/12", "fontSize": 28, "alignment": "right", "bold": true}]},
      {"name": "music", "rect": {"anchor": "center", "size": [300, 30]},
       "components": [{"type": "Slider", "value": 0.5, "maxValue": 1, "onValueChanged": [{"object": "/HUD", "component": "UiRecorder", "method": "Amount"}]}]}
    ]},
    {"name": "touchControlsUI", "active": false, "rect": {"anchor": "stretch", "margin": [0, 0]},
     "components": [{"type": "TouchControls"}], "children": [
      {"name": "joystick", "rect": {"anchor": "bottom-left", "pos": [200, 200], "size": [220, 220]},
       "components": [{"type": "Image"}, {"type": "TouchJoystick", "range": 80}]},
      {"name": "jump", "rect": {"anchor": "bottom-right", "pos": [-300, 120], "size": [110, 110]},
       "components": [{"type": "Image"}, {"type": "TouchButton", "button": "Jump"}]}
    ]}
  ]}
]})";

}  // namespace

// Parsing comes first and replaceScene() then puts the objects into the world, so widgets are
// looked up by path only after it.
TEST(UiScene, WidgetsLoadFromASceneFileAndWork) {
    JsonSceneSource source("content");
    std::string error;
    auto scene = source.parseText(kScene, "content/scenes/GamePlay.json", error);
    // Stops here on a parse error, since replaceScene() is given this result.
    ASSERT_TRUE(scene) << error;
    World w;
    w.replaceScene("GamePlay", scene);
    auto& ui = w.systemOrAdd<UiSystem>();
    auto& input = w.systemOrAdd<InputSystem>();
    auto& recorder = *w.findByPath("HUD")->getComponent<uitest::UiRecorder>();

    GameObject& punch = *w.findByPath("Canvas/gameplayUI/punchBtn");
    // From the bottom-right corner: 1280 - 140 - 55 = 1085 and 720 - 120 - 55 = 545, where 55 is
    // half the size for the default centre pivot.
    EXPECT_EQ(ui.screenRect(punch), (UiRect{1085, 545, 110, 110}));
    // One tap runs the whole press and release, so onPress is recorded before onClick. The 3 from
    // the file reaches a method that takes a float.
    EXPECT_TRUE(ui.click(punch));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"Named down", "Amount 3"}));

    Image& health = *w.findByPath("Canvas/gameplayUI/healthBar")->getComponent<Image>();
    EXPECT_EQ(static_cast<float>(health.fillAmount), 1.0f) << "4 from the file, kept at full";
    Text& counter = *w.findByPath("Canvas/gameplayUI/counter")->getComponent<Text>();
    EXPECT_EQ(counter.alignmentKind(), UiDrawItem::Align::Right);

    recorder.calls.clear();
    // This binding has no arg of its own, so it is handed the slider's new value. That value has
    // to differ from the file's 0.5 for a call to happen.
    w.findByPath("Canvas/gameplayUI/music")->getComponent<Slider>()->setValue(0.75f);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"Amount 0.75"}));

    // The kit starts hidden: nothing steers until it is shown.
    input.setScriptButton("Jump", true);
    // The button is read after a step, and the hidden kit must hold back even a scripted press.
    w.step(1.0 / 60);
    EXPECT_FALSE(input.getButton("Jump"));
    GameObject& kit = *w.findByPath("Canvas/touchControlsUI");
    EXPECT_FALSE(ui.click(*w.findByPath("Canvas/touchControlsUI/jump"))) << "hidden";
    kit.setActive(true);
    // The scripted hold ends here, so that only the finger drives the input from now on.
    input.setScriptButton("Jump", false);
    ui.pointerDown({200, 520}, 1);  // the joystick's centre
    // 40 right and 40 up from the centre, up being a smaller y. Divided by the file's range of 80
    // this gives 0.5 on both axes.
    ui.pointerMove({240, 480}, 1);
    w.step(1.0 / 60);
    EXPECT_FLOAT_EQ(input.getAxis("Horizontal"), 0.5f);
    EXPECT_FLOAT_EQ(input.getAxis("Vertical"), 0.5f);
}
