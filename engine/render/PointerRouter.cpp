/*
 * Picks the owner of a pointer once, in down, and keeps that choice in pointers_ until up erases
 * it. Moves follow the stored choice without a new hit test, so a drag that slides off a widget
 * still reaches the UI. Other drags become look deltas between successive positions.
 */
#include "engine/render/PointerRouter.h"

#include "engine/core/World.h"
#if CITYBRAWL_HAS_INPUT
#include "engine/input/InputSystem.h"
#endif
#if CITYBRAWL_HAS_UI
#include "engine/ui/UiSystem.h"
#endif

namespace cb {

namespace {

#if CITYBRAWL_HAS_UI
// Anything drawn that takes touches keeps the pointer, a plain HUD panel
// included: a finger on the HUD never turns the camera.
bool uiTakes(World& world, int id, Vec2 p) {
    UiSystem* ui = world.system<UiSystem>();
    if (!ui || !ui->hitTest(p)) return false;
    ui->pointerDown(p, id);
    return true;
}
void uiMove(World& world, int id, Vec2 p) {
    if (UiSystem* ui = world.system<UiSystem>()) ui->pointerMove(p, id);
}
void uiUp(World& world, int id, Vec2 p) {
    if (UiSystem* ui = world.system<UiSystem>()) ui->pointerUp(p, id);
}
#else
bool uiTakes(World&, int, Vec2) { return false; }
void uiMove(World&, int, Vec2) {}
void uiUp(World&, int, Vec2) {}
#endif

void look(World& world, Vec2 delta) {
#if CITYBRAWL_HAS_INPUT
    world.systemOrAdd<InputSystem>().lookDelta(delta.x, delta.y);
#else
    (void)world, (void)delta;
#endif
}

}  // namespace

void PointerRouter::down(World& world, int id, Vec2 pixel) {
    // A repeated down first ends the old press, so a UI that owned it gets its pointerUp.
    if (pointers_.count(id)) up(world, id, pixel);
    // The id test must come first, because uiTakes already sends pointerDown.
    bool ui = id != kMouseLook && uiTakes(world, id, pixel);
    pointers_[id] = {ui, pixel};
}

void PointerRouter::move(World& world, int id, Vec2 pixel) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    Pointer& p = it->second;
    if (p.ui) uiMove(world, id, pixel);
    else look(world, pixel - p.last);
    // Camera x going 100, 104, 110 yields deltas 4, then 6; releaseAll also releases here.
    p.last = pixel;
}

void PointerRouter::up(World& world, int id, Vec2 pixel) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    if (it->second.ui) uiUp(world, id, pixel);
    pointers_.erase(it);
}

void PointerRouter::releaseAll(World& world) {
    // Each up erases its entry and invalidates the iterator, hence a fresh begin() every round.
    while (!pointers_.empty()) {
        auto it = pointers_.begin();
        up(world, it->first, it->second.last);
    }
}

// False for an unknown id too, so not the opposite of isOnUi.
bool PointerRouter::isDraggingCamera(int id) const {
    auto it = pointers_.find(id);
    return it != pointers_.end() && !it->second.ui;
}

bool PointerRouter::isOnUi(int id) const {
    auto it = pointers_.find(id);
    return it != pointers_.end() && it->second.ui;
}

}  // namespace cb
