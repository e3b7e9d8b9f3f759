#pragma once
// The content check's second half: builds every scene, template and resource
// of a content folder (no callbacks run) and looks at what was built.
#include <functional>
#include <string>
#include <vector>

namespace cb {
class GameObject;
}

namespace cb::app {

// Calls fn with each built root and its file ("content/scenes/GamePlay.json"),
// scenes first, then templates, then resources, each folder sorted by name.
// Files that do not load are skipped: the first half reports them.
void forEachBuiltRoot(const std::string& contentDir,
                      const std::function<void(const std::string& file, GameObject& root)>& fn);

// The references the game's code needs in play that the content leaves
// empty, one line each: "<file>: <object path>: <component.field> is empty...".
std::vector<std::string> emptyRequiredReferences(const std::string& contentDir);

}  // namespace cb::app
