#pragma once
// Checking animation content ahead of play: every file of content/anim
// parses, and every animated figure built from a scene or template fits the
// file it names — what the Animator and Animation would otherwise only warn
// about (or silently skip) once the figure moves.
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/AnimationData.h"
#include "engine/core/ContentNeeds.h"

namespace cb {

class GameObject;

struct AnimationProblem {
    std::string file;     // "content/anim/hero.json"
    std::string message;  // JSON path and what is wrong
    std::string text() const { return file + ": " + message; }
};

// What an exception of the JSON reader that escaped a loader says (a number
// too large for a double), placed at the line and column of the text it
// quotes: "malformed JSON at line 3, column 14: number overflow parsing '1e999'".
std::string escapedJsonProblem(const std::string& filePath, const std::exception& e);

// One problem for each file of <contentDir>/anim that does not parse; the
// message starts with the JSON path of the field ("/clips/3/tracks/0/...").
std::vector<AnimationProblem> checkAnimationFolder(const std::string& contentDir);

// Checks built figures against the animation files they name, each file read
// once. A figure's problems are lines "<object path> (<component>): what":
//  - an Animator or Animation naming no file, or one that does not exist
//    (a file that exists but does not parse is checkAnimationFolder's);
//  - an Animator's file without a controller;
//  - an Animation's default clip missing from its file;
//  - a track path that names no child of the figure;
//  - an event whose method no component of the figure declares;
//  - a parameter, state or clip the game's code needs on that figure
//    (ContentNeeds) missing from the file, or a parameter of another type.
class AnimationChecker {
public:
    explicit AnimationChecker(std::string contentDir);
    std::vector<std::string> checkFigures(const GameObject& root);

private:
    struct Loaded {
        std::shared_ptr<const AnimationFile> file;
        bool missing = false;  // absent or an invalid name; else it did not parse
        std::string error;
    };
    const Loaded& load(const std::string& name);
    void checkObject(const GameObject& o, std::vector<std::string>& out);

    std::string contentDir_;
    std::vector<ContentNeed> needs_;  // as declared when the checker was made
    std::map<std::string, Loaded> files_;
};

}  // namespace cb
