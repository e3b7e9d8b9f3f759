/*
 * Runs two things side by side: a routine that waits three seconds and then loads the menu, and a
 * per-frame fill of the bar, which the load does not wait for.
 */
#include "game/loading/startLoading.h"

#include "engine/core/ContentNeeds.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/loading/ProgressBar.h"

CB_CONTENT_NEEDS_SCENE("MenuScene");

REGISTER_COMPONENT(startLoading,
                   fields(&startLoading::loadingBar, "loadingBar", &startLoading::loadingText, "loadingText"));

void startLoading::onStart() { startRoutine(Wait()); }

void startLoading::onUpdate() { progressbar::advance(*loadingBar, *loadingText, time().deltaTime()); }

cb::Routine startLoading::Wait() {
    co_await cb::seconds(3);
    world().loadScene("MenuScene");
}
