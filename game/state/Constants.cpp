/*
 * Sets session fields by name from text and puts them back to their launch values. A table pairs
 * each name with a pointer to its static field; setField finds the row, and the pointer's type
 * picks the int or the bool parse. A new field needs a row in the table to be settable and a line
 * in reset to be restored.
 */
#include "game/state/Constants.h"

#include <charconv>
#include <string_view>
#include <type_traits>
#include <variant>

namespace {

using FieldRef = std::variant<int*, bool*>;

struct Field {
    std::string_view name;
    FieldRef ref;
};

const Field kFields[] = {
    {"selectedLevel", &Constants::selectedLevel},
    {"selectedMission", &Constants::selectedMission},
    {"selectedCharacter", &Constants::selectedCharacter},
    {"totalEnemies", &Constants::totalEnemies},
    {"enemiesKilled", &Constants::enemiesKilled},
    {"isEscapeLevel", &Constants::isEscapeLevel},
    {"levelComplete", &Constants::levelComplete},
    {"roll", &Constants::roll},
    {"onceroll", &Constants::onceroll},
    {"dailytaskcounter", &Constants::dailytaskcounter},
    {"currentcharchter", &Constants::currentcharchter},
};

std::string fieldList() {
    std::string names;
    for (const Field& f : kFields) names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

// The whole text must be used up: "7x" stops at the x and is refused, as are an empty text, a
// leading space or plus sign, and a number beyond the range of int.
bool parse(std::string_view text, int& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

bool parse(std::string_view text, bool& out) {
    if (text == "true" || text == "1") out = true;
    else if (text == "false" || text == "0") out = false;
    else return false;
    return true;
}

}  // namespace

// The class writes its initial values separately, so a change to one must be made in both places.
void Constants::reset() {
    selectedLevel = 1;
    selectedMission = 1;
    selectedCharacter = 0;
    totalEnemies = 0;
    enemiesKilled = 0;
    isEscapeLevel = false;
    levelComplete = true;
    roll = false;
    onceroll = false;
    dailytaskcounter = 0;
    currentcharchter = 0;
}

bool Constants::setField(const std::string& name, const std::string& value, std::string& error) {
    for (const Field& f : kFields) {
        if (f.name != name) continue;
        return std::visit(
            [&](auto* member) {
                // Parsed into a copy, since for "7x" parse has already written 7 when it returns
                // false, and the session field must not see that.
                auto parsed = *member;
                if (!parse(value, parsed)) {
                    bool isFlag = std::is_same_v<decltype(parsed), bool>;
                    error = "session field " + name + " needs " +
                            (isFlag ? "true or false" : "a whole number (32-bit)") + ", got \"" + value + "\"";
                    return false;
                }
                *member = parsed;
                return true;
            },
            f.ref);
    }
    error = "unknown session field \"" + name + "\" (known: " + fieldList() + ")";
    return false;
}
