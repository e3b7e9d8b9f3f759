#include "engine/anim/Playback.h"

#include "engine/core/Services.h"
#include "engine/core/World.h"

namespace cb {

void PoseRig::bind(GameObject& figure, const AnimationFile& file, Log& log, const std::string& who) {
    parts_.assign(file.paths.size(), Part{});
    for (const AnimClip& clip : file.clips)
        for (const AnimTrack& t : clip.tracks) (t.rotation ? parts_[t.path].rotation : parts_[t.path].position) = true;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        GameObject* child = figure.findChild(file.paths[i]);
        if (!child) {
            log.warning(who + ": no child \"" + file.paths[i] + "\" for the tracks of " + file.display +
                        "; those tracks are skipped");
            continue;
        }
        Part& p = parts_[i];
        p.target = child->ref();
        p.restPosition = child->transform().localPosition();
        p.restRotation = child->transform().localRotation();
    }
    world_ = &figure.world();
    resolveTargets();
}

void PoseRig::resolveTargets() {
    for (Part& p : parts_) p.object = p.target.get();
    resolvedAt_ = world_ ? world_->destroyedCount() : 0;
}

void PoseRig::begin() {
    total_ = 0;
    for (Part& p : parts_) {
        p.positionSum = {};
        for (float& f : p.rotationSum) f = 0;
        p.positionWeight = p.rotationWeight = 0;
    }
}

void PoseRig::add(const AnimClip& clip, double clipSeconds, float weight) {
    if (weight <= 0) return;
    total_ += weight;
    for (const AnimTrack& t : clip.tracks) {
        Part& p = parts_[t.path];
        const Vec3 v = t.sample(clipSeconds);
        if (!t.rotation) {
            p.positionSum += (t.relative ? p.restPosition + v : v) * weight;
            p.positionWeight += weight;
            continue;
        }
        const Quat& r = p.restRotation;
        const Quat q = t.relative ? r * Quat::euler(v) : Quat::euler(v);
        // q and -q are the same turn: sum in the rest pose's hemisphere.
        const float s = (q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w) < 0 ? -weight : weight;
        p.rotationSum[0] += q.x * s;
        p.rotationSum[1] += q.y * s;
        p.rotationSum[2] += q.z * s;
        p.rotationSum[3] += q.w * s;
        p.rotationWeight += weight;
    }
}

void PoseRig::apply() {
    if (total_ <= 0) return;
    const float norm = total_ > 1 ? 1 / total_ : 1;
    if (world_ && world_->destroyedCount() != resolvedAt_) resolveTargets();
    for (Part& p : parts_) {
        GameObject* o = p.object;
        if (!o) continue;
        if (p.position) {
            const float rest = 1 - p.positionWeight * norm;
            o->transform().setLocalPosition(p.positionSum * norm + p.restPosition * rest);
        }
        if (p.rotation) {
            const float rest = 1 - p.rotationWeight * norm;
            const Quat& r = p.restRotation;
            o->transform().setLocalRotation(Quat{p.rotationSum[0] * norm + r.x * rest, p.rotationSum[1] * norm + r.y * rest,
                                                 p.rotationSum[2] * norm + r.z * rest, p.rotationSum[3] * norm + r.w * rest});
        }
    }
}

}  // namespace cb
