#include "engine/data/SceneFiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "engine/core/Registry.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace cb {

namespace {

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

std::string lineColumn(const std::string& text, std::size_t byte) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < text.size() && i < byte; ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

json parseJson(const std::string& text, const std::string& file) {
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        std::string msg = e.what();
        auto pos = msg.find("]: ");
        if (pos != std::string::npos) msg = msg.substr(pos + 3);  // drop the library's own prefix
        throw LoadError(file + ": malformed JSON at " + lineColumn(text, e.byte > 0 ? e.byte - 1 : 0) + ": " + msg);
    }
}

std::string describe(const json& j) {
    std::string s = j.dump();
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}

std::string typeNameOf(const FieldType& t) {
    if (t.kind == FieldKind::Component && t.componentType) {
        if (const ComponentInfo* info = Registry::instance().find(*t.componentType)) return info->name;
        return "component";
    }
    if (t.kind == FieldKind::List && t.element) return "list of " + typeNameOf(*t.element);
    return std::string(fieldKindName(t.kind));
}

// One prototype per component class, so a reference can be checked against
// the field's class before anything is built.
const Component& prototype(const ComponentInfo& info) {
    static std::mutex m;
    static std::map<const ComponentInfo*, std::unique_ptr<Component>> protos;
    std::lock_guard lock(m);
    auto& p = protos[&info];
    if (!p) p = info.create();
    return *p;
}

bool nodeHas(const NodeSpec& node, const FieldType& t) {
    for (const ComponentSpec& c : node.components)
        if (t.isA && t.isA(prototype(*c.info))) return true;
    return false;
}

bool nodeHasNamed(const NodeSpec& node, const std::string& type) {
    for (const ComponentSpec& c : node.components)
        if (c.info->name == type) return true;
    return false;
}

NodeSpec* childNamed(const NodeSpec* n, std::string_view name) {
    for (auto& c : n->children)
        if (c->name == name) return c.get();
    return nullptr;
}

std::vector<std::string_view> splitPath(std::string_view p) {
    std::vector<std::string_view> parts;
    while (!p.empty()) {
        auto slash = p.find('/');
        parts.push_back(p.substr(0, slash));
        if (slash == std::string_view::npos) break;
        p.remove_prefix(slash + 1);
    }
    return parts;
}

const NodeSpec* resolvePath(const std::string& ref, const NodeSpec& from, const Scope& scope) {
    if (ref.empty()) return nullptr;
    if (ref[0] == '#') {
        auto it = scope.ids.find(ref.substr(1));
        return it == scope.ids.end() ? nullptr : it->second;
    }
    const NodeSpec* at;
    std::string_view rest = ref;
    if (ref[0] == '/') {
        at = scope.anchor;
        rest.remove_prefix(1);
        if (rest.empty()) return scope.isTemplate ? at : nullptr;
    } else if (ref.rfind("./", 0) == 0 || ref.rfind("../", 0) == 0 || ref == "." || ref == "..") {
        at = &from;
    } else {
        return nullptr;  // a bare name is ambiguous; paths say where they start
    }
    for (std::string_view part : splitPath(rest)) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            at = at->parent;
            if (!at || at->isVirtualRoot) return nullptr;
            continue;
        }
        at = childNamed(at, part);
        if (!at) return nullptr;
    }
    return at && !at->isVirtualRoot ? at : nullptr;
}

Color parseColor(const json& j, bool& ok) {
    ok = false;
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s.size() != 7 && s.size() != 9) return {};
        if (s[0] != '#') return {};
        unsigned v[4] = {0, 0, 0, 255};
        for (std::size_t i = 0; i < (s.size() - 1) / 2; ++i) {
            std::string byte = s.substr(1 + 2 * i, 2);
            if (byte.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return {};
            v[i] = static_cast<unsigned>(std::stoul(byte, nullptr, 16));
        }
        ok = true;
        return {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        float c[4] = {1, 1, 1, 1};
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) return {};
            c[i] = j[i].get<float>();
            if (c[i] < 0 || c[i] > 1) return {};
        }
        ok = true;
        return {c[0], c[1], c[2], c[3]};
    }
    return {};
}

