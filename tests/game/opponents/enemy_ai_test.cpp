// The fighter's decision: noticing the hero, the range test on the flat
// distance, one blow a second, the draw of blows, turning per frame.
#include "../combat/FightFixture.h"

using namespace fight;

namespace {

// The fixture must stay the first member, since enemy and hero are both made from it in the
// initialiser list. The fighter stands at the origin, so heroAt is also the hero's offset from it.
struct Duel {
    Fixture f;
    Fixture::Fighter enemy;
    Fixture::HeroHealth hero;
    Duel(Vec3 heroAt, float follow = 10, float attack = 1.5f)
        : enemy(f.fighter({0, 0, 0})), hero(f.heroHealth(heroAt)) {
        enemy.ai->followThreshold = follow;
        enemy.ai->attackThreshold = attack;
        // The AI is switched on after the thresholds are set, so its first update already works
        // with them.
        enemy.ai->setEnabled(true);
    }
    // Angles above 180 are folded to negative ones, so 359 reads as -1 and a slight turn to the
    // left stays near zero.
    float yaw() const {
        float y = enemy.object->transform().eulerAngles().y;
        return y > 180 ? y - 360 : y;
    }
};

// The count covers every event line since the fixture was made, not just recent ones. The key
// includes the closing quote, so a parameter whose name merely begins with param does not match.
int countParamEvents(const Fixture& f, const std::string& param) {
    const std::string key = "\"param\":\"" + param + "\"";
    return static_cast<int>(std::count_if(f.events.begin(), f.events.end(), [&](const std::string& l) {
        return l.find("\"type\":\"anim\"") != std::string::npos && l.find(key) != std::string::npos;
    }));
}

}  // namespace

