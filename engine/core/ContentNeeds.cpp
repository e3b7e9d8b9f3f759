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

auto key(const ContentNeed& n) { return std::tie(n.kind, n.owner, n.name, n.detail, n.where); }

}  // namespace

std::string ContentNeeds::relativeSource(const char* sourceFile) {
    std::string path = sourceFile ? sourceFile : "";
    for (char& c : path)
        if (c == '\\') c = '/';
    // The last top folder of the repository in the path: the rest is this machine's.
    std::size_t best = std::string::npos;
    for (const char* top : {"game/", "app/", "engine/", "tests/", "bench/"}) {
        for (std::size_t at = path.find(top); at != std::string::npos; at = path.find(top, at + 1))
            if (at == 0 || path[at - 1] == '/')
                if (best == std::string::npos || at > best) best = at;
    }
    if (best != std::string::npos) return path.substr(best);
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ContentNeeds::declare(ContentNeedKind kind, std::string owner, std::string name, std::string detail,
                           const char* sourceFile) {
    ContentNeed need{kind, std::move(owner), std::move(name), std::move(detail), relativeSource(sourceFile)};
    std::lock_guard lock(tableMutex());
    auto& t = table();
    if (std::none_of(t.begin(), t.end(), [&](const ContentNeed& n) { return key(n) == key(need); }))
        t.push_back(std::move(need));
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
