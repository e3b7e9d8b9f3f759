#pragma once
// The minimap on the HUD: draws every marker on the minimap (Minimap.h) as a
// dot in its object's UI rectangle, around a centre and, optionally, turned
// so that the way a heading object looks points up.
//
//   center    the object at the middle of the map; empty: the first marker
//             whose icon is "player"
//   heading   the map turns so this object's facing (a camera) points up;
//             empty: the world's +z points up
//   range     metres from the middle to the map's edge
//   dotSize   a dot's side in reference pixels; the "player" dot is drawn
//             larger and last, on top of the rest
//
// A marker farther away than the range sits on the map's rim, in its
// direction, so the way to every remaining opponent can be read.
#include <string>

#include "engine/core/Ref.h"
#include "engine/ui/UiGraphic.h"

namespace cb {

class MinimapMarker;

class MinimapView : public UiGraphic {
public:
    Ref<GameObject> center;
    Ref<GameObject> heading;
    float range = 60;
    float dotSize = 12;

    void draw(const UiDrawItem& base, Vec2 k, std::vector<UiDrawItem>& out) const override;

    // Where the marker's dot is centred in a map drawn in `rect` (screen pixels).
    Vec2 dotCentre(const MinimapMarker& marker, const UiRect& rect) const;

private:
    Vec3 middle() const;
};

}  // namespace cb
