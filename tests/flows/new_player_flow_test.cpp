// A whole new player on an empty data folder, pressing only what a finger
// could press: boot, the privacy notice, play, hero 1, mission 1 level 1, a
// won level through the HUD's own end flow, the next level, back to the
// menu, the daily bonus, rewarded videos, hero 2 bought and its speed
// upgraded, and a free-mode level with him.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/Game.h"
#include "app/Options.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiSystem.h"
#include "game/combat/HealthController.h"
#include "game/state/Constants.h"

using namespace cb;
namespace fs = std::filesystem;

namespace {

class NewPlayer : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("cb-new-player-" + std::to_string(::getpid()));
    std::unique_ptr<app::Game> game;

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        app::Options o;
        std::string error;
        ASSERT_TRUE(app::parseOptions({"--headless", "--content", CITYBRAWL_SOURCE_DIR "/content", "--data-dir",
                                       (dir / "data").string()},
                                      o, error))
            << error;
        game = std::make_unique<app::Game>(o);
        ASSERT_EQ(game->setUp(""), 0);
    }
    void TearDown() override {
        game.reset();
        fs::remove_all(dir);
    }

    World& w() { return game->world(); }
    SettingsStore& store() { return SettingsStore::current(); }
    int coins() { return store().getInt("TotalReward", -99999); }
    void run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) game->frame(1.0 / 60);
    }
    // Runs until the scene is the one named, for at most `limit` seconds.
    bool reach(const std::string& scene, double limit = 10) {
        for (int i = 0; i < limit * 60 && w().sceneName() != scene; ++i) game->frame(1.0 / 60);
        run(0.2);
        return w().sceneName() == scene;
    }
    void tap(const std::string& path) {
        GameObject* b = w().findByPath(path);
        ASSERT_NE(b, nullptr) << path;
        ASSERT_TRUE(w().systemOrAdd<UiSystem>().click(*b)) << path << " cannot be tapped";
        run(0.1);
    }
    bool shown(const std::string& path) {
        GameObject* o = w().findByPath(path);
        return o && o->activeInHierarchy();
    }
    // The hero's fists, short of steering him through the crowd: every
    // opponent left takes a deadly blow each second, and the HUD's own end
    // flow takes it from there.
    void winTheLevel() {
        for (int second = 0; second < 60 && !shown("Canvas/levelCompleteScreen"); ++second) {
            for (GameObject* enemy : w().findAllWithTag("Enemy"))
                if (auto* health = enemy->getComponent<HealthController>()) health->HealthDeduct(10000);
            run(1);
        }
        ASSERT_TRUE(shown("Canvas/levelCompleteScreen"))
            << w().sceneName() << " killed " << Constants::enemiesKilled << " of " << Constants::totalEnemies;
    }
    void watchVideo() {
        tap("Canvas/menuBG/VideoBtn");
        run(1.2);  // a video is ready a second after the last one
        tap("Canvas/VideoPanel/Box/WatchBtn");
        run(1);
        tap("Canvas/VideoPanel/Box/CloseBtn");
    }
};

TEST_F(NewPlayer, FromTheFirstBootToASecondHeroInFreeMode) {
    ASSERT_TRUE(reach("MenuScene"));
    ASSERT_TRUE(shown("Canvas/PrivacyPanel"));
    tap("Canvas/PrivacyPanel/Box/AcceptBtn");
    EXPECT_EQ(coins(), 100);
    // The first bonus offers itself; this player leaves it for later.
    tap("Canvas/DailyBonusPanel/Box/CloseBtn");

    tap("Canvas/menuBG/PlayBtn");
    tap("Canvas/PlayerSelectionScreen/1/Select");
    tap("Canvas/ModeScreen/MissionBtn");
    tap("Canvas/MissionSelectionScreen/Mission1");
    tap("Canvas/LevelSelectionScreen/Mission1/Level1");
    ASSERT_TRUE(reach("GamePlay", 5));
    EXPECT_TRUE(w().findByPath("Heroes/Hero1")->activeSelf());
    winTheLevel();
    EXPECT_EQ(store().getInt("currentLevel", 0), 2);
    tap("Canvas/levelCompleteScreen/Box/NextBtn");
    run(1);
    EXPECT_EQ(Constants::selectedLevel, 2);
    winTheLevel();
    EXPECT_EQ(store().getInt("currentLevel", 0), 3);
    tap("Canvas/levelCompleteScreen/Box/MenuBtn");
    ASSERT_TRUE(reach("MenuScene"));
    EXPECT_FALSE(shown("Canvas/PrivacyPanel")) << "asked once only";

    int earned = coins();
    EXPECT_GT(earned, 100) << "the kills paid";
    ASSERT_TRUE(shown("Canvas/DailyBonusPanel"));
    tap("Canvas/DailyBonusPanel/Box/ClaimBtn");
    EXPECT_EQ(coins(), earned + 150);
    tap("Canvas/DailyBonusPanel/Box/CloseBtn");
    int videos = 0;
    while (coins() < 1200 && videos < 10) {
        watchVideo();
        ++videos;
    }
    EXPECT_EQ(coins(), earned + 150 + 200 * videos);

    tap("Canvas/menuBG/PlayBtn");
    tap("Canvas/PlayerSelectionScreen/RightBtn");
    run(0.1);
    tap("Canvas/PlayerSelectionScreen/2/BuyBtn");
    tap("Canvas/PlayerSelectionScreen/Upgrades/Speedbtn");
    tap("Canvas/PlayerSelectionScreen/2/Select");
    tap("Canvas/ModeScreen/FreeBtn");
    ASSERT_TRUE(reach("GamePlay", 5));
    EXPECT_EQ(Constants::selectedCharacter, 1);
    EXPECT_TRUE(w().findByPath("Heroes/Hero2")->activeSelf());
    EXPECT_FALSE(w().findByPath("Heroes/Hero1")->activeSelf());

    EXPECT_EQ(coins(), earned + 150 + 200 * videos - 1000 - 200);
    EXPECT_GE(coins(), 0);
    EXPECT_EQ(store().getInt("P1", 0), 1);
    EXPECT_EQ(store().getInt("P2", 0), 1);
    EXPECT_EQ(store().getInt("P3", 0), 0);
    EXPECT_FLOAT_EQ(store().getFloat("speedcurrentcharchter2", 0), 0.4f);
    EXPECT_EQ(store().getInt("currentLevel", 0), 3);
    EXPECT_EQ(store().getInt("currentMission", 1), 1) << "levels 1 and 2 open no mission";
    EXPECT_EQ(store().getInt("Mode", 0), 1);
    EXPECT_EQ(store().getInt("privacy", 0), 1);
    EXPECT_EQ(store().getInt("dailyreward", 0), 1);
}

}  // namespace