class Loader;

}  // namespace

// --- templates --------------------------------------------------------------------

struct TemplateImpl : public Template {
    std::string name_;
    std::string file;
    std::unique_ptr<Scope> scope;
    std::unique_ptr<NodeSpec> virtualRoot;  // holds the root as its only child
    std::vector<std::unique_ptr<Scope>> innerScopes;
    bool parsed = false;
    std::string error;

    const std::string& name() const override { return name_; }
    const NodeSpec* root() const { return virtualRoot->children.front().get(); }
    GameObject& build(World& world, GameObject* parent) const override;
};

struct SceneImpl : public SceneData {
    std::string file;
    std::unique_ptr<Scope> scope;
    std::unique_ptr<NodeSpec> virtualRoot;
    std::vector<std::unique_ptr<Scope>> innerScopes;
    std::vector<GameObject*> build(World& world) const override;
};

struct JsonSceneSource::Impl {
    std::string contentDir;
    mutable std::recursive_mutex mutex;
    mutable std::map<std::string, std::shared_ptr<TemplateImpl>> templates;  // "templates/x" or "resources/x"
    mutable std::vector<std::string> loading;                              // templates being parsed (cycles)

    std::string display(const std::string& rel) const { return "content/" + rel; }
    std::shared_ptr<TemplateImpl> loadTemplate(const std::string& folder, const std::string& name) const;
};

namespace {

bool validName(const std::string& name) {
    if (name.empty() || name.size() > 128) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ' ' || c == '.')) return false;
    return name.find("..") == std::string::npos;
}

