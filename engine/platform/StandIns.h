#pragma once
// Internal to the platform module: the stand-in ad providers and leaderboard
// that desktop and headless runs use, and the "dev." settings they read.
// Game code uses Ads.h and Leaderboard.h.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/Ads.h"
#include "engine/platform/Leaderboard.h"

namespace cb {

class PlatformServices;

// Reads a "dev." setting; a wrong kind or a value out of range is warned
// about (naming the key) and the default is used.
class DevSettings {
public:
    explicit DevSettings(const PlatformServices& services) : services_(services) {}
    bool flag(std::string_view key, bool def) const;
    double seconds(std::string_view key, double def) const;  // 0 or more
    double number(std::string_view key, double def) const;
    std::string text(std::string_view key, std::string_view def) const;
    // One of the allowed words.
    std::string choice(std::string_view key, std::string_view def, const std::vector<std::string_view>& allowed) const;

private:
    void warn(std::string_view key, const std::string& found, std::string_view expected, const std::string& def) const;
    const PlatformServices& services_;
};

std::unique_ptr<MobileAds> makeStandInMobileAds(PlatformServices& services);
std::unique_ptr<VideoAds> makeStandInVideoAds(PlatformServices& services);
std::unique_ptr<Leaderboard> makeStandInLeaderboard(PlatformServices& services);

}  // namespace cb
