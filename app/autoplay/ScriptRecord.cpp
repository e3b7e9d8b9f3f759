/*
 * Turns a ScriptAction into JSON: scriptLine writes the time first and lets addActionFields append
 * the fields for the action's kind, so both uses share one format.
 */
#include "app/autoplay/ScriptRecord.h"

namespace cb::app {

namespace {

// An empty return means the argument holds none of the three types, and addActionFields then
// leaves "arg" out.
std::string callArgJson(const CallArg& arg) {
    if (const auto* d = std::get_if<double>(&arg)) return JsonLine::number(*d);
    if (const auto* b = std::get_if<bool>(&arg)) return *b ? "true" : "false";
    if (const auto* s = std::get_if<std::string>(&arg)) return JsonLine::quote(*s);
    return {};
}

}  // namespace

void addActionFields(JsonLine& line, const ScriptAction& a) {
    switch (a.kind) {
        case ScriptAction::Kind::Axis: {
            // The axes form a nested object, built separately and added raw so it is not quoted as
            // a string.
            JsonLine axes;
            for (auto& [name, value] : a.axes) axes.add(name, value);
            line.addRaw("axis", axes.str());
            break;
        }
        case ScriptAction::Kind::Button: line.add("button", a.name).add("down", a.down); break;
        case ScriptAction::Kind::Key: line.add("key", a.name).add("down", a.down); break;
        case ScriptAction::Kind::Click: line.add("click", a.name); break;
        case ScriptAction::Kind::Press: line.add("press", a.name); break;
        case ScriptAction::Kind::Release: line.add("release", a.name); break;
        case ScriptAction::Kind::Call: {
            JsonLine call;
            call.add("path", a.name).add("component", a.component).add("method", a.method);
            std::string arg = callArgJson(a.arg);
            if (!arg.empty()) call.addRaw("arg", arg);
            line.addRaw("call", call.str());
            break;
        }
    }
}

// A button press at 1.5 gives "rt", "button" and "down", in that order.
std::string scriptLine(const ScriptAction& a) {
    JsonLine line;
    line.add("rt", a.rt);
    addActionFields(line, a);
    return line.str();
}

}  // namespace cb::app