std::string readFile(const fs::path& p, bool& ok) {
    std::ifstream in(p, std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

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

    std::unique_ptr<NodeSpec> parseNode(const json& j, NodeSpec* parent, Scope& scope, const std::string& where) {
        if (!j.is_object()) fail(where, "an object must be a JSON object, got " + describe(j));
        std::unique_ptr<NodeSpec> node;
        if (j.contains("instance")) {
            node = instantiate(j, where);
        } else {
            node = std::make_unique<NodeSpec>();
        }
        node->parent = parent;
        static const char* known[] = {"name", "id", "tag", "active", "position", "rotation", "scale", "rect",
                                      "components", "children", "instance", "set", "//"};
        for (auto& [key, _] : j.items())
            if (std::find(std::begin(known), std::end(known), key) == std::end(known))
                fail(where, "unknown key \"" + key + "\" (an object has " + list(known) + ")");
        if (j.contains("name")) node->name = str(j["name"], where, "name");
        if (node->name.empty()) fail(where, "an object needs a \"name\"");
        std::string path = parent && !parent->isVirtualRoot ? parent->path() + "/" + node->name : node->name;
        std::string here = "object \"" + path + "\"";
        if (node->name.find('/') != std::string::npos) fail(here, "a name cannot contain \"/\"");
        if (j.contains("id")) {
            std::string id = str(j["id"], here, "id");
            if (!scope.ids.emplace(id, node.get()).second) fail(here, "the id \"" + id + "\" is used twice");
        }
        if (j.contains("tag")) {
            node->tag = str(j["tag"], here, "tag");
            node->hasTag = true;
        }
        if (j.contains("active")) {
            if (!j["active"].is_boolean()) fail(here, "\"active\" must be true or false, got " + describe(j["active"]));
            node->active = j["active"].get<bool>();
        }
        if (j.contains("position")) node->position = vec3(j["position"], here, "position");
        if (j.contains("rotation")) node->rotation = vec3(j["rotation"], here, "rotation");
        if (j.contains("scale")) {
            const json& s = j["scale"];
            if (s.is_number()) {
                float v = s.get<float>();
                node->scale = Vec3{v, v, v};
            } else {
                node->scale = vec3(s, here, "scale");
            }
        }
        if (j.contains("rect")) addComponent(*node, "RectTransform", j["rect"], scope, here);
        if (j.contains("components")) {
            const json& cs = j["components"];
            if (!cs.is_array()) fail(here, "\"components\" must be a list");
            for (const json& c : cs) {
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                    fail(here, "each component needs a \"type\" text, got " + describe(c));
                json fieldsOnly = c;
                fieldsOnly.erase("type");
                addComponent(*node, c["type"].get<std::string>(), fieldsOnly, scope, here);
            }
        }
        if (j.contains("set")) applyOverrides(*node, j["set"], scope, here);
        if (j.contains("children")) {
            const json& ch = j["children"];
            if (!ch.is_array()) fail(here, "\"children\" must be a list");
            for (std::size_t i = 0; i < ch.size(); ++i)
                node->children.push_back(parseNode(ch[i], node.get(), scope, here + ", child " + std::to_string(i)));
        }
        return node;
    }

    // Second pass, once every object of the file exists: references resolve.
    void resolveAll(NodeSpec& node) {
        for (ComponentSpec& c : node.components)
            for (FieldSpec& f : c.fields)
                if (!f.value.type) {
                    std::string where = "object \"" + node.path() + "\", component " + c.info->name + ", field \"" +
                                        f.info->name + "\"";
                    Loader inner(src_, f.scope->file, scopes_);
                    f.value = inner.convert(f.raw, *f.info->type, node, *f.scope, where);
                }
        for (auto& ch : node.children) resolveAll(*ch);
    }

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

    std::string str(const json& j, const std::string& where, const char* key) const {
        if (!j.is_string()) fail(where, "\"" + std::string(key) + "\" must be a text, got " + describe(j));
        return j.get<std::string>();
    }

    Vec3 vec3(const json& j, const std::string& where, const std::string& key) const {
        if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number())
            fail(where, "\"" + key + "\" must be [x, y, z], got " + describe(j));
        return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    }

    void addComponent(NodeSpec& node, const std::string& type, const json& fieldsJson, Scope& scope,
                      const std::string& where) {
        const ComponentInfo* info = Registry::instance().find(type);
        if (!info) fail(where, "unknown component \"" + type + "\"");
        if (!fieldsJson.is_object()) fail(where + ", component " + type, "fields must be a JSON object");
        ComponentSpec desc{info, {}};
        setFields(desc, fieldsJson, scope, where);
        node.components.push_back(std::move(desc));
    }

    void setFields(ComponentSpec& desc, const json& fieldsJson, Scope& scope, const std::string& where) {
        for (auto& [key, value] : fieldsJson.items()) {
            if (key == "//") continue;
            if (key == "enabled") {
                if (!value.is_boolean())
                    fail(where + ", component " + desc.info->name, "\"enabled\" must be true or false");
                desc.enabled = value.get<bool>();
                continue;
            }
            const FieldInfo* f = desc.info->field(key);
            if (!f) {
                std::string names;
                for (auto& fi : desc.info->fields) names += (names.empty() ? "" : ", ") + fi.name;
                fail(where + ", component " + desc.info->name,
                     "unknown field \"" + key + "\"" + (names.empty() ? " (it has no fields)" : " (fields: " + names + ")"));
            }
            auto existing = std::find_if(desc.fields.begin(), desc.fields.end(),
                                         [&](const FieldSpec& fs) { return fs.info == f; });
            FieldSpec fs{f, value, &scope, {}};
            if (existing != desc.fields.end()) *existing = std::move(fs);
            else desc.fields.push_back(std::move(fs));
        }
    }

    // "set": {"Type": {...}, "child/path:Type": {...}} on an instance.
    void applyOverrides(NodeSpec& node, const json& set, Scope& scope, const std::string& where) {
        if (!set.is_object()) fail(where, "\"set\" must be a JSON object");
        for (auto& [key, fieldsJson] : set.items()) {
            std::string path, type = key;
            if (auto colon = key.rfind(':'); colon != std::string::npos) {
                path = key.substr(0, colon);
                type = key.substr(colon + 1);
            }
            NodeSpec* target = &node;
            for (std::string_view part : splitPath(path)) {
                if (part.empty()) continue;
                target = childNamed(target, part);
                if (!target) fail(where, "\"set\": no child \"" + path + "\" in the instance");
            }
            auto comp = std::find_if(target->components.begin(), target->components.end(),
                                     [&](const ComponentSpec& c) { return c.info->name == type; });
            if (comp == target->components.end())
                fail(where, "\"set\": \"" + (path.empty() ? node.name : path) + "\" has no component " + type);
            if (!fieldsJson.is_object()) fail(where, "\"set\" of " + key + " must be a JSON object");
            setFields(*comp, fieldsJson, scope, where);
        }
    }

    std::unique_ptr<NodeSpec> instantiate(const json& j, const std::string& where) {
        if (!j["instance"].is_string()) fail(where, "\"instance\" must be a template name");
        std::string name = j["instance"].get<std::string>();
        auto t = src_.loadTemplate("templates", name);
        if (!t->parsed) fail(where, "instance of template \"" + name + "\": " + t->error);
        // A fresh copy of the template's specs; its own references move with it.
        std::map<const NodeSpec*, NodeSpec*> remap;
        auto copy = copyNode(*t->root(), nullptr, remap);
        auto scope = std::make_unique<Scope>();
        scope->file = t->scope->file;
        scope->isTemplate = true;
        scope->anchor = copy.get();
        for (auto& [id, n] : t->scope->ids) scope->ids[id] = remap.at(n);
        std::map<const Scope*, const Scope*> scopeMap{{t->scope.get(), scope.get()}};
        remapValues(*copy, remap, scopeMap);
        scopes_.push_back(std::move(scope));
        return copy;
    }

    static std::unique_ptr<NodeSpec> copyNode(const NodeSpec& from, NodeSpec* parent,
                                              std::map<const NodeSpec*, NodeSpec*>& remap) {
        auto n = std::make_unique<NodeSpec>();
        n->name = from.name;
        n->tag = from.tag;
        n->hasTag = from.hasTag;
        n->active = from.active;
        n->position = from.position;
        n->rotation = from.rotation;
        n->scale = from.scale;
        n->components = from.components;
        n->parent = parent;
        remap[&from] = n.get();
        for (auto& c : from.children) n->children.push_back(copyNode(*c, n.get(), remap));
        return n;
    }

    static void remapValue(ValueSpec& v, const std::map<const NodeSpec*, NodeSpec*>& remap) {
        if (v.target) {
            auto it = remap.find(v.target);
            if (it != remap.end()) v.target = it->second;
        }
        for (auto& e : v.list) remapValue(e, remap);
    }

    static void remapValues(NodeSpec& n, const std::map<const NodeSpec*, NodeSpec*>& remap,
                            const std::map<const Scope*, const Scope*>& scopes) {
        for (auto& c : n.components)
            for (auto& f : c.fields) {
                remapValue(f.value, remap);
                auto s = scopes.find(f.scope);
                if (s != scopes.end()) f.scope = s->second;
            }
        for (auto& ch : n.children) remapValues(*ch, remap, scopes);
    }

    const NodeSpec* reference(const json& j, const NodeSpec& from, const Scope& scope, const std::string& where) {
        if (!j.is_string()) fail(where, "a reference must be a path text or null, got " + describe(j));
        std::string ref = j.get<std::string>();
        const NodeSpec* target = resolvePath(ref, from, scope);
        if (!target) {
            if (!ref.empty() && ref[0] != '/' && ref[0] != '#' && ref[0] != '.')
                fail(where, "\"" + ref + "\" is not a reference: start it with \"/\", \"./\", \"../\" or \"#\"");
            fail(where, "no object at \"" + ref + "\"");
        }
        return target;
    }

public:
    ValueSpec convert(const json& j, const FieldType& t, const NodeSpec& from, const Scope& scope,
                      const std::string& where) {
        ValueSpec v;
        v.type = &t;
        v.literal.kind = t.kind;
        auto wrong = [&](const std::string& expected) {
            fail(where, "expects " + expected + ", got " + describe(j));
        };
        switch (t.kind) {
            case FieldKind::Bool:
                if (!j.is_boolean()) wrong("true or false");
                v.literal.b = j.get<bool>();
                break;
            case FieldKind::Int:
                if (!j.is_number_integer()) wrong("an integer");
                v.literal.i = j.get<long long>();
                if (v.literal.i < INT32_MIN || v.literal.i > INT32_MAX) wrong("a 32-bit integer");
                break;
            case FieldKind::Float:
                if (!j.is_number()) wrong("a number");
                v.literal.f = j.get<double>();
                break;
            case FieldKind::String:
                if (!j.is_string()) wrong("a text");
                v.literal.s = j.get<std::string>();
                break;
            case FieldKind::Vec2:
                if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) wrong("[x, y]");
                v.literal.v = {j[0].get<float>(), j[1].get<float>(), 0};
                break;
            case FieldKind::Vec3:
                if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number())
                    wrong("[x, y, z]");
                v.literal.v = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
                break;
            case FieldKind::Color: {
                bool ok;
                v.literal.c = parseColor(j, ok);
                if (!ok) wrong("a colour: [r, g, b] or [r, g, b, a] within 0..1, or \"#rrggbb\"");
                break;
            }
            case FieldKind::Object:
                if (!j.is_null()) v.target = reference(j, from, scope, where);
                break;
            case FieldKind::Component:
                if (!j.is_null()) {
                    v.target = reference(j, from, scope, where);
                    if (!nodeHas(*v.target, t))
                        fail(where, "\"" + v.target->path() + "\" has no " + typeNameOf(t) + " component");
                }
                break;
            case FieldKind::Template:
                if (!j.is_null()) {
                    if (!j.is_string() || j.get<std::string>().rfind("template:", 0) != 0)
                        wrong("\"template:NAME\" or null");
                    std::string name = j.get<std::string>().substr(9);
                    auto tmpl = src_.loadTemplate("templates", name);
                    if (!tmpl->parsed && !tmpl->error.empty())
                        fail(where, "template \"" + name + "\": " + tmpl->error);
                    v.tmpl = tmpl;
                }
                break;
            case FieldKind::Call: {
                if (!j.is_object() || !j.contains("object") || !j.contains("component") || !j.contains("method"))
                    wrong("a binding {\"object\", \"component\", \"method\", \"arg\"?}");
                for (auto& [key, _] : j.items())
                    if (key != "object" && key != "component" && key != "method" && key != "arg" && key != "//")
                        fail(where, "unknown key \"" + key + "\" in a binding");
                v.target = reference(j["object"], from, scope, where + ", binding object");
                if (!j["component"].is_string() || !j["method"].is_string()) wrong("component and method texts");
                std::string comp = j["component"].get<std::string>();
                std::string method = j["method"].get<std::string>();
                const ComponentInfo* info = Registry::instance().find(comp);
                if (!info) fail(where, "binding names the unknown component \"" + comp + "\"");
                if (!info->method(method))
                    fail(where, "binding: " + comp + " has no method \"" + method + "\" callable by name");
                if (!nodeHasNamed(*v.target, comp))
                    fail(where, "binding: \"" + v.target->path() + "\" has no component " + comp);
                v.literal.call.component = comp;
                v.literal.call.method = method;
                if (j.contains("arg")) {
                    const json& a = j["arg"];
                    if (a.is_number()) v.literal.call.arg = a.get<double>();
                    else if (a.is_string()) v.literal.call.arg = a.get<std::string>();
                    else if (a.is_boolean()) v.literal.call.arg = a.get<bool>();
                    else if (!a.is_null()) fail(where, "a binding's \"arg\" is a number, text or flag");
                }
                break;
            }
            case FieldKind::Curve: {
                if (!j.is_array()) wrong("a curve [[time, value(, inSlope, outSlope)], ...]");
                std::vector<CurveKey> keys;
                for (const json& k : j) {
                    if (!k.is_array() || (k.size() != 2 && k.size() != 4))
                        wrong("a curve [[time, value(, inSlope, outSlope)], ...]");
                    for (const json& n : k)
                        if (!n.is_number()) wrong("numbers in curve keys");
                    CurveKey key{k[0].get<float>(), k[1].get<float>(), 0, 0};
                    if (k.size() == 4) {
                        key.inSlope = k[2].get<float>();
                        key.outSlope = k[3].get<float>();
                    }
                    if (!keys.empty() && key.time < keys.back().time) fail(where, "curve keys must be in time order");
                    keys.push_back(key);
                }
                v.literal.curve = Curve(std::move(keys));
                break;
            }
            case FieldKind::List:
                if (!j.is_array()) wrong("a list");
                for (std::size_t i = 0; i < j.size(); ++i)
                    v.list.push_back(convert(j[i], *t.element, from, scope, where + "[" + std::to_string(i) + "]"));
                break;
        }
        return v;
    }

