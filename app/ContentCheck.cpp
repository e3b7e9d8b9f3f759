/*
 * Gathers content problems as lines of text and turns the list into an exit code. contentProblems
 * first tries to load the files, then has forEachBuiltRoot build what loads and walks each object
 * tree, reporting local problems on the way and noting tags, names and paths in one shared Seen.
 * The needs that code declares are compared with Seen after that walk, because it is complete by
 * then. The load step also leaves a set of broken files, which holds back later complaints that a
 * broken file could cause by itself.
 */
#include "app/ContentCheck.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <set>

#include "app/ContentReferences.h"
#include "app/Options.h"
#include "engine/anim/AnimationCheck.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/SoundBank.h"
#include "engine/core/ContentNeeds.h"
#include "engine/core/GameObject.h"
#include "engine/data/SceneFiles.h"
#include "game/level/RequiredReferences.h"

namespace fs = std::filesystem;

namespace cb::app {

namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// What the built content holds that code finds by name.
struct Seen {
    std::set<std::string> tags;
    std::set<std::string> objects;  // names and paths
};

// Walks the tree below o depth first. Names and paths go into the same set, so code may look an
// object up by either form, and the sets fold duplicates from different files. An object without a
// tag adds nothing, so an empty string does not count as a tag that was seen.
void collect(const GameObject& o, Seen& seen) {
    if (!o.tag().empty()) seen.tags.insert(o.tag());
    seen.objects.insert(o.name());
    seen.objects.insert(o.path());
    for (const GameObject* child : o.children()) collect(*child, seen);
}

// A Child need applies to an object that carries the owner component, so a need whose owner
// appears nowhere in the tree reports nothing here. Two objects lacking the same child give two
// lines, told apart by their paths.
void checkChildren(const GameObject& o, const std::vector<ContentNeed>& needs, const std::string& file,
                   std::vector<std::string>& out) {
    for (const ContentNeed& n : needs)
        if (n.kind == ContentNeedKind::Child && o.getComponent(n.owner) && !o.findChild(n.name))
            out.push_back(file + ": " + o.path() + " (" + n.owner + "): no child " + quoted(n.name) + "; " + n.where +
                          " finds it by name");
    for (const GameObject* child : o.children()) checkChildren(*child, needs, file, out);
}

std::vector<std::string> stems(const fs::path& folder) {
    std::vector<std::string> out;
    // The error_code form makes a missing folder read as an empty one instead of throwing out of
    // the check.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
    // Directory order is unspecified; sorting keeps the report the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

// The scene source's check of every file. A file whose JSON reader throws
// past the loader (a number too large for a double) would end the whole
// check, so then each file is loaded on its own, by a source of its own.
std::vector<ContentError> loadErrors(const std::string& contentDir) {
    try {
        return JsonSceneSource(contentDir).checkAll();
    } catch (const std::exception&) {
    }
    // When checkAll throws, nothing it had found is returned, so this list starts over and must
    // cover the scenes, templates, resources and build settings itself.
    std::vector<ContentError> errors;
    for (const char* folder : {"scenes", "templates", "resources"}) {
        for (const std::string& name : stems(fs::path(contentDir) / folder)) {
            const std::string file = "content/" + std::string(folder) + "/" + name + ".json";
            JsonSceneSource source(contentDir);
            std::string error;
            try {
                const std::string kind = folder;
                const bool loaded = kind == "scenes"      ? source.parse(name, error) != nullptr
                                    : kind == "templates" ? source.templateNamed(name, error) != nullptr
                                                          : source.resourceTemplate(name, error) != nullptr;
                if (loaded) continue;
                // ContentError keeps the file apart from the text, so a message that already opens
                // with the file loses that prefix, or the name would be printed twice.
                // "content/scenes/A.json: bad" becomes "bad"; the 2 covers the colon and the
                // space.
                if (error.rfind(file + ": ", 0) == 0) error = error.substr(file.size() + 2);
            } catch (const std::exception& e) {
                error = escapedJsonProblem((fs::path(contentDir) / folder / (name + ".json")).string(), e);
                // A message without a line position gets this note, which sends the reader to the
                // templates the file places.
                if (error.find(" at line ") == std::string::npos) error += " (in a template it places)";
            }
            errors.push_back({file, error});
        }
    }
    // Unknown settings keys count as problems here and fail the check, while Game::setUp prints
    // them as warnings and starts anyway.
    BuildSettingsCheck settings = JsonSceneSource(contentDir).checkBuildSettings();
    errors.insert(errors.end(), settings.errors.begin(), settings.errors.end());
    errors.insert(errors.end(), settings.unknown.begin(), settings.unknown.end());
    return errors;
}

// Every sound is synthesised by name (SoundBank.h): a source naming another
// plays nothing.
void checkSounds(const GameObject& o, const std::string& file, std::vector<std::string>& out) {
    const auto& names = standardClipNames();
    for (const AudioSource* a : o.getComponents<AudioSource>()) {
        // The comparison is exact, so a difference in case makes a clip unknown. A source with no
        // clip lands below too and gets its own wording.
        if (std::find(names.begin(), names.end(), a->clip()) != names.end()) continue;
        std::string known;
        for (const std::string& n : names) known += (known.empty() ? "" : ", ") + n;
        out.push_back(file + ": " + o.path() + " (AudioSource): " +
                      (a->clip().empty() ? std::string("names no clip") : "unknown clip " + quoted(a->clip())) +
                      "; it plays nothing (the game's sounds: " + known + ")");
    }
    for (const GameObject* child : o.children()) checkSounds(*child, file, out);
}

}  // namespace

std::vector<std::string> contentProblems(const std::string& contentDir) {
    std::vector<std::string> out;
    std::set<std::string> filesWithErrors;  // scenes, templates and resources that do not load

    // Every file loads.
    for (const ContentError& e : loadErrors(contentDir)) {
        out.push_back(e.text());
        // Build settings place no objects, so an error there must not enter the set: it would
        // switch off the tag and object checks further down although every object was built.
        if (e.file.rfind("content/settings/", 0) != 0) filesWithErrors.insert(e.file);
    }
    for (const AnimationProblem& p : checkAnimationFolder(contentDir)) out.push_back(p.text());

    // What was built fits the code and the animation files.
    const std::vector<ContentNeed> needs = ContentNeeds::declared();
    AnimationChecker animation(contentDir);
    Seen seen;
    // The root lives just for the duration of the call, since forEachBuiltRoot builds it in a
    // World of its own for that file. That is why Seen copies strings and keeps no pointers to
    // objects.
    forEachBuiltRoot(contentDir, [&](const std::string& file, GameObject& root) {
        for (const std::string& line : content::emptyRequiredReferences(root)) out.push_back(file + ": " + line);
        for (const std::string& line : animation.checkFigures(root)) out.push_back(file + ": " + line);
        checkChildren(root, needs, file, out);
        checkSounds(root, file, out);
        collect(root, seen);
    });

    // Names the code looks up anywhere in content; a file that did not load
    // may hold them, so they wait until everything loads.
    const bool everythingLoaded = filesWithErrors.empty();
    for (const ContentNeed& n : needs) {
        switch (n.kind) {
            case ContentNeedKind::Scene:
            case ContentNeedKind::Resource: {
                const std::string folder = n.kind == ContentNeedKind::Scene ? "scenes" : "resources";
                // This must be spelled exactly as ContentError::file is, because the lookup in
                // filesWithErrors compares whole strings.
                const std::string file = "content/" + folder + "/" + n.name + ".json";
                std::error_code ec;
                // A file the load step has already reported is not called missing as well.
                if (!fs::exists(fs::path(contentDir) / folder / (n.name + ".json"), ec) && !filesWithErrors.count(file))
                    out.push_back(file + ": missing; " + n.where + " loads the " + contentNeedKindName(n.kind) + " " +
                                  quoted(n.name) + " by name");
                break;
            }
            case ContentNeedKind::Tag:
                // For example, if one scene is broken and the tag stands in that scene alone,
                // reporting it here would blame the code for a fault of the file.
                if (everythingLoaded && !seen.tags.count(n.name))
                    out.push_back(n.where + ": looks for the tag " + quoted(n.name) +
                                  ", which no object of a scene, template or resource carries");
                break;
            case ContentNeedKind::Object:
                if (everythingLoaded && !seen.objects.count(n.name))
                    out.push_back(n.where + ": finds the object " + quoted(n.name) +
                                  " by name, and no scene, template or resource has one");
                break;
            default: break;  // the figure's needs were checked on each figure
        }
    }
    return out;
}

int checkContent(const Options& options, const std::string& executablePath, std::ostream& out, std::ostream& err) {
    const std::string dir = findContentDir(options.contentDir, executablePath);
    if (dir.empty()) {
        err << "citybrawl: no content folder found; pass --content DIR\n";
        return 2;
    }
    const std::vector<std::string> problems = contentProblems(dir);
    for (const std::string& line : problems) err << line << "\n";
    // The problems go to err one per line before this return, so a caller gets both the full list
    // and the code 1.
    if (!problems.empty()) return 1;
    out << "content is complete and consistent\n";
    return 0;
}

// The longer form takes its streams as arguments, so a caller can collect the output; this one is
// bound to the console.
int checkContent(const Options& options, const std::string& executablePath) {
    return checkContent(options, executablePath, std::cout, std::cerr);
}

}  // namespace cb::app
