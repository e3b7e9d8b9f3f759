#pragma once
// A sound on a scene object: one named clip, played once or looped, at a
// volume and pitch.
//
//   hitSound->play();          // restarts from the beginning if playing
//   gameplaySound->setVolume(musicSlider->value);
//
// Scene fields: clip (a clip name, see SoundBank.h), volume (0..1, default 1),
// pitch (default 1), loop, playOnAwake, mute.
//
// Every play() and every stop() of a playing source is written to the event
// log as {"type":"sound","path":<object path>,"action":"play"|"stop",
// "clip":<name>} — with or without a sound device. Sounds that end by
// themselves, and sources silenced because their object was deactivated,
// disabled or destroyed, write nothing: the log records what the game asked
// for, not what the speaker did.
//
// A source on an inactive object, or a disabled source, does not play: play()
// then warns and does nothing. playOnAwake plays each time the source is
// enabled on an active object (so again after its object is reactivated).
#include <string>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/core/Component.h"
#include "engine/core/Registry.h"

namespace cb {

class AudioSystem;
struct AudioClip;

class AudioSource : public Component {
public:
    ~AudioSource() override;

    const std::string& clip() const { return clip_; }
    // Takes effect at the next play().
    void setClip(std::string name) { clip_ = std::move(name); }
    float volume() const;  // 0..1
    void setVolume(float volume);
    float pitch() const;   // 0.1..4; also the playback speed
    void setPitch(float pitch);
    bool loop() const { return loop_; }
    // While playing: turning looping off lets the current pass finish.
    void setLoop(bool loop);
    bool mute() const { return mute_; }
    // A muted source keeps playing (and keeps time) without being heard.
    void setMute(bool mute);
    bool playOnAwake() const { return playOnAwake_; }
    void setPlayOnAwake(bool value) { playOnAwake_ = value; }

    void play();
    void stop();
    // True until a one-shot clip's length (over pitch) of real time has
    // passed since play(); a looping clip plays until stopped.
    bool isPlaying() const;
    // Plays another clip over this source's own, at volume × volumeScale; it
    // does not restart the source's clip, and stop() silences it too.
    void playOneShot(const std::string& clip, float volumeScale = 1);

    void onEnable() override;
    void onDisable() override;

    static FieldList sceneFields();
    static MethodList sceneMethods();

private:
    friend class AudioSystem;
    struct Voice {
        VoiceId id;
        double clipLength = 0;  // seconds at pitch 1
        double startedAt = 0;   // real time of the last change of speed or looping
        double offset = 0;      // clip seconds already played at startedAt
        double rate = 1;
        bool looping = false;
        float scale = 1;        // one-shots' volume scale
        double endsAt() const;  // real time; infinite while looping
        double positionAt(double now) const;
    };

    AudioSystem& system();
    double now() const;
    float gainFor(const Voice& v) const;
    void writeEvent(const char* action, const std::string& clip, bool oneShot = false);
    const AudioClip* resolve(const std::string& name);
    bool startVoice(const std::string& name, float scale, bool looping, std::vector<Voice>& into);
    void releaseAll();
    // Drops voices that have run out; true while any is left.
    bool reap();

    std::string clip_;
    float volume_ = 1;
    float pitch_ = 1;
    bool loop_ = false;
    bool playOnAwake_ = false;
    bool mute_ = false;

    AudioSystem* system_ = nullptr;
    std::vector<Voice> main_;   // at most one: the source's own clip
    std::vector<Voice> shots_;  // playOneShot voices
    std::string warnedClip_;    // the unknown clip already warned about
};

}  // namespace cb
