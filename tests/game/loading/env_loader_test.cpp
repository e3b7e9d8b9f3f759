// The environment copy an EnvLoader puts into its scene.
#include "engine/core/World.h"
#include "game/loading/EnvLoader.h"
#include "tests/game/loading/SceneWorld.h"

namespace {

// Builds a root with one child, and counts how often it was copied.
class EnvironmentTemplate : public cb::Template {
public:
    const std::string& name() const override { return name_; }
    cb::GameObject& build(cb::World& world, cb::GameObject* parent) const override {
        ++copies;
        cb::GameObject& root = world.createDormant("City", parent);
        world.createDormant("Block", &root);
        return root;
    }
    mutable int copies = 0;

private:
    std::string name_ = "city";
};

class EnvLoaderTest : public screentest::SceneWorld {
protected:
    std::shared_ptr<EnvironmentTemplate> city = std::make_shared<EnvironmentTemplate>();

    // The loader sits below a moved and turned parent, so its world pose
    // differs from its local one.
    cb::GameObject& loaderObject(bool withTemplate) {
        cb::GameObject& holder = world().createObject("Holder");
        holder.transform().setPosition({10, 0, 0});
        holder.transform().setEulerAngles({0, 90, 0});
        cb::GameObject& o = hidden("Env", &holder);
        o.transform().setLocalPosition({0, 1, 4});
        o.transform().setLocalEulerAngles({0, 30, 0});
        EnvLoader& loader = o.addComponent<EnvLoader>();
        if (withTemplate) loader.Environment = city;
        return o;
    }
};

TEST_F(EnvLoaderTest, PlacesOneFreeStandingCopyAtItsOwnPoseWhenCreated) {
    cb::GameObject& o = loaderObject(true);
    EXPECT_EQ(city->copies, 0) << "nothing before the loader is created";
    o.setActive(true);
    ASSERT_EQ(city->copies, 1);
    cb::GameObject* copy = world().find("City");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_TRUE(copy->activeInHierarchy());
    EXPECT_NE(copy->findChild("Block"), nullptr);
    EXPECT_LT(cb::distance(copy->transform().position(), o.transform().position()), 1e-4f);
    EXPECT_LT(cb::distance(copy->transform().forward(), o.transform().forward()), 1e-4f);
    EXPECT_LT(cb::distance(copy->transform().up(), o.transform().up()), 1e-4f);

    // Only creation places it: later frames, and showing the object again, add nothing.
    frames(5);
    o.setActive(false);
    o.setActive(true);
    frames(5);
    EXPECT_EQ(city->copies, 1);
    // The copy belongs to the scene, not to the loader.
    world().destroy(o);
    frame();
    EXPECT_NE(world().find("City"), nullptr);
}

TEST_F(EnvLoaderTest, WithoutAnEnvironmentNothingIsPlacedAndTheSceneGoesOn) {
    cb::GameObject& o = loaderObject(false);
    o.setActive(true);
    frames(2);
    EXPECT_EQ(world().find("City"), nullptr);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("EnvLoader"), std::string::npos) << errors()[0];
    EXPECT_NE(errors()[0].find("template"), std::string::npos) << errors()[0];
}

}  // namespace
