/*
 * Merges keyboard, mouse, gamepad, touch and script input into named axes, buttons and keys that
 * the game reads once per frame. Sources write raw state through setAxis and setHeld, where each
 * has its own slot or bit, so one source letting go does not cancel another. beginFrame turns that
 * raw state into latched values and edges, applying blocks as it goes, and the getters read
 * nothing but the latched result. Input that arrives after beginFrame therefore shows up in the
 * next frame.
 */
#include "engine/input/InputSystem.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace cb {

namespace {

float clampAxis(float v) {
    if (!(v == v)) return 0;  // NaN from a broken source reads as centred
    // NaN has to be caught before this, because clamp's comparisons are all false for it and would
    // return it unchanged.
    return std::clamp(v, -1.0f, 1.0f);
}

// Gives each source one bit of a control's held mask: the source numbered 3 owns the value 8.
unsigned bit(InputSource s) { return 1u << static_cast<unsigned>(s); }

}  // namespace

// The desktop key map. Opposite keys of one axis cancel out.
const std::vector<KeyBinding>& InputSystem::keyBindings() {
    // Key names must be lower case here, since they are looked up unchanged in keyboardHeld_,
    // whose names went through keyName.
    static const std::vector<KeyBinding> table = {
        {"w", "Vertical", +1, {}},      {"up", "Vertical", +1, {}},
        {"s", "Vertical", -1, {}},      {"down", "Vertical", -1, {}},
        {"a", "Horizontal", -1, {}},    {"left", "Horizontal", -1, {}},
        {"d", "Horizontal", +1, {}},    {"right", "Horizontal", +1, {}},
        {"space", {}, 0, "Jump"},       {"j", {}, 0, "Punch"},
        {"k", {}, 0, "Kick"},           {"l", {}, 0, "Special"},
        {"e", {}, 0, "Lift"},           {"escape", {}, 0, "Pause"},
        {"left shift", {}, 0, "Roll"},
    };
    return table;
}

const std::vector<GamepadBinding>& InputSystem::gamepadBindings() {
    // Sticks and buttons share the table. The direction applies to axes: with -1, a raw "lefty" of
    // -1 sets Vertical to +1. The button code reads only the two names.
    static const std::vector<GamepadBinding> table = {
        {"leftx", "Horizontal", 1}, {"lefty", "Vertical", -1},
        {"rightx", "CameraX", 1},   {"righty", "CameraY", -1},
        {"a", "Jump", 1},           {"x", "Punch", 1},
        {"b", "Kick", 1},           {"y", "Special", 1},
        {"rightshoulder", "Lift", 1}, {"start", "Pause", 1},
        {"leftshoulder", "Roll", 1},
    };
    return table;
}

