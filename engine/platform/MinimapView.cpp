#include "engine/platform/MinimapView.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Registry.h"
#include "engine/platform/Minimap.h"

namespace cb {

REGISTER_COMPONENT(MinimapView,
    fields(&MinimapView::center, "center", &MinimapView::heading, "heading", &MinimapView::range, "range",
           &MinimapView::dotSize, "dotSize"));

namespace {

constexpr const char* kPlayerIcon = "player";
constexpr float kPlayerDotScale = 1.5f;

bool isPlayer(const MinimapMarker& m) { return m.icon == kPlayerIcon; }

// A direction on the ground, of length 1; `fallback` when it has none.
Vec2 flat(Vec3 v, Vec2 fallback) {
    float l = std::sqrt(v.x * v.x + v.z * v.z);
    return l > 1e-6f ? Vec2{v.x / l, v.z / l} : fallback;
}

}  // namespace

Vec3 MinimapView::middle() const {
    if (center) return center->transform().position();
    for (const MinimapMarker* m : Minimap::of(world()).markers())
        if (isPlayer(*m)) return m->transform().position();
    return {};
}

Vec2 MinimapView::dotCentre(const MinimapMarker& marker, const UiRect& rect) const {
    Vec3 d = marker.transform().position() - middle();
    Vec2 right{1, 0}, up{0, 1};  // map axes as ground directions (x, z)
    if (heading) {
        right = flat(heading->transform().right(), right);
        up = flat(heading->transform().forward(), up);
    }
    float across = d.x * right.x + d.z * right.y, ahead = d.x * up.x + d.z * up.y;
    float reach = range > 1e-3f ? range : 1e-3f;
    Vec2 p{across / reach, ahead / reach};  // -1..1 inside the map
    // Beyond the edge: onto the rim, along the same direction.
    float out = std::max(std::fabs(p.x), std::fabs(p.y));
    if (out > 1) p = {p.x / out, p.y / out};
    Vec2 c = rect.center();
    return {c.x + p.x * rect.w * 0.5f, c.y - p.y * rect.h * 0.5f};
}

void MinimapView::draw(const UiDrawItem& base, Vec2 k, std::vector<UiDrawItem>& out) const {
    const auto& markers = Minimap::of(world()).markers();
    auto dot = [&](const MinimapMarker& m) {
        float side = dotSize * (isPlayer(m) ? kPlayerDotScale : 1);
        Vec2 size{side * k.x, side * k.y};
        // Inset by half a dot, so a dot on the rim stays whole inside the map.
        UiRect inner{base.rect.x + size.x * 0.5f, base.rect.y + size.y * 0.5f, std::max(base.rect.w - size.x, 0.0f),
                     std::max(base.rect.h - size.y, 0.0f)};
        Vec2 c = dotCentre(m, inner);
        UiDrawItem item = base;
        item.kind = UiDrawItem::Kind::Quad;
        item.rect = {c.x - size.x * 0.5f, c.y - size.y * 0.5f, size.x, size.y};
        item.color = m.color;
        out.push_back(item);
    };
    for (const MinimapMarker* m : markers)
        if (!isPlayer(*m)) dot(*m);
    for (const MinimapMarker* m : markers)
        if (isPlayer(*m)) dot(*m);
}

}  // namespace cb
