#pragma once
// Components: the game's behaviour lives in subclasses of Component.
//
// The engine calls them at fixed moments of the frame (see World.h for the
// order). Override only what a component needs; the engine keeps per-callback
// lists and never calls a callback a class does not declare.
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"

namespace cb {

class Time;
class Random;
class Log;
struct ComponentInfo;

enum Callback : unsigned {
    kCallbackUpdate = 1u << 0,
    kCallbackPhysicsStep = 1u << 1,
    kCallbackLateUpdate = 1u << 2,
    kCallbackContactEnter = 1u << 3,
    kCallbackContactStay = 1u << 4,
    kCallbackContactExit = 1u << 5,
};

class Component {
public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const { return owner_->transform(); }
    World& world() const { return owner_->world(); }

    bool enabled() const { return enabled_; }
    // Runs onEnable/onDisable when the object is active.
    void setEnabled(bool value);
    bool isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy(); }
    bool started() const { return started_; }

    // Lifecycle, in the order a component meets them:
    virtual void onCreate() {}   // once, when its object is first active
    virtual void onEnable() {}   // after onCreate, and whenever re-enabled
    virtual void onStart() {}    // once, at the start phase of the next frame
    virtual void onUpdate() {}   // every frame
    virtual void onPhysicsStep() {}  // every fixed step of 0.02 s of game time
    virtual void onLateUpdate() {}   // every frame, after animation and routines
    virtual void onDisable() {}
    virtual void onDestroy() {}
    // Contact volumes: `other` is the object that entered, stays or left.
    virtual void onContactEnter(GameObject& /*other*/) {}
    virtual void onContactStay(GameObject& /*other*/) {}
    virtual void onContactExit(GameObject& /*other*/) {}

    // Engine services, reached through the component's world.
    const Time& time() const;
    Random& random() const;
    Log& log() const;

    // Delayed calls by method name; the method must be registered for by-name
    // calls (methods(...) in REGISTER_COMPONENT).
    void invoke(std::string_view method, double delaySeconds);
    bool isInvoking(std::string_view method) const;
    void cancelInvoke(std::string_view method);

    // Starts a timed routine tied to this component's object.
    void startRoutine(Routine routine);
    void stopAllRoutines();

    template <class T>
    T* getComponent() const {
        return owner_->getComponent<T>();
    }
    template <class T>
    Ref<T> selfRef() {
        return Ref<T>(&world(), owner_->handle(), static_cast<T*>(this));
    }

    const ComponentInfo* info() const { return info_; }
    std::string_view typeName() const;
    unsigned callbackMask() const { return callbacks_; }

private:
    friend class GameObject;
    friend class World;
    GameObject* owner_ = nullptr;
    const ComponentInfo* info_ = nullptr;
    unsigned callbacks_ = 0;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    bool enableCalled_ = false;  // onEnable ran more recently than onDisable
};

// Which per-frame and contact callbacks T declares itself (or inherits from a
// class other than Component): the engine lists the component only for
// those, and sends it only those contacts.
template <class T>
constexpr unsigned callbackMaskOf() {
    unsigned m = 0;
    if constexpr (!std::is_same_v<decltype(&T::onUpdate), void (Component::*)()>) m |= kCallbackUpdate;
    if constexpr (!std::is_same_v<decltype(&T::onPhysicsStep), void (Component::*)()>) m |= kCallbackPhysicsStep;
    if constexpr (!std::is_same_v<decltype(&T::onLateUpdate), void (Component::*)()>) m |= kCallbackLateUpdate;
    using Contact = void (Component::*)(GameObject&);
    if constexpr (!std::is_same_v<decltype(&T::onContactEnter), Contact>) m |= kCallbackContactEnter;
    if constexpr (!std::is_same_v<decltype(&T::onContactStay), Contact>) m |= kCallbackContactStay;
    if constexpr (!std::is_same_v<decltype(&T::onContactExit), Contact>) m |= kCallbackContactExit;
    return m;
}

const ComponentInfo* findComponentInfo(const std::type_info& type);

template <class T>
T& GameObject::addComponent() {
    auto c = std::make_unique<T>();
    T& out = *c;
    c->callbacks_ = callbackMaskOf<T>();
    c->info_ = findComponentInfo(typeid(T));
    attach(std::move(c));
    return out;
}

}  // namespace cb
