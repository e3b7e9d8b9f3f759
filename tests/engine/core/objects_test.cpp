// Objects: handles that go empty, finding, transforms and hierarchy.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/World.h"

using namespace cb;

namespace {
class Marker : public Component {};
// Float tolerance for poses that go through rotations; a distance of exactly 1e-4 already counts
// as apart.
bool near(Vec3 a, Vec3 b) { return distance(a, b) < 1e-4f; }
}  // namespace

TEST(Handles, ReadEmptyOnceTheObjectIsDestroyedNotBefore) {
    World world;
    GameObject& o = world.createObject("o");
    // Both handles are taken while the object is alive. destroy leaves them filled until step ends
    // the frame, and then the handle of the object and that of its component both read empty.
    Ref<GameObject> ref = o.ref();
    auto& m = o.addComponent<Marker>();
    Ref<Marker> cref = m.selfRef<Marker>();
    world.destroy(o);
    EXPECT_TRUE(ref) << "destruction happens at the end of the frame";
    world.step(1.0 / 60);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(cref);
    // Using an empty handle throws instead of reaching a dead object.
    EXPECT_THROW(ref->name(), MissingReference);
    // A new object in the freed slot is not the old one.
    GameObject& again = world.createObject("again");
    EXPECT_FALSE(ref);
    EXPECT_TRUE(again.ref());
}

TEST(Handles, DestroyingAParentTakesItsChildren) {
    World world;
    GameObject& p = world.createObject("p");
    GameObject& c = world.createObject("c", &p);
    Ref<GameObject> child = c.ref();
    world.destroy(p);
    world.step(0.01);
    EXPECT_FALSE(child);
    // Zero shows that the parent and the child are both gone, not just that the child's handle was
    // emptied.
    EXPECT_EQ(world.objectCount(), 0u);
}

TEST(Finding, ByTagNamePathAndTypeSeeActiveObjectsOnly) {
    World world;
    GameObject& a = world.createObject("Lights");
    GameObject& b = world.createObject("sun", &a);
    b.setTag("Player");
    b.addComponent<Marker>();
    GameObject& hidden = world.createObject("hidden");
    hidden.setTag("Player");
    hidden.setActive(false);
    EXPECT_EQ(world.findWithTag("Player"), &b);
    EXPECT_EQ(world.findAllWithTag("Player").size(), 1u);
    // A bare name matches a child too, here one under Lights; a name with slashes is matched as a
    // path.
    EXPECT_EQ(world.find("sun"), &b);
    EXPECT_EQ(world.find("Lights/sun"), &b);
    EXPECT_EQ(world.find("hidden"), nullptr);
    // Unlike find, findByPath also returns inactive objects.
    EXPECT_EQ(world.findByPath("hidden"), &hidden);
    EXPECT_EQ(world.findObjectOfType<Marker>(), b.getComponent<Marker>());
    // The flag of b itself is not touched: an inactive parent is enough to hide it from the tag
    // and type lookups.
    a.setActive(false);
    EXPECT_EQ(world.findWithTag("Player"), nullptr);
    EXPECT_EQ(world.findObjectOfType<Marker>(), nullptr);
    EXPECT_EQ(b.path(), "Lights/sun");
}

