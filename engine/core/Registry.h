#pragma once
// The component registry: a table from component names to constructors, the
// fields that scene files may set, and the methods that may be called by name
// (delayed calls, animation events, button bindings). Each component declares
// its entry next to its class:
//
//   REGISTER_COMPONENT(HealthController,
//       fields(&HealthController::power, "power",
//              &HealthController::healthBar, "healthBar"),
//       methods(&HealthController::DisableIsHit, "DisableIsHit"));
//
// Field types are described by FieldCodec<T>; the scene loader turns a file's
// values into FieldValue and hands them to the field's setter.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Curve.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace cb {

class Template;
using TemplateRef = std::shared_ptr<const Template>;

// An argument of a by-name call: nothing, a number, a text or a flag.
using CallArg = std::variant<std::monostate, double, std::string, bool>;

// A call bound in scene data: object, component type, method, optional argument.
struct MethodCall {
    Ref<GameObject> object;
    std::string component;
    std::string method;
    CallArg arg;
};
using ActionList = std::vector<MethodCall>;

enum class FieldKind { Bool, Int, Float, String, Vec2, Vec3, Color, Object, Component, Template, Call, Curve, List };
std::string_view fieldKindName(FieldKind k);

struct FieldType {
    FieldKind kind = FieldKind::Int;
    const FieldType* element = nullptr;          // List
    const std::type_info* componentType = nullptr;  // Component: the referenced class
    // Component: finds a component of the referenced class on an object.
    Component* (*findOn)(const GameObject&) = nullptr;
    // Component: whether a component is of the referenced class.
    bool (*isA)(const Component&) = nullptr;
};

struct FieldValue {
    FieldKind kind = FieldKind::Int;
    bool b = false;
    long long i = 0;
    double f = 0;
    std::string s;
    Vec3 v{};  // Vec2 fields use x and y
    Color c{};
    Ref<GameObject> object;
    Component* component = nullptr;  // with `object` naming its owner
    TemplateRef tmpl;
    MethodCall call;
    Curve curve;
    std::vector<FieldValue> list;
};

// How a C++ member type maps to scene data. Specialise for new field types.
template <class T, class = void>
struct FieldCodec;

#define CB_SIMPLE_CODEC(T, KIND, ASSIGN, SHOW)                       \
    template <>                                                      \
    struct FieldCodec<T> {                                           \
        static const FieldType& type() {                             \
            static const FieldType t{FieldKind::KIND};               \
            return t;                                                \
        }                                                            \
        static void assign(T& m, const FieldValue& v) { ASSIGN; }    \
        static std::string show(const T& m) { return SHOW; }         \
    };

std::string showNumber(double v);
std::string showVec3(Vec3 v);
std::string showColor(Color c);
std::string showObject(const Ref<GameObject>& o);

CB_SIMPLE_CODEC(bool, Bool, m = v.b, m ? "true" : "false")
CB_SIMPLE_CODEC(int, Int, m = static_cast<int>(v.i), std::to_string(m))
CB_SIMPLE_CODEC(float, Float, m = static_cast<float>(v.f), showNumber(m))
CB_SIMPLE_CODEC(double, Float, m = v.f, showNumber(m))
CB_SIMPLE_CODEC(std::string, String, m = v.s, m)
CB_SIMPLE_CODEC(Vec2, Vec2, m = Vec2(v.v.x, v.v.y), showVec3({m.x, m.y, 0}))
CB_SIMPLE_CODEC(Vec3, Vec3, m = v.v, showVec3(m))
CB_SIMPLE_CODEC(Color, Color, m = v.c, showColor(m))
CB_SIMPLE_CODEC(Ref<GameObject>, Object, m = v.object, showObject(m))
CB_SIMPLE_CODEC(TemplateRef, Template, m = v.tmpl, m ? "template" : "none")
CB_SIMPLE_CODEC(MethodCall, Call, m = v.call, m.component + "." + m.method)
CB_SIMPLE_CODEC(Curve, Curve, m = v.curve, std::to_string(m.keys().size()) + " keys")
#undef CB_SIMPLE_CODEC