private:
    const JsonSceneSource::Impl& src_;
    std::string file_;
    std::vector<std::unique_ptr<Scope>>& scopes_;
};

// --- building ---------------------------------------------------------------------

using BuiltMap = std::unordered_map<const NodeSpec*, GameObject*>;

GameObject& buildNode(World& world, const NodeSpec& desc, GameObject* parent, BuiltMap& map) {
    GameObject& o = world.createDormant(desc.name, parent);
    map[&desc] = &o;
    if (desc.hasTag) o.setTag(desc.tag);
    o.setActive(desc.active);
    if (desc.position) o.transform().setLocalPosition(*desc.position);
    if (desc.rotation) o.transform().setLocalEulerAngles(*desc.rotation);
    if (desc.scale) o.transform().setLocalScale(*desc.scale);
    for (const ComponentSpec& c : desc.components) o.addComponent(*c.info).setEnabled(c.enabled);
    for (auto& ch : desc.children) buildNode(world, *ch, &o, map);
    return o;
}

FieldValue toFieldValue(World& world, const ValueSpec& v, const BuiltMap& map) {
    FieldValue out = v.literal;
    GameObject* target = nullptr;
    if (v.target) {
        auto it = map.find(v.target);
        if (it != map.end()) target = it->second;
    }
    switch (v.type->kind) {
        case FieldKind::Object:
            if (target) out.object = target->ref();
            break;
        case FieldKind::Component:
            if (target) {
                out.object = target->ref();
                out.component = v.type->findOn(*target);
            }
            break;
        case FieldKind::Call:
            if (target) out.call.object = target->ref();
            break;
        case FieldKind::Template:
            out.tmpl = v.tmpl.lock();
            break;
        case FieldKind::List:
            for (const ValueSpec& e : v.list) out.list.push_back(toFieldValue(world, e, map));
            break;
        default: break;
    }
    return out;
}

