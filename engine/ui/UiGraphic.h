#pragma once
// A widget that draws more than one rectangle of its own: a component on a
// laid-out UI object that adds its own quads and texts to the draw list,
// right after the object's Image (so on top of it) and before its children.
// Such a graphic takes no touches unless the object has a widget or a
// raycast-target image besides.
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/UiTypes.h"

namespace cb {

class UiGraphic : public Component {
public:
    // `base` carries the object's rectangle in screen pixels and its handle;
    // `k` is screen pixels per reference pixel there.
    virtual void draw(const UiDrawItem& base, Vec2 k, std::vector<UiDrawItem>& out) const = 0;
};

}  // namespace cb
