/*
 * Lets the player page through the heroes and buy speed and power steps for the one shown.
 * characterNo picks the visible objects, while Constants::currentcharchter picks the store keys,
 * upgrade limits and camera points, so the two must change together. Speed and power share one
 * path: a Bar bundles the image, key, button and price label, and refresh and upgrade work on
 * either. The store holds the lasting values, and the image's fill is the working copy.
 */
#include "game/menus/PlayerSelection.h"

#include <algorithm>

#include "engine/core/Registry.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Image.h"
#include "game/level/SceneSearch.h"
#include "game/menus/charchterupgradationvalues.h"
#include "game/state/Constants.h"
#include "game/state/GameData.h"

REGISTER_COMPONENT(
    PlayerSelection,
    fields(&PlayerSelection::Characters, "Characters", &PlayerSelection::charchtermodels, "charchtermodels",
           &PlayerSelection::leftBtn, "leftBtn", &PlayerSelection::rightBtn, "rightBtn", &PlayerSelection::powertext,
           "powertext", &PlayerSelection::speedtext, "speedtext", &PlayerSelection::powerbtn, "powerbtn",
           &PlayerSelection::speedbtn, "speedbtn", &PlayerSelection::speedbar, "speedbar", &PlayerSelection::powerbar,
           "powerbar", &PlayerSelection::points, "points", &PlayerSelection::lookatpoints, "lookatpoints",
           &PlayerSelection::cam, "cam"),
    methods(&PlayerSelection::leftBtnPressed, "leftBtnPressed", &PlayerSelection::rightBtnPressed,
            "rightBtnPressed", &PlayerSelection::UpgradeSpeed, "UpgradeSpeed", &PlayerSelection::UpgradePower,
            "UpgradePower", &PlayerSelection::UpgradationCheck, "UpgradationCheck"));

namespace {
// Last hero the right arrow reaches. Characters, points and lookatpoints each need this many
// entries, because they are indexed by hero number minus one.
constexpr int kHeroes = 4;
// Ten steps of 0.1 added in float drift by a few millionths; a bar this close
// to its maximum is at it.
constexpr float kStepRounding = 1e-4f;

cb::SettingsStore& store() { return cb::SettingsStore::current(); }
}  // namespace

// With a maximum of 1, a value of 0.99995 counts as full and 0.9 does not.
bool PlayerSelection::atMaximum(float value, float maximum) { return value >= maximum - kStepRounding; }

// Built anew on each call, because the key depends on the current hero; a Bar kept across a hero
// change would still point at the previous hero's value.
PlayerSelection::Bar PlayerSelection::speed() { return {speedbar, speedKey(Constants::currentcharchter), speedbtn, speedtext}; }
PlayerSelection::Bar PlayerSelection::power() { return {powerbar, powerKey(Constants::currentcharchter), powerbtn, powertext}; }

charchterupgradationvalues& PlayerSelection::values() {
    cb::GameObject& hero = *scene::entry(Characters, Constants::currentcharchter - 1, "PlayerSelection.Characters");
    return scene::require<charchterupgradationvalues>(hero, "charchterupgradationvalues");
}

void PlayerSelection::onStart() {
    characterNo = 1;
    showOnly(Characters, 0);
    showOnly(charchtermodels, 0);
    // Has to be set before UpgradationCheck, which takes its keys and limits from this number.
    Constants::currentcharchter = 1;
    UpgradationCheck();
}

// Calls setActive only on objects whose state differs, which matters because onUpdate runs this
// every frame. An index outside the list hides everything.
void PlayerSelection::showOnly(std::vector<cb::Ref<cb::GameObject>>& list, int index) {
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        cb::GameObject& o = *list[static_cast<std::size_t>(i)];
        if (o.activeSelf() != (i == index)) o.setActive(i == index);
    }
}

void PlayerSelection::refresh(Bar bar) {
    charchterupgradationvalues& v = values();
    // A stored 0 counts as never set and is replaced by the hero's starting value. That value is
    // then saved, so a later change to StartUpgradeValue does not reach heroes already viewed.
    if (store().getFloat(bar.key, 0.0f) == 0.0f) store().setFloat(bar.key, v.StartUpgradeValue);
    bar.image->fillAmount = store().getFloat(bar.key, 0.0f);
    bool room = !atMaximum(bar.image->fillAmount, v.MaxUpgradeValue);
    bar.button->setActive(room);
    bar.priceLabel->setActive(room);
}

void PlayerSelection::UpgradationCheck() {
    refresh(speed());
    refresh(power());
}

// At the first hero only the refresh happens. Otherwise both numbers step down together, and the
// bars are reloaded for the new hero.
void PlayerSelection::leftBtnPressed() {
    if (characterNo > 1) {
        characterNo -= 1;
        Constants::currentcharchter -= 1;
    }
    UpgradationCheck();
}

void PlayerSelection::rightBtnPressed() {
    if (characterNo < kHeroes) {
        characterNo += 1;
        Constants::currentcharchter += 1;
    }
    UpgradationCheck();
}

// Works from the image's fill, not the store, so refresh must have run for this hero first. A step
// needs an owned hero, enough coins and room on the bar: a fill of 0.5 becomes 0.6, is saved, and
// costs kStepPrice.
void PlayerSelection::upgrade(Bar bar) {
    charchterupgradationvalues& v = values();
    bool heroOwned = store().getInt("P" + std::to_string(Constants::currentcharchter), 0) == 1;
    int balance = GameData::GetRewardCoin();
    if (heroOwned && balance >= kStepPrice && !atMaximum(bar.image->fillAmount, v.MaxUpgradeValue)) {
        bar.image->fillAmount = bar.image->fillAmount + 0.1f;
        store().setFloat(bar.key, bar.image->fillAmount);
        GameData::SetRewardCoin(balance - kStepPrice);
    }
    // Checked after the purchase, so the step that fills the bar also removes its button and
    // price.
    if (atMaximum(bar.image->fillAmount, v.MaxUpgradeValue)) {
        bar.button->setActive(false);
        bar.priceLabel->setActive(false);
    }
}

void PlayerSelection::UpgradeSpeed() { upgrade(speed()); }
void PlayerSelection::UpgradePower() { upgrade(power()); }

void PlayerSelection::onUpdate() {
    // Each end hides its own arrow; the heroes in between show both, which brings a hidden arrow
    // back once the player moves inward.
    if (characterNo == 1) leftBtn->setActive(false);
    else if (characterNo == kHeroes) rightBtn->setActive(false);
    else {
        leftBtn->setActive(true);
        rightBtn->setActive(true);
    }
    showOnly(Characters, characterNo - 1);
    showOnly(charchtermodels, characterNo - 1);

    int h = Constants::currentcharchter - 1;
    cb::Vec3 target = scene::entry(points, h, "PlayerSelection.points")->transform().position();
    cb::Vec3 from = cam->transform().position();
    // Moves the camera by a share of the remaining distance: a frame of 0.02 seconds covers 1
    // percent of it. The cap takes effect for frames longer than 2 seconds, which would otherwise
    // carry the camera past its target.
    float t = std::min(1.0f, 0.5f * time().deltaTime());
    cam->transform().setPosition(from + (target - from) * t);
    // Aimed after the move, so that the direction fits the new position.
    cam->transform().lookAt(scene::entry(lookatpoints, h, "PlayerSelection.lookatpoints")->transform().position());
}
