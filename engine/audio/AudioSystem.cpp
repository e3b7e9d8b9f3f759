/*
 * Chooses the output once, at construction, then finds clips by name for the sources and keeps the
 * list of those with voices. A source enters the list when it starts a voice and leaves it when it
 * releases its voices, or at the update that finds them all run out. Added clips take precedence
 * over standard ones of the same name.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/SoundBank.h"

namespace cb {
namespace {
std::mutex defaultsMutex;
AudioOptions& defaults() {
    static AudioOptions options;
    return options;
}
}  // namespace

void AudioSystem::setDefaultOptions(AudioOptions options) {
    std::lock_guard lock(defaultsMutex);
    defaults() = std::move(options);
}

AudioOptions AudioSystem::defaultOptions() {
    std::lock_guard lock(defaultsMutex);
    return defaults();
}

AudioSystem::AudioSystem(World& world) : AudioSystem(world, defaultOptions()) {}

AudioSystem::AudioSystem(World& world, AudioOptions options) : world_(world) {
    if (!options.silent) {
        std::string why;
        backend_ = makeOpenALBackend(options.device, why);
        if (!backend_) world_.log().info("audio: " + why + "; the game runs without sound");
    }
    // An empty backend_ here means silence was asked for or the device failed; both end in the
    // silent output, so backend_ is set from here on.
    if (backend_)
        warmStandardClips();  // made beside the start, so the first sound mostly need not wait
    else
        backend_ = makeSilentBackend();
}

AudioSystem::~AudioSystem() {
    // Sources outliving the system (never in a world's normal teardown) must
    // not reach back into it.
    for (AudioSource* s : active_) {
        // The voices are dropped without a stop call, since backend_ is destroyed right after this
        // body.
        s->main_.clear();
        s->shots_.clear();
        s->system_ = nullptr;
    }
}

bool AudioSystem::hasDevice() const { return backend_->hasDevice(); }
const char* AudioSystem::backendName() const { return backend_->name(); }

void AudioSystem::setMasterVolume(float volume) {
    master_ = std::isnan(volume) ? 0.f : std::clamp(volume, 0.f, 1.f);
    backend_->setMasterGain(master_);
}

const AudioClip* AudioSystem::findClip(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    if (it != byName_.end()) return it->second;
    return standardClip(name);
}

const AudioClip* AudioSystem::clipToPlay(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    if (it != byName_.end()) return it->second;
    return backend_->needsSamples() ? standardClip(name) : standardClipOutline(name);
}

void AudioSystem::addClip(AudioClip clip) {
    // A deque's push_back leaves existing elements where they are, so pointers handed out earlier
    // stay valid.
    added_.push_back(std::move(clip));
    byName_[added_.back().name] = &added_.back();
}

void AudioSystem::update(double) {
    // Sources whose voices ran out give them back to the output.
    std::vector<AudioSource*> done;
    for (AudioSource* s : active_)
        if (!s->reap()) done.push_back(s);
    // untrack() erases from active_, so it must wait until the loop over active_ is done.
    for (AudioSource* s : done) untrack(s);
}

void AudioSystem::track(AudioSource* source) {
    // Called for every voice started, but a source is listed once.
    if (std::find(active_.begin(), active_.end(), source) == active_.end()) active_.push_back(source);
}

void AudioSystem::untrack(AudioSource* source) { std::erase(active_, source); }

}  // namespace cb
