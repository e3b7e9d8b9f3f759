// Audio sources: playing and stopping, how long a clip plays, what the event
// log records, and what deactivation and destruction do to a playing source.
// The behaviour tests run on both outputs: the silent one and a device (the
// tests run OpenAL with its null driver).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AudioTestSupport.h"
#include "engine/audio/AudioBackend.h"

using namespace cb;
using namespace audiotest;

namespace {

bool has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

// Every TEST_P below runs once per output, each time with a new AudioWorld, so no events, warnings
// or voices carry over from one test to the next.
class SourceTest : public testing::TestWithParam<Output> {
protected:
    AudioWorld w{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Outputs, SourceTest, testing::Values(Output::Silent, Output::Device),
                         [](const auto& info) { return outputName(info.param); });

}  // namespace

// The last playing frame is length / pitch * 60 - 1: "half" at pitch 0.5 takes 0.5 / 0.5 = 1 s, or
// 60 frames, so it still plays after 59 and is over after one more. "tenth" takes 6 frames, hence
// 5.
TEST_P(SourceTest, AClipPlaysForItsLengthOverPitchThenStops) {
    struct Case {
        const char* clip;
        float pitch;
        bool loop;
        int lastPlayingFrame;  // frames after play() with isPlaying() still true
    };
    const Case cases[] = {
        {"half", 1, false, 29},   // 0.5 s: over at the 30th frame of 1/60 s
        {"half", 2, false, 14},   // twice as fast
        {"half", 0.5f, false, 59},
        {"tenth", 1, false, 5},
        {"half", 1, true, 599},   // looping: plays on (checked 10 s later)
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.clip) + " pitch " + std::to_string(k.pitch) + (k.loop ? " looping" : ""));
        AudioSource& s = w.source("s", k.clip, k.loop);
        s.setPitch(k.pitch);
        // Moves the world on before play(), so a length counted from the world's start instead of
        // from play() would end a frame early.
        w.frames(1);
        s.play();
        EXPECT_TRUE(s.isPlaying());
        w.frames(k.lastPlayingFrame);
        EXPECT_TRUE(s.isPlaying());
        w.frames(1);
        // For the looping case this is frame 600, exactly twenty passes of the half-second clip,
        // so it also checks that a pass boundary does not end the sound.
        EXPECT_EQ(s.isPlaying(), k.loop);
        // The looping source is still playing here. It has to go before the next case puts another
        // source called "s" into the same world.
        w.world.destroy(s.gameObject());
        w.frames(1);
    }
}

// The second play() comes at frame 18. Without a restart the clip would end at frame 30, but the
// check 29 frames later is at frame 47 and must still find it playing; it ends at frame 48.
TEST_P(SourceTest, PlayingAgainRestartsFromTheBeginning) {
    AudioSource& s = w.source("HUD", "half");
    s.play();
    w.frames(18);
    s.play();
    EXPECT_EQ(w.audio->backend().voices().size(), 1u) << "the first pass was cut off";
    w.frames(29);
    EXPECT_TRUE(s.isPlaying()) << "the second play runs its full length";
    w.frames(1);
    EXPECT_FALSE(s.isPlaying());
    auto events = w.soundEvents();
    ASSERT_EQ(events.size(), 2u) << "a restart is a play, not a stop and a play";
    EXPECT_TRUE(has(events[0], "\"action\":\"play\"") && has(events[1], "\"action\":\"play\""));
}

// The passes of the looping clip end at frames 30 and 60. Looping is switched off at frame 40, so
// the source must still play at 59 and be over at 60; it may neither stop at once nor begin a
// third pass.
TEST_P(SourceTest, TurningLoopingOffLetsTheCurrentPassFinish) {
    AudioSource& s = w.source("s", "half", true);
    s.play();
    w.frames(40);  // 0.667 s: a sixth of a second into the second pass
    s.setLoop(false);
    w.frames(19);
    EXPECT_TRUE(s.isPlaying());
    w.frames(1);
    EXPECT_FALSE(s.isPlaying()) << "ends with the second pass, at 1 s";
}

TEST_P(SourceTest, ChangingPitchMidwaySpeedsUpOnlyWhatIsLeft) {
    AudioSource& s = w.source("s", "half");
    s.play();
    w.frames(15);  // half played
    s.setPitch(2);
    w.frames(7);
    EXPECT_TRUE(s.isPlaying());
    w.frames(1);
    EXPECT_FALSE(s.isPlaying()) << "the remaining quarter second takes an eighth at double speed";
}