TEST(EnemyAI, NoticesTheHeroOnlyCloserThanTheFollowThreshold) {
    struct Case {
        const char* name;
        Vec3 hero;
        bool alert;
    };
    const Case cases[] = {
        {"exactly at the threshold", {6, 0, 8}, false},
        {"just inside", {6, 0, 7.99f}, true},
        {"far away", {30, 0, 0}, false},
        {"the threshold counts the height too", {0, 9, 6}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Duel d(c.hero);
        d.f.frames(3);
        EXPECT_EQ(d.enemy.ai->isAlert, c.alert);
        EXPECT_EQ(d.enemy.object->getComponent<NavMeshAgent>()->hasDestination(), c.alert);
        EXPECT_EQ(d.enemy.anim->getBool("isRunning"), c.alert);
    }
}

TEST(EnemyAI, OnceAlertItChasesTheHeroAnywhere) {
    Duel d({5, 0, 0});
    d.f.frames(2);
    ASSERT_TRUE(d.enemy.ai->isAlert);
    d.hero.object->transform().setPosition({300, 0, 0});
    d.f.frames(2);
    EXPECT_TRUE(d.enemy.ai->isAlert);
    EXPECT_TRUE(d.enemy.anim->getBool("isRunning"));
}

TEST(EnemyAI, TheAttackRangeIsTheFlatDistanceWithItsBoundInside) {
    struct Case {
        const char* name;
        Vec3 hero;
        bool strikes;
    };
    // The hero on the ledge is about 8.06 away in space, close enough to be noticed, yet 1 away on
    // the flat, so he is struck.
    const Case cases[] = {
        {"on a ledge right above", {0, 8, 1}, true},
        {"exactly at the attack threshold", {1.5f, 0, 0}, true},
        {"just beyond it", {1.51f, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Duel d(c.hero);
        d.f.frames(1);
        EXPECT_EQ(!d.enemy.ai->isAttacking, c.strikes) << "a strike clears the ready flag";
        EXPECT_EQ(d.enemy.anim->getBool("isRunning"), !c.strikes);
        EXPECT_FALSE(d.enemy.anim->getBool("isIdle"));
    }
}

TEST(EnemyAI, StrikesAtMostOnceASecondAndStandsIdleBetweenBlows) {
    Duel d({1, 0, 0});
    int blows = 0;
    bool wasReady = true;
    for (int frame = 0; frame < 210; ++frame) {
        d.f.frames(1);
        if (wasReady && !d.enemy.ai->isAttacking) ++blows;
        // On the frame of a blow wasReady is still true, so this check starts one frame later and
        // covers the rest of the cool-down.
        if (!d.enemy.ai->isAttacking && !wasReady) {
            EXPECT_TRUE(d.enemy.anim->getBool("isIdle")) << "frame " << frame;
            EXPECT_FALSE(d.enemy.anim->getBool("isAttacking")) << "frame " << frame;
        }
        // This comes last because both tests above compare the flag with its value from the frame
        // before.
        wasReady = d.enemy.ai->isAttacking;
    }
    EXPECT_EQ(blows, 4) << "at 0, 1, 2 and 3 seconds in 3.5 seconds";
}

TEST(EnemyAI, ADeadHeroIsNotStruckButStillChased) {
    struct Case {
        const char* name;
        Vec3 hero;
        bool idle, running;
    };
    // The hero's health is zero from the first frame. The fighter still notices him, and the range
    // alone then decides between standing idle at 1 and running at 6.
    for (const Case& c : {Case{"in range", {1, 0, 0}, true, false}, Case{"out of range", {6, 0, 0}, false, true}}) {
        SCOPED_TRACE(c.name);
        Duel d(c.hero);
        d.hero.health->power = 0;
        d.f.frames(3);
        EXPECT_TRUE(d.enemy.ai->isAttacking) << "no blow started";
        EXPECT_EQ(d.enemy.anim->getBool("isIdle"), c.idle);
        EXPECT_EQ(d.enemy.anim->getBool("isRunning"), c.running);
        EXPECT_FALSE(d.enemy.anim->getBool("isAttacking"));
    }
}

TEST(EnemyAI, BlowsAreDrawnFiveCommonAttacksToOneLeftAndOneRightPunch) {
    Fixture f;
    auto enemy = f.fighter({0, 0, 0});
    enemy.ai->setEnabled(true);  // no hero: it only finds its parts
    f.frames(1);
    constexpr int kDraws = 7000;
    int common = 0;
    for (int i = 0; i < kDraws; ++i) {
        // A common attack shows as a bool that stays set, a punch as an event line. Without this
        // reset, a punch drawn after a common attack would be counted as both and the sum below
        // would exceed kDraws.
        enemy.anim->setBool("isAttacking", false);
        enemy.ai->Attack();
        if (enemy.anim->getBool("isAttacking")) ++common;
    }
    const int left = countParamEvents(f, "leftPunch");
    const int right = countParamEvents(f, "rightPunch");
    EXPECT_EQ(common + left + right, kDraws);
    // The expected counts are 5000, 1000 and 1000. Their standard deviations are about 38 and 29,
    // so the margins of 200 and 120 are roughly five and four deviations wide and a fair draw very
    // rarely fails.
    EXPECT_NEAR(common, kDraws * 5 / 7, 200);
    EXPECT_NEAR(left, kDraws / 7, 120);
    EXPECT_NEAR(right, kDraws / 7, 120);
}

TEST(EnemyAI, WhilePausedItKeepsTurningAFixedFractionPerFrameButIsNotReArmed) {
    Duel d({10, 0, 0});
    // The hero stands exactly at the follow threshold of 10, which is not close enough to be
    // noticed, so the alert is set by hand.
    d.enemy.ai->isAlert = true;
    d.f.world.setTimeScale(0);
    d.f.frames(1);
    EXPECT_NEAR(d.yaw(), 0.9f, 1e-3f) << "a hundredth of the way to facing the hero";
    d.f.frames(49);
    // The remaining angle shrinks by a hundredth per frame whatever the time scale. After 1 + 49
    // frames 0.99^50, about 0.605, of the 90 degrees is left, so the yaw is near 35.5.
    EXPECT_NEAR(d.yaw(), 90 * (1 - std::pow(0.99f, 50)), 0.02f);

    // A blow struck while paused is not re-armed until time runs again.
    d.hero.object->transform().setPosition({1, 0, 0});
    d.f.frames(1);
    ASSERT_FALSE(d.enemy.ai->isAttacking);
    // These frames would be two seconds of running time, but with the time scale at 0 no game time
    // passes and the cool-down does not advance.
    d.f.frames(120);
    EXPECT_FALSE(d.enemy.ai->isAttacking);
    d.f.world.setTimeScale(1);
    d.f.run(1.0);
    EXPECT_TRUE(d.enemy.ai->isAttacking) << "re-armed a second of game time later";
    d.f.frames(1);
    EXPECT_FALSE(d.enemy.ai->isAttacking) << "and striking again";
}

TEST(EnemyAI, AStrikeFacesTheHeroAtOnce) {
    // The hero is about 1.41 away, just inside the attack threshold of 1.5, and halfway between +z
    // and +x, hence the 45 degrees.
    Duel d({1, 0, 1});
    d.f.frames(1);
    ASSERT_FALSE(d.enemy.ai->isAttacking);
    EXPECT_NEAR(d.yaw(), 45, 1e-2f);
}

TEST(EnemyAI, BloodSplattersAtTheMouthUnturned) {
    Fixture f;
    auto enemy = f.fighter({2, 0, 3});
    enemy.object->transform().setEulerAngles({0, 90, 0});
    enemy.ai->bloodsplatter();
    auto splashes = f.named("BloodSplash");
    ASSERT_EQ(splashes.size(), 1u);
    // Turned by 90 degrees, the fighter faces +x, so a mouth 0.2 ahead and 1.7 up lands at (2 +
    // 0.2, 1.7, 3). The position follows his turn, while the splash's own rotation does not.
    EXPECT_TRUE(near(splashes[0]->transform().position(), {2.2f, 1.7f, 3}, 1e-4f));
    EXPECT_EQ(splashes[0]->transform().rotation(), Quat::identity());
    EXPECT_EQ(splashes[0]->parent(), nullptr);
}

TEST(EnemyAI, AnimationEventsSwitchTheLimbVolumesByName) {
    struct Case {
        const char* method;
        bool startOn;
        std::array<bool, 3> expect;  // L_Arm, R_Arm, Leg
    };
    const Case cases[] = {
        {"L_Arm_collider_enable", false, {true, false, false}},
        {"R_Arm_collider_enable", false, {false, true, false}},
        {"Leg_collider_enable", false, {false, false, true}},
        {"L_Arm_collider_disable", true, {false, true, true}},
        {"R_Arm_collider_disable", true, {true, false, true}},
        {"Leg_collider_disable", true, {true, true, false}},
        {"All_colliders_disable", true, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Fixture f;
        auto enemy = f.fighter({0, 0, 0});
        enemy.ai->setEnabled(true);
        const std::array<Ref<GameObject>, 3> limbs{enemy.ai->L_Arm, enemy.ai->R_Arm, enemy.ai->Leg};
        // All three volumes start in the state opposite to the one the method sets, so a call that
        // does nothing, or that switches the wrong limb, shows up.
        for (auto& l : limbs) l->getComponent<BoxCollider>()->setEnabled(c.startOn);
        // The result of 1 means that the method name was found and handled once; a misspelt name
        // would fail here.
        EXPECT_EQ(f.world.callOnAll(*enemy.object, c.method), 1);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(limbs[i]->getComponent<BoxCollider>()->enabled(), c.expect[i]) << limbs[i]->name();
    }
}

TEST(EnemyAI, WithoutAHeroInTheSceneItDoesNothing) {
    Fixture f;
    auto enemy = f.fighter({0, 0, 0});
    GameObject& bystander = f.world.createObject("Bystander");
    bystander.transform().setPosition({1, 0, 0});
    enemy.ai->setEnabled(true);
    f.frames(2);
    // The bystander is 1 away, within striking range, so a second search for the tag would show as
    // an alert and a blow.
    bystander.setTag("Player");  // too late: the hero is looked for once
    f.frames(2);
    EXPECT_FALSE(enemy.ai->isAlert);
    EXPECT_TRUE(enemy.ai->isAttacking);
    EXPECT_FALSE(enemy.object->getComponent<NavMeshAgent>()->hasDestination());
}

// With no traffic to do it, fighters set the navigation's focus on the hero:
// one chasing from far off is steered more cheaply, every second step.
TEST(EnemyAI, AFighterFarFromTheHeroIsSteeredMoreCheaply) {
    struct Case {
        const char* name;
        Vec3 hero;
        bool coasts;
    };
    const Case cases[] = {
        {"near", {20, 0, 0}, false},
        {"far", {60, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The follow threshold is raised to 100 so that the hero at 60 is still noticed and
        // chased.
        Duel d(c.hero, 100);
        GameObject& ground = d.f.world.createObject("Ground");
        // The box is 1 thick and centred at -0.5, so its top lies at height 0 under the fighter.
        // It reaches 100 to each side, past the hero at 60, and must exist before the bake.
        ground.transform().setPosition({0, -0.5f, 0});
        ground.addComponent<BoxCollider>().setSize({200, 1, 200});
        ASSERT_TRUE(d.f.world.system<NavSystem>()->bake());
        NavMeshAgent& agent = *d.enemy.object->getComponent<NavMeshAgent>();
        int told = 0;
        for (int i = 0; i < 20; ++i) {
            d.f.frames(1);
            told += agent.coastsNextStep();
        }
        // Coasting on every second step gives 10 of the 20 frames, whichever of the two comes
        // first.
        EXPECT_EQ(told, c.coasts ? 10 : 0);
    }
}
