// Reading objects from a file's JSON: names, ids, tags, transforms,
// components and their fields, "set" overrides, and instances of templates
// copied in with their own references moved along.
#include <algorithm>
#include <iterator>

#include "engine/data/SceneFilesInternal.h"

namespace cb::scenefiles_detail {

// Gives error messages a short excerpt of a JSON value. A dump of up to 60 bytes is kept whole;
// from 61 on, the first 57 stay and the dots bring the total back to 60.
std::string describe(const json& j) {
    std::string s = j.dump();
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}

// Searches direct children only, and the first match wins when siblings share a name, which
// parseNode does not reject. n must not be null.
NodeSpec* childNamed(const NodeSpec* n, std::string_view name) {
    for (auto& c : n->children)
        if (c->name == name) return c.get();
    return nullptr;
}

// A node without children has height 1, so a root with a child and a grandchild has height 3.
int heightOf(const NodeSpec& n) {
    int below = 0;
    for (auto& c : n.children) below = std::max(below, heightOf(*c));
    return below + 1;
}

// The parts are views into the caller's text, which must outlive them. "a/b" gives "a" and "b",
// "a//b" has an empty part in the middle, "a/" gives just "a", and an empty path gives no parts.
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

// An instance starts as a copy of its template and the keys in j are laid over it; without
// "instance" they fill an empty node. Children are parsed recursively with the same scope, so one
// id table serves the whole nesting. height stays 1 unless instantiate raises it to the template's
// height.
std::unique_ptr<NodeSpec> Loader::parseNode(const json& j, NodeSpec* parent, Scope& scope, const std::string& where) {
    if (!j.is_object()) fail(where, "an object must be a JSON object, got " + describe(j));
    std::unique_ptr<NodeSpec> node;
    int height = 1;
    if (j.contains("instance")) {
        node = instantiate(j, where, height);
    } else {
        node = std::make_unique<NodeSpec>();
    }
    // Set before the depth count below, which climbs the parent links.
    node->parent = parent;
    int depth = 0;
    for (const NodeSpec* p = node.get(); p && !p->isVirtualRoot; p = p->parent) ++depth;
    // depth counts this node, so one is taken off: a template of height 3 placed at depth 5
    // reaches depth 7. Checking before the children are parsed also bounds the recursion.
    if (depth + height - 1 > kMaxObjectDepth)
        fail(where, "objects nest more than " + std::to_string(kMaxObjectDepth) +
                        " deep, counting the objects of the templates placed in them");
    static const char* known[] = {"name", "id", "tag", "active", "position", "rotation", "scale", "rect",
                                  "components", "children", "instance", "set", "//"};
    for (auto& [key, _] : j.items())
        if (std::find(std::begin(known), std::end(known), key) == std::end(known))
            fail(where, "unknown key \"" + key + "\" (an object has " + list(known) + ")");
    // An instance without a "name" keeps the one copied from its template.
    if (j.contains("name")) node->name = str(j["name"], where, "name");
    if (node->name.empty()) fail(where, "an object needs a \"name\"");
    std::string path = parent && !parent->isVirtualRoot ? parent->path() + "/" + node->name : node->name;
    std::string here = "object \"" + path + "\"";
    if (node->name.find('/') != std::string::npos) fail(here, "a name cannot contain \"/\"");
    if (j.contains("id")) {
        std::string id = str(j["id"], here, "id");
        // emplace leaves an existing entry alone and reports it, which is how a duplicate is
        // caught. Ids inside a placed template live in that copy's own scope, so placing it twice
        // causes no clash here.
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
            // setFields treats keys as field names, so "type" is removed from a copy first.
            json fieldsOnly = c;
            fieldsOnly.erase("type");
            addComponent(*node, c["type"].get<std::string>(), fieldsOnly, scope, here);
        }
    }
    // Runs after "components" and before "children": overrides can reach the template's objects
    // and the components listed here, but not the children listed here.
    if (j.contains("set")) applyOverrides(*node, j["set"], scope, here);
    if (j.contains("children")) {
        const json& ch = j["children"];
        if (!ch.is_array()) fail(here, "\"children\" must be a list");
        for (std::size_t i = 0; i < ch.size(); ++i)
            node->children.push_back(parseNode(ch[i], node.get(), scope, here + ", child " + std::to_string(i)));
    }
    return node;
}

// Converts the raw JSON that setFields stored into typed values. A reference can point at an
// object parsed later than the field, so the tree and its ids must be complete first. Fields whose
// value already has a type are skipped.
void Loader::resolveAll(NodeSpec& node) {
    for (ComponentSpec& c : node.components)
        for (FieldSpec& f : c.fields)
            if (!f.value.type) {
                std::string where = "object \"" + node.path() + "\", component " + c.info->name + ", field \"" +
                                    f.info->name + "\"";
                // A field may have been written in another file than the one being loaded, so it
                // is converted by a loader set to the file of its own scope.
                Loader inner(src_, f.scope->file, scopes_);
                f.value = inner.convert(f.raw, *f.info->type, node, *f.scope, where);
            }
    for (auto& ch : node.children) resolveAll(*ch);
}

std::string Loader::str(const json& j, const std::string& where, const char* key) const {
    if (!j.is_string()) fail(where, "\"" + std::string(key) + "\" must be a text, got " + describe(j));
    return j.get<std::string>();
}

