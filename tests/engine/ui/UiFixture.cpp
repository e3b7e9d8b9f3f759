/*
 * Registers the call-recording component's methods by name for bindings, and hides a chosen object
 * after noting the call.
 */
#include "UiFixture.h"

namespace uitest {

void UiRecorder::HideMe() {
    calls.push_back("HideMe");
    victim->setActive(false);
}

REGISTER_COMPONENT(UiRecorder, methods(&UiRecorder::Hit, "Hit", &UiRecorder::Amount, "Amount", &UiRecorder::Named,
                                       "Named", &UiRecorder::Flag, "Flag", &UiRecorder::HideMe, "HideMe"));

}  // namespace uitest
