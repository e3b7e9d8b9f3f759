// The dog's decision: noticing the hero, the flat range test, one bite a
// second, the head's bite volume polled from the bite clip, and the clips it
// leaves alone.
#include "game/combat/FightFixture.h"

using namespace fight;

namespace {

// A dog as its spawn template makes it, released: clip animation, agent,
// health, and a head whose trigger and WeaponDamage are off until a bite.
struct Dog {
    // This must stay the first member. Members are initialised in declaration order, and the
    // initialiser of hero calls makeHero, which already uses f.
    Fixture f;
    GameObject* object = nullptr;
    AnimalAI* ai = nullptr;
    Animation* clips = nullptr;
    Collider* bite = nullptr;
    Fixture::HeroHealth hero;

    // The hero is made in the initialiser list, so he is in the world before the dog is. The dog
    // is left at the origin facing +z, so heroAt reads as the hero's offset from it.
    explicit Dog(Vec3 heroAt, float follow = 10, float attack = 1.5f) : hero(makeHero(heroAt)) {
        GameObject& o = f.world.createObject("Dog");
        o.setTag("Enemy");
        auto& body = o.addComponent<CapsuleCollider>();
        body.setRadius(0.3f);
        body.setHeight(0.8f);
        body.setCenter({0, 0.4f, 0});
        auto& rb = o.addComponent<Rigidbody>();
        rb.isKinematic = true;
        rb.useGravity = false;
        clips = &o.addComponent<Animation>();
        clips->clips = "dog";
        clips->defaultClip = "idle";
        o.addComponent<NavMeshAgent>();
        GameObject& head = f.child(o, "Head");
        head.transform().setLocalPosition({0, 0.5f, 0.6f});
        auto& volume = head.addComponent<BoxCollider>();
        volume.setTrigger(true);
        volume.setSize({0.6f, 0.6f, 1.0f});
        volume.setEnabled(false);
        auto& teeth = head.addComponent<WeaponDamage>();
        teeth.OtherTag = "Player";
        teeth.damage = 5;
        bite = &volume;
        GameObject& mouth = f.child(head, "Mouth");
        auto& hc = o.addComponent<HealthController>();
        hc.power = 10;
        hc.healthBar = f.child(o, "Bar").ref();
        hc.deathSound = f.sound(o, "DeathSound", "death");
        ai = &o.addComponent<AnimalAI>();
        ai->followThreshold = follow;
        ai->attackThreshold = attack;
        ai->head = head.ref();
        ai->mouth = mouth.ref();
        ai->bloodSplashEffect = namedTemplate("BloodSplash");
        object = &o;
    }
    // This runs before the constructor body, so the content folder is already set when the body
    // names the "dog" clips.
    Fixture::HeroHealth makeHero(Vec3 at) {
        f.world.setContentDir(CITYBRAWL_SOURCE_DIR "/tests/game/opponents/fixtures");
        return f.heroHealth(at);
    }
    bool playing(const char* clip) const { return clips->isPlaying(clip); }
    // Frames in which a bite started, over the next n frames.
    int bitesOver(int n) {
        int bites = 0;
        for (int i = 0; i < n; ++i) {
            bool ready = ai->isAttacking;
            f.frames(1);
            if (ready && !ai->isAttacking) ++bites;
        }
        return bites;
    }
};

}  // namespace

