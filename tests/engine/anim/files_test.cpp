// Animation files: what a bad file says, and that figures using one stay
// still without bringing anything down.
#include <filesystem>

#include "AnimTestSupport.h"
#include "engine/anim/AnimationData.h"
#include "engine/data/JsonText.h"

using namespace animtest;

namespace {

// A valid controller file with one spot replaced by `patch`.
std::string controllerWith(const std::string& states, const std::string& transitions,
                           const std::string& params = R"([{"name": "Forward", "type": "float"},
                                                           {"name": "go", "type": "trigger"}])") {
    // "idle" and "run" loop and "hit" does not, so rows can pair clips that may share a blend and
    // clips that may not. The default parameters are one float and one trigger, which lets a row
    // ask for the wrong type without passing its own list. The arguments are pasted in as JSON
    // text, unchecked.
    return R"({"clips": [{"name": "idle", "length": 1, "loop": true}, {"name": "run", "length": 1, "loop": true},
                         {"name": "hit", "length": 0.5}],
               "controller": {"parameters": )" +
           params + R"(, "states": )" + states + R"(, "transitions": )" + transitions + "}}";
}
// Two valid states for the rows whose fault lies in transitions or parameters, so that nothing
// earlier in the file is reported first.
const std::string kStates = R"([{"name": "A", "clip": "idle"}, {"name": "B", "clip": "run"}])";

