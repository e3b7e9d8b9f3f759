#pragma once
// The world: every live scene object, the frame loop, scenes and scene loads.
//
// ONE FRAME (World::step), in this order — the game's timings rely on it:
//
//  1. Time: Δ is the frame time (headless: fixed, 1/60 s by default); the
//     scaled Δ = Δ × time scale is added to game time. Systems' beginFrame()
//     (input is sampled here).
//  2. Physics steps: scaled time is accumulated; for each whole fixed step of
//     0.02 s: every started, enabled component's onPhysicsStep(), then each
//     system's physicsStep() — the physics engine steps and reports contact
//     entry/stay/exit to onContactEnter/Stay/Exit. Time scale 0: no steps.
//  3. onStart() of components that are enabled on active objects and have not
//     started yet (also those created by another onStart in this phase).
//  4. onUpdate() of started components.
//  5. Delayed calls that are due, then timed routines whose wait is over.
//     Waits count scaled time; nextFrame() resumes in the next frame.
//  6. Systems' update() — navigation agents move, animation advances and
//     fires its events — then onLateUpdate().
//  7. Objects marked for destruction are destroyed; a requested scene change
//     happens.
//  8. Drawing (desktop only; the app does it after step()).
//
// Creation: when an object becomes active for the first time its components'
// onCreate() runs, then onEnable() for the enabled ones, object by object in
// tree order. A scene load builds every object first, then runs the creation
// callbacks of all its active objects; their onStart() comes in step 3 of the
// first frame. A component's onStart() runs before any of its per-frame or
// physics-step callbacks.
//
// A wait or delayed call of d seconds requested at game time t fires in the
// first later frame whose game time is at least t + d (within 1e-6 s, so 60
// frames of 1/60 s make exactly one second). Routines end when their object is
// destroyed or deactivated; delayed calls end when their object is destroyed.
//
// Callbacks that throw (a missing reference, say) end there; the error goes to
// the log with the component and callback named, and the frame goes on.
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Routine.h"
#include "engine/core/Services.h"

namespace cb {

// Engine modules (physics, navigation, animation, input...) hook into the
// frame as systems. A world owns at most one system of each type.
class System {
public:
    virtual ~System() = default;
    // Systems run in ascending order within each hook, whenever they were
    // added: input 0, physics 10, navigation 20, animation 30, audio 40,
    // UI 50, platform services 60, drawing 100.
    virtual int order() const = 0;
    virtual void beginFrame() {}                 // step 1
    virtual void physicsStep(double /*dt*/) {}   // step 2, after components
    virtual void update(double /*dt*/) {}        // step 6, before late callbacks
    virtual void lateUpdate(double /*dt*/) {}    // step 6, after late callbacks
    virtual void sceneUnloaded() {}              // the old scene's objects are gone
    virtual void sceneBuilt() {}                 // new objects exist; no callbacks ran yet
};

// A stored object description that the world can copy into the scene. The
// data layer provides the implementation (scene files and templates).
class Template {
public:
    virtual ~Template() = default;
    virtual const std::string& name() const = 0;
    // Builds a fresh copy (internal references point into the copy). The copy
    // is not yet activated: World::instantiate does that.
    virtual GameObject& build(World& world, GameObject* parent) const = 0;
};

// What a scene source hands back: a scene that can be built into a world.
class SceneData {
public:
    virtual ~SceneData() = default;
    // Creates the scene's objects, not yet activated; returns the roots.
    virtual std::vector<GameObject*> build(World& world) const = 0;
};

class SceneSource {
public:
    virtual ~SceneSource() = default;
    // Parses the named scene. May run on another thread: it must not touch
    // the world. Returns null and sets error on failure.
    virtual std::shared_ptr<const SceneData> parse(const std::string& name, std::string& error) const = 0;
    // A template of the application's resources, by name; null if none.
    virtual TemplateRef resourceTemplate(const std::string& name, std::string& error) const = 0;
    // The build settings (see BuildSettings.h) as key → text. Problems found
    // on the way are added, each naming the file and the key. A source
    // without settings leaves both as they are and returns false.
    virtual bool readBuildSettings(std::map<std::string, std::string>& /*values*/,
                                   std::vector<std::string>& /*problems*/) const {
        return false;
    }
};

struct SceneLoadProgress {
    std::string scene;
    bool isDone = false;
    float progress = 0;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- the frame ----------------------------------------------------------
    void step(double frameSeconds);

    const Time& time() const { return time_; }
    void setTimeScale(float scale);
    Random& random() { return random_; }
    Log& log() { return log_; }
    EventLog& events() { return events_; }

