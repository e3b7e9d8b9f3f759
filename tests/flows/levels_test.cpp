// The shipped levels as a player meets them: the hero waits out the briefing
// where he was put, traffic keeps to the roads, every opponent comes for him
// once the briefing ends, difficulty rises level by level, and a hero who
// outlasts the clock sees the time-up panel.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/ContentReferences.h"
#include "engine/core/Math.h"
#include "game/combat/HealthController.h"
#include "game/hud/Hudscript.h"
#include "game/opponents/AnimalAI.h"
#include "game/opponents/EnemyAI.h"
#include "tests/flows/LevelRun.h"
#include "tests/support/TempDir.h"

using flows::LevelRun;

namespace {

// The mode and level number that a LevelRun is started with.
struct Level {
    int mode, level;
};

// Gives 25 entries, mode 2 first and then mode 3, each in rising order. The difficulty test
// compares neighbours, so the order matters.
std::vector<Level> timedLevels() {
    std::vector<Level> out;
    for (int n = 1; n <= 20; ++n) out.push_back({2, n});
    for (int n = 1; n <= 5; ++n) out.push_back({3, n});
    return out;
}

// The city's roads: centre lines every 40 m from -80 to 80 along both axes,
// 12 m wide.
bool onRoad(cb::Vec3 p) {
    // Half the road's width is 6 m, and 0.5 m is allowed on top. With the line at 40, a coordinate
    // of 46.4 is near and 47 is not.
    auto near = [](float c) {
        for (float r : {-80.f, -40.f, 0.f, 40.f, 80.f})
            if (std::abs(c - r) <= 6.5f) return true;
        return false;
    };
    // Being near a line on one axis is enough: (46, 20) is on a road, (20, 20) lies inside a
    // block.
    return near(p.x) || near(p.z);
}

// Animals are asked first; whatever has no AnimalAI must have an EnemyAI, since that pointer is
// used unchecked.
bool alert(cb::GameObject& o) {
    if (auto* a = o.getComponent<AnimalAI>()) return a->isAlert;
    return o.getComponent<EnemyAI>()->isAlert;
}

}  // namespace

TEST(Levels, TheHeroWaitsOutTheBriefingWhereHeWasPutAndTrafficKeepsToTheRoads) {
    std::vector<Level> levels = timedLevels();
    // Mode 1 is not in the timed list, so it is added for this test only.
    levels.push_back({1, 1});
    for (const Level& l : levels) {
        LevelRun run(l.mode, l.level);
        ASSERT_TRUE(run.ok());
        SCOPED_TRACE(run.label());
        run.frame();
        // Taken after one frame has run, so the start is where the level has put the hero.
        const cb::Vec3 start = run.hero()->transform().position();
        EXPECT_FALSE(onRoad(start)) << "the hero starts off the road";
        int samples = 0, offRoad = 0;
        const double end = run.briefingEnd();
        for (int i = 0; run.now() < end - 0.1; ++i) {
            run.frame();
            // Cars are sampled on every fifteenth frame, the first included. The skip comes after
            // run.frame(), so the game still advances on the others.
            if (i % 15) continue;
            for (cb::GameObject* car : run.cars()) {
                ++samples;
                if (!onRoad(car->transform().position())) ++offRoad;
            }
        }
        const cb::Vec3 at = run.hero()->transform().position();
        EXPECT_LT(cb::distance(at, start), 0.5f) << "moved to " << at.x << ", " << at.y << ", " << at.z;
        // With no cars or no briefing the count of cars off the road would be 0 as well, and the
        // next check would prove nothing.
        EXPECT_GT(samples, 0);
        EXPECT_EQ(offRoad, 0) << "of " << samples << " car positions";
    }
}

TEST(Levels, EveryOpponentComesForTheHeroWithinAFewSecondsOfTheBriefing) {
    for (const Level& l : timedLevels()) {
        LevelRun run(l.mode, l.level);
        ASSERT_TRUE(run.ok());
        SCOPED_TRACE(run.label());
        run.frame();
        // Three seconds of grace after the briefing for the opponents to notice the hero.
        run.runUntil(run.briefingEnd() + 3);
        int idle = 0;
        for (cb::GameObject* o : run.opponents())
            if (!o->getComponent<HealthController>()->dead() && !alert(*o)) ++idle;
        EXPECT_EQ(idle, 0) << "of " << run.opponents().size() << " opponents have not noticed the hero";
    }
}

