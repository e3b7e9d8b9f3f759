// Health, the one-second hit gate, death, kill rewards, the daily-task ladder
// and the level's end after the last kill or the hero's death.
#include "FightFixture.h"

#include <climits>

using namespace fight;

namespace {

// The y and z scale the bar is expected to keep at every health value. Only x carries the
// remaining fraction.
constexpr float kThick = 1.0098f;

// Writes to whichever store is current at the call, so the tests build their Fixture first and set
// the mode after it. The cases below use 1 for free mode, 2 for missions and 3 for story.
void setMode(int mode) { SettingsStore::current().setInt("Mode", mode); }

}  // namespace

// Three hits go in and two count: 15 - 10 = 5, the second 10 half a second later is dropped, and
// once the gate reopens 5 - 2 = 3. Had the second hit landed, the opponent would be dead.
TEST(Health, HitsWithinASecondOfAnAcceptedHitAreDropped) {
    struct Case {
        const char* name;
        bool imageBar;
    };
    for (const Case& c : {Case{"bar scaled along x", false}, Case{"bar as a filled image", true}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The arguments after the position are the starting health, the kill reward and the choice
        // of bar.
        auto enemy = f.fighter({0, 0, 0}, 15, 0, c.imageBar);
        f.frames(1);
        enemy.health->HealthDeduct(10);
        EXPECT_TRUE(enemy.anim->getBool("isGettingHit"));
        f.run(0.5);
        enemy.health->HealthDeduct(10);
        EXPECT_FLOAT_EQ(enemy.health->power, 5);
        // The two bar kinds show the same fraction in different places: an image bar in its
        // fillAmount, a plain one in its local x scale.
        if (c.imageBar) EXPECT_FLOAT_EQ(enemy.bar->getComponent<Image>()->fillAmount, 5.0f / 15);
        else EXPECT_TRUE(near(enemy.bar->transform().localScale(), {5.0f / 15, kThick, kThick}));
        EXPECT_FALSE(enemy.health->dead());

        // The gate opens a second after the accepted hit, and the reaction ends with it.
        f.run(0.5);
        EXPECT_TRUE(enemy.health->hitGateOpen());
        EXPECT_FALSE(enemy.anim->getBool("isGettingHit"));
        enemy.health->HealthDeduct(2);
        EXPECT_FLOAT_EQ(enemy.health->power, 3);
        EXPECT_EQ(f.named("BloodSplash").size(), 2u) << "one blood splash per accepted hit";
    }
}

// Full health is whatever power holds at the first frame, not what the fighter was built with.
// Here 60 - 30 = 30 and 30 / 60 = 0.5; measured against the 40 it would be 0.75.
TEST(Health, TheBarIsScaledToTheHealthTheOpponentStartedWith) {
    Fixture f;
    auto enemy = f.fighter({0, 0, 0}, 40);
    enemy.health->power = 60;  // as the spawner sets it before the first frame
    f.frames(1);
    enemy.health->HealthDeduct(30);
    EXPECT_TRUE(near(enemy.bar->transform().localScale(), {0.5f, kThick, kThick}));
}

// The blow lands before the first frame, so the full value has to be taken before the damage: 15 /
// 20 = 0.75. The later start must not take the reduced 15 as full, or the second hit would show 10
// / 15 instead of 10 / 20 = 0.5.
TEST(Health, ABlowBeforeTheFirstStartStillScalesTheBarToTheStartingHealth) {
    Fixture f;
    auto enemy = f.fighter({0, 0, 0}, 20);
    enemy.health->HealthDeduct(5);  // no frame has run: the health has not started
    EXPECT_TRUE(near(enemy.bar->transform().localScale(), {0.75f, kThick, kThick}));
    f.frames(1);
    // Waits out the hit gate that the first blow closed; otherwise the second blow would be
    // dropped.
    f.run(1.0);
    enemy.health->HealthDeduct(5);
    EXPECT_TRUE(near(enemy.bar->transform().localScale(), {0.5f, kThick, kThick}));
}

TEST(Health, AKillingBlowPaysOnceEmptiesTheBarAndStopsTheOpponent) {
    Fixture f;
    setMode(2);
    // More opponents than this test kills, so the single death doesn't also complete the level and
    // add to the reward.
    Constants::totalEnemies = 5;
    auto enemy = f.fighter({0, 0, 0}, 15, 25);
    // Switched on beforehand so that the check after the death shows the killing blow turned it
    // off.
    enemy.ai->setEnabled(true);
    f.frames(1);
    enemy.health->HealthDeduct(100);

    // The damage exceeds the health, 15 - 100 = -85, and the result is held at zero, which also
    // keeps the bar's x scale from going negative.
    EXPECT_FLOAT_EQ(enemy.health->power, 0);
    EXPECT_TRUE(near(enemy.bar->transform().localScale(), {0, kThick, kThick}));
    EXPECT_TRUE(enemy.health->dead());
    EXPECT_TRUE(enemy.anim->getBool("isDead"));
    EXPECT_TRUE(enemy.anim->getBool("isGettingHit")) << "the killing hit also plays the hit reaction";
    EXPECT_EQ(f.store.getInt("TotalReward", -1), 125) << "a fresh store's 100 coins plus the reward";
    EXPECT_EQ(f.hud->rewardText->text, "125");
    EXPECT_EQ(f.hud->reward, 25);
    EXPECT_FALSE(enemy.ai->enabled());
    EXPECT_TRUE(enemy.object->getComponent<NavMeshAgent>()->isStopped());
    EXPECT_TRUE(enemy.object->getComponent<MinimapMarker>()->removed());
    EXPECT_FALSE(enemy.bar->activeSelf());
    EXPECT_EQ(f.soundPlays(*enemy.deathSound), 1);
    EXPECT_EQ(Constants::enemiesKilled, 1);

    // Later hits on the dead opponent replay the reaction at zero health and pay nothing.
    f.run(1.0);
    // A second has passed, so the gate is open and this hit is accepted. What prevents a second
    // payment is that the opponent is already dead.
    enemy.health->HealthDeduct(10);
    EXPECT_FLOAT_EQ(enemy.health->power, 0);
    EXPECT_EQ(f.store.getInt("TotalReward", -1), 125);
    EXPECT_EQ(f.hud->reward, 25);
    EXPECT_EQ(Constants::enemiesKilled, 1);
    EXPECT_EQ(f.soundPlays(*enemy.deathSound), 1);
}

// Completion and removal run on separate clocks that both start at the death. The cases show that
// completion needs a timed, non-escape level with no opponents left, while the body's time differs
// only in free mode.
TEST(Health, TheLastKillOfATimedLevelCompletesItASecondLaterAndTheBodyGoesAfterThreeMore) {
    struct Case {
        const char* name;
        int mode;
        bool escape;
        int totalEnemies;
        bool completes;
        double removedAfter;  // seconds after the death
    };
    const Case cases[] = {
        {"mission, last opponent", 2, false, 1, true, 4.0},
        {"story, last opponent", 3, false, 1, true, 4.0},
        {"mission, opponents left", 2, false, 2, false, 4.0},
        {"escape level", 2, true, 1, false, 4.0},
        {"free mode never completes", 1, false, 1, false, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        setMode(c.mode);
        Constants::totalEnemies = c.totalEnemies;
        Constants::isEscapeLevel = c.escape;
        f.hud->levelReward = 300;
        auto enemy = f.fighter({0, 0, 0}, 15, 20);
        // A Ref tests false once its object has been destroyed, so the body can still be asked
        // about after its removal, when enemy.object must no longer be used.
        Ref<GameObject> body = enemy.object->ref();
        f.frames(1);
        enemy.health->HealthDeduct(15);

        // At 60 frames a second this stops one frame short of the full second, so the next single
        // frame pins the exact moment of completion.
        f.frames(59);
        EXPECT_EQ(f.levelCompleteCalls(), 0) << "not before a second has passed";
        f.frames(1);
        EXPECT_EQ(f.levelCompleteCalls(), c.completes ? 1 : 0);
        EXPECT_EQ(f.hud->isLevelEnd, c.completes);
        // The level's 300 is added to the 20 for the kill when the level completes; otherwise only
        // the 20 shows.
        EXPECT_EQ(f.hud->reward, c.completes ? 320 : 20);

        // One second has already been run, so this reaches one frame before the removal. For 4.0
        // that is three more seconds less a frame, and the following frame must take the body
        // away.
        f.run(c.removedAfter - 1.0 - kFrame);
        EXPECT_TRUE(body) << "still there a frame before its time";
        f.frames(1);
        EXPECT_FALSE(body);
        EXPECT_EQ(f.levelCompleteCalls(), c.completes ? 1 : 0);
    }
}

// Covers two ways the ending could be counted wrongly: a second death during the wait that follows
// the first, and kills that reach the total after the hero has already lost.
TEST(Health, TheLevelIsWonOnceWhateverDiesAfterItsEnd) {
    struct Case {
        const char* name;
        std::function<void(Fixture&, Fixture::Fighter&, Fixture::Fighter&)> act;
        int completions;
    };
    const Case cases[] = {
        {"the last two opponents die within one second",
         [](Fixture& f, auto& a, auto& b) {
             a.health->HealthDeduct(50);
             f.run(0.5);
             // Half a second would be too soon for another hit on the same fighter, but each
             // health has its own gate, so this blow on b lands.
             b.health->HealthDeduct(50);
         },
         1},
        {"the hero died before the last kill",
         [](Fixture& f, auto& a, auto& b) {
             auto hero = f.heroHealth({20, 0, 0}, 5);
             f.frames(1);
             hero.health->HealthDeduct(10);
             a.health->HealthDeduct(50);
             b.health->HealthDeduct(50);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        setMode(2);
        Constants::totalEnemies = 2;
        f.hud->levelReward = 300;
        auto a = f.fighter({0, 0, 0});
        auto b = f.fighter({5, 0, 0});
        f.frames(1);
        c.act(f, a, b);
        // Runs well past the one-second wait after the last kill, so a second completion would
        // have shown up by now.
        f.run(3.0);
        EXPECT_EQ(f.levelCompleteCalls(), c.completions);
        // The fighters are built without a reward, so the HUD total is the level's 300 counted
        // once or not at all.
        EXPECT_EQ(f.hud->reward, 300 * c.completions);
    }
}

// With the counter at n, the next task completes on kill 2 * (n + 1) and pays 200 * (n + 1):
// counter 2 needs kill 6 and pays 600. The match is exact, so kill 4 with the counter still at 0
// pays nothing, and after five tasks the ladder is finished.
TEST(Health, FreeModeKillsClimbTheDailyTaskLadder) {
    struct Case {
        int counterBefore;
        int killsBefore;  // deaths already counted in this level
        int bonus;        // 0: no task completed
    };
    const Case cases[] = {
        {0, 1, 200}, {1, 3, 400}, {2, 5, 600}, {3, 7, 800}, {4, 9, 1000},
        {0, 0, 0},   {0, 3, 0},   {1, 1, 0},   {2, 7, 0},   {5, 9, 0},   {5, 11, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("counter " + std::to_string(c.counterBefore) + ", kill " + std::to_string(c.killsBefore + 1));
        Fixture f;
        setMode(1);
        // A preset total keeps the fresh store's 100 coins out of the sum. The first case ends at
        // 1000 + 10 + 200 = 1210.
        f.store.setInt("TotalReward", 1000);
        Constants::dailytaskcounter = c.counterBefore;
        Constants::enemiesKilled = c.killsBefore;
        auto enemy = f.fighter({0, 0, 0}, 15, 10);
        f.frames(1);
        enemy.health->HealthDeduct(15);
        EXPECT_EQ(f.store.getInt("TotalReward", -1), 1000 + 10 + c.bonus);
        EXPECT_EQ(Constants::dailytaskcounter, c.counterBefore + (c.bonus ? 1 : 0));
        // The counter is saved only when a task completes, so without one the key must be absent,
        // not merely unchanged.
        if (c.bonus) EXPECT_EQ(f.store.getInt("dailytaskcounter", -1), c.counterBefore + 1);
        else EXPECT_FALSE(f.store.hasKey("dailytaskcounter"));
    }
}

TEST(Health, ADailyTaskOnAFreshStoreAddsToTheKillRewardAlreadySaved) {
    Fixture f;
    setMode(1);
    // One death is already counted, so the kill below is the second and completes the first task,
    // worth 200.
    Constants::enemiesKilled = 1;
    auto enemy = f.fighter({0, 0, 0}, 15, 0);
    f.frames(1);
    enemy.health->HealthDeduct(15);
    // The kill saved GetRewardCoin() + 0 = 100; the task then reads that 100 directly.
    EXPECT_EQ(f.store.getInt("TotalReward", -1), 300);
}

// The same second kill that would pay 200 in free mode. Only the fresh store's 100 coins are
// saved, since the fighter's reward is 0.
TEST(Health, NoDailyTaskOutsideFreeMode) {
    Fixture f;
    setMode(2);
    Constants::totalEnemies = 10;
    Constants::enemiesKilled = 1;
    auto enemy = f.fighter({0, 0, 0}, 15, 0);
    f.frames(1);
    enemy.health->HealthDeduct(15);
    EXPECT_EQ(Constants::dailytaskcounter, 0);
    EXPECT_EQ(f.store.getInt("TotalReward", -1), 100);
}

TEST(Health, TheHerosDeathHidesThePanelsAtOnceAndFailsTheLevelThreeSecondsLater) {
    Fixture f;
    setMode(2);
    auto hero = f.heroHealth({0, 0, 0}, 5);
    Ref<GameObject> heroRef = hero.object->ref();
    f.frames(1);
    hero.health->HealthDeduct(10);

    EXPECT_FLOAT_EQ(hero.health->power, 0);
    EXPECT_FLOAT_EQ(f.hud->PlayerHealthBar->fillAmount, 0);
    EXPECT_TRUE(hero.anim->getBool("isDead"));
    EXPECT_FALSE(f.hud->gameplayUI->activeSelf());
    EXPECT_FALSE(f.hud->touchControlsUI->activeSelf());
    EXPECT_TRUE(f.hud->isLevelEnd);
    // This flag is set by a defeat too, so it says the level is over, not that it was won.
    EXPECT_TRUE(Constants::levelComplete);
    EXPECT_EQ(Constants::enemiesKilled, 0) << "the hero's death is no kill";
    auto stains = f.named("BloodStain");
    ASSERT_EQ(stains.size(), 1u);
    // The hero stands at the origin, so the expected position is also the stain's offset from him.
    EXPECT_TRUE(near(stains[0]->transform().position(), {0, 1.7f, 0.2f}));
    EXPECT_TRUE(near(stains[0]->transform().eulerAngles(), {0, 30, 0}, 1e-3f));

    f.run(3.0 - kFrame);
    EXPECT_FALSE(f.hud->loadingg->activeSelf()) << "the failed flow waits three seconds";
    f.frames(1);
    EXPECT_TRUE(f.hud->loadingg->activeSelf());
    EXPECT_EQ(f.soundPlays(f.hud->failedSound->gameObject()), 1);
    // Eight seconds after the death in all, twice the longest time an opponent's body lasts in
    // these tests.
    f.run(5.0);
    EXPECT_TRUE(heroRef) << "the hero's body stays";
}

// The hero goes through the same one-second gate as the opponents. The second 25 changes nothing,
// so the bar stays at 75 / 100 and there is one sound and one stain.
TEST(Health, EveryHitOnTheHeroUpdatesTheHudBarAndLeavesABloodStain) {
    Fixture f;
    auto hero = f.heroHealth({0, 0, 0}, 100);
    f.frames(1);
    hero.health->HealthDeduct(25);
    EXPECT_FLOAT_EQ(f.hud->PlayerHealthBar->fillAmount, 0.75f);
    f.run(0.5);
    hero.health->HealthDeduct(25);  // in the cool-down: nothing
    EXPECT_FLOAT_EQ(f.hud->PlayerHealthBar->fillAmount, 0.75f);
    EXPECT_EQ(f.soundPlays(f.hud->hitSound->gameObject()), 1);
    EXPECT_EQ(f.named("BloodStain").size(), 1u);
}

// An animal plays named clips on an Animation component where a fighter sets animator flags, so
// the dog is built by hand here. The hit gate, the reward and the blood splash work as they do for
// a fighter.
TEST(Health, AnAnimalReactsWithClipsAndIsRemovedSoonerThanAFighter) {
    struct Case {
        const char* name;
        int mode;
        double removedAfter;
    };
    for (const Case& c : {Case{"free mode", 1, 0.7}, Case{"mission mode", 2, 1.7}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        setMode(c.mode);
        Constants::totalEnemies = 3;
        GameObject& dog = f.world.createObject("Dog");
        dog.setTag("Enemy");
        auto& clips = dog.addComponent<Animation>();
        clips.clips = "dog";
        clips.defaultClip = "idle";
        auto& animal = dog.addComponent<AnimalAI>();
        animal.setEnabled(false);
        animal.mouth = f.child(dog, "Mouth").ref();
        animal.bloodSplashEffect = namedTemplate("BloodSplash");
        auto& hc = dog.addComponent<HealthController>();
        hc.power = 10;
        hc.reward = 30;
        hc.healthBar = f.child(dog, "Bar").ref();
        hc.deathSound = f.sound(dog, "DeathSound", "dog_bite");
        Ref<GameObject> body = dog.ref();
        f.frames(1);

        hc.HealthDeduct(4);
        f.frames(1);
        EXPECT_TRUE(clips.isPlaying("hit 1"));
        EXPECT_EQ(f.named("BloodSplash").size(), 1u);
        f.run(1.0);
        // The first hit left 10 - 4 = 6, so this one brings the health to exactly zero, which
        // already counts as dead.
        hc.HealthDeduct(6);
        EXPECT_TRUE(hc.dead());
        // The clips are taken off the component at death, so nothing can start them again over the
        // death clip.
        EXPECT_FALSE(clips.hasClip("run"));
        EXPECT_FALSE(clips.hasClip("attack 3"));
        EXPECT_FALSE(clips.hasClip("idle"));
        f.frames(1);
        EXPECT_TRUE(clips.isPlaying("death"));
        EXPECT_EQ(f.store.getInt("TotalReward", -1), 130);
        EXPECT_FALSE(animal.enabled());

        // One frame has run since the death, so subtracting two stops one frame before the removal
        // time. The next frame must destroy the body.
        f.run(c.removedAfter - 2 * kFrame);
        EXPECT_TRUE(body);
        f.frames(1);
        EXPECT_FALSE(body);
    }
}

namespace {

// A dog as its template makes it, biting: the head's volume and teeth on.
struct BitingDog {
    GameObject* object;
    HealthController* health;
    AnimalAI* ai;
    GameObject* head;
};

// Unlike the dog in the test above, this one keeps its AnimalAI enabled and has a head with a
// trigger and a WeaponDamage, which the behaviour reaches through its head reference.
BitingDog bitingDog(Fixture& f) {
    GameObject& dog = f.world.createObject("Dog");
    dog.setTag("Enemy");
    auto& clips = dog.addComponent<Animation>();
    clips.clips = "dog";
    clips.defaultClip = "idle";
    auto& animal = dog.addComponent<AnimalAI>();
    animal.mouth = f.child(dog, "Mouth").ref();
    animal.bloodSplashEffect = namedTemplate("BloodSplash");
    GameObject& head = f.child(dog, "Head");
    head.addComponent<BoxCollider>().setTrigger(true);
    head.addComponent<WeaponDamage>().OtherTag = "Player";
    animal.head = head.ref();
    auto& hc = dog.addComponent<HealthController>();
    hc.power = 10;
    hc.healthBar = f.child(dog, "Bar").ref();
    hc.deathSound = f.sound(dog, "DeathSound", "dog_bite");
    return {&dog, &hc, &animal, &head};
}

// True if any collider or the WeaponDamage is on, so a false result proves that all of them are
// off. The limb must have a WeaponDamage, because the pointer is used without a check.
bool armed(GameObject& limb) {
    for (Collider* c : limb.getComponents<Collider>())
        if (c->enabled()) return true;
    return limb.getComponent<WeaponDamage>()->enabled();
}

}  // namespace

TEST(Health, AtDeathEveryHitVolumeOfAnOpponentGoesOffAtOnceAndStaysOff) {
    {
        SCOPED_TRACE("a fighter struck down mid-blow");
        Fixture f;
        setMode(2);
        Constants::totalEnemies = 5;
        auto enemy = f.fighter({0, 0, 0});
        enemy.ai->setEnabled(true);
        f.frames(1);
        // Two of the three limbs are switched on, so the checks after the death show that it
        // turned them off.
        enemy.ai->R_Arm_collider_enable();
        enemy.ai->Leg_collider_enable();
        enemy.health->HealthDeduct(100);
        for (const char* limb : {"L_Arm", "R_Arm", "Leg"}) EXPECT_FALSE(armed(*enemy.object->findChild(limb))) << limb;
        // A clip event that would switch a limb on or off after the death
        // changes nothing: the disabled behaviour no longer takes it.
        f.world.callOnAll(*enemy.object, "R_Arm_collider_enable");
        // Half a second, long enough to show a late switch-on but well within the four seconds the
        // body remains, so findChild still has its limbs to find.
        f.frames(30);
        for (const char* limb : {"L_Arm", "R_Arm", "Leg"}) EXPECT_FALSE(armed(*enemy.object->findChild(limb))) << limb;
    }
    {
        SCOPED_TRACE("a dog killed while its bite clip plays");
        Fixture f;
        setMode(2);
        Constants::totalEnemies = 5;
        auto dog = bitingDog(f);
        f.frames(1);
        dog.ai->Attack();
        f.frames(2);
        ASSERT_TRUE(armed(*dog.head)) << "the jaw is on while biting";
        dog.health->HealthDeduct(100);
        // No frame runs between the blow and this check, so the jaw has to go off inside
        // HealthDeduct itself.
        EXPECT_FALSE(armed(*dog.head)) << "off at once, not when the clip ends";
        f.frames(30);
        EXPECT_FALSE(armed(*dog.head));
    }
}

TEST(Health, ABlowWeakenedBelowNothingNeverHeals) {
    Fixture f;
    auto hero = f.heroHealth({0, 0, 0}, 40);
    f.frames(1);
    // Subtracted as it stands, -5 would raise the health to 45. The damage counts as zero instead.
    hero.health->HealthDeduct(-5);
    EXPECT_FLOAT_EQ(hero.health->power, 40);
    EXPECT_FALSE(hero.health->hitGateOpen()) << "it is still a blow: the hit gate closes";
}

// The total stops at INT_MAX instead of overflowing: INT_MAX - 10 + 24 would pass the top by 14.
// In free mode the first kill already reaches the top, and the second adds its 24 and the task's
// 200 without moving it.
TEST(Health, KillRewardsAndDailyTasksHoldTheCoinTotalAtItsTop) {
    struct Case {
        const char* name;
        int mode;
        int kills;  // the daily task's second kill pays 200 on top
    };
    for (const Case& c : {Case{"a kill reward", 2, 1}, Case{"a daily task", 1, 2}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        setMode(c.mode);
        Constants::totalEnemies = 9;
        f.store.setInt("TotalReward", INT_MAX - 10);
        for (int i = 0; i < c.kills; ++i) {
            // A new fighter for each kill, since a dead one pays nothing more.
            auto enemy = f.fighter({0, 0, 0}, 15, 24);
            enemy.ai->setEnabled(true);
            f.frames(1);
            enemy.health->HealthDeduct(100);
        }
        EXPECT_EQ(f.store.getInt("TotalReward", 0), INT_MAX);
    }
}
