// The limits every JSON reader of the data module keeps: numbers too large for
// a double and nesting too deep are refused with the file and the place,
// never taken down the content check or the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>

#include "engine/data/JsonText.h"
#include "engine/data/SceneFiles.h"
#include "engine/data/Script.h"

using namespace cb;
namespace fs = std::filesystem;

namespace {

constexpr int kLimit = jsontext::kMaxJsonDepth;

struct ContentDir {
    fs::path dir = fs::temp_directory_path() / ("cb-json-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    ContentDir() {
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "templates");
        fs::create_directories(dir / "settings");
    }
    ~ContentDir() { fs::remove_all(dir); }
    void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel, std::ios::binary) << text; }
};

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// `lists` lists nested inside each other, as the comment of one object:
// the scene's own object and list, the object, then the lists.
std::string sceneWithNestedLists(int lists) {
    return R"({"objects": [{"name": "A", "//": )" + repeat("[", lists) + repeat("]", lists) + "}]}";
}

// A chain of `objects` objects, each the only child of the one before; the
// last one has a position when `position` is set. Each object adds two levels
// (itself and its "children" list).
std::string sceneWithChain(int objects, bool position) {
    std::string text = R"({"objects": [)";
    for (int i = 0; i < objects; ++i) text += R"({"name": "n", "children": [)";
    text += position ? R"({"name": "last", "position": [0, 0, 0]})" : R"({"name": "last"})";
    for (int i = 0; i < objects; ++i) text += "]}";
    return text + "]}";
}

void expectAll(const std::string& error, const std::vector<std::string>& parts) {
    for (const std::string& p : parts) EXPECT_NE(error.find(p), std::string::npos) << "missing \"" << p << "\" in: " << error;
}

const std::string kTooDeep = "lists and objects nest more than " + std::to_string(kLimit) + " deep";

TEST(JsonLimits, ScenesAtTheLimitLoadAndDeeperOnesAreRefusedWithThePlace) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // empty: the scene loads
    };
    // Depth of the lists: 3 (scene, "objects", object) plus the lists.
    // Depth of a chain: 1 + 2 per object of "objects"/"children" + 1 for the last object + 1 for its position.
    const Case cases[] = {
        {"lists at the limit", sceneWithNestedLists(kLimit - 3), ""},
        {"lists one over", sceneWithNestedLists(kLimit - 2),
         "content/scenes/Deep.json: line 1, column " + std::to_string(34 + kLimit - 3) + ": " + kTooDeep},
        {"lists 100 000 deep", sceneWithNestedLists(100000), "content/scenes/Deep.json: line 1, column "},
        {"chain at the limit", sceneWithChain((kLimit - 4) / 2, true), ""},
        {"chain one over", sceneWithChain((kLimit - 4) / 2 + 1, false), "content/scenes/Deep.json: line 1, column "},
        {"chain 20 000 deep", sceneWithChain(20000, false), "content/scenes/Deep.json: line 1, column "},
    };
    static_assert(kLimit % 2 == 0, "the chain cases assume an even limit");
    ContentDir c;
    JsonSceneSource src(c.dir.string());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.write("scenes/Deep.json", k.text);
        std::string err;
        auto scene = src.parse("Deep", err);
        if (k.error.empty()) {
            EXPECT_TRUE(scene) << err;
        } else {
            EXPECT_FALSE(scene);
            expectAll(err, {k.error, kTooDeep});
        }
    }
}

