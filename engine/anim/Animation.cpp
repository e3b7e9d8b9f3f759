/*
 * Plays the clips of an animation file on a game object, blending them by weight and calling the
 * methods named by their events. The working state is built on first use by runtime(), and built
 * anew when the clips name changes. play, crossFade, removeClip and stop only edit the list of
 * running plays. advance then moves times and weights, poses the rig, drops finished plays and
 * sends events last, since a handler may change any of this. Enabling and disabling keep the
 * component on the animation system's list.
 */
#include "engine/anim/Animation.h"

#include <algorithm>
#include <set>

#include "engine/anim/AnimationData.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Playback.h"
#include "engine/core/World.h"

namespace cb {

FieldList Animation::sceneFields() {
    return fields(&Animation::clips, "clips", &Animation::playAutomatically, "playAutomatically",
                  &Animation::defaultClip, "defaultClip");
}

MethodList Animation::sceneMethods() {
    return methods(&Animation::play, "play", &Animation::stop, "stop", &Animation::removeClip, "removeClip");
}

REGISTER_COMPONENT(Animation, Animation::sceneFields(), Animation::sceneMethods());

namespace {
// One running clip. Time counts passes, so 1 is the end of the first; advance does not wrap it,
// and a looping clip goes on past 1.
struct ClipPlay {
    int clip = 0;
    double time = 0, prev = 0;  // normalised
    bool first = true;
    float weight = 1, target = 1;
    float rate = 0;  // weight per second toward target
    bool ended = false;
};
}  // namespace

struct Animation::Runtime {
    // Set even when loading fails, so a bad file is not asked for again until the clips name
    // changes.
    bool attempted = false;
    std::string loadedName;
    std::shared_ptr<const AnimationFile> file;  // null: nothing to do
    std::vector<bool> removed;
    std::vector<ClipPlay> plays;  // in the order they started
    PoseRig rig;
    bool rigBound = false;
    // Holds clip names and "event:" plus a method name, so each problem is logged once per loaded
    // file.
    std::set<std::string, std::less<>> warned;

