// The shipped content: every scene and template loads with every field and
// reference checked, and the generator's output is what is committed; and
// check-content on copies of it broken one way at a time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/ContentCheck.h"
#include "app/Options.h"
#include "engine/core/ContentNeeds.h"
#include "engine/data/SceneFiles.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

// Loads the content folder of the source tree, compares it with fresh generator output, and then
// runs checkContent on temporary copies. The broken-copy tests follow one path: ContentCopy
// duplicates the folder, patch or a file operation damages it, check runs the checker in-process
// and splits its error stream into lines, and the test looks for a line with the expected
// beginning. A new copy is made for each row, so damage never carries over. The last test reads
// the C++ sources as text and compares the names they look up with ContentNeeds::declared().
TEST(Content, EverySceneAndTemplateLoads) {
    cb::JsonSceneSource src(CITYBRAWL_SOURCE_DIR "/content");
    auto errors = src.checkAll();
    // One failure for each error, so a single run lists them all.
    for (auto& e : errors) ADD_FAILURE() << e.text();
}

TEST(Content, GeneratedFilesMatchTheGenerator) {
    // A machine without python3 skips the test instead of failing it, since nothing could be
    // generated to compare.
    if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    cb::test::TempDir outTmp("cb-gen");
    const fs::path& out = outTmp.path();
    // The environment variable sends the output to the temporary folder, so the committed files
    // stay as they are while they are compared.
    std::string cmd = "CITYBRAWL_CONTENT_OUT='" + out.string() + "' python3 " CITYBRAWL_SOURCE_DIR "/tools/gen_content.py";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Binary mode makes this a comparison of bytes, line endings included. A file that cannot be
    // opened reads as empty text, so a generated file with content but no committed counterpart
    // shows up as a difference.
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    int compared = 0;
    // The walk goes over what the generator wrote; a content file it does not produce takes no
    // part in the comparison.
    for (auto& e : fs::recursive_directory_iterator(out)) {
        if (!e.is_regular_file()) continue;
        fs::path rel = fs::relative(e.path(), out);
        EXPECT_EQ(read(e.path()), read(fs::path(CITYBRAWL_SOURCE_DIR "/content") / rel))
            << "content/" << rel.string() << " is not what tools/gen_content.py writes: run it and commit";
        ++compared;
    }
    // Without this, a generator that wrote nothing would pass, as the loop would have compared
    // nothing.
    EXPECT_GT(compared, 0);
}

// --- check-content on broken copies of the shipped content ------------------------

namespace {

// A copy of the shipped content in a folder of its own, removed afterwards.
class ContentCopy {
public:
    // The process id keeps parallel test processes apart and the counter keeps copies within one
    // process apart; the tag is there for a human reader. The first copy made by process 1234 with
    // the tag "shipped" is cb-check-1234-0-shipped.
    explicit ContentCopy(const std::string& tag) {
        static int made = 0;
        root_ = fs::temp_directory_path() /
                ("cb-check-" + std::to_string(::getpid()) + "-" + std::to_string(made++) + "-" + tag);
        // Process ids are reused, so a folder left by an earlier run that was killed could have
        // this very name; its files would mix with the new copy.
        fs::remove_all(root_);
        fs::create_directories(root_);
        fs::copy(CITYBRAWL_SOURCE_DIR "/content", dir(), fs::copy_options::recursive);
    }
    ~ContentCopy() { fs::remove_all(root_); }
    // The destructor deletes the folder, so a second object with the same root would pull it away
    // from the first.
    ContentCopy(const ContentCopy&) = delete;
    ContentCopy& operator=(const ContentCopy&) = delete;

    fs::path dir() const { return root_ / "content"; }

    // Replaces every occurrence; false when there is none.
    bool patch(const std::string& file, const std::string& from, const std::string& to) const {
        // The whole file is read into memory before the output stream below opens the same path,
        // because opening it for writing empties it.
        std::ifstream in(dir() / file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        bool found = false;
        // The search goes on behind the inserted text, never inside it. That matters when the new
        // text contains the old one: replacing "position": [ by "position": [1e999, would
        // otherwise find its own result again and never end.
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
            found = true;
        }
        // Written back even when nothing matched; the text is then the same as before, and the
        // false result is what tells the caller.
        std::ofstream(dir() / file, std::ios::binary) << text;
        return found;
    }

