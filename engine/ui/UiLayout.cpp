// Layout and hit testing: where each object under a canvas lands on the
// screen, the canvases' drawing order, and which widget a point reaches.
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TouchButton.h"
#include "engine/ui/TouchJoystick.h"
#include "engine/ui/UiCanvas.h"
#include "engine/ui/UiInternal.h"

namespace cb {

using namespace ui_internal;

namespace {

float canvasScale(const UiCanvas* canvas, Vec2 screen) {
    float s = canvas ? canvas->scaleFactor(screen) : screen.y / 720.0f;
    // rootFrame divides by this, so a zero-height screen must not give 0.
    return s > 1e-6f ? s : 1e-6f;
}

// A 1920x1080 screen at scale 1.5 becomes a 1280x720 root frame.
Frame rootFrame(const UiCanvas* canvas, Vec2 screen) {
    float s = canvasScale(canvas, screen);
    return {0, 0, screen.x / s, screen.y / s, {s, s}, {}};
}

// Places the child in the parent's unscaled space, then folds the child's scale into the map its
// own children inherit. With a 1280x720 parent at the origin, anchor fraction (1, 0), pivot (1,
// 0), pos (-20, 20) and size (100, 50), the corner lands at (1160, 20).
Frame childFrame(const Frame& p, const GameObject& o) {
    Frame f;
    Vec2 pivot{0.5f, 0.5f};
    if (const RectTransform* rt = o.getComponent<RectTransform>()) {
        pivot = rt->pivot;
        RectTransform::Anchor a = rt->anchorKind();
        Vec2 size = rt->size;
        Vec2 at = RectTransform::anchorFraction(a);
        if (a == RectTransform::Anchor::Stretch) {
            at = pivot;  // so that no margin covers the parent whatever the pivot
            // Stretch ignores the size field; with pivot 0.5 a margin of 10 leaves 10 on both
            // sides.
            size = {p.w - 2 * rt->margin.x, p.h - 2 * rt->margin.y};
        }
        f.x = p.x + at.x * p.w + rt->pos.x - pivot.x * size.x;
        f.y = p.y + at.y * p.h + rt->pos.y - pivot.y * size.y;
        f.w = size.x;
        f.h = size.y;
    } else {
        f.x = p.x, f.y = p.y, f.w = p.w, f.h = p.h;
    }
    Vec3 s = o.transform().localScale();
    Vec2 q{f.x + pivot.x * f.w, f.y + pivot.y * f.h};
    f.k = {p.k.x * s.x, p.k.y * s.y};
    // Chosen so that the pivot point q stays put on screen while the rest scales around it. With
    // q.x 100, scale 2, parent k 1.5 and offset 0: k is 3, o is -150, and 100 * 3 - 150 = 150, as
    // 100 * 1.5 was.
    f.o = {(q.x - q.x * s.x) * p.k.x + p.o.x, (q.y - q.y * s.y) * p.k.y + p.o.y};
    return f;
}

bool hasWidget(const GameObject& o) {
    return enabledComponent<Button>(o) || enabledComponent<Slider>(o) || enabledComponent<TouchJoystick>(o) ||
           enabledComponent<TouchButton>(o);
}

bool isRaycastTarget(const GameObject& o) {
    if (const Image* i = enabledComponent<Image>(o); i && i->raycastTarget) return true;
    if (const Text* t = enabledComponent<Text>(o); t && t->raycastTarget) return true;
    return hasWidget(o);
}

}  // namespace

namespace ui_internal {

UiRect toScreen(const Frame& f, Vec2 screen) {
    float x0 = f.x * f.k.x + f.o.x, x1 = (f.x + f.w) * f.k.x + f.o.x;
    float y0 = f.y * f.k.y + f.o.y, y1 = (f.y + f.h) * f.k.y + f.o.y;
    // A negative scale swaps the edges; without this the width or height would be negative.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    return {x0, screen.y - y1, x1 - x0, y1 - y0};
}

Frame frameOf(const GameObject& object, Vec2 screen) {
    std::vector<const GameObject*> chain;
    for (const GameObject* o = &object; o; o = o->parent()) chain.push_back(o);
    std::size_t root = chain.size() - 1;
    // Searches from the top down, so the outermost canvas wins over nested ones, as in collect;
    // with none, root stays the topmost object.
    for (std::size_t i = chain.size(); i-- > 0;)
        if (chain[i]->getComponent<UiCanvas>()) {
            root = i;
            break;
        }
    Frame f = rootFrame(chain[root]->getComponent<UiCanvas>(), screen);
    for (std::size_t i = root; i-- > 0;) f = childFrame(f, *chain[i]);
    return f;
}

}  // namespace ui_internal

UiRect UiSystem::screenRect(const GameObject& object, Vec2 screen) const {
    return toScreen(frameOf(object, screen), screen);
}

void UiSystem::collect(std::vector<Node>& out, Vec2 screen) const {
    std::vector<UiCanvas*> canvases;
    for (UiCanvas* c : world_.findObjectsOfType<UiCanvas>()) {
        const GameObject* above = c->gameObject().parent();
        // A nested canvas is skipped here because the outer walk visits it as an ordinary child;
        // listing it too would draw it twice.
        if (c->enabled() && !(above && above->getComponentInParent<UiCanvas>())) canvases.push_back(c);
    }
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const UiCanvas* a, const UiCanvas* b) { return a->order < b->order; });
    struct Walk {
        std::vector<Node>& out;
        Vec2 screen;
        void visit(GameObject& o, const Frame& f) {
            // Parent before children makes this back-to-front order; hitTest relies on it by
            // walking backwards. Mirroring makes k negative, but sizes derived from it need the
            // magnitude.
            out.push_back({&o, toScreen(f, screen), {std::fabs(f.k.x), std::fabs(f.k.y)}, isRaycastTarget(o)});
            for (GameObject* ch : o.children())
                if (ch->activeInHierarchy()) visit(*ch, childFrame(f, *ch));
        }
    } walk{out, screen};
    for (UiCanvas* c : canvases) walk.visit(c->gameObject(), rootFrame(c, screen));
}

// --- hit testing -------------------------------------------------------------------------------

GameObject* UiSystem::hitTest(Vec2 screen) const {
    std::vector<Node> nodes;
    collect(nodes, screen_);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        if (it->raycast && it->rect.contains(screen)) return it->object;
    return nullptr;
}

GameObject* UiSystem::widgetFor(GameObject* hit) const {
    // Climbing lets a hit on a label or icon reach the button around it. A canvas ends the search,
    // nested ones included, after its own object is checked.
    for (GameObject* o = hit; o; o = o->parent()) {
        if (hasWidget(*o)) return o;
        if (o->getComponent<UiCanvas>()) break;
    }
    return nullptr;
}

GameObject* UiSystem::touchTarget(Vec2 screen) const {
    GameObject* w = widgetFor(hitTest(screen));
    if (!w) return nullptr;
    // A button that refuses touches still covers what lies under it: the answer is null, not the
    // next widget down.
    if (Button* b = enabledComponent<Button>(*w)) return b->acceptsTouches() ? w : nullptr;
    if (Slider* s = enabledComponent<Slider>(*w)) return s->acceptsTouches() ? w : nullptr;
    return w;
}

}  // namespace cb
