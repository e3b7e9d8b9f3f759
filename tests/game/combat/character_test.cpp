// The hero's controller and its input glue: camera-relative joystick and
// turning, the jump meter, plain jumps and flips with their gravity, the
// landing slam, speed humps, the dodge roll, root motion and the animation
// events that switch the limb volumes.
#include "FightFixture.h"
#include "engine/input/InputSystem.h"
#include "engine/look/Camera.h"

using namespace fight;

namespace {

// Counts of steps in the tests are therefore times: 50 steps are one second and 35 are 0.7 s. A
// different physics step would shift all of these timelines.
constexpr double kStep = 0.02;  // one frame of exactly one physics step

// Reads the body's velocity right after the hero's controller moved it in a
// physics step, before the physics engine integrates it.
class VelocityProbe : public Component {
public:
    // Not owned, and read without a null check in every physics step, so it has to be set before
    // the world first steps; the rig does so as soon as it has made the probe.
    Rigidbody* body = nullptr;
    Vec3 last{};
    Vec3 at{};  // where the controller saw the hero in that step
    // Position and velocity are taken in the same callback, so the two always describe the same
    // moment of the same step.
    void onPhysicsStep() override {
        last = body->velocity();
        at = body->gameObject().transform().position();
    }
};

// The hero with everything his controller refers to, built into a fixture's world. The rig keeps a
// reference to the fixture and plain pointers into that world, so the fixture must be declared
// first and outlive it. The meter pointer stays null when the rig is made without a meter, and
// tests that do so must not touch it.
struct HeroRig {
    Fixture& f;
    GameObject* hero = nullptr;
    ThirdPersonCharacter* tpc = nullptr;
    ThirdPersonUserControl* control = nullptr;
    Rigidbody* body = nullptr;
    Animator* anim = nullptr;
    GameObject* slam = nullptr;
    GameObject* cracks = nullptr;
    GameObject* liftBtn = nullptr;
    GameObject* jumpSound = nullptr;
    Image* meter = nullptr;
    VelocityProbe* probe = nullptr;
    InputSystem& input;

    explicit HeroRig(Fixture& fixture, Vec3 feet = {0, 0, 0}, bool withMeter = true)
        : f(fixture), input(fixture.world.systemOrAdd<InputSystem>()) {
        hero = &f.world.createObject("Hero");
        hero->setTag("Player");
        hero->transform().setPosition(feet);
        body = &hero->addComponent<Rigidbody>();
        body->mass = 80;
        auto& capsule = hero->addComponent<CapsuleCollider>();
        capsule.setRadius(0.35f);
        capsule.setHeight(2);
        // Half the height of 2 above the origin puts the capsule's lowest point at local y = 0, so
        // the hero's position is the position of his feet and a standing hero is at y = 0 on the
        // plain ground.
        capsule.setCenter({0, 1, 0});
        capsule.setFriction(0);
        anim = &hero->addComponent<Animator>();
        anim->setController("hero");
        anim->setApplyRootMotion(true);
        tpc = &hero->addComponent<ThirdPersonCharacter>();
        tpc->m_GroundCheckDistance = 0.2f;  // as the hero's template: a resting capsule's feet touch the ground
        // The limb volumes start as disabled triggers on active objects. The animation events
        // switch the collider, not the object, and the test of those events checks both.
        for (auto [name, limb] : {std::pair{"L_Arm", &tpc->L_Arm}, {"R_Arm", &tpc->R_Arm}, {"L_Leg", &tpc->L_Leg},
                                  {"R_Leg", &tpc->R_Leg}}) {
            GameObject& l = f.child(*hero, name);
            l.transform().setLocalPosition({0, 1, 0.6f});
            auto& box = l.addComponent<BoxCollider>();
            box.setTrigger(true);
            box.setEnabled(false);
            l.addComponent<WeaponDamage>().OtherTag = "Enemy";
            *limb = l.ref();
        }
        // Unlike the limbs, the slam volume is switched as a whole object, so it starts inactive
        // rather than with a disabled collider.
        slam = &f.child(*hero, "SlamVolume", false);
        tpc->m_collider = slam->ref();
        // A root object, not a child of the hero: it stays where a landing puts it while he moves
        // on. Its own height of 0.05 has to survive that move, which the landing test checks.
        cracks = &f.world.createObject("Cracks");
        cracks->transform().setPosition({0, 0.05f, 0});
        cracks->setActive(false);
        tpc->cracks = cracks->ref();
        // Left active so that the landing test can see it being switched off.
        liftBtn = &f.child(*f.hud->gameplayUI, "LiftBtn");
        tpc->LiftBtn = liftBtn->ref();
        tpc->JumpEffect = namedTemplate("JumpEffect");
        tpc->JumpSound = f.sound(*hero, "JumpSound", "whoosh");
        jumpSound = hero->findChild("JumpSound");
        control = &hero->addComponent<ThirdPersonUserControl>();
        if (withMeter) {
            GameObject& m = f.child(*f.hud->gameplayUI, "JumpMeter");
            // The tag is what makes this object the jump meter; an untagged image, or a tagged
            // object without an image, leaves the hero without one.
            m.setTag("jump");
            meter = &m.addComponent<Image>();
        }
        // Made last, after the hero's controller. The readings depend on the probe's physics
        // callback coming after the controller's; the other way round they would be a step old.
        GameObject& p = f.world.createObject("Probe");
        probe = &p.addComponent<VelocityProbe>();
        probe->body = body;
    }

