#pragma once
// Named input: axes ("Horizontal", "Vertical", "CameraX", "CameraY"), buttons
// ("Jump", "Punch", "Kick", "Special", "Lift", "Roll", "Pause", or any other name) and
// keys ("c", "space", "escape", "f1"...), merged from every source:
//
//   touch     the on-screen touch-controls kit (engine/ui writes it)
//   gamepad   the desktop app: gamepadAxis / gamepadButton
//   keyboard  the desktop app: keyEvent; keys also drive axes and buttons
//             through one key map (see keyBindings())
//   mouse     the desktop app: lookDelta, a one-frame camera nudge
//   script    headless runs and tests: setScriptAxis / Button / Key
//
// An axis reads the source with the largest magnitude (ties: the earlier
// source in the list above); a button or key is held while any source holds it.
//
// Everything the game reads is latched at the start of each frame
// (beginFrame), so every callback of a frame sees the same input, and
// getButtonDown / getButtonUp are true only in the frame after the change. A
// press and release between two frames (a quick tap) still reads as down and
// up in the next frame.
//
// Names can be blocked (the touch-controls kit blocks its own names while it
// is hidden): a blocked name reads zero / released from every source.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/World.h"

namespace cb {

enum class InputSource : std::uint8_t { Touch, Gamepad, Keyboard, Mouse, Script };
enum class InputKind : std::uint8_t { Axis, Button, Key };

// One row of the keyboard map: a key drives an axis (towards direction) or
// a button.
struct KeyBinding {
    std::string_view key;
    std::string_view axis;    // empty when the key drives a button
    float direction = 0;
    std::string_view button;  // empty when the key drives an axis
};

// One row of the gamepad map: raw controller names (as SDL's game
// controller names them) to the game's names. Unlisted names pass through.
struct GamepadBinding {
    std::string_view raw;
    std::string_view name;
    float direction = 1;  // axes: SDL's stick y grows downwards
};

class InputSystem : public System {
public:
    explicit InputSystem(World& world);
    int order() const override { return 0; }
    void beginFrame() override;
    void sceneUnloaded() override;

    // --- what the game reads (latched at the start of the frame) ----------
    float getAxis(std::string_view name) const;  // −1..1
    bool getButton(std::string_view name) const;
    bool getButtonDown(std::string_view name) const;
    bool getButtonUp(std::string_view name) const;
    // Key names are case-insensitive ("C" and "c" are the same key).
    bool getKey(std::string_view name) const;
    bool getKeyDown(std::string_view name) const;
    bool getKeyUp(std::string_view name) const;

    // --- keyboard -----------------------------------------------------------
    void keyEvent(std::string_view key, bool down);
    void releaseKeyboard();  // the window lost focus

    // --- gamepad ------------------------------------------------------------
    // Stick values below kGamepadDeadZone read 0; the rest is rescaled to 0..1.
    void gamepadAxis(std::string_view name, float value);
    void gamepadButton(std::string_view name, bool down);
    void releaseGamepad();  // the controller was unplugged
    static constexpr float kGamepadDeadZone = 0.15f;

    // --- mouse look: pixels of motion since the last frame --------------------
    // Feeds "CameraX"/"CameraY" for one frame, kLookPerPixel of axis per pixel.
    void lookDelta(float dx, float dy);
    static constexpr float kLookPerPixel = 0.05f;

    // --- script -------------------------------------------------------------
    void setScriptAxis(std::string_view name, float value);
    void setScriptButton(std::string_view name, bool down);
    void setScriptKey(std::string_view name, bool down);

    // --- touch (the touch-controls kit) ---------------------------------------
    void setTouchAxis(std::string_view name, float value);
    void setTouchButton(std::string_view name, bool down);
    void setTouchKey(std::string_view name, bool down);
    void clearTouch();

    // --- any source -----------------------------------------------------------
    void setAxis(InputSource source, std::string_view name, float value);
    void setButton(InputSource source, std::string_view name, bool down);
    void setKey(InputSource source, std::string_view name, bool down);

    // --- blocking: counted, so two blockers of one name both have to let go -------
    void block(InputKind kind, std::string_view name);
    void unblock(InputKind kind, std::string_view name);
    bool isBlocked(InputKind kind, std::string_view name) const;

    static const std::vector<KeyBinding>& keyBindings();
    static const std::vector<GamepadBinding>& gamepadBindings();
    static std::string keyName(std::string_view key);  // the canonical (lower-case) name

private:
    static constexpr int kSources = 5;
    struct Control {
        std::uint8_t held = 0;  // one bit per source
        bool pressed = false, released = false;  // since the last latch
        bool latched = false, down = false, up = false;
    };
    struct Axis {
        float value[kSources] = {};
        float latched = 0;
    };
    using Controls = std::map<std::string, Control, std::less<>>;

    void setHeld(Controls& map, std::string_view name, InputSource source, bool down);
    void refreshKeyboardMapping();
    void refreshGamepadButton(std::string_view name);
    void latch(Controls& map, InputKind kind);
    const Control* control(const Controls& map, std::string_view name) const;

    Controls buttons_, keys_;
    std::map<std::string, Axis, std::less<>> axes_;
    std::map<std::string, int, std::less<>> blocked_[3];
    std::map<std::string, bool, std::less<>> keyboardHeld_;  // raw keys currently down
    std::map<std::string, bool, std::less<>> gamepadHeld_;   // raw controller buttons currently down
    float lookX_ = 0, lookY_ = 0;
};

}  // namespace cb
