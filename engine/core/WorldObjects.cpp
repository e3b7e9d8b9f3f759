// Scene objects' lifetime and lookup: slots and handles, creation, going live,
// destruction at the end of the frame, and finding by name, tag or path.
#include "engine/core/World.h"

#include <algorithm>

namespace cb {

bool worldIsAlive(const World* world, ObjectHandle h) { return world && world->isAlive(h); }

// --- objects --------------------------------------------------------------------

GameObject& World::newObject(std::string name, GameObject* parent) {
    // Takes the most recently freed slot before growing the table. destroyNow has already raised
    // that slot's generation, so if {7, 2} died, the new object becomes {7, 3} and handles to the
    // old one no longer match.
    std::uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    slot.object = std::make_unique<GameObject>(*this, ObjectHandle{index, slot.generation}, std::move(name));
    GameObject* o = slot.object.get();
    // Serials only rise and order_ is only appended to or erased from, so order_ stays sorted by
    // serial. The tag lists sort by the same number.
    o->serial_ = nextSerial_++;
    order_.push_back(o);
    ++findClock_;
    o->parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(o);
    return *o;
}

GameObject& World::createObject(std::string name, GameObject* parent) {
    GameObject& o = newObject(std::move(name), parent);
    // A root, or a child of a live parent, goes live at once. Under a dormant parent the new
    // object stays dormant too.
    if (!parent || parent->live_) {
        o.live_ = true;
        ++findClock_;
        o.refreshActive(parent ? parent->activeInHierarchy_ : true);
    }
    return o;
}

GameObject& World::createDormant(std::string name, GameObject* parent) { return newObject(std::move(name), parent); }

void World::activateTree(GameObject& root) {
    if (root.parent_ && !root.parent_->live_) return;  // goes live with its parent
    // The parent's active state is passed down, so a tree placed under an inactive parent goes
    // live without becoming active.
    root.makeLive();
    root.refreshActive(root.parent_ ? root.parent_->activeInHierarchy_ : true);
}

void World::activateTrees(const std::vector<GameObject*>& roots) {
    // Two passes, so that whatever refreshActive sets off on the first root finds the other roots
    // already live. A root whose parent is still dormant is not made live here.
    for (GameObject* r : roots)
        if (!r->dead_ && (!r->parent_ || r->parent_->live_)) r->makeLive();
    for (GameObject* r : roots)
        if (!r->dead_) r->refreshActive(r->parent_ ? r->parent_->activeInHierarchy_ : true);
}

GameObject* World::instantiate(const TemplateRef& tmpl, Vec3 position, Quat rotation, GameObject* parent) {
    if (!tmpl) throw MissingReference("missing template to instantiate");
    GameObject& o = tmpl->build(*this, parent);
    // The pose is set while the tree is still dormant, so nothing that runs on activation sees the
    // template's own position. If the parent is dormant, activateTree does nothing and the object
    // waits for it.
    o.transform().setPosition(position);
    o.transform().setRotation(rotation);
    activateTree(o);
    return &o;
}

GameObject* World::instantiate(const TemplateRef& tmpl, GameObject* parent) {
    if (!tmpl) throw MissingReference("missing template to instantiate");
    GameObject& o = tmpl->build(*this, parent);
    activateTree(o);
    return &o;
}

void World::destroy(GameObject& object, double delaySeconds) {
    if (object.dead_) return;
    if (delaySeconds > 0) {
        // The entry has no component, and its last field marks it as a destroy, so runScheduler
        // never looks up "destroy" as a method. The object is held by handle: if it dies earlier,
        // the entry is dropped. A delay of zero or less goes to the queue below.
        delayed_.push_back({object.handle(), nullptr, "destroy", time_.time_ + delaySeconds, time_.frame_, true});
        return;
    }
    if (object.destroyRequested_) return;
    // The flag keeps an object from being queued twice. Until processDestroyQueue reaches it, the
    // object still counts as alive.
    object.destroyRequested_ = true;
    destroyQueue_.push_back(&object);
}

void World::destroy(const Ref<GameObject>& object, double delaySeconds) {
    if (GameObject* o = object.get()) destroy(*o, delaySeconds);
}

bool World::isAlive(ObjectHandle h) const {
    // The bounds test must come first, as it guards the indexing. The generation rejects handles
    // to a slot's earlier objects, and dead_ covers the time in destroyNow between an object's
    // death and the release of its slot.
    return h.index < slots_.size() && slots_[h.index].generation == h.generation && slots_[h.index].object &&
           !slots_[h.index].object->dead_;
}

GameObject* World::resolve(ObjectHandle h) const { return isAlive(h) ? slots_[h.index].object.get() : nullptr; }

void World::keepAcrossLoads(GameObject& object) {
    // unloadScene tests the flag on roots only, so a kept object must be a root itself or it would
    // go down with its parent.
    if (object.parent_) object.setParent(nullptr);
    object.keptAcrossLoads_ = true;
}

void World::processDestroyQueue() {
    // onDestroy may destroy further objects: they go in this same pass.
    while (!destroyQueue_.empty()) {
        std::vector<GameObject*> batch;
        batch.swap(destroyQueue_);
        for (GameObject* o : batch)
            if (!o->dead_) destroyNow(*o);
    }
}

void World::destroyNow(GameObject& root) {
    // Lists the tree level by level, as the vector grows while it is walked. For root A with
    // children B and C, and D under B, the order is A, B, C, D, so a parent comes before its
    // children in all the loops below.
    std::vector<GameObject*> nodes{&root};
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (GameObject* c : nodes[i]->children_) nodes.push_back(c);

    for (GameObject* n : nodes) {
        for (auto& c : n->components_)
            if (c->enableCalled_) {
                // Cleared before the call, so the flag already reads false while onDisable runs.
                c->enableCalled_ = false;
                Component* raw = c.get();
                guarded(raw, "onDisable", [&] { raw->onDisable(); });
            }
        n->activeInHierarchy_ = false;
        ++findClock_;
    }
    // A separate loop, so the whole tree has had onDisable before the first onDestroy. A component
    // that was never created gets no onDestroy, but is still marked destroyed_, which the list
    // clean-up below goes by.
    for (GameObject* n : nodes)
        for (auto& c : n->components_) {
            Component* raw = c.get();
            if (raw->created_) guarded(raw, "onDestroy", [&] { raw->onDestroy(); });
            raw->destroyed_ = true;
        }

    // Only the root is unlinked; the links inside the tree can stay, since all of it dies
    // together.
    auto& siblings = root.parent_ ? root.parent_->children_ : roots_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &root), siblings.end());
    root.parent_ = nullptr;
    root.transform_.touchScale();  // its world pose no longer goes through the old parent

    for (GameObject* n : nodes) {
        // Set only after the callbacks, so handles to these objects still resolve inside onDisable
        // and onDestroy.
        n->dead_ = true;
        ++findClock_;
        cancelRoutinesOf(n->handle_);
    }
    destroyedCount_ += nodes.size();
    for (GameObject* n : nodes) untag(*n, n->tag_);
    // Delayed destroys have a null component, hence the first test. They stay in the list until
    // runScheduler finds their owner dead.
    std::erase_if(delayed_, [](const DelayedCall& d) { return d.component && d.component->destroyed_; });
    // The lists hold raw pointers and these tests read flags through them, so they must be cleaned
    // before the last loop frees the objects.
    std::erase_if(order_, [](GameObject* o) { return o->dead_; });
    std::erase_if(destroyQueue_, [](GameObject* o) { return o->dead_; });
    auto dropDead = [](std::vector<Component*>& list) {
        std::erase_if(list, [](Component* c) { return c->destroyed_; });
    };
    dropDead(updateList_);
    dropDead(physicsList_);
    dropDead(lateList_);
    dropDead(startPending_);
    // While a routine runs, cancelled ones are only marked; the purge at the end of runScheduler
    // removes them.
    if (!runningRoutine_) purgeRoutines();

    for (GameObject* n : nodes) {
        Slot& slot = slots_[n->handle_.index];
        // From here on old handles fail on the generation alone, and the index can be given out
        // again.
        slot.generation += 1;
        freeSlots_.push_back(n->handle_.index);
        // A running routine may still point into this object; keep it until purge.
        std::unique_ptr<GameObject> doomed = std::move(slot.object);
        // `doomed` frees the object at the end of each turn unless it is moved to the graveyard.
        // The match still works after the generation was raised, because both r.owner and the
        // object's own handle_ hold the old one.
        for (auto& r : routines_)
            if (r.owner == n->handle_ && r.handle == runningRoutine_) {
                graveyard_.push_back(std::move(doomed));
                break;
            }
    }
}

