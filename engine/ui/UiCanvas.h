#pragma once
// The root of a UI tree; scene files name it "Canvas". Its rectangle is the
// whole screen, and it sets how the reference layout scales to the screen:
//
//   scaling  "height"   (default) one reference pixel = screen height / 720:
//                       controls keep their size relative to the screen's
//                       height and corner controls stay in the corners of a
//                       wider or narrower landscape screen
//            "width"    screen width / 1280
//            "shorter"  the shorter screen side over the reference's shorter
//                       side (the same as "height" in landscape; keeps a
//                       portrait window from blowing the layout up)
//            "none"     one reference pixel = one screen pixel
//   referenceResolution  (1280, 720)
//   order    canvases draw in ascending order (then in creation order), so a
//            higher order is on top and takes touches first
//
// A canvas under another canvas is just a UI object of the outer one.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace cb {

class UiCanvas : public Component {
public:
    enum class Scaling { Height, Width, Shorter, None };

    int order = 0;
    std::string scaling = "height";
    Vec2 referenceResolution{1280, 720};

    void onCreate() override;

    Scaling scalingKind() const;
    static std::optional<Scaling> parseScaling(std::string_view name);
    // Screen pixels per reference pixel at the given screen size.
    float scaleFactor(Vec2 screen) const;
};

}  // namespace cb
