/*
 * Turns a level definition into a running level. onCreate resets the shared counters and branches
 * on the mode; each setup places the hero through useDefinition, sets the kill total, fills the
 * HUD and briefing, spawns copies at the points and applies the speed upgrade last. In free mode
 * onUpdate then watches the live reference of each point and, where it is empty, schedules a
 * delayed method by name to refill it, handing over the point's index through ind.
 */
#include "game/level/LevelSpawner.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "engine/core/ContentNeeds.h"
#include "engine/look/RenderSettings.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/store/SettingsStore.h"
#include "game/combat/HealthController.h"
#include "game/combat/ThirdPersonCharacter.h"
#include "game/combat/WeaponDamage.h"
#include "game/hud/Hudscript.h"
#include "game/hud/instructions.h"
#include "game/level/SceneSearch.h"
#include "game/opponents/AnimalAI.h"
#include "game/opponents/EnemyAI.h"
#include "game/state/Constants.h"

// SetUpgradedSpeed finds the opponents to weaken by this tag.
CB_CONTENT_NEEDS_TAG("Enemy");

using cb::GameObject;
using cb::Ref;

// onUpdate passes three of these method names on to invoke as plain strings, so a renamed method
// must be changed in both places.
REGISTER_COMPONENT(LevelSpawner,
                   fields(&LevelSpawner::Player, "Player", &LevelSpawner::Enemy, "Enemy", &LevelSpawner::Gangster,
                          "Gangster", &LevelSpawner::zombiedog, "zombiedog", &LevelSpawner::storymodeenemy,
                          "storymodeenemy", &LevelSpawner::wolfenemy, "wolfenemy", &LevelSpawner::MissionModeLevels,
                          "MissionModeLevels", &LevelSpawner::StoryModeLevels, "StoryModeLevels",
                          &LevelSpawner::FreeMode, "FreeMode", &LevelSpawner::finish, "finish", &LevelSpawner::ins,
                          "ins", &LevelSpawner::hudtimer, "hudtimer", &LevelSpawner::skybox, "skybox"),
                   methods(&LevelSpawner::playerspawn, "playerspawn", &LevelSpawner::gangsterspawn, "gangsterspawn",
                           &LevelSpawner::dogs, "dogs", &LevelSpawner::SetUpgradedSpeed, "SetUpgradedSpeed"));

