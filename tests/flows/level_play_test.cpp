// A whole level played headless: a scripted player walks the hero to the
// nearest fighter and punches until it dies; the event log shows the road of
// the blow from the button to the coins.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Game.h"
#include "app/Options.h"
#include "engine/input/InputSystem.h"
#include "engine/look/Camera.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/UiSystem.h"
#include "game/combat/HealthController.h"
#include "tests/support/TempDir.h"

using namespace cb;
namespace fs = std::filesystem;

namespace {

// Plays the level one frame at a time: act() is called before each game.frame() and picks its
// target afresh, so when a fighter dies the next call turns to the nearest one still alive.
// nextPunch starts at 0, which lets the first punch go as soon as a target is in range. The bot
// keeps a reference to the game and must not outlive it.
struct Bot {
    app::Game& game;
    double nextPunch = 0;

    GameObject* nearestEnemy(Vec3 from) {
        GameObject* best = nullptr;
        // Starts farther than any distance in a level; with the strict comparison below, the first
        // fighter found wins a tie.
        float bestD = 1e9f;
        for (GameObject* o : game.world().findAllWithTag("Enemy")) {
            auto* h = o->getComponent<HealthController>();
            // Dead fighters may still carry the tag, so they are passed over here. With nobody
            // left alive the result is null.
            if (!h || h->dead()) continue;
            float d = distance(o->transform().position(), from);
            if (d < bestD) bestD = d, best = o;
        }
        return best;
    }

    // Steers with the joystick axes relative to the camera, and taps the punch
    // button when close.
    void act() {
        World& w = game.world();
        InputSystem& input = w.systemOrAdd<InputSystem>();
        GameObject* hero = w.findWithTag("Player");
        GameObject* target = hero ? nearestEnemy(hero->transform().position()) : nullptr;
        Camera* cam = Camera::main(w);
        // Without a hero, a living enemy or a camera there is nothing to steer by, and the
        // pointers are dereferenced below.
        if (!hero || !target || !cam) return;
        Vec3 to = target->transform().position() - hero->transform().position();
        // Height is dropped, so both the distance and the direction are measured along the ground.
        to.y = 0;
        float dist = to.length();
        Vec3 f = cam->transform().forward();
        f.y = 0;
        // A camera that looks down has a shorter ground vector; normalizing it again keeps the
        // axis values at full strength.
        f = f.normalized();
        Vec3 r = cam->transform().right();
        r.y = 0;
        r = r.normalized();
        Vec3 d = to.normalized();
        float push = dist > 1.3f ? 1.0f : 0.15f;  // close: only turn to face it
        // The direction is split into camera forward and right. A target 5 m straight to the
        // camera's right gives Vertical 0 and Horizontal 1; at 1 m Horizontal is 0.15.
        input.setScriptAxis("Vertical", dot(d, f) * push);
        input.setScriptAxis("Horizontal", dot(d, r) * push);
        double now = w.time().unscaledTime();
        // Punching starts at 2.2 m, before the walk slows at 1.3 m, and at most once in half a
        // second.
        if (dist < 2.2f && now >= nextPunch) {
            if (GameObject* btn = w.findByPath("Canvas/gameplayUI/punchBtn"))
                w.systemOrAdd<UiSystem>().click(*btn);
            nextPunch = now + 0.5;
        }
    }
};

// A file that cannot be opened gives an empty string, so the searches in it fail.
std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(LevelPlay, TheHeroWalksToAFighterAndPunchesItToDeath) {
    cb::test::TempDir dirTmp("cb-level");
    const fs::path& dir = dirTmp.path();
    app::Options o;
    std::string error;
    ASSERT_TRUE(app::parseOptions({"--headless", "--scene", "GamePlay", "--content", CITYBRAWL_SOURCE_DIR "/content",
                                   "--data-dir", (dir / "data").string(), "--events", (dir / "events.jsonl").string(),
                                   "--pref-int", "Mode=2", "--session", "selectedLevel=1", "--seed", "3"},
                                  o, error))
        << error;
    std::string events;
    int totalReward = 0;
    {
        app::Game game(o);
        ASSERT_EQ(game.setUp(""), 0);
        Bot bot{game};
        // 5400 frames of 1/60 s make 90 seconds of play.
        for (int frame = 0; frame < 60 * 90; ++frame) {
            bot.act();
            game.frame(1.0 / 60);
        }
        // Read while the game still exists; the default of -1 makes a missing total fail the check
        // below.
        totalReward = SettingsStore::current().getInt("TotalReward", -1);
    }
    // The block above has destroyed the game by now, so nothing more is added to the log while it
    // is read.
    events = readAll(dir / "events.jsonl");
    auto has = [&](const std::string& s) { return events.find(s) != std::string::npos; };
    EXPECT_TRUE(has("\"text\":\"Punch button Pressed\"")) << "the button";
    EXPECT_TRUE(has("\"param\":\"punchR\"") || has("\"param\":\"punchL\"")) << "the trigger";
    EXPECT_TRUE(has("has hit Enemy")) << "the hit";
    EXPECT_TRUE(has("\"path\":\"HUD/punchsound\",\"action\":\"play\"")) << "the punch sound";
    EXPECT_TRUE(has("\"param\":\"isGettingHit\",\"value\":true")) << "the hit reaction";
    EXPECT_TRUE(has("\"param\":\"isDead\",\"value\":true")) << "a death";
    EXPECT_TRUE(has("\"type\":\"store\",\"key\":\"TotalReward\"")) << "the coins";
    EXPECT_GT(totalReward, 100);
    // The text begins in the middle of a path, so the bar of whichever fighter died will match.
    EXPECT_TRUE(has("HealthBarRoot/Bar\",\"value\":false")) << "the dead fighter's bar hidden";
}
