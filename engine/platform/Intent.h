#pragma once
// What the game hands the phone to share something: an intent (action, data
// type, text extras) started from the application's current activity.
//
//   Intent intent;
//   intent.setAction(Intent::kActionSend);
//   intent.setType("text/plain");
//   intent.putExtra(Intent::kExtraSubject, name);
//   intent.putExtra(Intent::kExtraText, AppstoreLink);
//   PlatformServices::of(world()).currentActivity().startActivity(intent);
//
// The desktop copies a shared text to the clipboard; headless runs only log.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cb {

class PlatformServices;

class Intent {
public:
    // The platform's own values of its static strings.
    static constexpr std::string_view kActionSend = "android.intent.action.SEND";
    static constexpr std::string_view kExtraSubject = "android.intent.extra.SUBJECT";
    static constexpr std::string_view kExtraText = "android.intent.extra.TEXT";

    void setAction(std::string_view action) { action_ = action; }
    void setType(std::string_view type) { type_ = type; }
    // A second value for the same key replaces the first.
    void putExtra(std::string_view key, std::string_view value);

    const std::string& action() const { return action_; }
    const std::string& type() const { return type_; }
    const std::vector<std::pair<std::string, std::string>>& extras() const { return extras_; }
    // The extra's value, or empty.
    std::string extra(std::string_view key) const;

private:
    std::string action_, type_;
    std::vector<std::pair<std::string, std::string>> extras_;
};

// The application's current activity.
class Activity {
public:
    explicit Activity(PlatformServices& services) : services_(services) {}
    // Hands the intent to whichever app takes it; if none does, the game
    // carries on (a warning in the log).
    void startActivity(const Intent& intent);
    // The same, letting the player choose the app under the given title.
    void startActivity(const Intent& intent, const std::string& chooserTitle);

private:
    void start(const Intent& intent, const std::string* chooserTitle);
    PlatformServices& services_;
};

}  // namespace cb