    // What one run of the checker gave, with the error stream already cut into lines so that tests
    // can count and search them.
    struct Result {
        int code = 0;
        std::string out;
        std::vector<std::string> lines;  // what went to the error stream
    };
    // Calls the checker directly instead of starting the game, with string streams in place of the
    // process's own output. The copy is not changed, so the result reflects the damage done before
    // the call.
    Result check() const {
        cb::app::Options o;
        o.contentDir = dir().string();
        std::ostringstream out, err;
        Result r;
        r.code = cb::app::checkContent(o, "", out, err);
        r.out = out.str();
        std::istringstream lines(err.str());
        // getline drops the line break and adds nothing for an empty stream, so a run without
        // complaints gives an empty list.
        for (std::string line; std::getline(lines, line);) r.lines.push_back(line);
        return r;
    }

private:
    fs::path root_;
};

// Used in failure messages: each line starts on a new row with an indent, and an empty list gives
// an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "\n  " + l;
    return out;
}

}  // namespace

// The baseline for the tests below: if an undamaged copy already drew complaints, a line found in
// a damaged one would prove little about the damage.
TEST(ContentCheck, TheShippedContentIsCompleteAndConsistent) {
    ContentCopy copy("shipped");
    const auto r = copy.check();
    EXPECT_EQ(r.code, 0) << joined(r.lines);
    EXPECT_EQ(r.out, "content is complete and consistent\n");
    EXPECT_TRUE(r.lines.empty()) << joined(r.lines);
}

TEST(ContentCheck, EveryBrokenAnimationFileIsReportedWithItsFileAndThePlace) {
    struct Row {
        const char* fixture;   // tests/flows/fixtures/broken/anim/<fixture>.json, added to the content
        const char* expected;  // the line reported, after "content/anim/<fixture>.json: "
    };
    // Each expected text is a beginning, so a row can stop where the wording is not its concern,
    // as the first does after the column. The paths count from 0:
    // /clips/0/tracks/0/position/1/time is the time of the second position key in the first track
    // of the first clip.
    const Row rows[] = {
        {"malformed", "malformed JSON at line 1, column 41: "},
        {"not_an_object", "/: an animation file must be an object"},
        {"missing_length", "/clips/0/length: missing"},
        {"mistyped_loop", "/clips/0/loop: expected true or false"},
        {"misspelt_key", "/clips/0/lenght: unknown key in a clip"},
        {"unsorted_keys", "/clips/0/tracks/0/position/1/time: key times must increase"},
        {"no_keys", "/clips/0/tracks/0/rotation: expected a list of at least one key"},
        {"infinite_number", "line 1, column 108: the number 1e999 is too large"},
        {"key_after_end", "/clips/0/tracks/0/position/0/time: outside the clip"},
        {"two_number_value", "/clips/0/tracks/0/rotation/0/value: expected three numbers [x, y, z]"},
        {"event_after_end", "/clips/0/events/0/time: outside the clip"},
        {"state_unknown_clip", "/controller/states/1/clip: no clip named \"walk\" in this file"},
        {"unknown_default_state", "/controller/defaultState: no state named \"Sleep\""},
        {"blend_on_trigger", "/controller/states/0/blend/parameter: \"go\" is not a float parameter"},
        {"transition_unknown_state", "/controller/transitions/0/to: no state named \"Fly\""},
        {"endless_transition", "/controller/transitions/0: a transition needs conditions or an exit time"},
        {"condition_unknown_parameter", "/controller/transitions/0/conditions/0/parameter: no parameter named \"Go\""},
        {"condition_wrong_type",
         "/controller/transitions/0/conditions/0/mode: \"true\" needs a bool parameter; \"speed\" is a float"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fixture);
        ContentCopy copy(row.fixture);
        const std::string name = std::string(row.fixture) + ".json";
        // copy_file throws when the target exists, so a fixture may not share its name with a
        // shipped animation file.
        fs::copy_file(fs::path(CITYBRAWL_SOURCE_DIR "/tests/flows/fixtures/broken/anim") / name, copy.dir() / "anim" / name);
        const auto r = copy.check();
        EXPECT_EQ(r.code, 1);
        // The sentence about complete content must not appear together with an error.
        EXPECT_EQ(r.out, "");
        // Exactly one line: the fixture is an addition that must not set off complaints about
        // other files. Fatal, because the next check reads lines[0].
        ASSERT_EQ(r.lines.size(), 1u) << joined(r.lines);
        // Searching backwards from position 0 can match just at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(r.lines[0].rfind("content/anim/" + name + ": " + row.expected, 0), 0u) << r.lines[0];
    }
}