// Each text is meant to have one fault, since the parser gives back a single error and the row
// expects that one.
TEST(AnimationFiles, BadDataIsReportedWithTheFileThePlaceAndTheProblem) {
    struct Row {
        std::string text;
        std::string expected;  // after "content/anim/bad.json: "
    };
    // Text that is not JSON is placed by line and column counted from 1; well-formed text with bad
    // content by a path of keys and list indexes counted from 0. In the first row column 39 is the
    // closing brace after the stray comma. In the second, where a comma is absent after the first
    // list, column 5 is the closing quote of "x", the end of the unexpected token. "/clips/1/name"
    // is the second clip, and "/" the whole file.
    const Row rows[] = {
        {R"({"clips": [ {"name": "a", "length": 1,} ]})", "malformed JSON at line 1, column 39"},
        {"{\n  \"clips\": []\n  \"x\": 1}", "malformed JSON at line 3, column 5"},
        {R"([1, 2])", "/: an animation file must be an object"},
        {R"({"clip": []})", "/clip: unknown key in an animation file"},
        {R"({"clips": []})", "/: the file has neither clips nor a controller"},
        {R"({"clips": [{"name": "a"}]})", "/clips/0/length: missing"},
        {R"({"clips": [{"name": "a", "length": 0}]})", "/clips/0/length: must be above 0 seconds"},
        {R"({"clips": [{"name": "a", "length": "long"}]})", "/clips/0/length: expected a number"},
        {R"({"clips": [{"name": "a", "length": 1}, {"name": "a", "length": 2}]})",
         "/clips/1/name: a second clip named \"a\""},
        {R"({"clips": [{"name": "a", "length": 1, "loop": 1}]})", "/clips/0/loop: expected true or false"},
        {R"({"clips": [{"name": "a", "length": 1, "tracks": [{"path": "Arm"}]}]})",
         "/clips/0/tracks/0: a track needs \"position\" or \"rotation\" keys"},
        {R"({"clips": [{"name": "a", "length": 1, "tracks": [{"path": "/Arm", "position": [{"time": 0, "value": [0, 0, 0]}]}]}]})",
         "/clips/0/tracks/0/path: \"/Arm\" is not a path of child names"},
        {R"({"clips": [{"name": "a", "length": 1, "tracks": [{"path": "Arm", "position": [{"time": 0.5, "value": [0, 0, 0]}, {"time": 0.5, "value": [1, 0, 0]}]}]}]})",
         "/clips/0/tracks/0/position/1/time: key times must increase"},
        {R"({"clips": [{"name": "a", "length": 1, "tracks": [{"path": "Arm", "rotation": [{"time": 0, "value": [0, 90]}]}]}]})",
         "/clips/0/tracks/0/rotation/0/value: expected three numbers [x, y, z]"},
        {R"({"clips": [{"name": "a", "length": 1, "tracks": [{"path": "Arm", "interpolation": "cubic", "rotation": [{"time": 0, "value": [0, 0, 0]}]}]}]})",
         "/clips/0/tracks/0/interpolation: expected \"linear\" or \"smooth\""},
        {R"({"clips": [{"name": "a", "length": 1, "events": [{"time": 1.5, "method": "Hit"}]}]})",
         "/clips/0/events/0/time: outside the clip"},
        {R"({"clips": [{"name": "a", "length": 1, "events": [{"time": 0.5}]}]})", "/clips/0/events/0/method: missing"},
        {R"({"clips": [{"name": "a", "length": 1, "rootMotion": {"speed": 2}}]})",
         "/clips/0/rootMotion/speed: unknown key in root motion"},
        {controllerWith(R"([])", R"([])"), "/controller/states: a controller needs at least one state"},
        {controllerWith(R"([{"name": "A", "clip": "walk"}])", R"([])"),
         "/controller/states/0/clip: no clip named \"walk\" in this file"},
        {controllerWith(R"([{"name": "A", "clip": "idle"}, {"name": "A", "clip": "run"}])", R"([])"),
         "/controller/states/1/name: a second state named \"A\""},
        {controllerWith(R"([{"name": "A", "blend": {"parameter": "go", "motions": [{"clip": "idle", "threshold": 0}]}}])", R"([])"),
         "/controller/states/0/blend/parameter: \"go\" is not a float parameter"},
        {controllerWith(R"([{"name": "A", "blend": {"parameter": "Forward", "motions": [{"clip": "idle", "threshold": 1}, {"clip": "run", "threshold": 0}]}}])", R"([])"),
         "/controller/states/0/blend/motions/1/threshold: thresholds must increase"},
        {controllerWith(R"([{"name": "A", "blend": {"parameter": "Forward", "motions": [{"clip": "idle", "threshold": 0}, {"clip": "hit", "threshold": 1}]}}])", R"([])"),
         "/controller/states/0/blend/motions/1/clip: the clips of a blend must all loop or all not loop"},
        {controllerWith(kStates, R"([{"from": "A", "to": "C", "exitTime": 1}])"),
         "/controller/transitions/0/to: no state named \"C\""},
        {controllerWith(kStates, R"([{"from": "Any", "to": "B", "exitTime": 1}])"),
         "/controller/transitions/0/from: no state named \"Any\" (or \"any\")"},
        {controllerWith(kStates, R"([{"from": "A", "to": "B"}])"),
         "/controller/transitions/0: a transition needs conditions or an exit time"},
        {controllerWith(kStates, R"([{"from": "A", "to": "B", "conditions": [{"parameter": "Forward", "mode": "true"}]}])"),
         "/controller/transitions/0/conditions/0/mode: \"true\" needs a bool parameter; \"Forward\" is a float"},
        {controllerWith(kStates, R"([{"from": "A", "to": "B", "conditions": [{"parameter": "Forward", "mode": "greater"}]}])"),
         "/controller/transitions/0/conditions/0/threshold: missing"},
        {controllerWith(kStates, R"([{"from": "A", "to": "B", "conditions": [{"parameter": "go", "mode": "trigger", "threshold": 1}]}])"),
         "/controller/transitions/0/conditions/0/threshold: only \"greater\" and \"less\" take a threshold"},
        {controllerWith(kStates, R"([{"from": "A", "to": "B", "conditions": [{"parameter": "Speed", "mode": "less", "threshold": 1}]}])"),
         "/controller/transitions/0/conditions/0/parameter: no parameter named \"Speed\""},
        {controllerWith(kStates, R"([{"from": "A", "to": "B", "conditions": [{"parameter": "go", "mode": "fired"}]}])"),
         "/controller/transitions/0/conditions/0/mode: expected \"greater\", \"less\", \"true\", \"false\" or \"trigger\""},
        {controllerWith(kStates, R"([{"from": "A", "to": "B", "offset": 2, "exitTime": 1}])"),
         "/controller/transitions/0/offset: must lie from 0 to 1"},
        {controllerWith(kStates, R"([])", R"([{"name": "go", "type": "trigger", "default": true}])"),
         "/controller/parameters/0/default: a trigger has no default"},
        {controllerWith(kStates, R"([])", R"([{"name": "go", "type": "int"}])"),
         "/controller/parameters/0/type: expected \"float\", \"bool\" or \"trigger\""},
    };
    for (const Row& r : rows) {
        std::string error;
        // The text is passed in directly; the name and path serve the messages, so no bad.json
        // need exist.
        auto file = parseAnimationFile(r.text, "bad", "content/anim/bad.json", error);
        EXPECT_EQ(file, nullptr) << r.expected;
        // Compares only the start, so a message may go on after the expected words, as those for
        // malformed JSON do with the parser's own detail.
        EXPECT_EQ(error.rfind("content/anim/bad.json: " + r.expected, 0), 0u) << "got: " << error;
    }
}