namespace {

// With nothing stored this gives 0, which onCreate treats as story mode, like every value other
// than 1 and 2.
int mode() { return cb::SettingsStore::current().getInt("Mode", 0); }

// The speed upgrade of the hero shown last in the carousel (0: none chosen).
float upgradedSpeed() {
    return cb::SettingsStore::current().getFloat("speedcurrentcharchter" + std::to_string(Constants::currentcharchter),
                                                 0.0f);
}

// Gives the shortest text that reads back as the same float: 90 becomes "90", where std::to_string
// would give "90.000000". to_chars writes no terminator, so r.ptr marks the end.
std::string plainNumber(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Adds up the sizes of lists whose element types may differ: 4 fighters and 2 gangsters give 6.
int count(const auto&... lists) { return static_cast<int>((lists.size() + ...)); }

void weaken(const Ref<GameObject>& limb) {
    // Multiply, then divide, in single precision; s is read anew each time.
    // A blow weakened past nothing deals nothing: it never heals the hero.
    float& damage = scene::require<WeaponDamage>(*limb, "WeaponDamage").damage;
    // With an upgrade of 3, a blow of 25 drops by 10 to 15, while a blow of 8 would reach -2 and
    // is held at 0.
    damage = std::max(damage + upgradedSpeed() * (-10.0f) / 3.0f, 0.0f);
}

}  // namespace

// --- level setup -------------------------------------------------------------

void LevelSpawner::onCreate() {
    // Must be set before the mode's setup runs, which writes the reward into it.
    hud = scene::refTo(scene::findInScene<Hudscript>(world()));

    // These values outlast the level, so they are reset here, ahead of the setup that writes
    // totalEnemies and may show the finish again.
    Constants::levelComplete = false;
    Constants::isEscapeLevel = false;
    finish->setActive(false);
    Constants::enemiesKilled = 0;
    Constants::totalEnemies = 0;

    mode_ = mode();
    switch (mode_) {
        case 1: freeModeSetup(); break;
        case 2: missionModeSetup(); break;
        default: storyModeSetup(); break;
    }
}

// Has to come first in each setup: it sets levelDef, which the counting, placeFinish and the
// respawn check read. An index outside either list ends the setup with a MissingReference.
void LevelSpawner::useDefinition(const Ref<GameObject>& definitionObject) {
    levelDef = definitionObject->componentRef<LevelDetails>();
    GameObject& hero = *scene::entry(Player, Constants::selectedCharacter, "LevelSpawner.Player");
    hero.setActive(true);
    hero.transform().setPosition(levelDef->player->transform().position());
    hero.transform().setRotation(levelDef->player->transform().rotation());
}

void LevelSpawner::freeModeSetup() {
    useDefinition(scene::entry(FreeMode, 0, "LevelSpawner.FreeMode"));
    LevelDetails& def = *levelDef;
    // Dogs roam the free map but never count: free mode is not won by kills.
    Constants::totalEnemies = count(def.enemies, def.gangsters);
    hud->levelReward = def.reward;
    hudtimer->setActive(false);

    auto fighters = spawnAll(Enemy, def.enemies);
    // The copies come back in point order, so index i pairs each with its own point. Without this
    // link onUpdate would take the point for empty and add a second opponent.
    for (std::size_t i = 0; i < fighters.size(); ++i) def.enemies[i]->g = fighters[i]->ref();
    auto gangsters = spawnAll(Gangster, def.gangsters);
    for (std::size_t i = 0; i < gangsters.size(); ++i) def.gangsters[i]->y = gangsters[i]->ref();
    if (!def.zombiedog.empty() && !dogTemplateMissing()) {
        for (auto& point : def.zombiedog) {
            log().info("itsworking");
            point->g = spawnAt(zombiedog, point->gameObject(), point->health)->ref();
        }
    }

    placeFinish();
    ins->mainString = def.mainString;
    // Comes after the spawning, because it weakens only the opponents it finds in the world.
    SetUpgradedSpeed();
}

void LevelSpawner::missionModeSetup() {
    // A selectedLevel of 0 would ask for entry -1, which scene::entry rejects.
    useDefinition(scene::entry(MissionModeLevels, Constants::selectedLevel - 1, "LevelSpawner.MissionModeLevels"));
    LevelDetails& def = *levelDef;
    // Monsters and heavy gangsters count here but are never spawned: such a
    // level can only end by the timer or the hero's death.
    Constants::totalEnemies =
        count(def.enemies, def.gangsters, def.newenemymonster, def.newgangsterhulk, def.zombiedog);
    log().info("leveltimer" + plainNumber(def.timer));
    hud->levelReward = def.reward;
    hud->totalTime = def.timer;

    // The returned copies are dropped: only free mode ties opponents to their points.
    spawnAll(Enemy, def.enemies);
    spawnAll(Gangster, def.gangsters);
    if (!def.zombiedog.empty() && !dogTemplateMissing()) spawnAll(zombiedog, def.zombiedog);

    placeFinish();
    ins->mainString = def.mainString;
    SetUpgradedSpeed();
}

void LevelSpawner::storyModeSetup() {
    useDefinition(scene::entry(StoryModeLevels, Constants::selectedLevel - 1, "LevelSpawner.StoryModeLevels"));
    LevelDetails& def = *levelDef;
    // Story levels have no dogs: their points are neither spawned nor counted.
    Constants::totalEnemies = count(def.enemies, def.gangsters, def.newenemymonster, def.newgangsterhulk);
    hud->levelReward = def.reward;
    hud->totalTime = def.timer;

    spawnAll(Enemy, def.enemies);
    spawnAll(Gangster, def.gangsters);
    spawnAll(storymodeenemy, def.newenemymonster);
    spawnAll(wolfenemy, def.newgangsterhulk);

    placeFinish();
    // Each story level briefs with its own lines, as the other modes do.
    ins->mainString = def.mainString;
    SetUpgradedSpeed();
}

void LevelSpawner::placeFinish() {
    // Without a finish in the definition, the marker stays hidden, as onCreate left it.
    if (!levelDef->finish) return;
    finish->transform().setPosition(levelDef->finish->transform().position());
    finish->setActive(true);
}

GameObject* LevelSpawner::spawnAt(const cb::TemplateRef& tmpl, GameObject& point, float health) {
    GameObject* copy = numbered(world().instantiate(tmpl, point.transform().position(), point.transform().rotation()));
    scene::require<HealthController>(*copy, "HealthController").power = health;
    return copy;
}

GameObject* LevelSpawner::numbered(GameObject* copy) {
    // The count is looked up under the template's name, before the copy is renamed. A new entry
    // starts at 0, so the first copy of "Fighter" becomes "Fighter1" and the next "Fighter2".
    int& made = copiesMade[copy->name()];
    copy->setName(copy->name() + std::to_string(++made));
    return copy;
}

template <class Point>
std::vector<GameObject*> LevelSpawner::spawnAll(const cb::TemplateRef& tmpl, const std::vector<Ref<Point>>& points) {
    std::vector<GameObject*> copies;
    copies.reserve(points.size());
    for (const auto& point : points) copies.push_back(spawnAt(tmpl, point->gameObject(), point->health));
    return copies;
}

// The setups ask this only when the level has dog points, so a level without dogs logs no warning.
bool LevelSpawner::dogTemplateMissing() {
    if (zombiedog) return false;
    if (!warnedNoDogs) log().warning("LevelSpawner: no zombiedog template, so no dogs are spawned");
    warnedNoDogs = true;
    return true;
}

// --- upgrade effects -----------------------------------------------------------

void LevelSpawner::SetUpgradedSpeed() {
    // Both effects build on the current values, so a second call would apply the upgrade twice. An
    // upgrade of 2 adds 0.6 to the hero's multiplier.
    GameObject& hero = *scene::entry(Player, Constants::selectedCharacter, "LevelSpawner.Player");
    scene::require<ThirdPersonCharacter>(hero, "ThirdPersonCharacter").m_MoveSpeedMultiplier +=
        upgradedSpeed() * 3.0f / 10.0f;

    // Only opponents standing now are weakened; later respawns keep their template's blows.
    for (GameObject* opponent : world().findAllWithTag("Enemy")) {
        // Animals are tested for first, since they strike with the head alone; any other object
        // with the tag must carry an EnemyAI, or the callback ends here.
        if (AnimalAI* animal = opponent->getComponent<AnimalAI>()) {
            weaken(animal->head);
            continue;
        }
        EnemyAI& fighter = scene::require<EnemyAI>(*opponent, "EnemyAI");
        weaken(fighter.L_Arm);
        weaken(fighter.R_Arm);
        weaken(fighter.Leg);
    }
}

// --- sky and roll flags ---------------------------------------------------------

void LevelSpawner::onStart() {
    Constants::roll = false;
    Constants::onceroll = true;
    // The roll flags are set above because this return skips the rest: only a draw of 2 changes
    // the sky and switches off the first child of "Lights".
    if (random().range(1, 3) != 2) return;
    cb::RenderSettings::of(world()).setSky(&*skybox);
    scene::requireChild(scene::requireNamed(world(), "Lights"), 0).setActive(false);
}

// --- free-mode respawn -------------------------------------------------------------

void LevelSpawner::onUpdate() {
    // levelDef is still empty if the setup ended before it found a definition.
    if (mode_ != 1 || !levelDef) return;
    respawnCheck(levelDef->enemies, &EnemyData::g, Fighter, "playerspawn");
    respawnCheck(levelDef->gangsters, &GangstersData::y, Gangsters, "gangsterspawn");
    // Without a template the dog points stay empty, and no respawn is scheduled that could not be
    // carried out.
    if (zombiedog) respawnCheck(levelDef->zombiedog, &EnemyData::g, Dog, "dogs");
}

template <class Point>
void LevelSpawner::respawnCheck(const std::vector<Ref<Point>>& points, Ref<GameObject> Point::*live, Kind kind,
                                const char* method) {
    // One respawn per kind at a time; the next empty point waits until it has run.
    for (std::size_t i = 0; i < points.size(); ++i) {
        // If points 1 and 4 are empty, 1 is stored and scheduled; at 4 the call is already
        // pending, so ind keeps 1. Point 4 gets its turn in a later frame, so points emptied
        // together refill at least five seconds apart.
        if ((*points[i]).*live || isInvoking(method)) continue;
        ind[kind] = static_cast<int>(i);
        invoke(method, 5.0);
    }
}

// Unlike spawnAt, this leaves the template's own power in place; the point's health is not
// applied.
GameObject* LevelSpawner::respawn(const cb::TemplateRef& tmpl, GameObject& point) {
    return numbered(world().instantiate(tmpl, point.transform().position(), point.transform().rotation()));
}

// At level start the end of the briefing switches the opponents on. A respawned copy is not in the
// briefing's lists, so it is switched on here.
void LevelSpawner::playerspawn() {
    Ref<EnemyData> point = levelDef->enemies.at(static_cast<std::size_t>(ind[Fighter]));
    GameObject* copy = respawn(Enemy, point->gameObject());
    // The templates carry their behaviour and agent switched off.
    if (AnimalAI* animal = copy->getComponent<AnimalAI>())
        animal->setEnabled(true);
    else
        scene::require<EnemyAI>(*copy, "EnemyAI").setEnabled(true);
    scene::require<cb::NavMeshAgent>(*copy, "NavMeshAgent").setEnabled(true);
    // Marks the point as filled; otherwise onUpdate would schedule another opponent for it.
    point->g = copy->ref();
}

// Gangster copies must carry an EnemyAI; there is no animal case as in playerspawn.
void LevelSpawner::gangsterspawn() {
    Ref<GangstersData> point = levelDef->gangsters.at(static_cast<std::size_t>(ind[Gangsters]));
    GameObject* copy = respawn(Gangster, point->gameObject());
    scene::require<EnemyAI>(*copy, "EnemyAI").setEnabled(true);
    scene::require<cb::NavMeshAgent>(*copy, "NavMeshAgent").setEnabled(true);
    point->y = copy->ref();
}

// Dog copies must carry an AnimalAI, and their points use g, as the fighters' do.
void LevelSpawner::dogs() {
    log().error("zombieinstantiate");
    Ref<EnemyData> point = levelDef->zombiedog.at(static_cast<std::size_t>(ind[Dog]));
    GameObject* copy = respawn(zombiedog, point->gameObject());
    scene::require<AnimalAI>(*copy, "AnimalAI").setEnabled(true);
    scene::require<cb::NavMeshAgent>(*copy, "NavMeshAgent").setEnabled(true);
    point->g = copy->ref();
}
