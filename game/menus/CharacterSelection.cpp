/*
 * Works out every frame which of the card's objects to show, from the stored ownership flag and
 * the coin balance. A purchase writes both of those values, and selecting the hero records its
 * PlayerIndex and moves on to the mode screen.
 */
#include "game/menus/CharacterSelection.h"

#include "engine/core/Registry.h"
#include "engine/store/SettingsStore.h"
#include "game/level/SceneSearch.h"
#include "game/state/Constants.h"
#include "game/state/GameData.h"

REGISTER_COMPONENT(CharacterSelection,
                   fields(&CharacterSelection::BuyBtn, "BuyBtn", &CharacterSelection::PriceText, "PriceText",
                          &CharacterSelection::Locked, "Locked", &CharacterSelection::Select, "Select",
                          &CharacterSelection::PlayerSelectionScreen, "PlayerSelectionScreen",
                          &CharacterSelection::MissionSelectionScreen, "MissionSelectionScreen",
                          &CharacterSelection::ModeSelectionScreen, "ModeSelectionScreen",
                          &CharacterSelection::PlayerIndex, "PlayerIndex", &CharacterSelection::price, "price"),
                   methods(&CharacterSelection::BuyBtnPressed, "BuyBtnPressed", &CharacterSelection::SelectPressed,
                           "SelectPressed"));

void CharacterSelection::onCreate() { instance = scene::refTo(this); }

void CharacterSelection::onStart() { cash = GameData::GetRewardCoin(); }

// PlayerSelection builds the same key from the hero's number before it allows an upgrade, so
// renaming the card's object cuts the purchase off from the upgrades.
std::string CharacterSelection::ownershipKey() const { return "P" + gameObject().name(); }

bool CharacterSelection::owned() const { return cb::SettingsStore::current().getInt(ownershipKey(), 0) == 1; }

// Ownership is tested first, so an owned hero stays selectable whatever the balance is. For a hero
// not owned, with a price of 500, a balance of 500 shows Buy and 499 shows Locked.
void CharacterSelection::onUpdate() {
    cash = GameData::GetRewardCoin();
    if (owned()) {
        if (cash >= price) log().info("shouldwork");
        Select->setActive(true);
        BuyBtn->setActive(false);
        PriceText->setActive(false);
        Locked->setActive(false);
    } else if (cash >= price) {
        log().info("shouldnotwork");
        BuyBtn->setActive(true);
        Locked->setActive(false);
        Select->setActive(false);
    } else {
        // PriceText is left alone while the hero is not owned; this class only ever hides it.
        BuyBtn->setActive(false);
        Locked->setActive(true);
        Select->setActive(false);
    }
}

void CharacterSelection::BuyBtnPressed() {
    // The button shows from last frame's balance; the press pays from today's.
    int balance = GameData::GetRewardCoin();
    if (owned() || balance < price) return;
    cb::SettingsStore::current().setInt(ownershipKey(), 1);
    GameData::SetRewardCoin(balance - price);
    // The same changes onUpdate would make, done now so that the card is already right in this
    // frame.
    BuyBtn->setActive(false);
    Select->setActive(true);
    PriceText->setActive(false);
}

void CharacterSelection::SelectPressed() {
    Constants::selectedCharacter = PlayerIndex;
    ModeSelectionScreen->setActive(true);
    PlayerSelectionScreen->setActive(false);
}
