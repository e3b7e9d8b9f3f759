// Scene and template files, and the build settings file: the bytes are read
// as a scene, as a template given as text, as the template "fuzz" on disk (so
// that "instance": "fuzz" and "template:fuzz" name the input itself), and as
// content/settings/build.json. What parses is built into a world. The
// template "fixed" is always there to be placed or named.
//
// The game's components are not linked (that would compile the whole engine);
// stand-ins with a field of every kind take their place. Seeds: content/
// scenes, templates and resources, and fuzz/seeds/scene.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzFolder.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/data/SceneFiles.h"

namespace {

using namespace cb;

class Target : public Component {
public:
    float received = 0;
    void Hit() { received += 1; }
    void HitBy(float v) { received += v; }
    void Say(const std::string& s) { received += static_cast<float>(s.size()); }
    void Toggle(bool b) { received += b ? 1.0f : 0.0f; }
};
REGISTER_COMPONENT(Target, methods(&Target::Hit, "Hit", &Target::HitBy, "HitBy", &Target::Say, "Say",
                                   &Target::Toggle, "Toggle"));

class Everything : public Component {
public:
    bool flag = false;
    int count = 0;
    float speed = 0;
    double precise = 0;
    std::string label;
    Vec2 size;
    Vec3 offset;
    Color tint;
    Ref<GameObject> object;
    Ref<Target> target;
    TemplateRef spawn;
    MethodCall call;
    ActionList onHit;
    Curve curve;
    std::vector<Ref<GameObject>> objects;
    std::vector<float> numbers;
    std::vector<std::vector<int>> grid;
};
REGISTER_COMPONENT(Everything,
                   fields(&Everything::flag, "flag", &Everything::count, "count", &Everything::speed, "speed",
                          &Everything::precise, "precise", &Everything::label, "label", &Everything::size, "size",
                          &Everything::offset, "offset", &Everything::tint, "tint", &Everything::object, "object",
                          &Everything::target, "target", &Everything::spawn, "spawn", &Everything::call, "call",
                          &Everything::onHit, "onHit", &Everything::curve, "curve", &Everything::objects, "objects",
                          &Everything::numbers, "numbers", &Everything::grid, "grid"));

const char* kFixed = R"({"template": "fixed", "root": {"name": "Fixed", "id": "f",
  "components": [{"type": "Everything", "target": "/", "objects": ["/Child", "#f"]}, {"type": "Target"}],
  "children": [{"name": "Child", "components": [{"type": "Everything", "object": "../"}]}]}})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& folder = fuzz::Folder::instance();
    static const bool fixed = (folder.write("templates/fixed.json", kFixed, std::strlen(kFixed)), true);
    (void)fixed;
    const std::string text(reinterpret_cast<const char*>(data), size);
    folder.write("templates/fuzz.json", text.data(), text.size());
    folder.write("settings/build.json", text.data(), text.size());

    JsonSceneSource source(folder.path().string());  // fresh: no template kept from the last input
    // CITYBRAWL_FUZZ_VERBOSE=1 shows what each reading made of the input.
    static const bool verbose = std::getenv("CITYBRAWL_FUZZ_VERBOSE") != nullptr;
    auto report = [](const char* as, const std::string& error) {
        if (verbose) std::fprintf(stderr, "as %s: %s\n", as, error.empty() ? "built" : error.c_str());
    };
    std::string error;
    if (auto scene = source.parseText(text, "content/scenes/fuzz.json", error)) {
        World world;
        scene->build(world);
    }
    report("a scene", error);
    error.clear();
    if (auto tmpl = source.parseTemplateText(text, "content/templates/text.json", error)) {
        World world;
        tmpl->build(world, nullptr);
    }
    report("a template's text", error);
    error.clear();
    if (auto tmpl = source.templateNamed("fuzz", error)) {
        World world;
        tmpl->build(world, nullptr);
    }
    report("template \"fuzz\"", error);
    source.checkBuildSettings();
    return 0;
}
