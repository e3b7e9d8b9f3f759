// Timed self-removal: LifeTime seconds of game time after the component first
// runs, the object goes with its children; a pause stretches the wait.
#include "game/effects/EffectsWorld.h"
#include "game/effects/TimeToLive.h"

using namespace effects;

namespace {

class Expiring : public EffectsWorld {
protected:
    cb::Ref<cb::GameObject> effect, piece;
    TimeToLive& spawn(float lifeTime) {
        cb::GameObject& o = world.createObject("BloodSplash");
        piece = world.createObject("Drop0", &o).ref();
        effect = o.ref();
        TimeToLive& ttl = add<TimeToLive>(o);
        ttl.LifeTime = lifeTime;
        return ttl;
    }
};

struct LifeCase {
    float lifeTime;
    int lastFrame;  // the last frame, counted from the one that starts it, it is still there
};

class Lifetimes : public Expiring, public ::testing::WithParamInterface<LifeCase> {};

TEST_P(Lifetimes, GoesWithItsChildrenLifeTimeAfterItStarts) {
    frames(7);  // created mid-run: the wait counts from its own start
    spawn(GetParam().lifeTime);
    frames(GetParam().lastFrame);
    EXPECT_TRUE(effect) << "still there after " << GetParam().lastFrame << " frames";
    frame();
    EXPECT_FALSE(effect);
    EXPECT_FALSE(piece);
}

// Started in the first frame after creation; due LifeTime later.
INSTANTIATE_TEST_SUITE_P(Times, Lifetimes,
                         ::testing::Values(LifeCase{1.0f, 60}, LifeCase{0.5f, 30}, LifeCase{6.0f, 360},
                                           LifeCase{0.0f, 1}));

TEST_F(Expiring, PauseHoldsTheWait) {
    spawn(1.0f);
    frames(30);
    world.setTimeScale(0);
    frames(500);
    EXPECT_TRUE(effect);
    world.setTimeScale(1);
    frames(30);
    EXPECT_TRUE(effect);
    frame();
    EXPECT_FALSE(effect);
}

TEST_F(Expiring, DestroyGOIsCallableByNameAndRemovesAtOnceAtTheFrameEnd) {
    spawn(100.0f);
    frame();
    std::string error;
    ASSERT_TRUE(world.call(*effect, "TimeToLive", "DestroyGO", {}, &error)) << error;
    frame();
    EXPECT_FALSE(effect);
    EXPECT_TRUE(errors.empty());
}

}  // namespace
