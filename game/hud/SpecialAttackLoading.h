#pragma once
// The special attack's cool-down cover. It runs by frames, not seconds.
#include "engine/core/Component.h"

namespace cb {
class Image;
}
class Hudscript;

class SpecialAttackLoading : public cb::Component {
public:
    cb::Ref<cb::Image> loadingCover;

    void onStart() override;
    void onUpdate() override;

private:
    cb::Ref<Hudscript> hud;
};
