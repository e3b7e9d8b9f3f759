#pragma once
// The sound output behind the audio system: an OpenAL device, or a silent
// stand-in when there is none (or when a headless run asks for it). Engine
// internal: game code talks to AudioSource and AudioSystem only.
//
// A voice is one clip playing once or looping. The backend never ends a voice
// on its own account as far as the audio system is concerned: the system
// keeps time and stops voices when their clip has run out, so both backends
// behave alike.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cb {

struct AudioClip;

struct VoiceId {
    int index = -1;
    std::uint32_t generation = 0;
    bool valid() const { return index >= 0; }
};

struct VoiceParams {
    float gain = 1;
    float pitch = 1;
    bool loop = false;
};

// What the output is doing with a voice, read back from it (for tests).
struct VoiceReport {
    std::string clip;
    float gain = 0;
    float pitch = 0;
    bool loop = false;
    bool sounding = false;  // the output is producing it right now
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* name() const = 0;
    virtual bool hasDevice() const = 0;
    // False for an output that never reads a clip's samples: it is handed
    // outlines (AudioClip.h).
    virtual bool needsSamples() const { return true; }
    // An invalid id when the output cannot take another voice.
    virtual VoiceId start(const AudioClip& clip, const VoiceParams& params) = 0;
    // Ids that are stale (stopped, or their voice was taken over) are ignored.
    virtual void stop(VoiceId voice) = 0;
    virtual void setGain(VoiceId voice, float gain) = 0;
    virtual void setPitch(VoiceId voice, float pitch) = 0;
    virtual void setLoop(VoiceId voice, bool loop) = 0;
    virtual void setMasterGain(float gain) = 0;
    virtual float masterGain() const = 0;
    virtual std::vector<VoiceReport> voices() const = 0;
};

std::unique_ptr<AudioBackend> makeSilentBackend();
// Opens the named output (empty: the default one). Null when no device can be
// opened; `why` then says what failed.
std::unique_ptr<AudioBackend> makeOpenALBackend(const std::string& device, std::string& why);

}  // namespace cb
