// Checking animation content ahead of play: the folder's files, and built
// figures against the files they name and what the code needs of them.
#include "AnimTestSupport.h"
#include "engine/anim/AnimationCheck.h"
#include "engine/core/ContentNeeds.h"
#include "engine/core/Registry.h"

using namespace animtest;

namespace {

// Stands for game code that drives a figure by names.
class Walker : public Component {};

}  // namespace

// The needs below name this component by the string "Walker", so that string, the registered name
// and the class must stay in step.
REGISTER_COMPONENT(Walker);
// Together these six declarations hold needs the fixtures meet and needs they don't. In
// events.json "goOnce" is a trigger, which clashes with the bool asked for here, "pace" and
// "Sleeping" are absent, and "Once" is found. In dog.json "attack 3" is found and "sleep" is not.
// The expected lists in the rows below rest on this mix.
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("Walker", "goOnce", "bool");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("Walker", "pace", "float");
CB_CONTENT_NEEDS_ANIMATOR_STATE("Walker", "Once");
CB_CONTENT_NEEDS_ANIMATOR_STATE("Walker", "Sleeping");
CB_CONTENT_NEEDS_ANIMATION_CLIP("Walker", "attack 3");
CB_CONTENT_NEEDS_ANIMATION_CLIP("Walker", "sleep");

namespace {

// Joined from two adjacent literals, so the macro must expand to a quoted string. It is passed as
// the content root, and problems still name files as content/anim/... whatever the real folder is.
const std::string kFixtures = CITYBRAWL_SOURCE_DIR "/tests/engine/anim/fixtures";

}  // namespace

// Only files that do not parse count here. A file that parses but has no controller, such as
// clipsonly.json, adds nothing, as that is a matter for the figure that names it. Another
// malformed fixture would raise the count and break this test.
TEST(AnimationCheck, TheFolderReportsEachFileThatDoesNotParseWithThePlace) {
    const auto problems = checkAnimationFolder(kFixtures);
    // Stops the test on a wrong count, since the lines below index the first entry.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].file, "content/anim/broken.json");
    // rfind with position 0 tests for a prefix, so the column and the parser's wording after it
    // stay open.
    EXPECT_EQ(problems[0].message.rfind("malformed JSON at line 1, column ", 0), 0u) << problems[0].message;
}