TEST(JsonLimits, NumbersTooLargeForADoubleAreRefusedWithThePlace) {
    struct Case {
        const char* name;
        const char* object;  // on line 2 of a scene and of a template
        const char* place;   // where the number starts
        const char* number;
    };
    const Case cases[] = {
        {"too large", R"({"name": "A", "scale": 1e999})", "line 2, column 24", "1e999"},
        {"too large below zero", R"({"name": "A", "scale": -1e999})", "line 2, column 24", "-1e999"},
        {"in a list", R"({"name": "A", "position": [0, 2e400, 0]})", "line 2, column 31", "2e400"},
        {"in a nested object",
         R"({"name": "A", "components": [{"type": "Nope", "deep": {"deeper": {"x": 1.5E+999}}}]})",
         "line 2, column 72", "1.5E+999"},
    };
    ContentDir c;
    JsonSceneSource src(c.dir.string());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string tooLarge = std::string("the number ") + k.number + " is too large";
        c.write("scenes/Big.json", std::string("{\"objects\": [\n") + k.object + "]}");
        c.write("templates/big.json", std::string("{\"root\":\n") + k.object + "}");
        std::string err;
        EXPECT_FALSE(src.parse("Big", err));
        EXPECT_EQ(err, std::string("content/scenes/Big.json: ") + k.place + ": " + tooLarge);
        err.clear();
        EXPECT_FALSE(src.templateNamed("big", err));
        EXPECT_EQ(err, std::string("content/templates/big.json: ") + k.place + ": " + tooLarge);
        // The content check goes on to report it with everything else.
        bool named = false;
        for (const ContentError& e : src.checkAll())
            named = named || (e.file == "content/templates/big.json" && e.message == k.place + (": " + tooLarge));
        EXPECT_TRUE(named);
    }
}

TEST(JsonLimits, ScriptLinesKeepTheSameLimits) {
    struct Case {
        const char* name;
        std::string line;
        std::string error;  // after "run.jsonl:2: "; empty: the line is read
    };
    const std::string atLimit = R"({"rt": 0, "click": "A", "//": )" + repeat("[", kLimit - 1) + repeat("]", kLimit - 1) + "}";
    const Case cases[] = {
        {"time too large", R"({"rt": 1e999, "click": "A"})", "column 8: the number 1e999 is too large"},
        {"axis too large", R"({"rt": 1, "axis": {"Horizontal": -1e999}})", "column 34: the number -1e999 is too large"},
        {"in a call's argument", R"({"rt": 1, "call": {"path": "A", "component": "B", "method": "C", "arg": 9e9999}})",
         "column 73: the number 9e9999 is too large"},
        // Found by fuzz_script: the overflow comes before the syntax error.
        {"too large, then malformed", R"({"rt": 22.0, "click":-1e999 "Canvas/gameplayUI/attackbtn"})",
         "column 22: the number -1e999 is too large"},
        {"nesting one over", R"({"rt": 0, "x": )" + repeat("[", kLimit) + repeat("]", kLimit) + "}",
         "column " + std::to_string(16 + kLimit - 1) + ": " + kTooDeep},
        {"nesting 100 000 deep", repeat("[", 100000), "column " + std::to_string(kLimit + 1) + ": " + kTooDeep},
        {"nesting at the limit", atLimit, "unknown key \"//\""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<ScriptAction> actions;
        std::string err;
        EXPECT_FALSE(parseScript("{\"rt\": 0, \"click\": \"A\"}\n" + k.line + "\n", "run.jsonl", actions, err));
        EXPECT_EQ(err, "run.jsonl:2: " + k.error);
    }
}

TEST(JsonLimits, BuildSettingsKeepTheSameLimits) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"number too large", "{\"ads\": {\n \"bannerId\": 1e999}}", "line 2, column 14: the number 1e999 is too large"},
        {"groups one over", repeat("{\"a\": ", kLimit + 1) + "\"x\"" + repeat("}", kLimit + 1),
         "line 1, column " + std::to_string(6 * kLimit + 1) + ": " + kTooDeep},
        {"groups 20 000 deep", repeat("{\"a\": ", 20000) + repeat("}", 20000), kTooDeep},
    };
    ContentDir c;
    JsonSceneSource src(c.dir.string());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.write("settings/build.json", k.text);
        BuildSettingsCheck check = src.checkBuildSettings();
        ASSERT_EQ(check.errors.size(), 1u);
        EXPECT_EQ(check.errors[0].file, "content/settings/build.json");
        EXPECT_NE(check.errors[0].message.find(k.error), std::string::npos) << check.errors[0].message;
    }
    // At the limit the groups are read: the deep key is only unknown.
    c.write("settings/build.json", repeat("{\"a\": ", kLimit) + "\"x\"" + repeat("}", kLimit));
    BuildSettingsCheck check = src.checkBuildSettings();
    ASSERT_EQ(check.unknown.size(), 1u);
    EXPECT_NE(check.unknown[0].message.find("\"a.a.a"), std::string::npos) << check.unknown[0].message;
}