void World::componentAttached(Component& c) {
    if (c.callbacks_ & kCallbackUpdate) updateList_.push_back(&c);
    if (c.callbacks_ & kCallbackPhysicsStep) physicsList_.push_back(&c);
    if (c.callbacks_ & kCallbackLateUpdate) lateList_.push_back(&c);
    // Every component waits for its start here, even one that asks for no per-frame callback and
    // so is in none of the lists above.
    startPending_.push_back(&c);
    startsDue_ = true;
}

void World::objectActivated(GameObject& o, bool value) {
    // Deactivation ends routines for good: the cancelled mark is not taken back when the object
    // becomes active again.
    if (!value) cancelRoutinesOf(o.handle_);
    if (!value && !runningRoutine_) purgeRoutines();
}

void World::emitActive(GameObject& o, bool value) {
    if (events_.enabled()) events_.write(events_.begin("active").add("path", o.path()).add("value", value));
}

// --- finding ----------------------------------------------------------------------

namespace {
constexpr std::string_view kUntagged = "Untagged";
}

void World::retagged(GameObject& o, const std::string& oldTag) {
    // o.tag_ must already hold the new tag, as the old one is known only from the argument.
    untag(o, oldTag);
    if (o.tag_ == kUntagged) return;
    std::vector<GameObject*>& list = tagged_[o.tag_];
    // Keeps each list in order of creation, so a search by tag gives the same order as a walk over
    // order_. With serials 3 and 9 listed, an object with serial 5 goes between them.
    auto at = std::upper_bound(list.begin(), list.end(), &o,
                               [](const GameObject* a, const GameObject* b) { return a->serial_ < b->serial_; });
    list.insert(at, &o);
}

