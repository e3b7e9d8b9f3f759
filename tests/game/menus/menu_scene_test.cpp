// The menu scene the game ships: its mode, level and story screens are bound
// to these components, and their buttons hold lock and highlight in the
// slots each list expects.
#include "engine/audio/AudioSystem.h"
#include "engine/data/SceneFiles.h"
#include "engine/ui/Button.h"
#include "game/state/Constants.h"
#include "tests/game/loading/SceneWorld.h"

namespace {

class MenuScene : public screentest::SceneWorld {
protected:
    void SetUp() override {
        cb::AudioSystem::setDefaultOptions({true, ""});
        SceneWorld::SetUp();
        std::string content = std::string(CITYBRAWL_SOURCE_DIR) + "/content";
        world().setContentDir(content);
        world().setSceneSource(std::make_shared<cb::JsonSceneSource>(content));
        std::string error;
        ASSERT_TRUE(world().loadSceneNow("MenuScene", error)) << error;
        frame();
    }
    cb::GameObject& object(const std::string& path) {
        cb::GameObject* o = world().findByPath(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    // Presses a button of the scene: its click actions, as bound in the file.
    void click(const std::string& path) {
        cb::Button* b = object(path).getComponent<cb::Button>();
        ASSERT_NE(b, nullptr) << path;
        ASSERT_TRUE(b->acceptsTouches()) << path << " takes no touches";
        world().call(b->onClick);
    }
    bool open(const std::string& path) {
        cb::GameObject& b = object(path);
        return b.getComponent<cb::Button>()->interactable && !b.findChild("Lock")->activeSelf();
    }
    bool highlighted(const std::string& path) { return object(path).findChild("Highlight")->activeSelf(); }
};

TEST_F(MenuScene, MissionsOpenOnAFreshInstallAtLevelOne) {
    click("Canvas/Backdrop/ModeScreen/MissionBtn");
    frame();
    EXPECT_EQ(store.getInt("Mode", 0), 2);
    EXPECT_FALSE(object("Canvas/Backdrop/ModeScreen").activeSelf());
    const std::string levels = "Canvas/Backdrop/LevelScreen/Level";
    EXPECT_TRUE(open(levels + "1"));
    EXPECT_TRUE(highlighted(levels + "1"));
    for (int n = 2; n <= 20; ++n) {
        EXPECT_FALSE(open(levels + std::to_string(n))) << n;
        EXPECT_FALSE(highlighted(levels + std::to_string(n))) << n;
    }
    click(levels + "1");
    frame();
    EXPECT_EQ(Constants::selectedLevel, 1);
    EXPECT_EQ(world().sceneName(), "LoadingScene");
    EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(MenuScene, StoryShowsItsOpenChaptersAndGoesBack) {
    store.setInt("unlocklevels1", 2);
    click("Canvas/Backdrop/ModeScreen/StoryBtn");
    frame();
    EXPECT_EQ(store.getInt("Mode", 0), 3);
    const std::string story = "Canvas/Backdrop/StoryScreen/Story";
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(open(story + std::to_string(n)), n <= 3) << n;
        EXPECT_EQ(highlighted(story + std::to_string(n)), n == 3) << n;
    }
    click("Canvas/Backdrop/StoryScreen/BackBtn");
    EXPECT_TRUE(object("Canvas/Backdrop/ModeScreen").activeSelf());
    EXPECT_FALSE(object("Canvas/Backdrop/StoryScreen").activeSelf());
    click("Canvas/Backdrop/ModeScreen/FreeBtn");
    frame();
    EXPECT_EQ(store.getInt("Mode", 0), 1);
    EXPECT_EQ(world().sceneName(), "LoadingScene");
    EXPECT_TRUE(errors().empty()) << errors().front();
}

}  // namespace
