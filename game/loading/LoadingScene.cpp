/*
 * Advances the bar every frame while a separate routine waits and then requests the level scene.
 * Neither looks at the other: at time scale 1 an empty bar is full after two seconds, one second
 * before loading begins.
 */
#include "game/loading/LoadingScene.h"

#include "engine/core/ContentNeeds.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/loading/ProgressBar.h"

CB_CONTENT_NEEDS_SCENE("GamePlay");

REGISTER_COMPONENT(LoadingScene,
                   fields(&LoadingScene::loadingBar, "loadingBar", &LoadingScene::percentage, "percentage"));

void LoadingScene::onStart() {
    startRoutine(wait());
    world().setTimeScale(1);
}

void LoadingScene::onUpdate() { progressbar::advance(*loadingBar, *percentage, time().deltaTime()); }

cb::Routine LoadingScene::wait() {
    co_await cb::seconds(3);
    // Nobody watches the load: the scene is replaced when it is ready.
    world().loadSceneAsync("GamePlay");
}
