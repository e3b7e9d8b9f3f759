#pragma once
// The hero's reach for liftable cars: a contact volume that moves with the
// hero, remembers the car in reach and shows or hides the HUD's lift button.
// The HUD does the lifting and throwing itself (Hudscript::OnLiftingPressed);
// at the release this reach sends the car off the way the hero faces.
#include "engine/core/Component.h"

class Hudscript;

class CarLift : public cb::Component {
public:
    cb::Ref<cb::GameObject> carToBeLifted;
    cb::Ref<cb::GameObject> carTransform;   // hold point; its box is on for a moment at the release
    cb::Ref<cb::GameObject> liftCarParent;  // a held car hangs from this
    // The throw, metres per second: along the reach's facing (the hero's)
    // and upwards. Both 0: the car drops where it was held.
    float throwSpeed = 0;
    float throwLift = 0;

    // Gives a released car its flight.
    void launch(cb::GameObject& car) const;

    void onStart() override;
    void onContactStay(cb::GameObject& other) override;
    void onContactExit(cb::GameObject& other) override;

private:
    Hudscript& theHud();
    cb::Ref<Hudscript> hud;
    bool hudTaken = false;
};