TEST(Levels, DifficultyRisesSmoothlyFromEachLevelToTheNext) {
    // Opponent health to deal per second in which the hero can move.
    struct Figure {
        double pace;
        int mode;
    };
    std::vector<Figure> figures;
    for (const Level& l : timedLevels()) {
        LevelRun run(l.mode, l.level);
        ASSERT_TRUE(run.ok());
        run.frame();
        double health = 0;
        // Summed after a single frame, before any fighting can lower it.
        for (cb::GameObject* o : run.opponents()) health += o->getComponent<HealthController>()->power;
        auto* hud = scene::findInScene<Hudscript>(run.world());
        // The clock's total less the briefing, with one frame given back. A total of 100 s and a
        // briefing end of 20 s leave about 80.02 s; 400 health then makes a pace of about 5.
        const double playable = hud->totalTime - (run.briefingEnd() - 1.0 / 60);
        figures.push_back({health / playable, l.mode});
    }
    for (std::size_t i = 1; i < figures.size(); ++i) {
        // The first level of mode 3 follows the last of mode 2 in the list, and that pair is not
        // compared.
        if (figures[i].mode != figures[i - 1].mode) continue;
        SCOPED_TRACE("level " + std::to_string(i + 1) + " of the list");
        // A pace going from 5 to 5.5 is a rise of 1.1 and passes; an equal pace, or 5 to 6.25,
        // fails, as both limits are strict.
        const double rise = figures[i].pace / figures[i - 1].pace;
        EXPECT_GT(rise, 1.0) << "no easier than the level before";
        EXPECT_LT(rise, 1.25) << "no jump from the level before";
    }
}

TEST(Levels, AHeroWhoOutlastsTheClockSeesTheTimeUpPanel) {
    LevelRun run(2, 1);
    ASSERT_TRUE(run.ok());
    run.frame();
    auto* hud = scene::findInScene<Hudscript>(run.world());
    // Nobody comes: the opponents stay where they stand all level.
    for (cb::GameObject* o : run.opponents()) o->setActive(false);
    auto& health = *run.hero()->getComponent<HealthController>();
    health.power = health.startingHealth() * 0.2f;  // worn down, but more than a sliver left
    // Six seconds past the clock's total leave time for the panel to open.
    run.runUntil(hud->totalTime + 6);
    // The hero must still be alive, or the level could have ended by his death and not by the
    // clock.
    EXPECT_GT(health.power, 0);
    EXPECT_TRUE(hud->timesUpScreen->activeSelf());
    EXPECT_FALSE(hud->levelFailedScreen->activeSelf());
}

TEST(Levels, TheShippedContentLeavesNoReferenceTheCodeNeedsEmpty) {
    const auto empty = cb::app::emptyRequiredReferences(CITYBRAWL_SOURCE_DIR "/content");
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(empty.empty()) << empty.front();
}

TEST(Levels, TheLevelTableInTheDocsIsWhatTheGeneratorWrites) {
    // A failing shell command means there is no python3 to run the generator, so the test is
    // skipped, not failed.
    if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    namespace fs = std::filesystem;
    cb::test::TempDir outTmp("cb-levels-doc");
    const fs::path& out = outTmp.path();
    fs::create_directories(out / "content");
    // Both output folders point into the temporary folder, which keeps the generator from writing
    // over the shipped content and docs. The quotes hold a path with spaces together.
    std::string cmd = "CITYBRAWL_CONTENT_OUT='" + (out / "content").string() + "' CITYBRAWL_DOCS_OUT='" +
                      out.string() + "' python3 " CITYBRAWL_SOURCE_DIR "/tools/gen_content.py";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto read = [](const fs::path& p) {
        // Binary mode leaves line endings alone, so the comparison is byte for byte.
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    const std::string written = read(out / "levels.md");
    // Two unreadable files would both read as empty and compare equal; finding a known row first
    // rules that out.
    EXPECT_NE(written.find("| Mission20 |"), std::string::npos);
    EXPECT_EQ(written, read(CITYBRAWL_SOURCE_DIR "/docs/levels.md")) << "run tools/gen_content.py and commit";
}