void bindNode(World& world, const NodeSpec& desc, const BuiltMap& map) {
    GameObject* o = map.at(&desc);
    for (std::size_t i = 0; i < desc.components.size(); ++i) {
        Component& c = *o->components()[i];
        for (const FieldSpec& f : desc.components[i].fields) f.info->set(c, toFieldValue(world, f.value, map));
    }
    for (auto& ch : desc.children) bindNode(world, *ch, map);
}

}  // namespace

GameObject& TemplateImpl::build(World& world, GameObject* parent) const {
    BuiltMap map;
    GameObject& root = buildNode(world, *this->root(), parent, map);
    bindNode(world, *this->root(), map);
    return root;
}

std::vector<GameObject*> SceneImpl::build(World& world) const {
    BuiltMap map;
    std::vector<GameObject*> roots;
    for (auto& r : virtualRoot->children) roots.push_back(&buildNode(world, *r, nullptr, map));
    for (auto& r : virtualRoot->children) bindNode(world, *r, map);
    return roots;
}

namespace {
// Fills a template from its file's JSON: {"template"?, "root": OBJECT}.
void parseTemplateBody(const JsonSceneSource::Impl& src, TemplateImpl& t, const json& j) {
    if (!j.is_object() || !j.contains("root")) throw LoadError(t.file + ": a template file needs a \"root\" object");
    for (auto& [k, _] : j.items())
        if (k != "template" && k != "root" && k != "//") throw LoadError(t.file + ": unknown key \"" + k + "\"");
    Loader loader(src, t.file, t.innerScopes);
    t.scope = loader.makeScope(true);
    t.virtualRoot = std::make_unique<NodeSpec>();
    t.virtualRoot->isVirtualRoot = true;
    auto root = loader.parseNode(j["root"], t.virtualRoot.get(), *t.scope, "root");
    t.scope->anchor = root.get();
    t.virtualRoot->children.push_back(std::move(root));
    loader.resolveAll(*t.virtualRoot->children.front());
    t.parsed = true;
}
}  // namespace

