// The silent output: remembers what it was asked to play, produces nothing.
#include <map>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"

namespace cb {
namespace {

// A voice here has no clock of its own: it stays listed until stop() is called, which AudioSource
// does once its own timing says the clip has ended.
class SilentBackend : public AudioBackend {
public:
    const char* name() const override { return "silent"; }
    bool hasDevice() const override { return false; }
    // Makes clipToPlay() hand out outlines for standard clips; start() reads just the clip's name.
    bool needsSamples() const override { return false; }

    VoiceId start(const AudioClip& clip, const VoiceParams& p) override {
        // Indexes count up and are not reused, so the generation can stay at 1 and a stopped
        // voice's id matches no later one.
        VoiceId id{next_++, 1};
        voices_[id.index] = {clip.name, p.gain, p.pitch, p.loop, false};
        return id;
    }
    void stop(VoiceId v) override { voices_.erase(v.index); }
    void setGain(VoiceId v, float g) override {
        if (auto* r = find(v)) r->gain = g;
    }
    void setPitch(VoiceId v, float p) override {
        if (auto* r = find(v)) r->pitch = p;
    }
    void setLoop(VoiceId v, bool l) override {
        if (auto* r = find(v)) r->loop = l;
    }
    void setMasterGain(float g) override { master_ = g; }
    float masterGain() const override { return master_; }
    std::vector<VoiceReport> voices() const override {
        std::vector<VoiceReport> out;
        for (const auto& [index, r] : voices_) out.push_back(r);
        return out;
    }

private:
    // Null for a voice already stopped, so late changes to it are ignored.
    VoiceReport* find(VoiceId v) {
        auto it = voices_.find(v.index);
        return it == voices_.end() ? nullptr : &it->second;
    }
    int next_ = 0;
    float master_ = 1;
    std::map<int, VoiceReport> voices_;
};

}  // namespace

std::unique_ptr<AudioBackend> makeSilentBackend() { return std::make_unique<SilentBackend>(); }

}  // namespace cb
