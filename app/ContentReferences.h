#pragma once
// The content check's second half: builds every scene and template of a
// content folder (no callbacks run) and lists the references the game's code
// needs in play that the content leaves empty.
#include <string>
#include <vector>

namespace cb::app {

std::vector<std::string> emptyRequiredReferences(const std::string& contentDir);

}  // namespace cb::app
