// Whole headless runs through the app: options, store, script, event log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/Game.h"
#include "app/Options.h"
#include "engine/core/Registry.h"
#include "engine/store/SettingsStore.h"
#include "game/state/Constants.h"
#include "tests/support/TempDir.h"

using namespace cb;
namespace fs = std::filesystem;

namespace {

// Does a little of everything the event log records, at random moments.
class TestTicker : public Component {
public:
    // Multiplies the random wait between ticks.
    float period = 1;
    // The object switched on and off by each tick. The scene has to set it, because Tick() uses it
    // without a check.
    Ref<GameObject> target;
    void onStart() override { startRoutine(Tick()); }
    // Never finishes by itself: each turn waits first and then acts, so nothing is logged at the
    // very start. The wait is drawn from the game's random numbers, which ties the times of the
    // ticks to the seed.
    Routine Tick() {
        for (int i = 0;; ++i) {
            co_await seconds(period * random().range(1, 4));
            log().info("tick " + std::to_string(i) + " level " + std::to_string(Constants::selectedLevel));
            // Flips the target's state, so each tick leaves an "active" event whichever way it
            // stood.
            target->setActive(!target->activeSelf());
            SettingsStore::current().setInt("ticks", i);
        }
    }
    // Called by name from the test script, as is Resume(); the change of time scale shows up in
    // the event log.
    void Pause() { world().setTimeScale(0); }
    void Resume() { world().setTimeScale(1); }
};
// The quoted names are the ones scenes and scripts use, so renaming one here means changing the
// fixtures and scripts too.
REGISTER_COMPONENT(TestTicker, fields(&TestTicker::period, "period", &TestTicker::target, "target"),
                   methods(&TestTicker::Pause, "Pause", &TestTicker::Resume, "Resume"));

// Registered with no fields or methods, so a scene can hold it but has nothing to set on it.
class TestCounter : public Component {
public:
    int frames = 0;
    void onUpdate() override { ++frames; }
};
REGISTER_COMPONENT(TestCounter);

// What is left of a finished run. The folder at dir exists only as long as some copy of the result
// holds tmp, so keep the result while reading files from it.
struct RunResult {
    std::shared_ptr<test::TempDir> tmp;  // the run's folder, removed with the last copy
    fs::path dir;
    std::string events;
    int code = 0;
};

// Plays one game from options to exit code in a folder of its own. The script is written first,
// then the options are parsed, the game is set up and run, and the log is read back last.
RunResult run(const std::string& name, std::vector<std::string> extra, const std::string& script = "") {
    RunResult r;
    r.tmp = std::make_shared<test::TempDir>("cb-flows-" + name);
    r.dir = r.tmp->path();
    std::vector<std::string> args = {"--headless", "--content", CITYBRAWL_SOURCE_DIR "/tests/flows/fixtures",
                                     "--data-dir", (r.dir / "data").string(), "--events", (r.dir / "events.jsonl").string()};
    if (!script.empty()) {
        // The unnamed stream closes at the end of this statement, so the script is complete on
        // disk before the game opens it.
        std::ofstream(r.dir / "script.jsonl") << script;
        args.push_back("--script");
        args.push_back((r.dir / "script.jsonl").string());
    }
    args.insert(args.end(), extra.begin(), extra.end());
    app::Options o;
    std::string error;
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is recorded here
    // and the run goes on.
    EXPECT_TRUE(app::parseOptions(args, o, error)) << error;
    {
        app::Game game(o);
        r.code = game.setUp("");
        // A refused set-up skips the run and its exit code is kept; otherwise the code is that of
        // the run itself.
        if (r.code == 0) r.code = game.runHeadless();
    }
    // Opened once the game is destroyed. If no log was written, events stays empty.
    std::ifstream in(r.dir / "events.jsonl");
    std::stringstream ss;
    ss << in.rdbuf();
    r.events = ss.str();
    return r;
}

}  // namespace

TEST(Runner, SameSeedPrefsSessionAndScriptGiveTheSameEventLogByteForByte) {
    // Pauses the ticker at 2 and resumes it at 3.5, so the compared logs also cover a change of
    // time scale.
    const std::string script =
        "{\"rt\": 2, \"call\": {\"path\": \"Ticker\", \"component\": \"TestTicker\", \"method\": \"Pause\"}}\n"
        "{\"rt\": 3.5, \"call\": {\"path\": \"Ticker\", \"component\": \"TestTicker\", \"method\": \"Resume\"}}\n";
    std::vector<std::string> args = {"--scene", "Ticker", "--seed", "42", "--seconds", "8", "--pref-int", "Mode=2",
                                     "--session", "selectedLevel=7"};
    // The two runs use different folders, so a folder's path appearing in the log would break the
    // equality too.
    RunResult a = run("a", args, script);
    RunResult b = run("b", args, script);
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.events, b.events);
    EXPECT_NE(a.events.find("\"type\":\"scene\",\"name\":\"Ticker\""), std::string::npos);
    EXPECT_NE(a.events.find("\"type\":\"store\",\"key\":\"Mode\",\"value\":2"), std::string::npos);
    EXPECT_NE(a.events.find("level 7"), std::string::npos) << "session fields are set before the scene";
    EXPECT_NE(a.events.find("\"type\":\"timescale\",\"value\":0"), std::string::npos);
    EXPECT_NE(a.events.find("\"type\":\"active\",\"path\":\"Lamp\""), std::string::npos);

    RunResult c = run("c", {"--scene", "Ticker", "--seed", "43", "--seconds", "8"}, script);
    EXPECT_NE(a.events, c.events) << "the seed changes the run";
}

