#pragma once
// The reward timer of the daily rewards: when the player last claimed, how
// long until the next claim, and a notification once a claim is possible.
//
// The last claim is kept in the settings store (under storeKey) as round-trip
// date-time text, so the remaining time counts on while the game is closed:
// when the timer starts, remaining = period − (now − last claim), kept within
// 0 and one period (a clock set back cannot make the wait longer); with no
// claim stored it is the full period. After that it counts down by each
// frame's real (unscaled) duration — pausing the game does not stop it — and
// when it is no longer positive it sets canClaim and raises
// canClaimNotification, once per countdown.
//
// A stored value that is not a date-time reads as never claimed, with a
// warning; it stays in the store until the next claim replaces it.
//
// "Now" is the platform clock (PlatformServices::now: the system clock on the
// desktop, a repeatable clock in headless runs, injectable in tests).
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/platform/DateTime.h"
#include "engine/platform/Signal.h"

namespace cb {

class RewardTimer : public Component {
public:
    double period = 86400;  // seconds from a claim to the next
    std::string storeKey = "platform.rewardTimer.lastClaim";

    // The timer created last in this world that is still alive, or null.
    static RewardTimer* instance(World& world);

    double remainingSeconds();
    bool canClaim();
    // Lets the game open a claim early (the first bonus is free) or close it.
    void setCanClaim(bool value);
    // Stores now as the last claim, restarts the countdown at the full
    // period and clears canClaim.
    void claim();
    // Forgets the stored claim, clears canClaim, remaining = full period.
    void reset();
    std::optional<DateTime> lastClaim();

    Signal<> canClaimNotification;

    void onCreate() override;
    void onStart() override;
    void onUpdate() override;
    void onDestroy() override;

private:
    // Reads the store the first time anything asks, so fields set after the
    // component was added still count.
    void begin();
    std::optional<DateTime> readStored();
    bool begun_ = false;
    bool canClaim_ = false;
    double remaining_ = 0;
    std::optional<DateTime> lastClaim_;
};

}  // namespace cb