std::string InputSystem::keyName(std::string_view key) {
    std::string out(key);
    // The cast to unsigned char is required, as tolower is undefined for negative char values.
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

InputSystem::InputSystem(World&) {}

// --- reading -----------------------------------------------------------------------

const InputSystem::Control* InputSystem::control(const Controls& map, std::string_view name) const {
    // A name that no source has pressed yet has no entry, and the getters read that as not held.
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

float InputSystem::getAxis(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() ? 0 : it->second.latched;
}

bool InputSystem::getButton(std::string_view name) const {
    const Control* c = control(buttons_, name);
    return c && c->latched;
}
bool InputSystem::getButtonDown(std::string_view name) const {
    const Control* c = control(buttons_, name);
    return c && c->down;
}
bool InputSystem::getButtonUp(std::string_view name) const {
    const Control* c = control(buttons_, name);
    return c && c->up;
}
bool InputSystem::getKey(std::string_view name) const {
    const Control* c = control(keys_, keyName(name));
    return c && c->latched;
}
bool InputSystem::getKeyDown(std::string_view name) const {
    const Control* c = control(keys_, keyName(name));
    return c && c->down;
}
bool InputSystem::getKeyUp(std::string_view name) const {
    const Control* c = control(keys_, keyName(name));
    return c && c->up;
}

// --- the latch -------------------------------------------------------------------------

void InputSystem::latch(Controls& map, InputKind kind) {
    for (auto& [name, c] : map) {
        // Blocking hides the control without touching its held mask. If a block starts while a
        // button is down, the game sees an up edge; if it ends while the button is still down, it
        // sees a fresh down edge.
        bool blocked = isBlocked(kind, name);
        bool was = c.latched;
        c.latched = c.held != 0 && !blocked;
        // Edges of what the game sees, plus taps that came and went between frames.
        c.down = !blocked && (c.pressed || (!was && c.latched));
        // A tap shorter than a frame has held at 0 but pressed and released both set, so down and
        // up are true together while latched stays false.
        c.up = (was && !c.latched) || (!blocked && c.released);
        // Cleared even while blocked, so a tap made during a block is not delivered once it ends.
        c.pressed = c.released = false;
    }
}

void InputSystem::beginFrame() {
    latch(buttons_, InputKind::Button);
    latch(keys_, InputKind::Key);
    // Mouse travel is summed between frames and becomes one axis value here, which must happen
    // before the loop below picks the strongest source.
    axes_["CameraX"].value[static_cast<int>(InputSource::Mouse)] = clampAxis(lookX_ * kLookPerPixel);
    axes_["CameraY"].value[static_cast<int>(InputSource::Mouse)] = clampAxis(lookY_ * kLookPerPixel);
    lookX_ = lookY_ = 0;
    for (auto& [name, a] : axes_) {
        // The source with the largest magnitude wins and nothing is added up: 0.3 and -0.8 give
        // -0.8. On equal magnitudes the earlier source stays.
        float best = 0;
        for (float v : a.value)
            if (std::fabs(v) > std::fabs(best)) best = v;
        // Only the latched value is zeroed; the sources keep theirs, so a held stick counts again
        // as soon as the block ends.
        a.latched = isBlocked(InputKind::Axis, name) ? 0 : best;
    }
    // The nudge lasts one frame.
    axes_["CameraX"].value[static_cast<int>(InputSource::Mouse)] = 0;
    // The loop has already copied the value into latched, so the getters still return it until the
    // next beginFrame.
    axes_["CameraY"].value[static_cast<int>(InputSource::Mouse)] = 0;
}

void InputSystem::sceneUnloaded() {
    // The kit's widgets went with the scene; held keys and the script carry on.
    clearTouch();
    // Blocks are counted, so one left by an object of the old scene would otherwise last forever.
    // A late unblock finds no entry and does nothing.
    for (auto& b : blocked_) b.clear();
}

// --- sources -------------------------------------------------------------------------

void InputSystem::setHeld(Controls& map, std::string_view name, InputSource source, bool down) {
    auto it = map.find(name);
    if (it == map.end()) {
        // Releasing a control that was never pressed creates no entry.
        if (!down) return;
        it = map.emplace(std::string(name), Control{}).first;
    }
    Control& c = it->second;
    // Edges follow the whole mask, not one source. With Jump held by keyboard and touch, releasing
    // one changes nothing; releasing the second sets released. A repeated down from the same
    // source sets no new press.
    bool was = c.held != 0;
    if (down) c.held |= bit(source);
    else c.held &= ~bit(source);
    bool now = c.held != 0;
    if (!was && now) c.pressed = true;
    if (was && !now) c.released = true;
}

// The value stays in the source's slot until that source sets it again, so a source must send 0 to
// centre the axis.
void InputSystem::setAxis(InputSource source, std::string_view name, float value) {
    auto it = axes_.find(name);
    if (it == axes_.end()) it = axes_.emplace(std::string(name), Axis{}).first;
    it->second.value[static_cast<int>(source)] = clampAxis(value);
}

void InputSystem::setButton(InputSource source, std::string_view name, bool down) {
    setHeld(buttons_, name, source, down);
}

void InputSystem::setKey(InputSource source, std::string_view name, bool down) {
    setHeld(keys_, keyName(name), source, down);
}

// Recomputes every bound axis and button from keyboardHeld_, because several keys can drive the
// same one and a single key event cannot tell whether another is still down.
void InputSystem::refreshKeyboardMapping() {
    std::map<std::string_view, float> axes;
    std::map<std::string_view, bool> buttons;
    for (const KeyBinding& b : keyBindings()) {
        auto it = keyboardHeld_.find(b.key);
        bool held = it != keyboardHeld_.end() && it->second;
        // Adding 0 for a key that is up still creates the entry, which lets the axis return to
        // centre. "w" and "up" together sum to 2, which setAxis clamps to 1; adding "s" leaves 1.
        if (!b.axis.empty()) axes[b.axis] += held ? b.direction : 0;
        if (!b.button.empty()) buttons[b.button] = buttons[b.button] || held;
    }
    for (auto& [axis, v] : axes) setAxis(InputSource::Keyboard, axis, v);
    for (auto& [button, held] : buttons) setButton(InputSource::Keyboard, button, held);
}

void InputSystem::keyEvent(std::string_view key, bool down) {
    std::string name = keyName(key);
    // Recorded before the refresh below, which reads this map. The key also counts under its own
    // name, whether or not it is bound.
    keyboardHeld_[name] = down;
    setKey(InputSource::Keyboard, name, down);
    refreshKeyboardMapping();
}

void InputSystem::releaseKeyboard() {
    for (auto& [name, held] : keyboardHeld_) {
        // Entries are kept and marked as up, so the refresh that follows releases the mapped
        // buttons and centres the axes.
        if (held) setKey(InputSource::Keyboard, name, false);
        held = false;
    }
    refreshKeyboardMapping();
}

void InputSystem::gamepadAxis(std::string_view name, float value) {
    float v = clampAxis(value);
    float mag = std::fabs(v);
    // Rescales what lies beyond the dead zone so that the value grows from 0 at its edge and still
    // reaches 1. With a dead zone of 0.2, a raw 0.6 gives 0.4 / 0.8 = 0.5, and copysign restores
    // the direction.
    v = mag < kGamepadDeadZone ? 0 : std::copysign((mag - kGamepadDeadZone) / (1 - kGamepadDeadZone), v);
    for (const GamepadBinding& b : gamepadBindings())
        if (b.raw == name) return setAxis(InputSource::Gamepad, b.name, v * b.direction);
    // An axis without a binding is passed on under its raw name.
    setAxis(InputSource::Gamepad, name, v);
}

// Takes the game's name, not the raw one, and holds it while any raw button mapped to it is down.
// Raw buttons without a binding map to themselves.
void InputSystem::refreshGamepadButton(std::string_view name) {
    bool held = false;
    for (auto& [raw, down] : gamepadHeld_) {
        std::string_view mapped = raw;
        for (const GamepadBinding& b : gamepadBindings())
            if (b.raw == raw) mapped = b.name;
        held = held || (down && mapped == name);
    }
    setButton(InputSource::Gamepad, name, held);
}

void InputSystem::gamepadButton(std::string_view name, bool down) {
    gamepadHeld_[std::string(name)] = down;
    std::string_view mapped = name;
    for (const GamepadBinding& b : gamepadBindings())
        if (b.raw == name) mapped = b.name;
    refreshGamepadButton(mapped);
}

void InputSystem::releaseGamepad() {
    std::vector<std::string> names;
    for (auto& [name, c] : buttons_)
        if (c.held & bit(InputSource::Gamepad)) names.push_back(name);
    for (auto& n : names) setButton(InputSource::Gamepad, n, false);
    for (auto& [name, a] : axes_) a.value[static_cast<int>(InputSource::Gamepad)] = 0;
    // Otherwise a later refresh would find the old raw buttons still marked as down and press them
    // again.
    gamepadHeld_.clear();
}

void InputSystem::lookDelta(float dx, float dy) {
    // Adds up, as several mouse events can arrive in one frame; beginFrame uses the sum and resets
    // it.
    lookX_ += dx;
    lookY_ -= dy;  // screen y grows downwards; looking up is positive
}

void InputSystem::setScriptAxis(std::string_view name, float value) { setAxis(InputSource::Script, name, value); }
void InputSystem::setScriptButton(std::string_view name, bool down) { setButton(InputSource::Script, name, down); }
void InputSystem::setScriptKey(std::string_view name, bool down) { setKey(InputSource::Script, name, down); }

void InputSystem::setTouchAxis(std::string_view name, float value) { setAxis(InputSource::Touch, name, value); }
void InputSystem::setTouchButton(std::string_view name, bool down) { setButton(InputSource::Touch, name, down); }
void InputSystem::setTouchKey(std::string_view name, bool down) { setKey(InputSource::Touch, name, down); }

// Releases go through setButton and setKey, so the game gets its up edges at the next beginFrame,
// and a button that another source also holds stays down.
void InputSystem::clearTouch() {
    for (auto& [name, a] : axes_) a.value[static_cast<int>(InputSource::Touch)] = 0;
    std::vector<std::string> names;
    for (auto& [name, c] : buttons_)
        if (c.held & bit(InputSource::Touch)) names.push_back(name);
    for (auto& n : names) setButton(InputSource::Touch, n, false);
    names.clear();
    for (auto& [name, c] : keys_)
        if (c.held & bit(InputSource::Touch)) names.push_back(name);
    for (auto& n : names) setKey(InputSource::Touch, n, false);
}

// --- blocking ------------------------------------------------------------------------------

void InputSystem::block(InputKind kind, std::string_view name) {
    std::string n = kind == InputKind::Key ? keyName(name) : std::string(name);
    blocked_[static_cast<int>(kind)][n] += 1;
}

void InputSystem::unblock(InputKind kind, std::string_view name) {
    std::string n = kind == InputKind::Key ? keyName(name) : std::string(name);
    auto& map = blocked_[static_cast<int>(kind)];
    auto it = map.find(n);
    if (it == map.end()) return;
    // The entry has to go at zero, because isBlocked tests for presence and not for the count.
    if (--it->second <= 0) map.erase(it);
}

bool InputSystem::isBlocked(InputKind kind, std::string_view name) const {
    const auto& map = blocked_[static_cast<int>(kind)];
    if (map.empty()) return false;
    // Keys are compared in lower case, matching the names block() stores.
    if (kind == InputKind::Key) return map.count(keyName(name)) > 0;
    return map.find(name) != map.end();
}

}  // namespace cb
