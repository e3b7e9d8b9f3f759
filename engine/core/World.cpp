#include "engine/core/World.h"

#include <algorithm>
#include <cstdio>

namespace cb {

namespace {
constexpr double kTimeEpsilon = 1e-6;
}

bool worldIsAlive(const World* world, ObjectHandle h) { return world && world->isAlive(h); }

World::World() {
    slots_.emplace_back();  // index 0 never names an object
    events_.time_ = &time_;
    log_.events_ = &events_;
}

World::~World() {
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    // Components may reach their systems while going away: objects first.
    std::vector<GameObject*> roots = roots_;
    for (GameObject* r : roots) destroyNow(*r);
    slots_.clear();
    systems_.clear();
}

// --- the frame -------------------------------------------------------------------

void World::step(double frameSeconds) {
    if (frameSeconds < 0) frameSeconds = 0;
    // 1. Time.
    time_.frame_ += 1;
    time_.unscaledDelta_ = frameSeconds;
    time_.unscaledTime_ += frameSeconds;
    time_.delta_ = frameSeconds * time_.timeScale_;
    time_.time_ += time_.delta_;
    forEachSystem([](System& s) { s.beginFrame(); });

    runPhysicsSteps();                                                          // 2
    runStarts();                                                                // 3
    runList(updateList_, kCallbackUpdate, "onUpdate", &Component::onUpdate);  // 4
    runScheduler();                                                             // 5
    forEachSystem([this](System& s) { s.update(time_.delta_); });              // 6
    runList(lateList_, kCallbackLateUpdate, "onLateUpdate", &Component::onLateUpdate);
    processDestroyQueue();  // 7
    graveyard_.clear();

    if (asyncLoad_ && time_.frame_ > asyncLoad_->requestFrame) {
        auto load = std::move(asyncLoad_);
        auto data = load->parsed.get();
        if (!data) {
            lastSceneError_ = *load->error;
            log_.error("scene \"" + load->progress->scene + "\" could not be loaded: " + *load->error);
        } else {
            switchScene(load->progress->scene, data);
        }
        load->progress->progress = 1;
        load->progress->isDone = true;
    } else if (!pendingScene_.empty()) {
        std::string name = std::exchange(pendingScene_, {});
        std::string error;
        if (!loadSceneNow(name, error)) log_.error("scene \"" + name + "\" could not be loaded: " + error);
    }
}

void World::setTimeScale(float scale) {
    if (scale < 0) scale = 0;
    if (scale == time_.timeScale_) return;
    time_.timeScale_ = scale;
    if (events_.enabled()) events_.write(events_.begin("timescale").add("value", scale));
}

void World::runPhysicsSteps() {
    physicsAccumulator_ += time_.delta_;
    while (physicsAccumulator_ + kTimeEpsilon >= Time::kFixedStep) {
        physicsAccumulator_ -= Time::kFixedStep;
        time_.inPhysicsStep_ = true;
        runList(physicsList_, kCallbackPhysicsStep, "onPhysicsStep", &Component::onPhysicsStep);
        forEachSystem([](System& s) { s.physicsStep(Time::kFixedStep); });
        time_.inPhysicsStep_ = false;
    }
    if (physicsAccumulator_ < 0) physicsAccumulator_ = 0;
}

void World::runStarts() {
    // The list may grow while we walk it: components created by onStart start
    // in this same phase.
    for (std::size_t i = 0; i < startPending_.size(); ++i) {
        Component* c = startPending_[i];
        if (c->destroyed_ || c->started_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        guarded(c, "onStart", [&] { c->onStart(); });
    }
    std::erase_if(startPending_, [](Component* c) { return c->destroyed_ || c->started_; });
}

void World::runList(std::vector<Component*>& list, unsigned, const char* what, void (Component::*fn)()) {
    std::size_t n = list.size();  // components added now wait for the next frame
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (c->destroyed_ || !c->started_ || !c->isActiveAndEnabled()) continue;
        guarded(c, what, [&] { (c->*fn)(); });
    }
}

bool World::due(double at, std::uint64_t requestFrame) const {
    return time_.frame_ > requestFrame && time_.time_ + kTimeEpsilon >= at;
}

void World::runScheduler() {
    // Delayed calls, in the order they were requested.
    std::size_t n = delayed_.size();
    std::vector<bool> fired(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        DelayedCall d = delayed_[i];
        if (!isAlive(d.owner)) {
            fired[i] = true;
            continue;
        }
        if (!due(d.due, d.frame)) continue;
        fired[i] = true;
        delayed_[i].method.clear();  // no longer pending for isInvoking
        if (d.destroyObject) {
            if (GameObject* o = resolve(d.owner)) destroy(*o);
            continue;
        }
        const MethodInfo* m = d.component->info() ? d.component->info()->method(d.method) : nullptr;
        if (!m) {
            log_.error(std::string(d.component->typeName()) + " has no method \"" + d.method + "\" callable by name");
            continue;
        }
        guarded(d.component, d.method.c_str(), [&] { m->call(*d.component, CallArg{}); });
    }
    std::size_t idx = 0;
    std::erase_if(delayed_, [&](const DelayedCall&) {
        bool f = idx < n && fired[idx];
        ++idx;
        return f;
    });

    // Timed routines, in the order they were started.
    std::size_t rn = routines_.size();
    for (std::size_t i = 0; i < rn; ++i) {
        RoutineEntry r = routines_[i];
        if (r.cancelled || !r.handle) continue;
        if (!isAlive(r.owner)) {
            routines_[i].cancelled = true;
            continue;
        }
        bool ready = r.frameWait ? time_.frame_ > r.frame : due(r.due, r.frame);
        if (!ready) continue;
        if (!resumeRoutine(r)) {
            routines_[i].cancelled = true;
            if (!routines_[i].handle) continue;
        } else {
            routines_[i].due = r.due;
            routines_[i].frame = r.frame;
            routines_[i].frameWait = r.frameWait;
        }
    }
    purgeRoutines();
}

// Resumes one step; false when the routine finished (its handle is destroyed).
bool World::resumeRoutine(RoutineEntry& r) {
    Routine::Handle h = r.handle;
    Routine::Handle outer = runningRoutine_;
    runningRoutine_ = h;
    h.promise().wait = {};
    h.resume();
    runningRoutine_ = outer;
    // A routine that deactivated or destroyed its own object was cancelled
    // while it ran; it is dropped now that it has suspended.
    bool cancelledMeanwhile = h.promise().cancelled;
    if (h.promise().error) {
        std::exception_ptr err = h.promise().error;
        h.promise().error = nullptr;
        try {
            std::rethrow_exception(err);
        } catch (const std::exception& e) {
            reportCallbackError(r.component, "routine", e.what());
        } catch (...) {
            reportCallbackError(r.component, "routine", "unknown error");
        }
    }
    if (h.done() || cancelledMeanwhile) return false;
    const RoutineWait& w = h.promise().wait;
    r.frame = time_.frame_;
    r.frameWait = w.kind != RoutineWait::Kind::Seconds;
    r.due = time_.time_ + w.seconds;
    return true;
}

void World::purgeRoutines() {
    std::erase_if(routines_, [this](RoutineEntry& r) {
        bool drop = r.cancelled || !r.handle || r.handle.done();
        if (drop && r.handle && r.handle != runningRoutine_) {
            r.handle.destroy();
            r.handle = {};
        }
        return drop && !r.handle;
    });
}

void World::cancelRoutinesOf(ObjectHandle h) {
    for (auto& r : routines_)
        if (r.owner == h) {
            r.cancelled = true;
            if (r.handle) r.handle.promise().cancelled = true;
        }
}

// --- scheduling -----------------------------------------------------------------

void World::invoke(Component& c, std::string_view method, double delay) {
    delayed_.push_back({c.gameObject().handle(), &c, std::string(method), time_.time_ + std::max(0.0, delay),
                        time_.frame_, false});
}

bool World::isInvoking(const Component& c, std::string_view method) const {
    for (const auto& d : delayed_)
        if (d.component == &c && !d.destroyObject && d.method == method) return true;
    return false;
}

void World::cancelInvoke(const Component& c, std::string_view method) {
    for (auto& d : delayed_)
        if (d.component == &c && !d.destroyObject && (method.empty() || d.method == method)) d.method.clear();
    std::erase_if(delayed_, [&](const DelayedCall& d) { return d.component == &c && !d.destroyObject && d.method.empty(); });
}

void World::startRoutine(Component& c, Routine r) {
    Routine::Handle h = r.release();
    if (!h) return;
    if (!c.gameObject().activeInHierarchy()) {
        log_.error(std::string(c.typeName()) + ": a routine cannot start on the inactive object \"" +
                   c.gameObject().path() + "\"");
        h.destroy();
        return;
    }
    RoutineEntry e{c.gameObject().handle(), &c, h};
    routines_.push_back(e);  // listed first, so a routine cancelling itself is seen
    std::size_t index = routines_.size() - 1;
    RoutineEntry local = e;
    bool alive = resumeRoutine(local);
    // The vector may have grown while the first step ran; find our entry again.
    for (std::size_t i = index; i < routines_.size(); ++i) {
        if (routines_[i].handle != h) continue;
        if (!alive) {
            routines_[i].cancelled = true;
        } else {
            routines_[i].due = local.due;
            routines_[i].frame = local.frame;
            routines_[i].frameWait = local.frameWait;
        }
        break;
    }
    if (!alive && !runningRoutine_) purgeRoutines();
}

void World::stopRoutines(const Component& c) {
    for (auto& r : routines_)
        if (r.component == &c) {
            r.cancelled = true;
            if (r.handle) r.handle.promise().cancelled = true;
        }
    if (!runningRoutine_) purgeRoutines();
}

// --- objects --------------------------------------------------------------------

GameObject& World::newObject(std::string name, GameObject* parent) {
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
    order_.push_back(o);
    o->parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(o);
    return *o;
}

GameObject& World::createObject(std::string name, GameObject* parent) {
    GameObject& o = newObject(std::move(name), parent);
    if (!parent || parent->live_) {
        o.live_ = true;
        o.refreshActive(parent ? parent->activeInHierarchy_ : true);
    }
    return o;
}

GameObject& World::createDormant(std::string name, GameObject* parent) { return newObject(std::move(name), parent); }

void World::activateTree(GameObject& root) {
    if (root.parent_ && !root.parent_->live_) return;  // goes live with its parent
    root.makeLive();
    root.refreshActive(root.parent_ ? root.parent_->activeInHierarchy_ : true);
}

void World::activateTrees(const std::vector<GameObject*>& roots) {
    for (GameObject* r : roots)
        if (!r->dead_ && (!r->parent_ || r->parent_->live_)) r->makeLive();
    for (GameObject* r : roots)
        if (!r->dead_) r->refreshActive(r->parent_ ? r->parent_->activeInHierarchy_ : true);
}

GameObject* World::instantiate(const TemplateRef& tmpl, Vec3 position, Quat rotation, GameObject* parent) {
    if (!tmpl) throw MissingReference("missing template to instantiate");
    GameObject& o = tmpl->build(*this, parent);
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
        delayed_.push_back({object.handle(), nullptr, "destroy", time_.time_ + delaySeconds, time_.frame_, true});
        return;
    }
    if (object.destroyRequested_) return;
    object.destroyRequested_ = true;
    destroyQueue_.push_back(&object);
}

