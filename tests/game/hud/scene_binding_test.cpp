// The level scene the game ships binds to the level and HUD components: every
// field it sets and every button method it names exists under that name.
#include <gtest/gtest.h>

#include "engine/core/Registry.h"
#include "engine/data/SceneFiles.h"

namespace {

TEST(SceneBinding, TheShippedLevelSceneLoads) {
    cb::JsonSceneSource source(std::string(CITYBRAWL_SOURCE_DIR) + "/content");
    std::string error;
    EXPECT_TRUE(source.parse("GamePlay", error)) << error;
}

TEST(SceneBinding, EveryButtonOfTheHudCanBeCalledByName) {
    // Bound by the level scene's buttons, or called by name by other components.
    const char* methods[] = {"OnPunchPress",  "OnKickPressed",     "RollPressed",     "Rollrelease",
                             "OnSpecialAttackPressed", "UpdateScore", "Paused",       "OnResumePressed",
                             "camerainvoker", "OnRestartPressed", "OnMenuPressed",   "OnNextPressed",
                             "Settings",      "closeSettingpanel", "Music",           "Sound",
                             "OnRateUs",      "MoreApps",          "OnLiftingPressed", "OnThrowPressed",
                             "ShowVideoAd",   "LevelComplete",     "LevelFailed",     "TimesUp"};
    const cb::ComponentInfo* hud = cb::Registry::instance().find("Hudscript");
    ASSERT_NE(hud, nullptr);
    for (const char* m : methods) EXPECT_NE(hud->method(m), nullptr) << m;
    const cb::ComponentInfo* spawner = cb::Registry::instance().find("LevelSpawner");
    ASSERT_NE(spawner, nullptr);
    for (const char* m : {"playerspawn", "gangsterspawn", "dogs"}) EXPECT_NE(spawner->method(m), nullptr) << m;
}

}  // namespace
