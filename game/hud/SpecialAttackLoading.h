#pragma once
// The special attack's cool-down cover: shown at full by a press, it shrinks
// by a fixed share each frame (so it runs by frames, not seconds) and hides
// itself once empty. Whether it blocks the button beneath is up to the layout
// (the level's cover lies over the button and takes its touches). Shown by
// anyone else (the controls coming back after a throw) while no cool-down
// runs, it hides again at once: a cover is a cool-down, nothing else.
#include "engine/core/Component.h"

namespace cb {
class Image;
}
class Hudscript;

class SpecialAttackLoading : public cb::Component {
public:
    cb::Ref<cb::Image> loadingCover;  // its fill is the share of the cool-down still to run

    void onStart() override;
    void onUpdate() override;

private:
    cb::Ref<Hudscript> hud;
    bool coolingDown = false;
};
