#pragma once
// Build settings: what one build of the game is configured with — ad unit
// ids, store addresses, the leaderboard id, texts handed to the phone — as
// opposed to what the player earns (the settings store) and what a scene sets
// on its components. They come from the content folder's
// settings/build.json (see content/settings/README.md), read through the
// world's scene source when first asked for.
//
// Every key is declared by the game code that reads it, next to that code:
//
//   REGISTER_BUILD_SETTING("leaderboard.id", "the game-services leaderboard of this game");
//   ...
//   board.reportScore(cb::BuildSettings::of(world()).text("leaderboard.id"), ...);
//
// so the content check can report a key the file lacks and a key nobody reads.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/World.h"

namespace cb {

struct BuildSettingInfo {
    std::string key;      // dotted: "group.name"
    std::string meaning;  // one line, for messages
};

class BuildSettings : public System {
public:
    explicit BuildSettings(World& world);
    static BuildSettings& of(World& world) { return world.systemOrAdd<BuildSettings>(); }
    int order() const override { return 0; }

    // The value; empty when the build has none, with one warning naming the
    // key (the content check has already said so for a shipped build).
    const std::string& text(std::string_view key) const;
    bool has(std::string_view key) const { return values_.count(std::string(key)) != 0; }
    // Replaces what the file said (tests; a host that knows better).
    void set(const std::string& key, std::string value) { values_[key] = std::move(value); }
    const std::map<std::string, std::string>& values() const { return values_; }

    // The keys the game reads, sorted by key.
    static std::vector<BuildSettingInfo> declared();
    static bool declare(std::string key, std::string meaning);

private:
    World& world_;
    std::map<std::string, std::string> values_;
    mutable std::vector<std::string> warned_;
};

}  // namespace cb

#define CB_BUILD_SETTING_CONCAT2(a, b) a##b
#define CB_BUILD_SETTING_CONCAT(a, b) CB_BUILD_SETTING_CONCAT2(a, b)
#define REGISTER_BUILD_SETTING(key, meaning)                                                   \
    [[maybe_unused]] static const bool CB_BUILD_SETTING_CONCAT(cbBuildSetting_, __LINE__) = \
        ::cb::BuildSettings::declare(key, meaning)
