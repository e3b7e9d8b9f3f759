// Traffic cars: following a loop of waypoints, the reference point they steer
// by, and the pause flag that every car shares.
#include "../combat/FightFixture.h"

using namespace fight;

namespace {

void placeCar(NavMeshMovementTraffic& car, Vec3 at) { car.transform().setPosition(at); }

}  // namespace

TEST(NavMeshMovementTraffic, SwitchesWaypointOnlyWhenStrictlyCloserThanTheSwitchDistance) {
    struct Case {
        const char* name;
        Vec3 car;
        int point;
    };
    // The waypoint is at (5, 0, 0) and the switch distance is 5. The first and last cars are
    // exactly 5 away and keep their waypoint; the others, 4.99 and 4.9 away, move on.
    const Case cases[] = {
        {"exactly at the switch distance", {0, 0, 0}, 0},
        {"just inside it", {0.01f, 0, 0}, 1},
        {"the distance counts the height", {5, 4.9f, 0}, 1},
        {"too high above it", {5, 5, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        NavMeshMovementTraffic& car = f.trafficCar("Car", c.car);
        car.targertArray = {f.waypoint("W0", {5, 0, 0}).ref(), f.waypoint("W1", {40, 0, 0}).ref()};
        f.frames(1);
        EXPECT_EQ(car.currentPoint(), c.point);
    }
}

TEST(NavMeshMovementTraffic, GoesRoundTheLoopAndBackToTheFirstWaypoint) {
    Fixture f;
    NavMeshMovementTraffic& car = f.trafficCar("Car", {0, 0, 0});
    GameObject& w0 = f.waypoint("W0", {20, 0, 0});
    GameObject& w1 = f.waypoint("W1", {20, 0, 20});
    car.targertArray = {w0.ref(), w1.ref()};
    f.frames(1);
    EXPECT_EQ(car.currentPoint(), 0);
    EXPECT_TRUE(near(car.referencePoint()->transform().position(), w0.transform().position()));
    // The car is moved by hand to 2 from W0, inside the switch distance, so the test does not
    // depend on how fast the agent drives.
    placeCar(car, {18, 0, 0});
    f.frames(1);
    EXPECT_EQ(car.currentPoint(), 1);
    // The index has already changed; this further frame gives the reference point time to be put
    // on W1.
    f.frames(1);
    EXPECT_TRUE(near(car.referencePoint()->transform().position(), w1.transform().position()));
    // The car is now 3 from W1, the last entry, so the index goes from 1 back to 0 instead of
    // running past the list.
    placeCar(car, {20, 0, 17});
    f.frames(1);
    EXPECT_EQ(car.currentPoint(), 0) << "after the last waypoint, the first again";
}

TEST(NavMeshMovementTraffic, AOneWaypointLoopWrapsInTheSameFrame) {
    Fixture f;
    NavMeshMovementTraffic& car = f.trafficCar("Car", {0, 0, 0});
    // The waypoint is 2 away, within the switch distance, so the car has reached it in every
    // frame. An index that wrapped a frame late would read 1 here, past the end of a list of one.
    GameObject& only = f.waypoint("W0", {2, 0, 0});
    car.targertArray = {only.ref()};
    for (int i = 0; i < 5; ++i) {
        f.frames(1);
        EXPECT_EQ(car.currentPoint(), 0);
        EXPECT_TRUE(near(car.referencePoint()->transform().position(), only.transform().position()));
    }
}

TEST(NavMeshMovementTraffic, WaypointsFromTheContainerFollowItsChildOrderAndReplaceTheList) {
    Fixture f;
    GameObject& loop = f.world.createObject("Loop");
    // The names run C, A, B in child order, so sorting by name would give a different list and
    // fail the checks below.
    GameObject& a = f.waypoint("C", {30, 0, 0}, &loop);
    GameObject& b = f.waypoint("A", {0, 0, 30}, &loop);
    GameObject& c = f.waypoint("B", {-30, 0, 0}, &loop);
    GameObject& stray = f.waypoint("Stray", {0, 0, -30});
    NavMeshMovementTraffic& car = f.trafficCar("Car", {0, 0, 0});
    car.MovingPoints = loop.ref();
    // This entry is there to be thrown away: the container's three children must replace it, not
    // be added after it.
    car.targertArray = {stray.ref()};
    f.frames(1);
    ASSERT_EQ(car.targertArray.size(), 3u);
    EXPECT_EQ(car.targertArray[0].get(), &a);
    EXPECT_EQ(car.targertArray[1].get(), &b);
    EXPECT_EQ(car.targertArray[2].get(), &c);
}

TEST(NavMeshMovementTraffic, TheReferencePointIsANewChildOfTheCar) {
    Fixture f;
    NavMeshMovementTraffic& car = f.trafficCar("Car", {7, 0, -3}, 45);
    car.targertArray = {f.waypoint("W0", {50, 0, 0}).ref()};
    f.frames(1);
    ASSERT_NE(car.referencePoint(), nullptr);
    EXPECT_EQ(car.referencePoint()->name(), "ReferenceMovingPoint");
    EXPECT_EQ(car.referencePoint()->parent(), &car.gameObject());
    EXPECT_EQ(car.gameObject().findChild("ReferenceMovingPoint"), car.referencePoint());
    // canMove belongs to the class, not to one car, so a value left false by an earlier test would
    // show here if the set-up did not set it.
    EXPECT_TRUE(NavMeshMovementTraffic::canMove) << "every car's set-up lets the traffic move";
}

TEST(NavMeshMovementTraffic, PausingOneCarStopsItsAgentAndFreezesEveryCarsWaypointPush) {
    Fixture f;
    NavMeshMovementTraffic& a = f.trafficCar("CarA", {0, 0, 0});
    NavMeshMovementTraffic& b = f.trafficCar("CarB", {0, 0, 50});
    GameObject& aPoint = f.waypoint("WA", {20, 0, 0});
    GameObject& b0 = f.waypoint("WB0", {20, 0, 50});
    GameObject& b1 = f.waypoint("WB1", {20, 0, 80});
    a.targertArray = {aPoint.ref()};
    b.targertArray = {b0.ref(), b1.ref()};
    f.frames(1);
    ASSERT_TRUE(NavMeshMovementTraffic::canMove);

    // Pausing does two things of different reach: it clears the flag shared by all cars, and it
    // stops the agent of this car alone.
    a.PauseMovement();
    EXPECT_FALSE(NavMeshMovementTraffic::canMove);
    EXPECT_TRUE(a.gameObject().getComponent<NavMeshAgent>()->isStopped());
    EXPECT_FALSE(b.gameObject().getComponent<NavMeshAgent>()->isStopped());

    // B still counts its waypoints, but its reference point rides with it
    // instead of being put on the next waypoint.
    placeCar(b, {17, 0, 50});
    f.frames(1);
    EXPECT_EQ(b.currentPoint(), 1);
    // The reference point is a child of the car. It was put on WB0 at (20, 0, 50) while B stood at
    // (0, 0, 50), an offset of 20 along x, so moving B to x = 17 carries it to 37.
    EXPECT_TRUE(near(b.referencePoint()->transform().position(), {37, 0, 50}));
    f.frames(1);
    EXPECT_TRUE(near(b.referencePoint()->transform().position(), {37, 0, 50}));

    // Resuming B sets the shared flag again although A cleared it, so waypoint pushes restart for
    // every car while A's own agent stays stopped.
    b.ResumeMovement();
    EXPECT_TRUE(NavMeshMovementTraffic::canMove);
    EXPECT_TRUE(a.gameObject().getComponent<NavMeshAgent>()->isStopped()) << "only the resumed car's agent goes";
    f.frames(1);
    EXPECT_TRUE(near(b.referencePoint()->transform().position(), b1.transform().position()));
}

TEST(NavMeshMovementTraffic, ACarWithoutWaypointsSaysSoOnceAndStaysPut) {
    Fixture f;
    GameObject& emptyLoop = f.world.createObject("EmptyLoop");
    NavMeshMovementTraffic& car = f.trafficCar("Car", {0, 0, 0});
    car.MovingPoints = emptyLoop.ref();
    f.frames(10);
    int reports = 0;
    // A report counts if it is an error, mentions the missing waypoints and names this car in
    // quotes. Ten frames should leave one such line, not ten.
    for (const auto& [level, text] : f.world.log().recent())
        if (level == LogLevel::Error && text.find("no waypoints") != std::string::npos &&
            text.find("\"Car\"") != std::string::npos)
            ++reports;
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(car.currentPoint(), 0);
}

TEST(NavMeshMovementTraffic, ACarStartsTowardTheWaypointAheadOfItOnItsLoop) {
    // A square loop W0 (0,0) → W1 (40,0) → W2 (40,40) → W3 (0,40) → W0.
    struct Case {
        const char* name;
        Vec3 car;
        int point;
    };
    // The car picks the stretch it stands on and heads for its end, which need not be the nearest
    // waypoint: at (15, 0, 0) W0 is 15 away and W1 25, yet W1 is chosen. All the cars are more
    // than 5 from any waypoint, so no switch in the first frame blurs the result.
    const Case cases[] = {
        {"on the stretch from W0 to W1", {15, 0, 0}, 1},
        {"on the stretch from W1 to W2", {40, 0, 25}, 2},
        {"on the stretch from W2 to W3", {10, 0, 40}, 3},
        {"on the closing stretch from W3 to W0", {0, 0, 30}, 0},
        {"a little off the road beside W1 to W2", {42, 0, 8}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        NavMeshMovementTraffic& car = f.trafficCar("Car", c.car);
        car.targertArray = {f.waypoint("W0", {0, 0, 0}).ref(), f.waypoint("W1", {40, 0, 0}).ref(),
                            f.waypoint("W2", {40, 0, 40}).ref(), f.waypoint("W3", {0, 0, 40}).ref()};
        f.frames(1);
        EXPECT_EQ(car.currentPoint(), c.point);
    }
}

TEST(NavMeshMovementTraffic, ACarStopsForTheHeroInItsWayAndDrivesOnOnceHeIsClear) {
    // The car at the origin faces +z; the hero's place relative to it.
    struct Case {
        const char* name;
        Vec3 hero;
        bool stops;
    };
    // Together the cases bracket the stretch of road watched: 6 ahead is inside and 12 is not, 2
    // to the side is inside and 4 is not, and nothing behind the car counts.
    const Case cases[] = {
        {"just ahead of the bonnet", {0, 0, 3}, true},
        {"a few metres ahead", {0, 0, 6}, true},
        {"ahead, by the wing mirror", {2, 0, 4}, true},
        {"far ahead", {0, 0, 12}, false},
        {"on the pavement beside it", {4, 0, 3}, false},
        {"behind it", {0, 0, -4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        NavMeshMovementTraffic& car = f.trafficCar("Car", {0, 0, 0});
        car.targertArray = {f.waypoint("W0", {0, 0, 60}).ref(), f.waypoint("W1", {0, 0, -60}).ref()};
        GameObject& hero = f.world.createObject("Hero");
        hero.setTag("Player");
        hero.transform().setPosition(c.hero);
        f.frames(1);
        NavMeshAgent& agent = *car.gameObject().getComponent<NavMeshAgent>();
        EXPECT_EQ(agent.isStopped(), c.stops);
        EXPECT_EQ(car.brakingForHero(), c.stops);
        // This is 8 to the side and level with the car, outside the lane, so the next frame must
        // release the brake without any call to ResumeMovement.
        hero.transform().setPosition({8, 0, 0});
        f.frames(1);
        EXPECT_FALSE(agent.isStopped()) << "he has stepped aside";
    }
}

TEST(NavMeshMovementTraffic, TheStretchOfRoadTurnsAndScalesWithTheCarAndStandsUpWithIt) {
    // The hero is in the way by the car's own axes and size, however far he
    // stands from it on the ground.
    struct Case {
        const char* name;
        Vec3 euler;  // degrees
        Vec3 scale;
        Vec3 hero;
        bool stops;
    };
    // Distances are measured in the car's own units. At double length a hero 11 ahead counts as
    // 5.5, at double width 4.5 to the side counts as 2.25, and at half length 4 ahead counts as 8,
    // which is too far. Height along the car's own up axis is ignored: rolled by 90 degrees, that
    // axis points to -x, so the hero at x = -30 still blocks the way.
    const Case cases[] = {
        {"turned to face +x, hero ahead", {0, 90, 0}, {1, 1, 1}, {5, 0, 0}, true},
        {"turned to face +x, hero where its front was", {0, 90, 0}, {1, 1, 1}, {0, 0, 5}, false},
        {"twice as long, hero past a plain car's gap", {0, 0, 0}, {1, 1, 2}, {0, 0, 11}, true},
        {"twice as wide, hero past a plain car's lane", {0, 0, 0}, {2, 1, 1}, {4.5f, 0, 6}, true},
        {"half as long, hero inside a plain car's gap", {0, 0, 0}, {1, 1, 0.5f}, {0, 0, 4}, false},
        {"hero high above the road ahead", {0, 0, 0}, {1, 1, 1}, {0, 30, 3}, true},
        {"on its side, hero far off level with its roof", {0, 0, 90}, {1, 1, 1}, {-30, 0, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        NavMeshMovementTraffic& car = f.trafficCar("Car", {0, 0, 0});
        car.transform().setEulerAngles(c.euler);
        car.transform().setLocalScale(c.scale);
        car.targertArray = {f.waypoint("W0", {0, 0, 60}).ref()};
        GameObject& hero = f.world.createObject("Hero");
        hero.setTag("Player");
        hero.transform().setPosition(c.hero);
        // Turn, scale and the hero's place are all set before this first frame, so one update
        // decides the result.
        f.frames(1);
        EXPECT_EQ(car.brakingForHero(), c.stops);
    }
}

TEST(NavMeshMovementTraffic, ACarPausedWhileWaitingForTheHeroStaysPausedWhenHeLeaves) {
    Fixture f;
    NavMeshMovementTraffic& car = f.trafficCar("Car", {0, 0, 0});
    car.targertArray = {f.waypoint("W0", {0, 0, 60}).ref()};
    GameObject& hero = f.world.createObject("Hero");
    hero.setTag("Player");
    hero.transform().setPosition({0, 0, 4});
    f.frames(1);
    // The agent is already stopped because the hero is 4 ahead, so the car now has two reasons to
    // stand still. Only the braking ends when he leaves.
    car.PauseMovement();
    hero.transform().setPosition({8, 0, 0});
    // The first frame can end the braking and the second shows that the agent does not start
    // afterwards. A release that simply restarted the agent would undo the pause.
    f.frames(2);
    EXPECT_TRUE(car.gameObject().getComponent<NavMeshAgent>()->isStopped());
}
