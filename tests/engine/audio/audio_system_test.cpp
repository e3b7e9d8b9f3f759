// The audio system: which output it runs on, the master volume, and that the
// two outputs are indistinguishable in everything but sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "AudioTestSupport.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/SoundBank.h"

using namespace cb;
using namespace audiotest;

namespace {

// OpenAL reads its driver list once, at its first call: this runs before any.
// The null driver is a real device that plays into nothing.
[[maybe_unused]] const int kNullDriver = setenv("ALSOFT_DRIVERS", "null", 0);

// Scenes with nothing in them, to load one after another.
class EmptyScenes : public SceneSource {
public:
    // Builds no objects, so a load through it succeeds for any scene name and leaves nothing in
    // the world but what the test adds itself.
    struct Empty : SceneData {
        std::vector<GameObject*> build(World&) const override { return {}; }
    };
    std::shared_ptr<const SceneData> parse(const std::string&, std::string&) const override {
        return std::make_shared<Empty>();
    }
    TemplateRef resourceTemplate(const std::string&, std::string&) const override { return nullptr; }
};

// As with the source tests, each test runs once per output in a world of its own.
class SystemTest : public testing::TestWithParam<Output> {
protected:
    AudioWorld w{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Outputs, SystemTest, testing::Values(Output::Silent, Output::Device),
                         [](const auto& info) { return outputName(info.param); });

}  // namespace

// The options are the silent flag and then the device name. A missing device is not an error: the
// system falls back to the silent output and logs one message naming the device, while silence
// that was asked for is not remarked on.
TEST(AudioOutput, ChosenByOptionsAndSilentWhenThereIsNoDevice) {
    struct Case {
        const char* what;
        AudioOptions options;
        const char* backend;
        bool logsWhy;
    };
    const Case cases[] = {
        {"default device", {false, ""}, "openal", false},
        {"asked for silence", {true, ""}, "silent", false},
        {"silence wins over a device name", {true, "No Output"}, "silent", false},
        {"no such device", {false, "citybrawl-no-such-device"}, "silent", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        World world;
        std::vector<std::string> info;
        // Added before the system, since the output is chosen while the system is being set up and
        // the message would otherwise be missed. It takes every level, so the counts below also
        // rule out any other message.
        world.log().addListener([&](LogLevel, const std::string& text) { info.push_back(text); });
        AudioSystem& audio = world.addSystem<AudioSystem>(world, k.options);
        EXPECT_STREQ(audio.backendName(), k.backend);
        EXPECT_EQ(audio.hasDevice(), std::string(k.backend) == "openal");
        ASSERT_EQ(info.size(), k.logsWhy ? 1u : 0u);
        if (k.logsWhy) {
            EXPECT_NE(info[0].find("citybrawl-no-such-device"), std::string::npos) << info[0];
        }

        // Either way the game goes on: sources play and keep time.
        GameObject& o = world.createObject("o");
        AudioSource& s = o.addComponent<AudioSource>();
        s.setClip("coin");
        s.play();
        EXPECT_TRUE(s.isPlaying());
    }
}

// No system is added here: of() supplies one on the first call, built from the process-wide
// defaults, and returns the same one afterwards.
TEST(AudioOutput, TheWorldsSystemUsesTheProcessDefaults) {
    // The defaults are shared by the whole process, so they are put back at the end for later
    // tests. The checks in between are EXPECTs, which carry on after a failure, so the restore is
    // still reached.
    const AudioOptions before = AudioSystem::defaultOptions();
    AudioSystem::setDefaultOptions({true, ""});
    {
        World world;
        AudioSystem& audio = AudioSystem::of(world);
        EXPECT_EQ(&audio, &AudioSystem::of(world));
        EXPECT_STREQ(audio.backendName(), "silent");
        EXPECT_EQ(audio.order(), 40);
        // A source finds the same system without any set-up.
        world.createObject("o").addComponent<AudioSource>().setVolume(0.5f);
        EXPECT_EQ(world.system<AudioSystem>(), &audio);
    }
    AudioSystem::setDefaultOptions(before);
}

// The clamped value must show both in the system's getter and in the output's gain. Out-of-range
// values go to the nearer end, so -0.5 gives 0 and 1.7 gives 1, and NaN counts as silence.
TEST_P(SystemTest, MasterVolumeIsClampedAndSetsTheListenerGain) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(w.audio->masterVolume(), 1) << "full volume to begin with";
    // Only the first element names std::pair; the list's type is deduced from it, and the bare
    // braces then convert to it.
    for (auto [set, expected] : {std::pair{0.25f, 0.25f}, {-0.5f, 0.f}, {1.7f, 1.f}, {0.f, 0.f}, {nan, 0.f}, {1.f, 1.f}}) {
        SCOPED_TRACE(set);
        w.audio->setMasterVolume(set);
        EXPECT_FLOAT_EQ(w.audio->masterVolume(), expected);
        EXPECT_NEAR(w.audio->backend().masterGain(), expected, 1e-6);
    }
}

TEST_P(SystemTest, MasterVolumeOutlivesSceneLoadsWhileTheScenesSoundsStop) {
    w.world.setSceneSource(std::make_shared<EmptyScenes>());
    std::string error;
    ASSERT_TRUE(w.world.loadSceneNow("MenuScene", error)) << error;
    // Created after the first load, so it belongs to MenuScene and has to go when GamePlay
    // replaces it.
    AudioSource& music = w.source("BGMusic", "music_menu", true, true);
    ASSERT_TRUE(music.isPlaying());
    w.audio->setMasterVolume(0.4f);  // the sound slider

    // This load takes the music's object away, so `music` is not used from here on; the checks ask
    // the system and its output instead.
    ASSERT_TRUE(w.world.loadSceneNow("GamePlay", error)) << error;
    EXPECT_FLOAT_EQ(w.audio->masterVolume(), 0.4f);
    EXPECT_NEAR(w.audio->backend().masterGain(), 0.4f, 1e-6);
    EXPECT_EQ(w.audio->activeSourceCount(), 0u);
    EXPECT_TRUE(w.audio->backend().voices().empty()) << "the menu music went with its scene";
}

// "tenth" lasts 6 frames and "half" 30. Nobody calls stop(), so the counts can only fall if the
// system itself drops a source and its voice in the step in which the clip ends: one left after 6
// frames, none after 24 more.
TEST_P(SystemTest, VoicesThatRunOutAreHandedBackWithinAFrame) {
    AudioSource& a = w.source("a", "tenth");
    AudioSource& b = w.source("b", "half");
    a.play();
    b.play();
    EXPECT_EQ(w.audio->activeSourceCount(), 2u);
    w.frames(6);
    EXPECT_EQ(w.audio->activeSourceCount(), 1u);
    EXPECT_EQ(w.audio->backend().voices().size(), 1u);
    w.frames(24);
    EXPECT_EQ(w.audio->activeSourceCount(), 0u);
    EXPECT_TRUE(w.audio->backend().voices().empty());
}

TEST_P(SystemTest, MoreSoundsThanVoicesStillKeepTheirTime) {
    // A brawl with every opponent hit at once: the device takes over its
    // oldest voices, the game's view of each source is unchanged.
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 100; ++i) {
        std::string name = "fighter";  // (appending, not "a" + b: GCC 12 warns falsely on that)
        name += std::to_string(i);
        sources.push_back(&w.source(name, "explosion"));
        sources.back()->play();
    }
    // Only the output's own list of voices may differ here. The silent output has no limit that
    // 100 sounds would reach, while a device has to give up some voices.
    if (GetParam() == Output::Device) {
        EXPECT_LT(w.audio->backend().voices().size(), 100u) << "the device has fewer voices than that";
    } else {
        EXPECT_EQ(w.audio->backend().voices().size(), 100u);
    }
    // Ten frames are a sixth of a second, well inside the explosion, so even a source whose voice
    // was taken must still report that it is playing.
    w.frames(10);
    for (AudioSource* s : sources) EXPECT_TRUE(s->isPlaying());
    for (AudioSource* s : sources) s->stop();
    EXPECT_TRUE(w.audio->backend().voices().empty());
    // 100 plays and 100 stops. A stop is only logged for a source that is playing, so the total
    // also shows that losing a voice did not end any of them.
    EXPECT_EQ(w.soundEvents().size(), 200u);
}