void World::destroy(const Ref<GameObject>& object, double delaySeconds) {
    if (GameObject* o = object.get()) destroy(*o, delaySeconds);
}

bool World::isAlive(ObjectHandle h) const {
    return h.index < slots_.size() && slots_[h.index].generation == h.generation && slots_[h.index].object &&
           !slots_[h.index].object->dead_;
}

GameObject* World::resolve(ObjectHandle h) const { return isAlive(h) ? slots_[h.index].object.get() : nullptr; }

void World::keepAcrossLoads(GameObject& object) {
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
    std::vector<GameObject*> nodes{&root};
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (GameObject* c : nodes[i]->children_) nodes.push_back(c);

    for (GameObject* n : nodes) {
        for (auto& c : n->components_)
            if (c->enableCalled_) {
                c->enableCalled_ = false;
                Component* raw = c.get();
                guarded(raw, "onDisable", [&] { raw->onDisable(); });
            }
        n->activeInHierarchy_ = false;
    }
    for (GameObject* n : nodes)
        for (auto& c : n->components_) {
            Component* raw = c.get();
            if (raw->created_) guarded(raw, "onDestroy", [&] { raw->onDestroy(); });
            raw->destroyed_ = true;
        }

    auto& siblings = root.parent_ ? root.parent_->children_ : roots_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &root), siblings.end());
    root.parent_ = nullptr;

    for (GameObject* n : nodes) {
        n->dead_ = true;
        cancelRoutinesOf(n->handle_);
    }
    std::erase_if(delayed_, [](const DelayedCall& d) { return d.component && d.component->destroyed_; });
    std::erase_if(order_, [](GameObject* o) { return o->dead_; });
    std::erase_if(destroyQueue_, [](GameObject* o) { return o->dead_; });
    auto dropDead = [](std::vector<Component*>& list) {
        std::erase_if(list, [](Component* c) { return c->destroyed_; });
    };
    dropDead(updateList_);
    dropDead(physicsList_);
    dropDead(lateList_);
    dropDead(startPending_);
    if (!runningRoutine_) purgeRoutines();

    for (GameObject* n : nodes) {
        Slot& slot = slots_[n->handle_.index];
        slot.generation += 1;
        freeSlots_.push_back(n->handle_.index);
        // A running routine may still point into this object; keep it until purge.
        std::unique_ptr<GameObject> doomed = std::move(slot.object);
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
    startPending_.push_back(&c);
}

