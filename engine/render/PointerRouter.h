#pragma once
// Where a pointer (the mouse, or one finger) goes: a press on a UI widget
// belongs to the UI until it is released; any other press drags the camera
// (InputSystem::lookDelta). SDL-free, so the routing is tested headless.
#include <map>

#include "engine/core/Math.h"

namespace cb {

class World;

class PointerRouter {
public:
    // Pointer ids: kMouse for the left button, kMouseLook for the right one
    // (always the camera), kFirstFinger + n for touch fingers.
    static constexpr int kMouse = 0;
    static constexpr int kMouseLook = 1;
    static constexpr int kFirstFinger = 10;

    void down(World& world, int id, Vec2 pixel);
    void move(World& world, int id, Vec2 pixel);
    void up(World& world, int id, Vec2 pixel);
    // Releases every pointer (focus lost, scene changed).
    void releaseAll(World& world);

    bool isDraggingCamera(int id) const;
    bool isOnUi(int id) const;

private:
    struct Pointer {
        bool ui = false;
        Vec2 last;
    };
    std::map<int, Pointer> pointers_;
};

}  // namespace cb
