/*
 * Plays named clips for a scene object and works out from the world's unscaled clock when each one
 * ends, without asking the output. play() and playOneShot() look a clip up through the audio
 * system, start a voice on its backend and record it in main_ or shots_. Changes of volume, mute,
 * pitch and looping are stored and also passed to voices already running. The system's update
 * calls reap() on tracked sources, which hands back voices whose computed end has passed. While
 * system_ is null the source holds no voices, so the setters stop after storing.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/World.h"

namespace cb {
namespace {
// Within this much of its end a clip counts as finished, so that frame times
// that add up to the clip's length end it in that very frame.
constexpr double kTimeEpsilon = 1e-6;
constexpr float kMinPitch = 0.1f, kMaxPitch = 4.f;

// std::clamp hands a NaN straight back, because both comparisons with it are false, so NaN is
// tested first.
float clampVolume(float v) { return std::isnan(v) ? 0.f : std::clamp(v, 0.f, 1.f); }
// The lower bound stays above zero because endsAt() divides by the rate.
float clampPitch(float p) { return std::isnan(p) ? 1.f : std::clamp(p, kMinPitch, kMaxPitch); }
}  // namespace

FieldList AudioSource::sceneFields() {
    return fields(&AudioSource::clip_, "clip", &AudioSource::volume_, "volume", &AudioSource::pitch_, "pitch",
                  &AudioSource::loop_, "loop", &AudioSource::playOnAwake_, "playOnAwake", &AudioSource::mute_, "mute");
}

MethodList AudioSource::sceneMethods() {
    return methods(&AudioSource::play, "play", &AudioSource::stop, "stop", &AudioSource::setVolume, "setVolume",
                   &AudioSource::setPitch, "setPitch", &AudioSource::setLoop, "setLoop", &AudioSource::setMute, "setMute",
                   &AudioSource::setClip, "setClip");
}

REGISTER_COMPONENT(AudioSource, AudioSource::sceneFields(), AudioSource::sceneMethods());

// --- voices -----------------------------------------------------------------------

double AudioSource::Voice::endsAt() const {
    if (looping) return std::numeric_limits<double>::infinity();
    // A 2 s clip at offset 0.5 with rate 2, started at 10, ends at 10 + 1.5 / 2 = 10.75.
    return startedAt + (clipLength - offset) / rate;
}

double AudioSource::Voice::positionAt(double t) const {
    const double p = offset + (t - startedAt) * rate;
    // Looping wraps: 2.5 s into a 2 s clip is position 0.5. Otherwise the position stops at the
    // clip's length, so rebasing a voice that has run out leaves it no time to play.
    return looping && clipLength > 0 ? std::fmod(p, clipLength) : std::min(p, clipLength);
}

AudioSource::~AudioSource() {
    if (system_) {
        releaseAll();
        system_->untrack(this);
    }
}

AudioSystem& AudioSource::system() {
    if (!system_) system_ = &world().systemOrAdd<AudioSystem>();
    return *system_;
}

double AudioSource::now() const { return world().time().unscaledTime(); }

// Clamped on reading too, since the scene field table points at the raw member and not at
// setVolume().
float AudioSource::volume() const { return clampVolume(volume_); }
float AudioSource::pitch() const { return clampPitch(pitch_); }

float AudioSource::gainFor(const Voice& v) const { return mute_ ? 0.f : volume() * v.scale; }

void AudioSource::setVolume(float v) {
    volume_ = clampVolume(v);
    if (!system_) return;
    for (auto* list : {&main_, &shots_})
        for (const Voice& voice : *list) system_->backend().setGain(voice.id, gainFor(voice));
}

void AudioSource::setMute(bool m) {
    mute_ = m;
    // Sends the voices their gain again, which gainFor() now works out with the new mute_.
    setVolume(volume_);
}

void AudioSource::setPitch(float p) {
    pitch_ = clampPitch(p);
    if (!system_) return;
    const double t = now();
    for (auto* list : {&main_, &shots_})
        for (Voice& v : *list) {
            // Rebase so the part already played keeps its old speed.
            v.offset = v.positionAt(t);
            // These change after the offset is taken, because positionAt() reads the old start and
            // rate.
            v.startedAt = t;
            v.rate = pitch_;
            system_->backend().setPitch(v.id, pitch_);
        }
}

void AudioSource::setLoop(bool l) {
    loop_ = l;
    if (!system_ || main_.empty()) return;
    // A voice that ran out since the last update must go first, or turning looping on would revive
    // it.
    reap();
    if (main_.empty()) return;
    Voice& v = main_.front();
    const double t = now();
    // Taken while v.looping still has its old value: 5 s into a looping 2 s clip gives 1, which
    // leaves 1 s to play at rate 1. With looping already off it would give 2, and the voice would
    // end at once.
    v.offset = v.positionAt(t);
    v.startedAt = t;
    v.looping = l;
    system_->backend().setLoop(v.id, l);
}

// --- playing ----------------------------------------------------------------------

void AudioSource::writeEvent(const char* action, const std::string& clip, bool oneShot) {
    EventLog& events = world().events();
    if (!events.enabled()) return;
    JsonLine line = events.begin("sound");
    line.add("path", gameObject().path()).add("action", action).add("clip", clip);
    if (oneShot) line.add("oneShot", true);
    events.write(line);
}

const AudioClip* AudioSource::resolve(const std::string& name) {
    const AudioClip* c = system().clipToPlay(name);
    if (!c && warnedClip_ != name) {
        // Once per clip name, or a looping heartbeat would fill the log.
        warnedClip_ = name;
        if (name.empty())
            log().warning("AudioSource \"" + gameObject().path() + "\" has no clip; it plays nothing");
        else
            log().warning("AudioSource \"" + gameObject().path() + "\": unknown clip \"" + name + "\"; it plays nothing");
    }
    return c;
}

bool AudioSource::startVoice(const std::string& name, float scale, bool looping, std::vector<Voice>& into) {
    const AudioClip* c = resolve(name);
    if (!c || c->frames() == 0) return false;
    Voice v;
    v.clipLength = c->length();
    v.startedAt = now();
    v.rate = pitch();
    v.looping = looping;
    v.scale = scale;
    // gainFor() reads v.scale, so that is set first. The voice is recorded whatever id comes back:
    // isPlaying() follows the clock even if the output could not start it.
    v.id = system().backend().start(*c, {gainFor(v), static_cast<float>(v.rate), looping});
    into.push_back(v);
    system().track(this);
    return true;
}

void AudioSource::play() {
    if (!isActiveAndEnabled()) {
        log().warning("AudioSource \"" + gameObject().path() + "\" is inactive or disabled; play() ignored");
        return;
    }
    // Logged before the clip is looked up, so a request for an unknown clip is in the log as well.
    writeEvent("play", clip_);
    // The old voice goes even if the new clip cannot start; one-shots play on.
    for (const Voice& v : main_) system().backend().stop(v.id);
    main_.clear();
    startVoice(clip_, 1.f, loop_, main_);
}

void AudioSource::playOneShot(const std::string& clip, float volumeScale) {
    if (!isActiveAndEnabled()) {
        log().warning("AudioSource \"" + gameObject().path() + "\" is inactive or disabled; playOneShot() ignored");
        return;
    }
    writeEvent("play", clip, true);
    startVoice(clip, clampVolume(volumeScale), false, shots_);
}

void AudioSource::stop() {
    if (!isPlaying()) return;
    writeEvent("stop", clip_);
    releaseAll();
}

bool AudioSource::isPlaying() const {
    const double t = now() + kTimeEpsilon;
    auto sounding = [t](const Voice& v) { return t < v.endsAt(); };
    return std::any_of(main_.begin(), main_.end(), sounding) || std::any_of(shots_.begin(), shots_.end(), sounding);
}

// Needs system_ to be set. The output is told to stop even a voice that ended by itself, since
// that is what frees its slot there.
bool AudioSource::reap() {
    const double t = now() + kTimeEpsilon;
    for (auto* list : {&main_, &shots_})
        std::erase_if(*list, [&](const Voice& v) {
            if (t < v.endsAt()) return false;
            system_->backend().stop(v.id);
            return true;
        });
    return !main_.empty() || !shots_.empty();
}

void AudioSource::releaseAll() {
    if (!system_) return;
    for (auto* list : {&main_, &shots_}) {
        for (const Voice& v : *list) system_->backend().stop(v.id);
        list->clear();
    }
    system_->untrack(this);
}

void AudioSource::onEnable() {
    if (playOnAwake_) play();
}

// releaseAll() rather than stop(), which would write an event.
void AudioSource::onDisable() { releaseAll(); }

}  // namespace cb
