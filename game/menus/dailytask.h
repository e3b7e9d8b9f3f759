#pragma once
// A fixed task text, set once when the stored "day" is 0 (nothing stores
// another day, so always).
#include "engine/core/Component.h"

namespace cb {
class Text;
}

class dailytask : public cb::Component {
public:
    cb::Ref<cb::Text> yourdailytask;

    void onStart() override;
};