    // --- objects ------------------------------------------------------------
    // A new, active object (its callbacks run as components are added).
    GameObject& createObject(std::string name, GameObject* parent = nullptr);
    // A new object that stays dormant until activateTree(); used by loaders.
    GameObject& createDormant(std::string name, GameObject* parent = nullptr);
    // Runs creation callbacks of a dormant tree built with createDormant.
    void activateTree(GameObject& root);
    // The same for a whole scene: every tree goes live first, so a creation
    // callback that activates an object of a later tree creates it at once.
    void activateTrees(const std::vector<GameObject*>& roots);
    // Copies a template at a position and rotation and activates the copy.
    GameObject* instantiate(const TemplateRef& tmpl, Vec3 position, Quat rotation, GameObject* parent = nullptr);
    GameObject* instantiate(const TemplateRef& tmpl, GameObject* parent = nullptr);
    // Marks the object for destruction at the end of the frame (or after delay
    // seconds of game time).
    void destroy(GameObject& object, double delaySeconds = 0);
    void destroy(const Ref<GameObject>& object, double delaySeconds = 0);
    bool isAlive(ObjectHandle h) const;
    GameObject* resolve(ObjectHandle h) const;
    // The object is kept when another scene is loaded.
    void keepAcrossLoads(GameObject& object);

    // --- finding ------------------------------------------------------------
    // Active objects only (or about to be: see GameObject::activeOrPending),
    // in creation order.
    GameObject* find(std::string_view nameOrPath) const;
    GameObject* findWithTag(std::string_view tag) const;
    std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
    // Calls f(GameObject&) on the objects findAllWithTag would list, in the
    // same order, without building the list. f must not retag, create or
    // activate objects.
    template <class F>
    void forEachWithTag(std::string_view tag, F&& f) const {
        const std::vector<GameObject*>* list = taggedList(tag);
        for (GameObject* o : list ? *list : order_)
            if (o->activeOrPending() && o->tag() == tag) f(*o);
    }
    // Any object, active or not, by its path from the scene root ("A/B/C").
    GameObject* findByPath(std::string_view path) const;
    const std::vector<GameObject*>& roots() const { return roots_; }
    std::size_t objectCount() const { return order_.size(); }
    // Counts the objects destroyed so far: a cache of resolved handles holds
    // while the count is the same (an object dies in no other way).
    std::uint64_t destroyedCount() const { return destroyedCount_; }
    // The count of pose writes so far (see Transform::changedAt).
    std::uint64_t poseClock() const { return poseClock_; }
    // The answer is remembered per type until an object is created, destroyed,
    // activated, deactivated, made live, reparented or retagged, or gains a
    // component: until then a walk would find the same component.
    template <class T>
    T* findObjectOfType() const {
        FoundOfType& memo = foundOfType_[std::type_index(typeid(T))];
        if (memo.clock == findClock_) return static_cast<T*>(memo.found);
        T* found = nullptr;
        for (GameObject* o : order_)
            if (o->activeOrPending())
                if ((found = o->getComponent<T>())) break;
        memo = {findClock_, found};
        return found;
    }
    // The components of type T on the objects forEachWithTag(tag) visits, in
    // that order and each object's component order; remembered like
    // findObjectOfType (and until an object is retagged).
    template <class T>
    const std::vector<Component*>& componentsWithTag(std::string_view tag) const {
        TaggedOfType* memo = nullptr;
        for (const auto& m : taggedOfType_)
            if (m->type == std::type_index(typeid(T)) && m->tag == tag) memo = m.get();
        if (!memo)
            memo = taggedOfType_
                       .emplace_back(std::make_unique<TaggedOfType>(
                           TaggedOfType{std::type_index(typeid(T)), std::string(tag), 0, {}}))
                       .get();
        if (memo->clock == findClock_) return memo->found;
        memo->found.clear();
        forEachWithTag(tag, [memo](GameObject& o) {
            for (const auto& c : o.components())
                if (dynamic_cast<T*>(c.get())) memo->found.push_back(c.get());
        });
        memo->clock = findClock_;
        return memo->found;
    }
    // The components of type T on the objects findObjectsOfType visits, in
    // its order; remembered like findObjectOfType. For finds made every
    // frame (the light, the sky), where a walk over every object costs more
    // than the rest of the look-up.
    template <class T>
    const std::vector<Component*>& componentsOfType() const {
        auto& slot = ofType_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_unique<OfType>();
        if (slot->clock == findClock_) return slot->found;
        slot->found.clear();
        for (GameObject* o : order_)
            if (o->activeOrPending())
                for (const auto& c : o->components())
                    if (dynamic_cast<T*>(c.get())) slot->found.push_back(c.get());
        slot->clock = findClock_;
        return slot->found;
    }
    // Counts the changes that can alter what the finds by type return.
    std::uint64_t findClock() const { return findClock_; }
    template <class T>
    std::vector<T*> findObjectsOfType() const {
        std::vector<T*> out;
        for (GameObject* o : order_)
            if (o->activeOrPending())
                for (T* t : o->getComponents<T>()) out.push_back(t);
        return out;
    }

