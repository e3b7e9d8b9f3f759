#pragma once
// Input scripts for headless runs: JSON lines, each with "rt" (seconds of real,
// unscaled time since the run started, so a script can resume a paused game)
// and one action:
//
//   {"rt": 1, "axis": {"Horizontal": 0.5, "Vertical": 1}}
//   {"rt": 1, "button": "Jump", "down": true}        also keys: {"key": "c", "down": true}
//   {"rt": 2, "click": "Canvas/gameplayUI/punchBtn"}  a finger tap, if active and interactable
//   {"rt": 2, "press": "Canvas/..."} / {"rt": 3, "release": "Canvas/..."}   hold controls
//   {"rt": 2, "call": {"path": "HUD", "component": "Hudscript", "method": "Paused", "arg": 1}}
//
// Blank lines and lines starting with "//" are skipped.
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Registry.h"

namespace cb {

struct ScriptAction {
    enum class Kind { Axis, Button, Key, Click, Press, Release, Call } kind = Kind::Axis;
    double rt = 0;
    int line = 0;
    std::vector<std::pair<std::string, float>> axes;  // Axis
    std::string name;                                  // Button, Key: its name; Click/Press/Release/Call: object path
    bool down = false;
    std::string component, method;  // Call
    CallArg arg;
};

// Parses a whole script. On failure returns false with "FILE:LINE: what".
bool parseScript(const std::string& text, const std::string& file, std::vector<ScriptAction>& out,
                 std::string& error);

}  // namespace cb
