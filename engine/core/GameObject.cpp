/*
 * Carries out changes to the scene tree: poses, active state, parents and component callbacks.
 * Each pose write stamps its transform from the world's shared pose clock, and world-space
 * readings are cached until a stamp on the parent chain is newer. Activity flows down the tree
 * through refreshActive(), while attach() catches a new component up with an object already
 * active. Component flags are set before the matching callback runs, because a callback may call
 * back into this code.
 */
#include "engine/core/GameObject.h"

#include <algorithm>
#include <utility>

#include "engine/core/Component.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"

namespace cb {

// --- Transform ---------------------------------------------------------------

void Transform::keepWorldPose() const {
    // An unmoved clock means no pose in the world was written since the last check. Otherwise only
    // a newer stamp on this chain spoils the cache: with worldAt_ 7 and the clock at 9, a parent
    // stamped 8 clears all three values, while a write to an unrelated object leaves them and just
    // moves worldAt_ to 9.
    const std::uint64_t now = *owner_.poseClock_;
    if (worldAt_ == now) return;
    for (const GameObject* o = &owner_; o; o = o->parent_)
        if (o->transform_.changedAt_ > worldAt_) {
            worldHave_ = 0;
            break;
        }
    worldAt_ = now;
}

// Reached from position() only when there is a parent, which is why parent_ is used unchecked. The
// parent's own readings go through its cache in turn, so one call can fill the chain up to the
// root. The rotation and scale versions work the same way, each with its own bit.
Vec3 Transform::positionSlow() const {
    keepWorldPose();
    if (!(worldHave_ & kHavePosition)) {
        worldPosition_ = owner_.parent_->transform().transformPoint(localPosition_);
        worldHave_ |= kHavePosition;
    }
    return worldPosition_;
}

Quat Transform::rotationSlow() const {
    keepWorldPose();
    if (!(worldHave_ & kHaveRotation)) {
        worldRotation_ = (owner_.parent_->transform().rotation() * localRotation_).normalized();
        worldHave_ |= kHaveRotation;
    }
    return worldRotation_;
}

Vec3 Transform::lossyScaleSlow() const {
    keepWorldPose();
    if (!(worldHave_ & kHaveScale)) {
        // Scales are combined without regard to rotation, so the result is not exact below a
        // rotated parent with uneven scale.
        worldScale_ = scale(owner_.parent_->transform().lossyScale(), localScale_);
        worldHave_ |= kHaveScale;
    }
    return worldScale_;
}

void Transform::setPosition(Vec3 p) {
    GameObject* parent = owner_.parent();
    const Vec3 local = parent ? parent->transform().inverseTransformPoint(p) : p;
    // Returning before touch() leaves the pose clock still, so other objects need not walk their
    // parent chains again.
    if (sameBits(local, localPosition_)) return;
    localPosition_ = local;
    touch();
}

void Transform::setRotation(Quat q) {
    GameObject* parent = owner_.parent();
    // World rotation is parent * local, so the parent's inverse has to be applied on the left.
    const Quat local = (parent ? parent->transform().rotation().inverse() * q : q).normalized();
    if (sameBits(local, localRotation_)) return;
    localRotation_ = local;
    touch();
}

void Transform::lookAt(Vec3 target, Vec3 worldUp) {
    Vec3 dir = target - position();
    // Closer than about a millionth of a unit there is no usable direction, and the present
    // rotation is kept.
    if (dir.lengthSquared() < 1e-12f) return;
    setRotation(Quat::lookRotation(dir, worldUp));
}

// The new turn is multiplied on the left, which makes the axis a world one; on the right it would
// be the object's own.
void Transform::rotate(Vec3 axis, float degrees) { setRotation(Quat::angleAxis(degrees, axis) * rotation()); }

Vec3 Transform::transformPoint(Vec3 local) const { return position() + rotation() * scale(lossyScale(), local); }

// Undoes transformPoint() in reverse order: offset, rotation, then scale. With the object at x =
// 10, unrotated and scaled by 2, world x = 14 gives local 2. An axis with scale near zero gives 0
// instead of an infinity.
Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    Vec3 p = rotation().inverse() * (world - position());
    Vec3 s = lossyScale();
    auto div = [](float a, float b) { return std::fabs(b) > 1e-8f ? a / b : 0.0f; };
    return {div(p.x, s.x), div(p.y, s.y), div(p.z, s.z)};
}

