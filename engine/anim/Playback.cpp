#include "engine/anim/Playback.h"

#include <cmath>

#include "engine/core/Services.h"
#include "engine/core/World.h"

namespace cb {

namespace {

// Sine and cosine of a half angle; most tracks turn about one axis, and
// the others' zero needs no call (sin of a zero is that zero, cos is 1).
void halfTurn(float degrees, float& s, float& c) {
    const float h = degrees * kDeg2Rad * 0.5f;
    if (h == 0) {
        s = h;
        c = 1;
        return;
    }
    s = std::sin(h);
    c = std::cos(h);
}

// Quat::euler(deg): the yaw, pitch and roll turns multiplied out without
// their products with the zero parts of each turn. For finite angles the
// parts come out the same to the last bit, except that a part that is zero
// may have the other sign; a blend sums the parts from +0, which drops that
// sign again. Other angles take the general way.
Quat eulerTurn(Vec3 deg) {
    if (!(std::isfinite(deg.x) && std::isfinite(deg.y) && std::isfinite(deg.z))) return Quat::euler(deg);
    float sx, cx, sy, cy, sz, cz;
    halfTurn(deg.x, sx, cx);
    halfTurn(deg.y, sy, cy);
    halfTurn(deg.z, sz, cz);
    // yaw * pitch
    const float ax = cy * sx, ay = sy * cx, az = -(sy * sx), aw = cy * cx;
    // * roll
    return {ax * cz + ay * sz, ay * cz - ax * sz, aw * sz + az * cz, aw * cz - az * sz};
}
}  // namespace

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
    clips_ = file.clips.data();
    clipCount_ = file.clips.size();
    trackBase_.clear();
    std::size_t tracks = 0;
    for (const AnimClip& clip : file.clips) {
        trackBase_.push_back(tracks);
        tracks += clip.tracks.size();
    }
    keyHints_.assign(tracks, 1);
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
    // A clip of the bound file keeps its hints; any other searches afresh.
    const auto at = reinterpret_cast<std::uintptr_t>(&clip), base = reinterpret_cast<std::uintptr_t>(clips_);
    const std::size_t c = (at - base) / sizeof(AnimClip);
    std::uint32_t scratch = 1;
    std::uint32_t* hints =
        at >= base && c < clipCount_ && clips_ + c == &clip ? keyHints_.data() + trackBase_[c] : nullptr;
    for (const AnimTrack& t : clip.tracks) {
        Part& p = parts_[t.path];
        const Vec3 v = t.sample(clipSeconds, hints ? *hints++ : scratch);
        if (!t.rotation) {
            p.positionSum += (t.relative ? p.restPosition + v : v) * weight;
            p.positionWeight += weight;
            continue;
        }
        const Quat& r = p.restRotation;
        const Quat q = t.relative ? r * eulerTurn(v) : eulerTurn(v);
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
