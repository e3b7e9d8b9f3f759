// Scene files and templates: binding, references, template copies, and the
// messages for bad files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Registry.h"
#include "engine/data/SceneFiles.h"

using namespace cb;
namespace fs = std::filesystem;

namespace {

// Writes small JSON scenes and templates into a temporary folder, reads them through
// JsonSceneSource, and checks either the objects that come out or the text of the refusal. Pointed
// and Pointer are the components the files name: Pointer has fields of many kinds to bind, and
// Pointed is what its references and action list aim at. Some tests call parse directly to see the
// error, others go through World to load, instantiate or replace a scene. Files must be written
// before the source is asked for them, and the ContentDir must outlive that reading.
class Pointed : public Component {
public:
    int hits = 0;
    void Hit() { ++hits; }
    void HitBy(float v) { hits += static_cast<int>(v); }
};
// HitBy is registered so that an action list can reach it by name with a number; "Miss" is left
// out, which the binding error case relies on.
REGISTER_COMPONENT(Pointed, methods(&Pointed::Hit, "Hit", &Pointed::HitBy, "HitBy"));

class Pointer : public Component {
public:
    // The starting values here differ from those in the scene file, so a field that was not bound
    // shows up in the checks: count 0 against 3, speed 1 against 2.5, flag false against true.
    int count = 0;
    float speed = 1;
    bool flag = false;
    std::string label;
    Vec3 offset;
    Color tint;
    Ref<GameObject> target;
    Ref<Pointed> pointed;
    std::vector<Ref<GameObject>> many;
    TemplateRef spawn;
    ActionList onHit;
    Curve curve;
};
// The strings are the keys a file must use for these fields. A key outside this list, such as
// "cuont", is refused.
REGISTER_COMPONENT(Pointer, fields(&Pointer::count, "count", &Pointer::speed, "speed", &Pointer::flag, "flag",
                                   &Pointer::label, "label", &Pointer::offset, "offset", &Pointer::tint, "tint",
                                   &Pointer::target, "target", &Pointer::pointed, "pointed", &Pointer::many, "many",
                                   &Pointer::spawn, "spawn", &Pointer::onHit, "onHit", &Pointer::curve, "curve"));

// Owns its folder: the constructor makes it and the destructor deletes it with everything inside.
// Do not copy one, as both copies would hold the same path and the first to go would delete the
// files of the other.
struct ContentDir {
    // The process id keeps test programs running side by side apart, and the object's address
    // keeps two folders alive in one process apart.
    fs::path dir = fs::temp_directory_path() / ("cb-data-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    ContentDir() {
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "templates");
    }
    ~ContentDir() { fs::remove_all(dir); }
    // Replaces an existing file. The temporary stream closes at the end of the statement, so the
    // text is on disk before the next call reads it. The folder in rel must exist already, since
    // ofstream creates none.
    void write(const std::string& rel, const std::string& text) {
        std::ofstream(dir / rel) << text;
    }
};

// Inside a template, paths start at its own root: "/Arm" is the child and "/" the root itself. The
// spawn field names the template it stands in, so reading it must cope with a template that refers
// to itself.
const char* kFighter = R"({"template": "fighter", "root": {
  "name": "Fighter", "tag": "Enemy",
  "components": [{"type": "Pointer", "target": "/Arm", "pointed": "/", "spawn": "template:fighter"},
                 {"type": "Pointed"}],
  "children": [{"name": "Arm", "position": [1, 2, 3]}]}})";

}  // namespace