Mat4 Transform::localToWorld() const { return Mat4::trs(position(), rotation(), lossyScale()); }

// --- GameObject --------------------------------------------------------------

GameObject::GameObject(World& world, ObjectHandle handle, std::string name)
    : world_(world), handle_(handle), name_(std::move(name)), poseClock_(&world.poseClock_) {}

GameObject::~GameObject() = default;

void GameObject::setTag(std::string t) {
    if (t == tag_) return;
    std::string old = std::exchange(tag_, std::move(t));
    ++world_.findClock_;
    // The old tag is passed along because the object itself no longer holds it.
    if (!dead_) world_.retagged(*this, old);
}

void GameObject::setActive(bool value) {
    if (activeSelf_ == value) return;
    activeSelf_ = value;
    ++world_.findClock_;
    // Outside the running tree only the flag changes; refreshActive() takes it into account once
    // the object is live.
    if (!live_) return;
    world_.emitActive(*this, value);
    refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

bool GameObject::activeOrPending() const {
    if (activeInHierarchy_) return true;
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->live_ || o->dead_ || !o->activeSelf_) return false;
    return true;
}

// Only sets flags and runs no callbacks, so a whole subtree is live before refreshActive() starts
// calling components.
void GameObject::makeLive() {
    live_ = true;
    ++world_.findClock_;
    for (GameObject* c : children_) c->makeLive();
}

void GameObject::refreshActive(bool parentActive) {
    bool now = live_ && !dead_ && activeSelf_ && parentActive;
    // Children depend on this object only through activeInHierarchy_, so an unchanged value ends
    // the walk here. Switching on an object below an inactive parent therefore runs no component
    // callbacks.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    ++world_.findClock_;
    if (now) world_.startsDue_ = true;
    // Index loops: callbacks may add components or children as we go.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (now) {
            if (!activeInHierarchy_) break;  // a callback deactivated us again
            // onCreate runs once in a component's life; later activations give it only onEnable. A
            // component added by a callback during this loop has been handled by attach(), and its
            // flags make the loop pass over it.
            if (!c->created_) {
                c->created_ = true;
                world_.guarded(c, "onCreate", [&] { c->onCreate(); });
            }
            // Everything is tested again because onCreate may have disabled the component,
            // deactivated the object, or already caused onEnable through setEnabled().
            if (c->enabled_ && !c->enableCalled_ && activeInHierarchy_) {
                c->enableCalled_ = true;
                world_.guarded(c, "onEnable", [&] { c->onEnable(); });
            }
        } else if (c->enableCalled_) {
            c->enableCalled_ = false;
            world_.guarded(c, "onDisable", [&] { c->onDisable(); });
        }
    }
    if (!now) world_.objectActivated(*this, false);
    // A copy, since callbacks may change children_ during the walk; the parent test skips a child
    // that has been moved elsewhere. Passing activeInHierarchy_ rather than now respects a
    // callback that switched this object back.
    std::vector<GameObject*> kids = children_;
    for (GameObject* k : kids)
        if (k->parent_ == this) k->refreshActive(activeInHierarchy_);
}

GameObject* GameObject::findChild(std::string_view name) const {
    std::size_t slash = name.find('/');
    std::string_view head = name.substr(0, slash);
    for (GameObject* c : children_) {
        if (c->name_ != head) continue;
        if (slash == std::string_view::npos) return c;
        // A failed deeper search goes on to the next child of the same name: for "arm/hand" with
        // two children called "arm", the second is tried if the first has no "hand".
        if (GameObject* deeper = c->findChild(name.substr(slash + 1))) return deeper;
    }
    return nullptr;
}