std::shared_ptr<TemplateImpl> JsonSceneSource::Impl::loadTemplate(const std::string& folder,
                                                                   const std::string& name) const {
    std::lock_guard lock(mutex);
    std::string key = folder + "/" + name;
    auto it = templates.find(key);
    if (it != templates.end()) {
        if (!it->second->parsed && it->second->error.empty() &&
            std::find(loading.begin(), loading.end(), key) != loading.end()) {
            // Referenced while it is being parsed: fine for a template field (the
            // copy is made later), not for an instance placed inside itself.
        }
        return it->second;
    }
    auto t = std::make_shared<TemplateImpl>();
    t->name_ = name;
    t->file = display(key + ".json");
    templates[key] = t;
    if (!validName(name)) {
        t->error = "\"" + name + "\" is not a valid template name";
        return t;
    }
    loading.push_back(key);
    try {
        bool ok;
        std::string text = readFile(fs::path(contentDir) / (key + ".json"), ok);
        if (!ok) throw LoadError(t->file + ": cannot be read (no such template?)");
        parseTemplateBody(*this, *t, parseJson(text, t->file));
    } catch (const LoadError& e) {
        std::string msg = e.what();
        // Nested failures already carry their file; keep one message.
        t->error = msg;
        t->scope.reset();
        t->virtualRoot.reset();
    }
    loading.erase(std::remove(loading.begin(), loading.end(), key), loading.end());
    if (!t->parsed) templates.erase(key);  // a later fix of the file is seen
    return t;
}

