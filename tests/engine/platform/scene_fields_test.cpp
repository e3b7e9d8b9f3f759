// The components as a scene file sets them up, including the level's camera
// rig that the pause flow switches off by name.
#include "PlatformTestSupport.h"

#include "engine/data/SceneFiles.h"
#include "engine/platform/FreeLookCamera.h"
#include "engine/platform/Minimap.h"
#include "engine/platform/RewardTimer.h"
#include "engine/platform/ScaleTween.h"

using namespace cb;
using cb::test::PlatformFixture;

namespace {

// The target "/Hero" names an object by its path from the scene root. The camera controller sits
// on the child "FreeLook", with the tagged "Main Camera" beneath it, so moving that child carries
// the camera along.
const char* kScene = R"({"scene": "GamePlay", "objects": [
  {"name": "Hero", "tag": "Player", "position": [4, 0, 0],
   "components": [{"type": "MinimapMarker", "color": "#00ff00", "icon": "hero"}]},
  {"name": "Cameras", "children": [
    {"name": "FreeLook", "components": [{"type": "FreeLookCamera", "target": "/Hero", "distance": 8,
       "height": 3, "followSpeed": 2, "pitch": 20, "axisX": "LookX"}],
     "children": [{"name": "Main Camera", "tag": "MainCamera"}]}]},
  {"name": "Title", "scale": [2, 2, 1],
   "components": [{"type": "ScaleTween", "to": [3, 3, 1], "axes": "xy", "duration": 1, "ease": "inOutSine"}]},
  {"name": "DailyRewards", "components": [{"type": "RewardTimer", "period": 1800, "storeKey": "bonus.lastClaim"}]}
]})";

}  // namespace

TEST(SceneFields, ComponentsLoadFromAScene) {
    PlatformFixture f;
    JsonSceneSource source("content");
    std::string error;
    auto scene = source.parseText(kScene, "content/scenes/GamePlay.json", error);
    ASSERT_TRUE(scene) << error;
    World& w = *f.world;
    w.replaceScene("GamePlay", scene);

    auto* look = w.find("Cameras")->child(0)->getComponent<FreeLookCamera>();
    ASSERT_TRUE(look);
    EXPECT_EQ(look->target.get(), w.find("Hero"));
    EXPECT_FLOAT_EQ(look->distance, 8);
    EXPECT_EQ(look->axisX, "LookX");
    auto* marker = w.find("Hero")->getComponent<MinimapMarker>();
    ASSERT_TRUE(marker);
    // "#00ff00" has no alpha digits, so the marker loads as opaque green.
    EXPECT_EQ(marker->color, (Color{0, 1, 0, 1}));
    EXPECT_EQ(Minimap::of(w).markers(), std::vector<MinimapMarker*>{marker});
    EXPECT_EQ(RewardTimer::instance(w)->storeKey, "bonus.lastClaim");
    // No claim has been made in this test, so the full 1800-second period is still to run.
    EXPECT_DOUBLE_EQ(RewardTimer::instance(w)->remainingSeconds(), 1800);

    f.frames(30);
    // The rig itself moves onto the hero; distance and height do not show in its position.
    EXPECT_EQ(w.find("Cameras/FreeLook")->transform().position(), (Vec3{4, 0, 0}));
    // The scale goes from 2 to 3 and inOutSine is at 0.5 halfway through its time, hence 2 + 0.5 *
    // (3 - 2) = 2.5. The axes "xy" leave z at 1.
    const Vec3 title = w.find("Title")->transform().localScale();
    EXPECT_NEAR(title.x, 2.5f, 1e-3f) << "halfway up a one-second inOutSine pulse";
    EXPECT_NEAR(title.y, 2.5f, 1e-3f);
    EXPECT_FLOAT_EQ(title.z, 1);

    // Pausing switches off the controller on the rig, found by name.
    w.find("Cameras")->child(0)->getComponent<FreeLookCamera>()->setEnabled(false);
    // A controller still running would draw the rig towards x = 10, so staying at 4 shows that
    // disabling it took effect.
    w.find("Hero")->transform().setPosition({10, 0, 0});
    f.frames(30);
    EXPECT_EQ(w.find("Cameras/FreeLook")->transform().position(), (Vec3{4, 0, 0}));
}

// A string where a number belongs makes the whole parse return nothing, and the message must name
// both the component type and the field.
TEST(SceneFields, AWrongFieldIsNamedWhenTheSceneLoads) {
    JsonSceneSource source("content");
    std::string error;
    auto scene = source.parseText(R"({"scene": "S", "objects": [
      {"name": "Title", "components": [{"type": "ScaleTween", "duration": "slow"}]}]})",
                                  "content/scenes/S.json", error);
    EXPECT_FALSE(scene);
    EXPECT_NE(error.find("ScaleTween"), std::string::npos) << error;
    EXPECT_NE(error.find("duration"), std::string::npos) << error;
}