TEST(Finding, ByTypeFollowsEveryChangeOfObjectsAndComponents) {
    // After each change, the remembered answer is what a fresh walk over the
    // objects in creation order gives (findObjectsOfType always walks).
    struct Special : Marker {};
    World world;
    GameObject& early = world.createObject("early");
    GameObject& holder = world.createObject("holder");
    GameObject& parent = world.createObject("parent");
    GameObject& late = world.createObject("late");
    // late holds the sole Marker at first. holder was created before it, so a Marker added there
    // must take over as the answer, though it was added later.
    late.addComponent<Marker>();
    GameObject* dormant = nullptr;
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes run in order on one world and build on each other: the dormant object is created
    // by one entry, activated by the next and removed with its parent early by the one after.
    // Moving or removing an entry changes what the later ones test.
    const std::vector<Change> changes = {
        {"a component added to an earlier object", [&] { holder.addComponent<Marker>(); }},
        {"that object deactivated", [&] { holder.setActive(false); }},
        {"and activated again", [&] { holder.setActive(true); }},
        {"moved under an inactive parent", [&] { parent.setActive(false), holder.setParent(&parent); }},
        {"the parent activated", [&] { parent.setActive(true); }},
        {"a dormant earlier object's subclass component",
         [&] { dormant = &world.createDormant("dormant", &early), dormant->addComponent<Special>(); }},
        {"the dormant object going live", [&] { world.activateTree(*dormant); }},
        {"its object destroyed", [&] { world.destroy(early), world.step(0.01); }},
        {"a new object created", [&] { world.createObject("newest").addComponent<Marker>(); }},
        {"the holder destroyed", [&] { world.destroy(holder), world.step(0.01); }},
        {"the last one destroyed", [&] {
             world.destroy(late);
             // newest is looked up by name among the roots, because the entry that created it kept
             // no pointer. With late also gone no Marker is left, so the answer has to become
             // null.
             for (GameObject* o : world.roots())
                 if (o->name() == "newest") world.destroy(*o);
             world.step(0.01);
         }},
        {"a component added to a live object again", [&] { parent.addComponent<Special>(); }},
    };
    // The walk goes in creation order, so its first entry is the right answer; an empty walk
    // stands for null.
    auto walked = [&]() -> Marker* {
        std::vector<Marker*> all = world.findObjectsOfType<Marker>();
        return all.empty() ? nullptr : all.front();
    };
    auto walkedSpecial = [&]() -> Special* {
        std::vector<Special*> all = world.findObjectsOfType<Special>();
        return all.empty() ? nullptr : all.front();
    };
    ASSERT_EQ(world.findObjectOfType<Marker>(), late.getComponent<Marker>());
    ASSERT_EQ(world.findObjectOfType<Special>(), nullptr);
    for (const Change& c : changes) {
        c.apply();
        EXPECT_EQ(world.findObjectOfType<Marker>(), walked()) << "after " << c.what;
        EXPECT_EQ(world.findObjectOfType<Special>(), walkedSpecial()) << "after " << c.what;
        // Asked twice with nothing changed: the same answer.
        EXPECT_EQ(world.findObjectOfType<Marker>(), walked()) << "again after " << c.what;
    }
    // Compared with the component itself, since the two lookups could agree on a wrong answer.
    EXPECT_EQ(world.findObjectOfType<Special>(), parent.getComponent<Special>());
}

