#include "app/ContentReferences.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/World.h"
#include "engine/data/SceneFiles.h"
#include "game/level/RequiredReferences.h"

namespace cb::app {

namespace {

std::vector<std::string> stems(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

void add(std::vector<std::string>& out, const std::string& file, const std::vector<std::string>& found) {
    for (const std::string& line : found) out.push_back(file + ": " + line);
}

}  // namespace

std::vector<std::string> emptyRequiredReferences(const std::string& contentDir) {
    JsonSceneSource source(contentDir);
    std::vector<std::string> out;
    std::string error;  // files that do not load are the first half's to report
    for (const std::string& name : stems(std::filesystem::path(contentDir) / "templates")) {
        World world;
        world.setContentDir(contentDir);
        TemplateRef tmpl = source.templateNamed(name, error);
        if (!tmpl) continue;
        add(out, "templates/" + name + ".json", content::emptyRequiredReferences(tmpl->build(world, nullptr)));
    }
    for (const std::string& name : stems(std::filesystem::path(contentDir) / "scenes")) {
        World world;
        world.setContentDir(contentDir);
        auto scene = source.parse(name, error);
        if (!scene) continue;
        for (GameObject* root : scene->build(world))
            add(out, "scenes/" + name + ".json", content::emptyRequiredReferences(*root));
    }
    return out;
}

}  // namespace cb::app
