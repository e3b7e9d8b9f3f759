/*
 * Keeps the minimap's list in step with its markers: enabling adds one, disabling or removing
 * drops it, and the removed flag blocks a later return.
 */
#include "engine/platform/Minimap.h"

#include <algorithm>

#include "engine/core/Registry.h"

namespace cb {

REGISTER_COMPONENT(MinimapMarker,
    fields(&MinimapMarker::color, "color",
           &MinimapMarker::icon, "icon"),
    methods(&MinimapMarker::remove, "remove"));

void MinimapMarker::onEnable() {
    if (!removed_) Minimap::of(world()).add(*this);
}

void MinimapMarker::onDisable() { Minimap::of(world()).drop(*this); }

void MinimapMarker::remove() {
    removed_ = true;
    Minimap::of(world()).drop(*this);
}

void Minimap::add(MinimapMarker& m) {
    // Adding twice keeps one entry, so a marker isn't drawn twice.
    if (std::find(markers_.begin(), markers_.end(), &m) == markers_.end()) markers_.push_back(&m);
}

void Minimap::drop(MinimapMarker& m) { std::erase(markers_, &m); }

}  // namespace cb