    void steps(int n) {
        for (int i = 0; i < n; ++i) f.world.step(kStep);
    }
    // A tap of the jump button: down for one frame. The controller jumps (or
    // not) in the physics step of the frame after.
    void tapJump() {
        // Two frames in all, and the jump falls into the second one's physics step. The probe thus
        // still holds the take-off speed when this returns, which is why tests call rising()
        // straight afterwards. The meter also refills during both frames.
        input.setScriptButton("Jump", true);
        steps(1);
        input.setScriptButton("Jump", false);
        steps(1);
    }
    // Steps at least once before looking, so a position or speed the test has just set takes
    // effect first. Returns false if he has not settled within the time, which callers turn into a
    // failure.
    bool settleOnGround(double seconds = 6) {
        for (int i = 0, n = static_cast<int>(seconds / kStep); i < n; ++i) {
            steps(1);
            // Being grounded is not enough: the ground check reaches below his feet and can find
            // the ground while he is still coming down. The speed limit waits for that fall to
            // end.
            if (tpc->grounded() && std::fabs(body->velocity().y) < 0.05f) return true;
        }
        return false;
    }
};

// The size is the full extent around the center, so the top surface lies at center.y + size.y / 2.
GameObject& ground(Fixture& f, const std::string& name, Vec3 center, Vec3 size, const std::string& tag = "Untagged") {
    GameObject& o = f.world.createObject(name);
    o.setTag(tag);
    o.transform().setPosition(center);
    o.addComponent<BoxCollider>().setSize(size);
    return o;
}
// The top is at -0.5 + 1 / 2 = 0, which lets the tests read the hero's y as his height above
// ground. The slab reaches 40 m from the origin to each side.
GameObject& plainGround(Fixture& f) { return ground(f, "Ground", {0, -0.5f, 0}, {80, 1, 80}); }

// Reads the probe's last physics step, not the body, whose speed has already been through the
// engine's integration. A flip leaves the ground at 11 m/s, well over the threshold of 5.
bool rising(const HeroRig& r) { return r.probe->last.y > 5; }

}  // namespace

