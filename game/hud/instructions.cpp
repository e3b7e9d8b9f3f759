/*
 * Runs the briefing as a routine started from onStart, which also collects the opponents to
 * release at its end. displayInstructions paces the lines and hands each one to traverse, which
 * grows the shared text character by character. After the last line's wait the box is hidden, the
 * play screen and touch controls appear, and the collected opponents are switched on.
 */
#include "game/hud/instructions.h"

#include "engine/core/Registry.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/ui/Text.h"
#include "game/level/SceneSearch.h"
#include "game/opponents/AnimalAI.h"
#include "game/opponents/EnemyAI.h"

REGISTER_COMPONENT(instructions, fields(&instructions::mainString, "mainString", &instructions::text, "text",
                                        &instructions::gamescreen, "gamescreen", &instructions::touchControlsUI,
                                        "touchControlsUI"));

namespace {

// A UTF-8 character runs on over its continuation bytes (10xxxxxx).
std::size_t characterLength(const std::string& s, std::size_t at) {
    // Counting from 1 keeps traverse moving even on a stray continuation byte. For "é" (C3 A9) the
    // loop takes in A9 and n becomes 2.
    std::size_t n = 1;
    while (at + n < s.size() && (static_cast<unsigned char>(s[at + n]) & 0xC0) == 0x80) ++n;
    return n;
}

template <class Behaviour>
void switchOn(const std::vector<cb::Ref<Behaviour>>& opponents) {
    for (const auto& opponent : opponents) {
        // One that is gone by now is skipped; the others still start.
        if (!opponent) continue;
        opponent->setEnabled(true);
        scene::require<cb::NavMeshAgent>(opponent->gameObject(), "NavMeshAgent").setEnabled(true);
    }
}

template <class T>
std::vector<cb::Ref<T>> refsTo(const std::vector<T*>& found) {
    std::vector<cb::Ref<T>> out;
    out.reserve(found.size());
    for (T* t : found) out.push_back(scene::refTo(t));
    return out;
}

}  // namespace

void instructions::onStart() {
    // The routine may start before the lists are filled, because it reads them only after its
    // waits.
    startRoutine(displayInstructions());
    enemies = refsTo(world().findObjectsOfType<EnemyAI>());
    animal = refsTo(world().findObjectsOfType<AnimalAI>());
}

cb::Routine instructions::displayInstructions() {
    co_await cb::seconds(0.5);
    // Loops over a copy, so a change to mainString during the waits cannot upset the iteration.
    const std::vector<std::string> lines = mainString;
    for (const std::string& line : lines) {
        startRoutine(traverse(line));
        co_await cb::seconds(7);
    }
    cb::GameObject* box = text->gameObject().parent();
    if (!box) throw cb::MissingReference(text->gameObject().path() + " has no briefing box above it");
    box->setActive(false);
    gamescreen->setActive(true);
    touchControlsUI->setActive(true);
    switchOn(enemies);
    switchOn(animal);
}

// Holds its own string, since it runs on while the caller's loop waits and moves on.
cb::Routine instructions::traverse(std::string str) {
    std::string shown;
    for (std::size_t at = 0; at < str.size();) {
        std::size_t n = characterLength(str, at);
        shown.append(str, at, n);
        at += n;
        text->text = shown;
        co_await cb::seconds(0.05);
    }
}
