// citybrawl bake-nav: loads every scene as a headless run would, bakes the
// navigation mesh of the geometry it loaded and keeps it in content/nav, so a
// later load of that scene reads the mesh instead of baking it. --check only
// compares, for CI: it fails when a baked file is missing, differs from a
// fresh bake, or belongs to no scene.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/Game.h"
#include "app/Options.h"
#include "engine/data/SceneFiles.h"
#include "engine/nav/NavSystem.h"

namespace cb::app {

namespace fs = std::filesystem;

int runBakeNav(const Options& options, const std::string& executablePath) {
    const std::string content = findContentDir(options.contentDir, executablePath);
    std::error_code ec;
    if (content.empty() || !fs::is_directory(fs::path(content) / "scenes", ec)) {
        std::cerr << "citybrawl: no content folder found; pass --content DIR\n";
        return 2;
    }
    std::vector<std::string> scenes;
    for (const auto& e : fs::directory_iterator(fs::path(content) / "scenes", ec))
        if (e.path().extension() == ".json") scenes.push_back(e.path().stem().string());
    std::sort(scenes.begin(), scenes.end());

    const fs::path dataDir = fs::temp_directory_path() / ("citybrawl-bake-nav-" + std::to_string(::getpid()));
    fs::create_directories(dataDir, ec);
    const std::string navDir = content + "/nav";
    std::set<std::string> wanted;
    int problems = 0;
    for (const std::string& scene : scenes) {
        Options run;
        run.headless = true;
        run.scene = scene;
        run.frames = 0;
        run.contentDir = content;
        run.dataDir = dataDir.string();
        NavBakedFile result;
        {
            Game game(run);
            if (game.setUp(executablePath) != 0) {
                std::cerr << "citybrawl: bake-nav: the scene \"" << scene << "\" did not load\n";
                ++problems;
                continue;
            }
            NavSystem* nav = game.world().system<NavSystem>();
            if (!nav) continue;
            result = nav->writeBakedFile(navDir, !options.bakeCheck);
        }
        const std::string where = "content/nav/" + result.file;
        using S = NavBakedFile::State;
        switch (result.state) {
            case S::NothingToBake: break;
            case S::Current: std::cout << scene << ": " << where << " is current\n"; break;
            case S::Written: std::cout << scene << ": " << where << " written\n"; break;
            case S::Stale:
            case S::Missing:
                std::cerr << "citybrawl: bake-nav: " << scene << ": " << where << " " << result.message
                          << "; run python3 tools/gen_content.py\n";
                ++problems;
                break;
            case S::Failed:
                std::cerr << "citybrawl: bake-nav: " << scene << ": " << result.message << "\n";
                ++problems;
                break;
        }
        if (!result.file.empty()) wanted.insert(result.file);
    }
    fs::remove_all(dataDir, ec);

    // Files for geometry no scene has any more.
    for (const auto& e : fs::directory_iterator(navDir, ec)) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() != ".navmesh" || wanted.count(name)) continue;
        if (options.bakeCheck) {
            std::cerr << "citybrawl: bake-nav: content/nav/" << name
                      << " belongs to no scene; run python3 tools/gen_content.py\n";
            ++problems;
        } else {
            fs::remove(e.path(), ec);
            std::cout << "content/nav/" << name << " removed: no scene has that geometry\n";
        }
    }
    return problems == 0 ? 0 : 1;
}

}  // namespace cb::app