TEST(AnimationFiles, TheFixturesParse) {
    // The files that must load, "clipsonly" among them: having no controller is no fault in the
    // file itself. "broken" is left out because other tests need it to fail.
    for (const char* name : {"fighter", "switches", "timing", "events", "motion", "pose", "relative", "dog", "clipsonly", "turns"}) {
        std::string error;
        EXPECT_NE(loadAnimationFile(CITYBRAWL_SOURCE_DIR "/tests/engine/anim/fixtures", name, error), nullptr) << error;
    }
}

TEST(AnimationFiles, OverflowingNumbersAndDeepNestingAreRefusedWithThePlace) {
    // Taken from the parser's own constant, so the rows and the expected columns follow when the
    // limit changes.
    const int limit = cb::jsontext::kMaxJsonDepth;
    // Gives balanced brackets, as 3 gives [[[]]], so the text is well-formed and its depth is the
    // only thing to refuse.
    auto nested = [](int lists) { return std::string(lists, '[') + std::string(lists, ']'); };
    const std::string tooDeep = "lists and objects nest more than " + std::to_string(limit) + " deep";
    struct Row {
        std::string name;
        std::string text;
        std::string expected;  // after "content/anim/bad.json: "
    };
    // Its length fixes the expected columns: a value put right after it starts at column 36.
    const std::string clip = R"({"clips": [{"name": "a", "length": )";  // 35 characters
    // 1e999 is beyond the largest double, about 1.8e308, and the column given is where the number
    // starts, its minus sign included. For nesting, the outer object counts as one level, so limit
    // - 1 lists inside it just fit and the parser gets as far as the content. One list more is
    // refused at its bracket: the object's opening takes 7 characters, so the lists start at
    // column 8 and the one too many is at 8 + limit - 1. With bare lists it is simply bracket
    // limit + 1. The deepest row shows that the parser stops at the limit instead of following 100
    // 000 levels, which could exhaust the stack of a recursive one.
    const Row rows[] = {
        {"length too large", clip + "1e999}]}", "line 1, column 36: the number 1e999 is too large"},
        {"time too large below zero", "{\"clips\": [{\"name\": \"a\", \"length\": 1,\n \"events\": [{\"time\": -1e999}]}]}",
         "line 2, column 22: the number -1e999 is too large"},
        {"in a key's value", clip + R"(1, "tracks": [{"path": "A", "position": [{"time": 0, "value": [0, 1e999, 0]}]}]}]})",
         "line 1, column 102: the number 1e999 is too large"},
        {"nesting at the limit", R"({"//": )" + nested(limit - 1) + "}", "/: the file has neither clips nor a controller"},
        {"nesting one over", R"({"//": )" + nested(limit) + "}", "line 1, column " + std::to_string(8 + limit - 1) + ": " + tooDeep},
        {"nesting 100 000 deep", nested(100000), "line 1, column " + std::to_string(limit + 1) + ": " + tooDeep},
    };
    for (const Row& r : rows) {
        std::string error;
        EXPECT_EQ(cb::parseAnimationFile(r.text, "bad", "content/anim/bad.json", error), nullptr) << r.name;
        // The whole message is compared here, not just its start, so the column and the wording
        // are both fixed.
        EXPECT_EQ(error, "content/anim/bad.json: " + r.expected) << r.name;
    }
}

TEST(AnimationFiles, TheGamesAnimationFilesParse) {
    const std::filesystem::path dir = CITYBRAWL_SOURCE_DIR "/content/anim";
    // Must come before the loop, as a directory_iterator on a folder that does not exist throws.
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no content/anim folder yet";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        std::string error;
        // The loader takes the content folder and a bare name, and finds the file in "anim" below
        // it; hence the root without "/anim" and the stem without ".json". EXPECT lets the loop go
        // on, so one run lists every file that fails.
        EXPECT_NE(loadAnimationFile(CITYBRAWL_SOURCE_DIR "/content", entry.path().stem().string(), error), nullptr)
            << error;
    }
}

// Two figures name the same file in each world, which tells a report made once per world from one
// made per figure.
TEST(AnimationFiles, FiguresWithABadFileStayStillAndTheFileIsReportedOnce) {
    struct Row {
        const char* file;
        const char* message;  // in the error line
    };
    const Row rows[] = {
        {"broken", "content/anim/broken.json: malformed JSON at line 1"},
        {"absent", "content/anim/absent.json: cannot be read"},
        {"../anim/fighter", "\"../anim/fighter\" is not a valid animation file name"},
        {"clipsonly", "content/anim/clipsonly.json has clips but no \"controller\""},
    };
    for (const Row& r : rows) {
        AnimWorld w;
        std::vector<Animator*> figures;
        for (const char* name : {"Hero", "Enemy"}) {
            Animator& a = w.animator(w.figure(name), r.file);
            // With root motion on, any clip that did play could move the figure, which the
            // position check below would show.
            a.setApplyRootMotion(true);
            figures.push_back(&a);
        }
        // Inputs are given as game code would give them, unaware that the file failed. They must
        // be accepted quietly, with no effect.
        for (Animator* a : figures) {
            a->setFloat("Forward", 1);
            a->setTrigger("punchR");
        }
        w.frames(10);
        for (Animator* a : figures) {
            EXPECT_FALSE(a->hasController()) << r.file;
            // Without a controller there is no current state, and the name comes back empty.
            EXPECT_EQ(a->currentStateName(), "") << r.file;
            EXPECT_EQ(a->transform().position(), Vec3{}) << r.file;
        }
        const auto errors = w.logged(LogLevel::Error, r.message);
        // The file's own problem once per world; a file without a controller
        // is a problem of each figure that names it.
        EXPECT_EQ(errors.size(), std::string(r.file) == "clipsonly" ? 2u : 1u) << r.file;
        // The float and the trigger set above exist in no loaded controller, yet warning about
        // them would only bury the real error.
        EXPECT_TRUE(w.logged(LogLevel::Warning, "parameter").empty()) << "no parameter warnings without a controller";
        if (std::string(r.file) == "broken") {
            // The system also keeps the error by file name, so it can be asked for after the log
            // line has gone by.
            EXPECT_EQ(AnimationSystem::of(w.world).fileError("broken").rfind("content/anim/broken.json", 0), 0u);
        }
    }
}

TEST(AnimationFiles, AnAnimationWithABadFileStaysStill) {
    AnimWorld w;
    GameObject& dog = w.figure("Dog");
    // The same promise for the Animation component, which plays clips by name without a
    // controller.
    Animation& anim = w.animation(dog, "broken");
    // Neither call can find its clip. Both must leave the component idle, and neither may report
    // the file again: one error is expected in all.
    anim.play("run");
    anim.crossFade("idle", 0.2f);
    w.frames(5);
    EXPECT_FALSE(anim.isPlaying());
    EXPECT_FALSE(anim.hasClip("run"));
    EXPECT_EQ(w.logged(LogLevel::Error, "content/anim/broken.json").size(), 1u);
}

}  // namespace