void World::objectActivated(GameObject& o, bool value) {
    if (!value) cancelRoutinesOf(o.handle_);
    if (!value && !runningRoutine_) purgeRoutines();
}

void World::emitActive(GameObject& o, bool value) {
    if (events_.enabled()) events_.write(events_.begin("active").add("path", o.path()).add("value", value));
}

// --- finding ----------------------------------------------------------------------

GameObject* World::find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        GameObject* o = findByPath(nameOrPath);
        return o && o->activeOrPending() ? o : nullptr;
    }
    for (GameObject* o : order_)
        if (o->activeOrPending() && o->name() == nameOrPath) return o;
    return nullptr;
}

GameObject* World::findWithTag(std::string_view tag) const {
    for (GameObject* o : order_)
        if (o->activeOrPending() && o->tag() == tag) return o;
    return nullptr;
}

std::vector<GameObject*> World::findAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (GameObject* o : order_)
        if (o->activeOrPending() && o->tag() == tag) out.push_back(o);
    return out;
}

GameObject* World::findByPath(std::string_view path) const {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) return nullptr;
    std::size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    for (GameObject* r : roots_) {
        if (r->dead_ || r->name() != head) continue;
        if (slash == std::string_view::npos) return r;
        if (GameObject* o = r->findChild(path.substr(slash + 1))) return o;
    }
    return nullptr;
}

