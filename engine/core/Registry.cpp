/*
 * Keeps one table of component descriptions and answers lookups in it by name or by C++ type.
 * Entries come in through add, which the registration helpers call, and are owned by the name map,
 * while the type map only points into them. The small helpers around it turn field values into
 * readable text and bend a loosely typed call argument into the number, text or flag that a bound
 * method takes.
 */
#include "engine/core/Registry.h"

#include <cstdio>

#include "engine/core/Services.h"

namespace cb {

std::string_view fieldKindName(FieldKind k) {
    switch (k) {
        case FieldKind::Bool: return "flag";
        case FieldKind::Int: return "integer";
        case FieldKind::Float: return "number";
        case FieldKind::String: return "text";
        case FieldKind::Vec2: return "2-vector";
        case FieldKind::Vec3: return "3-vector";
        case FieldKind::Color: return "colour";
        case FieldKind::Object: return "object reference";
        case FieldKind::Component: return "component reference";
        case FieldKind::Template: return "template reference";
        case FieldKind::Call: return "method binding";
        case FieldKind::Curve: return "curve";
        case FieldKind::List: return "list";
    }
    return "value";
}

std::string showNumber(double v) { return JsonLine::number(v); }
std::string showVec3(Vec3 v) {
    return "(" + JsonLine::number(v.x) + ", " + JsonLine::number(v.y) + ", " + JsonLine::number(v.z) + ")";
}
std::string showColor(Color c) {
    return "rgba(" + JsonLine::number(c.r) + ", " + JsonLine::number(c.g) + ", " + JsonLine::number(c.b) + ", " +
           JsonLine::number(c.a) + ")";
}
// The test is for a live object, so a handle whose object was destroyed also shows as "none" and
// path() is never called through it.
std::string showObject(const Ref<GameObject>& o) { return o ? o->path() : std::string("none"); }

namespace detail {
// Text is not parsed: the string "12" gives 0, as does an absent argument. A flag gives 1 or 0.
double argNumber(const CallArg& a) {
    if (auto d = std::get_if<double>(&a)) return *d;
    if (auto b = std::get_if<bool>(&a)) return *b ? 1 : 0;
    return 0;
}
std::string argText(const CallArg& a) {
    if (auto s = std::get_if<std::string>(&a)) return *s;
    if (auto d = std::get_if<double>(&a)) return showNumber(*d);
    return {};
}
bool argFlag(const CallArg& a) {
    if (auto b = std::get_if<bool>(&a)) return *b;
    if (auto d = std::get_if<double>(&a)) return *d != 0;
    return false;
}
}  // namespace detail

const FieldInfo* ComponentInfo::field(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const MethodInfo* ComponentInfo::method(std::string_view n) const {
    for (auto& m : methods)
        if (m.name == n) return &m;
    return nullptr;
}

Registry& Registry::instance() {
    static Registry r;
    return r;
}

// The first entry under a name wins, and a repeat is dropped before either map is touched.
void Registry::add(ComponentInfo info) {
    if (byName_.count(info.name)) {
        std::fprintf(stderr, "component %s registered twice; keeping the first\n", info.name.c_str());
        return;
    }
    auto owned = std::make_unique<ComponentInfo>(std::move(info));
    // The pointer stays good because the entry lives on the heap and does not move when ownership
    // passes to byName_. If one class is registered under two names, lookup by type finds the
    // later one.
    byType_[owned->type] = owned.get();
    std::string name = owned->name;
    byName_.emplace(std::move(name), std::move(owned));
}

const ComponentInfo* Registry::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const ComponentInfo* Registry::find(const std::type_info& type) const {
    auto it = byType_.find(std::type_index(type));
    return it == byType_.end() ? nullptr : it->second;
}

// Entries come out sorted by name, since they are read from the ordered name map.
std::vector<const ComponentInfo*> Registry::all() const {
    std::vector<const ComponentInfo*> out;
    for (auto& [_, info] : byName_) out.push_back(info.get());
    return out;
}

const ComponentInfo* findComponentInfo(const std::type_info& type) { return Registry::instance().find(type); }

}  // namespace cb