TEST(Finding, ByTagFollowsRetaggingAndDestructionInCreationOrder) {
    // What a walk over every object in creation order would answer, after
    // each change of tags and objects.
    World world;
    GameObject& first = world.createObject("first");
    GameObject& second = world.createObject("second");
    GameObject& third = world.createObject("third");
    auto names = [&](std::string_view tag) {
        std::string out;
        for (GameObject* o : world.findAllWithTag(tag)) out += o->name() + " ";
        return out;
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* jump;      // findAllWithTag("jump")
        const char* untagged;  // findAllWithTag("Untagged")
    };
    // The cases build on each other. third gets the tag before first, yet "first third " is
    // expected because creation order decides. fourth leaves the "Untagged" list once it is
    // tagged, so that list stays at first and second.
    const Case cases[] = {
        {"nothing tagged yet", [] {}, "", "first second third "},
        {"a later object tagged first", [&] { third.setTag("jump"); }, "third ", "first second "},
        {"an earlier object tagged after it comes before it", [&] { first.setTag("jump"); }, "first third ",
         "second "},
        {"tagged again with the same tag", [&] { first.setTag("jump"); }, "first third ", "second "},
        {"retagged away", [&] { first.setTag("meter"); }, "third ", "second "},
        {"untagged again", [&] { first.setTag("Untagged"); }, "third ", "first second "},
        {"hidden", [&] { third.setActive(false); }, "", "first second "},
        {"shown", [&] { third.setActive(true); }, "third ", "first second "},
        {"destroyed", [&] { world.destroy(third), world.step(0.01); }, "", "first second "},
        {"a new object in the freed slot, tagged",
         [&] { world.createObject("fourth").setTag("jump"); }, "fourth ", "first second "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(names("jump"), c.jump);
        EXPECT_EQ(names("Untagged"), c.untagged);
        GameObject* one = world.findWithTag("jump");
        // Takes the first name with its space from the expected list: for "first third " find
        // gives 5 and substr(0, 6) is "first ". For an empty list find gives npos, adding 1 wraps
        // to 0, and the result is empty, matching a null one.
        EXPECT_EQ(one ? one->name() + " " : "", std::string(c.jump).substr(0, std::string(c.jump).find(' ') + 1));
    }
    EXPECT_EQ(second.tag(), "Untagged");
}

TEST(Transforms, ChildrenFollowTheirParentAndReparentingKeepsTheWorldPose) {
    World world;
    GameObject& p = world.createObject("p");
    p.transform().setPosition({10, 0, 0});
    p.transform().setRotation(Quat::euler(0, 90, 0));
    p.transform().setLocalScale({2, 2, 2});
    GameObject& c = world.createObject("c", &p);
    c.transform().setLocalPosition({0, 0, 1});
    EXPECT_TRUE(near(c.transform().position(), {12, 0, 0})) << "forward of a 90° yaw is +x, scaled by 2";
    EXPECT_TRUE(near(c.transform().forward(), {1, 0, 0}));
    // Leaving the parent keeps the world pose, so the parent's place and scale move into the local
    // values of c: its local scale goes from 1 to 2.
    c.setParent(nullptr);
    EXPECT_TRUE(near(c.transform().position(), {12, 0, 0}));
    EXPECT_TRUE(near(c.transform().lossyScale(), {2, 2, 2}));
    c.transform().setPosition({0, 0, 0});
    c.transform().lookAt({0, 0, -5});
    EXPECT_TRUE(near(c.transform().forward(), {0, 0, -1}));
    Vec3 e = Quat::euler(10, 20, 30).eulerAngles();
    EXPECT_TRUE(near(e, {10, 20, 30}));
}

// A world pose read before a write to the object or to any object above it
// must not be handed out after the write: every read is compared, bit for
// bit, with a twin hierarchy that saw the same writes and no reads.
TEST(Transforms, AWorldPoseReadEarlierFollowsEveryLaterWriteAlongTheChain) {
    // Three levels plus a second root that can serve as a new parent. Each Chain owns its world,
    // and its constructor makes the same writes in the same order, which the exact comparison
    // below depends on.
    struct Chain {
        World world;
        GameObject* root;
        GameObject* mid;
        GameObject* leaf;
        GameObject* other;
        Chain() {
            root = &world.createObject("root");
            mid = &world.createObject("mid", root);
            leaf = &world.createObject("leaf", mid);
            other = &world.createObject("other");
            root->transform().setPosition({3, 1, -2});
            root->transform().setRotation(Quat::euler(0, 30, 0));
            root->transform().setLocalScale({2, 1, 0.5f});
            mid->transform().setLocalPosition({0, 1, 4});
            mid->transform().setLocalRotation(Quat::euler(10, 0, 5));
            leaf->transform().setLocalPosition({1, 0, 1});
            leaf->transform().setLocalScale({1, 3, 1});
            other->transform().setPosition({-5, 0, 7});
            other->transform().setRotation(Quat::euler(0, -60, 0));
        }
    };
    using Write = std::function<void(Chain&)>;
    const struct {
        const char* what;
        std::vector<Write> writes;
    } cases[] = {
        {"root moved", {[](Chain& c) { c.root->transform().setLocalPosition({7, 0, 1}); }}},
        {"root turned", {[](Chain& c) { c.root->transform().setLocalRotation(Quat::euler(0, 75, 0)); }}},
        {"root rescaled", {[](Chain& c) { c.root->transform().setLocalScale({1, 2, 3}); }}},
        {"middle placed in the world", {[](Chain& c) { c.mid->transform().setPosition({0, 0, 9}); }}},
        {"middle turned in the world", {[](Chain& c) { c.mid->transform().setRotation(Quat::euler(0, 0, 40)); }}},
        {"leaf moved", {[](Chain& c) { c.leaf->transform().setLocalPosition({0, 2, 0}); }}},
        {"middle given another parent", {[](Chain& c) { c.mid->setParent(c.other); }}},
        {"middle given another parent, world pose not kept", {[](Chain& c) { c.mid->setParent(c.other, false); }}},
        {"leaf taken to the top", {[](Chain& c) { c.leaf->setParent(nullptr); }}},
        {"the same write twice, then its parent",
         {[](Chain& c) { c.leaf->transform().setLocalPosition({0, 2, 0}); },
          [](Chain& c) { c.leaf->transform().setLocalPosition({0, 2, 0}); },
          [](Chain& c) { c.mid->transform().setLocalScale({2, 2, 2}); }}},
        {"grandparent, then the leaf in the world",
         {[](Chain& c) { c.root->transform().rotate({0, 1, 0}, 20); },
          [](Chain& c) { c.leaf->transform().setPosition({1, 1, 1}); }}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        Chain read, fresh;
        // The values are thrown away; the reads are there so that a pose is worked out, and may be
        // remembered, before the next write. other is read too, as it becomes a parent in two
        // cases.
        auto readAll = [](Chain& c) {
            for (GameObject* o : {c.root, c.mid, c.leaf, c.other}) {
                (void)o->transform().position();
                (void)o->transform().rotation();
                (void)o->transform().lossyScale();
            }
        };
        readAll(read);
        // The first chain is read before and after each write, so in a case with several writes
        // the later ones meet poses already read. The second is not read until the comparison.
        for (const Write& w : tc.writes) {
            w(read);
            readAll(read);
            w(fresh);
        }
        // other is left out of the comparison because no case writes to it.
        const auto pairs = {std::pair{read.root, fresh.root}, std::pair{read.mid, fresh.mid},
                            std::pair{read.leaf, fresh.leaf}};
        for (auto [a, b] : pairs) {
            SCOPED_TRACE(a->name());
            // Exact equality, not near: both chains should do the same arithmetic, so even the
            // smallest difference points to a pose kept from before a write.
            EXPECT_TRUE(a->transform().position() == b->transform().position());
            EXPECT_TRUE(a->transform().rotation() == b->transform().rotation());
            EXPECT_TRUE(a->transform().lossyScale() == b->transform().lossyScale());
        }
    }
}

TEST(Transforms, AWriteThatLeavesTheLocalPoseAsItWasIsNoChange) {
    World world;
    GameObject& root = world.createObject("root");
    GameObject& leaf = world.createObject("leaf", &root);
    root.transform().setPosition({3, 0, -2});
    root.transform().setRotation(Quat::euler(0, 30, 0));
    leaf.transform().setLocalPosition({1, 0, 1});
    leaf.transform().setLocalScale({1, 2, 1});
    // Setting an equal local value must not count as a change, but equal means the same bits:
    // -0.0f == 0.0f holds in C++, yet writing it over zero is expected to count. The rotation case
    // relies on leaf never having been turned, so its rotation is still the identity.
    const struct {
        const char* what;
        std::function<void(Transform&)> write;
        bool changes;
    } cases[] = {
        {"its local position", [](Transform& t) { t.setLocalPosition({1, 0, 1}); }, false},
        {"its local rotation", [](Transform& t) { t.setLocalRotation(Quat::identity()); }, false},
        {"its local scale", [](Transform& t) { t.setLocalScale({1, 2, 1}); }, false},
        {"minus zero over zero", [](Transform& t) { t.setLocalPosition({1, -0.0f, 1}); }, true},
        {"another position", [](Transform& t) { t.setLocalPosition({1, 0, 2}); }, true},
        {"another scale", [](Transform& t) { t.setLocalScale({1, 2, 2}); }, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        const Vec3 local = leaf.transform().localPosition();
        // Read anew for each case, since the writes that restore the pose below move these values
        // as well.
        const std::uint64_t before = leaf.transform().changedAt(), clock = world.poseClock();
        tc.write(leaf.transform());
        EXPECT_EQ(leaf.transform().changedAt() != before, tc.changes);
        EXPECT_EQ(world.poseClock() != clock, tc.changes);
        if (!tc.changes) {
            // An ignored write must also leave the sign of a zero alone, which == could not tell.
            EXPECT_EQ(std::signbit(leaf.transform().localPosition().y), std::signbit(local.y));
        } else {
            // Puts the starting pose back so that the next case is measured against position (1,
            // 0, 1) and scale (1, 2, 1) again.
            leaf.transform().setLocalPosition({1, 0, 1});
            leaf.transform().setLocalScale({1, 2, 1});
        }
    }
}

TEST(RandomRange, IsHalfOpenSeededAndEven) {
    Random a(7), b(7);
    int counts[2] = {0, 0};
    for (int i = 0; i < 10000; ++i) {
        int v = a.range(1, 3);
        ASSERT_EQ(v, b.range(1, 3));
        ASSERT_TRUE(v == 1 || v == 2);
        // Maps 1 to counts[0] and 2 to counts[1]; the ASSERT above stops the test before another
        // value could index outside the array.
        counts[v - 1]++;
    }
    // Checking one count is enough, because the two add up to 10000: 4700 to 5300 here means the
    // same for the other. The standard deviation of a fair draw is 50, so 300 is six times that.
    EXPECT_NEAR(counts[0], 5000, 300);
    // An empty range returns its lower bound.
    EXPECT_EQ(a.range(5, 5), 5);
}

namespace {
struct Late : System {
    explicit Late(World&) {}
    int order() const override { return 5; }
    int updates = 0;
    void update(double) override { ++updates; }
};
struct Spawning : System {
    explicit Spawning(World& w) : world(w) {}
    int order() const override { return 1; }
    World& world;
    void update(double) override { world.systemOrAdd<Late>(); }
    void physicsStep(double) override { world.systemOrAdd<Late>(); }
};
}  // namespace

TEST(Systems, ASystemCreatedInsideAHookJoinsSafely) {
    World world;
    world.addSystem<Spawning>(world);
    // 0.02 s is one physics step, so physicsStep runs in this frame as well as update.
    world.step(0.02);  // both hooks create the late system while the list is walked
    ASSERT_NE(world.system<Late>(), nullptr);
    world.step(0.02);
    // At least one, not exactly one: the test leaves open whether Late already updates in the
    // frame that creates it.
    EXPECT_GE(world.system<Late>()->updates, 1);
}

TEST(Finding, ComponentsOfTypeFollowEveryChangeOfObjectsAndComponents) {
    // After each change, the remembered list is what findObjectsOfType walks.
    World world;
    GameObject& a = world.createObject("a");
    GameObject& b = world.createObject("b");
    GameObject& c = world.createObject("c", &b);
    a.addComponent<Marker>();
    c.addComponent<Marker>();
    // Copies into Component pointers, so the lists can be compared whole: contents, count and
    // order.
    auto walked = [&] {
        std::vector<Component*> out;
        for (Marker* m : world.findObjectsOfType<Marker>()) out.push_back(m);
        return out;
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes build on each other. By owner the list is a c at first, then a a c, then a a b
    // c, then a a while b is off and hides its child c, back again, then b c once a is gone with
    // both of its own, then b c d. The inactive e adds nothing.
    const std::vector<Change> changes = {
        {"a second one on an object", [&] { a.addComponent<Marker>(); }},
        {"one on an object without", [&] { b.addComponent<Marker>(); }},
        {"the parent of one deactivated", [&] { b.setActive(false); }},
        {"and activated", [&] { b.setActive(true); }},
        {"one destroyed", [&] { world.destroy(a), world.step(0.01); }},
        {"one created", [&] { world.createObject("d").addComponent<Marker>(); }},
        {"one created inactive", [&] {
             GameObject& e = world.createObject("e");
             e.setActive(false);
             e.addComponent<Marker>();
         }},
    };
    ASSERT_EQ(world.componentsOfType<Marker>(), walked());
    for (const Change& ch : changes) {
        ch.apply();
        EXPECT_EQ(world.componentsOfType<Marker>(), walked()) << "after " << ch.what;
        EXPECT_EQ(world.componentsOfType<Marker>(), walked()) << "again after " << ch.what;
    }
}

TEST(Finding, ComponentsWithTagFollowEveryChangeOfTagsObjectsAndComponents) {
    // After each change, the remembered list is what a fresh walk over the
    // tagged objects gives.
    World world;
    GameObject& a = world.createObject("a");
    GameObject& b = world.createObject("b");
    GameObject& c = world.createObject("c");
    a.setTag("Eye");
    a.addComponent<Marker>();
    c.addComponent<Marker>();
    auto walked = [&] {
        std::vector<Component*> out;
        // The cast keeps Markers and their subclasses, and an object with several is listed once
        // for each.
        world.forEachWithTag("Eye", [&](GameObject& o) {
            for (const auto& k : o.components())
                if (dynamic_cast<Marker*>(k.get())) out.push_back(k.get());
        });
        return out;
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // By owner the list starts as a, becomes a c once c is tagged and a a c with a second Marker
    // on a, stays so when b is tagged without one, and is just c after a is retagged, though a
    // still has both Markers.
    const std::vector<Change> changes = {
        {"an untagged object with one tagged", [&] { c.setTag("Eye"); }},
        {"a second one on a tagged object", [&] { a.addComponent<Marker>(); }},
        {"a tagged object without one", [&] { b.setTag("Eye"); }},
        {"the first retagged away", [&] { a.setTag("Other"); }},
        {"a tagged object deactivated", [&] { c.setActive(false); }},
        {"and activated", [&] { c.setActive(true); }},
        {"one destroyed", [&] { world.destroy(c), world.step(0.01); }},
        {"one created tagged", [&] {
             // The tag is set before the component exists, so the list has to notice a component
             // added to an object already tagged.
             GameObject& d = world.createObject("d");
             d.setTag("Eye");
             d.addComponent<Marker>();
         }},
    };
    ASSERT_EQ(world.componentsWithTag<Marker>("Eye"), walked());
    for (const Change& ch : changes) {
        ch.apply();
        EXPECT_EQ(world.componentsWithTag<Marker>("Eye"), walked()) << "after " << ch.what;
        EXPECT_EQ(world.componentsWithTag<Marker>("Eye"), walked()) << "again after " << ch.what;
    }
}
