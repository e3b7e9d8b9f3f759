#pragma once
// One hero card of the hero screen: Buy while the hero is not owned and the
// coins reach its price, Locked while they do not, Select once owned. The
// card's object is named by the hero's number, so its ownership key is "P"
// followed by that name ("P1" is stored by the main menu at every start).
//
// The balance is read every frame, so a purchase on one card shows at once on
// the others; a purchase needs the price on the balance at the moment of the
// press, so the balance never goes below zero.
#include <string>

#include "engine/core/Component.h"

class CharacterSelection : public cb::Component {
public:
    inline static cb::Ref<CharacterSelection> instance;  // the card created last

    cb::Ref<cb::GameObject> BuyBtn;
    cb::Ref<cb::GameObject> PriceText;
    cb::Ref<cb::GameObject> Locked;
    cb::Ref<cb::GameObject> Select;
    cb::Ref<cb::GameObject> PlayerSelectionScreen;
    cb::Ref<cb::GameObject> MissionSelectionScreen;  // not used
    cb::Ref<cb::GameObject> ModeSelectionScreen;
    int PlayerIndex = 0;  // selectedCharacter of this hero in the level scene
    int price = 0;

    void onCreate() override;
    void onStart() override;
    void onUpdate() override;

    void BuyBtnPressed();
    void SelectPressed();

    // "P" followed by the card's object name.
    std::string ownershipKey() const;
    bool owned() const;

private:
    int cash = 0;
};
