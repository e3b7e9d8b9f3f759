// Drawing: the draw list of every laid-out object, with images filled and
// tinted for pressed or non-interactable widgets, sliders, joystick knobs and
// texts.
#include "engine/ui/UiSystem.h"

#include <algorithm>

#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TouchButton.h"
#include "engine/ui/TouchJoystick.h"
#include "engine/ui/UiGraphic.h"
#include "engine/ui/UiInternal.h"

namespace cb {

using namespace ui_internal;

namespace {

Color scaled(Color c, float rgb, float alpha = 1) { return {c.r * rgb, c.g * rgb, c.b * rgb, c.a * alpha}; }

// Non-interactable wins over pressed: opaque white becomes (0.5, 0.5, 0.5, 0.8) whether held or
// not, while a held interactable one becomes 0.75 grey at full alpha.
Color tint(Color c, bool pressed, bool interactable) {
    if (!interactable) return scaled(c, 0.5f, 0.8f);
    if (pressed) return scaled(c, 0.75f);
    return c;
}

UiDrawItem::Radial radialFrom(Image::FillOrigin o) {
    switch (o) {
        case Image::FillOrigin::Right: return UiDrawItem::Radial::FromRight;
        case Image::FillOrigin::Top: return UiDrawItem::Radial::FromTop;
        case Image::FillOrigin::Left: return UiDrawItem::Radial::FromLeft;
        case Image::FillOrigin::Bottom: break;
    }
    return UiDrawItem::Radial::FromBottom;
}

// The image's filled part; false when nothing is left to draw.
bool fillImage(const Image& img, UiDrawItem& item) {
    float f = img.fillAmount;
    UiRect& r = item.rect;
    switch (img.fillMethodKind()) {
        // Returns before the amount is looked at, so an image without a fill method draws whole
        // even with fillAmount 0.
        case Image::FillMethod::None: return true;
        case Image::FillMethod::Horizontal:
            // Shrinking alone keeps the left edge, so a right origin must first move x. At x 100,
            // width 200, amount 0.25: x becomes 250 and the width 50, leaving the right edge at
            // 300.
            if (img.fillOriginKind() == Image::FillOrigin::Right) r.x += r.w * (1 - f);
            r.w *= f;
            break;
        case Image::FillMethod::Vertical:
            // Screen y grows downwards, so here it is the bottom origin that needs the shift; a
            // top origin only loses height.
            if (img.fillOriginKind() == Image::FillOrigin::Bottom) r.y += r.h * (1 - f);
            r.h *= f;
            break;
        case Image::FillMethod::Radial:
            item.radial = radialFrom(img.fillOriginKind());
            item.radialFill = f;
            item.clockwise = img.fillClockwise;
            break;
    }
    return f > 0;
}

}  // namespace

// --- drawing ---------------------------------------------------------------------------------------

std::vector<UiDrawItem> UiSystem::drawList(Vec2 screen) const {
    std::vector<Node> nodes;
    collect(nodes, screen);
    std::vector<UiDrawItem> out;
    // Nodes come parents first and later items cover earlier ones, so the order of the pushes
    // below is the stacking order within an object: image, graphic, slider, knob, text.
    for (const Node& n : nodes) {
        const GameObject& o = *n.object;
        Button* button = enabledComponent<Button>(o);
        Slider* slider = enabledComponent<Slider>(o);
        TouchJoystick* stick = enabledComponent<TouchJoystick>(o);
        TouchButton* touch = enabledComponent<TouchButton>(o);
        bool sliderHeld = false;
        // A slider counts as held while any capture, finger or scripted, targets it.
        for (const Capture& c : captures_) sliderHeld = sliderHeld || (c.target == o.handle() && c.grab == Grab::Slider);
        UiDrawItem base;
        base.rect = n.rect;
        base.object = o.handle();
        base.pressed = (button && button->pressed()) || (touch && touch->held()) || (stick && stick->held()) || sliderHeld;
        base.interactable = !(button && !button->interactable) && !(slider && !slider->interactable);

        if (const Image* img = enabledComponent<Image>(o)) {
            UiDrawItem item = base;
            item.color = tint(img->color, item.pressed, item.interactable);
            if (fillImage(*img, item)) out.push_back(item);
        }
        if (const UiGraphic* graphic = enabledComponent<UiGraphic>(o)) graphic->draw(base, n.k, out);
        if (slider) {
            float t = slider->normalizedValue();
            UiDrawItem track = base, fill = base, handle = base;
            // Only the handle darkens while held; track and fill just dim when the slider is not
            // interactable.
            track.color = tint(slider->color, false, base.interactable);
            fill.color = tint(slider->fillColor, false, base.interactable);
            fill.rect.w = n.rect.w * t;
            handle.color = tint(slider->handleColor, base.pressed, base.interactable);
            // A square as high as the track, centred on the end of the fill: at x 100, width 200,
            // height 20 and t 0.5 it starts at 100 + 100 - 10 = 190.
            handle.rect = {n.rect.x + n.rect.w * t - n.rect.h * 0.5f, n.rect.y, n.rect.h, n.rect.h};
            out.push_back(track);
            if (fill.rect.w > 0) out.push_back(fill);
            out.push_back(handle);
        }
        if (stick) {
            Vec2 size = stick->knobSize.x > 0 && stick->knobSize.y > 0
                            ? Vec2{stick->knobSize.x * n.k.x, stick->knobSize.y * n.k.y}
                            : Vec2{n.rect.w * 0.5f, n.rect.h * 0.5f};
            float span = 0.5f * std::min(n.rect.w, n.rect.h);
            // The same range rule as joystickAxes, so the knob sits under the finger until an axis
            // clamps. Axes count y upwards and the screen downwards, hence the minus below: span
            // 80, centre (150, 400) and axes (0.5, 1) put the knob's centre at (190, 320).
            Vec2 range = stick->range > 0 ? Vec2{stick->range * n.k.x, stick->range * n.k.y} : Vec2{span, span};
            Vec2 c = n.rect.center();
            c = {c.x + stick->axes().x * range.x, c.y - stick->axes().y * range.y};
            UiDrawItem knob = base;
            knob.rect = {c.x - size.x * 0.5f, c.y - size.y * 0.5f, size.x, size.y};
            knob.color = stick->knobColor;
            out.push_back(knob);
        }
        if (const Text* text = enabledComponent<Text>(o); text && !text->text.empty()) {
            UiDrawItem item = base;
            item.kind = UiDrawItem::Kind::Text;
            item.color = text->color;
            item.text = text->text;
            // Text follows the vertical scale alone: size 20 at k.y 1.5 gives 30 pixels.
            item.fontSize = static_cast<float>(text->fontSize) * n.k.y;
            item.align = text->alignmentKind();
            item.bold = text->bold;
            out.push_back(item);
        }
    }
    return out;
}

}  // namespace cb
