// The device output, through OpenAL Soft. Sources play relative to the
// listener with no distance fall-off: every sound of the game is heard as it
// is, at its own gain under the listener's (master) gain.
#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <unordered_map>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"

namespace cb {
namespace {

// Enough for every sound the game plays at once with room to spare; past it
// the voice that started longest ago is taken over.
constexpr std::size_t kMaxVoices = 64;

// Keeps a pool of OpenAL sources that grows on demand and is reused. A VoiceId is a slot index
// plus the slot's generation at the time of the start, so an id held after its slot went to
// another sound no longer matches anything.
class OpenALBackend : public AudioBackend {
public:
    // Takes over both the device and the context; the destructor closes them.
    OpenALBackend(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {}
    ~OpenALBackend() override {
        makeCurrent();
        // Sources go before buffers, because OpenAL refuses to delete a buffer still attached to a
        // source. The context goes before its device for a similar reason: a device with contexts
        // left on it cannot be closed.
        for (Voice& v : voices_) {
            alSourceStop(v.source);
            alDeleteSources(1, &v.source);
        }
        for (auto& [clip, buffer] : buffers_) alDeleteBuffers(1, &buffer);
        if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    const char* name() const override { return "openal"; }
    bool hasDevice() const override { return true; }

    // Returns a default VoiceId when the clip has no samples, its upload fails or no source can be
    // had. The buffer is fetched first, so a clip that cannot be uploaded does not cost another
    // voice its slot.
    VoiceId start(const AudioClip& clip, const VoiceParams& p) override {
        makeCurrent();
        const ALuint buffer = bufferFor(clip);
        if (!buffer) return {};
        const int index = freeVoice();
        if (index < 0) return {};
        Voice& v = voices_[static_cast<std::size_t>(index)];
        v.used = true;
        // A running count of starts, by which freeVoice() finds the oldest voice.
        v.started = ++starts_;
        v.clip = clip.name;
        // OpenAL rejects a new buffer on a source that is playing or paused, so the source is
        // stopped first.
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcef(v.source, AL_GAIN, p.gain);
        alSourcef(v.source, AL_PITCH, p.pitch);
        alSourcei(v.source, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
        alSourcePlay(v.source);
        return {index, v.generation};
    }
    void stop(VoiceId id) override {
        // An id whose slot was taken over finds nothing here, so its late stop does not silence
        // the newer sound.
        if (Voice* v = find(id)) {
            makeCurrent();
            alSourceStop(v->source);
            alSourcei(v->source, AL_BUFFER, 0);
            release(*v);
        }
    }
    void setGain(VoiceId id, float g) override {
        if (Voice* v = find(id)) {
            makeCurrent();
            alSourcef(v->source, AL_GAIN, g);
        }
    }
    void setPitch(VoiceId id, float p) override {
        if (Voice* v = find(id)) {
            makeCurrent();
            alSourcef(v->source, AL_PITCH, p);
        }
    }
    void setLoop(VoiceId id, bool l) override {
        if (Voice* v = find(id)) {
            makeCurrent();
            alSourcei(v->source, AL_LOOPING, l ? AL_TRUE : AL_FALSE);
        }
    }
    void setMasterGain(float g) override {
        makeCurrent();
        alListenerf(AL_GAIN, g);
    }
    float masterGain() const override {
        makeCurrent();
        ALfloat g = 0;
        alGetListenerf(AL_GAIN, &g);
        return g;
    }
    // Reads the values back from OpenAL rather than from what was asked. A voice that has run out
    // is still listed, with sounding false, until stop() releases its slot.
    std::vector<VoiceReport> voices() const override {
        makeCurrent();
        std::vector<VoiceReport> out;
        for (const Voice& v : voices_) {
            if (!v.used) continue;
            VoiceReport r;
            r.clip = v.clip;
            ALint looping = 0, state = 0;
            alGetSourcef(v.source, AL_GAIN, &r.gain);
            alGetSourcef(v.source, AL_PITCH, &r.pitch);
            alGetSourcei(v.source, AL_LOOPING, &looping);
            alGetSourcei(v.source, AL_SOURCE_STATE, &state);
            r.loop = looping == AL_TRUE;
            r.sounding = state == AL_PLAYING;
            out.push_back(std::move(r));
        }
        return out;
    }

private:
    struct Voice {
        ALuint source = 0;
        std::uint32_t generation = 1;
        bool used = false;
        std::uint64_t started = 0;
        std::string clip;
    };

    // Another world's output may be current: calls always go to our own.
    void makeCurrent() const {
        if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
    }
    // The pointer is good until voices_ next grows, which may move the elements.
    Voice* find(VoiceId id) {
        if (id.index < 0 || static_cast<std::size_t>(id.index) >= voices_.size()) return nullptr;
        Voice& v = voices_[static_cast<std::size_t>(id.index)];
        return v.used && v.generation == id.generation ? &v : nullptr;
    }
    void release(Voice& v) {
        v.used = false;
        // A sound started in slot 3 at generation 1 holds {3, 1}. After the release the slot is at
        // 2, so find() rejects that id and accepts {3, 2} once the slot is used again.
        v.generation += 1;
    }
    ALuint bufferFor(const AudioClip& clip) {
        // Clips live as long as the audio system that plays them, so the
        // clip's address names its upload.
        auto it = buffers_.find(&clip);
        if (it != buffers_.end()) return it->second;
        if (clip.samples.empty()) return 0;
        // Clears any error left by earlier calls, so the check below sees just this upload.
        alGetError();
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        // The size is in bytes, two per sample: 22050 samples make 44100 bytes.
        alBufferData(buffer, AL_FORMAT_MONO16, clip.samples.data(), static_cast<ALsizei>(clip.samples.size() * 2),
                     clip.sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            // A failed upload is not stored in buffers_, so the next start of the clip tries
            // again.
            if (buffer) alDeleteBuffers(1, &buffer);
            return 0;
        }
        buffers_[&clip] = buffer;
        return buffer;
    }
    // Tries a released slot first, then a new source, then the voice that started longest ago. The
    // slot comes back with used still false; start() marks it.
    int freeVoice() {
        for (std::size_t i = 0; i < voices_.size(); ++i)
            if (!voices_[i].used) return static_cast<int>(i);
        if (voices_.size() < kMaxVoices) {
            alGetError();
            Voice v;
            alGenSources(1, &v.source);
            // If the device gives no more sources before kMaxVoices is reached, control falls
            // through to taking over an existing one.
            if (alGetError() == AL_NO_ERROR) {
                alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
                alSource3f(v.source, AL_POSITION, 0, 0, 0);
                alSourcef(v.source, AL_ROLLOFF_FACTOR, 0);
                voices_.push_back(v);
                return static_cast<int>(voices_.size() - 1);
            }
        }
        if (voices_.empty()) return -1;
        // Of voices with start counts 7, 9 and 12, the one with 7 is taken, even if it is a loop
        // still sounding.
        auto oldest = std::min_element(voices_.begin(), voices_.end(),
                                       [](const Voice& a, const Voice& b) { return a.started < b.started; });
        alSourceStop(oldest->source);
        // Moves the generation on, so the former owner's id stops matching before the slot is
        // given out again.
        release(*oldest);
        return static_cast<int>(oldest - voices_.begin());
    }

    ALCdevice* device_;
    ALCcontext* context_;
    std::vector<Voice> voices_;
    std::unordered_map<const AudioClip*, ALuint> buffers_;
    std::uint64_t starts_ = 0;
};

}  // namespace

// On failure returns null with the reason in why, and leaves no device open; on success why is not
// touched.
std::unique_ptr<AudioBackend> makeOpenALBackend(const std::string& deviceName, std::string& why) {
    ALCdevice* device = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
    if (!device) {
        why = deviceName.empty() ? "no sound device could be opened" : "sound device \"" + deviceName + "\" could not be opened";
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context) {
        why = "the sound device opened but gave no audio context";
        alcCloseDevice(device);
        return nullptr;
    }
    // alListenerf acts on the current context, so the new one is made current for the call and the
    // previous one, if there was one, is put back.
    ALCcontext* previous = alcGetCurrentContext();
    alcMakeContextCurrent(context);
    alListenerf(AL_GAIN, 1.0f);
    if (previous) alcMakeContextCurrent(previous);
    return std::make_unique<OpenALBackend>(device, context);
}

}  // namespace cb