JsonSceneSource::JsonSceneSource(std::string contentDir) : contentDir_(contentDir), impl_(std::make_unique<Impl>()) {
    impl_->contentDir = std::move(contentDir);
}

JsonSceneSource::~JsonSceneSource() = default;

std::shared_ptr<const SceneData> JsonSceneSource::parseText(const std::string& text, const std::string& file,
                                                            std::string& error) const {
    std::lock_guard lock(impl_->mutex);
    try {
        json j = parseJson(text, file);
        if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array())
            throw LoadError(file + ": a scene file needs an \"objects\" list");
        for (auto& [k, _] : j.items())
            if (k != "scene" && k != "objects" && k != "//") throw LoadError(file + ": unknown key \"" + k + "\"");
        auto scene = std::make_shared<SceneImpl>();
        scene->file = file;
        Loader loader(*impl_, file, scene->innerScopes);
        scene->scope = loader.makeScope(false);
        scene->virtualRoot = std::make_unique<NodeSpec>();
        scene->virtualRoot->isVirtualRoot = true;
        scene->scope->anchor = scene->virtualRoot.get();
        const json& objs = j["objects"];
        for (std::size_t i = 0; i < objs.size(); ++i)
            scene->virtualRoot->children.push_back(
                loader.parseNode(objs[i], scene->virtualRoot.get(), *scene->scope, "object " + std::to_string(i)));
        loader.resolveAll(*scene->virtualRoot);
        return scene;
    } catch (const LoadError& e) {
        error = e.what();
        return nullptr;
    }
}

