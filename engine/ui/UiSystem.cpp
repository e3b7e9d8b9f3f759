#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/input/InputSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TouchButton.h"
#include "engine/ui/TouchControls.h"
#include "engine/ui/TouchJoystick.h"
#include "engine/ui/UiCanvas.h"

namespace cb {

// --- layout ----------------------------------------------------------------------------
//
// Layout runs in each object's own space: reference pixels, y upwards, origin
// at the canvas's bottom-left corner. A frame is an object's rectangle in that
// space and the map from it to the screen (y still upwards): p × k + o. The
// object's scale enters the map its children inherit.

namespace {

struct Frame {
    float x = 0, y = 0, w = 0, h = 0;  // bottom-left corner and size
    Vec2 k{1, 1};
    Vec2 o{};
};

float canvasScale(const UiCanvas* canvas, Vec2 screen) {
    float s = canvas ? canvas->scaleFactor(screen) : screen.y / 720.0f;
    return s > 1e-6f ? s : 1e-6f;
}

Frame rootFrame(const UiCanvas* canvas, Vec2 screen) {
    float s = canvasScale(canvas, screen);
    return {0, 0, screen.x / s, screen.y / s, {s, s}, {}};
}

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
    f.o = {(q.x - q.x * s.x) * p.k.x + p.o.x, (q.y - q.y * s.y) * p.k.y + p.o.y};
    return f;
}

UiRect toScreen(const Frame& f, Vec2 screen) {
    float x0 = f.x * f.k.x + f.o.x, x1 = (f.x + f.w) * f.k.x + f.o.x;
    float y0 = f.y * f.k.y + f.o.y, y1 = (f.y + f.h) * f.k.y + f.o.y;
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    return {x0, screen.y - y1, x1 - x0, y1 - y0};
}

template <class T>
T* enabledComponent(const GameObject& o) {
    T* t = o.getComponent<T>();
    return t && t->enabled() ? t : nullptr;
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

// The frame of any object: from the outermost canvas above it (or, with none,
// its root as a default canvas) down to the object.
Frame frameOf(const GameObject& object, Vec2 screen) {
    std::vector<const GameObject*> chain;
    for (const GameObject* o = &object; o; o = o->parent()) chain.push_back(o);
    std::size_t root = chain.size() - 1;
    for (std::size_t i = chain.size(); i-- > 0;)
        if (chain[i]->getComponent<UiCanvas>()) {
            root = i;
            break;
        }
    Frame f = rootFrame(chain[root]->getComponent<UiCanvas>(), screen);
    for (std::size_t i = root; i-- > 0;) f = childFrame(f, *chain[i]);
    return f;
}

Color scaled(Color c, float rgb, float alpha = 1) { return {c.r * rgb, c.g * rgb, c.b * rgb, c.a * alpha}; }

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
        case Image::FillMethod::None: return true;
        case Image::FillMethod::Horizontal:
            if (img.fillOriginKind() == Image::FillOrigin::Right) r.x += r.w * (1 - f);
            r.w *= f;
            break;
        case Image::FillMethod::Vertical:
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

struct UiSystem::Node {
    GameObject* object = nullptr;
    UiRect rect;
    Vec2 k;  // screen pixels per reference pixel here
    bool raycast = false;
};

UiSystem::UiSystem(World& world) : world_(world) { scanPanels(); }

InputSystem& UiSystem::input() { return world_.systemOrAdd<InputSystem>(); }

UiRect UiSystem::screenRect(const GameObject& object, Vec2 screen) const {
    return toScreen(frameOf(object, screen), screen);
}

void UiSystem::collect(std::vector<Node>& out, Vec2 screen) const {
    std::vector<UiCanvas*> canvases;
    for (UiCanvas* c : world_.findObjectsOfType<UiCanvas>()) {
        const GameObject* above = c->gameObject().parent();
        if (c->enabled() && !(above && above->getComponentInParent<UiCanvas>())) canvases.push_back(c);
    }
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const UiCanvas* a, const UiCanvas* b) { return a->order < b->order; });
    struct Walk {
        std::vector<Node>& out;
        Vec2 screen;
        void visit(GameObject& o, const Frame& f) {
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
    for (GameObject* o = hit; o; o = o->parent()) {
        if (hasWidget(*o)) return o;
        if (o->getComponent<UiCanvas>()) break;
    }
    return nullptr;
}

GameObject* UiSystem::touchTarget(Vec2 screen) const {
    GameObject* w = widgetFor(hitTest(screen));
    if (!w) return nullptr;
    if (Button* b = enabledComponent<Button>(*w)) return b->acceptsTouches() ? w : nullptr;
    if (Slider* s = enabledComponent<Slider>(*w)) return s->acceptsTouches() ? w : nullptr;
    return w;
}

// --- pointers ------------------------------------------------------------------------------------

std::size_t UiSystem::findCapture(std::int64_t pointer, bool scripted) const {
    for (std::size_t i = 0; i < captures_.size(); ++i)
        if (captures_[i].pointer == pointer && captures_[i].scripted == scripted) return i;
    return captures_.size();
}

bool UiSystem::stillHeld(ObjectHandle target, Grab grab) const {
    for (const Capture& c : captures_)
        if (c.target == target && c.grab == grab && c.holding) return true;
    return false;
}

void UiSystem::pointerDown(Vec2 screen, std::int64_t pointerId) {
    dropInvalidCaptures();
    std::size_t i = findCapture(pointerId, false);
    if (i < captures_.size()) endCapture(i, screen, true);  // a down we never saw go up
    if (GameObject* w = widgetFor(hitTest(screen))) startCapture(*w, screen, pointerId, false);
}

void UiSystem::pointerMove(Vec2 screen, std::int64_t pointerId) {
    dropInvalidCaptures();
    std::size_t i = findCapture(pointerId, false);
    if (i < captures_.size()) moveCapture(i, screen);
}

void UiSystem::pointerUp(Vec2 screen, std::int64_t pointerId) {
    dropInvalidCaptures();
    std::size_t i = findCapture(pointerId, false);
    if (i < captures_.size()) endCapture(i, screen, false);
}

namespace {
Vec2 joystickAxes(const TouchJoystick& j, const UiRect& r, Vec2 k, Vec2 at) {
    Vec2 range = j.range > 0 ? Vec2{j.range * k.x, j.range * k.y} : Vec2{0.5f * std::min(r.w, r.h), 0.5f * std::min(r.w, r.h)};
    Vec2 c = r.center();
    auto axis = [](float d, float span) { return span > 1e-6f ? std::clamp(d / span, -1.0f, 1.0f) : 0.0f; };
    return {axis(at.x - c.x, range.x), axis(c.y - at.y, range.y)};  // screen y grows downwards
}
}  // namespace

bool UiSystem::startCapture(GameObject& widget, Vec2 at, std::int64_t pointer, bool scripted) {
    Capture c{pointer, scripted, widget.handle()};
    if (Button* b = enabledComponent<Button>(widget)) {
        if (!b->acceptsTouches()) return false;
        bool first = !stillHeld(c.target, Grab::Button);
        c.grab = Grab::Button;
        captures_.push_back(c);
        b->pressed_ = true;
        if (first) {
            ActionList actions = b->onPress;
            world_.call(actions);
        }
        return true;
    }
    if (Slider* s = enabledComponent<Slider>(widget)) {
        if (!s->acceptsTouches()) return false;
        c.grab = Grab::Slider;
        captures_.push_back(c);
        // A scripted finger lands wherever the handle is: it holds, it does not set.
        if (!scripted) moveCapture(captures_.size() - 1, at);
        return true;
    }
    if (TouchJoystick* j = enabledComponent<TouchJoystick>(widget)) {
        if (!j->isActiveAndEnabled()) return false;
        c.grab = Grab::Joystick;
        captures_.push_back(c);
        j->held_ = true;
        moveCapture(captures_.size() - 1, at);
        return true;
    }
    if (TouchButton* t = enabledComponent<TouchButton>(widget)) {
        if (!t->isActiveAndEnabled()) return false;
        c.grab = Grab::TouchButton;
        captures_.push_back(c);
        t->held_ = true;
        refreshTouch();
        return true;
    }
    return false;
}

void UiSystem::moveCapture(std::size_t index, Vec2 at) {
    Capture& c = captures_[index];
    GameObject* obj = world_.resolve(c.target);
    if (!obj) return;
    Frame f = frameOf(*obj, screen_);
    UiRect r = toScreen(f, screen_);
    switch (c.grab) {
        case Grab::Button:
            if (c.holding && !r.contains(at)) {
                c.holding = false;
                releaseButton(c.target);
            }
            break;
        case Grab::TouchButton:
            if (c.holding && !r.contains(at)) {
                c.holding = false;
                if (TouchButton* t = obj->getComponent<TouchButton>()) t->held_ = stillHeld(c.target, Grab::TouchButton);
                refreshTouch();
            }
            break;
        case Grab::Slider:
            if (Slider* s = obj->getComponent<Slider>()) s->setNormalizedValue(r.w > 0 ? (at.x - r.x) / r.w : 0);
            break;
        case Grab::Joystick:
            if (TouchJoystick* j = obj->getComponent<TouchJoystick>()) {
                j->axes_ = joystickAxes(*j, r, {std::fabs(f.k.x), std::fabs(f.k.y)}, at);
                refreshTouch();
            }
            break;
    }
}

void UiSystem::endCapture(std::size_t index, Vec2 at, bool cancelled) {
    Capture c = captures_[index];
    captures_.erase(captures_.begin() + static_cast<std::ptrdiff_t>(index));
    GameObject* obj = world_.resolve(c.target);
    if (!obj) return;
    switch (c.grab) {
        case Grab::Button: {
            if (!c.holding) break;  // slid off earlier: released then, no click
            bool inside = screenRect(*obj).contains(at) || c.scripted;
            releaseButton(c.target);
            // The release actions may have hidden or changed the button.
            obj = world_.resolve(c.target);
            Button* b = obj ? obj->getComponent<Button>() : nullptr;
            if (!cancelled && inside && b && b->acceptsTouches()) {
                ActionList actions = b->onClick;
                world_.call(actions);
            }
            break;
        }
        case Grab::TouchButton:
            if (TouchButton* t = obj->getComponent<TouchButton>()) t->held_ = stillHeld(c.target, Grab::TouchButton);
            refreshTouch();
            break;
        case Grab::Joystick:
            if (TouchJoystick* j = obj->getComponent<TouchJoystick>(); j && !stillHeld(c.target, Grab::Joystick)) {
                j->axes_ = {};
                j->held_ = false;
            }
            refreshTouch();
            break;
        case Grab::Slider: break;
    }
}

void UiSystem::releaseButton(ObjectHandle target) {
    if (stillHeld(target, Grab::Button)) return;  // another finger keeps it down
    GameObject* obj = world_.resolve(target);
    Button* b = obj ? obj->getComponent<Button>() : nullptr;
    if (!b || !b->pressed_) return;
    b->pressed_ = false;
    ActionList actions = b->onRelease;
    world_.call(actions);
}

void UiSystem::dropInvalidCaptures() {
    std::vector<Capture> dropped;
    std::erase_if(captures_, [&](const Capture& c) {
        GameObject* obj = world_.resolve(c.target);
        bool valid = false;
        if (obj) switch (c.grab) {
                case Grab::Button: {
                    Button* b = obj->getComponent<Button>();
                    valid = b && b->acceptsTouches();
                    break;
                }
                case Grab::Slider: {
                    Slider* s = obj->getComponent<Slider>();
                    valid = s && s->acceptsTouches();
                    break;
                }
                case Grab::Joystick: {
                    TouchJoystick* j = obj->getComponent<TouchJoystick>();
                    valid = j && j->isActiveAndEnabled();
                    break;
                }
                case Grab::TouchButton: {
                    TouchButton* t = obj->getComponent<TouchButton>();
                    valid = t && t->isActiveAndEnabled();
                    break;
                }
            }
        if (!valid) dropped.push_back(c);
        return !valid;
    });
    if (dropped.empty()) return;
    for (const Capture& c : dropped)
        if (c.grab == Grab::Button && c.holding) releaseButton(c.target);
    refreshTouch();
}

// --- scripted fingers ---------------------------------------------------------------------------

namespace {
std::int64_t scriptedPointer(const GameObject& widget) {
    return static_cast<std::int64_t>(widget.handle().index) | (static_cast<std::int64_t>(widget.handle().generation) << 32);
}
}  // namespace

bool UiSystem::press(GameObject& object) {
    dropInvalidCaptures();
    if (!object.activeInHierarchy()) return false;
    GameObject* w = widgetFor(&object);
    if (!w) return false;
    std::int64_t id = scriptedPointer(*w);
    if (findCapture(id, true) < captures_.size()) return true;  // already held
    return startCapture(*w, screenRect(*w).center(), id, true);
}

bool UiSystem::release(GameObject& object) {
    GameObject* w = widgetFor(&object);
    if (!w) return false;
    std::size_t i = findCapture(scriptedPointer(*w), true);
    if (i >= captures_.size()) return false;
    endCapture(i, screenRect(*w).center(), false);
    return true;
}

bool UiSystem::click(GameObject& object) {
    if (!press(object)) return false;
    release(object);
    return true;
}

// --- the touch kit -------------------------------------------------------------------------------

void UiSystem::refreshTouch() {
    std::map<std::string, float> axes;
    std::set<std::string> buttons, keys;
    auto putAxis = [&](const std::string& name, float v) {
        if (name.empty()) return;
        float& cur = axes[name];
        if (std::fabs(v) > std::fabs(cur)) cur = v;
    };
    for (const Capture& c : captures_) {
        GameObject* obj = world_.resolve(c.target);
        if (!obj) continue;
        if (c.grab == Grab::Joystick) {
            TouchJoystick* j = obj->getComponent<TouchJoystick>();
            if (!j || !j->isActiveAndEnabled()) continue;
            putAxis(j->horizontalAxis, j->axes_.x);
            putAxis(j->verticalAxis, j->axes_.y);
        } else if (c.grab == Grab::TouchButton && c.holding) {
            TouchButton* t = obj->getComponent<TouchButton>();
            if (!t || !t->isActiveAndEnabled()) continue;
            if (!t->button.empty()) buttons.insert(t->button);
            if (!t->key.empty()) keys.insert(t->key);
        }
    }
    InputSystem& in = input();
    for (const std::string& n : touchAxes_)
        if (!axes.count(n)) in.setTouchAxis(n, 0);
    for (const std::string& n : touchButtons_)
        if (!buttons.count(n)) in.setTouchButton(n, false);
    for (const std::string& n : touchKeys_)
        if (!keys.count(n)) in.setTouchKey(n, false);
    touchAxes_.clear();
    for (auto& [n, v] : axes) {
        in.setTouchAxis(n, v);
        touchAxes_.push_back(n);
    }
    touchButtons_.assign(buttons.begin(), buttons.end());
    for (const std::string& n : touchButtons_) in.setTouchButton(n, true);
    touchKeys_.assign(keys.begin(), keys.end());
    for (const std::string& n : touchKeys_) in.setTouchKey(n, true);
}

UiSystem::Panel& UiSystem::panelRecord(TouchControls& panel) {
    for (Panel& p : panels_)
        if (p.panel == &panel && world_.isAlive(p.object)) return p;
    panels_.push_back({panel.gameObject().handle(), &panel, false, {}});
    return panels_.back();
}

void UiSystem::ungate(Panel& p) {
    InputSystem& in = input();
    for (auto& [kind, name] : p.blocked) in.unblock(static_cast<InputKind>(kind), name);
    p.blocked.clear();
    p.gated = false;
}

void UiSystem::panelShown(TouchControls& panel) { ungate(panelRecord(panel)); }

void UiSystem::panelHidden(TouchControls& panel) {
    Panel& p = panelRecord(panel);
    if (p.gated) return;
    p.gated = true;
    if (!panel.blockWhenHidden) return;
    InputSystem& in = input();
    auto add = [&](InputKind kind, const std::string& name) {
        if (name.empty()) return;
        in.block(kind, name);
        p.blocked.emplace_back(static_cast<int>(kind), name);
    };
    std::vector<const GameObject*> stack{&panel.gameObject()};
    while (!stack.empty()) {
        const GameObject* o = stack.back();
        stack.pop_back();
        for (TouchJoystick* j : o->getComponents<TouchJoystick>()) {
            add(InputKind::Axis, j->horizontalAxis);
            add(InputKind::Axis, j->verticalAxis);
        }
        for (TouchButton* t : o->getComponents<TouchButton>()) {
            add(InputKind::Button, t->button);
            add(InputKind::Key, t->key);
        }
        for (const GameObject* ch : o->children()) stack.push_back(ch);
    }
}

void UiSystem::panelGone(TouchControls& panel) {
    for (std::size_t i = 0; i < panels_.size(); ++i)
        if (panels_[i].panel == &panel) {
            ungate(panels_[i]);
            panels_.erase(panels_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

void UiSystem::scanPanels() {
    // Panels that start hidden never ran a callback: find them in the tree.
    std::vector<const GameObject*> stack(world_.roots().begin(), world_.roots().end());
    while (!stack.empty()) {
        const GameObject* o = stack.back();
        stack.pop_back();
        for (TouchControls* p : o->getComponents<TouchControls>())
            if (!p->isActiveAndEnabled()) panelHidden(*p);
        for (const GameObject* ch : o->children()) stack.push_back(ch);
    }
}

// --- the frame -----------------------------------------------------------------------------------

void UiSystem::update(double) {
    dropInvalidCaptures();
    for (std::size_t i = panels_.size(); i-- > 0;)
        if (!world_.isAlive(panels_[i].object)) {
            ungate(panels_[i]);
            panels_.erase(panels_.begin() + static_cast<std::ptrdiff_t>(i));
        }
}

void UiSystem::sceneUnloaded() {
    // The input layer has already forgotten the old scene's touches and blocks.
    captures_.clear();
    panels_.clear();
    touchAxes_.clear();
    touchButtons_.clear();
    touchKeys_.clear();
}

void UiSystem::sceneBuilt() { scanPanels(); }

// --- drawing ---------------------------------------------------------------------------------------

std::vector<UiDrawItem> UiSystem::drawList(Vec2 screen) const {
    std::vector<Node> nodes;
    collect(nodes, screen);
    std::vector<UiDrawItem> out;
    for (const Node& n : nodes) {
        const GameObject& o = *n.object;
        Button* button = enabledComponent<Button>(o);
        Slider* slider = enabledComponent<Slider>(o);
        TouchJoystick* stick = enabledComponent<TouchJoystick>(o);
        TouchButton* touch = enabledComponent<TouchButton>(o);
        bool sliderHeld = false;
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
        if (slider) {
            float t = slider->normalizedValue();
            UiDrawItem track = base, fill = base, handle = base;
            track.color = tint(slider->color, false, base.interactable);
            fill.color = tint(slider->fillColor, false, base.interactable);
            fill.rect.w = n.rect.w * t;
            handle.color = tint(slider->handleColor, base.pressed, base.interactable);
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
            item.fontSize = static_cast<float>(text->fontSize) * n.k.y;
            item.align = text->alignmentKind();
            item.bold = text->bold;
            out.push_back(item);
        }
    }
    return out;
}

}  // namespace cb
