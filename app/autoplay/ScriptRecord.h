#pragma once
// Writes input actions back as script lines, and the same fields into the
// event log, so a run driven by the bot can be replayed as a script.
#include <string>

#include "engine/core/Services.h"
#include "engine/data/Script.h"

namespace cb::app {

// The action's own fields (without "rt"), added to line in script form.
void addActionFields(JsonLine& line, const ScriptAction& action);
// One script line: {"rt":...,<fields>}. Parsing it gives the same action.
std::string scriptLine(const ScriptAction& action);

}  // namespace cb::app
