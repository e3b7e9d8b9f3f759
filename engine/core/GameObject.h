#pragma once
// Scene objects: name, tag, active flags, parent and children, a transform and
// the components attached to the object.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace cb {

class Component;
class World;
class GameObject;
struct ComponentInfo;

// Position, rotation and scale of an object relative to its parent; the
// world-space accessors compose the parents' transforms.
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    void setLocalPosition(Vec3 p) {
        if (sameBits(p, localPosition_)) return;
        localPosition_ = p;
        touch();
    }
    void setLocalRotation(Quat q) {
        q = q.normalized();
        if (sameBits(q, localRotation_)) return;
        localRotation_ = q;
        touch();
    }
    void setLocalScale(Vec3 s) {
        if (sameBits(s, localScale_)) return;
        localScale_ = s;
        touchScale();
    }
    void setLocalEulerAngles(Vec3 deg) { setLocalRotation(Quat::euler(deg)); }
    Vec3 localEulerAngles() const { return localRotation_.eulerAngles(); }

    // Inline while the kept world pose holds (see keepWorldPose); worked out
    // again, out of line, when it may not.
    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    void setPosition(Vec3 p);
    void setRotation(Quat q);
    Vec3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vec3 deg) { setRotation(Quat::euler(deg)); }

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }

    // Turns the object so its forward points at target (world space).
    void lookAt(Vec3 target, Vec3 worldUp = Vec3::up());
    // Rotates about a world axis by degrees.
    void rotate(Vec3 axis, float degrees);
    void translate(Vec3 delta) { setPosition(position() + delta); }

    Vec3 transformPoint(Vec3 local) const;
    Vec3 inverseTransformPoint(Vec3 world) const;
    Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 inverseTransformDirection(Vec3 world) const { return rotation().inverse() * world; }
    Mat4 localToWorld() const;

    GameObject& gameObject() const { return owner_; }

    // When the local pose was last written (or the object given another
    // parent): a count of the world's pose writes, so an object whose own
    // since. A write that leaves the local pose as it was, bit for bit, is
    // none.
    std::uint64_t changedAt() const { return changedAt_; }
    // The same for the local scale alone (and a new parent): an object whose
    // stamp and its parents' are no newer has the world scale it had then,
    // however it moved.
    std::uint64_t scaledAt() const { return scaledAt_; }

private:
    friend class GameObject;
    friend class World;
    void touch();
    void touchScale();
    // The world pose is kept from the last reading while neither this
    // object's local pose nor any parent's has been written since: the
    // latest stamp along the chain is no newer than the reading.
    enum : std::uint8_t { kHavePosition = 1, kHaveRotation = 2, kHaveScale = 4 };
    void keepWorldPose() const;
    // Whether the kept value `what` is known good at the current pose count.
    bool kept(std::uint8_t what) const;
    Vec3 positionSlow() const;
    Quat rotationSlow() const;
    Vec3 lossyScaleSlow() const;
    GameObject& owner_;
    std::uint64_t changedAt_ = 0;
    std::uint64_t scaledAt_ = 0;
    mutable std::uint64_t worldAt_ = 0;  // pose count when the kept values were last known good
    mutable std::uint8_t worldHave_ = 0;
    mutable Vec3 worldPosition_{};
    mutable Quat worldRotation_{};
    mutable Vec3 worldScale_{};
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};
};

class GameObject {
public:
    GameObject(World& world, ObjectHandle handle, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t);
    bool compareTag(std::string_view t) const { return tag_ == t; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Active, or about to be: while a scene's trees are being activated one
    // by one, objects of the later trees already count for the finds, as
    // they will be active before the first frame.
    bool activeOrPending() const;
    // Activation runs the creation callbacks of components not yet created and
    // the enable callbacks of enabled ones, for this object and its children;
    // deactivation runs the disable callbacks and ends the objects' routines.
    void setActive(bool value);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    // The callbacks (Component.h's kCallback bits) that any component ever
    // attached here overrides: a callback missing from it would reach no
    // component, so a caller may skip the call.
    unsigned callbacksEverAttached() const { return callbacksEverAttached_; }

    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }
    std::size_t childCount() const { return children_.size(); }
    GameObject* child(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    GameObject* findChild(std::string_view name) const;  // direct child, or a path "a/b"
    // Keeps the world position and rotation unless keepWorld is false.
    void setParent(GameObject* newParent, bool keepWorld = true);

    World& world() const { return world_; }
    ObjectHandle handle() const { return handle_; }
    Ref<GameObject> ref() { return Ref<GameObject>(&world_, handle_, this); }
    // Names from the scene root joined by "/".
    std::string path() const;
    bool isDestroyed() const { return destroyRequested_; }

    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (auto* t = getComponent<T>()) return t;
        for (auto* ch : children_)
            if (includeInactive || ch->activeSelf())
                if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    T* getComponentInParent() const {
        for (const GameObject* o = this; o; o = o->parent_)
            if (auto* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    Ref<T> componentRef() const {
        T* t = getComponent<T>();
        return t ? Ref<T>(&world_, handle_, t) : Ref<T>();
    }
    // By registered type name ("HealthController").
    Component* getComponent(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Defined in Component.h. The component's creation callbacks run at once
    // when the object is active.
    template <class T>
    T& addComponent();
    Component& addComponent(const ComponentInfo& info);

private:
    friend class World;
    friend class Transform;
    void attach(std::unique_ptr<Component> c);
    void refreshActive(bool parentActive);
    void makeLive();

    World& world_;
    ObjectHandle handle_;
    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;  // true once placed in the world and activated
    bool live_ = false;  // part of the world's running tree (not a dormant copy being built)
    bool destroyRequested_ = false;
    bool dead_ = false;
    bool keptAcrossLoads_ = false;
    std::uint64_t* poseClock_;  // the world's count of pose writes
    std::uint64_t serial_ = 0;  // creation order, among the world's objects
    unsigned callbacksEverAttached_ = 0;
    Transform transform_{*this};
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

inline void Transform::touch() { changedAt_ = ++*owner_.poseClock_; }
inline void Transform::touchScale() { scaledAt_ = changedAt_ = ++*owner_.poseClock_; }

inline bool Transform::kept(std::uint8_t what) const { return worldAt_ == *owner_.poseClock_ && (worldHave_ & what); }
inline Vec3 Transform::position() const {
    if (!owner_.parent_) return localPosition_;
    return kept(kHavePosition) ? worldPosition_ : positionSlow();
}
inline Quat Transform::rotation() const {
    if (!owner_.parent_) return localRotation_;
    return kept(kHaveRotation) ? worldRotation_ : rotationSlow();
}
inline Vec3 Transform::lossyScale() const {
    if (!owner_.parent_) return localScale_;
    return kept(kHaveScale) ? worldScale_ : lossyScaleSlow();
}

}  // namespace cb
