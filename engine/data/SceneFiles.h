#pragma once
// Scene files and spawn templates (JSON) under the content folder:
//
//   content/scenes/NAME.json      {"scene": "NAME", "objects": [OBJECT...]}
//   content/templates/NAME.json   {"template": "NAME", "root": OBJECT}
//   content/resources/NAME.json   the same, found by name at run time
//
// OBJECT: {"name", "id"?, "tag"?, "active"?, "position"? [x,y,z],
//          "rotation"? [x,y,z] degrees, "scale"? [x,y,z] or n,
//          "rect"? {RectTransform fields},
//          "components"? [{"type": T, "enabled"?: false, field: value...}],
//          "children"? [OBJECT...]}
// or an instance of a template placed in the file:
//         {"instance": "NAME", "name"?, ..., "set"? {"Type" or "child/path:Type": {field: value}},
//          "components"? [...], "children"? [...] (added to the copy's root)}
//
// Field values: numbers, flags, texts, [x,y] / [x,y,z], colours ([r,g,b(,a)] or "#rrggbb(aa)"),
// lists, curves ([[t, v(, inSlope, outSlope)]...]), bindings
// {"object": REF, "component": T, "method": M, "arg"?: value}, templates "template:NAME",
// and references REF to objects or to a component of the field's type on an object:
//   "/A/B"   from the file's root (a template's own root is "/", its children "/child")
//   "./c", "../s/c"   relative to the object that holds the field
//   "#id"    the object with that id in the same file
//   null     no reference
//
// Loading checks every object, component and field before anything is built;
// a failure names the file, the object path, the component and the field.
//
// Limits (engine/data/JsonText.h, shared with the other JSON readers): lists
// and objects nest at most 128 deep (the content nests about 20 deep; a chain
// of children costs two levels per object), and a number too large for a
// double (1e999) is refused; both name the file and the line and column.
// Templates read while another is read (placed in it or named by its fields),
// and so on, nest at most 16 deep.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/World.h"

namespace cb {

struct ContentError {
    std::string file;     // relative to the content folder's parent, e.g. "content/scenes/MenuScene.json"
    std::string message;  // object path, component and field, and what is wrong
    std::string text() const { return file + ": " + message; }
};

// What the check of the build settings found: errors (a missing file, bad
// JSON, a missing, mistyped or empty setting) and keys the game does not read.
struct BuildSettingsCheck {
    std::vector<ContentError> errors;
    std::vector<ContentError> unknown;
};

class JsonSceneSource : public SceneSource {
public:
    explicit JsonSceneSource(std::string contentDir);
    ~JsonSceneSource() override;

    std::shared_ptr<const SceneData> parse(const std::string& name, std::string& error) const override;
    TemplateRef resourceTemplate(const std::string& name, std::string& error) const override;
    // content/settings/build.json (BuildSettingsFile.cpp).
    bool readBuildSettings(std::map<std::string, std::string>& values,
                           std::vector<std::string>& problems) const override;
    // Checks the build settings against the keys the game declares; the
    // well-formed values go into `values` when given.
    BuildSettingsCheck checkBuildSettings(std::map<std::string, std::string>* values = nullptr) const;

    // A spawn template from content/templates by name.
    TemplateRef templateNamed(const std::string& name, std::string& error) const;
    // Parses a scene or template from text, as if it were the given file (tests).
    std::shared_ptr<const SceneData> parseText(const std::string& text, const std::string& file,
                                               std::string& error) const;
    TemplateRef parseTemplateText(const std::string& text, const std::string& file, std::string& error) const;

    // Loads every scene, template and resource of the content folder, checks
    // the build settings, and returns every problem found.
    std::vector<ContentError> checkAll() const;

    const std::string& contentDir() const { return contentDir_; }

    struct Impl;

private:
    std::string contentDir_;
    std::unique_ptr<Impl> impl_;
};

// The content folder: the given one, else the installed one, else one beside
// the executable or in the working directory. Empty when none is found.
std::string findContentDir(const std::string& given, const std::string& executablePath);

}  // namespace cb