void GameObject::setParent(GameObject* newParent, bool keepWorld) {
    if (newParent == parent_ || newParent == this) return;
    for (GameObject* p = newParent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // The world pose must be read before parent_ changes, because these readings follow the parent
    // link.
    Vec3 pos = transform_.position();
    Quat rot = transform_.rotation();
    Vec3 lossy = transform_.lossyScale();
    auto& fromList = parent_ ? parent_->children_ : world_.roots_;
    fromList.erase(std::remove(fromList.begin(), fromList.end(), this), fromList.end());
    parent_ = newParent;
    ++world_.findClock_;
    (parent_ ? parent_->children_ : world_.roots_).push_back(this);
    transform_.touchScale();  // its world pose is now worked out from other parents
    if (keepWorld) {
        transform_.setPosition(pos);
        transform_.setRotation(rot);
        if (parent_) {
            Vec3 ps = parent_->transform_.lossyScale();
            // World scale 3 below a parent of scale 2 becomes local 1.5. Where the parent's scale
            // is near zero no local value can restore it, and the world value is taken as it is.
            auto div = [](float a, float b) { return std::fabs(b) > 1e-8f ? a / b : a; };
            transform_.setLocalScale({div(lossy.x, ps.x), div(lossy.y, ps.y), div(lossy.z, ps.z)});
        } else {
            transform_.setLocalScale(lossy);
        }
    }
    // Must come before refreshActive(), which treats an object that is not live as inactive.
    if (parent_ && parent_->live_ && !live_) makeLive();
    refreshActive(parent_ ? parent_->activeInHierarchy_ : live_);
}

std::string GameObject::path() const {
    if (!parent_) return name_;
    return parent_->path() + "/" + name_;
}

Component* GameObject::getComponent(std::string_view typeName) const {
    for (auto& c : components_)
        if (c->info_ && c->info_->name == typeName) return c.get();
    return nullptr;
}

Component& GameObject::addComponent(const ComponentInfo& info) {
    auto c = info.create();
    Component& out = *c;
    // Both fields are needed before attach(), which adds the callback bits to the object's mask
    // and may run onCreate at once.
    c->info_ = &info;
    c->callbacks_ = info.callbacks;
    attach(std::move(c));
    return out;
}

void GameObject::attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->owner_ = this;
    callbacksEverAttached_ |= raw->callbacks_;
    // The list owns the component before any callback runs, so onCreate can already find it
    // through getComponent().
    components_.push_back(std::move(c));
    ++world_.findClock_;
    world_.componentAttached(*raw);
    if (activeInHierarchy_) {
        raw->created_ = true;
        world_.guarded(raw, "onCreate", [&] { raw->onCreate(); });
        if (raw->enabled_ && !raw->enableCalled_ && activeInHierarchy_) {
            raw->enableCalled_ = true;
            world_.guarded(raw, "onEnable", [&] { raw->onEnable(); });
        }
    }
}

// --- Component ---------------------------------------------------------------

void Component::setEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    if (value && owner_) owner_->world().startsDue_ = true;
    // When the object is inactive or onCreate is still to come, only the flag is stored, and
    // refreshActive() or attach() calls onEnable later. enableCalled_ keeps the two callbacks in
    // pairs: no onDisable without an onEnable before it.
    if (!owner_ || !owner_->activeInHierarchy() || !created_) return;
    if (value && !enableCalled_) {
        enableCalled_ = true;
        world().guarded(this, "onEnable", [&] { onEnable(); });
    } else if (!value && enableCalled_) {
        enableCalled_ = false;
        world().guarded(this, "onDisable", [&] { onDisable(); });
    }
}

const Time& Component::time() const { return world().time(); }
Random& Component::random() const { return world().random(); }
Log& Component::log() const { return world().log(); }

void Component::invoke(std::string_view method, double delaySeconds) { world().invoke(*this, method, delaySeconds); }
bool Component::isInvoking(std::string_view method) const { return world().isInvoking(*this, method); }
void Component::cancelInvoke(std::string_view method) { world().cancelInvoke(*this, method); }
void Component::startRoutine(Routine routine) { world().startRoutine(*this, std::move(routine)); }
void Component::stopAllRoutines() { world().stopRoutines(*this); }

std::string_view Component::typeName() const { return info_ ? std::string_view(info_->name) : "Component"; }

}  // namespace cb