TEST(AnimationFiles, SamplingFromAKeptKeyPairGivesTheSameValuesAsASearch) {
    // One track, sampled along the paths a player takes (forward, a loop back
    // to the start, a jump ahead, a jump back, times on and between keys,
    // before the first and past the last) from whatever key pair the
    // previous sample ended in, and from nonsense hints.
    AnimTrack t;
    t.interpolation = Interpolation::Smooth;
    // The gaps are uneven on purpose: 0.05 between the second and third keys, 0.45 between the
    // next two. A step along the path can then stay within a pair, enter the next or pass over
    // several.
    t.keys = {{0.1f, {0, 0, 0}}, {0.3f, {1, 2, 3}}, {0.35f, {-1, 0, 4}}, {0.8f, {2, 2, 2}}, {1.0f, {0, 5, 0}}};
    // The keys hold floats, and 0.3f widened to double is slightly above 0.3, so a literal 0.3
    // falls just before the key and this value right on it. 0.35f is slightly below 0.35 in the
    // same way.
    const double onKey3 = 0.3f, onKey4 = 0.35f, onKey5 = 0.8f;  // exactly on keys
    // The repeated time is a clip standing still. 1.2 to 0.05 is the loop back to the start, 0.32
    // to 0.9 a jump ahead and 0.9 to 0.2 a jump back. 0.0 and 0.05 lie before the first key, 1.2
    // past the last.
    const double path[] = {0.0, 0.1, 0.2, 0.3, onKey3, onKey3, 0.31, 0.36, onKey4, 0.79, onKey5, 0.95, 1.0, 1.2,
                           0.05, 0.32, 0.9, 0.2, 0.34999, onKey4, 0.1, 0.99999};
    // No tolerance: the hint may change how the pair is found but not the result.
    const auto same = [](Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    // Carried from one sample to the next, as a player would do.
    std::uint32_t hint = 1;
    for (double time : path) {
        // The first call updates the hint and the second searches without it, so the order in
        // which the two are evaluated does not matter.
        EXPECT_TRUE(same(t.sample(time, hint), t.sample(time))) << "along the path at " << time;
        // After each sample the hint must lie from 1 to the number of keys less 1, here 1 to 4,
        // also for times outside the keys. It can then always serve as the upper key of a pair,
        // with another key before it.
        EXPECT_GE(hint, 1u);
        EXPECT_LT(hint, t.keys.size());
        // 1, 2 and 4 are valid but often wrong for the time; 0 is too low, 5 is just past the end
        // and 1000 far past it. A hint must never be trusted as an index before it has been
        // checked.
        for (std::uint32_t start : {0u, 1u, 2u, 4u, 5u, 1000u}) {
            // A separate copy, as the call rewrites its hint and the one kept along the path must
            // not be disturbed.
            std::uint32_t h = start;
            EXPECT_TRUE(same(t.sample(time, h), t.sample(time))) << time << " from hint " << start;
        }
    }
    // One key makes no pair, so no hint can be valid. The key's value must come back whatever the
    // hint, here 3, and although 0.7 lies past the key at 0.5.
    AnimTrack one;
    one.keys = {{0.5f, {7, 8, 9}}};
    std::uint32_t h = 3;
    EXPECT_TRUE(same(one.sample(0.7, h), Vec3{7, 8, 9})) << "a single key";
}