    // --- by-name calls --------------------------------------------------------
    // Calls a registered method on the named component type of an object.
    // Returns false and sets error when the component or method is missing.
    bool call(GameObject& object, std::string_view component, std::string_view method, const CallArg& arg,
              std::string* error = nullptr);
    // Calls a registered method on every component of the object that has it
    // (animation events). Returns how many were called.
    int callOnAll(GameObject& object, std::string_view method);
    // Whether any component of the object, enabled or not, declares the
    // method: an event whose only taker is switched off (a fallen opponent's
    // behaviour) is dropped on purpose, not a content mistake.
    bool declaresMethod(const GameObject& object, std::string_view method) const;
    void call(const MethodCall& c);
    void call(const ActionList& list) {
        for (const auto& c : list) call(c);
    }

    // --- scheduling (components use their own helpers) -----------------------
    void invoke(Component& c, std::string_view method, double delay);
    bool isInvoking(const Component& c, std::string_view method) const;
    void cancelInvoke(const Component& c, std::string_view method);
    void startRoutine(Component& c, Routine r);
    void stopRoutines(const Component& c);
    std::size_t routineCount() const { return routines_.size(); }

    // --- scenes ---------------------------------------------------------------
    void setSceneSource(std::shared_ptr<SceneSource> src) { source_ = std::move(src); }
    SceneSource* sceneSource() const { return source_.get(); }
    // Replaces the scene now (outside the frame). False and error on failure;
    // the current scene stays as it was.
    bool loadSceneNow(const std::string& name, std::string& error);
    // Replaces the scene now with one parsed beforehand.
    void replaceScene(const std::string& name, const std::shared_ptr<const SceneData>& data) { switchScene(name, data); }
    // Replaces the scene at the end of this frame.
    void loadScene(const std::string& name);
    // Loads in the background; the scene is replaced at the end of the frame
    // after the parse finished (headless: the next frame's end).
    std::shared_ptr<SceneLoadProgress> loadSceneAsync(const std::string& name);
    const std::string& sceneName() const { return sceneName_; }
    // The content folder (scenes, templates, animation data), for modules that
    // load their own files.
    void setContentDir(std::string dir) { contentDir_ = std::move(dir); }
    const std::string& contentDir() const { return contentDir_; }
    // Fails: the last scene-load error (for the runner).
    const std::string& lastSceneError() const { return lastSceneError_; }
    TemplateRef resourceTemplate(const std::string& name);

    // --- systems --------------------------------------------------------------
    template <class T, class... Args>
    T& addSystem(Args&&... args) {
        auto s = std::make_unique<T>(std::forward<Args>(args)...);
        T& out = *s;
        systemsByType_[std::type_index(typeid(T))] = s.get();
        insertSystem(std::move(s));
        return out;
    }
    // The world's system of type T, created on first use (T(World&)).
    template <class T>
    T& systemOrAdd() {
        if (T* s = system<T>()) return *s;
        return addSystem<T>(*this);
    }
    template <class T>
    T* system() const {
        auto it = systemsByType_.find(std::type_index(typeid(T)));
        return it == systemsByType_.end() ? nullptr : static_cast<T*>(it->second);
    }

    // Delivered by the physics system: a contact phase to every enabled
    // component of `self`.
    enum class ContactPhase { Enter, Stay, Exit };
    void sendContact(GameObject& self, GameObject& other, ContactPhase phase);

    // Runs fn, catching what a game callback may throw; logs with context.
    template <class F>
    void guarded(const Component* c, const char* what, F&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            reportCallbackError(c, what, e.what());
        }
    }

