#pragma once
// Where a UI object sits inside its parent's rectangle, in pixels of the
// canvas's reference resolution (1280×720 unless the canvas says otherwise).
//
//   anchor  the point of the parent's rectangle the object hangs from: "center",
//           "top-left", "top", "top-right", "left", "right", "bottom-left",
//           "bottom", "bottom-right", or "stretch" (the parent's whole rectangle)
//   pos     offset of the object's pivot from the anchor point; y grows upwards,
//           so a "bottom-right" control at (-140, 120) sits 140 left of and 120
//           above the corner
//   size    width and height (not used by "stretch")
//   margin  "stretch" only: the gap left to the parent's edges, x on the left
//           and right, y at the top and bottom ((0, 0) fills the parent)
//   pivot   the point of the object itself that pos places, (0, 0) its
//           bottom-left corner, (1, 1) its top-right; also the centre of scaling
//
// The object's transform scale (x, y) scales the rectangle and its children
// about the pivot (the menu's pulsing title). Objects under a canvas without
// a RectTransform fill their parent's rectangle.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace cb {

class RectTransform : public Component {
public:
    enum class Anchor { Center, TopLeft, Top, TopRight, Left, Right, BottomLeft, Bottom, BottomRight, Stretch };

    std::string anchor = "center";
    Vec2 pos{};
    Vec2 size{100, 100};
    Vec2 margin{};
    Vec2 pivot{0.5f, 0.5f};

    void onCreate() override;

    // The anchor as parsed; an unknown name reads as centre (and was
    // reported when the object was created).
    Anchor anchorKind() const;
    static std::optional<Anchor> parseAnchor(std::string_view name);
    // The anchor's point as a fraction of the parent's rectangle, y upwards.
    static Vec2 anchorFraction(Anchor a);
};

}  // namespace cb
