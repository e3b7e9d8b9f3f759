/*
 * Keeps two separate things: a process-wide, mutex-guarded table of the keys the code declares,
 * and the values each world's scene source supplies. Declaring a key gives it no value, and a
 * lookup doesn't consult the table.
 */
#include "engine/core/BuildSettings.h"

#include <algorithm>
#include <mutex>

namespace cb {

namespace {

// Filled by static initialisers, so it must exist before the first of them.
std::vector<BuildSettingInfo>& table() {
    static std::vector<BuildSettingInfo> t;
    return t;
}

std::mutex& tableMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

bool BuildSettings::declare(std::string key, std::string meaning) {
    std::lock_guard lock(tableMutex());
    auto& t = table();
    auto it = std::find_if(t.begin(), t.end(), [&](const BuildSettingInfo& i) { return i.key == key; });
    // A key declared twice keeps its first meaning.
    if (it == t.end()) t.push_back({std::move(key), std::move(meaning)});
    // Gives the registration macro a value to initialise its static with.
    return true;
}

std::vector<BuildSettingInfo> BuildSettings::declared() {
    std::lock_guard lock(tableMutex());
    // Sorts a copy, leaving the table in declaration order.
    auto out = table();
    std::sort(out.begin(), out.end(), [](const BuildSettingInfo& a, const BuildSettingInfo& b) { return a.key < b.key; });
    return out;
}

BuildSettings::BuildSettings(World& world) : world_(world) {
    SceneSource* source = world.sceneSource();
    // Without a source the values stay empty until set() fills them.
    if (!source) return;
    std::vector<std::string> problems;
    source->readBuildSettings(values_, problems);
    for (const auto& p : problems) world.log().warning(p);
}

const std::string& BuildSettings::text(std::string_view key) const {
    // Static, so the returned reference outlives the call.
    static const std::string none;
    auto it = values_.find(std::string(key));
    if (it != values_.end()) return it->second;
    if (std::find(warned_.begin(), warned_.end(), key) == warned_.end()) {
        warned_.emplace_back(key);
        world_.log().warning("build setting \"" + std::string(key) + "\" is not set; an empty text is used");
    }
    return none;
}

}  // namespace cb
