#pragma once
// check-content: everything the game can load — scenes, templates, resources,
// animation files and the build settings — how the built objects fit the
// animation files they name and the sounds the game makes, and every name the
// game's code looks up in them at run time (ContentNeeds).
#include <iosfwd>
#include <string>
#include <vector>

namespace cb::app {

struct Options;

// Every problem found, one line each: "<file>: <place>: <what is wrong>",
// where the file is repository-relative ("content/anim/hero.json") and the
// place is a JSON path, an object path with its component, or, for a name the
// content lacks altogether, the source file that needs it.
std::vector<std::string> contentProblems(const std::string& contentDir);

// Prints the problems to err (or that the content is complete and consistent
// to out). 0 when there are none, 1 when there are, 2 without a content folder.
int checkContent(const Options& options, const std::string& executablePath, std::ostream& out, std::ostream& err);
int checkContent(const Options& options, const std::string& executablePath);

}  // namespace cb::app
