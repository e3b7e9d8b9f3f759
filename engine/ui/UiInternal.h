#pragma once
// Shared by the UI system's own source files only: the layout frame, the
// laid-out node and the widget lookup that layout, pointers and drawing all use.
#include "engine/ui/UiSystem.h"

namespace cb {

namespace ui_internal {

// Layout runs in each object's own space: reference pixels, y upwards, origin
// at the canvas's bottom-left corner. A frame is an object's rectangle in that
// space and the map from it to the screen (y still upwards): p × k + o. The
// object's scale enters the map its children inherit.
struct Frame {
    float x = 0, y = 0, w = 0, h = 0;  // bottom-left corner and size
    Vec2 k{1, 1};
    Vec2 o{};
};

// The frame's rectangle in screen pixels (origin top-left, y downwards).
UiRect toScreen(const Frame& f, Vec2 screen);

// The frame of any object: from the outermost canvas above it (or, with none,
// its root as a default canvas) down to the object.
Frame frameOf(const GameObject& object, Vec2 screen);

// A disabled widget or graphic counts as absent.
template <class T>
T* enabledComponent(const GameObject& o) {
    T* t = o.getComponent<T>();
    return t && t->enabled() ? t : nullptr;
}

}  // namespace ui_internal

struct UiSystem::Node {
    GameObject* object = nullptr;
    UiRect rect;
    Vec2 k;  // screen pixels per reference pixel here
    bool raycast = false;
};

}  // namespace cb