TEST(SceneFiles, BindsEveryKindOfField) {
    ContentDir c;
    c.write("templates/fighter.json", kFighter);
    // Uses each way to write a reference: "/HUD" from the top of the scene, "./Child" from the
    // object itself, "#hud" by id, and null for none.
    c.write("scenes/Test.json", R"({"scene": "Test", "objects": [
      {"name": "HUD", "id": "hud", "components": [{"type": "Pointed"}, {"type": "Pointed", "enabled": false}]},
      {"name": "Spawner", "position": [5, 0, 0], "rotation": [0, 90, 0], "scale": 2,
       "components": [{"type": "Pointer", "count": 3, "speed": 2.5, "flag": true, "label": "hi",
          "offset": [1, 2, 3], "tint": "#ff000080", "target": "/HUD", "pointed": "#hud",
          "many": ["/HUD", "./Child", null], "spawn": "template:fighter",
          "onHit": [{"object": "/HUD", "component": "Pointed", "method": "HitBy", "arg": 4}],
          "curve": [[0, 0], [1, 1]]}],
       "children": [{"name": "Child", "active": false, "tag": "Player"}]}]})");
    auto src = std::make_shared<JsonSceneSource>(c.dir.string());
    World world;
    world.setSceneSource(src);
    std::string err;
    ASSERT_TRUE(world.loadSceneNow("Test", err)) << err;
    GameObject* sp = world.find("Spawner");
    ASSERT_TRUE(sp);
    auto* p = sp->getComponent<Pointer>();
    EXPECT_EQ(p->count, 3);
    EXPECT_FLOAT_EQ(p->speed, 2.5f);
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->label, "hi");
    EXPECT_EQ(p->offset, (Vec3{1, 2, 3}));
    // The last two hex digits are the alpha: 80 is 128, so 128 / 255, about 0.502.
    EXPECT_NEAR(p->tint.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(p->target.get(), world.find("HUD"));
    // The field has a component type, so a reference to an object is resolved to the Pointed on
    // it.
    EXPECT_EQ(p->pointed.get(), world.find("HUD")->getComponent<Pointed>());
    EXPECT_TRUE(world.find("HUD")->components()[0]->enabled());
    EXPECT_FALSE(world.find("HUD")->components()[1]->enabled()) << "\"enabled\": false in the file";
    // null keeps its place in the list as an empty reference, so the size is 3 and not 2.
    ASSERT_EQ(p->many.size(), 3u);
    EXPECT_EQ(p->many[1].get(), world.findByPath("Spawner/Child"));
    EXPECT_FALSE(p->many[2]);
    EXPECT_EQ(world.findByPath("Spawner/Child")->tag(), "Player");
    // The child is switched off in the file, and finding it by path still works.
    EXPECT_FALSE(world.findByPath("Spawner/Child")->activeSelf());
    // Halfway between the points (0, 0) and (1, 1).
    EXPECT_FLOAT_EQ(p->curve.evaluate(0.5f), 0.5f);
    world.call(p->onHit);
    // The bound argument 4 reaches HitBy, which adds it to 0; a call to Hit would have given 1.
    EXPECT_EQ(world.find("HUD")->getComponent<Pointed>()->hits, 4);

    // A copy's internal references point into the copy, not the template or another copy.
    GameObject* a = world.instantiate(p->spawn, {10, 0, 0}, Quat{});
    // A second copy shows that each one's references stay within itself, which a single copy could
    // not.
    GameObject* b = world.instantiate(p->spawn, {20, 0, 0}, Quat{});
    auto* pa = a->getComponent<Pointer>();
    EXPECT_EQ(pa->target.get(), a->findChild("Arm"));
    EXPECT_EQ(pa->pointed.get(), a->getComponent<Pointed>());
    EXPECT_EQ(b->getComponent<Pointer>()->target.get(), b->findChild("Arm"));
    // Arm sits at (1, 2, 3) under a root placed at (10, 0, 0) without rotation, which makes (11,
    // 2, 3) in the world.
    EXPECT_EQ(a->findChild("Arm")->transform().position(), (Vec3{11, 2, 3}));
    EXPECT_EQ(pa->spawn, p->spawn) << "a template that spawns itself";
}

TEST(SceneFiles, InstancesWithOverrides) {
    ContentDir c;
    c.write("templates/fighter.json", kFighter);
    // A key under "set" is a component on the instance's root, or a child's path, a colon and the
    // component, as in "Arm:Pointed". That key is refused even though it sets nothing.
    c.write("scenes/Test.json", R"({"objects": [
      {"instance": "fighter", "name": "Boss", "position": [1, 0, 0],
       "set": {"Pointer": {"count": 9}, "Arm:Pointed": {}},
       "children": [{"name": "Extra"}]}]})");
    JsonSceneSource src(c.dir.string());
    std::string err;
    // "Arm" carries no Pointed: the override must be refused.
    EXPECT_FALSE(src.parse("Test", err));
    EXPECT_NE(err.find("has no component Pointed"), std::string::npos) << err;
    c.write("scenes/Test.json", R"({"objects": [
      {"instance": "fighter", "name": "Boss", "position": [1, 0, 0],
       "set": {"Pointer": {"count": 9}}, "children": [{"name": "Extra"}]}]})");
    // The same source reads the file again after the rewrite, so the earlier refusal must not
    // stick.
    auto data = src.parse("Test", err);
    ASSERT_TRUE(data) << err;
    World world;
    // build makes the objects and returns the roots, which are then handed to activateTrees;
    // World::loadSceneNow is not used here.
    world.activateTrees(data->build(world));
    GameObject* boss = world.find("Boss");
    ASSERT_TRUE(boss);
    // The instance gives no tag, so the one from the template stays, while name and count come
    // from the scene.
    EXPECT_EQ(boss->tag(), "Enemy");
    EXPECT_EQ(boss->getComponent<Pointer>()->count, 9);
    // The template's own reference must lead to the Arm of this instance, also after an override
    // on the same component.
    EXPECT_EQ(boss->getComponent<Pointer>()->target.get(), boss->findChild("Arm"));
    EXPECT_TRUE(boss->findChild("Extra"));
}

