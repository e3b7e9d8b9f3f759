// Navigation agents: reaching destinations around buildings, stopping,
// snapping onto the mesh, enabling and disabling, time scale 0.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Registry.h"
#include "engine/nav/NavTestScene.h"

using namespace cb;
using namespace navtest;

namespace {

// Drives NavMeshAgents over a small baked map and checks where their objects end up and what they
// report about path, speed and destination. Most tests build a Scene, place an agent, give it a
// destination and run frames, with a callback measuring after each one. A destination is planned
// during a later step, so movement and path are checked only after frames have run. arrived() is
// the shared end condition: it ignores height and also demands near-zero velocity, so an agent
// merely passing the target does not count.
bool arrived(const NavMeshAgent& a, Vec3 target, float within = 0.05f) {
    return planar(a.transform().position(), target) < within && a.velocity().length() < 1e-4f;
}

}  // namespace

TEST(Agent, GoesAroundABuildingNeverThroughIt) {
    Scene s;
    NavMeshAgent& a = s.agent("runner", {-15, 0, 0.5f});
    // Start and goal lie on opposite sides of the building, and the straight line between them
    // runs right through it.
    const Vec3 goal{15, 0, -0.5f};
    ASSERT_TRUE(a.isOnNavMesh());
    ASSERT_TRUE(a.setDestination(goal));

    float widest = 0, pathLength = 0;
    Vec3 last = a.transform().position();
    // Set with |= in the callback, so one frame inside is enough and later frames outside cannot
    // clear it.
    bool wentInside = false;
    double took = s.runUntil(30, [&] { return arrived(a, goal); }, [&] {
        Vec3 p = a.transform().position();
        wentInside |= insideBuilding(p);
        widest = std::max(widest, std::fabs(p.z));
        // Adds up the distance covered frame by frame. The checks on time below use this real
        // length, not the straight line.
        pathLength += distance(p, last);
        last = p;
        EXPECT_NEAR(p.y, 0, 0.25f) << "the agent walks on the ground";
    });

    ASSERT_GT(took, 0) << "did not arrive; stopped at " << showVec3(a.transform().position());
    EXPECT_FALSE(wentInside);
    EXPECT_GT(widest, kBuildingHalf) << "the way round passes beside the building";
    // The straight line is about 30.02 m. Going round a corner is clearly longer: by way of z = 5
    // at x = -5 and x = 5 it comes to over 32 m.
    EXPECT_GT(pathLength, 30.5f);
    EXPECT_GE(took, pathLength / a.speed) << "never faster than its speed";
    // The length divided by the speed is the least time possible. Three seconds are allowed on top
    // for speeding up, turning and braking.
    EXPECT_LT(took, pathLength / a.speed + 3) << "no dawdling either";
    EXPECT_NEAR(a.remainingDistance(), 0, 0.05f);
    EXPECT_TRUE(a.hasPath()) << "an agent that arrived keeps its path";
}

TEST(Agent, ReportsItsPathWhileMoving) {
    Scene s;
    NavMeshAgent& a = s.agent("runner", {-15, 0, 0});
    EXPECT_FALSE(a.hasPath());
    EXPECT_EQ(a.remainingDistance(), 0) << "no destination, nothing remains";
    // With no destination set, the agent gives its own position in place of one.
    EXPECT_EQ(a.destination(), a.transform().position());
    a.setDestination({15, 0, 0});
    EXPECT_TRUE(a.pathPending()) << "planned in the next crowd update";
    s.run(0.5);
    EXPECT_TRUE(a.hasPath());
    EXPECT_FALSE(a.pathPending());
    float first = a.remainingDistance();
    // In half a second at 3.5 m/s the agent covers at most 1.75 m, so at least 28 m of a route
    // longer than 30 m must remain.
    EXPECT_GT(first, 30 - 2) << "the way round is longer than the straight 30 m, less what was walked";
    s.run(1);
    EXPECT_LT(a.remainingDistance(), first - 3) << "a second at 3.5 m/s";
    EXPECT_GT(a.velocity().length(), 3.0f);
    EXPECT_LE(a.velocity().length(), a.speed + 1e-3f);
}

