#pragma once
// The look settings of the loaded scene that game code changes while it
// runs: which sky shows (cleared with the scene), and the shape of the
// picture the scene is shown in.
#include "engine/core/Ref.h"
#include "engine/core/World.h"
#include "engine/look/Sky.h"

namespace cb {

class RenderSettings : public System {
public:
    explicit RenderSettings(World& world) : world_(world) {}
    int order() const override { return 100; }
    void sceneUnloaded() override { sky_ = {}; }

    // The scene's sky: the one set last, else the first enabled default sky.
    Sky* sky() const;
    void setSky(Sky* sky);
    static RenderSettings& of(World& world) { return world.systemOrAdd<RenderSettings>(); }

    // Width / height of the picture: the window sets it each frame; without
    // one it stays that of the 1280×720 pictures headless runs take.
    static constexpr float kDefaultAspect = 16.f / 9.f;
    float viewAspect() const { return viewAspect_; }
    void setViewAspect(float aspect) { viewAspect_ = aspect > 0 ? aspect : kDefaultAspect; }
    // The world's picture shape, without adding the system (which must not
    // be added while the frame walks the systems).
    static float viewAspectOf(World& world) {
        const RenderSettings* s = world.system<RenderSettings>();
        return s ? s->viewAspect_ : kDefaultAspect;
    }

private:
    World& world_;
    Ref<Sky> sky_;
    float viewAspect_ = kDefaultAspect;
};

}  // namespace cb
