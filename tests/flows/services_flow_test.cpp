// The advertising facade over a whole run with the shipped content: boot,
// menu, loading screen, a level and its end, and the loading screen again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/Options.h"
#include "engine/ui/UiSystem.h"
#include "game/services/um_AdsController.h"
#include "tests/support/TempDir.h"

using namespace cb;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty list, not an error, so a run that left no event log
// shows up further down as zero loading visits.
std::vector<std::string> lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Each part is a plain substring looked for anywhere in the line, in no particular order. Fields
// joined in one part must therefore stand side by side in the log, while fields given as separate
// parts may have others between them.
bool has(const std::string& line, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
        if (line.find(p) == std::string::npos) return false;
    return true;
}

}  // namespace

TEST(ServicesFlow, OneFacadeAndOneBannerForTheWholeRunAndAnInterstitialAtEachLoadingScreen) {
    cb::test::TempDir dirTmp("cb-services-flow");
    const fs::path& dir = dirTmp.path();
    app::Options o;
    std::string error;
    ASSERT_TRUE(app::parseOptions({"--headless", "--content", CITYBRAWL_SOURCE_DIR "/content", "--data-dir",
                                   (dir / "data").string(), "--events", (dir / "events.jsonl").string()},
                                  o, error))
        << error;
    // Kept outside the game's block so that the snapshots outlive the world they were taken from.
    std::vector<std::string> facadesPerScene;
    {
        // The block ends the game's life before the event file is read, so the counts below are
        // made on the log of a finished run.
        app::Game game(o);
        ASSERT_EQ(game.setUp(""), 0);
        World& w = game.world();
        auto run = [&](double seconds) {
            // Adding 0.5 before the cast rounds to the nearest frame: 0.1 s is 6 frames and 2.5 s
            // is 150. A bare cast would lose a frame whenever the product came out just under a
            // whole number.
            for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) game.frame(1.0 / 60);
        };
        // A snapshot pairs the scene with its number of facades, as in "MenuScene:1", so a facade
        // doubled or lost by a scene change is reported with the scene where it happened.
        auto facades = [&] {
            facadesPerScene.push_back(w.sceneName() + ":" +
                                      std::to_string(w.findObjectsOfType<um_AdsController>().size()));
        };
        // A failed ASSERT here returns from the lambda, not from the test: the missing button is
        // never dereferenced, the test is marked failed, and the run goes on to the next click.
        auto click = [&](const char* path) {
            GameObject* b = w.findByPath(path);
            ASSERT_NE(b, nullptr) << path;
            EXPECT_TRUE(w.systemOrAdd<UiSystem>().click(*b)) << path;
        };
        run(1);
        facades();
        run(2.5);
        ASSERT_EQ(w.sceneName(), "MenuScene");
        facades();
        // The menu's share and reminder buttons, on the mode screen.
        click("Canvas/PrivacyPanel/Box/AcceptBtn");
        run(0.1);
        click("Canvas/DailyBonusPanel/Box/CloseBtn");  // the first bonus, offered over the menu
        click("Canvas/menuBG/PlayBtn");
        run(0.1);
        click("Canvas/PlayerSelectionScreen/1/Select");
        run(0.1);
        click("Canvas/ModeScreen/ShareBtn");
        click("Canvas/ModeScreen/RemindBtn");
        click("Canvas/ModeScreen/MissionBtn");
        run(0.1);
        click("Canvas/MissionSelectionScreen/Mission1");
        run(0.4);
        click("Canvas/LevelSelectionScreen/Mission1/Level1");
        run(1);
        ASSERT_EQ(w.sceneName(), "LoadingScene");
        facades();
        run(3);
        ASSERT_EQ(w.sceneName(), "GamePlay");
        facades();
        GameObject* hud = w.find("HUD");
        ASSERT_NE(hud, nullptr);
        // The loss is called by name on the HUD, so no fight has to be played out to reach the end
        // of the level.
        ASSERT_TRUE(w.call(*hud, "Hudscript", "LevelFailed", {}, &error)) << error;
        run(3);
        ASSERT_TRUE(w.findByPath("Canvas/levelFailedScreen")->activeInHierarchy());
        ASSERT_TRUE(w.call(*hud, "Hudscript", "OnRestartPressed", {}, &error)) << error;
        run(1);
        ASSERT_EQ(w.sceneName(), "LoadingScene");
        facades();
        run(3.5);
        ASSERT_EQ(w.sceneName(), "GamePlay");
        facades();
    }
    EXPECT_EQ(facadesPerScene, (std::vector<std::string>{"StartLoading:1", "MenuScene:1", "LoadingScene:1",
                                                         "GamePlay:1", "LoadingScene:1", "GamePlay:1"}));

    auto events = lines(dir / "events.jsonl");
    int banners = 0, loadingVisits = 0;
    // Both lists get a zero at each LoadingScene line and are counted up at their last entry, so
    // index 0 is the first visit and index 1 the one after the restart.
    std::vector<int> asked, shown;  // per loading-screen visit
    bool failedFlowAd = false;
    for (const auto& l : events) {
        if (has(l, {"\"type\":\"scene\"", "\"name\":\"LoadingScene\""})) {
            ++loadingVisits;
            asked.push_back(0);
            shown.push_back(0);
        }
        // This tally and the next cover the whole run, so they must stand before the continue that
        // skips the lines ahead of the first loading screen.
        if (has(l, {"\"op\":\"create\",\"ad\":\"banner\""})) ++banners;
        if (has(l, {"\"name\":\"adsController\",\"op\":\"ShowVideoThenInterstitial\""})) failedFlowAd = true;
        // Until the first visit both lists are empty, and back() on an empty vector is undefined;
        // this test has to come before the two lines below.
        if (loadingVisits == 0 || has(l, {"\"type\":\"scene\"", "\"name\":\"GamePlay\""})) continue;
        if (has(l, {"\"name\":\"adsController\",\"op\":\"ShowInterstitial\""})) ++asked.back();
        if (has(l, {"\"op\":\"show\",\"ad\":\"interstitial\",", "\"shown\":true"})) ++shown.back();
    }
    int shares = 0, reminders = 0;
    for (const auto& l : events) {
        shares += has(l, {"\"name\":\"share\",\"op\":\"startActivity\"", "\"type\":\"text/plain\"",
                          "\"android.intent.extra.TEXT\":\"https://"});
        reminders += has(l, {"\"name\":\"notifications\",\"op\":\"send\"", "\"delay\":16000"});
    }
    EXPECT_EQ(shares, 1);
    EXPECT_EQ(reminders, 1);
    EXPECT_EQ(banners, 1) << "one banner, asked for when the facade first ran";
    // Fatal on purpose: shown[1] is indexed below and would read past the end with fewer than two
    // visits.
    ASSERT_EQ(loadingVisits, 2);
    EXPECT_EQ(asked, (std::vector<int>{1, 1})) << "each loading screen asks once";
    EXPECT_EQ(shown[1], 1) << "the second visit shows the interstitial loaded since the first";
    EXPECT_TRUE(failedFlowAd) << "the lost level's flow asked the facade";
}
