// The navigation-mesh bake: what is walkable, what the bake reads from the
// scene, and that the same scene and calls give the same motion.
#include <gtest/gtest.h>

#include "engine/nav/GridCity.h"
#include "engine/nav/NavTestScene.h"

using namespace cb;
using namespace navtest;

// Asks for the mesh point nearest to a probe just above each box. Its height tells whether the top
// got polygons or the answer fell to the ground below.
TEST(Bake, OnlyWalkableTopsGetPolygons) {
    struct Case {
        const char* what;
        Vec3 center, half;
        bool walkableTop;
        Vec3 probe;      // a point just above the box
        float expectY;   // height of the nearest mesh point
    };
    // Each top is the centre's height plus the half height: 4 + 4 = 8 for the tall blocks, 0.15 +
    // 0.15 = 0.3 for the platforms. The roof has the same shape as the tall walkable block, so the
    // flag alone decides between 0 and 8.
    const Case cases[] = {
        {"a roof", {10, 4, 10}, {4, 4, 4}, false, {10, 8.3f, 10}, 0},
        {"a low platform", {10, 0.15f, 10}, {4, 0.15f, 4}, true, {10, 0.6f, 10}, 0.3f},
        {"a tall walkable block", {10, 4, 10}, {4, 4, 4}, true, {10, 8.3f, 10}, 8},
        {"a platform turned 45 degrees", {10, 0.15f, 10}, {4, 0.15f, 4}, true, {10, 0.6f, 10}, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s{Scene::Empty{}};
        s.box("ground", {0, -0.5f, 0}, {30, 0.5f, 30}, true);
        GameObject& b = s.box("box", c.center, c.half, c.walkableTop);
        // The turn hangs on the word in the case's name, so renaming that case would quietly test
        // an unturned box. It has to come before the bake, which reads the transforms.
        if (std::string(c.what).find("turned") != std::string::npos) b.transform().setEulerAngles({0, 45, 0});
        ASSERT_TRUE(s.nav.bake());
        Vec3 on;
        ASSERT_TRUE(s.nav.nearestPoint(c.probe, on));
        // The tolerance allows for the bake's rounding to cells, yet still tells a 0.3 m platform
        // from the ground at 0.
        EXPECT_NEAR(on.y, c.expectY, 0.2f) << showVec3(on);
    }
}

TEST(Bake, TheGroundUnderABuildingIsNotAWalkableRoom) {
    Scene s;
    // Every point straight below the roof leads out of the footprint.
    for (Vec3 p : {Vec3{0, 0.1f, 0}, Vec3{2, 0.1f, -3}, Vec3{0, 9, 0}}) {
        Vec3 on;
        ASSERT_TRUE(s.nav.nearestPoint(p, on));
        EXPECT_FALSE(insideBuilding(on)) << showVec3(p) << " -> " << showVec3(on);
    }
    std::vector<Vec3> corners;
    // The straight line between these points runs through the building in the middle, so the path
    // has to bend: start, two turns and end make the four corners expected.
    ASSERT_TRUE(s.nav.findPath({-15, 0, 0}, {15, 0, 0}, corners));
    EXPECT_GE(corners.size(), 4u) << "the way round turns at two corners";
    for (std::size_t i = 1; i < corners.size(); ++i) {
        // No leg of the way crosses the footprint.
        for (float t = 0; t <= 1; t += 0.02f) EXPECT_FALSE(insideBuilding(lerp(corners[i - 1], corners[i], t)));
    }
}

TEST(Bake, ReadsEnabledGeometryOnActiveObjectsOnly) {
    Scene s{Scene::Empty{}};
    s.box("ground", {0, -0.5f, 0}, {30, 0.5f, 30}, true);
    GameObject& hiddenParent = s.world.createObject("hidden");
    // The child itself is never switched off, only its parent, so the bake has to heed the whole
    // chain of parents.
    GameObject& inactive = s.world.createObject("wall-in-inactive-parent", &hiddenParent);
    inactive.addComponent<TestBox>().halfExtents = {1, 3, 30};
    hiddenParent.setActive(false);
    // Like the wall above, this one reaches 30 m to either side, the full depth of the ground.
    // Were either of them baked, no straight path from x = -20 to x = 20 could exist.
    GameObject& disabled = s.box("disabled-wall", {10, 3, 0}, {1, 3, 30}, false);
    disabled.getComponent<TestBox>()->setEnabled(false);
    ASSERT_TRUE(s.nav.bake());
    std::vector<Vec3> corners;
    ASSERT_TRUE(s.nav.findPath({-20, 0, 0}, {20, 0, 0}, corners));
    EXPECT_EQ(corners.size(), 2u) << "a straight line: neither wall is there";
    // Only the ground is counted. The corner count alone would not show a wall that was read but
    // happened not to block the way.
    EXPECT_EQ(s.nav.lastBake().boxes, 1);
}

TEST(Bake, NothingToBakeGivesNoMeshAndAgentsWait) {
    Scene s{Scene::Empty{}};
    EXPECT_FALSE(s.nav.bake());
    EXPECT_FALSE(s.nav.hasMesh());
    Vec3 on;
    EXPECT_FALSE(s.nav.nearestPoint({0, 0, 0}, on));
    // An agent may come into a world without a mesh. It stays registered while the world steps,
    // and is simply not on a mesh.
    NavMeshAgent& a = s.agent("waiting", {0, 0, 0});
    EXPECT_FALSE(a.isOnNavMesh());
    s.run(0.2);
    EXPECT_EQ(s.nav.agentCount(), 1u);
}

namespace {

// A scene source whose one scene is the test map with a few agents.
class MapScene : public SceneData {
public:
    // Builds the objects dormant and hands them back for the world to bring in. Had the agents
    // been enabled here, they would have looked for a mesh before the ground was baked.
    std::vector<GameObject*> build(World& world) const override {
        GameObject& ground = world.createDormant("ground");
        ground.transform().setPosition({0, -0.5f, 0});
        ground.addComponent<TestBox>().halfExtents = {kGroundHalf, 0.5f, kGroundHalf};
        GameObject& building = world.createDormant("building");
        building.transform().setPosition({0, kBuildingHalf, 0});
        auto& b = building.addComponent<TestBox>();
        b.halfExtents = {kBuildingHalf, kBuildingHalf, kBuildingHalf};
        b.walkableTop = false;
        GameObject& runner = world.createDormant("runner");
        // Starts half a metre above the ground, so the height of about 0 checked after the load
        // shows that it was set down on the mesh.
        runner.transform().setPosition({-15, 0.5f, 0});
        runner.addComponent<NavMeshAgent>();
        // An agent that comes in disabled, as the opponents' templates do.
        GameObject& sleeper = world.createDormant("sleeper");
        sleeper.transform().setPosition({15, 0, 15});
        sleeper.addComponent<NavMeshAgent>().setEnabled(false);
        return {&ground, &building, &runner, &sleeper};
    }
};
class MapSource : public SceneSource {
public:
    // Ignores the text it is given: any scene name yields the same map, and no error is ever
    // reported.
    std::shared_ptr<const SceneData> parse(const std::string&, std::string&) const override {
        return std::make_shared<MapScene>();
    }
    TemplateRef resourceTemplate(const std::string&, std::string&) const override { return nullptr; }
};

}  // namespace

TEST(Bake, ALoadedSceneIsBakedBeforeItsAgentsAreEnabled) {
    // Whether the system exists before the load or only comes with the first
    // agent, the scene's agents start on the mesh.
    for (bool systemFirst : {true, false}) {
        SCOPED_TRACE(systemFirst ? "system added before the load" : "system added by the first agent");
        World world;
        if (systemFirst) world.systemOrAdd<NavSystem>();
        world.setSceneSource(std::make_shared<MapSource>());
        std::string error;
        ASSERT_TRUE(world.loadSceneNow("map", error)) << error;
        NavSystem& nav = world.systemOrAdd<NavSystem>();
        EXPECT_TRUE(nav.hasMesh());
        // The ground and the building, each read once whichever way the system came into the
        // world.
        EXPECT_EQ(nav.lastBake().boxes, 2);
        auto* runner = world.find("runner")->getComponent<NavMeshAgent>();
        auto* sleeper = world.find("sleeper")->getComponent<NavMeshAgent>();
        EXPECT_TRUE(runner->isOnNavMesh());
        EXPECT_NEAR(runner->transform().position().y, 0, 0.05f);
        // A disabled agent takes no place on the mesh and is not counted; enabling it below puts
        // it there at once, without a step of the world.
        EXPECT_FALSE(sleeper->isOnNavMesh());
        EXPECT_EQ(nav.agentCount(), 1u);
        sleeper->setEnabled(true);
        EXPECT_TRUE(sleeper->isOnNavMesh());
        for (auto& line : world.log().recent()) EXPECT_NE(line.first, LogLevel::Warning) << line.second;

        // A second load replaces the mesh; the old agents are gone with their scene.
        ASSERT_TRUE(world.loadSceneNow("map", error)) << error;
        EXPECT_TRUE(nav.hasMesh());
        // Both old agents were enabled by now, so if they had outlived their scene the count would
        // be 3: those two and the new runner.
        EXPECT_EQ(nav.agentCount(), 1u);
    }
}

namespace {

// Several agents chasing a moving point through the grid city; returns every
// agent's position after each second.
std::vector<Vec3> chase() {
    // Makes a world of its own, so that two calls share nothing that could carry over from one to
    // the other.
    Scene s{Scene::Empty{}};
    GridCity city;
    city.size = 100;
    city.blocks = 8;
    for (const StaticBox& b : city.boxes()) s.box("b", b.center, b.halfExtents, b.walkableTop);
    s.nav.bake();
    std::vector<NavMeshAgent*> agents;
    // The second index is a shuffle of 1 to 7 (4, 7, 3, 6, 2, 5, 1), so no two agents start on one
    // crossing and none on the city's edge.
    for (int i = 1; i < 8; ++i) agents.push_back(&s.agent("a", city.crossing(i, (i * 3) % 7 + 1)));
    agents[2]->stoppingDistance = 1.5f;
    std::vector<Vec3> trace;
    float t = 0;
    for (int second = 0; second < 12; ++second) {
        s.run(1, [&] {
            t += static_cast<float>(kFrame);
            // A circle of 20 m radius at 0.2 radians a second, so the point moves at 4 m/s. Time
            // adds up frame by frame in the same steps on each run.
            Vec3 quarry = city.crossing(4, 4) + Vec3{20 * std::cos(t * 0.2f), 0, 20 * std::sin(t * 0.2f)};
            // A new destination every frame keeps the planning busy, which is where a dependence
            // on timing would show.
            for (NavMeshAgent* a : agents) a->setDestination(quarry);
        });
        // One agent leaves the crowd after 6 seconds and comes back after 8, so the comparison
        // also covers leaving and rejoining while the others walk.
        if (second == 5) agents[4]->setEnabled(false);
        if (second == 7) agents[4]->setEnabled(true);
        for (NavMeshAgent* a : agents) trace.push_back(a->transform().position());
    }
    return trace;
}

}  // namespace

TEST(Bake, SameSceneAndCallsGiveTheSamePositions) {
    std::vector<Vec3> first = chase(), second = chase();
    ASSERT_EQ(first.size(), second.size());
    // Stops at the first sample that differs. Seven agents are recorded each second, so sample 30
    // is the third agent after the fifth second.
    for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "sample " << i;
}