TEST(Agent, StopHaltsAtOnceAndKeepsThePathResumeContinuesIt) {
    Scene s;
    NavMeshAgent& a = s.agent("runner", {-15, 0, 0});
    const Vec3 goal{15, 0, 0};
    a.setDestination(goal);
    s.run(2);
    a.stop();
    EXPECT_TRUE(a.isStopped());
    // Read with no step in between, so stop() itself must clear the velocity, not the next crowd
    // update.
    EXPECT_EQ(a.velocity().length(), 0) << "halts at once";
    Vec3 halted = a.transform().position();
    float remaining = a.remainingDistance();
    // Compared in every frame, so a drift that later corrected itself would still be caught.
    s.run(2, [&] { EXPECT_LT(distance(a.transform().position(), halted), 1e-3f); });
    EXPECT_TRUE(a.hasPath());
    EXPECT_NEAR(a.remainingDistance(), remaining, 1e-3f);
    // Only x and z are compared with the goal. The height is taken from the destination itself,
    // because it was moved onto the mesh.
    EXPECT_EQ(a.destination(), Vec3(goal.x, a.destination().y, goal.z));

    a.resume();
    EXPECT_FALSE(a.isStopped());
    EXPECT_GT(s.runUntil(20, [&] { return arrived(a, goal); }), 0);
}