// "punch" exists in both places and the added clip wins, which its length of exactly 0.2 s shows.
// "kick" was not added and is still found, and an unknown name gives null.
TEST_P(SystemTest, ClipsAddedToTheSystemReplaceStandardOnesByName) {
    w.audio->addClip(testClip("punch", 0.2));
    ASSERT_NE(w.audio->findClip("punch"), nullptr);
    EXPECT_DOUBLE_EQ(w.audio->findClip("punch")->length(), 0.2);
    EXPECT_NE(w.audio->findClip("kick"), nullptr) << "the standard set is still there";
    EXPECT_EQ(w.audio->findClip("nothing"), nullptr);
}

TEST(AudioOutput, BothOutputsWriteTheSameEventLog) {
    // The same script for either output. The seven events are the music's play, three ticks, the
    // coin one-shot and two stops. The first tick.stop() and the volume change log nothing; the
    // last tick.stop() does, because the coin is still sounding 5 frames after it started.
    auto run = [](Output output) {
        AudioWorld w{output};
        AudioSource& music = w.source("gameplaySound", "music_gameplay", true, true);
        AudioSource& tick = w.source("clockTickingSound", "clock_tick");
        for (int second = 0; second < 3; ++second) {
            tick.play();
            w.frames(60);
        }
        tick.stop();  // ran out: nothing
        music.setVolume(0.3f);
        tick.playOneShot("coin");
        w.frames(5);
        music.stop();
        tick.stop();
        w.frames(1);
        return w.soundEvents();
    };
    const auto silent = run(Output::Silent);
    EXPECT_EQ(silent.size(), 7u);
    // Compares soundEvents() and not soundActions(), so a sound logged a frame earlier or later on
    // one output would fail.
    EXPECT_EQ(silent, run(Output::Device)) << "frames and times included";
}