    // Internal: object bookkeeping used by GameObject and Component.
    void componentAttached(Component& c);
    void objectActivated(GameObject& o, bool value);
    void emitActive(GameObject& o, bool value);
    void retagged(GameObject& o, const std::string& oldTag);

private:
    struct Slot {
        std::unique_ptr<GameObject> object;
        std::uint32_t generation = 1;
    };
    struct DelayedCall {
        ObjectHandle owner;
        Component* component;
        std::string method;
        double due;
        std::uint64_t frame;  // requested in this frame; fires in a later one
        bool destroyObject = false;
    };
    struct RoutineEntry {
        ObjectHandle owner;
        Component* component;
        Routine::Handle handle;
        double due = 0;
        std::uint64_t frame = 0;
        bool frameWait = false;
        bool cancelled = false;
    };

    GameObject& newObject(std::string name, GameObject* parent);
    void runPhysicsSteps();
    void runStarts();
    void runList(std::vector<Component*>& list, unsigned bit, const char* what, void (Component::*fn)());
    void runScheduler();
    bool resumeRoutine(RoutineEntry& r);
    void processDestroyQueue();
    void destroyNow(GameObject& o);
    void unloadScene();
    bool switchScene(const std::string& name, const std::shared_ptr<const SceneData>& data);
    void reportCallbackError(const Component* c, const char* what, const char* message);
    bool due(double at, std::uint64_t requestFrame) const;
    void purgeRoutines();
    void insertSystem(std::unique_ptr<System> s);
    // A hook may create another system (a sound played from a contact, say):
    // walk a copy, so the list can grow meanwhile. New systems join next time.
    template <class F>
    void forEachSystem(F&& fn) {
        std::vector<System*> now;
        now.reserve(systems_.size());
        for (auto& s : systems_) now.push_back(s.get());
        for (System* s : now) fn(*s);
    }
    void cancelRoutinesOf(ObjectHandle h);

    Time time_;
    Random random_;
    Log log_;
    EventLog events_;

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> freeSlots_;
    std::vector<GameObject*> order_;  // live objects, creation order
    std::vector<GameObject*> roots_;
    std::vector<GameObject*> destroyQueue_;
    std::uint64_t destroyedCount_ = 0;
    std::uint64_t poseClock_ = 0;
    std::uint64_t nextSerial_ = 1;
    // Starts at 1 so that a fresh memo (clock 0) never passes for current.
    std::uint64_t findClock_ = 1;
    struct FoundOfType {
        std::uint64_t clock = 0;
        void* found = nullptr;
    };
    mutable std::unordered_map<std::type_index, FoundOfType> foundOfType_;
    struct TaggedOfType {
        std::type_index type;
        std::string tag;
        std::uint64_t clock = 0;
        std::vector<Component*> found;
    };
    mutable std::vector<std::unique_ptr<TaggedOfType>> taggedOfType_;  // kept in place: callers hold `found`
    struct OfType {
        std::uint64_t clock = 0;
        std::vector<Component*> found;
    };
    mutable std::unordered_map<std::type_index, std::unique_ptr<OfType>> ofType_;  // kept in place likewise
    // Live objects by tag, in creation order; "Untagged", which nearly every
    // object has, is left out (its finds walk every object).
    struct TagHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::vector<GameObject*>, TagHash, std::equal_to<>> tagged_;
    const std::vector<GameObject*>* taggedList(std::string_view tag) const;
    void untag(GameObject& o, const std::string& tag);

    std::vector<Component*> updateList_, physicsList_, lateList_, startPending_;
    // A component may have become ready to start (attached, enabled, or its
    // object activated) since the last walk of startPending_; with none, that
    // walk would start nothing and is skipped.
    bool startsDue_ = false;
    bool listsDirty_ = false;

    std::vector<DelayedCall> delayed_;
    std::vector<RoutineEntry> routines_;
    Routine::Handle runningRoutine_{};
    std::vector<std::unique_ptr<GameObject>> graveyard_;  // freed once no routine runs inside them
    double physicsAccumulator_ = 0;

    std::vector<std::unique_ptr<System>> systems_;
    std::unordered_map<std::type_index, System*> systemsByType_;

    std::shared_ptr<SceneSource> source_;
    std::string sceneName_;
    std::string contentDir_ = "content";
    std::string lastSceneError_;
    std::string pendingScene_;
    struct AsyncLoad {
        std::shared_ptr<SceneLoadProgress> progress;
        std::future<std::shared_ptr<const SceneData>> parsed;
        std::shared_ptr<std::string> error;
        std::uint64_t requestFrame;
    };
    std::unique_ptr<AsyncLoad> asyncLoad_;
    std::unordered_map<std::string, TemplateRef> resourceCache_;
    friend class GameObject;
    friend class Component;
};

}  // namespace cb