TEST(AnimationCheck, FiguresAreCheckedAgainstTheFilesTheyName) {
    struct Row {
        const char* what;
        // A plain function pointer, so the lambdas in the table may capture nothing and get all
        // they work on through their two parameters.
        void (*build)(AnimWorld&, GameObject& hero);
        // The full list of problems in order; empty means the checker must stay silent.
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"a figure that fits its file",
         [](AnimWorld& w, GameObject& h) {
             w.animator(h, "fighter");
             // The recorder takes all three events of clip "punchR". The next row builds the same
             // figure without it and gets one problem for each event.
             h.addComponent<EventRecorder>();
         },
         {}},
        {"events no component of the figure takes",
         [](AnimWorld& w, GameObject& h) { w.animator(h, "fighter"); },
         {"Hero (Animator): no component of the figure takes the event \"R_Arm_collider_enable\" of clip \"punchR\" in "
          "content/anim/fighter.json",
          "Hero (Animator): no component of the figure takes the event \"R_Arm_collider_disable\" of clip \"punchR\" in "
          "content/anim/fighter.json",
          "Hero (Animator): no component of the figure takes the event \"LateMark\" of clip \"punchR\" in "
          "content/anim/fighter.json"}},
        {"one event nobody takes",
         [](AnimWorld& w, GameObject& h) {
             // This file holds an event, "Nobody", that even the recorder does not take, so one
             // problem is left although the figure has a receiver.
             w.animator(h, "events");
             h.addComponent<EventRecorder>();
         },
         {"Hero (Animator): no component of the figure takes the event \"Nobody\" of clip \"once\" in "
          "content/anim/events.json"}},
        {"a track for a child the figure lacks", [](AnimWorld& w, GameObject& h) { w.animator(h, "pose"); },
         {"Hero (Animator): the tracks of content/anim/pose.json animate \"Body/Missing\", which is no child of the "
          "figure"}},
        {"tracks are paths from the object that is animated",
         [](AnimWorld& w, GameObject& h) {
             // With the animator on Body, the track path "Body/R_Arm" is looked up from Body
             // itself and would need Hero/Body/Body/R_Arm. The problem names the animated object
             // by its own path, Hero/Body.
             w.animator(*h.findChild("Body"), "fighter");
             // The recorder sits beside the animator so that the events are taken and only the
             // path problem remains.
             h.findChild("Body")->addComponent<EventRecorder>();
         },
         {"Hero/Body (Animator): the tracks of content/anim/fighter.json animate \"Body/R_Arm\", which is no child of "
          "the figure"}},
        {"a file of clips only for an animator", [](AnimWorld& w, GameObject& h) { w.animator(h, "clipsonly"); },
         {"Hero (Animator): content/anim/clipsonly.json has clips but no \"controller\"; the figure stays still"}},
        {"a file that is not there", [](AnimWorld& w, GameObject& h) { w.animator(h, "absent"); },
         {"Hero (Animator): controller \"absent\": content/anim/absent.json: cannot be read (no animation file "
          "\"absent\" in the content folder)"}},
        {"a name that climbs out of the folder", [](AnimWorld& w, GameObject& h) { w.animator(h, "../anim/fighter"); },
         {"Hero (Animator): controller \"../anim/fighter\": \"../anim/fighter\" is not a valid animation file name "
          "(letters, digits, space, \"_\", \"-\", \".\")"}},
        {"no file named", [](AnimWorld& w, GameObject& h) { w.animator(h, ""); },
         {"Hero (Animator): controller names no animation file; the figure stays still"}},
        {"a file that does not parse is the folder's to report", [](AnimWorld& w, GameObject& h) { w.animator(h, "broken"); },
         {}},
        {"a default clip the file lacks",
         [](AnimWorld& w, GameObject& h) {
             // The third argument is the default clip, which dog.json lacks.
             w.animation(h, "dog", "sleep");
             h.addComponent<EventRecorder>();
         },
         {"Hero (Animation): defaultClip \"sleep\" is not in content/anim/dog.json"}},
        {"what the code needs of an animator",
         [](AnimWorld& w, GameObject& h) {
             // The problem of the file's events comes first, then the needs: parameters before
             // states. The clip needs of Walker are not raised, because the figure has an Animator
             // and no Animation.
             w.animator(h, "events");
             h.addComponent<EventRecorder>();
             h.addComponent<Walker>();
         },
         {"Hero (Animator): no component of the figure takes the event \"Nobody\" of clip \"once\" in "
          "content/anim/events.json",
          "Hero (Animator): parameter \"goOnce\" of content/anim/events.json is a trigger; "
          "tests/engine/anim/check_test.cpp sets it as a bool",
          "Hero (Animator): content/anim/events.json has no parameter \"pace\" (a float); "
          "tests/engine/anim/check_test.cpp sets it",
          "Hero (Animator): content/anim/events.json has no state \"Sleeping\"; tests/engine/anim/check_test.cpp looks "
          "for it"}},
        {"what the code needs of clips",
         [](AnimWorld& w, GameObject& h) {
             // The reverse of the row above: on an Animation only the clip needs count, so
             // "goOnce", "pace" and the states go unmentioned.
             w.animation(h, "dog");
             h.addComponent<EventRecorder>();
             h.addComponent<Walker>();
         },
         {"Hero (Animation): content/anim/dog.json has no clip \"sleep\"; tests/engine/anim/check_test.cpp plays it"}},
        {"the code's needs wait for the animation component",
         [](AnimWorld&, GameObject& h) { h.addComponent<Walker>(); }, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        AnimWorld w;
        GameObject& hero = w.figure("Hero");
        row.build(w, hero);
        // A new checker for each row, so nothing it may keep about files or figures carries over
        // to the next. No frame is run before the check: it works on the figure as built.
        AnimationChecker checker(kFixtures);
        // Compares whole lists, so an extra, absent, reworded or reordered problem fails the row.
        EXPECT_EQ(checker.checkFigures(hero), row.expected);
    }
}