template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static Component* find(const GameObject& o) { return o.getComponent<T>(); }
    static bool isA(const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }
    static const FieldType& type() {
        static const FieldType t{FieldKind::Component, nullptr, &typeid(T), &find, &isA};
        return t;
    }
    static void assign(Ref<T>& m, const FieldValue& v) {
        T* t = dynamic_cast<T*>(v.component);
        m = t ? Ref<T>(v.object.world(), v.object.handle(), t) : Ref<T>();
    }
    static std::string show(const Ref<T>& m) { return m ? showObject(Ref<GameObject>(m.world(), m.handle(), &m->gameObject())) : "none"; }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static const FieldType& type() {
        static const FieldType t{FieldKind::List, &FieldCodec<T>::type()};
        return t;
    }
    static void assign(std::vector<T>& m, const FieldValue& v) {
        m.clear();
        m.reserve(v.list.size());
        for (const auto& e : v.list) FieldCodec<T>::assign(m.emplace_back(), e);
    }
    static std::string show(const std::vector<T>& m) {
        std::string out = "[";  // built with += : GCC 12 warns falsely on "[" + s at -O2
        out += std::to_string(m.size());
        out += ']';
        return out;
    }
};

struct FieldInfo {
    std::string name;
    const FieldType* type = nullptr;
    std::function<void(Component&, const FieldValue&)> set;
    std::function<std::string(const Component&)> show;
};

enum class ArgKind { None, Number, Text, Flag };

struct MethodInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component&, const CallArg&)> call;
};

struct ComponentInfo {
    std::string name;
    std::type_index type;
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    unsigned callbacks = 0;

    const FieldInfo* field(std::string_view n) const;
    const MethodInfo* method(std::string_view n) const;
};

class Registry {
public:
    static Registry& instance();
    void add(ComponentInfo info);
    const ComponentInfo* find(std::string_view name) const;
    const ComponentInfo* find(const std::type_info& type) const;
    std::vector<const ComponentInfo*> all() const;

private:
    std::map<std::string, std::unique_ptr<ComponentInfo>, std::less<>> byName_;
    std::map<std::type_index, ComponentInfo*> byType_;
};

// --- declaration helpers used by REGISTER_COMPONENT -------------------------

struct FieldList {
    std::vector<FieldInfo> items;
};
struct MethodList {
    std::vector<MethodInfo> items;
};