TemplateRef JsonSceneSource::parseTemplateText(const std::string& text, const std::string& file,
                                               std::string& error) const {
    std::lock_guard lock(impl_->mutex);
    auto t = std::make_shared<TemplateImpl>();
    t->file = file;
    try {
        json j = parseJson(text, file);
        t->name_ = j.is_object() ? j.value("template", std::string("unnamed")) : "unnamed";
        parseTemplateBody(*impl_, *t, j);
        return t;
    } catch (const LoadError& e) {
        error = e.what();
        return nullptr;
    }
}

std::shared_ptr<const SceneData> JsonSceneSource::parse(const std::string& name, std::string& error) const {
    if (!validName(name)) {
        error = "\"" + name + "\" is not a valid scene name";
        return nullptr;
    }
    std::string rel = "scenes/" + name + ".json";
    bool ok;
    std::string text = readFile(fs::path(contentDir_) / rel, ok);
    if (!ok) {
        error = impl_->display(rel) + ": cannot be read (no scene \"" + name + "\" in the content folder)";
        return nullptr;
    }
    return parseText(text, impl_->display(rel), error);
}

TemplateRef JsonSceneSource::templateNamed(const std::string& name, std::string& error) const {
    auto t = impl_->loadTemplate("templates", name);
    if (!t->parsed) {
        error = t->error;
        return nullptr;
    }
    return t;
}

TemplateRef JsonSceneSource::resourceTemplate(const std::string& name, std::string& error) const {
    auto t = impl_->loadTemplate("resources", name);
    if (!t->parsed) {
        error = t->error;
        return nullptr;
    }
    return t;
}

std::vector<ContentError> JsonSceneSource::checkAll() const {
    std::vector<ContentError> errors;
    auto each = [&](const std::string& folder, auto&& fn) {
        fs::path dir = fs::path(contentDir_) / folder;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) return;
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir, ec))
            if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
        std::sort(names.begin(), names.end());
        for (auto& n : names) fn(n, impl_->display(folder + "/" + n + ".json"));
    };
    auto record = [&](const std::string& file, const std::string& error) {
        std::string msg = error;
        if (msg.rfind(file + ": ", 0) == 0) msg = msg.substr(file.size() + 2);
        errors.push_back({file, msg});
    };
    each("scenes", [&](const std::string& n, const std::string& file) {
        std::string err;
        if (!parse(n, err)) record(file, err);
    });
    each("templates", [&](const std::string& n, const std::string& file) {
        std::string err;
        if (!templateNamed(n, err)) record(file, err);
    });
    each("resources", [&](const std::string& n, const std::string& file) {
        std::string err;
        if (!resourceTemplate(n, err)) record(file, err);
    });
    for (const char* scene : {"StartLoading", "MenuScene", "LoadingScene", "GamePlay"}) {
        std::error_code ec;
        if (!fs::exists(fs::path(contentDir_) / "scenes" / (std::string(scene) + ".json"), ec))
            errors.push_back({impl_->display(std::string("scenes/") + scene + ".json"), "the scene is missing"});
    }
    BuildSettingsCheck settings = checkBuildSettings();
    errors.insert(errors.end(), settings.errors.begin(), settings.errors.end());
    errors.insert(errors.end(), settings.unknown.begin(), settings.unknown.end());
    return errors;
}

std::string findContentDir(const std::string& given, const std::string& executablePath) {
    std::error_code ec;
    auto isContent = [&](const fs::path& p) { return fs::is_directory(p / "scenes", ec); };
    if (!given.empty()) return given;
    std::vector<fs::path> candidates;
    if (!executablePath.empty()) {
        fs::path exe = fs::weakly_canonical(fs::path(executablePath), ec);
        fs::path dir = exe.parent_path();
        candidates.push_back(dir / "content");
        candidates.push_back(dir / ".." / "share" / "citybrawl" / "content");
        // A build folder inside the source tree: build/app/citybrawl → content/.
        for (fs::path p = dir; !p.empty() && p != p.root_path(); p = p.parent_path())
            candidates.push_back(p / "content");
    }
    candidates.push_back(fs::current_path(ec) / "content");
    for (auto& c : candidates)
        if (isContent(c)) return fs::weakly_canonical(c, ec).string();
    return {};
}

}  // namespace cb
