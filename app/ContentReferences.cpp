/*
 * Builds the content of a folder file by file and hands each root object to a callback.
 * forEachBuiltRoot does the loading and building, and emptyRequiredReferences is one use of it
 * that collects lines of text. One scene source serves the whole walk, while each file gets a new
 * World.
 */
#include "app/ContentReferences.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "engine/core/World.h"
#include "engine/data/SceneFiles.h"
#include "game/level/RequiredReferences.h"

namespace cb::app {

namespace {

// A folder that is missing gives an empty list, and sorting makes the order of the callbacks
// repeatable.
std::vector<std::string> stems(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

void forEachBuiltRoot(const std::string& contentDir,
                      const std::function<void(const std::string& file, GameObject& root)>& fn) {
    JsonSceneSource source(contentDir);
    const std::filesystem::path dir(contentDir);
    std::string error;  // files that do not load are the first half's to report
    // A loader that throws (a number too large for a double) counts as a file
    // that does not load.
    auto loaded = [](auto&& load) -> decltype(load()) {
        try {
            return load();
        } catch (const std::exception&) {
            // The declared return type is that of load(), so this null becomes a null scene or a
            // null template and one lambda serves both loops.
            return nullptr;
        }
    };
    for (const std::string& name : stems(dir / "scenes")) {
        // A World per file keeps objects of one file out of the lookups of the next. It ends with
        // the loop pass and takes its objects along, so fn must not keep the reference it is
        // given.
        World world;
        world.setContentDir(contentDir);
        auto scene = loaded([&] { return source.parse(name, error); });
        if (!scene) continue;
        for (GameObject* root : scene->build(world)) fn("content/scenes/" + name + ".json", *root);
    }
    for (const char* folder : {"templates", "resources"}) {
        for (const std::string& name : stems(dir / folder)) {
            World world;
            world.setContentDir(contentDir);
            TemplateRef tmpl = loaded([&] {
                return std::string(folder) == "templates" ? source.templateNamed(name, error)
                                                          : source.resourceTemplate(name, error);
            });
            // A null template means the file did not load; the error text stays unread, and the
            // walk goes on with the next name.
            if (!tmpl) continue;
            fn("content/" + std::string(folder) + "/" + name + ".json", tmpl->build(world, nullptr));
        }
    }
}

std::vector<std::string> emptyRequiredReferences(const std::string& contentDir) {
    std::vector<std::string> out;
    forEachBuiltRoot(contentDir, [&](const std::string& file, GameObject& root) {
        for (const std::string& line : content::emptyRequiredReferences(root)) out.push_back(file + ": " + line);
    });
    return out;
}

}  // namespace cb::app