Vec3 Loader::vec3(const json& j, const std::string& where, const std::string& key) const {
    if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number())
        fail(where, "\"" + key + "\" must be [x, y, z], got " + describe(j));
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

void Loader::addComponent(NodeSpec& node, const std::string& type, const json& fieldsJson, Scope& scope,
                  const std::string& where) {
    const ComponentInfo* info = Registry::instance().find(type);
    // The code below dereferences info unchecked, so it relies on fail not returning.
    if (!info) fail(where, "unknown component \"" + type + "\"");
    if (!fieldsJson.is_object()) fail(where + ", component " + type, "fields must be a JSON object");
    ComponentSpec desc{info, {}};
    setFields(desc, fieldsJson, scope, where);
    node.components.push_back(std::move(desc));
}

// Serves both new components and "set" overrides. Only the keys present are touched, so an
// override leaves the component's other fields as the template had them.
void Loader::setFields(ComponentSpec& desc, const json& fieldsJson, Scope& scope, const std::string& where) {
    for (auto& [key, value] : fieldsJson.items()) {
        if (key == "//") continue;
        // Handled before the field lookup because it switches the component itself and is not one
        // of its registered fields.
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
        // The empty value marks the field as not yet converted, for resolveAll to pick up. The
        // scope is that of the text holding the value, so an override written in a scene looks up
        // its references there and not in the template.
        FieldSpec fs{f, value, &scope, {}};
        // Replacing the whole entry drops a value already converted for the template along with
        // its old scope.
        if (existing != desc.fields.end()) *existing = std::move(fs);
        else desc.fields.push_back(std::move(fs));
    }
}

void Loader::applyOverrides(NodeSpec& node, const json& set, Scope& scope, const std::string& where) {
    if (!set.is_object()) fail(where, "\"set\" must be a JSON object");
    for (auto& [key, fieldsJson] : set.items()) {
        std::string path, type = key;
        // Splits at the last colon: "Body/Arm:Collider" gives path "Body/Arm" and type "Collider".
        // With no colon the path stays empty and the component is sought on the node itself.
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
        // With several components of one type, the first is the one overridden.
        auto comp = std::find_if(target->components.begin(), target->components.end(),
                                 [&](const ComponentSpec& c) { return c.info->name == type; });
        if (comp == target->components.end())
            fail(where, "\"set\": \"" + (path.empty() ? node.name : path) + "\" has no component " + type);
        if (!fieldsJson.is_object()) fail(where, "\"set\" of " + key + " must be a JSON object");
        setFields(*comp, fieldsJson, scope, where);
    }
}

std::unique_ptr<NodeSpec> Loader::instantiate(const json& j, const std::string& where, int& height) {
    if (!j["instance"].is_string()) fail(where, "\"instance\" must be a template name");
    std::string name = j["instance"].get<std::string>();
    auto t = src_.loadTemplate("templates", name);
    if (!t->parsed) fail(where, "instance of template \"" + name + "\": " + t->error);
    // parseNode needs this for its depth check, as the copied objects are not parsed one by one.
    height = t->height;
    // A fresh copy of the template's specs; its own references move with it.
    std::map<const NodeSpec*, NodeSpec*> remap;
    auto copy = copyNode(*t->root(), nullptr, remap);
    auto scope = std::make_unique<Scope>();
    scope->file = t->scope->file;
    scope->isTemplate = true;
    scope->anchor = copy.get();
    // The copy gets its own id table pointing at the copied nodes. at() throws if an id names a
    // node outside the copied tree.
    for (auto& [id, n] : t->scope->ids) scope->ids[id] = remap.at(n);
    // Only the template's own scope is swapped. Fields that came from other scopes, such as a
    // template nested inside this one, keep theirs.
    std::map<const Scope*, const Scope*> scopeMap{{t->scope.get(), scope.get()}};
    // Needs the finished copy, since a reference may point to a node copied later than its holder.
    remapValues(*copy, remap, scopeMap);
    // Fields hold plain pointers to the scope, so scopes_ takes ownership to keep it alive. Moving
    // the unique_ptr does not change the scope's address.
    scopes_.push_back(std::move(scope));
    return copy;
}

// Copies member by member, so a new NodeSpec member that should survive instancing has to be added
// here. The copied components still refer to the old nodes and scope until remapValues runs.
std::unique_ptr<NodeSpec> Loader::copyNode(const NodeSpec& from, NodeSpec* parent,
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

void Loader::remapValue(ValueSpec& v, const std::map<const NodeSpec*, NodeSpec*>& remap) {
    // A target that is not in the map lies outside the copied tree and is left as it is.
    if (v.target) {
        auto it = remap.find(v.target);
        if (it != remap.end()) v.target = it->second;
    }
    for (auto& e : v.list) remapValue(e, remap);
}

void Loader::remapValues(NodeSpec& n, const std::map<const NodeSpec*, NodeSpec*>& remap,
                        const std::map<const Scope*, const Scope*>& scopes) {
    for (auto& c : n.components)
        for (auto& f : c.fields) {
            remapValue(f.value, remap);
            auto s = scopes.find(f.scope);
            if (s != scopes.end()) f.scope = s->second;
        }
    for (auto& ch : n.children) remapValues(*ch, remap, scopes);
}

}  // namespace cb::scenefiles_detail
