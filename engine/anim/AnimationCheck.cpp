/*
 * Tests animation content without playing it, in two passes that share one guarded loader. The
 * folder pass parses each .json file of the anim folder and keeps no result but the errors. The
 * figure pass walks a built object and its children, loads the file each Animator or Animation
 * names through a cache, and compares paths, events, parameters, states and clips with what the
 * object really has and what the declared needs ask for. A file that exists but fails to load is
 * reported by the folder pass and passed over in silence by the figure pass, so full coverage
 * takes both.
 */
#include "engine/anim/AnimationCheck.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace fs = std::filesystem;

namespace cb {

namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The names match the "type" texts of the file format, and checkObject compares them with the
// detail of a declared need, so a changed spelling here would report type mismatches that do not
// exist.
const char* typeName(ParamType t) {
    switch (t) {
        case ParamType::Float: return "float";
        case ParamType::Bool: return "bool";
        case ParamType::Trigger: return "trigger";
    }
    return "?";
}

// The part of a parse error after "<display>: ".
std::string withoutFile(const std::string& error, const std::string& display) {
    // Searching backwards from position 0 tests the start of the text alone.
    // "content/anim/hero.json: /clips/0/name: missing" becomes "/clips/0/name: missing"; an error
    // without the prefix, such as the one for an invalid file name, is returned whole.
    const std::string prefix = display + ": ";
    return error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error;
}

// Reads a file like loadAnimationFile, with an exception of the JSON reader
// that escapes it turned into the problem.
std::shared_ptr<const AnimationFile> loadGuarded(const std::string& contentDir, const std::string& name,
                                                 std::string& error) {
    try {
        return loadAnimationFile(contentDir, name, error);
    } catch (const std::exception& e) {
        // Builds the same "<display>: " start as loadAnimationFile's own errors, so that
        // withoutFile can cut it off in either case.
        error = "content/anim/" + name + ".json: " +
                escapedJsonProblem((fs::path(contentDir) / "anim" / (name + ".json")).string(), e);
        return nullptr;
    }
}

bool ownedBy(const GameObject& o, const std::string& owner) { return o.getComponent(owner) != nullptr; }

}  // namespace

std::string escapedJsonProblem(const std::string& filePath, const std::exception& e) {
    std::string what = e.what();
    // Drops the library's tag: "[json.exception.out_of_range.406] number overflow parsing '1e999'"
    // keeps the part from "number" on.
    if (what.rfind("[json.", 0) == 0 && what.find("] ") != std::string::npos) what = what.substr(what.find("] ") + 2);
    std::string where;
    const std::size_t open = what.find('\''), close = what.rfind('\'');
    // Needs both quotes and at least one character between them. With no quoted text, or a file
    // that cannot be read again, the message simply carries no position.
    if (open != std::string::npos && close > open + 1) {
        std::ifstream in(filePath, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string t = text.str();
        const std::size_t at = t.find(what.substr(open + 1, close - open - 1));
        if (at != std::string::npos) {
            const std::size_t line = 1 + static_cast<std::size_t>(std::count(t.begin(), t.begin() + static_cast<long>(at), '\n'));
            // lineStart is the index of the newline before the match. The test for 0 matters
            // because at - 1 would wrap round to the largest index and search the whole text.
            const std::size_t lineStart = at == 0 ? std::string::npos : t.rfind('\n', at - 1);
            // Columns count from 1. With a newline at index 10 and the match at 11 the column is
            // 1; on the first line there is no newline to subtract, hence at + 1.
            const std::size_t column = lineStart == std::string::npos ? at + 1 : at - lineStart;
            where = " at line " + std::to_string(line) + ", column " + std::to_string(column);
        }
    }
    return "malformed JSON" + where + ": " + what;
}

std::vector<AnimationProblem> checkAnimationFolder(const std::string& contentDir) {
    std::vector<AnimationProblem> out;
    const fs::path dir = fs::path(contentDir) / "anim";
    std::error_code ec;
    // A content folder without anim/ is no problem: the list stays empty.
    if (!fs::is_directory(dir, ec)) return out;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
    // Directory iteration has no defined order; sorting keeps the report the same from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string error;
        if (loadGuarded(contentDir, name, error)) continue;
        const std::string display = "content/anim/" + name + ".json";
        out.push_back({display, withoutFile(error, display)});
    }
    return out;
}

AnimationChecker::AnimationChecker(std::string contentDir)
    : contentDir_(std::move(contentDir)), needs_(ContentNeeds::declared()) {}

