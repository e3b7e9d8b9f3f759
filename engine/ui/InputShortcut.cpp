#include "engine/ui/InputShortcut.h"

#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/UiSystem.h"

namespace cb {

REGISTER_COMPONENT(InputShortcut, fields(&InputShortcut::button, "button"));

// Far below the ids of the mouse (0, 1) and of fingers (positive), one per object.
std::int64_t InputShortcut::pointerId() const {
    return -(std::int64_t{1} << 40) - static_cast<std::int64_t>(gameObject().handle().index);
}

// Systems are made here, never in the middle of the frame's walk over them.
void InputShortcut::onCreate() {
    input_ = &world().systemOrAdd<InputSystem>();
    ui_ = &world().systemOrAdd<UiSystem>();
}

void InputShortcut::onUpdate() {
    const InputSystem& input = *input_;
    UiSystem& ui = *ui_;
    if (!down_ && input.getButtonDown(button)) {
        down_ = true;
        ui.pointerDown(ui.screenRect(gameObject()).center(), pointerId());
    } else if (down_ && !input.getButton(button)) {
        down_ = false;
        ui.pointerUp(ui.screenRect(gameObject()).center(), pointerId());
    }
}

void InputShortcut::onDisable() {
    if (!down_) return;
    down_ = false;
    if (UiSystem* ui = world().system<UiSystem>()) ui->pointerUp(ui->screenRect(gameObject()).center(), pointerId());
}

}  // namespace cb