// --- by-name calls -------------------------------------------------------------------

bool World::call(GameObject& object, std::string_view component, std::string_view method, const CallArg& arg,
                 std::string* error) {
    Component* c = object.getComponent(component);
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (!c) return fail("\"" + object.path() + "\" has no component " + std::string(component));
    const MethodInfo* m = c->info() ? c->info()->method(method) : nullptr;
    if (!m) return fail(std::string(component) + " has no method \"" + std::string(method) + "\" callable by name");
    guarded(c, m->name.c_str(), [&] { m->call(*c, arg); });
    return true;
}

int World::callOnAll(GameObject& object, std::string_view method) {
    int count = 0;
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
        Component* c = object.components_[i].get();
        if (!c->enabled_ || !c->info()) continue;
        if (const MethodInfo* m = c->info()->method(method)) {
            ++count;
            guarded(c, m->name.c_str(), [&] { m->call(*c, CallArg{}); });
        }
    }
    return count;
}

void World::call(const MethodCall& c) {
    GameObject* o = c.object.get();
    if (!o) {
        log_.error("a binding to " + c.component + "." + c.method + " names a missing object");
        return;
    }
    std::string error;
    if (!call(*o, c.component, c.method, c.arg, &error)) log_.error(error);
}

void World::sendContact(GameObject& self, GameObject& other, ContactPhase phase) {
    if (!self.activeInHierarchy_ && phase != ContactPhase::Exit) return;
    if (self.dead_) return;
    static const char* names[] = {"onContactEnter", "onContactStay", "onContactExit"};
    for (std::size_t i = 0; i < self.components_.size(); ++i) {
        Component* c = self.components_[i].get();
        if (!c->enabled_ || !c->created_ || c->destroyed_) continue;
        guarded(c, names[static_cast<int>(phase)], [&] {
            switch (phase) {
                case ContactPhase::Enter: c->onContactEnter(other); break;
                case ContactPhase::Stay: c->onContactStay(other); break;
                case ContactPhase::Exit: c->onContactExit(other); break;
            }
        });
    }
}