TEST(ThirdPersonUserControl, TheJoystickIsReadAlongTheCameraOrElseTheWorldAxes) {
    struct Case {
        const char* name;
        bool camera;
        float h, v;
        Vec3 move;
    };
    const Case cases[] = {
        {"no camera, forward", false, 0, 1, {0, 0, 1}},
        {"no camera, right", false, 1, 0, {1, 0, 0}},
        {"camera turned right and tilted down, forward", true, 0, 1, {1, 0, 0}},
        {"camera turned right and tilted down, right", true, 1, 0, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        plainGround(f);
        if (c.camera) {
            GameObject& cam = f.world.createObject("Camera");
            cam.setTag("MainCamera");
            cam.addComponent<Camera>();
            // Yaw 90 turns the camera's forward to +x and its right to -z. The tilt of 30 must be
            // flattened out: left in, forward would have a horizontal part of cos 30 = 0.87 and a
            // downward part of 0.5, and the expected (1, 0, 0) would not match.
            cam.transform().setEulerAngles({30, 90, 0});
        }
        HeroRig r(f);
        r.input.setScriptAxis("Horizontal", c.h);
        r.input.setScriptAxis("Vertical", c.v);
        r.steps(5);
        EXPECT_TRUE(near(r.control->move(), c.move, 1e-4f));
        const std::string warning =
            "Warning: no main camera found. Third person character needs a Camera tagged \"MainCamera\", for "
            "camera-relative controls.";
        // Five frames have run by now, so a count of 1 also shows that the warning is not repeated
        // every frame.
        EXPECT_EQ(f.logCount(LogLevel::Warning, warning), c.camera ? 0 : 1);
    }
}

TEST(ThirdPersonCharacter, AFullyDiagonalJoystickIsNormalisedBeforeUse) {
    Fixture f;
    plainGround(f);
    HeroRig r(f);
    r.steps(1);
    r.input.setScriptAxis("Horizontal", 1);
    r.input.setScriptAxis("Vertical", 1);
    r.steps(1);  // the first move: the hero still faces the world's forward
    // The stick (1, 1) has length 1.41 and is scaled to (0.707, 0.707), of which 0.707 lies along
    // his facing; unscaled, it would be 1. The turn is the angle atan2(0.707, 0.707) = 45 degrees,
    // which scaling leaves alone.
    EXPECT_NEAR(r.tpc->forwardAmount(), std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(r.tpc->turnAmount(), kPi / 4, 1e-4f);
}

TEST(ThirdPersonCharacter, TurnsTowardTheJoystickOnTopOfTheAnimation) {
    Fixture f;
    plainGround(f);
    HeroRig r(f);
    r.steps(1);
    r.input.setScriptAxis("Horizontal", 1);
    r.steps(1);
    // A quarter turn wanted while standing: 180 degrees a second for one step.
    EXPECT_NEAR(r.tpc->turnAmount(), kPi / 2, 1e-4f);
    // The turn amount in radians scales the turning speed: 1.571 * 180 * 0.02 gives about 5.65
    // degrees for this one step.
    EXPECT_NEAR(r.hero->transform().eulerAngles().y, kPi / 2 * 180 * 0.02f, 1e-3f);
}

TEST(ThirdPersonUserControl, ATapBetweenTwoPhysicsStepsStillJumps) {
    Fixture f;
    plainGround(f);
    HeroRig r(f);
    ASSERT_TRUE(r.settleOnGround());
    r.meter->fillAmount = 1;
    // Frames of 5 ms: the frame that sees the press has no physics step, nor
    // do the two after it in which the button is no longer "down".
    r.input.setScriptButton("Jump", true);
    // Settling ran in whole physics steps of 20 ms, so four frames of 5 ms are needed before the
    // next step is due. The press is seen in the first frame and has to be remembered until the
    // fourth.
    f.world.step(0.005);
    r.input.setScriptButton("Jump", false);
    for (int i = 0; i < 2; ++i) {
        f.world.step(0.005);
        EXPECT_FALSE(rising(r));
    }
    f.world.step(0.005);
    EXPECT_TRUE(rising(r));
}

TEST(ThirdPersonCharacter, AJumpNeedsAFullMeterWhichRefillsAtATenthPerSecond) {
    Fixture f;
    plainGround(f);
    HeroRig r(f);
    ASSERT_TRUE(r.settleOnGround());
    // The refill is 0.1 * 0.02 = 0.002 a step. The tap's two frames bring the meter to about
    // 0.954, still short of full when the request is looked at.
    r.meter->fillAmount = 0.95f;
    r.tapJump();
    EXPECT_FALSE(rising(r)) << "a request on a meter short of full is dropped";
    EXPECT_FALSE(r.tpc->jumpPressed);

    // With the tap's two steps this makes 25, and 25 * 0.002 is exactly the missing 0.05 on paper.
    // Rounding leaves the sum just below 1, so it takes one step more to reach the clamp.
    r.steps(23);  // half a second of refill: single-precision sums leave it a hair short
    EXPECT_LT(r.meter->fillAmount, 1.0f);
    r.steps(1);
    EXPECT_EQ(r.meter->fillAmount, 1.0f) << "clamped to exactly full";
    r.steps(10);
    EXPECT_TRUE(r.tpc->grounded()) << "the dropped request was not kept for later";

    r.tapJump();
    EXPECT_TRUE(rising(r));
    EXPECT_TRUE(r.tpc->jumpPressed);
    EXPECT_NEAR(r.meter->fillAmount, 0.002f, 1e-6f) << "emptied, then the step's refill";
    // The take-off step has already added 0.002, so 49 more make 50 * 0.002 = 0.1.
    r.steps(49);
    EXPECT_NEAR(r.meter->fillAmount, 0.1f, 1e-4f);
}

TEST(ThirdPersonCharacter, WithoutAJumpMeterTheHeroNeverJumps) {
    struct Case {
        const char* name;
        bool taggedObject;
    };
    for (const Case& c : {Case{"no object tagged jump", false}, Case{"a tagged object without an image", true}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        plainGround(f);
        // Built without a meter, so r.meter is null here. The second case adds a tagged object
        // that has no Image, before the first step is run.
        HeroRig r(f, {0, 0, 0}, false);
        if (c.taggedObject) f.child(*f.hud->gameplayUI, "JumpMeter").setTag("jump");
        ASSERT_TRUE(r.settleOnGround());
        for (int i = 0; i < 5; ++i) {
            r.tapJump();
            EXPECT_FALSE(rising(r));
            r.steps(10);
        }
        EXPECT_TRUE(r.tpc->grounded());
    }
}

TEST(ThirdPersonCharacter, HoldingCPreventsJumpingAndNothingElse) {
    Fixture f;
    plainGround(f);
    HeroRig r(f);
    ASSERT_TRUE(r.settleOnGround());
    r.meter->fillAmount = 1;
    r.input.setScriptKey("c", true);
    r.tapJump();
    EXPECT_FALSE(rising(r));
    // A jump that is held back must not spend the meter, so the tap after the key is let go can
    // still use it.
    EXPECT_FLOAT_EQ(r.meter->fillAmount, 1.0f);
    EXPECT_FALSE(r.anim->getBool("Crouch"));
    r.input.setScriptKey("c", false);
    r.tapJump();
    EXPECT_TRUE(rising(r));
}

// Which kind of jump comes is left to chance, so the test sorts the jumps by their take-off speed:
// m_JumpPower for a plain one, 11 for a flip. This works as long as the two speeds differ.
TEST(ThirdPersonCharacter, AboutHalfTheJumpsAreFlipsWithTheirFlagOnForFourTenthsOfASecond) {
    Fixture f;
    plainGround(f);
    HeroRig r(f);
    int plain = 0, flips = 0;
    for (int jump = 0; jump < 60; ++jump) {
        ASSERT_TRUE(r.settleOnGround()) << "jump " << jump;
        // Filled by hand each time, since a refill from empty at a tenth per second would take ten
        // seconds a jump.
        r.meter->fillAmount = 1;
        r.tapJump();
        const float up = r.probe->last.y;
        if (std::fabs(up - r.tpc->m_JumpPower) < 1e-4f) {
            ++plain;
            EXPECT_FALSE(r.anim->getBool("flip"));
        } else {
            ASSERT_NEAR(up, 11.0f, 1e-4f) << "jump " << jump;
            ++flips;
            EXPECT_TRUE(r.anim->getBool("flip"));
            // The checks stand one step on either side of the limit, at 0.38 s and 0.42 s, so
            // neither depends on which side of a frame the 0.4 s mark falls.
            r.steps(19);  // 0.38 s after the flip started
            EXPECT_TRUE(r.anim->getBool("flip"));
            r.steps(2);
            EXPECT_FALSE(r.anim->getBool("flip"));
        }
    }
    // With even odds, 60 jumps give 30 of each with a standard deviation of about 3.9. The bound
    // of 18 lies some three deviations below, loose enough for ordinary luck and tight enough to
    // catch lopsided odds.
    EXPECT_GE(plain, 18);
    EXPECT_GE(flips, 18);
}

TEST(ThirdPersonCharacter, LandingAfterAJumpSlamsTheGround) {
    Fixture f;
    plainGround(f);
    // Away from the origin, where the cracks object starts, so that finding it under his feet
    // proves it was moved.
    HeroRig r(f, {3, 0, -2});
    ASSERT_TRUE(r.settleOnGround());
    r.meter->fillAmount = 1;
    r.tapJump();
    ASSERT_TRUE(rising(r));
    int airborne = 0;
    // The cracks appearing is the signal of the landing. Until then the slam volume must be off,
    // and the count of 400 steps, or 8 s, ends the loop if he never comes down.
    while (!r.cracks->activeSelf()) {
        EXPECT_FALSE(r.slam->activeSelf());
        r.steps(1);
        ASSERT_LT(++airborne, 400) << "never landed";
    }
    const Vec3 feet = r.hero->transform().position();
    EXPECT_TRUE(r.tpc->grounded());
    EXPECT_FALSE(r.tpc->jumpPressed);
    EXPECT_FALSE(r.tpc->InstantiateGroundHitEffect);
    EXPECT_TRUE(near(r.cracks->transform().position(), {3, 0.05f, -2}, 0.05f)) << "at the landing, at its own height";
    EXPECT_FLOAT_EQ(r.cracks->transform().position().y, 0.05f);
    EXPECT_TRUE(r.slam->activeSelf());
    auto effects = f.named("JumpEffect");
    ASSERT_EQ(effects.size(), 1u);
    // Where the probe found the ground, before the step carried him the last bit down.
    EXPECT_TRUE(near(effects[0]->transform().position(), r.probe->at - Vec3{0, 1.1f, 0}, 1e-4f));
    EXPECT_TRUE(near(r.probe->at, feet, 0.25f));
    EXPECT_EQ(f.soundPlays(*r.jumpSound), 1);
    // Held as a Ref because the object is destroyed during the steps below: the Ref then tests
    // false, where the raw pointer would be left dangling.
    Ref<GameObject> effect = effects[0]->ref();

    // Time zero is the step in which the cracks appeared, and the counts add up from there: 34,
    // 35, 50, 94 and 95 steps. A step added in between would move every later check.
    r.steps(34);  // 0.68 s
    EXPECT_TRUE(r.slam->activeSelf());
    EXPECT_TRUE(r.liftBtn->activeSelf());
    r.steps(1);  // 0.7 s
    EXPECT_FALSE(r.slam->activeSelf());
    EXPECT_FALSE(r.liftBtn->activeSelf());
    EXPECT_TRUE(r.cracks->activeSelf());
    r.steps(15);  // 1.0 s
    EXPECT_FALSE(effect) << "the jump effect lasts a second";
    r.steps(44);  // 1.88 s
    EXPECT_TRUE(r.cracks->activeSelf());
    r.steps(1);  // 1.9 s
    EXPECT_FALSE(r.cracks->activeSelf());
    EXPECT_EQ(f.soundPlays(*r.jumpSound), 1) << "one slam per jump";
}

TEST(ThirdPersonCharacter, FallingOffALedgeLandsWithoutASlam) {
    Fixture f;
    plainGround(f);
    // Starting 3 m up makes him fall without having jumped, so jumpPressed is never set. Only the
    // way he got into the air differs from the slamming landing.
    HeroRig r(f, {0, 3, 0});
    r.steps(2);
    EXPECT_FALSE(r.tpc->grounded());
    ASSERT_TRUE(r.settleOnGround());
    // Leaves room for a slam that came late, which a check right at the landing would miss.
    r.steps(20);
    EXPECT_FALSE(r.cracks->activeSelf());
    EXPECT_FALSE(r.slam->activeSelf());
    EXPECT_TRUE(f.named("JumpEffect").empty());
}

TEST(ThirdPersonCharacter, AHumpIsGroundToStandWalkAndJumpOnButNotToSlam) {
    Fixture f;
    // The two slabs meet at x = 0 with both tops at y = 0, so the tag is the only thing that tells
    // a landing on one from a landing on the other.
    ground(f, "Ground", {-20, -0.5f, 0}, {40, 1, 40});
    ground(f, "Hump", {20, -0.5f, 0}, {40, 1, 40}, "humpCollider");
    HeroRig r(f, {-5, 0, 0});
    ASSERT_TRUE(r.settleOnGround());
    r.meter->fillAmount = 1;
    r.tapJump();
    ASSERT_TRUE(rising(r));
    r.steps(5);
    Vec3 p = r.hero->transform().position();
    // Only x changes; height and speed are kept, so the same jump that began over ground comes
    // down on the hump.
    r.hero->transform().setPosition({5, p.y, 0});  // over the hump in mid-air

    ASSERT_TRUE(r.settleOnGround()) << "coming down on a hump is coming down";
    EXPECT_NEAR(r.hero->transform().position().y, 0, 0.05f);
    EXPECT_FALSE(r.tpc->jumpPressed) << "the jump is over";
    EXPECT_FALSE(r.cracks->activeSelf());
    EXPECT_FALSE(r.slam->activeSelf());
    EXPECT_TRUE(f.named("JumpEffect").empty());

    // He walks on it...
    r.input.setScriptAxis("Vertical", 1);
    r.steps(25);
    r.input.setScriptAxis("Vertical", 0);
    EXPECT_GT(r.hero->transform().position().z, 0.5f);
    // ...and jumps from it.
    ASSERT_TRUE(r.settleOnGround());
    r.meter->fillAmount = 1;
    r.tapJump();
    EXPECT_TRUE(rising(r));

    // Real ground under a jump from the hump: that landing slams.
    r.steps(5);
    p = r.hero->transform().position();
    r.hero->transform().setPosition({-5, p.y, 0});
    ASSERT_TRUE(r.settleOnGround());
    // Still visible at this point because the cracks stay for 1.9 s, longer than he needs to
    // settle after touching down.
    EXPECT_TRUE(r.cracks->activeSelf());
}

TEST(ThirdPersonCharacter, RunningOverASpeedBumpNeitherLaunchesNorHoldsHim) {
    struct Case {
        const char* tag;
        float speedMultiplier;
    };
    const Case cases[] = {{"humpCollider", 1.0f}, {"humpCollider", 2.0f}, {"Untagged", 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " at " + std::to_string(c.speedMultiplier));
        Fixture f;
        plainGround(f);
        // The top is at 0.1 + 0.2 / 2 = 0.2 and the bump spans z from 5.4 to 6.6, straight across
        // his path. The untagged case runs the same shape as ordinary ground.
        ground(f, "Bump", {0, 0.1f, 6}, {12, 0.2f, 1.2f}, c.tag);  // a road's speed bump, 0.2 m high
        HeroRig r(f);
        r.tpc->m_MoveSpeedMultiplier = c.speedMultiplier;
        ASSERT_TRUE(r.settleOnGround());
        r.input.setScriptAxis("Vertical", 1);
        float highest = 0;
        int airborne = 0;
        while (r.hero->transform().position().z < 10) {
            r.steps(1);
            highest = std::max(highest, r.hero->transform().position().y);
            if (!r.tpc->grounded()) ++airborne;
            // The clock counts from the start of the world, settling included, and ends the loop
            // if the bump holds him.
            ASSERT_LT(r.f.world.time().time(), 10) << "never got past the bump";
        }
        EXPECT_LT(highest, 0.3f) << "up onto the bump, no higher";
        // At 0.02 s a step, the limit of 0.25 s allows at most 12 steps off the ground over the
        // whole run.
        EXPECT_LE(airborne * kStep, 0.25) << "at most the step down off it";
        EXPECT_TRUE(r.settleOnGround(1));
    }
}

TEST(ThirdPersonCharacter, AFastFallCaughtByTheProbeEndsOnTheGroundNotInIt) {
    // A landing the probe catches within its reach while he still comes down
    // fast (a slam's fall, slowed a little by the ground's first touch). That
    // speed must not carry him on below the ground: his probe would then
    // start inside it, find nothing, and leave him airborne where he lies,
    // never to act again.
    struct Case {
        float above, speed;
    };
    // In the first three cases a single physics step would carry him past the surface: 9.2 * 0.02
    // = 0.18 m from a height of 0.05, for instance. The last, 0.06 m from 0.08, stops short of it
    // and covers a slower approach.
    for (const Case& c : {Case{0.05f, -9.2f}, Case{0.09f, -12}, Case{0.02f, -6}, Case{0.08f, -3}}) {
        SCOPED_TRACE(std::to_string(c.above) + " m above at " + std::to_string(c.speed) + " m/s");
        Fixture f;
        plainGround(f);
        HeroRig r(f, {0, 2, 0});
        r.steps(2);  // in the air
        ASSERT_FALSE(r.tpc->grounded());
        r.hero->transform().setPosition({0, c.above, 0});
        r.body->setVelocity({0, c.speed, 0});
        float lowest = c.above;
        for (int i = 0; i < 60; ++i) {
            // Frames of 1/60 s do not line up with the 20 ms physics steps, so some of them hold
            // no step at all.
            f.world.step(1.0 / 60);
            lowest = std::min(lowest, r.hero->transform().position().y);
        }
        EXPECT_GT(lowest, -0.03f) << "sank into the ground";
        EXPECT_TRUE(r.tpc->grounded()) << "standing again";
        r.meter->fillAmount = 1;
        r.tapJump();
        EXPECT_TRUE(rising(r)) << "and able to jump";
    }
}

TEST(ThirdPersonCharacter, AirborneGravityIsTheMultiplierTimesGWhateverHisMass) {
    struct Case {
        float mass;
        float multiplier;
    };
    for (const Case& c : {Case{80, 2}, Case{20, 2}, Case{80, 1}}) {
        SCOPED_TRACE(std::to_string(c.mass) + " kg, x" + std::to_string(c.multiplier));
        Fixture f;
        plainGround(f);
        HeroRig r(f);
        r.body->mass = c.mass;
        r.tpc->m_GravityMultiplier = c.multiplier;
        ASSERT_TRUE(r.settleOnGround());
        r.meter->fillAmount = 1;
        r.tapJump();
        ASSERT_TRUE(rising(r));
        // The take-off speed is measured, not assumed, because chance decides between a plain jump
        // and a flip; both expectations below are worked out from it.
        const float up = r.probe->last.y;  // a plain jump or a flip
        const float g = 9.81f * c.multiplier;
        float highest = 0;
        // Starts at 1 because the second frame of tapJump was already the first step of the
        // flight.
        int steps = 1;
        while (!r.tpc->grounded()) {
            r.steps(1);
            highest = std::max(highest, r.hero->transform().position().y);
            ASSERT_LT(++steps, 500);
        }
        // A throw straight up returns after 2v/g and peaks at v*v/(2g). A flip at 11 m/s under
        // double gravity, 19.62, takes about 1.12 s and reaches 3.08 m. Mass is in neither
        // formula, so the 20 kg case must come out the same.
        EXPECT_NEAR(steps * kStep, 2 * up / g, 0.06) << "time in the air";
        EXPECT_NEAR(highest, up * up / (2 * g), 0.15f) << "height of the jump";
    }
}

TEST(ThirdPersonCharacter, EveryStickDirectionTurnsHimThatWayStraightBackIncluded) {
    const float directions[] = {90, 135, 180, -135, -90, 179};
    for (float yaw : directions) {
        SCOPED_TRACE(yaw);
        Fixture f;
        plainGround(f);
        HeroRig r(f);
        ASSERT_TRUE(r.settleOnGround());
        // Yaw is measured from +z toward +x, so sine goes to the sideways axis and cosine to the
        // forward one: 135 degrees is the stick at (0.71, -0.71), right and back.
        r.input.setScriptAxis("Horizontal", std::sin(yaw * kDeg2Rad));
        r.input.setScriptAxis("Vertical", std::cos(yaw * kDeg2Rad));
        r.steps(100);
        const Vec3 facing = r.hero->transform().forward();
        const float got = std::atan2(facing.x, facing.z) * kRad2Deg;
        float off = std::fabs(got - yaw);
        // Angles wrap at 180, so a facing of -178 against a wanted 180 differs by 358 on paper;
        // taking 360 - 358 gives the true 2 degrees.
        off = std::min(off, 360 - off);
        EXPECT_LT(off, 5) << "facing " << got;
    }
}

// Counts the logged settings of the Roll parameter since the list was last cleared. The two fields
// are matched as one piece, so the value must directly follow the parameter's name in the log
// line.
int rollTriggers(const Fixture& f) {
    return static_cast<int>(std::count_if(f.events.begin(), f.events.end(), [](const std::string& l) {
        return l.find("\"param\":\"Roll\",\"value\":true") != std::string::npos;
    }));
}

TEST(ThirdPersonCharacter, PressingRollDodgesTheStickWayOncePerPressUntilTheClipsRollEndEvent) {
    Fixture f;
    plainGround(f);
    HeroRig r(f);
    ASSERT_TRUE(r.settleOnGround());
    f.events.clear();
    Constants::onceroll = true;  // armed, as at level start
    r.input.setScriptAxis("Horizontal", 1);  // the stick to the right: he faces +z
    f.hud->RollPressed();
    r.steps(1);
    EXPECT_TRUE(r.tpc->rolling());
    EXPECT_TRUE(near(r.hero->transform().forward(), {1, 0, 0}, 1e-3f)) << "turned to the stick at once";
    EXPECT_EQ(rollTriggers(f), 1);
    const Vec3 start = r.hero->transform().position();
    int steps = 0;
    // The test never clears the flag itself; the clip's event does so through oncerollfalse. Its
    // fall therefore marks the end of the roll, and the limit of 50 steps covers an event that
    // never fires.
    while (Constants::onceroll) {
        r.steps(1);
        ASSERT_LT(++steps, 50) << "the roll never ended";
    }
    EXPECT_NEAR(steps * kStep, 0.45, 0.05) << "the clip's roll-end event";
    const Vec3 moved = r.hero->transform().position() - start;
    // 8 m/s over 0.45 s would be 3.6 m, so 2.5 leaves room for the start and end of the move.
    EXPECT_GT(moved.x, 2.5f) << "a dodge of some metres at the roll's 8 m/s";
    EXPECT_NEAR(moved.z, 0, 0.1f);
    r.steps(5);
    EXPECT_FALSE(r.tpc->rolling());
    EXPECT_EQ(r.anim->currentStateName(), "Grounded");

    // The button has been down since the first RollPressed, well past the end of the roll, so a
    // roll repeated by holding would be counted here.
    r.steps(30);
    EXPECT_EQ(rollTriggers(f), 1) << "held down, it rolls once";
    f.hud->Rollrelease();
    f.hud->RollPressed();
    r.steps(1);
    EXPECT_EQ(rollTriggers(f), 2) << "let go and pressed again, it rolls again";
}

TEST(ThirdPersonCharacter, ARollNeedsHisFeetOnTheGroundAndNoCarInHisHands) {
    struct Case {
        const char* name;
        bool inTheAir;
        bool carLifted;
    };
    for (const Case& c : {Case{"in the air", true, false}, Case{"lifting a car", false, true}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        plainGround(f);
        HeroRig r(f, {0, c.inTheAir ? 3.0f : 0.0f, 0});
        if (!c.inTheAir) {
            ASSERT_TRUE(r.settleOnGround());
        }
        r.steps(2);
        Hudscript::carIsLifted = c.carLifted;
        // Armed in both cases, so that what keeps him from rolling is the air or the car and not
        // an unarmed flag.
        Constants::onceroll = true;
        f.hud->RollPressed();
        r.steps(3);
        // Let go before he has landed. The check after settling then shows that a refused press is
        // not saved up and carried out on the ground.
        f.hud->Rollrelease();
        EXPECT_FALSE(r.tpc->rolling());
        ASSERT_TRUE(r.settleOnGround());
        r.steps(10);
        EXPECT_EQ(rollTriggers(f), 0);
        EXPECT_EQ(r.anim->currentStateName(), "Grounded");
        // A static that outlives this fixture, so it is put back for whatever runs next; the
        // fixture's constructor clears it as well.
        Hudscript::carIsLifted = false;
    }
}

TEST(ThirdPersonCharacter, RootMotionScaledByTheSpeedMultiplierMovesTheBody) {
    struct Case {
        float moveMultiplier;
        float animMultiplier;
    };
    float baseline = 0;
    // The case with both multipliers at 1 has to come first: it sets the baseline that the other
    // is divided by.
    for (const Case& c : {Case{1.0f, 1.0f}, Case{1.15f, 1.3f}}) {
        SCOPED_TRACE(c.moveMultiplier);
        Fixture f;
        plainGround(f);
        HeroRig r(f);
        r.tpc->m_MoveSpeedMultiplier = c.moveMultiplier;
        r.tpc->m_AnimSpeedMultiplier = c.animMultiplier;
        ASSERT_TRUE(r.settleOnGround());
        EXPECT_FLOAT_EQ(r.anim->speed(), 1.0f) << "standing still plays at normal speed";
        const Vec3 start = r.hero->transform().position();
        r.input.setScriptAxis("Vertical", 1);
        r.steps(100);
        EXPECT_FLOAT_EQ(r.anim->speed(), c.animMultiplier);
        const float travelled = distance(r.hero->transform().position(), start);
        EXPECT_NEAR(r.hero->transform().position().x, start.x, 1e-3f) << "straight ahead";
        if (baseline == 0) {
            baseline = travelled;
            EXPECT_GT(travelled, 3.0f);
        } else {
            // The same animation time covers more ground at the higher multiplier.
            EXPECT_NEAR(travelled / baseline, c.moveMultiplier * c.animMultiplier, 0.02f);
        }
    }
}

TEST(ThirdPersonCharacter, AnimationEventsSwitchTheLimbVolumesByName) {
    struct Case {
        const char* method;
        bool startOn;
        std::array<bool, 4> expect;  // L_Arm, R_Arm, L_Leg, R_Leg
    };
    // Each case starts with all four volumes in the state opposite to what the event sets, so a
    // wrong limb switched along with the right one shows up as well as one that was missed.
    const Case cases[] = {
        {"L_Arm_collider_enable", false, {true, false, false, false}},
        {"R_Arm_collider_enable", false, {false, true, false, false}},
        {"L_Kick_collider_enable", false, {false, false, true, false}},
        {"R_Kick_collider_enable", false, {false, false, false, true}},
        {"L_Arm_collider_disable", true, {false, true, true, true}},
        {"R_Arm_collider_disable", true, {true, false, true, true}},
        {"L_Kick_collider_disable", true, {true, true, false, true}},
        {"R_Kick_collider_disable", true, {true, true, true, false}},
        {"All_collider_disable", true, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Fixture f;
        HeroRig r(f);
        // Listed in the order of the expect array, which the loop below relies on when it compares
        // by index.
        const std::array<Ref<GameObject>, 4> limbs{r.tpc->L_Arm, r.tpc->R_Arm, r.tpc->L_Leg, r.tpc->R_Leg};
        for (auto& l : limbs) l->getComponent<BoxCollider>()->setEnabled(c.startOn);
        // The method is called directly, without running a frame, so nothing else gets to switch a
        // volume in between. The result of 1 means that exactly one receiver had a method of that
        // name.
        EXPECT_EQ(f.world.callOnAll(*r.hero, c.method), 1);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(limbs[i]->getComponent<BoxCollider>()->enabled(), c.expect[i]) << limbs[i]->name();
            EXPECT_TRUE(limbs[i]->activeSelf()) << "the limb object itself stays active";
        }
    }
}

TEST(ThirdPersonCharacter, SpecialAttackEventsSwitchTheWholeVolumeObjectAndTheRollEventClearsTheFlag) {
    Fixture f;
    HeroRig r(f);
    EXPECT_EQ(f.world.callOnAll(*r.hero, "SpecialAttackAnimationEvent"), 1);
    EXPECT_TRUE(r.slam->activeSelf());
    EXPECT_EQ(f.world.callOnAll(*r.hero, "SpecialAttackOff"), 1);
    EXPECT_FALSE(r.slam->activeSelf());
    // Set first, because the flag might already be false and the event's effect would then go
    // unseen.
    Constants::onceroll = true;
    EXPECT_EQ(f.world.callOnAll(*r.hero, "oncerollfalse"), 1);
    EXPECT_FALSE(Constants::onceroll);
}
