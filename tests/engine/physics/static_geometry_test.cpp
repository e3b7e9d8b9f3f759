// Static solid boxes describe the city to the navigation bake.
#include <gtest/gtest.h>

#include "PhysicsTestSupport.h"

using namespace cb;
using namespace cb::test;

// Builds small scenes and checks which boxes collectStaticBoxes reports, and with what centre,
// half extents and walkable top. The first test gathers from every provider in the world, while
// the others ask single colliders, on dormant objects and on a box that has moved.
TEST(StaticGeometry, StaticSolidBoxesDescribeTheCityAndTallOnesHaveRoofs) {
    World w;
    ground(w);
    box(w, "kerb", {5, 0.75f, 0}, {1, 1.5f, 1});        // exactly 1.5 m: still walkable
    box(w, "tower", {-20, 15, -20}, {10, 30, 10});
    GameObject& block = w.createObject("block");
    block.transform().setPosition({0, 0, 30});
    block.transform().setRotation(Quat::euler(90, 0, 0));  // lying down: 4 m tall in the world
    block.transform().setLocalScale({2, 2, 2});
    auto& lying = block.addComponent<BoxCollider>();
    // Doubled by the scale this is 2 x 10 x 4. The quarter turn stands the local z axis upright,
    // so the world height is 4 and the top is not walkable, unlike the kerb's at 1.5.
    lying.setSize({1, 5, 2});
    lying.setCenter({0, 1, 0});
    // This box and the next three must be left out: a trigger, a box with a Rigidbody, a disabled
    // collider and an inactive object.
    box(w, "zone", {0, 1, 0}, {3, 3, 3}, true);
    box(w, "crate", {0, 3, 0}, {1, 1, 1}).addComponent<Rigidbody>();
    box(w, "off", {0, 3, 0}, {1, 1, 1}).getComponent<BoxCollider>()->setEnabled(false);
    box(w, "hidden", {0, 3, 0}, {1, 1, 1}).setActive(false);

    std::vector<StaticBox> boxes;
    for (StaticGeometryProvider* p : w.findObjectsOfType<StaticGeometryProvider>()) p->collectStaticBoxes(boxes);
    // The indexes below rely on the boxes coming in the order their objects were created.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].object->name(), "ground");
    EXPECT_TRUE(boxes[0].walkableTop);
    EXPECT_TRUE(near(boxes[0].halfExtents, {20, 0.5f, 20}));
    EXPECT_EQ(boxes[1].object->name(), "kerb");
    EXPECT_TRUE(boxes[1].walkableTop);
    EXPECT_EQ(boxes[2].object->name(), "tower");
    EXPECT_FALSE(boxes[2].walkableTop);
    EXPECT_EQ(boxes[3].object, &block);
    EXPECT_FALSE(boxes[3].walkableTop);
    // Half extents include the scale but keep the box's own axis order, so the turn does not swap
    // y and z.
    EXPECT_TRUE(near(boxes[3].halfExtents, {1, 5, 2}));
    // The centre (0, 1, 0) is scaled by 2 and turned by the pitch onto +z.
    EXPECT_TRUE(near(boxes[3].center, {0, 0, 32})) << showVec3(boxes[3].center);
}

TEST(StaticGeometry, BoxesOfASceneStillBeingBuiltAreDescribed) {
    // The navigation bake reads a scene before its objects go live.
    World w;
    GameObject& street = w.createDormant("street");
    street.addComponent<BoxCollider>().setSize({10, 0.2f, 10});
    GameObject& car = w.createDormant("car");
    car.addComponent<Rigidbody>();
    GameObject& carBody = w.createDormant("carBody", &car);
    // The Rigidbody sits on the parent, and that alone must keep this child's box out of the
    // result.
    carBody.addComponent<BoxCollider>();
    std::vector<StaticBox> boxes;
    for (GameObject* o : {&street, &carBody}) o->getComponent<BoxCollider>()->collectStaticBoxes(boxes);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].object, &street);
}

TEST(StaticGeometry, ABoxThatMovedIsNoLongerStatic) {
    World w;
    GameObject& door = box(w, "door", {0, 1, 0}, {1, 2, 0.2f});
    // One step with the door in its first place, so that the shift before the second step counts
    // as a move.
    steps(w, 1);
    door.transform().translate({0.5f, 0, 0});
    steps(w, 1);
    EXPECT_TRUE(door.getComponent<BoxCollider>()->followsItsObject());
    std::vector<StaticBox> boxes;
    door.getComponent<BoxCollider>()->collectStaticBoxes(boxes);
    EXPECT_TRUE(boxes.empty());
}