TEST(ContentCheck, FiguresThatDoNotFitTheirAnimationFilesAreReportedWhereTheyAreBuilt) {
    struct Row {
        const char* what;
        const char* file;  // under content/, changed
        const char* from;
        const char* to;
        const char* expected;  // one of the lines reported
    };
    const Row rows[] = {
        {"a track for a child the figure lacks", "anim/hero.json", "\"path\": \"Hips\"", "\"path\": \"Hip\"",
         "content/templates/hero.json: Hero (Animator): the tracks of content/anim/hero.json animate \"Hip\", which is "
         "no child of the figure"},
        {"an event no component takes", "anim/fighter.json", "\"Leg_collider_enable\"", "\"Leg_collider_on\"",
         "content/templates/fighter.json: Fighter (Animator): no component of the figure takes the event "
         "\"Leg_collider_on\" of clip"},
        {"a controller that is not there", "templates/gangster.json", "\"controller\": \"fighter\"",
         "\"controller\": \"figther\"",
         "content/templates/gangster.json: Gangster (Animator): controller \"figther\": content/anim/figther.json: "
         "cannot be read"},
        {"an animator on a file of clips only", "templates/monster.json", "\"controller\": \"fighter\"",
         "\"controller\": \"dog\"",
         "content/templates/monster.json: Monster (Animator): content/anim/dog.json has clips but no \"controller\""},
        {"a default clip the file lacks", "templates/dog.json", "\"defaultClip\": \"idle\"", "\"defaultClip\": \"sit\"",
         "content/templates/dog.json: Dog (Animation): defaultClip \"sit\" is not in content/anim/dog.json"},
        {"a parameter the code sets", "anim/hero.json", "\"SpecialAttack\"", "\"Special\"",
         "content/templates/hero.json: Hero (Animator): content/anim/hero.json has no parameter \"SpecialAttack\" (a "
         "trigger); game/hud/Hudscript.cpp sets it"},
        {"a parameter of another type", "anim/hero.json", "\"name\": \"Turn\",\n    \"type\": \"float\",\n    \"default\": 0",
         "\"name\": \"Turn\",\n    \"type\": \"bool\",\n    \"default\": false",
         "content/templates/hero.json: Hero (Animator): parameter \"Turn\" of content/anim/hero.json is a bool; "
         "game/combat/ThirdPersonCharacter.cpp sets it as a float"},
        {"a state the code compares", "anim/hero.json", "\"Grounded\"", "\"Standing\"",
         "content/templates/hero.json: Hero (Animator): content/anim/hero.json has no state \"Grounded\"; "
         "game/combat/ThirdPersonCharacter.cpp looks for it"},
        {"a clip the code plays", "anim/dog.json", "\"attack 3\"", "\"bite\"",
         "content/templates/dog.json: Dog (Animation): content/anim/dog.json has no clip \"attack 3\"; "
         "game/opponents/AnimalAI.cpp plays it"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ContentCopy copy("figure");
        // A pattern that no longer matches would leave the copy undamaged, and the row would then
        // fail with a misleading message about a missing report. Stopping here names the outdated
        // row instead.
        ASSERT_TRUE(copy.patch(row.file, row.from, row.to)) << row.from << " is no longer in content/" << row.file;
        const auto r = copy.check();
        EXPECT_EQ(r.code, 1);
        // Any line may match, since one change can draw several: the templates for gangster and
        // monster both name the fighter controller, so damage to anim/fighter.json can concern
        // more than one figure.
        EXPECT_NE(std::find_if(r.lines.begin(), r.lines.end(),
                               [&](const std::string& l) { return l.rfind(row.expected, 0) == 0; }),
                  r.lines.end())
            << "expected " << row.expected << "\ngot:" << joined(r.lines);
    }
}

TEST(ContentCheck, NamesTheCodeLooksUpAreReportedWithTheCodeThatNeedsThem) {
    // An empty patch list means that the file is deleted; otherwise all patches of the row are
    // applied to the one file.
    struct Row {
        const char* what;
        const char* file;  // under content/: changed, or removed without patches
        std::vector<std::pair<std::string, std::string>> patches;  // every occurrence of each
        const char* expected;  // one of the lines reported
    };
    // DailyTask takes two patches: the object's own name and the paths that run through it. With
    // both changed alike, the paths still agree with the renamed object, and the lookup by the old
    // name in the code is what is left to report.
    const Row rows[] = {
        {"a tag searched for", "templates/hero.json", {{"\"tag\": \"Player\"", "\"tag\": \"Hero\""}},
         "game/opponents/EnemyAI.cpp: looks for the tag \"Player\", which no object of a scene, template or resource "
         "carries"},
        {"a tag compared", "templates/lift_car.json", {{"\"tag\": \"LiftCar\"", "\"tag\": \"Car\""}},
         "game/combat/CarLift.cpp: looks for the tag \"LiftCar\""},
        {"an object found by name", "scenes/MenuScene.json",
         {{"\"name\": \"DailyTask\"", "\"name\": \"DayTask\""}, {"/DailyTask", "/DayTask"}},
         "game/menus/BonusClaimPanel.cpp: finds the object \"DailyTask\" by name"},
        {"a child found by path", "templates/fighter.json", {{"HealthBarRoot", "BarRoot"}},
         "content/templates/fighter.json: Fighter (EnemyAI): no child \"HealthBarRoot/Bar\"; app/autoplay/AutoPlayer.cpp "
         "finds it by name"},
        {"a sound the game does not make", "templates/hero.json", {{"\"clip\": \"whoosh\"", "\"clip\": \"swoosh\""}},
         "content/templates/hero.json: Hero/JumpSound (AudioSource): unknown clip \"swoosh\"; it plays nothing"},
        {"a resource made by name", "resources/AdsController.json", {},
         "content/resources/AdsController.json: missing; game/services/um_AdsController.cpp loads the resource "
         "\"AdsController\" by name"},
        {"a scene loaded by name", "scenes/LoadingScene.json", {},
         "content/scenes/LoadingScene.json: the scene is missing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ContentCopy copy("needs");
        for (const auto& [from, to] : row.patches)
            ASSERT_TRUE(copy.patch(row.file, from, to)) << from << " is no longer in content/" << row.file;
        if (row.patches.empty()) {
            // remove gives false when there was no such file, so this catches an outdated row just
            // as the check on patch does.
            ASSERT_TRUE(fs::remove(copy.dir() / row.file));
        }
        const auto r = copy.check();
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(std::find_if(r.lines.begin(), r.lines.end(),
                               [&](const std::string& l) { return l.rfind(row.expected, 0) == 0; }),
                  r.lines.end())
            << "expected " << row.expected << "\ngot:" << joined(r.lines);
        // Reports must name files from content/ on. The parent of the copy's folder is the
        // temporary root, so finding it in a line means that an absolute path got through.
        for (const std::string& l : r.lines)
            EXPECT_EQ(l.find(copy.dir().parent_path().string()), std::string::npos) << "a path of this machine: " << l;
    }
}

// A number beyond a double is refused where it stands: the check reports the
// file, the line and the column, and goes on with the other files.
TEST(ContentCheck, ANumberTooLargeForADoubleIsReportedWithItsLine) {
    ContentCopy copy("overflow");
    // Puts 1e999 in front of the numbers of every position list in the file. A double ends near
    // 1.8e308, so the number is well-formed JSON that has no finite value.
    ASSERT_TRUE(copy.patch("templates/blood_stain.json", "\"position\": [", "\"position\": [1e999, "));
    const auto r = copy.check();
    EXPECT_EQ(r.code, 1);
    // Bound to the layout of the shipped template: a line added above the first position, or
    // another indent, moves these figures. With an indent of four, the key, colon, space and
    // bracket take 13 more characters, which puts the number at column 18.
    const std::string expected = "content/templates/blood_stain.json: line 14, column 18: ";
    EXPECT_NE(std::find_if(r.lines.begin(), r.lines.end(),
                           [&](const std::string& l) {
                               // Both parts must be on the same line; the text between the place
                               // and the reason is left open.
                               return l.rfind(expected, 0) == 0 &&
                                      l.find("the number 1e999 is too large") != std::string::npos;
                           }),
              r.lines.end())
        << joined(r.lines);
}

// The names the code looks up are declared next to it, so that the check
// knows them: a literal handed to a lookup in game/ or app/ without a
// declaration in the same file is a name the check would never see.
TEST(ContentCheck, EveryNameTheCodeLooksUpIsDeclaredBesideIt) {
    using Kind = cb::ContentNeedKind;
    // Pairs a way of looking something up with the kind of declaration it calls for.
    struct Lookup {
        Kind kind;
        std::regex pattern;  // the name is the first group
    };
    // Matches a call whose first argument is a plain string literal. The word boundary keeps play
    // from matching inside display, and the comma or closing bracket after the literal leaves out
    // names put together at run time, such as "Level" + n.
    auto call = [](const std::string& functions) {
        return std::regex("\\b(?:" + functions + ")\\(\"([^\"]+)\"\\s*[,)]");
    };
    // Plain find is too common a method name to search for, so the object pattern asks for world
    // or world() in front of it; text.find("x") is passed over. Animator states are compared, not
    // passed to a call, so their pattern looks for the comparison with currentStateName().
    const Lookup lookups[] = {
        {Kind::Scene, call("loadScene|loadSceneAsync")},
        {Kind::Resource, call("resourceTemplate")},
        {Kind::Tag, call("findWithTag|findAllWithTag|compareTag")},
        {Kind::Object, std::regex("(?:\\bworld(?:\\(\\))?\\.find|\\bfindByPath)\\(\"([^\"]+)\"\\s*[,)]")},
        {Kind::Child, call("findChild")},
        {Kind::AnimatorParameter, call("setTrigger|resetTrigger|setBool|getBool|setFloat|getFloat")},
        {Kind::AnimatorState, std::regex("currentStateName\\(\\)\\s*[!=]=\\s*\"([^\"]+)\"")},
        {Kind::AnimationClip, call("crossFade|play|isPlaying|removeClip|hasClip")},
    };
    const std::regex made("createObject\\(\"([^\"]+)\"");
    const auto declared = cb::ContentNeeds::declared();
    int seen = 0;
    for (const char* top : {"game", "app"}) {
        for (const auto& e : fs::recursive_directory_iterator(fs::path(CITYBRAWL_SOURCE_DIR) / top)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            // Relative and with forward slashes, as in game/combat/CarLift.cpp, because it is
            // compared as a string with the place given in the declaration.
            const std::string file = fs::relative(e.path(), CITYBRAWL_SOURCE_DIR).generic_string();
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            // Kept in a named variable because the regex iterators below point into it. The
            // patterns run over raw text, so a lookup written in a comment counts too.
            const std::string text = ss.str();
            std::vector<std::string> own;  // objects the file makes itself
            // An object created in the same file need not come from the content, so its name is
            // collected first and exempted below, wherever in the file the creation stands.
            for (std::sregex_iterator m(text.begin(), text.end(), made), end; m != end; ++m) own.push_back((*m)[1]);
            for (const Lookup& l : lookups) {
                for (std::sregex_iterator m(text.begin(), text.end(), l.pattern), end; m != end; ++m) {
                    const std::string name = (*m)[1];
                    // The exemption goes by name alone, so it holds for every kind of lookup in
                    // this file.
                    if (std::find(own.begin(), own.end(), name) != own.end()) continue;
                    ++seen;
                    // Kind, name and file must all agree: a declaration of the same tag in another
                    // source file does not cover this one.
                    const bool found = std::any_of(declared.begin(), declared.end(), [&](const cb::ContentNeed& n) {
                        return n.kind == l.kind && n.name == name && n.where == file;
                    });
                    // Not fatal, so one run lists all undeclared names.
                    EXPECT_TRUE(found) << file << " looks up the " << cb::contentNeedKindName(l.kind) << " \"" << name
                                       << "\" without declaring it (engine/core/ContentNeeds.h)";
                }
            }
        }
    }
    // Guards against a silent pass, for instance when renamed lookup functions leave the patterns
    // with nothing to match.
    EXPECT_GT(seen, 0);
}
