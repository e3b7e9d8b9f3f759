#pragma once
// Debug buttons that call the advertising facade's operations one by one.
#include "engine/core/Component.h"

class test : public cb::Component {
public:
    void OnClickbanner();
    void OnClickShowInter();
    void hid();
    void OnClickThirdNetwork();
    void OnClickServiceVideo();
};
