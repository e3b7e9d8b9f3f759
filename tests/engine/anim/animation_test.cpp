// Clip animation (no controller): play, cross-fade, is-playing, removal, and
// the events of clips, on data/anim/dog.json. The dog's head z shows which
// clip poses it: idle 0, run 1, "attack 3" 2.
#include "AnimTestSupport.h"

using namespace animtest;

namespace {

float headZ(AnimWorld& w, GameObject& dog) { return w.head(dog).localPosition().z; }

TEST(Animation, PlaysItsDefaultClipAutomatically) {
    struct Row {
        const char* what;
        bool automatic;
        const char* defaultClip;
        const char* playing;  // or null
    };
    const Row rows[] = {
        {"the named default", true, "run", "run"},
        {"no default named: the first clip", true, "", "idle"},
        {"not automatic", false, "run", nullptr},
    };
    for (const Row& r : rows) {
        AnimWorld w;
        GameObject& dog = w.figure("Dog");
        Animation& anim = w.animation(dog, "dog", r.defaultClip);
        // The flag is set after the component was added and still decides, because the default
        // clip has not started by then.
        anim.playAutomatically = r.automatic;
        w.frames(2);
        EXPECT_EQ(anim.isPlaying(), r.playing != nullptr) << r.what;
        if (r.playing) {
            EXPECT_TRUE(anim.isPlaying(r.playing)) << r.what;
        }
    }
}

TEST(Animation, CrossFadeBlendsBothClipsUntilTheFadeEnds) {
    AnimWorld w;
    GameObject& dog = w.figure("Dog");
    Animation& anim = w.animation(dog, "dog", "idle");
    // One frame poses the dog from idle, whose head z is 0, so the fade has a known pose to leave.
    w.frames(1);
    EXPECT_EQ(headZ(w, dog), 0);
    anim.crossFade("run", 0.5f);
    EXPECT_TRUE(anim.isPlaying("idle"));
    EXPECT_TRUE(anim.isPlaying("run"));
    // 15 frames are 0.25 s, half of the 0.5 s fade, so both clips weigh one half: 0.5 * 0 + 0.5 *
    // 1 = 0.5. The next 15 complete it.
    w.frames(15);
    EXPECT_NEAR(headZ(w, dog), 0.5f, 1e-5f);
    EXPECT_TRUE(anim.isPlaying("idle")) << "fading out still counts as playing";
    w.frames(15);
    EXPECT_NEAR(headZ(w, dog), 1, 1e-5f);
    EXPECT_FALSE(anim.isPlaying("idle"));
    EXPECT_TRUE(anim.isPlaying("run"));
}

TEST(Animation, CrossFadingToTheSameClipEveryFrameNeitherRestartsNorStallsIt) {
    AnimWorld w;
    GameObject& dog = w.figure("Dog");
    auto& rec = dog.addComponent<EventRecorder>();
    Animation& anim = w.animation(dog, "dog", "idle");
    // Each call after the first must change nothing. A restarted clip would stay near time 0 and
    // never reach its step at 0.25 s; a restarted fade would never let go of idle.
    for (int i = 0; i < 60; ++i) {
        anim.crossFade("run", 0.3f);  // as a chasing dog asks, frame after frame
        w.frames(1);
    }
    EXPECT_FALSE(anim.isPlaying("idle"));  // faded out after 0.3 s
    EXPECT_NEAR(headZ(w, dog), 1, 1e-5f);
    // The 0.5 s run's step at 0.25 s, every pass.
    EXPECT_EQ(rec.framesOf("Step"), (std::vector<std::uint64_t>{15, 45}));
}

TEST(Animation, AOneShotStopsAtItsEndAndKeepsItsLastPose) {
    AnimWorld w;
    GameObject& dog = w.figure("Dog");
    auto& rec = dog.addComponent<EventRecorder>();
    Animation& anim = w.animation(dog, "dog", "idle");
    // Unlike crossFade(), play() replaces idle at once, which shows before a single frame has run.
    anim.play("attack 3");  // 0.6 s
    EXPECT_FALSE(anim.isPlaying("idle"));
    // 0.6 s are 36 frames: the clip still plays after 35 and ends on the next one.
    w.frames(35);
    EXPECT_TRUE(anim.isPlaying("attack 3"));
    w.frames(1);
    EXPECT_FALSE(anim.isPlaying("attack 3"));
    EXPECT_FALSE(anim.isPlaying());
    // Ten frames past the end, head z is still exactly 2: nothing goes back to idle or to the rest
    // pose. Bite in frame 18 lies 0.3 s into the clip, and fires once.
    w.frames(10);
    EXPECT_EQ(headZ(w, dog), 2);
    EXPECT_EQ(rec.framesOf("Bite"), (std::vector<std::uint64_t>{18}));
}

TEST(Animation, PlayingAClipThatPlaysKeepsItsTime) {
    AnimWorld w;
    GameObject& dog = w.figure("Dog");
    auto& rec = dog.addComponent<EventRecorder>();
    Animation& anim = w.animation(dog, "dog", "run");
    // If play() started the running clip over, it would never get past one frame and Step, due at
    // 0.25 s or frame 15, would stay unrecorded.
    for (int i = 0; i < 20; ++i) {
        anim.play("run");
        w.frames(1);
    }
    EXPECT_EQ(rec.framesOf("Step"), (std::vector<std::uint64_t>{15}));
}

TEST(Animation, ARemovedClipStopsAndCannotBePlayed) {
    AnimWorld w;
    GameObject& dog = w.figure("Dog");
    Animation& anim = w.animation(dog, "dog", "run");
    w.frames(1);
    // What a dog's death does: fade into "death", drop the clips it had.
    anim.crossFade("death", 0.2f);
    // Removing run takes it out of the fade at once, without waiting for the 0.2 s to pass, while
    // death carries on.
    for (const char* clip : {"run", "attack 3", "idle"}) anim.removeClip(clip);
    EXPECT_FALSE(anim.isPlaying("run"));
    EXPECT_TRUE(anim.isPlaying("death"));
    EXPECT_FALSE(anim.hasClip("run"));
    EXPECT_TRUE(anim.hasClip("death"));

    // Two requests for run by different calls share one warning, while attack 3 gets its own. None
    // of them may disturb death, which is still playing.
    anim.crossFade("run", 0.3f);
    anim.play("run");
    anim.play("attack 3");
    w.frames(5);
    EXPECT_FALSE(anim.isPlaying("run"));
    EXPECT_FALSE(anim.isPlaying("attack 3"));
    EXPECT_TRUE(anim.isPlaying("death"));
    const auto run = w.logged(LogLevel::Warning, "clip \"run\"");
    // An ASSERT, because the lines below index run[0] and would read past an empty vector.
    ASSERT_EQ(run.size(), 1u) << "once per clip and object";
    EXPECT_NE(run[0].find("Animation on \"Dog\""), std::string::npos) << run[0];
    EXPECT_NE(run[0].find("removed"), std::string::npos) << run[0];
    EXPECT_EQ(w.logged(LogLevel::Warning, "clip \"attack 3\"").size(), 1u);
}

TEST(Animation, UnknownClipsAndStopAndPause) {
    AnimWorld w;
    GameObject& dog = w.figure("Dog");
    Animation& anim = w.animation(dog, "dog", "idle");
    // A name the file doesn't hold is refused with a warning that names the file, and the clip
    // already playing goes on.
    anim.play("fetch");
    const auto fetch = w.logged(LogLevel::Warning, "clip \"fetch\"");
    ASSERT_EQ(fetch.size(), 1u);
    EXPECT_NE(fetch[0].find("content/anim/dog.json"), std::string::npos) << fetch[0];
    EXPECT_TRUE(anim.isPlaying("idle"));

    anim.crossFade("run", 0.5f);
    w.frames(15);
    // Frames still step at time scale 0 but carry no game time, so the fade stays at its half-way
    // value of 0.5 through 30 of them.
    w.world.setTimeScale(0);
    w.frames(30);
    EXPECT_NEAR(headZ(w, dog), 0.5f, 1e-5f) << "the fade waits while paused";
    EXPECT_TRUE(anim.isPlaying("idle"));
    // Stopping in the middle of the fade ends both clips but writes no pose, so the blended 0.5
    // remains even after time runs again.
    anim.stop();
    EXPECT_FALSE(anim.isPlaying());
    w.world.setTimeScale(1);
    w.frames(5);
    EXPECT_NEAR(headZ(w, dog), 0.5f, 1e-5f) << "stopped: the last pose stays";
}

}  // namespace