TEST(SceneFiles, BadFilesAreRefusedWithFileObjectAndField) {
    struct Case {
        const char* name;
        const char* scene;
        // Pieces that must all occur in the message, in whatever order. In the "cuont" case the
        // piece "count" is met only if the message also gives the right spelling.
        std::vector<const char*> expect;
    };
    const Case cases[] = {
        {"malformed", "{\"objects\": [\n  {\"name\": \"A\",,}]}", {"content/scenes/Bad.json", "malformed JSON", "line 2"}},
        {"unknown component", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         {"object \"A\"", "unknown component \"Nope\""}},
        {"unknown field", R"({"objects": [{"name": "A", "components": [{"type": "Pointer", "cuont": 1}]}]})",
         {"object \"A\"", "Pointer", "unknown field \"cuont\"", "count"}},
        {"wrong type", R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Pointer", "count": 1.5}]}]}]})",
         {"object \"A/B\"", "field \"count\"", "expects an integer", "1.5"}},
        {"dangling reference", R"({"objects": [{"name": "A", "components": [{"type": "Pointer", "target": "/Nowhere"}]}]})",
         {"field \"target\"", "no object at \"/Nowhere\""}},
        {"reference of the wrong class", R"({"objects": [{"name": "A"}, {"name": "B", "components": [{"type": "Pointer", "pointed": "/A"}]}]})",
         {"field \"pointed\"", "\"A\" has no Pointed component"}},
        {"bare name", R"({"objects": [{"name": "A", "components": [{"type": "Pointer", "target": "A"}]}]})",
         {"start it with"}},
        {"missing template", R"({"objects": [{"name": "A", "components": [{"type": "Pointer", "spawn": "template:ghost"}]}]})",
         {"field \"spawn\"", "content/templates/ghost.json", "cannot be read"}},
        {"escaping template name", R"({"objects": [{"name": "A", "components": [{"type": "Pointer", "spawn": "template:../../etc/passwd"}]}]})",
         {"not a valid template name"}},
        {"binding to a missing method", R"({"objects": [{"name": "A", "components": [{"type": "Pointed"}, {"type": "Pointer",
            "onHit": [{"object": "/A", "component": "Pointed", "method": "Miss"}]}]}]})",
         {"field \"onHit\"", "no method \"Miss\""}},
        {"list element", R"({"objects": [{"name": "A", "components": [{"type": "Pointer", "many": ["/A", "/B"]}]}]})",
         {"field \"many\"[1]", "no object at \"/B\""}},
        {"unknown object key", R"({"objects": [{"name": "A", "positon": [0, 0, 0]}]})", {"unknown key \"positon\""}},
        {"bad colour", R"({"objects": [{"name": "A", "components": [{"type": "Pointer", "tint": [2, 0, 0]}]}]})",
         {"field \"tint\"", "colour"}},
    };
    ContentDir c;
    JsonSceneSource src(c.dir.string());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case overwrites the same file and reuses one source, so parse has to look at the
        // new text each time.
        c.write("scenes/Bad.json", k.scene);
        std::string err;
        EXPECT_FALSE(src.parse("Bad", err));
        for (const char* e : k.expect) EXPECT_NE(err.find(e), std::string::npos) << "missing \"" << e << "\" in: " << err;
    }
}

TEST(SceneFiles, AFailedLoadKeepsTheCurrentScene) {
    ContentDir c;
    c.write("scenes/Good.json", R"({"objects": [{"name": "Keep"}]})");
    // Well-formed JSON with an unknown component, so the refusal comes from the content and not
    // from the syntax.
    c.write("scenes/Bad.json", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})");
    World world;
    world.setSceneSource(std::make_shared<JsonSceneSource>(c.dir.string()));
    std::string err;
    ASSERT_TRUE(world.loadSceneNow("Good", err));
    EXPECT_FALSE(world.loadSceneNow("Bad", err));
    // Old objects and the scene name must both survive, so the current scene may be cleared only
    // once the new one has been read without error.
    EXPECT_TRUE(world.find("Keep"));
    EXPECT_EQ(world.sceneName(), "Good");
    EXPECT_FALSE(world.loadSceneNow("../Good", err));
}

TEST(SceneFiles, BackgroundLoadReplacesTheSceneAtAFrameEnd) {
    ContentDir c;
    c.write("scenes/One.json", R"({"objects": [{"name": "A"}]})");
    c.write("scenes/Two.json", R"({"objects": [{"name": "B"}]})");
    World world;
    world.setSceneSource(std::make_shared<JsonSceneSource>(c.dir.string()));
    std::string err;
    ASSERT_TRUE(world.loadSceneNow("One", err));
    world.step(1.0 / 60);
    auto progress = world.loadSceneAsync("Two");  // as if from frame 1's callbacks
    // Asking for the scene does not finish the load; the swap waits for the step below, after
    // which A is gone and B is there.
    EXPECT_FALSE(progress->isDone);
    world.step(1.0 / 60);
    EXPECT_TRUE(progress->isDone);
    EXPECT_TRUE(world.find("B"));
    EXPECT_FALSE(world.find("A"));
}
