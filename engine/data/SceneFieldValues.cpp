// Field values: each JSON value checked against the field's type and turned
// into a literal, or into a reference resolved to an object of the same file
// ("/path", "./path", "../path", "#id"), a template or a method binding.
#include <cstdint>

#include "engine/data/SceneFilesInternal.h"

namespace cb::scenefiles_detail {

namespace {

// Checks JSON values against field types and turns them into ValueSpecs, at a time when only node
// specs exist and no object has been built. Loader::convert chooses by the kind of the type: plain
// values go into the literal, while paths go through Loader::reference and resolvePath to a node
// of the spec tree. Component fields are tested on prototypes, and bindings by component and
// method name. A value that does not fit ends in Loader::fail, which throws, so convert returns
// only when its checks have passed.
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
    // The lock covers both the lookup and the first creation. The returned reference outlives the
    // lock because map entries are not erased here and each prototype stays at its own heap
    // address.
    static std::mutex m;
    static std::map<const ComponentInfo*, std::unique_ptr<Component>> protos;
    std::lock_guard lock(m);
    auto& p = protos[&info];
    if (!p) p = info.create();
    return *p;
}

// Puts the type's own isA test to a prototype of each component on the node. A type without such a
// test matches nothing.
bool nodeHas(const NodeSpec& node, const FieldType& t) {
    for (const ComponentSpec& c : node.components)
        if (t.isA && t.isA(prototype(*c.info))) return true;
    return false;
}

// Compares the registered name exactly, where nodeHas asks the type's isA test instead.
bool nodeHasNamed(const NodeSpec& node, const std::string& type) {
    for (const ComponentSpec& c : node.components)
        if (c.info->name == type) return true;
    return false;
}

// Walks from a starting node one path part at a time and returns null when a step fails. For
// "../C" written on B, a child of A, the walk starts at B, goes up to A, then down to C, so it
// finds a sibling of B.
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
        // A template has a single root that "/" can name. In a scene the anchor is the virtual
        // root over many objects, so "/" alone names nothing.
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
            // The virtual root is not an object a field may refer to, so climbing out of a
            // top-level object fails here. The null test covers "/.." in a scene, where the walk
            // starts on the virtual root itself.
            if (!at || at->isVirtualRoot) return nullptr;
            continue;
        }
        at = childNamed(at, part);
        if (!at) return nullptr;
    }
    // In a scene, "/." takes no step and ends on the virtual root, which is refused here too.
    return at && !at->isVirtualRoot ? at : nullptr;
}

// Accepts hex text or an array of 3 or 4 numbers. ok is set to true only just before a successful
// return, so callers must test it and not the colour, which is default-made on failure.
Color parseColor(const json& j, bool& ok) {
    ok = false;
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s.size() != 7 && s.size() != 9) return {};
        if (s[0] != '#') return {};
        // Alpha starts at 255 and is overwritten only by a fourth pair. "#ff8000" has (7 - 1) / 2
        // = 3 pairs, giving 255, 128, 0 and the untouched 255, or about (1, 0.5, 0, 1).
        unsigned v[4] = {0, 0, 0, 255};
        for (std::size_t i = 0; i < (s.size() - 1) / 2; ++i) {
            std::string byte = s.substr(1 + 2 * i, 2);
            // The digits are checked first because stoul would skip a leading space, accept a
            // sign, and throw on text such as "zz".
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

}  // namespace

// The result is not null, since both failures throw, and convert dereferences it on that basis.
// JSON null is refused here, so a caller that allows it has to handle it beforehand.
const NodeSpec* Loader::reference(const json& j, const NodeSpec& from, const Scope& scope, const std::string& where) {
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

ValueSpec Loader::convert(const json& j, const FieldType& t, const NodeSpec& from, const Scope& scope,
                  const std::string& where) {
    ValueSpec v;
    v.type = &t;
    v.literal.kind = t.kind;
    // fail throws, so code after a call to wrong can rely on the test that guarded it.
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
            // Read into a wider type before the range test, so that 2147483648, one past the
            // limit, is still seen as itself and refused.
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
            // Null is a valid value here: target stays null and the built field refers to nothing.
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
                // 9 is the length of "template:", so "template:Car" gives "Car".
                std::string name = j.get<std::string>().substr(9);
                auto tmpl = src_.loadTemplate("templates", name);
                // An entry that is neither parsed nor in error is still being read further up the
                // call stack. It is accepted, which lets a template name itself in a field.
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
            // Unlike an object field, a binding must have a target: null goes to reference and is
            // refused.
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
                // Numbers are stored as double, even whole ones such as 1. A missing or null "arg"
                // leaves the argument at its default.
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
                // A key of two numbers keeps both slopes at 0.
                CurveKey key{k[0].get<float>(), k[1].get<float>(), 0, 0};
                if (k.size() == 4) {
                    key.inSlope = k[2].get<float>();
                    key.outSlope = k[3].get<float>();
                }
                // Equal times pass, so keys at 0, 1, 1 are accepted while 0, 1, 0.5 is refused.
                if (!keys.empty() && key.time < keys.back().time) fail(where, "curve keys must be in time order");
                keys.push_back(key);
            }
            v.literal.curve = Curve(std::move(keys));
            break;
        }
        case FieldKind::List:
            if (!j.is_array()) wrong("a list");
            // Each element is converted as a full value, so lists may hold references or further
            // lists. The index is added to the place named in errors, as in "[1][0]" for a nested
            // list.
            for (std::size_t i = 0; i < j.size(); ++i)
                v.list.push_back(convert(j[i], *t.element, from, scope, where + "[" + std::to_string(i) + "]"));
            break;
    }
    return v;
}

}  // namespace cb::scenefiles_detail
