// Effects that shake the level camera when they come on, bound as scene data:
// the trigger finds the scene's camera shake (or the one it names) and calls
// Shake by name; the shipped slam and car-fire effects carry it.
#include <fstream>
#include <sstream>

#include "engine/core/Registry.h"
#include "engine/data/SceneFiles.h"
#include "game/effects/CamShake.h"
#include "game/effects/CameraShakeTrigger.h"
#include "game/effects/EffectsWorld.h"

using namespace effects;
using cb::Vec3;

namespace {

const std::string kFixtures = CITYBRAWL_SOURCE_DIR "/tests/game/effects/fixtures";
const std::string kContent = CITYBRAWL_SOURCE_DIR "/content";

// Switches an object on from inside a physics step, as the hero's slam does.
class SwitchOnInStep : public cb::Component {
public:
    cb::Ref<cb::GameObject> what;
    void onPhysicsStep() override {
        if (what && !what->activeSelf()) what->setActive(true);
    }
};
REGISTER_COMPONENT(SwitchOnInStep, fields(&SwitchOnInStep::what, "what"));

class ShakeRig : public EffectsWorld {
protected:
    cb::GameObject* camera = nullptr;

    void load() {
        std::ifstream in(kFixtures + "/shake_rig.json");
        std::stringstream text;
        text << in.rdbuf();
        cb::JsonSceneSource source(kFixtures);
        std::string error;
        auto data = source.parseText(text.str(), "tests/game/effects/fixtures/shake_rig.json", error);
        ASSERT_TRUE(data) << error;
        world.replaceScene("ShakeRig", data);
        camera = world.findByPath("Cameras/Rig/Pivot/Main Camera");
        ASSERT_TRUE(camera);
        frame();
    }
    Vec3 offset() const { return camera->transform().localPosition(); }
    cb::GameObject& object(const std::string& path) { return *world.findByPath(path); }
};

struct TriggerCase {
    const char* object;
    float intensity;
};

class Triggered : public ShakeRig, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(Triggered, ShakesTheCameraInTheFrameItComesOnAndAgainEachTime) {
    load();
    const float k = GetParam().intensity;
    for (int round = 0; round < 2; ++round) {
        cb::GameObject& effect = object(GetParam().object);
        effect.setActive(true);
        EXPECT_EQ(offset(), Vec3(0, 0, 0)) << "nothing until the object's update";
        frame();
        EXPECT_TRUE(near(offset(), Vec3{1, 2, 3} * k)) << "round " << round;
        frames(15);
        EXPECT_EQ(offset(), Vec3(0, 0, 0));
        effect.setActive(false);
        frame();
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

INSTANTIATE_TEST_SUITE_P(Bindings, Triggered,
                         ::testing::Values(TriggerCase{"Dust", 2}, TriggerCase{"Aimed", 3}),
                         [](const auto& info) { return std::string(info.param.object); });

TEST_F(ShakeRig, SwitchedOnInAPhysicsStepTheShakeStillStepsByFrameTime) {
    load();
    add<SwitchOnInStep>(world.createObject("Slammer")).what = object("Dust").ref();
    frame();  // the slammer starts
    frame();  // its physics step switches the dust on; the dust's update shakes
    ASSERT_TRUE(near(offset(), {2, 4, 6}));
    frame();
    EXPECT_NEAR(offset().x, 2 * (1 + kFrame / 0.5), 1e-4) << "a frame's progress, not a physics step's";
}

TEST_F(ShakeRig, ASceneWithoutACameraShakeIsLeftAlone) {
    cb::GameObject& dust = world.createObject("Dust");
    dust.setActive(false);
    add<CameraShakeTrigger>(dust);
    frame();
    dust.setActive(true);
    frames(3);
    EXPECT_TRUE(errors.empty());
}

// The shipped effects: the slam's dust and a thrown car's flames.
struct ShippedCase {
    const char* templateName;
    const char* path;  // the object that comes on, within the copy
};

class ShippedEffects : public ShakeRig, public ::testing::WithParamInterface<ShippedCase> {};

TEST_P(ShippedEffects, ShakeTheLevelCamera) {
    load();
    cb::JsonSceneSource content(kContent);
    std::string error;
    cb::TemplateRef tmpl = content.templateNamed(GetParam().templateName, error);
    ASSERT_TRUE(tmpl) << error;
    cb::GameObject* copy = world.instantiate(tmpl, Vec3{0, 0, 0}, cb::Quat::identity());
    ASSERT_TRUE(copy);
    cb::GameObject* on = *GetParam().path ? copy->findChild(GetParam().path) : copy;
    ASSERT_TRUE(on);
    on->setActive(true);
    frame();
    EXPECT_NE(offset(), Vec3(0, 0, 0));
    frames(60);
    EXPECT_EQ(offset(), Vec3(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Templates, ShippedEffects,
                         ::testing::Values(ShippedCase{"jump_effect", ""}, ShippedCase{"lift_car", "Fire"}),
                         [](const auto& info) { return std::string(info.param.templateName); });

}  // namespace
