#include "engine/anim/AnimationSystem.h"

#include <algorithm>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Sight.h"

namespace cb {

AnimationSystem::AnimationSystem(World& world) : world_(world) {}

AnimationSystem::~AnimationSystem() {
    // Components outliving the system (the world destroys its objects first,
    // so only in odd tear-downs) must not reach back into it.
    for (Animator* a : animators_) a->system_ = nullptr, a->registered_ = false;
    for (Animation* a : animations_) a->system_ = nullptr, a->registered_ = false;
}

template <class T>
void AnimationSystem::enlist(std::vector<T*>& list, T* c) {
    if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
}

template <class T>
void AnimationSystem::unlist(std::vector<T*>& list, T* c) {
    // Erase, not swap: the update order stays the order of enabling.
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
}

template void AnimationSystem::enlist<Animator>(std::vector<Animator*>&, Animator*);
template void AnimationSystem::unlist<Animator>(std::vector<Animator*>&, Animator*);
template void AnimationSystem::enlist<Animation>(std::vector<Animation*>&, Animation*);
template void AnimationSystem::unlist<Animation>(std::vector<Animation*>&, Animation*);

void AnimationSystem::update(double dt) {
    if (dt <= 0) return;  // paused: every figure holds still
    Sight sight(world_);
    // Snapshots: events may enable, disable or create figures. One enabled
    // during this pass starts next frame; one disabled is skipped.
    const std::vector<Animator*> animators = animators_;
    for (Animator* a : animators)
        if (a->registered_) world_.guarded(a, "animation", [&] { a->advance(dt, sight); });
    const std::vector<Animation*> animations = animations_;
    for (Animation* a : animations)
        if (a->registered_) world_.guarded(a, "animation", [&] { a->advance(dt); });
}

void AnimationSystem::lateUpdate(double /*dt*/) {
    // The late callbacks may have moved the camera onto a figure left
    // unposed: pose it before it is drawn.
    Sight sight(world_);
    for (Animator* a : animators_)
        if (a->poseSkipped()) world_.guarded(a, "animation", [&] { a->catchUp(sight); });
}

std::shared_ptr<const AnimationFile> AnimationSystem::file(const std::string& name) {
    auto it = files_.find(name);
    if (it == files_.end()) {
        Entry e;
        e.file = loadAnimationFile(world_.contentDir(), name, e.error);
        if (!e.file) world_.log().error(e.error);
        it = files_.emplace(name, std::move(e)).first;
    }
    return it->second.file;
}

std::string AnimationSystem::fileError(const std::string& name) const {
    auto it = files_.find(name);
    return it == files_.end() ? std::string() : it->second.error;
}

}  // namespace cb
