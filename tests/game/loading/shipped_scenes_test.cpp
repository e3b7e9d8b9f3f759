// The boot and loading scenes the game ships: they load, and lead on to the
// next scene on time.
#include <gtest/gtest.h>

#include "engine/audio/AudioSystem.h"
#include "engine/data/SceneFiles.h"
#include "tests/game/loading/SceneWorld.h"

namespace {

class ShippedScenes : public screentest::SceneWorld {
protected:
    void SetUp() override {
        cb::AudioSystem::setDefaultOptions({true, ""});
        SceneWorld::SetUp();
        std::string content = std::string(CITYBRAWL_SOURCE_DIR) + "/content";
        world().setContentDir(content);
        world().setSceneSource(std::make_shared<cb::JsonSceneSource>(content));
    }
};

TEST_F(ShippedScenes, BootShowsTheMenuAfterThreeSeconds) {
    std::string error;
    ASSERT_TRUE(world().loadSceneNow("StartLoading", error)) << error;
    frames(180);
    EXPECT_EQ(scene(), "StartLoading");
    frame();
    EXPECT_EQ(scene(), "MenuScene");
    EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(ShippedScenes, TheLoadingSceneLeadsToTheLevelEvenFromAPausedOne) {
    std::string error;
    ASSERT_TRUE(world().loadSceneNow("LoadingScene", error)) << error;
    world().setTimeScale(0);  // as a restart from the pause screen leaves it
    frame();
    EXPECT_EQ(world().time().timeScale(), 1.0f);
    // The level is asked for three seconds after the first frame and, loaded
    // in the background, replaces this scene a frame later.
    frames(180);
    EXPECT_EQ(scene(), "LoadingScene");
    EXPECT_TRUE(errors().empty()) << errors().front();
    frame();
    EXPECT_EQ(scene(), "GamePlay");
}

}  // namespace