void World::reportCallbackError(const Component* c, const char* what, const char* message) {
    std::string who = c ? std::string(c->typeName()) + " on \"" + c->gameObject().path() + "\"" : "engine";
    log_.error(who + ", " + what + ": " + message);
}

// --- scenes -------------------------------------------------------------------------

bool World::loadSceneNow(const std::string& name, std::string& error) {
    if (!source_) {
        error = "no scene source is set";
        lastSceneError_ = error;
        return false;
    }
    auto data = source_->parse(name, error);
    if (!data) {
        lastSceneError_ = error;
        return false;
    }
    return switchScene(name, data);
}

void World::loadScene(const std::string& name) { pendingScene_ = name; }

std::shared_ptr<SceneLoadProgress> World::loadSceneAsync(const std::string& name) {
    auto progress = std::make_shared<SceneLoadProgress>();
    progress->scene = name;
    if (!source_) {
        progress->isDone = true;
        log_.error("scene \"" + name + "\" could not be loaded: no scene source is set");
        return progress;
    }
    auto load = std::make_unique<AsyncLoad>();
    load->progress = progress;
    load->error = std::make_shared<std::string>();
    load->requestFrame = time_.frame_;
    std::shared_ptr<SceneSource> src = source_;
    std::shared_ptr<std::string> err = load->error;
    load->parsed = std::async(std::launch::async, [src, name, err] { return src->parse(name, *err); });
    progress->progress = 0.1f;
    asyncLoad_ = std::move(load);
    return progress;
}

void World::unloadScene() {
    std::vector<GameObject*> roots = roots_;
    for (GameObject* r : roots)
        if (!r->keptAcrossLoads_ && !r->dead_) destroyNow(*r);
    destroyQueue_.clear();
    resourceCache_.clear();
    forEachSystem([](System& s) { s.sceneUnloaded(); });
}

bool World::switchScene(const std::string& name, const std::shared_ptr<const SceneData>& data) {
    unloadScene();
    std::vector<GameObject*> roots = data->build(*this);
    sceneName_ = name;
    pendingScene_.clear();
    if (events_.enabled()) events_.write(events_.begin("scene").add("name", name));
    forEachSystem([](System& s) { s.sceneBuilt(); });
    activateTrees(roots);
    return true;
}

void World::insertSystem(std::unique_ptr<System> s) {
    auto at = std::upper_bound(systems_.begin(), systems_.end(), s->order(),
                               [](int order, const std::unique_ptr<System>& e) { return order < e->order(); });
    systems_.insert(at, std::move(s));
}

TemplateRef World::resourceTemplate(const std::string& name) {
    auto it = resourceCache_.find(name);
    if (it != resourceCache_.end()) return it->second;
    if (!source_) return nullptr;
    std::string error;
    TemplateRef t = source_->resourceTemplate(name, error);
    if (!t) log_.error("resource template \"" + name + "\" could not be loaded: " + error);
    resourceCache_[name] = t;
    return t;
}

}  // namespace cb
