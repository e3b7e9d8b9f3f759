#pragma once
// The minimap's markers: a MinimapMarker on a figure puts it on the minimap
// (a coloured icon at the figure's position); remove() takes it off for good,
// as when an opponent dies. Minimap::of(world).markers() lists the markers
// on the map now, for drawing.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/World.h"

namespace cb {

class MinimapMarker : public Component {
public:
    Color color{1, 0.2f, 0.2f, 1};
    std::string icon = "dot";

    // Off the map for good: enabling the component again does not bring it back.
    void remove();
    bool removed() const { return removed_; }

    void onEnable() override;
    void onDisable() override;

private:
    bool removed_ = false;
};

class Minimap : public System {
public:
    explicit Minimap(World&) {}
    static Minimap& of(World& world) { return world.systemOrAdd<Minimap>(); }
    int order() const override { return 60; }

    // Enabled, not removed, on active objects; in the order they appeared.
    const std::vector<MinimapMarker*>& markers() const { return markers_; }

    void add(MinimapMarker& m);
    void drop(MinimapMarker& m);

private:
    // Markers leave this list in their onDisable, which the engine runs
    // before destroying them, so no pointer here outlives its marker.
    std::vector<MinimapMarker*> markers_;
};

}  // namespace cb