TEST(Agent, HaltsWithinStoppingDistanceAndStaysThere) {
    struct Case {
        float stoppingDistance;
        bool autoBraking;
    };
    // Both distances are tried with and without braking, since an agent that does not slow down
    // reaches the stopping point at full speed and must still halt there.
    const Case cases[] = {{0, true}, {0, false}, {2.5f, true}, {2.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("stoppingDistance " + std::to_string(c.stoppingDistance) +
                     (c.autoBraking ? " braking" : " not braking"));
        Scene s;
        // The line z = 12 passes well clear of the building, whose side is at z = 5, so the walk
        // is a straight 40 m.
        NavMeshAgent& a = s.agent("runner", {-20, 0, 12});
        a.stoppingDistance = c.stoppingDistance;
        a.autoBraking = c.autoBraking;
        const Vec3 goal{20, 0, 12};
        a.setDestination(goal);
        // An agent that has not set off yet has zero velocity too. Asking for less than the full
        // 40 m to remain keeps the wait from ending at the start.
        double took = s.runUntil(30, [&] { return a.velocity().length() == 0 && a.remainingDistance() < 40; });
        ASSERT_GT(took, 0);
        float gap = planar(a.transform().position(), goal);
        EXPECT_LE(gap, c.stoppingDistance + 0.05f);
        // Guards against walking on past the stopping distance: with 2.5 the gap must lie between
        // 2.2 and 2.55 m.
        EXPECT_GE(gap, c.stoppingDistance - 0.3f) << "stops at the stopping distance, not beyond";
        Vec3 halted = a.transform().position();
        s.run(2);
        EXPECT_LT(distance(a.transform().position(), halted), 1e-3f) << "stays put";
        EXPECT_FALSE(a.isStopped()) << "arriving is not being stopped";
    }
}

TEST(Agent, WithoutAutoBrakingKeepsItsSpeedUntilTheEnd) {
    Scene s;
    NavMeshAgent& braking = s.agent("braking", {-20, 0, 12});
    // The two walk on opposite sides of the building, 24 m apart, so they can share one run
    // without getting in each other's way.
    NavMeshAgent& coasting = s.agent("coasting", {-20, 0, -12});
    coasting.autoBraking = false;
    braking.setDestination({20, 0, 12});
    coasting.setDestination({20, 0, -12});
    // Starts above any speed reached here, so the first sample in the window replaces it.
    float brakingSlowest = 99, coastingSlowest = 99;
    s.run(15, [&] {
        // The last half metre before the end.
        float bGap = 20 - braking.transform().position().x, cGap = 20 - coasting.transform().position().x;
        // The window ends 0.1 m before the goal, because the last few centimetres hold the halt
        // itself, where even the coasting agent loses its speed.
        if (bGap < 0.5f && bGap > 0.1f) brakingSlowest = std::min(brakingSlowest, braking.velocity().length());
        if (cGap < 0.5f && cGap > 0.1f) coastingSlowest = std::min(coastingSlowest, coasting.velocity().length());
    });
    EXPECT_LT(brakingSlowest, 2.5f);
    EXPECT_GT(coastingSlowest, 3.0f);
    EXPECT_TRUE(arrived(braking, {20, 0, 12}));
    EXPECT_TRUE(arrived(coasting, {20, 0, -12}));
}

TEST(Agent, PlacedOffTheMeshSnapsToTheNearestPointOnIt) {
    struct Case {
        const char* where;
        Vec3 at;
        Vec3 expect;  // approximately
        // Applies to x and z. Where a wall or edge decides the place it is a little over one 0.3 m
        // cell, since the mesh border can fall anywhere within a cell. The expected 5.6 is 5 +
        // 0.6, and 29.4 is 30 - 0.6.
        float tolerance;
    };
    // The mesh keeps 0.6 m (two 0.3 m cells) clear of walls and edges.
    const Case cases[] = {
        {"above the ground", {-12, 3, 7}, {-12, 0, 7}, 0.05f},
        {"under the ground", {-12, -0.6f, 7}, {-12, 0, 7}, 0.05f},
        {"on the roof", {4, 10.2f, 0}, {5.6f, 0, 0}, 0.35f},
        {"inside the building", {0, 1, 4.5f}, {0, 0, 5.6f}, 0.35f},
        {"outside the map", {45, 0, -3}, {29.4f, 0, -3}, 0.35f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Scene s;
        // The position is set before the component is added, and no frame runs before the checks,
        // so the snapping must happen when the agent is enabled.
        NavMeshAgent& a = s.agent("placed", c.at);
        EXPECT_TRUE(a.isOnNavMesh());
        Vec3 p = a.transform().position();
        EXPECT_NEAR(p.x, c.expect.x, c.tolerance);
        EXPECT_NEAR(p.y, c.expect.y, 0.2f);
        EXPECT_NEAR(p.z, c.expect.z, c.tolerance);
        EXPECT_FALSE(insideBuilding(p));
    }
}

TEST(Agent, DestinationOffTheMeshLeadsToTheNearestReachablePoint) {
    struct Case {
        const char* where;
        Vec3 destination;
        Vec3 expect;
    };
    const Case cases[] = {
        {"on the roof", {3, 10, 0}, {5.6f, 0, 0}},
        {"outside the map", {100, 0, 10}, {29.4f, 0, 10}},
        {"high above the ground", {-20, 50, -20}, {-20, 0, -20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Scene s;
        NavMeshAgent& a = s.agent("runner", {15, 0, 15});
        // A point off the mesh is accepted, not refused: the call succeeds and the destination
        // becomes the nearest place on the mesh.
        ASSERT_TRUE(a.setDestination(c.destination));
        Vec3 d = a.destination();
        EXPECT_NEAR(d.x, c.expect.x, 0.35f);
        EXPECT_NEAR(d.y, c.expect.y, 0.2f);
        EXPECT_NEAR(d.z, c.expect.z, 0.35f);
        bool wentInside = false;
        // Arrival is measured against the moved destination d. The point asked for, such as one on
        // the roof, can never be reached.
        double took = s.runUntil(30, [&] { return arrived(a, d); },
                                 [&] { wentInside |= insideBuilding(a.transform().position()); });
        EXPECT_GT(took, 0) << "stopped at " << showVec3(a.transform().position());
        EXPECT_FALSE(wentInside);
    }
}

TEST(Agent, DisablingTakesItOffTheMeshAndEnablingPutsItBackWhereItsObjectIs) {
    Scene s;
    NavMeshAgent& a = s.agent("runner", {-15, 0, 0});
    NavMeshAgent& other = s.agent("other", {15, 0, 15});
    a.setDestination({15, 0, 0});
    other.setDestination({-15, 0, 15});
    s.run(1);
    // Both agents must be on the mesh first, or the lower count after disabling would prove
    // nothing.
    ASSERT_EQ(s.nav.agentCount(), 2u);

    a.setEnabled(false);
    EXPECT_EQ(s.nav.agentCount(), 1u);
    EXPECT_FALSE(a.isOnNavMesh());
    EXPECT_FALSE(a.hasPath());
    EXPECT_FALSE(a.setDestination({0, 0, 15})) << "a disabled agent takes no destination";
    Vec3 left = a.transform().position();
    Vec3 otherBefore = other.transform().position();
    s.run(1);
    // Exact equality is meant: the transform must not be written at all, not even with a value
    // close to the old one.
    EXPECT_EQ(a.transform().position(), left) << "nothing moves a disabled agent";
    EXPECT_GT(distance(other.transform().position(), otherBefore), 2) << "the other agent carries on";

    // Moved by code while disabled, then enabled above the ground.
    a.transform().setPosition({-10, 2, -20});
    a.setEnabled(true);
    EXPECT_EQ(s.nav.agentCount(), 2u);
    EXPECT_TRUE(a.isOnNavMesh());
    // The object was put 2 m above the ground, so coming down to height 0 shows that enabling
    // looks for the mesh again from the object's present place.
    EXPECT_LT(distance(a.transform().position(), {-10, 0, -20}), 0.05f);
    EXPECT_FALSE(a.hasPath()) << "the old path went with the disable";
    Vec3 placed = a.transform().position();
    s.run(0.5);
    EXPECT_EQ(a.transform().position(), placed) << "with no destination it stands";
    ASSERT_TRUE(a.setDestination({10, 0, -20}));
    EXPECT_GT(s.runUntil(15, [&] { return arrived(a, {10, 0, -20}); }), 0);
}

TEST(Agent, OnlyAnEnabledAgentIsInOthersWay) {
    // The run with the disabled agent is the control: the same walk without an obstacle has to be
    // straight, so a swerve in the other run is due to the standing agent.
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "standing agent enabled" : "standing agent disabled");
        Scene s;
        NavMeshAgent& standing = s.agent("standing", {0, 0, 15});
        standing.setEnabled(enabled);
        NavMeshAgent& walker = s.agent("walker", {-15, 0, 15});
        walker.setDestination({15, 0, 15});
        float swerve = 0;
        // The largest distance from the line z = 15 at any time. The walk takes about 8.6 s at 3.5
        // m/s, so 12 s leaves room for the detour and the halt.
        s.run(12, [&] { swerve = std::max(swerve, std::fabs(walker.transform().position().z - 15)); });
        if (enabled) EXPECT_GT(swerve, 0.5f) << "walks round the other agent";
        else EXPECT_LT(swerve, 0.05f) << "walks straight through where it stands";
        EXPECT_TRUE(arrived(walker, {15, 0, 15}));
    }
}

TEST(Agent, DestroyingTheObjectTakesTheAgentOffTheMesh) {
    Scene s;
    NavMeshAgent& a = s.agent("doomed", {-15, 0, 0});
    NavMeshAgent& b = s.agent("kept", {15, 0, 15});
    a.setDestination({15, 0, 0});
    b.setDestination({-15, 0, 15});
    s.run(0.5);
    s.world.destroy(a.gameObject());
    // Frames run between destroying the object and counting, so the removal has time to take
    // effect.
    s.run(0.5);
    EXPECT_EQ(s.nav.agentCount(), 1u);
    EXPECT_GT(s.runUntil(20, [&] { return arrived(b, {-15, 0, 15}); }), 0);
    // The freed crowd slot takes a new agent.
    NavMeshAgent& c = s.agent("new", {-15, 0, -15});
    EXPECT_TRUE(c.isOnNavMesh());
    // The kept agent and the new one. The destroyed agent must not be counted again when its place
    // is reused.
    EXPECT_EQ(s.nav.agentCount(), 2u);
}

TEST(Agent, TimeScaleZeroStandsEveryAgentStill) {
    Scene s;
    NavMeshAgent& a = s.agent("runner", {-15, 0, 0});
    a.setDestination({15, 0, 0});
    s.run(1);
    s.world.setTimeScale(0);
    a.setDestination({15, 0, 20});  // taken, but not acted on while paused
    // Two agents on top of each other would push apart if anything ran.
    NavMeshAgent& b = s.agent("pushed", {-20, 0, -20});
    NavMeshAgent& c = s.agent("pusher", {-20, 0, -20.2f});
    // Taken after both new agents have been added, so any snapping onto the mesh is already part
    // of the positions to be kept.
    Vec3 pa = a.transform().position(), pb = b.transform().position(), pc = c.transform().position();
    // The destination given during the pause lies in another direction, so turning toward it would
    // show up here even if the agent did not walk.
    Quat ra = a.transform().rotation();
    s.run(2);
    EXPECT_EQ(a.transform().position(), pa);
    EXPECT_EQ(a.transform().rotation(), ra);
    EXPECT_EQ(b.transform().position(), pb);
    EXPECT_EQ(c.transform().position(), pc);

    s.world.setTimeScale(1);
    s.run(0.5);
    EXPECT_GT(distance(a.transform().position(), pa), 1);
    // They were placed 0.2 m apart, so more than 0.3 m shows the crowd at work again once time
    // runs.
    EXPECT_GT(distance(b.transform().position(), c.transform().position()), 0.3f) << "pushed apart again";
}

TEST(Agent, EnabledBeforeTheBakeItAttachesOnceTheMeshExists) {
    // The tag picks the constructor that adds no geometry and bakes nothing.
    Scene s{Scene::Empty{}};
    NavMeshAgent& a = s.agent("early", {-15, 1, 0});
    EXPECT_FALSE(a.isOnNavMesh()) << "nothing to stand on yet";
    EXPECT_FALSE(a.setDestination({15, 0, 0})) << "kept, but not yet planned";
    // The false above means that no path could be asked for yet. The request itself is remembered,
    // and the end of the test relies on it.
    EXPECT_TRUE(a.hasDestination());
    s.run(0.5);
    EXPECT_EQ(a.transform().position(), Vec3(-15, 1, 0)) << "an agent off any mesh leaves its object alone";

    s.buildMap();
    ASSERT_TRUE(s.nav.bake());
    // No frame runs after the bake, so baking itself must attach the agents that were waiting for
    // a mesh.
    EXPECT_TRUE(a.isOnNavMesh());
    EXPECT_NEAR(a.transform().position().y, 0, 0.05f);
    EXPECT_GT(s.runUntil(20, [&] { return arrived(a, {15, 0, 0}); }), 0) << "the kept destination is followed";
}

TEST(Agent, TurnsTowardItsMotionAtItsAngularSpeed) {
    Scene s;
    NavMeshAgent& a = s.agent("turner", {-15, 0, 15});
    NavMeshAgent& fixed = s.agent("fixed", {-15, 0, -15});
    fixed.updateRotation = false;
    a.angularSpeed = 90;
    // Facing +z, sent along +x: a quarter turn at 90 deg/s takes a second.
    a.setDestination({15, 0, 15});
    fixed.setDestination({15, 0, -15});
    auto yaw = [](const NavMeshAgent& x) {
        Vec3 f = x.transform().forward();
        // Taking x before z measures the angle from +z: facing +z gives 0 degrees and facing +x
        // gives 90.
        return std::atan2(f.x, f.z) * kRad2Deg;
    };
    float previous = yaw(a), largestStep = 0;
    s.run(0.5, [&] {
        largestStep = std::max(largestStep, std::fabs(yaw(a) - previous));
        previous = yaw(a);
    });
    // 90 degrees a second at 60 frames a second is 1.5 degrees a frame. The small extra covers
    // rounding.
    EXPECT_LE(largestStep, 90 * kFrame + 1e-3);
    // Half a second at full rate turns 45 degrees at most. The lower bound leaves time for the
    // agent to start moving, as it turns toward its motion.
    EXPECT_GT(yaw(a), 20);
    EXPECT_LT(yaw(a), 50) << "still turning after half a second";
    s.run(1.5);
    EXPECT_NEAR(yaw(a), 90, 1);
    // Exactly unturned although it walked along +x, so with updateRotation off the rotation is not
    // written.
    EXPECT_EQ(fixed.transform().rotation(), Quat::identity());
}

// An agent whose heading has settled keeps it while only its speed changes,
// and turns back at its angular speed when its parent turns under it.
TEST(Agent, SettledHeadingFollowsSpeedChangesAndTurnedParents) {
    struct Case {
        const char* what;
        float speedAfter;
        // Degrees about the up axis, applied to the parent while the agent walks. 0 leaves the
        // parent alone.
        float parentTurn;
    };
    const Case cases[] = {{"slower", 1.5f, 0}, {"faster", 5, 0}, {"parent turned", 3.5f, 45}, {"parent turned back", 3.5f, -60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        GameObject& holder = s.world.createObject("holder");
        NavMeshAgent& a = s.agent("walker", {-15, 0, 15});
        a.gameObject().setParent(&holder, true);
        a.angularSpeed = 90;
        a.speed = 3.5f;
        a.setDestination({15, 0, 15});
        auto yaw = [&] {
            Vec3 f = a.transform().forward();
            return std::atan2(f.x, f.z) * kRad2Deg;
        };
        // The quarter turn needs about one second at 90 degrees a second, so after 2.5 s the
        // heading has settled.
        s.run(2.5);
        ASSERT_NEAR(yaw(), 90, 0.5f) << "walking along +x";
        const Quat settled = a.transform().rotation();
        a.speed = c.speedAfter;
        if (c.parentTurn != 0) holder.transform().setRotation(Quat::angleAxis(c.parentTurn, Vec3::up()));
        // Read after the parent was turned, so the jump the parent causes is not counted as a step
        // of the agent's own turning.
        float previous = yaw(), largestStep = 0;
        s.run(1.5, [&] {
            // The remainder takes the short way round: from 179 to -179 degrees the plain
            // difference is -358, but the turn is only 2.
            largestStep = std::max(largestStep, std::fabs(std::remainder(yaw() - previous, 360.f)));
            previous = yaw();
        });
        // Turning the holder carried the agent round it: it heads where it walks.
        const Vec3 v = a.velocity();
        // The heading below is worked out from the velocity, and the direction of a velocity near
        // zero would mean nothing.
        ASSERT_GT(planar(v, {}), 1) << "still walking";
        EXPECT_NEAR(yaw(), std::atan2(v.x, v.z) * kRad2Deg, 0.5f);
        EXPECT_LE(largestStep, 90 * kFrame + 1e-3);
        if (c.parentTurn == 0) {
            // Compared exactly with the settled rotation, so even a tiny rewrite caused by the
            // change of speed would fail.
            EXPECT_EQ(a.transform().rotation(), settled) << "a new speed alone turns nothing";
        }
    }
}

TEST(Agent, MovingTheObjectFromCodePutsTheAgentThereAndKeepsItsDestination) {
    Scene s;
    NavMeshAgent& a = s.agent("runner", {-15, 0, 0});
    const Vec3 goal{15, 0, 0};
    a.setDestination(goal);
    s.run(1);
    a.transform().setPosition({10, 0, 20});
    // One step is enough for the agent to take over the new place. It may already walk on in that
    // step, about 0.06 m at most, which the tolerance allows for.
    s.world.step(kFrame);
    EXPECT_LT(planar(a.transform().position(), {10, 0, 20}), 0.2f);
    EXPECT_GT(s.runUntil(20, [&] { return arrived(a, goal); }), 0);
}

TEST(Agent, WarpMovesTheAgentAndClearsItsPath) {
    Scene s;
    NavMeshAgent& a = s.agent("runner", {-15, 0, 0});
    a.setDestination({15, 0, 0});
    s.run(1);
    ASSERT_TRUE(a.warp({20, 4, -20}));
    // Checked before any frame runs: warp() moves the object itself and brings the point, given 4
    // m up, down onto the mesh.
    EXPECT_LT(distance(a.transform().position(), {20, 0, -20}), 0.05f);
    EXPECT_FALSE(a.hasPath());
    Vec3 warped = a.transform().position();
    s.run(1);
    // Unlike a move through the transform, which keeps the destination, a warp leaves nothing to
    // walk to, so the agent stands.
    EXPECT_EQ(a.transform().position(), warped);

    NavMeshAgent& off = s.agent("off", {0, 0, 20});
    off.setEnabled(false);
    EXPECT_FALSE(off.warp({0, 0, 10})) << "only an agent on the mesh warps";
}

TEST(Agent, ChasesADestinationThatMovesEveryFrame) {
    Scene s;
    NavMeshAgent& a = s.agent("chaser", {-20, 0, -20});
    a.stoppingDistance = 1.5f;
    // The quarry circles the building at 2 m/s, 10 m out.
    float angle = 0;
    Vec3 quarry;
    bool wentInside = false;
    float closest = 1e9f, lastGap = 0;
    s.run(40, [&] {
        // 2 m/s on a circle of 10 m radius is 0.2 radians a second. Over 40 s that makes 8
        // radians, more than one full round of the building.
        angle += 2.0f / 10.0f * static_cast<float>(kFrame);
        quarry = {10 * std::cos(angle), 0, 10 * std::sin(angle)};
        // The callback runs after the step, so the agent acts on this point in the next frame.
        // Asking anew each frame must not keep it from ever following a path.
        a.setDestination(quarry);
        Vec3 p = a.transform().position();
        wentInside |= insideBuilding(p);
        // Overwritten each frame, so after the run it holds the final gap. The limit of 2.5 m is
        // the stopping distance of 1.5 m plus 1 m for trailing a moving target.
        lastGap = planar(p, quarry);
        closest = std::min(closest, lastGap);
    });
    EXPECT_FALSE(wentInside);
    EXPECT_LT(lastGap, 2.5f) << "keeps up with the quarry";
    EXPECT_GT(closest, 1.0f) << "and keeps its stopping distance";
}

TEST(Agent, OutOfRangeFieldsAreReportedAndReplaced) {
    Scene s;
    NavMeshAgent& a = s.agent("bad", {-15, 0, 0});
    a.radius = -1;
    a.speed = std::nanf("");
    a.setDestination({15, 0, 0});
    s.run(1);
    std::vector<std::string> warnings;
    for (const auto& [level, text] : s.world.log().recent())
        if (level == LogLevel::Warning) warnings.push_back(text);
    // The agent's quoted name and the field text must stand in the same warning, so a message
    // about something else cannot match.
    auto mentions = [&](const std::string& what) {
        for (const auto& w : warnings)
            if (w.find("'bad'") != std::string::npos && w.find(what) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(mentions("radius -1")) << ::testing::PrintToString(warnings);
    EXPECT_TRUE(mentions("speed nan"));
    // The second of running covers some 60 frames, so a warning repeated on each update would give
    // far more than two.
    EXPECT_EQ(warnings.size(), 2u) << "each once";
    EXPECT_TRUE(std::isfinite(a.transform().position().x));
    // A speed that is not a number is replaced by 0, so the agent keeps its place and its position
    // stays finite.
    EXPECT_LT(distance(a.transform().position(), {-15, 0, 0}), 0.05f) << "speed 0 stands still";
}

TEST(Agent, ARadiusBelowTheLeastIsQuietlyRaisedToIt) {
    // Two agents 2 cm apart, too thin to be kept apart at their own radius:
    // at the least radius (5 cm) the crowd parts them.
    Scene s;
    NavMeshAgent& a = s.agent("thinA", {-10, 0, 0});
    NavMeshAgent& b = s.agent("thinB", {-10, 0, 0.02f});
    // Set after both agents are already on the mesh, so the crowd has to pick up the changed
    // radius while running.
    a.radius = b.radius = 0.001f;
    s.run(1);
    EXPECT_GT(planar(a.transform().position(), b.transform().position()), 0.05f);
    // A radius that is positive but too small is raised without a message, unlike the negative one
    // in the test before.
    for (const auto& [level, text] : s.world.log().recent()) EXPECT_NE(level, LogLevel::Warning) << text;
}

TEST(Agent, SceneFilesSetEveryFieldByName) {
    const ComponentInfo* info = Registry::instance().find("NavMeshAgent");
    ASSERT_NE(info, nullptr);
    World world;
    // The fields are set by name on this object without a map or a frame, as only the registered
    // names and setters are under test.
    GameObject& o = world.createDormant("agent");
    // The component is created through its registry entry. The cast holds because that entry was
    // looked up as NavMeshAgent.
    auto& a = static_cast<NavMeshAgent&>(o.addComponent(*info));
    struct Case {
        const char* field;
        double value;
        std::function<float()> read;
    };
    const Case numbers[] = {
        {"speed", 5, [&] { return a.speed; }},
        {"angularSpeed", 360, [&] { return a.angularSpeed; }},
        {"acceleration", 20, [&] { return a.acceleration; }},
        {"stoppingDistance", 1.5, [&] { return a.stoppingDistance; }},
        {"radius", 0.8, [&] { return a.radius; }},
        {"height", 1.2, [&] { return a.height; }},
    };
    for (const Case& c : numbers) {
        const FieldInfo* f = info->field(c.field);
        ASSERT_NE(f, nullptr) << c.field;
        ASSERT_EQ(f->type->kind, FieldKind::Float) << c.field;
        FieldValue v;
        v.kind = FieldKind::Float;
        v.f = c.value;
        f->set(a, v);
        // The value is carried as a double and stored as a float, so the expected value is
        // narrowed the same way. 0.8 as a double would not equal its float.
        EXPECT_FLOAT_EQ(c.read(), static_cast<float>(c.value)) << c.field;
    }
    for (const char* flag : {"autoBraking", "updateRotation"}) {
        const FieldInfo* f = info->field(flag);
        ASSERT_NE(f, nullptr) << flag;
        FieldValue v;
        v.kind = FieldKind::Bool;
        // Other tests here rely on agents braking and turning without setting these flags, so
        // false is a real change from the starting value.
        v.b = false;
        f->set(a, v);
    }
    EXPECT_FALSE(a.autoBraking);
    EXPECT_FALSE(a.updateRotation);
    for (const char* m : {"stop", "resume", "resetPath", "setSpeed"}) EXPECT_NE(info->method(m), nullptr) << m;
}

TEST(Agent, ADestinationAskedAgainAfterARebakeLandsOnTheNewMesh) {
    // Agents asking for one point in a frame share its place on the mesh;
    // a bake in between must not hand out the old mesh's place.
    Scene s;
    const Vec3 point{20, 0, 20};
    NavMeshAgent& first = s.agent("first", {-15, 0, -15});
    // Asked before the second bake, so a place for this very point already exists on the old mesh
    // when the second agent asks again.
    ASSERT_TRUE(first.setDestination(point));
    ASSERT_LT(planar(first.destination(), point), 0.1f);
    // A building goes up on the point, and the mesh is baked again.
    s.box("new building", {20, 5, 20}, {3, 5, 3}, false);
    ASSERT_TRUE(s.nav.bake());
    NavMeshAgent& second = s.agent("second", {-15, 0, 15});
    ASSERT_TRUE(second.setDestination(point));
    const Vec3 d = second.destination();
    // The new building covers 17 to 23 on both axes. Being more than 3 m off in x or z means being
    // outside it; requiring both would wrongly reject a place straight beside a wall.
    EXPECT_GT(std::max(std::fabs(d.x - 20), std::fabs(d.z - 20)), 3.0f) << "at " << showVec3(d);
    // The first agent's kept request is planned afresh on the new mesh too.
    const Vec3 kept = first.destination();
    EXPECT_GT(std::max(std::fabs(kept.x - 20), std::fabs(kept.z - 20)), 3.0f) << "at " << showVec3(kept);
}

TEST(Agent, ATargetMovedALittleLandsWhereAFreshQueryPutsIt) {
    // A target riding on something moves a little every frame and is
    // mostly still over the polygon it landed in: it must land exactly where
    // the full nearest-point query puts it, at polygon edges, corners, above
    // the step height and on a mesh with one walkable level over another.
    struct Case {
        const char* name;
        bool bridge;
        float height;  // of the target over the ground
    };
    // With the bridge, the height decides which level is nearer. The deck's top is at 3.25, so a
    // target at 1.2 is closer to the ground, but one at 1.8 is 1.45 below the deck and 1.8 above
    // the ground.
    const Case cases[] = {
        {"on the ground", false, 0},
        {"within the step height", false, 0.35f},
        {"above the step height", false, 0.6f},
        {"high above", false, 3},
        {"beside and under a bridge", true, 0},
        {"under a bridge, above the step height", true, 1.2f},
        {"under a bridge, nearer its deck than the ground", true, 1.8f},
    };
    for (const Case& c : cases) {
        Scene s;
        if (c.bridge) {
            s.box("bridge", {-15, 3, 0}, {4, 0.25f, 12}, true);
            // The Scene was baked before the bridge was added, so the mesh has to be built again
            // to include its deck.
            ASSERT_TRUE(s.nav.bake());
        }
        NavMeshAgent& a = s.agent("rider", {-25, 0, -25});
        // Along the building's side, round its corner and under the bridge,
        // in steps of a few centimetres.
        int differ = 0, steps = 0;
        // About 1,430 steps of some 2 cm each along x, so neighbouring targets often fall over the
        // same polygon. No frame runs in the loop; only the placing of destinations is compared.
        for (float t = 0; t < 1; t += 0.0007f, ++steps) {
            const Vec3 p{-20 + 27 * t, c.height, -6 + 12 * t * t};
            ASSERT_TRUE(a.setDestination(p)) << c.name << " at " << showVec3(p);
            Vec3 fresh;
            // Asks the mesh directly, without the agent, so what the agent remembers from its
            // previous target cannot affect the reference point.
            ASSERT_TRUE(s.nav.nearestPoint(p, fresh));
            const Vec3 got = a.destination();
            // Compared without tolerance: a reused polygon must give the very same numbers as the
            // full search, not merely a point nearby.
            if (!(got.x == fresh.x && got.y == fresh.y && got.z == fresh.z)) {
                // Describes the first three differences and only counts the rest, so a broad
                // failure does not flood the output.
                if (++differ < 4)
                    ADD_FAILURE() << c.name << ": " << showVec3(p) << " landed at " << showVec3(got) << ", not "
                                  << showVec3(fresh);
            }
        }
        EXPECT_EQ(differ, 0) << c.name << " of " << steps;
    }
}
