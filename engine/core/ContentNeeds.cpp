/*
 * Keeps one process-wide list of the content names the code declares, filled as static
 * initialisers run and handed out as a sorted copy. declare() shortens the source path with
 * relativeSource(), then adds the entry under the mutex unless an equal one is already listed.
 * declared() copies the list under the same mutex, so callers never hold a reference into it.
 */
#include "engine/core/ContentNeeds.h"

#include <algorithm>
#include <mutex>
#include <tuple>

namespace cb {

namespace {

// Filled by static initialisers, so it must exist before the first of them.
std::vector<ContentNeed>& table() {
    static std::vector<ContentNeed> t;
    return t;
}

std::mutex& tableMutex() {
    static std::mutex m;
    return m;
}

// Ties references without copying any string. The order of the fields is the sort order, and all
// five decide equality, so one name declared in two source files stays as two entries.
auto key(const ContentNeed& n) { return std::tie(n.kind, n.owner, n.name, n.detail, n.where); }

}  // namespace

std::string ContentNeeds::relativeSource(const char* sourceFile) {
    auto slashes = [](std::string p) {
        for (char& c : p)
            if (c == '\\') c = '/';
        return p;
    };
    std::string path = slashes(sourceFile ? sourceFile : "");
    // The repository's folder as this build names it, from this very file.
    static const std::string self = slashes(__FILE__);
    // Cutting this file's own path off its end leaves the root with its slash:
    // "/src/cb/engine/core/ContentNeeds.cpp" gives "/src/cb/". The literal must follow if this
    // file is moved or renamed.
    static const std::string root = self.substr(0, self.size() - std::string("engine/core/ContentNeeds.cpp").size());
    if (!root.empty() && root != "/" && path.rfind(root, 0) == 0) return path.substr(root.size());
    // A path relative to a build folder inside the repository: "../../game/x.cpp".
    while (path.rfind("../", 0) == 0 || path.rfind("./", 0) == 0) path = path.substr(path.find('/') + 1);
    if (path.empty() || path.front() != '/') return path;
    // Elsewhere: from the last top folder of the repository in the path.
    std::size_t best = std::string::npos;
    // The path starts with a slash here, so a match is never at 0 and path[at - 1] exists. The
    // slash test turns down "mygame/": "/src/mygame/game/x.cpp" gives "game/x.cpp".
    for (const char* top : {"game/", "app/", "engine/", "tests/", "bench/"})
        for (std::size_t at = path.find(top); at != std::string::npos; at = path.find(top, at + 1))
            if (path[at - 1] == '/' && (best == std::string::npos || at > best)) best = at;
    if (best != std::string::npos) return path.substr(best);
    return path.substr(path.rfind('/') + 1);
}

bool ContentNeeds::declare(ContentNeedKind kind, std::string owner, std::string name, std::string detail,
                           const char* sourceFile) {
    ContentNeed need{kind, std::move(owner), std::move(name), std::move(detail), relativeSource(sourceFile)};
    std::lock_guard lock(tableMutex());
    auto& t = table();
    if (std::none_of(t.begin(), t.end(), [&](const ContentNeed& n) { return key(n) == key(need); }))
        t.push_back(std::move(need));
    // True for a duplicate too; the value only gives the macro's static bool something to be
    // initialised with.
    return true;
}

std::vector<ContentNeed> ContentNeeds::declared() {
    std::lock_guard lock(tableMutex());
    auto out = table();
    std::sort(out.begin(), out.end(), [](const ContentNeed& a, const ContentNeed& b) { return key(a) < key(b); });
    return out;
}

const char* contentNeedKindName(ContentNeedKind kind) {
    switch (kind) {
        case ContentNeedKind::Scene: return "scene";
        case ContentNeedKind::Resource: return "resource";
        case ContentNeedKind::Tag: return "tag";
        case ContentNeedKind::Object: return "object";
        case ContentNeedKind::Child: return "child";
        case ContentNeedKind::AnimatorParameter: return "animator parameter";
        case ContentNeedKind::AnimatorState: return "animator state";
        case ContentNeedKind::AnimationClip: return "animation clip";
    }
    return "name";
}

}  // namespace cb
