#pragma once
// A button of the touch-controls kit: while a pointer holds it, the named
// button and/or key of the input layer is held (touch source). Sliding off
// releases it, as does hiding or disabling it. Its look comes from an Image
// on the same object (darker while held).
//
//   button  an input button name ("Jump"), or empty
//   key     an input key name ("c"), or empty
#include <string>

#include "engine/core/Component.h"

namespace cb {

class UiSystem;

class TouchButton : public Component {
public:
    std::string button;
    std::string key;

    void onCreate() override;
    void onDisable() override;

    bool held() const { return held_; }

private:
    friend class UiSystem;
    bool held_ = false;
};

}  // namespace cb