TEST(Runner, RefusesBadInputWithExitCodeTwoAndWritesNothingToTheStore) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string script;
    };
    // Each case spoils one input: the scene's content, its name, a session field or the script.
    // The misspelt selectedLevle is deliberate.
    const Case cases[] = {
        {"broken scene", {"--scene", "Broken"}, ""},
        {"missing scene", {"--scene", "Nowhere"}, ""},
        {"bad session field", {"--scene", "Ticker", "--session", "selectedLevle=2"}, ""},
        {"bad script", {"--scene", "Ticker"}, "{\"rt\": 1, \"axis\": 3}\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::string> args = k.args;
        // Every case also asks for a stored preference, so there is something to find if a refused
        // run wrote to the store.
        args.insert(args.end(), {"--pref-int", "Mode=1"});
        RunResult r = run(std::string("bad-") + k.name, args, k.script);
        EXPECT_EQ(r.code, 2);
        // The store is opened again from disk after the game is gone; r still holds the folder.
        auto opened = SettingsStore::open(r.dir / "data" / "settings.db");
        EXPECT_FALSE(opened.store.hasKey("Mode")) << "--pref-int is not stored when the run is refused";
    }
}

TEST(Runner, OptionsAreCheckedStrictly) {
    // The rows cover malformed or out-of-range numbers, missing values, an unknown option, options
    // that do not go together and bad window sizes.
    const std::vector<std::vector<std::string>> bad = {
        {"--seconds", "ten"}, {"--frames", "-1"}, {"--frame-time", "0"}, {"--pref-int", "Mode=1.5"},
        {"--pref-float", "x"}, {"--session", "noequals"}, {"--seed"}, {"--bogus"}, {"--at", "3"},
        {"--seconds", "1", "--frames", "2"}, {"--window", "1280"}, {"--window", "10x10"}, {"--window", "axb"},
    };
    for (auto& args : bad) {
        app::Options o;
        std::string error;
        EXPECT_FALSE(app::parseOptions(args, o, error)) << args[0];
        // A refusal must also say why.
        EXPECT_FALSE(error.empty());
    }
}

TEST(Runner, BootMenuLoadingLevelWithTheShippedContent) {
    test::TempDir tmp("cb-flows");
    const fs::path& dir = tmp.path();
    // A first run: the privacy notice, the first bonus offered over the menu
    // and closed, then play, hero 1, missions, mission 1, level 1.
    std::ofstream(dir / "script.jsonl") << "{\"rt\": 3.5, \"click\": \"Canvas/PrivacyPanel/Box/AcceptBtn\"}\n"
                                           "{\"rt\": 3.6, \"click\": \"Canvas/DailyBonusPanel/Box/CloseBtn\"}\n"
                                           "{\"rt\": 3.7, \"click\": \"Canvas/menuBG/PlayBtn\"}\n"
                                           "{\"rt\": 3.9, \"click\": \"Canvas/PlayerSelectionScreen/1/Select\"}\n"
                                           "{\"rt\": 4.1, \"click\": \"Canvas/ModeScreen/MissionBtn\"}\n"
                                           "{\"rt\": 4.3, \"click\": \"Canvas/MissionSelectionScreen/Mission1\"}\n"
                                           "{\"rt\": 5, \"click\": \"Canvas/LevelSelectionScreen/Mission1/Level1\"}\n";
    app::Options o;
    std::string error;
    // The last click comes at 5 and the run lasts 10 seconds, which leaves about five for the
    // loading scene and the level.
    ASSERT_TRUE(app::parseOptions({"--headless", "--content", CITYBRAWL_SOURCE_DIR "/content", "--data-dir",
                                   (dir / "data").string(), "--events", (dir / "events.jsonl").string(), "--script",
                                   (dir / "script.jsonl").string(), "--seconds", "10"},
                                  o, error))
        << error;
    {
        app::Game game(o);
        ASSERT_EQ(game.setUp(""), 0);
        EXPECT_EQ(game.runHeadless(), 0);
        // Checked inside the block, because the world goes away with the game.
        EXPECT_EQ(game.world().sceneName(), "GamePlay");
        EXPECT_EQ(Constants::selectedLevel, 1);
    }
    std::ifstream in(dir / "events.jsonl");
    std::string line, scenes;
    // Collects the scene names in the order they were entered. Adding 8 skips "name": and the
    // opening quote, and the last quote on the line ends the name: with the key at 20 and the last
    // quote at 36, the 8 letters from 28 are GamePlay. This relies on the name being the last
    // string on its line.
    while (std::getline(in, line))
        if (line.find("\"type\":\"scene\"") != std::string::npos)
            scenes += line.substr(line.find("\"name\":") + 8, line.rfind('"') - line.find("\"name\":") - 8) + " ";
    // Each name is followed by a space, the last one too. An extra, missing or repeated scene
    // breaks the match.
    EXPECT_EQ(scenes, "StartLoading MenuScene LoadingScene GamePlay ");
}
