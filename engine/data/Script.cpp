/*
 * Turns a script of JSON lines into a list of actions sorted by time. parseScript walks the text
 * line by line, has each remaining line parsed as JSON on its own, and hands the result to
 * parseLine, which checks it and fills one ScriptAction. Problems travel as ScriptError from the
 * helpers up to the loop, where the first one ends the parse and becomes a message with file and
 * line number.
 */
#include "engine/data/Script.h"

#include "engine/data/JsonText.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

using json = nlohmann::json;

namespace cb {

namespace {
// The loop in parseScript catches this type alone; any other exception passes through to its
// caller.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string text(const json& j, const char* what) {
    if (!j.is_string() || j.get<std::string>().empty()) throw ScriptError(std::string(what) + " must be a non-empty text");
    return j.get<std::string>();
}

ScriptAction parseLine(const json& j) {
    if (!j.is_object()) throw ScriptError("each line must be a JSON object");
    // The time is required and has no default; 0 is accepted.
    if (!j.contains("rt") || !j["rt"].is_number() || j["rt"].get<double>() < 0)
        throw ScriptError("\"rt\" must be a number of seconds, 0 or more");
    ScriptAction a;
    a.rt = j["rt"].get<double>();
    static const char* actions[] = {"axis", "button", "key", "click", "press", "release", "call"};
    // Counting the action keys rejects both a line without an action and one with two, such as
    // "key" beside "button". "down" passes here for every action, but only buttons and keys read
    // it.
    int found = 0;
    for (auto& [k, _] : j.items()) {
        if (std::find(std::begin(actions), std::end(actions), k) != std::end(actions)) ++found;
        else if (k != "rt" && k != "down") throw ScriptError("unknown key \"" + k + "\"");
    }
    if (found != 1) throw ScriptError("a line needs exactly one of axis, button, key, click, press, release, call");
    // Has no default, so a button or key line without "down" is an error and not a press.
    auto downFlag = [&] {
        if (!j.contains("down") || !j["down"].is_boolean()) throw ScriptError("\"down\" must be true or false");
        return j["down"].get<bool>();
    };
    if (j.contains("axis")) {
        a.kind = ScriptAction::Kind::Axis;
        // One line may set several axes, but an empty object is refused because it would do
        // nothing.
        if (!j["axis"].is_object() || j["axis"].empty()) throw ScriptError("\"axis\" must map axis names to numbers");
        for (auto& [name, v] : j["axis"].items()) {
            if (!v.is_number()) throw ScriptError("axis \"" + name + "\" must be a number");
            float f = v.get<float>();
            if (f < -1 || f > 1) throw ScriptError("axis \"" + name + "\" must be within -1..1");
            a.axes.emplace_back(name, f);
        }
    } else if (j.contains("button")) {
        a.kind = ScriptAction::Kind::Button;
        a.name = text(j["button"], "\"button\"");
        a.down = downFlag();
    } else if (j.contains("key")) {
        a.kind = ScriptAction::Kind::Key;
        a.name = text(j["key"], "\"key\"");
        a.down = downFlag();
    } else if (j.contains("click")) {
        a.kind = ScriptAction::Kind::Click;
        a.name = text(j["click"], "\"click\"");
    } else if (j.contains("press")) {
        a.kind = ScriptAction::Kind::Press;
        a.name = text(j["press"], "\"press\"");
    } else if (j.contains("release")) {
        a.kind = ScriptAction::Kind::Release;
        a.name = text(j["release"], "\"release\"");
    } else {
        // The count above guarantees one action key, so after the other six are ruled out this
        // must be "call".
        a.kind = ScriptAction::Kind::Call;
        const json& c = j["call"];
        if (!c.is_object()) throw ScriptError("\"call\" must be {\"path\", \"component\", \"method\", \"arg\"?}");
        for (auto& [k, _] : c.items())
            if (k != "path" && k != "component" && k != "method" && k != "arg")
                throw ScriptError("unknown key \"" + k + "\" in \"call\"");
        // A missing key yields a JSON null, which text() rejects with the same message as a wrong
        // type or an empty text.
        a.name = text(c.value("path", json()), "\"call.path\"");
        a.component = text(c.value("component", json()), "\"call.component\"");
        a.method = text(c.value("method", json()), "\"call.method\"");
        if (c.contains("arg")) {
            const json& v = c["arg"];
            // Whole numbers are stored as double too, so 1 and 1.0 give the same argument.
            if (v.is_number()) a.arg = v.get<double>();
            else if (v.is_string()) a.arg = v.get<std::string>();
            else if (v.is_boolean()) a.arg = v.get<bool>();
            else throw ScriptError("\"call.arg\" must be a number, text or flag");
        }
    }
    return a;
}
}  // namespace

// On failure, out still holds the actions read before the bad line, unsorted. On success, error is
// left untouched.
bool parseScript(const std::string& content, const std::string& file, std::vector<ScriptAction>& out,
                 std::string& error) {
    std::istringstream in(content);
    std::string line;
    int number = 0;
    out.clear();
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number matches the line in
        // the file.
        ++number;
        // getline removes only the newline, so "\r" counts as blank to let files with CRLF endings
        // through.
        auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line.compare(first, 2, "//") == 0) continue;
        try {
            json j;
            jsontext::Fault fault;
            if (!jsontext::parse(line, j, fault)) {
                // One line of text: the column is enough.
                const std::string column = "column " + std::to_string(fault.byte + 1);
                // fault.byte counts from 0 and columns from 1: a fault at byte 0 is reported as
                // column 1.
                throw ScriptError(fault.malformed ? "malformed JSON at " + column + ": " + fault.what
                                                  : column + ": " + fault.what);
            }
            ScriptAction a = parseLine(j);
            a.line = number;
            out.push_back(std::move(a));
        } catch (const ScriptError& e) {
            error = file + ":" + std::to_string(number) + ": " + e.what();
            return false;
        }
    }
    // Actions run in time order; equal times keep the file's order.
    std::stable_sort(out.begin(), out.end(), [](const ScriptAction& a, const ScriptAction& b) { return a.rt < b.rt; });
    return true;
}

}  // namespace cb
