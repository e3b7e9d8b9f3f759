#pragma once
// Shared by Animator and Animation (not for game code): posing a figure's
// children from weighted clip samples, and finding the marks (events, exit
// times) a frame's advance crosses.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/anim/AnimationData.h"
#include "engine/core/GameObject.h"

namespace cb {

class Log;

// Times within this many seconds of a mark count as reaching it, so that
// sixty frames of 1/60 s reach the one-second mark in the sixtieth frame.
constexpr double kMarkEpsilon = 1e-6;
// A frame that runs a clip through more passes than this fires the events
// of the last passes only.
constexpr int kMaxPassesPerFrame = 64;

// The clip's own seconds at a normalised time: looping clips wrap, others
// hold their last pose.
inline double clipSecondsAt(const AnimClip& clip, double normalized) {
    if (clip.loop) return (normalized - std::floor(normalized)) * clip.length;
    return std::fmin(std::fmax(normalized, 0.0), 1.0) * clip.length;
}

// Clip seconds played between two normalised times (non-looping clips stop
// at their end): the time that root motion covers.
inline double clipSecondsBetween(const AnimClip& clip, double n0, double n1) {
    if (clip.loop) return (n1 - n0) * clip.length;
    return (std::fmin(n1, 1.0) - std::fmin(n0, 1.0)) * clip.length;
}

// The window a frame covers in normalised time: (from, to], or [from, to]
// on a state's or clip's first frame so that marks at its start are met.
struct Window {
    double from = 0, to = 0;
    bool first = false;
    double eps = 0;  // kMarkEpsilon in normalised units
    bool contains(double mark) const {
        return first ? (mark >= from - eps && mark <= to + eps) : (mark > from + eps && mark <= to + eps);
    }
};

// Calls fn(event) for each crossing of the clip's events within the window,
// in time order: once per pass for looping clips, once at most otherwise.
template <class F>
void forEachEventCrossed(const AnimClip& clip, const Window& w, F&& fn) {
    if (clip.events.empty()) return;
    long long firstPass = 0, lastPass = 0;
    if (clip.loop) {
        firstPass = static_cast<long long>(std::floor(w.from - w.eps));
        lastPass = static_cast<long long>(std::floor(w.to + w.eps));
        if (lastPass - firstPass >= kMaxPassesPerFrame) firstPass = lastPass - kMaxPassesPerFrame + 1;
    }
    for (long long pass = firstPass; pass <= lastPass; ++pass)
        for (const AnimEvent& e : clip.events)
            if (w.contains(static_cast<double>(pass) + e.time / clip.length)) fn(e);
}

// Poses the children a file animates. The rest pose (as found when bound)
// fills in for clips that leave a child alone and for weight below 1.
class PoseRig {
public:
    // who: "Animator on \"Hero\"", for the warning about missing children.
    void bind(GameObject& figure, const AnimationFile& file, Log& log, const std::string& who);
    void clear() { parts_.clear(); }
    void begin();
    void add(const AnimClip& clip, double clipSeconds, float weight);
    // Writes the blend. Total weight above 1 is normalised; none writes
    // nothing, so a figure keeps its last pose when every clip has stopped.
    void apply();

private:
    struct Part {
        Ref<GameObject> target;
        GameObject* object = nullptr;  // target resolved, while no object was destroyed
        bool position = false, rotation = false;  // animated by some clip
        Vec3 restPosition{};
        Quat restRotation{};
        Vec3 positionSum{};
        float rotationSum[4]{};
        float positionWeight = 0, rotationWeight = 0;
    };
    void resolveTargets();
    std::vector<Part> parts_;
    // Per track of every clip of the bound file (trackBase_[clip] + track):
    // the key pair its last sample ended in.
    const AnimClip* clips_ = nullptr;
    std::size_t clipCount_ = 0;
    std::vector<std::size_t> trackBase_;
    std::vector<std::uint32_t> keyHints_;
    float total_ = 0;
    World* world_ = nullptr;
    std::uint64_t resolvedAt_ = 0;  // the world's destroyed count when targets were resolved
};

}  // namespace cb