TEST(AudioOutput, TheSilentOutputPlaysOutlinesThatLastAsLongAsTheClips) {
    // Nothing is synthesised for an output that plays nothing, yet every
    // standard clip plays for exactly as many frames as on a device.
    AudioWorld silent{Output::Silent}, device{Output::Device};
    // Counts the steps until the source stops by itself. The source does not loop, so music clips
    // end as well; the limit of 2000 frames, about 33 s, keeps a clip that never ends from hanging
    // the test.
    auto framesPlaying = [](AudioWorld& w, const std::string& clip) {
        AudioSource& s = w.source("source_" + clip, clip);
        s.play();
        int frames = 0;
        while (s.isPlaying() && frames < 2000) {
            w.frames(1);
            ++frames;
        }
        return frames;
    };
    for (const std::string& name : standardClipNames()) {
        SCOPED_TRACE(name);
        // The silent output gets an outline: a clip with a name and a length but no samples. Its
        // length must equal the real clip's exactly, since a source's playing time is worked out
        // from it.
        const AudioClip* outline = silent.audio->clipToPlay(name);
        ASSERT_NE(outline, nullptr);
        EXPECT_TRUE(outline->samples.empty()) << "the silent output was handed samples";
        const AudioClip* real = device.audio->clipToPlay(name);
        ASSERT_NE(real, nullptr);
        EXPECT_FALSE(real->samples.empty());
        EXPECT_EQ(outline->length(), real->length());
        const int onDevice = framesPlaying(device, name);
        // Without this, a clip that never started on either output would pass as 0 equal to 0.
        EXPECT_GT(onDevice, 0);
        EXPECT_EQ(framesPlaying(silent, name), onDevice);
    }
    EXPECT_EQ(silent.audio->clipToPlay("no_such_clip"), nullptr);
    // An added clip takes the place of the standard outline on the silent output too, so its own
    // length counts.
    silent.audio->addClip(testClip("punch", 0.2));
    EXPECT_DOUBLE_EQ(silent.audio->clipToPlay("punch")->length(), 0.2) << "an added clip is played as it is";
}
