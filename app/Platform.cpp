#include "app/Platform.h"

#include "app/Game.h"
#include "engine/audio/AudioSystem.h"
#include "engine/platform/PlatformServices.h"

namespace cb::app {

void installPlatform(Game& game) {
    // Headless runs never open a sound device; plays and stops still reach the
    // event log.
    bool headless = game.options().headless || !game.windowed();
    game.world().addSystem<AudioSystem>(game.world(), AudioOptions{headless, ""});

    PlatformServices& services = PlatformServices::of(game.world());
    services.setMode(headless ? PlatformMode::Headless : PlatformMode::Desktop);
    services.setQuitHandler([&game] { game.requestQuit(); });
}

bool applyScriptAction(Game& game, const ScriptAction& a, std::string& error) {
    World& world = game.world();
    switch (a.kind) {
        case ScriptAction::Kind::Call: {
            GameObject* o = world.findByPath(a.name);
            if (!o) {
                error = "no object at \"" + a.name + "\"";
                return false;
            }
            return world.call(*o, a.component, a.method, a.arg, &error);
        }
        default:
            error = "this build has no input layer for scripted input yet";
            return false;
    }
}

}  // namespace cb::app