TEST_P(SourceTest, SoundsRunOnRealTimeSoTheyEndWhileTheGameIsPaused) {
    AudioSource& s = w.source("s", "half");
    s.play();
    // Set before the first step, so game time can be compared with exactly 0 below. The 30 steps
    // still pass a full frame each, and that is what the clip's half second is measured against.
    w.world.setTimeScale(0);
    w.frames(30);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(w.world.time().time(), 0.0) << "no game time passed";
}

// The child is built dormant under a dormant root and both come alive through the root, so the
// logged path must contain the parent's name as well as the object's own.
TEST_P(SourceTest, PlayAndStopAreLoggedWithPathActionAndClip) {
    GameObject& hud = w.world.createDormant("HUD");
    GameObject& tick = w.world.createDormant("clockTickingSound", &hud);
    AudioSource& s = tick.addComponent<AudioSource>();
    s.setClip("clock_tick");
    w.world.activateTree(hud);
    // Two steps, so the events must carry frame 2 and not the 0 of a world that has never been
    // stepped.
    w.frames(2);
    s.play();
    s.stop();
    auto events = w.soundEvents();
    ASSERT_EQ(events.size(), 2u);
    // soundActions() cuts off everything before "type", so the expected text runs from there to
    // the closing brace and pins the order of the keys as well as their values.
    EXPECT_EQ(w.soundActions()[0], R"("type":"sound","path":"HUD/clockTickingSound","action":"play","clip":"clock_tick"})");
    EXPECT_EQ(w.soundActions()[1], R"("type":"sound","path":"HUD/clockTickingSound","action":"stop","clip":"clock_tick"})");
    // The comma belongs to the match: without it, frame 20 would pass as frame 2.
    EXPECT_TRUE(has(events[0], "\"frame\":2,")) << events[0];
}

// Of the four stop() calls only the third meets a playing source. The log therefore holds play,
// play, stop: the first clip runs out after its 6 frames without an event, and the stops before,
// after and on top of that add none.
TEST_P(SourceTest, StoppingASourceThatIsNotPlayingLogsNothing) {
    AudioSource& s = w.source("s", "tenth");
    s.stop();  // never played
    s.play();
    w.frames(6);
    EXPECT_FALSE(s.isPlaying());
    s.stop();  // ran out by itself
    s.play();
    s.stop();
    s.stop();  // already stopped
    auto actions = w.soundActions();
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_TRUE(has(actions[0], "play") && has(actions[1], "play") && has(actions[2], "stop"));
}

