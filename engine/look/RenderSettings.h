#pragma once
// The look settings of the loaded scene that game code changes while it
// runs: today, which sky shows. Cleared with the scene.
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

private:
    World& world_;
    Ref<Sky> sky_;
};

}  // namespace cb
