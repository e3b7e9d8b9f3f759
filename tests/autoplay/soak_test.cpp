// Thirty minutes of game time in free mode: the bot plays while a second
// hand taps pause, resume and restart at random moments. No callback fails,
// no position becomes NaN, and memory stays flat.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/Game.h"
#include "app/Options.h"
#include "engine/core/GameObject.h"
#include "engine/core/ProcessMemory.h"
#include "engine/ui/UiSystem.h"
#include "tests/support/TempDir.h"

using namespace cb;
namespace fs = std::filesystem;

namespace {

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The engine's line for a callback that threw: TYPE on "PATH", WHAT: MESSAGE.
bool failedCallback(const std::string& line) {
    return line.find(" on \"") != std::string::npos &&
           (line.find("\", on") != std::string::npos || line.find("\", routine:") != std::string::npos);
}

// Half an hour of play. Under AddressSanitizer, where every frame costs many
// times more and the resident size is not judged (below), ten minutes are
// enough to meet every kind of moment the longer run does.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kGameSeconds = 10 * 60;
#else
constexpr double kGameSeconds = 30 * 60;
#endif

}  // namespace

TEST(Soak, HalfAnHourOfFreeModeWithRandomPauseResumeAndRestartTaps) {
    cb::test::TempDir dirTmp("cb-soak");
    const fs::path& dir = dirTmp.path();
    app::Options o;
    std::string error;
    ASSERT_TRUE(app::parseOptions({"--headless", "--scene", "GamePlay", "--content", CITYBRAWL_SOURCE_DIR "/content",
                                   "--data-dir", (dir / "data").string(), "--pref-int", "Mode=1", "--seed", "5",
                                   "--autoplay"},
                                  o, error))
        << error;
    std::vector<std::string> failed;
    int nanFrames = 0, taps = 0, restarts = 0;
    long rssAtWarmUp = 0, rssAtEnd = 0;
    {
        app::Game game(o);
        ASSERT_EQ(game.setUp(""), 0);
        World& w = game.world();
        w.log().addListener([&](LogLevel, const std::string& text) {
            if (failedCallback(text) && failed.size() < 20) failed.push_back(text);
        });
        std::mt19937 hand(11);
        const char* controls[] = {"Canvas/gameplayUI/PauseBtn", "Canvas/pauseScreen/Box/ResumeBtn",
                                  "Canvas/pauseScreen/Box/RestartBtn"};
        const double dt = 1.0 / 60;
        double gameSeconds = 0, nextTap = 20;
        long long frame = 0;
        while (gameSeconds < kGameSeconds && frame < 60LL * 60 * 60) {
            if (w.time().unscaledTime() >= nextTap) {
                const char* path = controls[std::uniform_int_distribution<int>(0, 2)(hand)];
                if (GameObject* b = w.findByPath(path); b && b->activeInHierarchy() && w.systemOrAdd<UiSystem>().click(*b)) {
                    ++taps;
                    restarts += std::string(path).find("Restart") != std::string::npos;
                }
                nextTap = w.time().unscaledTime() + std::uniform_real_distribution<double>(2, 40)(hand);
            }
            double before = w.time().time();
            game.frame(dt);
            gameSeconds += std::max(0.0, w.time().time() - before);
            if (++frame % 60 == 0) {
                bool bad = false;
                for (const char* tag : {"Player", "Enemy", "Car"})
                    for (GameObject* g : w.findAllWithTag(tag)) bad |= !finite(g->transform().position());
                nanFrames += bad;
            }
            if (!rssAtWarmUp && gameSeconds >= 5 * 60) rssAtWarmUp = residentKb();
        }
        rssAtEnd = residentKb();
        EXPECT_GE(gameSeconds, kGameSeconds) << "the game stood paused too long";
    }
    for (auto& f : failed) ADD_FAILURE() << "failed callback: " << f;
    EXPECT_EQ(nanFrames, 0);
    EXPECT_GT(taps, 5) << "the random hand should have tapped something";
    // Flat: what the level holds after five minutes is what it holds after thirty.
    // Under AddressSanitizer freed memory waits in its quarantine (up to 256 MB),
    // so the resident size says nothing there; its leak check covers that build.
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(rssAtEnd - rssAtWarmUp, 32 * 1024) << "from " << rssAtWarmUp << " kB to " << rssAtEnd << " kB";
#else
    (void)rssAtWarmUp;
    (void)rssAtEnd;
#endif
    RecordProperty("restarts", restarts);
}
