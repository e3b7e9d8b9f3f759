#pragma once
// The world's animation: advances every enabled Animator and Animation once
// per frame with the scaled frame time (frame step 6: after routines, before
// late callbacks), in the order they were enabled, and keeps the world's
// parsed animation files. After the late callbacks it poses the figures left
// unposed (Animator's culling) that the main camera now sees.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/AnimationData.h"
#include "engine/core/World.h"

namespace cb {

class Animation;
class Animator;

class AnimationSystem : public System {
public:
    explicit AnimationSystem(World& world);
    ~AnimationSystem() override;
    static AnimationSystem& of(World& world) { return world.systemOrAdd<AnimationSystem>(); }

    int order() const override { return 30; }
    void update(double dt) override;
    void lateUpdate(double dt) override;

    // content/anim/<name>.json, parsed on first use. Null when it is missing
    // or malformed; the problem is logged (an error) the first time only.
    std::shared_ptr<const AnimationFile> file(const std::string& name);
    // The problem with a file asked for before; empty if it loaded.
    std::string fileError(const std::string& name) const;

    std::size_t animatorCount() const { return animators_.size(); }
    std::size_t animationCount() const { return animations_.size(); }
    World& world() const { return world_; }

private:
    friend class Animator;
    friend class Animation;
    template <class T>
    static void enlist(std::vector<T*>& list, T* c);
    template <class T>
    static void unlist(std::vector<T*>& list, T* c);

    struct Entry {
        std::shared_ptr<const AnimationFile> file;
        std::string error;
    };
    World& world_;
    std::map<std::string, Entry, std::less<>> files_;
    std::vector<Animator*> animators_;  // enabled, in the order they were enabled
    std::vector<Animation*> animations_;
};

}  // namespace cb