TEST_P(SourceTest, DeactivatingOrDestroyingTheObjectStopsItSilently) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing;
        // whatever they act on is passed in.
        void (*silence)(AudioWorld&, GameObject& parent, AudioSource&);
    };
    const Case cases[] = {
        {"parent deactivated", [](AudioWorld&, GameObject& p, AudioSource&) { p.setActive(false); }},
        {"own object deactivated", [](AudioWorld&, GameObject&, AudioSource& s) { s.gameObject().setActive(false); }},
        {"source disabled", [](AudioWorld&, GameObject&, AudioSource& s) { s.setEnabled(false); }},
        {"parent destroyed", [](AudioWorld& w, GameObject& p, AudioSource&) { w.world.destroy(p); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case gets its own world, because the cases deactivate or destroy the parent and the
        // counts below are totals for the whole world.
        AudioWorld fresh{GetParam()};
        GameObject& parent = fresh.world.createObject("panel");
        GameObject& child = fresh.world.createDormant("music", &parent);
        AudioSource& s = child.addComponent<AudioSource>();
        s.setClip("music_gameplay");
        s.setLoop(true);
        fresh.world.activateTree(child);
        s.play();
        // The clip loops, so it cannot run out by itself: any silence found below comes from the
        // case's action.
        ASSERT_TRUE(s.isPlaying());
        // Destroying the parent can take the source with it, and then `s` refers to nothing. The
        // Ref tells whether the source still exists, so `s` is only touched after checking it; the
        // checks that follow ask the system and the world instead.
        Ref<AudioSource> ref = s.selfRef<AudioSource>();
        k.silence(fresh, parent, s);
        fresh.frames(1);
        if (ref) {
            EXPECT_FALSE(s.isPlaying());
        }
        EXPECT_EQ(fresh.audio->activeSourceCount(), 0u);
        EXPECT_TRUE(fresh.audio->backend().voices().empty()) << "the output was told to stop";
        EXPECT_EQ(fresh.soundEvents().size(), 1u) << "only the play is logged";
    }
}

// The flag acts when the object comes alive, not when it is set, so scene data can fill in the
// fields in any order before activation. Switching the object off and on plays the clip anew, and
// the log shows two plays with no stop between them, since deactivation is silent.
TEST_P(SourceTest, PlayOnAwakePlaysEachTimeTheSourceComesAlive) {
    GameObject& o = w.world.createDormant("music");
    AudioSource& s = o.addComponent<AudioSource>();
    s.setClip("music_menu");
    s.setLoop(true);
    s.setPlayOnAwake(true);
    EXPECT_TRUE(w.soundEvents().empty()) << "nothing plays before the object is live";
    w.world.activateTree(o);
    EXPECT_TRUE(s.isPlaying());
    o.setActive(false);
    o.setActive(true);
    EXPECT_TRUE(s.isPlaying());
    auto actions = w.soundActions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_TRUE(has(actions[0], "\"action\":\"play\"") && has(actions[1], "\"action\":\"play\""));
}

// A refused play() leaves no sound event, only a warning. The warning is searched for "deathSound"
// and not "death", so that the clip's name alone cannot satisfy the check.
TEST_P(SourceTest, AnInactiveSourceDoesNotPlayAndSaysSo) {
    AudioSource& s = w.source("deathSound", "death");
    s.gameObject().setActive(false);
    s.play();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(w.soundEvents().empty());
    ASSERT_EQ(w.warnings.size(), 1u);
    EXPECT_TRUE(has(w.warnings[0], "deathSound")) << w.warnings[0];
}

TEST_P(SourceTest, AnUnknownClipWarnsOnceNamingClipAndObjectThenStaysSilent) {
    GameObject& hud = w.world.createDormant("HUD");
    AudioSource& s = w.world.createDormant("hitSound", &hud).addComponent<AudioSource>();
    s.setClip("hitt");
    w.world.activateTree(hud);
    s.play();
    EXPECT_FALSE(s.isPlaying());
    // This repeat adds a second play event but no second warning.
    s.play();
    ASSERT_EQ(w.warnings.size(), 1u) << "a sound replayed every hit must not flood the log";
    EXPECT_TRUE(has(w.warnings[0], "\"hitt\"")) << w.warnings[0];
    EXPECT_TRUE(has(w.warnings[0], "HUD/hitSound")) << w.warnings[0];
    EXPECT_EQ(w.soundEvents().size(), 2u) << "the game asked to play: the log says so";
    EXPECT_TRUE(w.audio->backend().voices().empty());

    // Having warned about "hitt" must not hold back a different warning from the same source, so
    // the count goes from one to two.
    s.setClip("");
    s.play();
    ASSERT_EQ(w.warnings.size(), 2u);
    EXPECT_TRUE(has(w.warnings[1], "no clip")) << w.warnings[1];
    s.setClip("hit");
    s.play();
    EXPECT_TRUE(s.isPlaying()) << "a fixed clip name plays";
}

// The source's own clip ends at frame 30. The one-shot starts at frame 12 and lasts until frame
// 42, so at frame 30 it alone keeps the source playing, at its own gain of 0.5 times the source's
// default volume of 1. stop() ends it too, and the three events are play, one-shot play and stop:
// the clip that ran out logged nothing.
TEST_P(SourceTest, OneShotsLayerOverTheSourcesOwnClip) {
    AudioSource& s = w.source("car", "half");
    s.play();
    w.frames(12);
    s.playOneShot("half", 0.5f);
    w.frames(18);  // the source's own clip is over, the one-shot is not
    EXPECT_TRUE(s.isPlaying());
    ASSERT_EQ(w.audio->backend().voices().size(), 1u);
    EXPECT_FLOAT_EQ(w.audio->backend().voices()[0].gain, 0.5f);
    s.stop();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(w.audio->backend().voices().empty());
    auto actions = w.soundActions();
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_TRUE(has(actions[1], "\"oneShot\":true")) << actions[1];
    EXPECT_TRUE(has(actions[2], "\"action\":\"stop\""));
}

// Volume is held to 0..1 and pitch to 0.1..4, so 1.5 becomes a volume of 1 but stays a pitch of
// 1.5. NaN gives volume 0 and pitch 1. It comes right after the 9, which leaves 1 and 4 behind, so
// a setter that merely ignored NaN would fail.
TEST_P(SourceTest, VolumeAndPitchAreClampedAndReachTheOutput) {
    struct Case {
        float set, volume, pitch;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {-1, 0, 0.1f}, {0, 0, 0.1f}, {0.3f, 0.3f, 0.3f}, {1, 1, 1}, {1.5f, 1, 1.5f}, {9, 1, 4}, {nan, 0, 1},
    };
    AudioSource& s = w.source("s", "music_gameplay", true);
    // Played once only: the changes below must reach the voice that is already sounding, without
    // another play().
    s.play();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.set);
        s.setVolume(k.set);
        s.setPitch(k.set);
        EXPECT_FLOAT_EQ(s.volume(), k.volume);
        EXPECT_FLOAT_EQ(s.pitch(), k.pitch);
        auto voices = w.audio->backend().voices();
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_NEAR(voices[0].gain, k.volume, 1e-6);
        EXPECT_NEAR(voices[0].pitch, k.pitch, 1e-6);
        EXPECT_TRUE(voices[0].loop);
    }
}

