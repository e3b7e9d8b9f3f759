#pragma once
// The UI of a world: layout, drawing order, pointers and scripted taps.
//
// LAYOUT. Each active object under a canvas (engine/ui/UiCanvas.h) has a
// rectangle: its RectTransform placed in its parent's rectangle, the canvas's
// rectangle being the screen. Layout is in reference pixels scaled to the
// screen by the canvas. screenRect() gives the result in screen pixels,
// origin top-left, y downwards — the space pointer positions come in.
//
// DRAW ORDER. Canvases by order (then creation), and within one canvas the
// tree depth first: a parent before its children, siblings in order. Later
// is on top.
//
// TOUCHES. A pointer going down hits the last-drawn raycast target under it
// (an Image or Text with raycastTarget, or any Button, Slider or touch-kit
// widget). The hit goes to the nearest widget at or above the hit object —
// so a label or picture inside a button presses the button. A hit with no
// widget there, or on a non-interactable one, stops: nothing beneath is
// touched. Each pointer keeps what it went down on until it goes up, so a
// finger on the joystick and another on a button work at once.
//
// Button actions run from pointerDown / pointerUp / pointerMove, and — for a
// held button that was hidden or made non-interactable — from update(), in
// step 6 of the frame.
#include <cstdint>
#include <vector>

#include "engine/core/World.h"
#include "engine/ui/UiTypes.h"

namespace cb {

class InputSystem;
class TouchControls;
class UiCanvas;

class UiSystem : public System {
public:
    explicit UiSystem(World& world);
    int order() const override { return 50; }
    void update(double dt) override;
    void sceneUnloaded() override;
    void sceneBuilt() override;

    // --- the screen ---------------------------------------------------------
    // Screen size in pixels used for pointers and screenRect (1280×720 until set).
    void setScreenSize(Vec2 size) { screen_ = size; }
    Vec2 screenSize() const { return screen_; }

    // The object's rectangle in screen pixels (origin top-left, y down).
    UiRect screenRect(const GameObject& object) const { return screenRect(object, screen_); }
    UiRect screenRect(const GameObject& object, Vec2 screen) const;

    // --- pointers (mouse: one pointer; touch: one per finger) -------------------
    void pointerDown(Vec2 screen, std::int64_t pointerId);
    void pointerMove(Vec2 screen, std::int64_t pointerId);
    void pointerUp(Vec2 screen, std::int64_t pointerId);
    // The topmost raycast target under the point, or null.
    GameObject* hitTest(Vec2 screen) const;
    // The widget object that a touch at this point would go to (null when the
    // touch is stopped by a plain image or a non-interactable widget).
    GameObject* touchTarget(Vec2 screen) const;

    // --- scripted fingers: act on an object by name, wherever it is drawn -------
    // A tap: press then release, at the centre of the object's widget (its
    // own, or its nearest ancestor's). Acts only on an object active in the
    // hierarchy whose widget takes touches (a Button must be interactable) and
    // is not covered there by another raycast target, as a finger would.
    // Returns whether it acted.
    bool click(GameObject& object);
    // A finger that stays down on the object until release(object).
    bool press(GameObject& object);
    bool release(GameObject& object);

    // --- drawing --------------------------------------------------------------------
    std::vector<UiDrawItem> drawList(Vec2 screen) const;
    std::vector<UiDrawItem> drawList(float screenW, float screenH) const { return drawList(Vec2{screenW, screenH}); }

    // --- used by the widgets -------------------------------------------------------
    // Recomputes what the touch kit holds and writes it to the input layer.
    void refreshTouch();
    void panelShown(TouchControls& panel);
    void panelHidden(TouchControls& panel);
    void panelGone(TouchControls& panel);

    struct Node;  // one laid-out object (UiInternal.h)

private:
    enum class Grab { Button, Slider, Joystick, TouchButton };
    struct Capture {
        std::int64_t pointer = 0;
        bool scripted = false;
        ObjectHandle target;
        Grab grab = Grab::Button;
        bool holding = true;  // buttons: not yet slid off
    };
    struct Panel {
        ObjectHandle object;
        TouchControls* panel = nullptr;
        bool gated = false;
        std::vector<std::pair<int, std::string>> blocked;  // InputKind, name
    };

    void collect(std::vector<Node>& out, Vec2 screen) const;
    GameObject* widgetFor(GameObject* hit) const;
    bool startCapture(GameObject& widget, Vec2 at, std::int64_t pointer, bool scripted);
    void moveCapture(std::size_t index, Vec2 at);
    void endCapture(std::size_t index, Vec2 at, bool cancelled);
    std::size_t findCapture(std::int64_t pointer, bool scripted) const;
    bool stillHeld(ObjectHandle target, Grab grab) const;
    void releaseButton(ObjectHandle target);
    void dropInvalidCaptures();
    void scanPanels();
    Panel& panelRecord(TouchControls& panel);
    void ungate(Panel& p);
    InputSystem& input();

    World& world_;
    Vec2 screen_{1280, 720};
    std::vector<Capture> captures_;
    std::vector<Panel> panels_;
    // What the kit last wrote to the input layer, to clear what it let go.
    std::vector<std::string> touchAxes_, touchButtons_, touchKeys_;
};

}  // namespace cb