// Failures are cached as well as files, so a bad name used by many figures is read once. The
// returned reference stays valid while later names are added, because std::map does not move its
// elements.
const AnimationChecker::Loaded& AnimationChecker::load(const std::string& name) {
    auto it = files_.find(name);
    if (it != files_.end()) return it->second;
    Loaded l;
    l.file = loadGuarded(contentDir_, name, l.error);
    if (!l.file) {
        std::error_code ec;
        // The second test matches the wording of loadAnimationFile's error. If that text changes,
        // a file that exists under an invalid name would no longer count as missing and
        // checkObject would say nothing about it.
        l.missing = !fs::is_regular_file(fs::path(contentDir_) / "anim" / (name + ".json"), ec) ||
                    l.error.find("is not a valid animation file name") != std::string::npos;
    }
    return files_.emplace(name, std::move(l)).first->second;
}

std::vector<std::string> AnimationChecker::checkFigures(const GameObject& root) {
    std::vector<std::string> out;
    checkObject(root, out);
    return out;
}

void AnimationChecker::checkObject(const GameObject& o, std::vector<std::string>& out) {
    auto report = [&](const char* component, const std::string& what) {
        out.push_back(o.path() + " (" + component + "): " + what);
    };
    // The file a component names, or null after reporting why it is not there.
    auto fileOf = [&](const char* component, const char* field, const std::string& name) -> const AnimationFile* {
        if (name.empty()) {
            report(component, std::string(field) + " names no animation file; the figure stays still");
            return nullptr;
        }
        const Loaded& l = load(name);
        if (!l.file && l.missing) report(component, std::string(field) + " " + quoted(name) + ": " + l.error);
        // Null without a report here means the file exists but did not load.
        return l.file.get();
    };
    // Calls present for the declared needs of this kind whose owner component sits on this same
    // object; an owner on a parent or child does not count.
    auto needed = [&](ContentNeedKind kind, auto&& present) {
        for (const ContentNeed& n : needs_)
            if (n.kind == kind && ownedBy(o, n.owner)) present(n);
    };
    // Tracks and events fit this figure.
    auto fits = [&](const char* component, const AnimationFile& file) {
        for (const std::string& path : file.paths)
            if (!o.findChild(path))
                report(component, "the tracks of " + file.display + " animate " + quoted(path) +
                                      ", which is no child of the figure");
        // Methods already reported for this component and file. If punchL and punchR both fire
        // "hit" and nothing takes it, one line appears, naming the first of the two clips.
        std::vector<std::string> untaken;
        for (const AnimClip& clip : file.clips)
            for (const AnimEvent& e : clip.events)
                if (!o.world().declaresMethod(o, e.method) &&
                    std::find(untaken.begin(), untaken.end(), e.method) == untaken.end()) {
                    untaken.push_back(e.method);
                    report(component, "no component of the figure takes the event " + quoted(e.method) + " of clip " +
                                          quoted(clip.name) + " in " + file.display);
                }
    };

    for (const Animator* a : o.getComponents<Animator>()) {
        const AnimationFile* file = fileOf("Animator", "controller", a->controller());
        if (!file) continue;
        // Without a controller there is nothing to compare parameters or states with, so the track
        // and event checks are skipped too.
        if (!file->controller) {
            report("Animator", file->display + " has clips but no \"controller\"; the figure stays still");
            continue;
        }
        fits("Animator", *file);
        const AnimControllerDef& c = *file->controller;
        needed(ContentNeedKind::AnimatorParameter, [&](const ContentNeed& n) {
            const int i = c.findParam(n.name);
            if (i < 0)
                report("Animator", file->display + " has no parameter " + quoted(n.name) + " (a " + n.detail +
                                       "); " + n.where + " sets it");
            else if (typeName(c.parameters[i].type) != n.detail)
                report("Animator", "parameter " + quoted(n.name) + " of " + file->display + " is a " +
                                       typeName(c.parameters[i].type) + "; " + n.where + " sets it as a " + n.detail);
        });
        needed(ContentNeedKind::AnimatorState, [&](const ContentNeed& n) {
            if (c.findState(n.name) < 0)
                report("Animator", file->display + " has no state " + quoted(n.name) + "; " + n.where + " looks for it");
        });
    }
    for (const Animation* a : o.getComponents<Animation>()) {
        const AnimationFile* file = fileOf("Animation", "clips", a->clips);
        if (!file) continue;
        // An empty defaultClip stands for the first clip of the file, so it is not looked up.
        if (!a->defaultClip.empty() && file->findClip(a->defaultClip) < 0)
            report("Animation", "defaultClip " + quoted(a->defaultClip) + " is not in " + file->display);
        fits("Animation", *file);
        needed(ContentNeedKind::AnimationClip, [&](const ContentNeed& n) {
            if (file->findClip(n.name) < 0)
                report("Animation", file->display + " has no clip " + quoted(n.name) + "; " + n.where + " plays it");
        });
    }
    // An object's own problems come before those of its children.
    for (const GameObject* child : o.children()) checkObject(*child, out);
}

}  // namespace cb
