/*
 * Walks an object tree and lists the empty references that play would need later.
 * emptyRequiredReferences starts the walk with an empty list; visit runs one check per component
 * type on an object and then goes down into its children, while check turns each unmet need into a
 * line of text. They all append to the same list, so an object's lines come before those of its
 * children.
 */
#include "game/level/RequiredReferences.h"

#include <functional>

#include "engine/core/GameObject.h"
#include "game/combat/HealthController.h"
#include "game/combat/KillEverything.h"
#include "game/combat/WeaponDamage.h"
#include "game/opponents/AnimalAI.h"
#include "game/opponents/EnemyAI.h"
#include "game/opponents/NavMeshMovementTraffic.h"

namespace content {

namespace {

// Both strings are literals in the rules below, so a Need owns no text.
struct Need {
    const char* field;
    bool set;
    const char* when;
};

// An object without a T adds nothing, and one with several has each checked. The rules are a
// function of the component, so they can depend on its values. A line ends like "EnemyAI.mouth is
// empty; it is needed when the fighter is hurt".
template <class T>
void check(const cb::GameObject& o, const char* type, const std::function<std::vector<Need>(const T&)>& needs,
           std::vector<std::string>& out) {
    for (const T* c : o.getComponents<T>())
        for (const Need& n : needs(*c))
            if (!n.set) out.push_back(o.path() + ": " + type + "." + n.field + " is empty; it is needed " + n.when);
}

void visit(const cb::GameObject& o, std::vector<std::string>& out) {
    check<WeaponDamage>(o, "WeaponDamage", [](const WeaponDamage& w) {
        return std::vector<Need>{{"CarExplosion", bool(w.CarExplosion), "when the limb wrecks a traffic car"}};
    }, out);
    check<KillEverything>(o, "KillEverything", [](const KillEverything& k) {
        return std::vector<Need>{{"CarExplosion", bool(k.CarExplosion), "when the blast wrecks a traffic car"}};
    }, out);
    check<NavMeshMovementTraffic>(o, "NavMeshMovementTraffic", [](const NavMeshMovementTraffic& t) {
        return std::vector<Need>{{"DestructionPrefab", bool(t.DestructionPrefab), "when a blow wrecks the car"}};
    }, out);
    check<HealthController>(o, "HealthController", [](const HealthController& h) {
        std::vector<Need> needs{{"deathSound", bool(h.deathSound), "at death"}};
        // An empty healthBar is reported only for opponents, and an empty playerMouth or
        // bloodStain only for the hero.
        if (h.isPlayer) {
            needs.push_back({"playerMouth", bool(h.playerMouth), "at every hit on the hero"});
            needs.push_back({"bloodStain", bool(h.bloodStain), "at every hit on the hero"});
        } else {
            needs.push_back({"healthBar", bool(h.healthBar), "at every hit on an opponent"});
        }
        return needs;
    }, out);
    check<EnemyAI>(o, "EnemyAI", [](const EnemyAI& e) {
        return std::vector<Need>{{"L_Arm", bool(e.L_Arm), "by the strike clips and the speed upgrade"},
                                 {"R_Arm", bool(e.R_Arm), "by the strike clips and the speed upgrade"},
                                 {"Leg", bool(e.Leg), "by the strike clips and the speed upgrade"},
                                 {"mouth", bool(e.mouth), "when the fighter is hurt"},
                                 {"bloodSplashEffect", bool(e.bloodSplashEffect), "when the fighter is hurt"}};
    }, out);
    check<AnimalAI>(o, "AnimalAI", [](const AnimalAI& a) {
        return std::vector<Need>{{"head", bool(a.head), "every frame, for the bite"},
                                 {"mouth", bool(a.mouth), "when the animal is hurt"},
                                 {"bloodSplashEffect", bool(a.bloodSplashEffect), "when the animal is hurt"}};
    }, out);
    // The active state is not tested, so being inactive does not exempt an object.
    for (const cb::GameObject* child : o.children()) visit(*child, out);
}

}  // namespace

std::vector<std::string> emptyRequiredReferences(const cb::GameObject& root) {
    std::vector<std::string> out;
    visit(root, out);
    return out;
}

}  // namespace content