// Mute acts on the gain sent to the output and not on the stored volume, which is how unmuting can
// bring back 0.7 without the caller remembering it.
TEST_P(SourceTest, AMutedSourceKeepsPlayingUnheard) {
    AudioSource& s = w.source("s", "music_gameplay", true);
    s.setVolume(0.7f);
    s.play();
    s.setMute(true);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_FLOAT_EQ(w.audio->backend().voices().at(0).gain, 0);
    EXPECT_FLOAT_EQ(s.volume(), 0.7f) << "muting keeps the volume";
    s.setMute(false);
    EXPECT_NEAR(w.audio->backend().voices().at(0).gain, 0.7f, 1e-6);
}

TEST(SourceOnDevice, TheDeviceIsActuallyPlayingTheVoice) {
    AudioWorld w{Output::Device};
    ASSERT_TRUE(w.audio->hasDevice()) << "the tests expect OpenAL's null driver";
    AudioSource& s = w.source("s", "music_menu", true);
    s.play();
    auto voices = w.audio->backend().voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].clip, "music_menu");
    // A voice can be listed without being heard, so this asks whether it is sounding, which is why
    // the test runs on the device alone.
    EXPECT_TRUE(voices[0].sounding);
}

// Fields are set through the registry by name, not through the C++ setters, so the clamping has to
// hold on that path as well: the volume of 3 must come out as 1.
TEST(SourceFields, SceneDataSetsEveryFieldAndOutOfRangeValuesAreClamped) {
    const ComponentInfo* info = Registry::instance().find("AudioSource");
    ASSERT_NE(info, nullptr);
    struct Field {
        const char* name;
        FieldKind kind;
    };
    // The first element spells out Field so that the list's type can be deduced; the bare braces
    // after it cannot provide it.
    for (Field f : {Field{"clip", FieldKind::String}, {"volume", FieldKind::Float}, {"pitch", FieldKind::Float},
                    {"loop", FieldKind::Bool}, {"playOnAwake", FieldKind::Bool}, {"mute", FieldKind::Bool}}) {
        ASSERT_NE(info->field(f.name), nullptr) << f.name;
        EXPECT_EQ(info->field(f.name)->type->kind, f.kind) << f.name;
    }
    for (const char* m : {"play", "stop", "setVolume", "setMute"}) EXPECT_NE(info->method(m), nullptr) << m;

    AudioWorld w;
    GameObject& o = w.world.createDormant("gameplaySound");
    Component& c = o.addComponent(*info);
    // The component is still dormant while its fields are set, so setting playOnAwake starts
    // nothing until activateTree().
    auto set = [&](const char* name, FieldValue v) { info->field(name)->set(c, v); };
    FieldValue text;
    text.kind = FieldKind::String;
    text.s = "music_gameplay";
    set("clip", text);
    // A FieldValue carries its kind next to its value, so both are set together and the kind has
    // to match the field's.
    FieldValue loud;
    loud.kind = FieldKind::Float;
    loud.f = 3;
    set("volume", loud);
    FieldValue yes;
    yes.kind = FieldKind::Bool;
    yes.b = true;
    set("loop", yes);
    set("playOnAwake", yes);
    // The cast holds because the component was made from the info registered as "AudioSource".
    auto& s = static_cast<AudioSource&>(c);
    EXPECT_FLOAT_EQ(s.pitch(), 1) << "default pitch";
    w.world.activateTree(o);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_FLOAT_EQ(s.volume(), 1);
    EXPECT_NEAR(w.audio->backend().voices().at(0).gain, 1, 1e-6);
    EXPECT_EQ(w.soundActions().at(0), R"("type":"sound","path":"gameplaySound","action":"play","clip":"music_gameplay"})");
}

// The source is added to an object that is already live, so this also shows that a new source
// starts nothing on its own.
TEST(SourceFields, DefaultsAreFullVolumeNormalPitchOneShot) {
    AudioWorld w;
    AudioSource& s = w.world.createObject("s").addComponent<AudioSource>();
    EXPECT_FLOAT_EQ(s.volume(), 1);
    EXPECT_FLOAT_EQ(s.pitch(), 1);
    EXPECT_FALSE(s.loop());
    EXPECT_FALSE(s.playOnAwake());
    EXPECT_FALSE(s.mute());
    EXPECT_FALSE(s.isPlaying());
}
