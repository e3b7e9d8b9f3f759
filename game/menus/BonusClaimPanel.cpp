/*
 * Joins a claim button to the reward timer and shows the stored task counter as text. At start the
 * ladder's day is settled first, then the panel subscribes to the timer's claim notification and
 * blanks the button, which OnCanClaim turns on again. The stored flag "dailyreward" is 0 until the
 * first claim and 1 afterwards; it decides whether the bonus opens at once or a countdown is
 * shown.
 */
#include "game/menus/BonusClaimPanel.h"

#include <cmath>
#include <cstdio>

#include "engine/core/ContentNeeds.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/platform/PlatformServices.h"
#include "engine/platform/RewardTimer.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/level/SceneSearch.h"
#include "game/state/Constants.h"
#include "game/state/GameData.h"

CB_CONTENT_NEEDS_OBJECT("DailyTask");

REGISTER_COMPONENT(BonusClaimPanel,
                   fields(&BonusClaimPanel::btnClaim, "btnClaim", &BonusClaimPanel::txtTimer, "txtTimer",
                          &BonusClaimPanel::dailytask, "dailytask", &BonusClaimPanel::panelReward, "panelReward",
                          &BonusClaimPanel::dailytaskpanel, "dailytaskpanel"),
                   methods(&BonusClaimPanel::OnClaimClick, "OnClaimClick", &BonusClaimPanel::OnCanClaim, "OnCanClaim",
                           &BonusClaimPanel::Reset, "Reset", &BonusClaimPanel::OnResetClick, "OnResetClick",
                           &BonusClaimPanel::OnCloseRewardClick, "OnCloseRewardClick", &BonusClaimPanel::DailyReward,
                           "DailyReward", &BonusClaimPanel::DailyTask, "DailyTask", &BonusClaimPanel::disabledailytask,
                           "disabledailytask"));

namespace {

constexpr const char* kTaskTexts[] = {
    "kill 2 people in Free Mode", "kill 4 people in Free Mode", "kill 6 people in Free Mode ",
    "kill 8 people in Free Mode", "kill 10 people in Free Mode",
};
// Must equal the number of entries in kTaskTexts, since taskText indexes that table with counters
// 0 to 4 and treats 5 and above as completed.
constexpr int kGoals = 5;

cb::SettingsStore& store() { return cb::SettingsStore::current(); }
int claimedOnce() { return store().getInt("dailyreward", 0); }

}  // namespace

// Rounds down to whole seconds and turns a negative rest into zero. 3725.9 becomes 3725 and gives
// "01:02:05"; 90000 seconds, which is 25 hours, gives "01:00:00".
std::string BonusClaimPanel::countdownText(double remainingSeconds) {
    long long total = static_cast<long long>(std::floor(remainingSeconds));
    if (total < 0) total = 0;
    char out[16];
    std::snprintf(out, sizeof out, "%02lld:%02lld:%02lld", total / 3600 % 24, total / 60 % 60, total % 60);
    return out;
}

std::string BonusClaimPanel::taskText(int counter) {
    if (counter < 0) return {};
    if (counter >= kGoals) return "Your task for rewards are completed";
    return kTaskTexts[counter];
}

cb::RewardTimer& BonusClaimPanel::timer() {
    if (cb::RewardTimer* t = cb::RewardTimer::instance(world())) return *t;
    throw cb::MissingReference("BonusClaimPanel needs a RewardTimer in the scene");
}

void BonusClaimPanel::onCreate() { instance = scene::refTo(this); }

// Asks for the timer directly, because timer() throws when there is none and a missing timer is
// acceptable during teardown.
void BonusClaimPanel::onDestroy() {
    if (cb::RewardTimer* t = cb::RewardTimer::instance(world())) t->canClaimNotification.unsubscribe(subscription);
}

// Starts the ladder over when no begin time can be parsed or a full period has passed. The new day
// begins at the present moment, not at a multiple of the period. Either branch leaves the copy in
// Constants equal to the stored counter.
void BonusClaimPanel::keepLadderToItsDay() {
    cb::DateTime now = cb::PlatformServices::of(world()).now();
    std::optional<cb::DateTime> began = cb::parseDateTime(store().getString(kLadderDayKey, ""));
    // A clock set back keeps the day it is in: turning it back must not reopen paid goals.
    bool newDay = !began || cb::secondsBetween(*began, now) >= timer().period;
    if (newDay) {
        store().setString(kLadderDayKey, cb::formatDateTime(now));
        if (store().getInt("dailytaskcounter", 0) != 0) store().setInt("dailytaskcounter", 0);
        Constants::dailytaskcounter = 0;
    } else {
        Constants::dailytaskcounter = store().getInt("dailytaskcounter", 0);
    }
}

void BonusClaimPanel::onStart() {
    keepLadderToItsDay();
    subscription = timer().canClaimNotification.subscribe([this] { OnCanClaim(); }, gameObject().ref());
    // Has to come before the first-claim check: Reset disables the button and clears the text,
    // which would undo the OnCanClaim call below.
    Reset();
    if (claimedOnce() == 0) {
        timer().setCanClaim(true);
        OnCanClaim();
    }
    if (claimedOnce() == 1) panelReward->setActive(false);
    dailytaskpanel->setActive(false);
}

void BonusClaimPanel::onUpdate() {
    // Stops writing once no time remains, so the message set by OnCanClaim is not overwritten on
    // the next frame.
    if (claimedOnce() == 1 && timer().remainingSeconds() > 0) txtTimer->text = countdownText(timer().remainingSeconds());
    if (!world().find("DailyTask")) return;
    log().info("working" + std::to_string(Constants::dailytaskcounter));
    // Read from the store every frame, so the text follows a stored change without being told.
    int counter = store().getInt("dailytaskcounter", 0);
    if (counter < 0) return;
    dailytask->text = taskText(counter);
    if (counter >= kGoals) txtTimer->gameObject().setActive(false);
}

void BonusClaimPanel::OnClaimClick() {
    if (claimedOnce() == 0) store().setInt("dailyreward", 1);
    timer().claim();
    // The button stays disabled from here until OnCanClaim runs again.
    Reset();
    store().setInt(GameData::TotalReward, store().getInt(GameData::TotalReward, 0) + kBonus);
    panelReward->setActive(true);
}

void BonusClaimPanel::OnCanClaim() {
    btnClaim->interactable = true;
    txtTimer->text = "You prize is ready to be claimed!";
}

void BonusClaimPanel::Reset() {
    txtTimer->text.clear();
    btnClaim->interactable = false;
}

void BonusClaimPanel::OnResetClick() {
    Reset();
    timer().reset();
}

void BonusClaimPanel::OnCloseRewardClick() { panelReward->setActive(false); }
void BonusClaimPanel::DailyReward() { panelReward->setActive(true); }
void BonusClaimPanel::DailyTask() { dailytaskpanel->setActive(true); }
void BonusClaimPanel::disabledailytask() { dailytaskpanel->setActive(false); }
