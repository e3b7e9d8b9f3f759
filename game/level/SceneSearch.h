#pragma once
// Small lookups the level and HUD components share.
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/World.h"

namespace scene {

// A handle to a component found by pointer (empty for null).
template <class T>
cb::Ref<T> refTo(T* c) {
    return c ? cb::Ref<T>(&c->world(), c->gameObject().handle(), c) : cb::Ref<T>();
}

namespace detail {
template <class T>
T* findActive(cb::GameObject& o) {
    if (!o.activeSelf() || o.isDestroyed()) return nullptr;
    if (T* t = o.getComponent<T>()) return t;
    for (cb::GameObject* child : o.children())
        if (T* t = findActive<T>(*child)) return t;
    return nullptr;
}
}  // namespace detail

// The first T on an object that is active in the scene, in tree order. Unlike
// World::findObjectOfType this also sees objects of a scene whose creation
// callbacks are still running: the level setup runs before the objects after
// the spawner have gone live, and the HUD comes after it.
template <class T>
T* findInScene(cb::World& world) {
    for (cb::GameObject* root : world.roots())
        if (T* t = detail::findActive<T>(*root)) return t;
    return nullptr;
}

// The T on the object, which the scene must give it: a missing one ends the
// calling callback, as a missing reference does, naming what was missing.
template <class T>
T& require(const cb::GameObject& o, const char* what) {
    if (T* t = o.getComponent<T>()) return *t;
    throw cb::MissingReference(o.path() + " has no " + what);
}

// The object's child at index, which the scene must give it.
inline cb::GameObject& requireChild(const cb::GameObject& o, std::size_t index) {
    if (cb::GameObject* c = o.child(index)) return *c;
    throw cb::MissingReference(o.path() + " has no child " + std::to_string(index));
}

// The entry at index (counted from 0) of a list the scene fills, which must
// reach that far; `what` names the list in the message.
template <class T>
const T& entry(const std::vector<T>& list, int index, const std::string& what) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        throw cb::MissingReference(what + " has no entry " + std::to_string(index) + " (it holds " +
                                   std::to_string(list.size()) + ")");
    return list[static_cast<std::size_t>(index)];
}

// A scene object looked up by name, which the scene must hold.
inline cb::GameObject& requireNamed(cb::World& world, const char* name) {
    if (cb::GameObject* o = world.find(name)) return *o;
    throw cb::MissingReference(std::string("no active object named \"") + name + "\"");
}

}  // namespace scene
