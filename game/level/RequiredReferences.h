#pragma once
// The references of scene and template content that the game's code follows
// at run time. The scene files may leave any reference empty and still load;
// these ones, left empty, end a callback in play ("missing reference to an
// object") at the moment the code needs them, so the content check looks for
// them ahead of time.
#include <string>
#include <vector>

namespace cb {
class GameObject;
}

namespace content {

// One line per empty required reference in the tree under root: the object's
// path, the component and field, and when the code needs it.
std::vector<std::string> emptyRequiredReferences(const cb::GameObject& root);

}  // namespace content