void World::untag(GameObject& o, const std::string& tag) {
    if (tag == kUntagged) return;
    auto it = tagged_.find(tag);
    if (it == tagged_.end()) return;
    std::erase(it->second, &o);
    // An emptied list is removed together with its tag, so a pointer from taggedList must not be
    // held across a tag change or a destroy.
    if (it->second.empty()) tagged_.erase(it);
}

// Null for "Untagged": the caller walks every object.
const std::vector<GameObject*>* World::taggedList(std::string_view tag) const {
    // A tag nobody has gives this empty list and not null, since null tells the caller to walk all
    // objects.
    static const std::vector<GameObject*> none;
    if (tag == kUntagged) return nullptr;
    auto it = tagged_.find(tag);
    return it == tagged_.end() ? &none : &it->second;
}

GameObject* World::find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        // Only the first object on the path is considered: if it is inactive the result is null.
        // The search by name below passes over inactive objects and goes on.
        GameObject* o = findByPath(nameOrPath);
        return o && o->activeOrPending() ? o : nullptr;
    }
    for (GameObject* o : order_)
        if (o->activeOrPending() && o->name() == nameOrPath) return o;
    return nullptr;
}

GameObject* World::findWithTag(std::string_view tag) const {
    const std::vector<GameObject*>* list = taggedList(tag);
    // The tag is compared again because order_, used for "Untagged", holds objects of all tags.
    for (GameObject* o : list ? *list : order_)
        if (o->activeOrPending() && o->tag() == tag) return o;
    return nullptr;
}

std::vector<GameObject*> World::findAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    const std::vector<GameObject*>* list = taggedList(tag);
    for (GameObject* o : list ? *list : order_)
        if (o->activeOrPending() && o->tag() == tag) out.push_back(o);
    return out;
}

GameObject* World::findByPath(std::string_view path) const {
    // One leading slash is dropped, so "/Menu" matches only a root, while find("Menu") matches at
    // any depth.
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) return nullptr;
    std::size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    for (GameObject* r : roots_) {
        if (r->dead_ || r->name() != head) continue;
        if (slash == std::string_view::npos) return r;
        // For "Menu/Panel/Close" the root must be "Menu", and findChild gets "Panel/Close". If it
        // finds nothing, the next root of the same name is tried.
        if (GameObject* o = r->findChild(path.substr(slash + 1))) return o;
    }
    return nullptr;
}

}  // namespace cb
