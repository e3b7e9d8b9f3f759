#pragma once
// Private to the data module: the checked form of a scene or template file
// (object, component and field specs) before anything is built, and the loader
// that fills it. Shared by the parser, the field value conversion, the builder
// and the source that reads and caches the files.
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Registry.h"
#include "engine/data/SceneFiles.h"

namespace cb {

namespace scenefiles_detail {

using json = nlohmann::json;

// A load failure with everything needed for the message.
struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct NodeSpec;

// Where "/" and "#id" references point: the file (or template copy) a value
// was written in.
struct Scope {
    std::string file;
    NodeSpec* anchor = nullptr;  // scenes: a virtual root over the roots; templates: the root
    bool isTemplate = false;
    std::unordered_map<std::string, NodeSpec*> ids;
};

struct ValueSpec {
    const FieldType* type = nullptr;
    FieldValue literal;               // everything that is not a reference
    const NodeSpec* target = nullptr;  // Object, Component, Call
    // Template: not owning, since a template may name itself (the source's
    // cache keeps every template alive).
    std::weak_ptr<const Template> tmpl;
    std::vector<ValueSpec> list;
};

struct FieldSpec {
    const FieldInfo* info = nullptr;
    json raw;
    const Scope* scope = nullptr;  // the file the value was written in
    ValueSpec value;
};

struct ComponentSpec {
    const ComponentInfo* info = nullptr;
    std::vector<FieldSpec> fields;
    bool enabled = true;
};

struct NodeSpec {
    std::string name;
    std::string tag;
    bool hasTag = false;
    bool active = true;
    std::optional<Vec3> position, rotation, scale;
    std::vector<ComponentSpec> components;
    std::vector<std::unique_ptr<NodeSpec>> children;
    NodeSpec* parent = nullptr;
    bool isVirtualRoot = false;

    std::string path() const {
        if (!parent || parent->isVirtualRoot) return name;
        return parent->path() + "/" + name;
    }
};

// A JSON value cut short for an error message.
std::string describe(const json& j);

NodeSpec* childNamed(const NodeSpec* n, std::string_view name);
// Levels of objects from `n` down, `n` counted.
int heightOf(const NodeSpec& n);
std::vector<std::string_view> splitPath(std::string_view p);

}  // namespace scenefiles_detail

struct TemplateImpl : public Template {
    std::string name_;
    std::string file;
    std::unique_ptr<scenefiles_detail::Scope> scope;
    std::unique_ptr<scenefiles_detail::NodeSpec> virtualRoot;  // holds the root as its only child
    std::vector<std::unique_ptr<scenefiles_detail::Scope>> innerScopes;
    bool parsed = false;
    std::string error;
    int height = 0;  // levels of objects from the root down, the root counted

    const std::string& name() const override { return name_; }
    const scenefiles_detail::NodeSpec* root() const { return virtualRoot->children.front().get(); }
    GameObject& build(World& world, GameObject* parent) const override;
};

struct SceneImpl : public SceneData {
    std::string file;
    std::unique_ptr<scenefiles_detail::Scope> scope;
    std::unique_ptr<scenefiles_detail::NodeSpec> virtualRoot;
    std::vector<std::unique_ptr<scenefiles_detail::Scope>> innerScopes;
    std::vector<GameObject*> build(World& world) const override;
};

// Templates placed in (or named by a field of) a template that is itself being
// read, and so on: the content goes 2 deep.
inline constexpr int kMaxTemplateNesting = 16;
// Objects inside objects, counting the copies of placed templates: the
// readers, the copies and the builder recurse once per level. The content
// goes 8 deep.
inline constexpr int kMaxObjectDepth = 512;

struct JsonSceneSource::Impl {
    std::string contentDir;
    mutable std::recursive_mutex mutex;
    mutable std::map<std::string, std::shared_ptr<TemplateImpl>> templates;  // "templates/x" or "resources/x"
    mutable std::vector<std::string> loading;                              // templates being parsed (cycles)

    std::string display(const std::string& rel) const { return "content/" + rel; }
    std::shared_ptr<TemplateImpl> loadTemplate(const std::string& folder, const std::string& name) const;
};

namespace scenefiles_detail {

// Builds node specs from JSON, then converts and checks every field value.
class Loader {
public:
    Loader(const JsonSceneSource::Impl& src, std::string file, std::vector<std::unique_ptr<Scope>>& scopes)
        : src_(src), file_(std::move(file)), scopes_(scopes) {}

    std::unique_ptr<Scope> makeScope(bool isTemplate) {
        auto s = std::make_unique<Scope>();
        s->file = file_;
        s->isTemplate = isTemplate;
        return s;
    }

    std::unique_ptr<NodeSpec> parseNode(const json& j, NodeSpec* parent, Scope& scope, const std::string& where);

    // Second pass, once every object of the file exists: references resolve.
    void resolveAll(NodeSpec& node);

    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        throw LoadError(file_ + ": " + where + ": " + what);
    }

private:
    template <std::size_t N>
    static std::string list(const char* (&names)[N]) {
        std::string out;
        for (std::size_t i = 0; i + 1 < N; ++i) out += (i ? ", " : "") + std::string(names[i]);
        return out;
    }

    std::string str(const json& j, const std::string& where, const char* key) const;
    Vec3 vec3(const json& j, const std::string& where, const std::string& key) const;
    void addComponent(NodeSpec& node, const std::string& type, const json& fieldsJson, Scope& scope,
                      const std::string& where);
    void setFields(ComponentSpec& desc, const json& fieldsJson, Scope& scope, const std::string& where);
    // "set": {"Type": {...}, "child/path:Type": {...}} on an instance.
    void applyOverrides(NodeSpec& node, const json& set, Scope& scope, const std::string& where);
    std::unique_ptr<NodeSpec> instantiate(const json& j, const std::string& where, int& height);
    static std::unique_ptr<NodeSpec> copyNode(const NodeSpec& from, NodeSpec* parent,
                                              std::map<const NodeSpec*, NodeSpec*>& remap);
    static void remapValue(ValueSpec& v, const std::map<const NodeSpec*, NodeSpec*>& remap);
    static void remapValues(NodeSpec& n, const std::map<const NodeSpec*, NodeSpec*>& remap,
                            const std::map<const Scope*, const Scope*>& scopes);
    const NodeSpec* reference(const json& j, const NodeSpec& from, const Scope& scope, const std::string& where);

public:
    ValueSpec convert(const json& j, const FieldType& t, const NodeSpec& from, const Scope& scope,
                      const std::string& where);

private:
    const JsonSceneSource::Impl& src_;
    std::string file_;
    std::vector<std::unique_ptr<Scope>>& scopes_;
};

}  // namespace scenefiles_detail

}  // namespace cb
