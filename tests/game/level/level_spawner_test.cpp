// Level setup: which definition, which hero, which opponents, what is counted,
// what the HUD and briefing are told, the speed upgrade, the sky, and the
// free-mode respawn.
#include "engine/nav/NavMeshAgent.h"
#include "engine/look/RenderSettings.h"
#include "engine/look/Sky.h"
#include "game/combat/ThirdPersonCharacter.h"
#include "game/combat/WeaponDamage.h"
#include "game/opponents/AnimalAI.h"
#include "game/opponents/EnemyAI.h"
#include "LevelTestScene.h"

using cb::LogLevel;
using leveltest::LevelScene;

namespace {

class LevelSpawnerTest : public LevelScene {
protected:
    EnemyData& fighterPoint(int i) { return *spawner().definition()->enemies.at(i); }
    EnemyData& dogPoint(int i) { return *spawner().definition()->zombiedog.at(i); }
    GangstersData& gangsterPoint(int i) { return *spawner().definition()->gangsters.at(i); }
    float damageOf(cb::GameObject& opponent, const char* limb) {
        return opponent.findChild(limb)->getComponent<WeaponDamage>()->damage;
    }
};

struct ModeCase {
    const char* name;
    int mode;  // 0: "Mode" absent
    int level;
    int totalEnemies;
    int fighters, gangsters, monsters, hulks, dogs;  // spawned
};

TEST_F(LevelSpawnerTest, EachModeSpawnsAndCountsItsOwnArrays) {
    // Mission1 and Story1 both have 3 fighters, 2 gangsters and 1 dog; Story1 and
    // Mission2 also have monster and heavy-gangster points.
    const ModeCase cases[] = {
        {"mission level with a dog", 2, 1, 6, 3, 2, 0, 0, 1},
        {"mission counts monsters it never spawns", 2, 2, 3, 1, 0, 0, 0, 0},
        {"story neither spawns nor counts dogs", 3, 1, 7, 3, 2, 1, 1, 0},
        {"absent mode is story", 0, 1, 7, 3, 2, 1, 1, 0},
        {"free spawns dogs but does not count them", 1, 1, 3, 2, 1, 0, 0, 1},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        store = cb::SettingsStore::inMemory();
        start(c.mode, c.level);
        EXPECT_EQ(Constants::totalEnemies, c.totalEnemies);
        EXPECT_EQ(opponentsNamed("Fighter"), c.fighters);
        EXPECT_EQ(opponentsNamed("Gangster"), c.gangsters);
        EXPECT_EQ(opponentsNamed("Monster"), c.monsters);
        EXPECT_EQ(opponentsNamed("Hulk"), c.hulks);
        EXPECT_EQ(opponentsNamed("Dog"), c.dogs);
        EXPECT_TRUE(errors().empty()) << errors().front();
    }
}

TEST_F(LevelSpawnerTest, OpponentsStandAtTheirPointsWithThePointsHealth) {
    start(3, 1);
    // Spawn points carry their kind's health: fighters 21, gangsters 31, monsters 61, heavies 91.
    const std::pair<const char*, float> kinds[] = {{"Fighter", 21}, {"Gangster", 31}, {"Monster", 61}, {"Hulk", 91}};
    for (auto [name, health] : kinds) {
        for (cb::GameObject* o : opponents()) {
            if (o->name() != name) continue;
            EXPECT_EQ(o->getComponent<HealthController>()->power, health) << name;
            EXPECT_FALSE(o->getComponent<EnemyAI>()->enabled()) << "opponents wait for the briefing";
        }
    }
    LevelDetails& def = *spawner().definition();
    for (std::size_t i = 0; i < def.enemies.size(); ++i) {
        cb::Transform& point = def.enemies[i]->transform();
        auto all = opponents();
        bool found = std::any_of(all.begin(), all.end(), [&](cb::GameObject* o) {
            return leveltest::kindOf(o->name()) == "Fighter" && o->transform().position() == point.position() &&
                   o->transform().rotation() == point.rotation();
        });
        EXPECT_TRUE(found) << "no fighter at point " << i;
    }
    // The bar is scaled to the health the spawner gave, once the opponent starts.
    frame();
    EXPECT_EQ(opponents().front()->getComponent<HealthController>()->startingHealth(), 21);
}

TEST_F(LevelSpawnerTest, TheChosenHeroStandsAtTheStart) {
    start(2, 1, 1);
    EXPECT_FALSE(active("Heroes/Hero0"));
    EXPECT_TRUE(active("Heroes/Hero1"));
    cb::Transform& startPoint = object("Levels/Mission/Mission1/Start").transform();
    EXPECT_EQ(object("Heroes/Hero1").transform().position(), startPoint.position());
    EXPECT_EQ(object("Heroes/Hero1").transform().rotation(), startPoint.rotation());
    frame();
    EXPECT_EQ(hud().Player.get(), &object("Heroes/Hero1"));
}

TEST_F(LevelSpawnerTest, TheHudAndTheBriefingAreToldPerMode) {
    struct Case {
        int mode;
        int levelReward;
        float totalTime;
        std::vector<std::string> lines;
        bool timerShown;
        const char* timerLog;  // nullptr: none
    };
    const Case cases[] = {
        {2, 150, 60, {"Mission one.", "Clear the street."}, true, "leveltimer60"},
        // A story level brings its own lines, not those the scene's briefing was given.
        {3, 250, 90, {"Story one.", "Find the monster."}, true, nullptr},
        // Free mode writes no time: the HUD keeps its own 100.
        {1, 0, 100, {"Free roam.", "Daily tasks pay coins.", "Have fun."}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        logs.clear();
        store = cb::SettingsStore::inMemory();
        start(c.mode);
        EXPECT_EQ(hud().levelReward, c.levelReward);
        EXPECT_EQ(hud().totalTime, c.totalTime);
        EXPECT_EQ(briefing().mainString, c.lines);
        EXPECT_EQ(object("Canvas/gameplayUI/timerbg").activeSelf(), c.timerShown);
        EXPECT_EQ(loggedContaining(LogLevel::Info, "leveltimer"), c.timerLog != nullptr);
        if (c.timerLog) {
            EXPECT_EQ(logged(LogLevel::Info, c.timerLog), 1);
        }
    }
}

TEST_F(LevelSpawnerTest, FreeModeLogsBeforeEachDogAndRecordsEveryCopy) {
    start(1);
    EXPECT_EQ(logged(LogLevel::Info, "itsworking"), 1);
    // Each copy has a name of its own, so that the event log can follow it.
    EXPECT_EQ(fighterPoint(0).g->name(), "Fighter1");
    EXPECT_EQ(fighterPoint(1).g->name(), "Fighter2");
    EXPECT_NE(fighterPoint(0).g.get(), fighterPoint(1).g.get());
    EXPECT_EQ(gangsterPoint(0).y->name(), "Gangster1");
    EXPECT_EQ(dogPoint(0).g->name(), "Dog1");
}

TEST_F(LevelSpawnerTest, OtherModesRecordNoLiveCopies) {
    start(2);
    EXPECT_FALSE(fighterPoint(0).g);
    EXPECT_FALSE(gangsterPoint(0).y);
}

TEST_F(LevelSpawnerTest, TheFinishMarkerIsPlacedOnlyWhereTheLevelHasOne) {
    start(2, 1);
    EXPECT_TRUE(active("Finish"));
    EXPECT_EQ(object("Finish").transform().position(), (cb::Vec3{40, 0, 40}));
    store = cb::SettingsStore::inMemory();
    start(2, 2);
    EXPECT_FALSE(active("Finish"));
}

TEST_F(LevelSpawnerTest, SetupStartsTheSessionCountersOver) {
    Constants::enemiesKilled = 9;
    Constants::totalEnemies = 12;
    Constants::levelComplete = true;
    Constants::isEscapeLevel = true;
    start(2, 2);
    EXPECT_EQ(Constants::enemiesKilled, 0);
    EXPECT_EQ(Constants::totalEnemies, 3);
    EXPECT_FALSE(Constants::levelComplete);
    EXPECT_FALSE(Constants::isEscapeLevel);
}

TEST_F(LevelSpawnerTest, TheSpeedUpgradeSpeedsTheHeroAndWeakensEveryOpponentInSinglePrecision) {
    struct Case {
        float s;
        float heroMultiplier;  // hero 1 starts at 1.25
        // Weakened blows: from 5 (fighter arms), 7 (gangster arms, fighter kick),
        // 9 (gangster kick) and 4 (dog bite).
        float from5, from7, from9, from4;
    };
    // Multiply, then divide, in float: s = 0.5 takes 5/3 off, and 5 − 5/3 comes
    // out as 3.33333349, where double arithmetic would round to 3.33333325.
    const Case cases[] = {
        {0.0f, 1.25f, 5.0f, 7.0f, 9.0f, 4.0f},
        {0.5f, 1.39999998f, 3.33333349f, 5.33333349f, 7.33333349f, 2.33333349f},
        {0.9f, 1.51999998f, 2.0f, 4.0f, 6.0f, 1.0f},
        // A blow weakened past nothing stops at 0: it never heals the hero.
        {1.3f, 1.63999999f, 0.666666508f, 2.66666651f, 4.66666651f, 0.0f},
        {3.0f, 2.1500001f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        store = cb::SettingsStore::inMemory();
        Constants::currentcharchter = 2;
        store.setFloat("speedcurrentcharchter2", c.s);
        start(2, 1, 1);
        EXPECT_EQ(component<ThirdPersonCharacter>("Heroes/Hero1").m_MoveSpeedMultiplier, c.heroMultiplier);
        for (cb::GameObject* o : opponents()) {
            SCOPED_TRACE(o->name());
            if (leveltest::kindOf(o->name()) == "Dog") {
                EXPECT_EQ(damageOf(*o, "Head"), c.from4);
                continue;
            }
            bool gangster = leveltest::kindOf(o->name()) == "Gangster";
            EXPECT_EQ(damageOf(*o, "L_Arm"), gangster ? c.from7 : c.from5);
            EXPECT_EQ(damageOf(*o, "R_Arm"), gangster ? c.from7 : c.from5);
            // The fighter's "Leg" is its right leg; the left one keeps its blow.
            EXPECT_EQ(damageOf(*o, "R_Leg"), gangster ? c.from9 : c.from7);
            EXPECT_EQ(damageOf(*o, "L_Leg"), gangster ? 9.0f : 7.0f);
        }
    }
}

TEST_F(LevelSpawnerTest, TheUpgradeOfTheHeroShownInTheCarouselIsUsed) {
    // selectedCharacter and currentcharchter are independent: the key is built
    // from the carousel number only, and 0 (never opened) names no hero.
    store.setFloat("speedcurrentcharchter1", 0.5f);
    Constants::currentcharchter = 0;
    start(2, 1, 1);
    EXPECT_EQ(component<ThirdPersonCharacter>("Heroes/Hero1").m_MoveSpeedMultiplier, 1.25f);
}

TEST_F(LevelSpawnerTest, AboutHalfOfTheStartsShowTheOtherSky) {
    int night = 0;
    const int runs = 200;
    for (int i = 0; i < runs; ++i) {
        world().random().setSeed(1000 + i);
        start(2);
        frame();
        cb::Sky* sky = cb::RenderSettings::of(world()).sky();
        bool isNight = sky == object("Skies/NightSky").getComponent<cb::Sky>();
        night += isNight;
        // The other sky and the first light go together.
        EXPECT_EQ(active("Lights/Sun"), !isNight);
        EXPECT_TRUE(active("Lights/Moon"));
        if (!isNight) {
            EXPECT_EQ(sky, object("Skies/DaySky").getComponent<cb::Sky>());
        }
    }
    EXPECT_GT(night, runs * 35 / 100);
    EXPECT_LT(night, runs * 65 / 100);
}

TEST_F(LevelSpawnerTest, TheStartResetsTheRollFlags) {
    Constants::roll = true;
    Constants::onceroll = false;
    start(2);
    frame();
    EXPECT_FALSE(Constants::roll);
    EXPECT_TRUE(Constants::onceroll);
}

TEST_F(LevelSpawnerTest, ALevelTheSceneDoesNotHoldIsAClearErrorNotACrash) {
    start(2, 7);
    EXPECT_TRUE(loggedContaining(LogLevel::Error, "LevelSpawner.MissionModeLevels has no entry 6 (it holds 2)"));
    EXPECT_TRUE(opponents().empty());
    store = cb::SettingsStore::inMemory();
    logs.clear();
    start(3, 1, 5);
    EXPECT_TRUE(loggedContaining(LogLevel::Error, "LevelSpawner.Player has no entry 5 (it holds 2)"));
    frames(3);  // the HUD stops at the same place; the frame goes on
}

// --- free-mode respawn --------------------------------------------------------------

class FreeModeRespawn : public LevelSpawnerTest {
protected:
    void SetUp() override {
        LevelSpawnerTest::SetUp();
        start(1);
        frame();
    }
    // Frames until the point's reference holds a live opponent again; the time it happened.
    template <class Point>
    double refill(Point& point, cb::Ref<cb::GameObject> Point::*live, double limit = 20) {
        double until = now() + limit;
        while (!(point.*live) && now() < until) frame();
        return now();
    }
    // The game time at which the kind's respawn was requested.
    double scheduled(const char* method, double limit = 2) {
        double until = now() + limit;
        while (!spawner().isInvoking(method) && now() < until) frame();
        return now();
    }
};

TEST_F(FreeModeRespawn, TwoEmptyFighterPointsRefillFiveSecondsApartLowestFirst) {
    world().destroy(fighterPoint(0).g);
    world().destroy(fighterPoint(1).g);
    double asked = scheduled("playerspawn");
    EXPECT_EQ(spawner().pendingIndex(0), 0);

    double first = refill(fighterPoint(0), &EnemyData::g);
    EXPECT_NEAR(first - asked, 5.0, 1e-6);
    EXPECT_FALSE(fighterPoint(1).g) << "one respawn per kind at a time";

    // The second is asked for in the frame after the first ran.
    double second = refill(fighterPoint(1), &EnemyData::g);
    EXPECT_NEAR(second - first, 5.0 + leveltest::kFrame, 1e-6);
    EXPECT_EQ(fighterPoint(1).g->transform().position(), fighterPoint(1).transform().position());
    EXPECT_EQ(fighterPoint(0).g->transform().position(), fighterPoint(0).transform().position());
}

TEST_F(FreeModeRespawn, EachKindRefillsItsOwnPoint) {
    // Different indices, so a respawn landing on the other kind's index would show.
    world().destroy(fighterPoint(1).g);
    world().destroy(dogPoint(0).g);
    world().destroy(gangsterPoint(0).y);
    cb::GameObject* untouched = fighterPoint(0).g.get();
    runFor(5.5);
    EXPECT_EQ(spawner().pendingIndex(0), 1);
    EXPECT_EQ(spawner().pendingIndex(2), 0);
    ASSERT_TRUE(fighterPoint(1).g);
    ASSERT_TRUE(dogPoint(0).g);
    ASSERT_TRUE(gangsterPoint(0).y);
    // Respawns go on counting: no name is used twice in a level.
    EXPECT_EQ(fighterPoint(1).g->name(), "Fighter3");
    EXPECT_EQ(fighterPoint(1).g->transform().position(), fighterPoint(1).transform().position());
    EXPECT_EQ(dogPoint(0).g->name(), "Dog2");
    EXPECT_EQ(dogPoint(0).g->transform().position(), dogPoint(0).transform().position());
    EXPECT_EQ(gangsterPoint(0).y->name(), "Gangster2");
    EXPECT_EQ(fighterPoint(0).g.get(), untouched);
    EXPECT_EQ(logged(LogLevel::Error, "zombieinstantiate"), 1);
    EXPECT_EQ(opponentsNamed("Fighter"), 2);
}

TEST_F(FreeModeRespawn, RespawnsMoveAtOnceWithTheirTemplatesHealthAndBlows) {
    // Level-start opponents are weakened by the upgrade and wait for the
    // briefing; respawns are switched on here and keep their template.
    store.setFloat("speedcurrentcharchter0", 0.5f);
    world().destroy(fighterPoint(0).g);
    world().destroy(dogPoint(0).g);
    runFor(5.5);
    cb::GameObject& fighter = *fighterPoint(0).g;
    EXPECT_TRUE(fighter.getComponent<EnemyAI>()->enabled());
    EXPECT_TRUE(fighter.getComponent<cb::NavMeshAgent>()->enabled());
    EXPECT_EQ(fighter.getComponent<HealthController>()->power, 15);
    EXPECT_EQ(damageOf(fighter, "L_Arm"), 5);
    cb::GameObject& dog = *dogPoint(0).g;
    EXPECT_TRUE(dog.getComponent<AnimalAI>()->enabled());
    EXPECT_TRUE(dog.getComponent<cb::NavMeshAgent>()->enabled());
    EXPECT_EQ(dog.getComponent<HealthController>()->power, 10);
    EXPECT_FALSE(fighterPoint(1).g->getComponent<EnemyAI>()->enabled());
}

TEST_F(FreeModeRespawn, AFallenOpponentIsReplacedAfterItsObjectIsGone) {
    // A kill in free mode: the body goes 3 s after death, the point refills 5 s later.
    cb::GameObject& victim = *gangsterPoint(0).y;
    victim.getComponent<HealthController>()->HealthDeduct(100);
    double died = now();
    while (gangsterPoint(0).y) frame();
    EXPECT_NEAR(now() - died, 3.0, 2 * leveltest::kFrame);
    double back = refill(gangsterPoint(0), &GangstersData::y);
    EXPECT_NEAR(back - died, 8.0, 3 * leveltest::kFrame);
    EXPECT_EQ(Constants::enemiesKilled, 1);
}

TEST_F(LevelSpawnerTest, OnlyFreeModeRespawns) {
    start(2);
    frame();
    for (cb::GameObject* o : opponents())
        if (leveltest::kindOf(o->name()) == "Fighter") {
            world().destroy(*o);
            break;
        }
    runFor(12);
    EXPECT_EQ(opponentsNamed("Fighter"), 2);
    EXPECT_FALSE(spawner().isInvoking("playerspawn"));
}

// --- no dog template -------------------------------------------------------------------

TEST_F(LevelSpawnerTest, WithoutADogTemplateNoDogsAreSpawnedAndAWarningSaysSo) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        logs.clear();
        store = cb::SettingsStore::inMemory();
        store.setInt("Mode", mode);
        load([](std::string& text) { leveltest::replaceAll(text, "\"template:dog\"", "null"); });
        EXPECT_EQ(opponentsNamed("Dog"), 0);
        EXPECT_EQ(logged(LogLevel::Warning, "LevelSpawner: no zombiedog template, so no dogs are spawned"), 1);
        EXPECT_EQ(logged(LogLevel::Info, "itsworking"), 0);
        // Mission mode still counts the dog points: such a level is won only by the timer.
        EXPECT_EQ(Constants::totalEnemies, mode == 1 ? 3 : 6);
        runFor(11);
        EXPECT_EQ(opponentsNamed("Dog"), 0);
        EXPECT_EQ(logged(LogLevel::Error, "zombieinstantiate"), 0);
        EXPECT_TRUE(errors().empty()) << errors().front();
    }
}

}  // namespace
