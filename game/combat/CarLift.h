#pragma once
// The hero's reach for liftable cars: a contact volume that moves with the
// hero, remembers the car in reach and shows or hides the HUD's lift button.
// The HUD does the lifting and throwing itself (Hudscript::OnLiftingPressed).
#include "engine/core/Component.h"

class Hudscript;

class CarLift : public cb::Component {
public:
    cb::Ref<cb::GameObject> carToBeLifted;
    cb::Ref<cb::GameObject> carTransform;   // hold point; its box is on for a moment at the release
    cb::Ref<cb::GameObject> liftCarParent;  // a held car hangs from this

    void onStart() override;
    void onContactStay(cb::GameObject& other) override;
    void onContactExit(cb::GameObject& other) override;

private:
    Hudscript& theHud();
    cb::Ref<Hudscript> hud;
    bool hudTaken = false;
};
