// What a scene file can set on the physics components, and what it is told
// when a value makes no sense.
#include <gtest/gtest.h>

#include <functional>

#include "PhysicsTestSupport.h"

using namespace cb;
using namespace cb::test;

// Reaches the physics components the way scene data does, by registered component and field names,
// and checks both the simulation and the log. The first test pins the declared fields, the second
// builds a crate from the registry and sets fields by name, and the third gives components
// senseless values and looks for the warnings.
TEST(SceneFields, EachComponentDeclaresItsFields) {
    struct Case {
        const char* component;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"Rigidbody", {"mass", "useGravity", "isKinematic", "drag", "angularDrag", "freezeRotation"}},
        {"BoxCollider", {"center", "size", "isTrigger", "friction"}},
        {"CapsuleCollider", {"center", "radius", "height", "isTrigger", "friction"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        const ComponentInfo* info = Registry::instance().find(c.component);
        ASSERT_NE(info, nullptr);
        // Comparing whole vectors pins the order as well as the names, so adding, renaming or
        // moving a field means updating the table.
        std::vector<std::string> names;
        for (const FieldInfo& f : info->fields) names.push_back(f.name);
        EXPECT_EQ(names, c.fields);
    }
}

TEST(SceneFields, FieldsSetByNameReachTheSimulation) {
    // As a scene loader does: the components are built from the registry on a
    // dormant object, their fields set, then the object goes live.
    World w;
    ground(w);
    GameObject& o = w.createDormant("crate");
    o.transform().setPosition({0, 5, 0});
    Component& rb = o.addComponent(*Registry::instance().find("Rigidbody"));
    Component& bc = o.addComponent(*Registry::instance().find("BoxCollider"));
    auto set = [](Component& c, const char* field, FieldValue v) { c.info()->field(field)->set(c, v); };
    // The kind says which member carries the value, so the two are set together: v for Vec3, b for
    // Bool.
    FieldValue size;
    size.kind = FieldKind::Vec3;
    size.v = {2, 2, 2};
    set(bc, "size", size);
    FieldValue yes;
    yes.kind = FieldKind::Bool;
    yes.b = true;
    set(rb, "isKinematic", yes);
    w.activateTree(o);
    steps(w, 50);
    EXPECT_NEAR(o.transform().position().y, 5.0f, 1e-6f) << "kinematic: stays";
    yes.b = false;
    set(rb, "isKinematic", yes);  // a plain field write takes effect at the next step
    // The crate drops from 5 until its centre is half the box's height above the ground. A rest at
    // 0.5 instead of 1 would mean a 1 m box, that is, a size that never arrived.
    steps(w, 150);
    EXPECT_NEAR(o.transform().position().y, 1.0f, 0.02f) << "rests on its 2 m box";
}

TEST(SceneFields, NonsenseSizesAndMassesAreNamedInTheLogAndMadeSafe) {
    struct Case {
        const char* name;
        std::function<GameObject&(World&)> build;
        const char* expect;
    };
    const Case cases[] = {
        {"negative box size",
         [](World& w) -> GameObject& { return box(w, "crate", {0, 3, 0}, {1, -2, 1}); },
         "BoxCollider on \"crate\": size (1, -2, 1) must be positive on every axis"},
        {"zero capsule radius",
         [](World& w) -> GameObject& {
             GameObject& o = figure(w, "hero", {0, 3, 0});
             // The figure is built with a valid radius first, so the zero goes through the setter.
             o.getComponent<CapsuleCollider>()->setRadius(0);
             return o;
         },
         "CapsuleCollider on \"hero\": radius must be positive (got 0)"},
        {"zero mass",
         [](World& w) -> GameObject& {
             GameObject& o = box(w, "crate", {0, 3, 0}, {1, 1, 1});
             o.addComponent<Rigidbody>().mass = 0;
             return o;
         },
         "Rigidbody on \"crate\": mass must be above 0 (got 0); using 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        ground(w);
        c.build(w);
        // Many steps are run so that a warning repeated at each step would show up in the count
        // below.
        steps(w, 100);
        bool found = false;
        // Calling rfind with position 0 matches only at the start of the text, so a message may go
        // on after the expected words.
        for (const auto& [level, text] : w.log().recent())
            if (level == LogLevel::Warning && text.rfind(c.expect, 0) == 0) found = true;
        EXPECT_TRUE(found) << c.expect;
        // All warnings are counted, not just the expected one, so an unrelated second warning
        // fails the case too.
        int warnings = 0;
        for (const auto& entry : w.log().recent()) warnings += entry.first == LogLevel::Warning;
        EXPECT_EQ(warnings, 1) << "said once, not every step";
    }
}
