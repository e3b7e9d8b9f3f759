/*
 * Wires a game's world to the outside: one function sets up sound, platform services, input and UI
 * for the run, the other turns a scripted action into a call on the world. Both reach the input
 * and UI systems through systemOrAdd on the same world, so scripted axes land in the InputSystem
 * that the platform's axis reader queries.
 */
#include "app/Platform.h"

#include "app/Game.h"
#include "engine/audio/AudioSystem.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/UiSystem.h"
#include "engine/platform/PlatformServices.h"

namespace cb::app {

void installPlatform(Game& game) {
    // Headless runs never open a sound device; plays and stops still reach the
    // event log.
    bool headless = game.options().headless || !game.windowed();
    // Pictures are taken in silence too (CI machines have no sound device).
    bool silent = headless || !game.options().screenshotFile.empty();
    // Silence and mode are decided separately: a windowed run with a screenshot file gets silent
    // audio but still PlatformMode::Desktop.
    game.world().addSystem<AudioSystem>(game.world(), AudioOptions{silent, ""});

    PlatformServices& services = PlatformServices::of(game.world());
    services.setMode(headless ? PlatformMode::Headless : PlatformMode::Desktop);
    // The handler holds the game by reference, so the game must outlive any quit request made
    // through the services.
    services.setQuitHandler([&game] { game.requestQuit(); });
    InputSystem& input = game.world().systemOrAdd<InputSystem>();
    services.setAxisReader([&input](const std::string& axis) { return input.getAxis(axis); });
    game.world().systemOrAdd<UiSystem>();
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
        case ScriptAction::Kind::Axis:
            // One action can set several axes, as the bot does with Horizontal and Vertical; an
            // empty list still succeeds.
            for (auto& [axis, value] : a.axes) world.systemOrAdd<InputSystem>().setScriptAxis(axis, value);
            return true;
        case ScriptAction::Kind::Button:
            world.systemOrAdd<InputSystem>().setScriptButton(a.name, a.down);
            return true;
        case ScriptAction::Kind::Key:
            world.systemOrAdd<InputSystem>().setScriptKey(a.name, a.down);
            return true;
        case ScriptAction::Kind::Click:
        case ScriptAction::Kind::Press:
        case ScriptAction::Kind::Release: {
            GameObject* o = world.findByPath(a.name);
            if (!o) {
                error = "no object at \"" + a.name + "\"";
                return false;
            }
            UiSystem& ui = world.systemOrAdd<UiSystem>();
            // The three tap kinds share the lookup above and differ only here; error is written
            // only when the UI refuses.
            bool acted = a.kind == ScriptAction::Kind::Click ? ui.click(*o)
                         : a.kind == ScriptAction::Kind::Press ? ui.press(*o)
                                                               : ui.release(*o);
            if (!acted) error = "\"" + a.name + "\" is not active or not interactable: the tap did nothing";
            return acted;
        }
    }
    return false;
}

}  // namespace cb::app