TEST(AnimalAI, NoticesTheHeroOnlyStrictlyCloserThanTheFollowThreshold) {
    struct Case {
        const char* name;
        Vec3 hero;
        bool alert;
    };
    // 6² + 8² = 100, so the first hero is exactly 10 away, and 7.99 brings the second to about
    // 9.99. The third is 6 away on the flat but about 10.8 once his height counts.
    const Case cases[] = {
        {"exactly at the threshold", {6, 0, 8}, false},
        {"just inside", {6, 0, 7.99f}, true},
        {"the threshold counts the height too", {0, 9, 6}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dog d(c.hero);
        d.f.frames(3);
        EXPECT_EQ(d.ai->isAlert, c.alert);
        EXPECT_EQ(d.object->getComponent<NavMeshAgent>()->hasDestination(), c.alert);
        EXPECT_EQ(d.playing("run"), c.alert);
        if (!c.alert) {
            EXPECT_TRUE(d.playing("idle")) << "an idle dog keeps its own clip";
        }
    }
}

TEST(AnimalAI, OnceAlertItChasesTheHeroAnywhere) {
    Dog d({5, 0, 0});
    d.f.frames(2);
    ASSERT_TRUE(d.ai->isAlert);
    d.hero.object->transform().setPosition({300, 0, 40});
    d.f.frames(30);
    EXPECT_TRUE(d.ai->isAlert);
    EXPECT_TRUE(d.playing("run"));
    EXPECT_TRUE(d.object->getComponent<NavMeshAgent>()->hasDestination());
}

TEST(AnimalAI, TheBiteRangeIsTheFlatDistanceWithItsBoundInside) {
    struct Case {
        const char* name;
        Vec3 hero;
        bool bites;
    };
    // The hero on the ledge is about 8.06 away in space, under 10, so he is noticed. On the flat
    // he is 1 away, under 1.5, so he is bitten.
    const Case cases[] = {
        {"on a ledge right above", {0, 8, 1}, true},
        {"exactly at the attack threshold", {1.5f, 0, 0}, true},
        {"just beyond it", {1.51f, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dog d(c.hero);
        d.f.frames(1);
        EXPECT_EQ(d.playing("attack 3"), c.bites);
        EXPECT_EQ(d.playing("run"), !c.bites);
        EXPECT_EQ(d.ai->isAttacking, !c.bites);
    }
}

TEST(AnimalAI, ABiteFacesTheHeroAtOnceWhileRunningTurnsOnlyAHundredthAFrame) {
    Dog bite({1, 0, 0});
    bite.f.frames(1);
    EXPECT_TRUE(near(bite.object->transform().forward(), {1, 0, 0}, 1e-4f));

    Dog run({0, 0, -8});  // right behind it
    run.f.frames(1);
    // A hundredth of 180 degrees is 1.8, which gives a forward z of about 0.9995 and an x of about
    // 0.031 in size. The absolute value accepts a turn to either side.
    const Vec3 fwd = run.object->transform().forward();
    EXPECT_GT(fwd.z, 0.99f) << "a 180-degree turn at 0.01 a frame has barely begun";
    EXPECT_GT(std::abs(fwd.x), 0.01f);
}

TEST(AnimalAI, BitesAtMostOnceASecondAndHoldsItsClipMeanwhile) {
    Dog d({0, 0, 1.2f});
    EXPECT_EQ(d.bitesOver(1), 1);
    // The bite (0.5 s) is over well before the cool-down: nothing else starts.
    d.f.run(0.7);
    EXPECT_FALSE(d.playing("attack 3"));
    EXPECT_FALSE(d.playing("run"));
    EXPECT_FALSE(d.playing("idle"));
    EXPECT_FALSE(d.ai->isAttacking);
    // Bites at 1, 2 and 3 s after the first; at most one within any second.
    EXPECT_EQ(d.bitesOver(static_cast<int>(2.5 / kFrame)), 3);
}

TEST(AnimalAI, AHeroAtZeroHealthIsNotBittenAndNoClipChanges) {
    Dog d({0, 0, 5});
    d.f.frames(2);
    ASSERT_TRUE(d.playing("run"));
    // His health is zeroed while he is still out of biting range, so no bite can have started
    // earlier. The ready flag still being true below then means that none was spent.
    d.hero.health->power = 0;
    d.hero.object->transform().setPosition({0, 0, 1});
    d.f.frames(60);
    EXPECT_TRUE(d.ai->isAttacking);
    EXPECT_FALSE(d.playing("attack 3"));
    EXPECT_TRUE(d.playing("run")) << "the last clip stays";
    // Out of range again it keeps running after him.
    d.hero.object->transform().setPosition({0, 0, 6});
    d.f.frames(2);
    EXPECT_TRUE(d.playing("run"));
}

TEST(AnimalAI, RunNeverReplacesDeath) {
    Dog d({0, 0, 5});
    d.f.frames(2);
    // The hero is still 5 away, where the dog would otherwise run, so the thirty frames that
    // follow give it many chances to replace the clip.
    d.clips->crossFade("death", 0.1f);
    d.f.frames(30);
    EXPECT_TRUE(d.playing("death"));
    EXPECT_FALSE(d.playing("run"));
}

TEST(AnimalAI, TheHeadBitesExactlyWhileTheBiteClipPlays) {
    struct Case {
        const char* name;
        Vec3 hero;
        bool ownBites;  // else the test plays the bite clip on an idle dog
    };
    const Case cases[] = {
        {"biting the hero", {0, 0, 1.2f}, true},
        {"an idle dog whose bite clip is played", {40, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dog d(c.hero);
        int onFrames = 0;
        for (int i = 0; i < 200; ++i) {
            // The clip starts at frames 5, 55, 105 and 155, so the last half-second bite also ends
            // within the 200 frames.
            if (!c.ownBites && i % 50 == 5) d.clips->play("attack 3");
            const bool before = d.playing("attack 3");
            d.f.frames(1);
            const bool after = d.playing("attack 3");
            // Polled in the frame's update, before the clip advances: on in a
            // frame whose update saw it play, off in every frame with no bite.
            ASSERT_EQ(d.bite->enabled(), before || after) << "frame " << i;
            onFrames += d.bite->enabled();
        }
        // These bounds catch a run with hardly any bites and a volume that stays on. Four clips of
        // 0.5 s give about 120 frames; the dog's own bites, a second apart, give about 110 because
        // the fourth is cut short.
        EXPECT_GT(onFrames, 60);
        EXPECT_LT(onFrames, 140);
        EXPECT_EQ(d.ai->isAlert, c.ownBites);
    }
}

TEST(AnimalAI, TheBiteHurtsTheHeroThroughTheHead) {
    Dog d({0, 0, 1.2f});
    // Five frames let the bite land but are far too few for a second one, so the hero loses the 5
    // points of damage once.
    d.f.frames(5);
    EXPECT_FLOAT_EQ(d.hero.health->power, 95);
    EXPECT_EQ(d.f.logCount(LogLevel::Error, "Untagged has hit Player"), 1);
}

TEST(AnimalAI, WithNoHeroInTheSceneItDoesNothing) {
    Dog d({0, 0, 1.2f});
    d.hero.object->setTag("Untagged");
    d.f.frames(10);
    EXPECT_FALSE(d.ai->isAlert);
    EXPECT_TRUE(d.playing("idle"));
    // Without a hero even a playing bite clip leaves the volume off, unlike the idle dog above,
    // whose hero exists but is far away.
    d.clips->play("attack 3");
    d.f.frames(2);
    EXPECT_FALSE(d.bite->enabled());
}

TEST(AnimalAI, BloodSplashesAtTheMouthWhenHurt) {
    // A hero 40 away goes unnoticed, so the dog neither runs nor turns and the head's offset stays
    // on the world axes: (3, 0, 4) + (0, 0.5, 0.6) = (3, 0.5, 4.6).
    Dog d({40, 0, 0});
    d.object->transform().setPosition({3, 0, 4});
    d.f.frames(1);
    d.object->getComponent<HealthController>()->HealthDeduct(4);
    auto splashes = d.f.named("BloodSplash");
    ASSERT_EQ(splashes.size(), 1u);
    EXPECT_TRUE(near(splashes[0]->transform().position(), {3, 0.5f, 4.6f}));
    EXPECT_EQ(splashes[0]->parent(), nullptr);
}