namespace detail {
template <class C, class M>
FieldInfo makeField(M C::*member, const char* name) {
    FieldInfo f;
    f.name = name;
    f.type = &FieldCodec<M>::type();
    f.set = [member](Component& c, const FieldValue& v) { FieldCodec<M>::assign(static_cast<C&>(c).*member, v); };
    f.show = [member](const Component& c) { return FieldCodec<M>::show(static_cast<const C&>(c).*member); };
    return f;
}
// A field whose owner must hear of every write: set, then `after` is called.
template <class C, class M, class D>
struct NotifyingField {
    M C::*member;
    void (D::*after)();
};
template <class C, class M, class D>
FieldInfo makeField(NotifyingField<C, M, D> n, const char* name) {
    FieldInfo f = makeField(n.member, name);
    f.set = [n](Component& c, const FieldValue& v) {
        FieldCodec<M>::assign(static_cast<C&>(c).*n.member, v);
        (static_cast<D&>(c).*n.after)();
    };
    return f;
}
inline void collectFields(std::vector<FieldInfo>&) {}
template <class C, class M, class... Rest>
void collectFields(std::vector<FieldInfo>& out, M C::*member, const char* name, Rest... rest) {
    out.push_back(makeField(member, name));
    collectFields(out, rest...);
}
template <class C, class M, class D, class... Rest>
void collectFields(std::vector<FieldInfo>& out, NotifyingField<C, M, D> field, const char* name, Rest... rest) {
    out.push_back(makeField(field, name));
    collectFields(out, rest...);
}

template <class C>
MethodInfo makeMethod(void (C::*fn)(), const char* name) {
    return {name, ArgKind::None, [fn](Component& c, const CallArg&) { (static_cast<C&>(c).*fn)(); }};
}
double argNumber(const CallArg& a);
std::string argText(const CallArg& a);
bool argFlag(const CallArg& a);
template <class C>
MethodInfo makeMethod(void (C::*fn)(float), const char* name) {
    return {name, ArgKind::Number,
            [fn](Component& c, const CallArg& a) { (static_cast<C&>(c).*fn)(static_cast<float>(argNumber(a))); }};
}
template <class C>
MethodInfo makeMethod(void (C::*fn)(int), const char* name) {
    return {name, ArgKind::Number,
            [fn](Component& c, const CallArg& a) { (static_cast<C&>(c).*fn)(static_cast<int>(argNumber(a))); }};
}
template <class C>
MethodInfo makeMethod(void (C::*fn)(bool), const char* name) {
    return {name, ArgKind::Flag, [fn](Component& c, const CallArg& a) { (static_cast<C&>(c).*fn)(argFlag(a)); }};
}
template <class C>
MethodInfo makeMethod(void (C::*fn)(const std::string&), const char* name) {
    return {name, ArgKind::Text, [fn](Component& c, const CallArg& a) { (static_cast<C&>(c).*fn)(argText(a)); }};
}
template <class C>
MethodInfo makeMethod(void (C::*fn)(std::string), const char* name) {
    return {name, ArgKind::Text, [fn](Component& c, const CallArg& a) { (static_cast<C&>(c).*fn)(argText(a)); }};
}
inline void collectMethods(std::vector<MethodInfo>&) {}
template <class F, class... Rest>
void collectMethods(std::vector<MethodInfo>& out, F fn, const char* name, Rest... rest) {
    out.push_back(makeMethod(fn, name));
    collectMethods(out, rest...);
}
}  // namespace detail

// notifying(&C::a, &C::changed): a field whose writes from scene data are
// followed by a call, for components that must know (fields(...) takes it in
// place of a member).
template <class C, class M, class D>
detail::NotifyingField<C, M, D> notifying(M C::*member, void (D::*after)()) {
    return {member, after};
}

// fields(&C::a, "a", &C::b, "b", ...)
template <class... Args>
FieldList fields(Args... args) {
    FieldList out;
    detail::collectFields(out.items, args...);
    return out;
}
// methods(&C::Run, "Run", ...)
template <class... Args>
MethodList methods(Args... args) {
    MethodList out;
    detail::collectMethods(out.items, args...);
    return out;
}

template <class C>
bool registerComponent(const char* name, FieldList f = {}, MethodList m = {}) {
    ComponentInfo info{name, std::type_index(typeid(C)), [] { return std::unique_ptr<Component>(new C()); },
                       std::move(f.items), std::move(m.items), callbackMaskOf<C>()};
    Registry::instance().add(std::move(info));
    return true;
}
template <class C>
bool registerComponent(const char* name, MethodList m) {
    return registerComponent<C>(name, FieldList{}, std::move(m));
}

#define CB_CONCAT_INNER(a, b) a##b
#define CB_CONCAT(a, b) CB_CONCAT_INNER(a, b)
// REGISTER_COMPONENT(Type [, fields(...)] [, methods(...)])
#define REGISTER_COMPONENT(Type, ...)                                                        \
    [[maybe_unused]] static const bool CB_CONCAT(cbRegistered_, __LINE__) =                  \
        ::cb::registerComponent<Type>(#Type __VA_OPT__(, ) __VA_ARGS__)

}  // namespace cb
