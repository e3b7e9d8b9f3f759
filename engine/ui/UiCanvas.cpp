/*
 * Turns a canvas's scaling name and reference resolution into one factor, screen pixels per
 * reference pixel. Creation makes sure a UiSystem exists and logs bad settings, but leaves the
 * fields as they are; the fallbacks are applied again on each scaleFactor call, so values changed
 * later are covered too.
 */
#include "engine/ui/UiCanvas.h"

#include <algorithm>

#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/ui/UiSystem.h"

namespace cb {

// Registered by hand: scene files call it "Canvas"; the class name is taken by
// the renderer's draw list.
[[maybe_unused]] static const bool registeredCanvas = registerComponent<UiCanvas>(
    "Canvas", fields(&UiCanvas::order, "order", &UiCanvas::scaling, "scaling", &UiCanvas::referenceResolution,
                     "referenceResolution"));

std::optional<UiCanvas::Scaling> UiCanvas::parseScaling(std::string_view name) {
    if (name == "height") return Scaling::Height;
    if (name == "width") return Scaling::Width;
    if (name == "shorter") return Scaling::Shorter;
    if (name == "none") return Scaling::None;
    return std::nullopt;
}

UiCanvas::Scaling UiCanvas::scalingKind() const { return parseScaling(scaling).value_or(Scaling::Height); }

float UiCanvas::scaleFactor(Vec2 screen) const {
    Vec2 ref = referenceResolution;
    // One bad side replaces both, which also keeps the divisions below from a zero divisor.
    if (ref.x <= 0 || ref.y <= 0) ref = {1280, 720};
    switch (scalingKind()) {
        case Scaling::Width: return screen.x / ref.x;
        // A 720x1280 portrait screen with the 1280x720 reference gives 720 / 720 = 1, where height
        // scaling would give 1280 / 720, about 1.78.
        case Scaling::Shorter: return std::min(screen.x, screen.y) / std::min(ref.x, ref.y);
        case Scaling::None: return 1;
        case Scaling::Height: break;
    }
    return screen.y / ref.y;
}

void UiCanvas::onCreate() {
    world().systemOrAdd<UiSystem>();  // so that the touch-controls kit is known from the start
    if (!parseScaling(scaling))
        log().error("Canvas on \"" + gameObject().path() + "\": unknown scaling \"" + scaling +
                    "\" (one of height, width, shorter, none); using height");
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0)
        log().error("Canvas on \"" + gameObject().path() + "\": referenceResolution must be positive; using 1280x720");
}

}  // namespace cb
