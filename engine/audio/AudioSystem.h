#pragma once
// The world's audio: the sound output, the clips by name and the master
// volume. Obtained with AudioSystem::of(world) (created on first use).
//
//   AudioSystem::of(world()).setMasterVolume(slider.value);
//
// Output: OpenAL on a real device; when no device can be opened, or when a
// run asks for silence (headless), a silent output that keeps the same
// bookkeeping, so sources, timings and the event log behave alike.
//
// Time: sources keep real (unscaled) time, as real audio does: a clip plays
// on, and runs out, while the game is paused.
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/World.h"

namespace cb {

class AudioBackend;
class AudioSource;

struct AudioOptions {
    bool silent = false;  // never open a device (headless runs, tests)
    std::string device;   // the output to open; empty: the default one
};

class AudioSystem : public System {
public:
    explicit AudioSystem(World& world);
    AudioSystem(World& world, AudioOptions options);
    ~AudioSystem() override;

    // What AudioSystem(World&), and so of(world), uses. Process-wide: the
    // app sets it once before the world starts.
    static void setDefaultOptions(AudioOptions options);
    static AudioOptions defaultOptions();
    static AudioSystem& of(World& world) { return world.systemOrAdd<AudioSystem>(); }

    int order() const override { return 40; }
    void update(double dt) override;

    bool hasDevice() const;
    const char* backendName() const;  // "openal" or "silent"

    // The listener's gain over every source, 0..1 (values outside are
    // clamped). Belongs to the world, so it lasts across scene loads.
    float masterVolume() const { return master_; }
    void setMasterVolume(float volume);

    // A clip by name: one added here, else a standard clip; null if neither.
    const AudioClip* findClip(std::string_view name) const;
    // The same as the output needs it to play: for an output that reads no
    // samples, a standard clip's outline, so nothing is synthesised.
    const AudioClip* clipToPlay(std::string_view name) const;
    // Adds a clip (or replaces one of the same name) for sources to play.
    void addClip(AudioClip clip);

    // Sources with a voice that has not yet been stopped or run out.
    std::size_t activeSourceCount() const { return active_.size(); }
    World& world() const { return world_; }
    // The output itself, for engine code and tests (see AudioBackend.h).
    AudioBackend& backend() const { return *backend_; }

private:
    friend class AudioSource;
    void track(AudioSource* source);
    void untrack(AudioSource* source);

    World& world_;
    std::unique_ptr<AudioBackend> backend_;
    float master_ = 1;
    std::deque<AudioClip> added_;  // never shrinks: voices may still use a replaced clip
    std::unordered_map<std::string, const AudioClip*> byName_;
    std::vector<AudioSource*> active_;  // sources unregister on stop, disable and destruction
};

}  // namespace cb
