#include "engine/render/UiPainter.h"

#include "engine/core/World.h"
#include "engine/render/Font.h"
#if CITYBRAWL_HAS_UI
#include "engine/ui/Button.h"
#include "engine/ui/TouchButton.h"
#include "engine/ui/TouchJoystick.h"
#include "engine/ui/UiSystem.h"
#endif

namespace cb {

#if CITYBRAWL_HAS_UI

namespace {

// Where a radial fill starts, in degrees clockwise from twelve o'clock.
float radialStart(UiDrawItem::Radial r) {
    switch (r) {
        case UiDrawItem::Radial::FromTop: return 0;
        case UiDrawItem::Radial::FromRight: return 90;
        case UiDrawItem::Radial::FromBottom: return 180;
        case UiDrawItem::Radial::FromLeft: return 270;
        case UiDrawItem::Radial::None: break;
    }
    return 0;
}

TextAlign alignOf(UiDrawItem::Align a) {
    switch (a) {
        case UiDrawItem::Align::Left: return TextAlign::Left;
        case UiDrawItem::Align::Right: return TextAlign::Right;
        case UiDrawItem::Align::Center: break;
    }
    return TextAlign::Center;
}

ScreenRect rectOf(const UiRect& r) { return {r.x, r.y, r.w, r.h}; }

enum class Shape { Plain, Rounded, Round };

// Controls get the shapes players know from phone games: a round stick,
// buttons with soft corners. Bars and panels stay square.
Shape shapeOf(World& world, ObjectHandle h) {
    GameObject* o = world.resolve(h);
    if (!o) return Shape::Plain;
    if (o->getComponent<TouchJoystick>()) return Shape::Round;
    if (o->getComponent<Button>() || o->getComponent<TouchButton>()) return Shape::Rounded;
    return Shape::Plain;
}

float cornerOf(const ScreenRect& r) { return std::min(r.w, r.h) * 0.2f; }

// A cool-down cover over a control takes the control's shape when it covers it.
Shape coverShape(World& world, const UiDrawItem& item) {
    GameObject* o = world.resolve(item.object);
    if (!o || !o->parent()) return Shape::Plain;
    return shapeOf(world, o->parent()->handle());
}

void paintQuad(Canvas& canvas, const UiDrawItem& item, Shape shape, Shape cover) {
    ScreenRect r = rectOf(item.rect);
    if (item.radial != UiDrawItem::Radial::None) {
        if (shape == Shape::Plain) shape = cover;
        float corner = shape == Shape::Rounded ? cornerOf(r) : shape == Shape::Round ? std::min(r.w, r.h) * 0.5f : 0;
        canvas.radial(r, item.radialFill, radialStart(item.radial), item.clockwise, item.color, corner);
        return;
    }
    // A held control reads as pushed in: a little smaller.
    if (item.pressed && shape != Shape::Plain) {
        float k = 0.05f;
        r = {r.x + r.w * k, r.y + r.h * k, r.w * (1 - 2 * k), r.h * (1 - 2 * k)};
    }
    switch (shape) {
        case Shape::Plain: canvas.rect(r, item.color); break;
        case Shape::Rounded: canvas.roundedRect(r, cornerOf(r), item.color); break;
        case Shape::Round: canvas.ellipse(r, item.color); break;
    }
}

void paintText(Canvas& canvas, const UiDrawItem& item, const Font* font) {
    ScreenRect r = rectOf(item.rect);
    float size = item.fontSize > 0 ? item.fontSize : 24;
    canvas.textIn(font, item.text, r, size, alignOf(item.align), item.color);
    // Bold without a second font: the same text again, a hair to the right.
    if (item.bold) canvas.textIn(font, item.text, {r.x + std::max(1.0f, size * 0.045f), r.y, r.w, r.h}, size,
                                 alignOf(item.align), item.color);
}

}  // namespace

void paintUi(World& world, Canvas& canvas, const Font* font) {
    UiSystem* ui = world.system<UiSystem>();
    if (!ui) return;
    for (const UiDrawItem& item : ui->drawList(float(canvas.width()), float(canvas.height()))) {
        if (item.color.a <= 0) continue;
        if (item.kind == UiDrawItem::Kind::Quad)
            paintQuad(canvas, item, shapeOf(world, item.object),
                      item.radial != UiDrawItem::Radial::None ? coverShape(world, item) : Shape::Plain);
        else if (!item.text.empty()) paintText(canvas, item, font);
    }
}

#else

void paintUi(World&, Canvas&, const Font*) {}

#endif

}  // namespace cb
