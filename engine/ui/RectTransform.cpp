/*
 * Maps anchor names to enum values and to points in the parent's rectangle, all from one table.
 * The anchor string stays the stored state and anchorKind parses it on each call, so a later
 * change takes effect by itself; onCreate only logs a name that is not in the table.
 */
#include "engine/ui/RectTransform.h"

#include <utility>

#include "engine/core/Registry.h"
#include "engine/core/World.h"

namespace cb {

REGISTER_COMPONENT(RectTransform, fields(&RectTransform::anchor, "anchor", &RectTransform::pos, "pos",
                                         &RectTransform::size, "size", &RectTransform::margin, "margin",
                                         &RectTransform::pivot, "pivot"));

namespace {
struct AnchorRow {
    std::string_view name;
    RectTransform::Anchor anchor;
    Vec2 fraction;  // of the parent's rectangle, from its bottom-left corner
};
// Stretch shares its fraction with Center, so a fraction alone does not identify an anchor. A new
// Anchor value needs a row here, or its name will not parse and anchorFraction gives the middle.
constexpr AnchorRow kAnchors[] = {
    {"center", RectTransform::Anchor::Center, {0.5f, 0.5f}},
    {"top-left", RectTransform::Anchor::TopLeft, {0, 1}},
    {"top", RectTransform::Anchor::Top, {0.5f, 1}},
    {"top-right", RectTransform::Anchor::TopRight, {1, 1}},
    {"left", RectTransform::Anchor::Left, {0, 0.5f}},
    {"right", RectTransform::Anchor::Right, {1, 0.5f}},
    {"bottom-left", RectTransform::Anchor::BottomLeft, {0, 0}},
    {"bottom", RectTransform::Anchor::Bottom, {0.5f, 0}},
    {"bottom-right", RectTransform::Anchor::BottomRight, {1, 0}},
    {"stretch", RectTransform::Anchor::Stretch, {0.5f, 0.5f}},
};
}  // namespace

std::optional<RectTransform::Anchor> RectTransform::parseAnchor(std::string_view name) {
    for (const AnchorRow& r : kAnchors)
        if (r.name == name) return r.anchor;
    return std::nullopt;
}

// For TopRight, {1, 1} on a 1280×720 parent is the point (1280, 720) from its bottom-left corner.
Vec2 RectTransform::anchorFraction(Anchor a) {
    for (const AnchorRow& r : kAnchors)
        if (r.anchor == a) return r.fraction;
    return {0.5f, 0.5f};
}

RectTransform::Anchor RectTransform::anchorKind() const { return parseAnchor(anchor).value_or(Anchor::Center); }

void RectTransform::onCreate() {
    if (parseAnchor(anchor)) return;
    log().error("RectTransform on \"" + gameObject().path() + "\": unknown anchor \"" + anchor +
                "\" (one of center, top-left, top, top-right, left, right, bottom-left, bottom, "
                "bottom-right, stretch); using center");
}

}  // namespace cb
