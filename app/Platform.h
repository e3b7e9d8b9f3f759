#pragma once
// Where the app meets the engine modules that take outside input: scripted
// input to the input and UI layers, and the platform services.
#include <string>

#include "engine/data/Script.h"

namespace cb::app {

class Game;

// Chooses the platform services for this run (desktop or headless).
void installPlatform(Game& game);
// Feeds one scripted action to the game. False with a reason when it could
// not act (an unknown object, an inactive or non-interactable button...).
bool applyScriptAction(Game& game, const ScriptAction& action, std::string& error);

}  // namespace cb::app