std::string name(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "t%04d", i);
    return buf;
}

// A chain of `objects` objects; the last one is an instance of `inner` when
// given. As a template root when `root`, else as a scene's only object.
std::string chainFile(int objects, const std::string& inner, bool root) {
    std::string text = root ? R"({"root": )" : R"({"objects": [)";
    for (int i = 1; i < objects; ++i) text += R"({"name": "n", "children": [)";
    text += inner.empty() ? R"({"name": "n"})" : R"({"instance": ")" + inner + R"("})";
    for (int i = 1; i < objects; ++i) text += "]}";
    return text + (root ? "}" : "]}");
}

TEST(JsonLimits, TemplatesReadInsideTemplatesStopAtALimit) {
    // t0000 places t0001, which places t0002, and so on.
    const int chain = 2000;
    ContentDir c;
    for (int i = 0; i < chain; ++i) c.write("templates/" + name(i) + ".json", chainFile(1, i + 1 < chain ? name(i + 1) : "", true));
    struct Case {
        int first;          // the scene places this one
        bool loads;
    } cases[] = {{chain - 16, true}, {chain - 17, false}, {0, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.first);
        c.write("scenes/Chain.json", chainFile(1, name(k.first), false));
        JsonSceneSource src(c.dir.string());  // nothing cached
        std::string err;
        auto scene = src.parse("Chain", err);
        EXPECT_EQ(scene != nullptr, k.loads) << err;
        if (!k.loads)
            expectAll(err, {"content/scenes/Chain.json: ", "content/templates/" + name(k.first + 16) + ".json: read inside 16 templates",
                            "(starting with content/templates/" + name(k.first) + ".json)", "templates nest at most 16 deep"});
    }
}

TEST(JsonLimits, ObjectsInsidePlacedTemplatesStopAtALimit) {
    // Each template is a chain of 32 objects whose last one is a copy of the
    // template before; read in order, each finds the one before already read,
    // so only the depth of the objects grows: 32 + 31 * i.
    const int templates = 40;
    const int limit = 512;
    ContentDir c;
    for (int i = 0; i < templates; ++i) c.write("templates/" + name(i) + ".json", chainFile(32, i ? name(i - 1) : "", true));
    JsonSceneSource src(c.dir.string());
    for (int i = 0; i < templates; ++i) {
        std::string err;
        const bool loads = src.templateNamed(name(i), err) != nullptr;
        const bool within = 32 + 31 * i <= limit;
        ASSERT_EQ(loads, within) << name(i) << ": " << err;
        // Later ones fail on the first refused one, read again each time,
        // until that reading nests too deep itself.
        if (!loads) {
            EXPECT_TRUE(err.find("objects nest more than 512 deep") != std::string::npos ||
                        (i > 17 && err.find("templates nest at most 16 deep") != std::string::npos))
                << err;
        }
    }
    // t0014 is 466 deep: a scene can place it 46 objects down, not 47.
    for (int own : {46, 47}) {
        SCOPED_TRACE(own);
        c.write("scenes/Deep.json", chainFile(own + 1, name(14), false));
        std::string err;
        auto scene = src.parse("Deep", err);
        EXPECT_EQ(scene != nullptr, own + 466 <= limit) << err;
        if (scene) {
            World world;
            EXPECT_EQ(scene->build(world).size(), 1u);
        } else {
            expectAll(err, {"content/scenes/Deep.json: ", "objects nest more than 512 deep, counting the objects of the templates"});
        }
    }
}

TEST(JsonLimits, BracketsInTextsDoNotCount) {
    const std::string many = repeat("[{", kLimit);
    std::string text = R"({"objects": [{"name": ")" + many + R"(\"\\"}]})";
    ContentDir c;
    c.write("scenes/Texts.json", text);
    std::string err;
    EXPECT_TRUE(JsonSceneSource(c.dir.string()).parse("Texts", err)) << err;
}

}  // namespace