    // A clip has at most one entry in plays. The pointer holds only until plays is next changed.
    ClipPlay* find(int clip) {
        for (ClipPlay& p : plays)
            if (p.clip == clip) return &p;
        return nullptr;
    }
    int clipIndex(std::string_view name) const { return file ? file->findClip(name) : -1; }
};

Animation::Animation() = default;
// Covers destruction while still listed, which would leave the system with a dangling pointer.
Animation::~Animation() {
    if (registered_ && system_) system_->unlist(system_->animations_, this);
}

void Animation::onEnable() {
    system_ = &AnimationSystem::of(world());
    if (!registered_) system_->enlist(system_->animations_, this);
    registered_ = true;
}

void Animation::onDisable() {
    if (registered_ && system_) system_->unlist(system_->animations_, this);
    registered_ = false;
}

void Animation::onDestroy() { onDisable(); }

std::string Animation::who() const { return "Animation on \"" + gameObject().path() + "\""; }

// Never returns null. A changed clips name throws away the old state, with its plays, removed
// flags and warnings, so references from an earlier call must not be kept across such a change.
Animation::Runtime* Animation::runtime() const {
    if (rt_ && rt_->attempted && rt_->loadedName == clips) return rt_.get();
    rt_ = std::make_unique<Runtime>();
    Runtime& rt = *rt_;
    rt.attempted = true;
    rt.loadedName = clips;
    if (clips.empty()) {
        world().log().warning(who() + " names no clips file; it stays still");
        return rt_.get();
    }
    rt.file = AnimationSystem::of(world()).file(clips);
    if (!rt.file) return rt_.get();  // the file's problem is logged by the system
    rt.removed.assign(rt.file->clips.size(), false);
    if (playAutomatically && !rt.file->clips.empty()) {
        // With no default named, the first clip in the file starts.
        const int first = defaultClip.empty() ? 0 : rt.file->findClip(defaultClip);
        if (first >= 0)
            rt.plays.push_back(ClipPlay{first});
        else
            world().log().warning(who() + ": default clip \"" + defaultClip + "\" is not in " + rt.file->display);
    }
    return rt_.get();
}

// Gives the clip's index, or -1 if it cannot be played. It goes through runtime(), so callers may
// use rt_ directly afterwards.
int Animation::playable(const std::string& name) const {
    Runtime& rt = *runtime();
    if (!rt.file) return -1;
    const int i = rt.file->findClip(name);
    if (i >= 0 && !rt.removed[i]) return i;
    if (rt.warned.insert(name).second)
        world().log().warning(who() + ": clip \"" + name + "\" " +
                              (i >= 0 ? "was removed and cannot be played" : "is not in " + rt.file->display));
    return -1;
}

void Animation::play(const std::string& name) {
    const int i = playable(name);
    if (i < 0) return;
    Runtime& rt = *rt_;
    // A clip already running keeps its time, so repeated calls do not restart it. It is copied
    // because the assign below overwrites the list.
    ClipPlay keep = rt.find(i) ? *rt.find(i) : ClipPlay{i};
    keep.weight = keep.target = 1;
    keep.rate = 0;
    rt.plays.assign(1, keep);
}

void Animation::crossFade(const std::string& name, float fadeSeconds) {
    if (fadeSeconds <= 0) return play(name);
    const int i = playable(name);
    if (i < 0) return;
    Runtime& rt = *rt_;
    // A clip that is still fading out is picked up at its present time and weight; only a new one
    // starts from 0.
    if (!rt.find(i)) {
        ClipPlay p{i};
        p.weight = 0;
        rt.plays.push_back(p);
    }
    // A fixed rate, so that asking again every frame (as chasing figures do)
    // lets the fade finish instead of restarting it.
    for (ClipPlay& p : rt.plays) {
        p.target = p.clip == i ? 1.f : 0.f;
        // A fade of 0.25 s gives a rate of 4, so a step of 0.05 s moves the weight by 0.2. A
        // weight already at 0.5 arrives in half the time.
        p.rate = 1 / fadeSeconds;
    }
}

// Also true for a clip that is fading out, until its weight reaches 0.
bool Animation::isPlaying(std::string_view name) const {
    Runtime& rt = *runtime();
    const int i = rt.clipIndex(name);
    return i >= 0 && rt.find(i);
}

bool Animation::isPlaying() const { return !runtime()->plays.empty(); }

bool Animation::hasClip(std::string_view name) const {
    const Runtime& rt = *runtime();
    const int i = rt.clipIndex(name);
    return i >= 0 && !rt.removed[i];
}

void Animation::removeClip(const std::string& name) {
    Runtime& rt = *runtime();
    const int i = rt.clipIndex(name);
    if (i < 0) return;
    // Only a flag is set: the file is shared and const, and clip indices must stay as they are.
    rt.removed[i] = true;
    std::erase_if(rt.plays, [i](const ClipPlay& p) { return p.clip == i; });
}

void Animation::stop() { runtime()->plays.clear(); }

void Animation::advance(double dt) {
    Runtime& rt = *runtime();
    if (!rt.file || dt <= 0) return;
    const std::shared_ptr<const AnimationFile> file = rt.file;  // an event may switch the file
    if (!rt.rigBound) {
        rt.rig.bind(gameObject(), *file, world().log(), who());
        rt.rigBound = true;
    }
    // Events are gathered first and called after the loop, because a handler may call play or
    // removeClip and change plays.
    std::vector<const AnimEvent*> events;
    for (ClipPlay& p : rt.plays) {
        const AnimClip& clip = file->clips[p.clip];
        p.prev = p.time;
        p.time += dt / clip.duration();
        // A clip on its way out raises no more events, though it still adds to the pose.
        if (p.target > 0) {
            const Window w{p.prev, p.time, p.first, kMarkEpsilon / clip.duration()};
            forEachEventCrossed(clip, w, [&](const AnimEvent& e) { events.push_back(&e); });
        }
        p.first = false;
        const float step = p.rate * static_cast<float>(dt);
        // Clamped at the target: 0.9 with a step of 0.2 towards 1 gives 1, not 1.1.
        p.weight = p.weight < p.target ? std::min(p.target, p.weight + step) : std::max(p.target, p.weight - step);
        // The tolerance is in seconds, hence the division; rounding just short of the end does not
        // cost another frame.
        if (!clip.loop && p.time >= 1 - kMarkEpsilon / clip.duration()) {
            p.time = 1;
            p.ended = true;
        }
    }
    rt.rig.begin();
    for (const ClipPlay& p : rt.plays) {
        const AnimClip& clip = file->clips[p.clip];
        rt.rig.add(clip, clipSecondsAt(clip, p.time), p.weight);
    }
    rt.rig.apply();
    // Done after posing, so a clip that ended still shows its last pose. A new fade at weight 0
    // stays because its target is 1.
    std::erase_if(rt.plays, [](const ClipPlay& p) { return p.ended || (p.target <= 0 && p.weight <= 0); });

    for (const AnimEvent* e : events) {
        // A handler may disable this component; the events left over are then dropped.
        if (!isActiveAndEnabled()) break;
        // Uses rt_ rather than rt, as a handler may have caused the state to be rebuilt.
        if (world().callOnAll(gameObject(), e->method) == 0 && !world().declaresMethod(gameObject(), e->method) &&
            rt_ && rt_->warned.insert("event:" + e->method).second)
            world().log().warning(who() + ": no component takes the event \"" + e->method + "\" of " + file->display);
    }
}

}  // namespace cb
