/*
 * Counts down to the next claim and keeps the time of the last one in the settings store. Queries,
 * changes and updates first go through begin(), which reads the store once and works out the
 * remaining time, so the game may ask before the first update. From then on onUpdate() lowers that
 * time until a claim opens, and claim() or reset() starts a full countdown again.
 */
#include "engine/platform/RewardTimer.h"

#include <algorithm>

#include "engine/core/Registry.h"
#include "engine/platform/PlatformServices.h"
#include "engine/store/SettingsStore.h"

namespace cb {

REGISTER_COMPONENT(RewardTimer,
    fields(&RewardTimer::period, "period",
           &RewardTimer::storeKey, "storeKey"),
    methods(&RewardTimer::claim, "claim",
            &RewardTimer::reset, "reset"));

RewardTimer* RewardTimer::instance(World& world) { return PlatformServices::of(world).rewardTimer(); }

void RewardTimer::onCreate() { PlatformServices::of(world()).registerRewardTimer(*this); }
void RewardTimer::onDestroy() { PlatformServices::of(world()).unregisterRewardTimer(*this); }
void RewardTimer::onStart() { begin(); }

// A missing key and empty text give no claim silently; other unreadable values also give none, but
// with a warning that says what was found.
std::optional<DateTime> RewardTimer::readStored() {
    auto v = SettingsStore::current().get(storeKey);
    if (!v) return std::nullopt;
    std::string why;
    if (const auto* text = std::get_if<std::string>(&*v)) {
        if (text->empty()) return std::nullopt;  // what reset() leaves
        if (auto t = parseDateTime(*text, &why)) return t;
        why = JsonLine::quote(*text) + " is not a date-time: " + why;
    } else {
        why = "it holds the " + std::string(kindName(static_cast<StoreKind>(v->index()))) + " " + valueText(*v) +
              ", not date-time text";
    }
    log().warning("reward timer: the last claim stored under \"" + storeKey + "\" is unreadable (" + why +
                  "); counting as never claimed");
    return std::nullopt;
}

void RewardTimer::begin() {
    if (begun_) return;
    begun_ = true;
    lastClaim_ = readStored();
    auto& platform = PlatformServices::of(world());
    remaining_ = period;
    // With a period of 86400, a claim 90000 seconds ago gives -3600, kept at 0, so the next update
    // opens the claim. A claim dated 100 seconds ahead of the clock gives 86500, kept at 86400.
    if (lastClaim_) remaining_ = std::clamp(period - secondsBetween(*lastClaim_, platform.now()), 0.0, period);
    if (platform.recording()) {
        auto line = platform.record("rewardTimer", "start").add("period", period).add("remaining", remaining_);
        line.add("lastClaim", lastClaim_ ? formatDateTime(*lastClaim_) : std::string());
        platform.write(line);
    }
}

void RewardTimer::onUpdate() {
    begin();
    if (canClaim_) return;
    remaining_ -= time().unscaledDeltaTime();
    if (remaining_ > 0) return;
    remaining_ = 0;
    canClaim_ = true;
    auto& platform = PlatformServices::of(world());
    platform.write(platform.record("rewardTimer", "canClaim"));
    // Raised after the state is set, so a listener may call claim() at once and its new countdown
    // stands.
    canClaimNotification.emit();
}

double RewardTimer::remainingSeconds() {
    begin();
    return remaining_;
}

bool RewardTimer::canClaim() {
    begin();
    return canClaim_;
}

std::optional<DateTime> RewardTimer::lastClaim() {
    begin();
    return lastClaim_;
}

void RewardTimer::setCanClaim(bool value) {
    begin();
    auto& platform = PlatformServices::of(world());
    platform.write(platform.record("rewardTimer", "setCanClaim").add("value", value));
    // The remaining time is left alone. Opening early halts the countdown where it is, since
    // onUpdate() returns while this is set, and raises no notification.
    canClaim_ = value;
}

void RewardTimer::claim() {
    // Beginning first keeps a later begin() from recomputing the state set below.
    begin();
    auto& platform = PlatformServices::of(world());
    lastClaim_ = platform.now();
    const std::string text = formatDateTime(*lastClaim_);
    platform.write(platform.record("rewardTimer", "claim").add("at", text));
    SettingsStore::current().setString(storeKey, text);
    remaining_ = period;
    canClaim_ = false;
}

// Writes to the store only if the key exists, so resetting a timer that was never claimed adds no
// key.
void RewardTimer::reset() {
    begin();
    auto& platform = PlatformServices::of(world());
    platform.write(platform.record("rewardTimer", "reset"));
    // The store cannot delete a key; empty text reads as never claimed.
    if (SettingsStore::current().hasKey(storeKey)) SettingsStore::current().setString(storeKey, "");
    lastClaim_.reset();
    remaining_ = period;
    canClaim_ = false;
}

}  // namespace cb
