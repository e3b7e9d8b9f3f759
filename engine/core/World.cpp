// The world's own life and its frame: construction and teardown, the phases of
// World::step in order, the fixed physics steps and the systems' order.
#include "engine/core/World.h"

#include <algorithm>
#include <utility>

#include "engine/core/WorldInternal.h"

namespace cb {

using world_internal::kTimeEpsilon;

World::World() {
    slots_.emplace_back();  // index 0 never names an object
    // Both pointers aim at members of this world, so they stay valid for its whole life; the world
    // cannot be copied.
    events_.time_ = &time_;
    log_.events_ = &events_;
}

World::~World() {
    // Routines go first, while the components they may refer to still exist.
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
    // The scaled delta is fixed here for the whole frame: a callback that changes the time scale
    // later in the step affects the next frame's delta.
    time_.delta_ = frameSeconds * time_.timeScale_;
    time_.time_ += time_.delta_;
    forEachSystem([](System& s) { s.beginFrame(); });

    runPhysicsSteps();                                                          // 2
    runStarts();                                                                // 3
    runList(updateList_, kCallbackUpdate, "onUpdate", &Component::onUpdate);  // 4
    runScheduler();                                                             // 5
    forEachSystem([this](System& s) { s.update(time_.delta_); });              // 6
    runList(lateList_, kCallbackLateUpdate, "onLateUpdate", &Component::onLateUpdate);
    forEachSystem([this](System& s) { s.lateUpdate(time_.delta_); });
    processDestroyQueue();  // 7
    graveyard_.clear();

    // A load with requestFrame 10 is taken up at the end of frame 11 at the earliest; get() then
    // blocks until the parse has finished.
    if (asyncLoad_ && time_.frame_ > asyncLoad_->requestFrame) {
        // Moving the load out first leaves asyncLoad_ empty, so a new request made during the
        // switch is not lost.
        auto load = std::move(asyncLoad_);
        auto data = load->parsed.get();
        if (!data) {
            lastSceneError_ = *load->error;
            log_.error("scene \"" + load->progress->scene + "\" could not be loaded: " + *load->error);
        } else {
            switchScene(load->progress->scene, data);
        }
        // Set after a failure too: isDone means the attempt is over, not that the scene changed.
        load->progress->progress = 1;
        load->progress->isDone = true;
    } else if (!pendingScene_.empty()) {
        // The request is cleared before loading, so a failed scene is not retried each frame.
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
    // Frames of 1/60 s give no step in the first and one in each of the next five: six frames make
    // 0.1 s, five steps. The epsilon keeps rounding from pushing the fifth step a frame later.
    while (physicsAccumulator_ + kTimeEpsilon >= Time::kFixedStep) {
        physicsAccumulator_ -= Time::kFixedStep;
        time_.inPhysicsStep_ = true;
        runList(physicsList_, kCallbackPhysicsStep, "onPhysicsStep", &Component::onPhysicsStep);
        forEachSystem([](System& s) { s.physicsStep(Time::kFixedStep); });
        time_.inPhysicsStep_ = false;
    }
    // A step granted by the epsilon can leave a tiny negative remainder.
    if (physicsAccumulator_ < 0) physicsAccumulator_ = 0;
}

void World::runStarts() {
    if (!startsDue_) return;
    startsDue_ = false;  // what the walk's own onStart calls make ready is seen next frame
    // The list may grow while we walk it: components created by onStart start
    // in this same phase.
    for (std::size_t i = 0; i < startPending_.size(); ++i) {
        Component* c = startPending_[i];
        if (c->destroyed_ || c->started_ || !c->isActiveAndEnabled()) continue;
        // Set before the call, so an onStart that throws is not run again.
        c->started_ = true;
        guarded(c, "onStart", [&] { c->onStart(); });
    }
    // Components that are disabled or inactive stay in the list until they can start.
    std::erase_if(startPending_, [](Component* c) { return c->destroyed_ || c->started_; });
}

void World::runList(std::vector<Component*>& list, unsigned, const char* what, void (Component::*fn)()) {
    std::size_t n = list.size();  // components added now wait for the next frame
    // The list must not shrink during this walk, since n is fixed beforehand.
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (c->destroyed_ || !c->started_ || !c->isActiveAndEnabled()) continue;
        guarded(c, what, [&] { (c->*fn)(); });
    }
}

void World::insertSystem(std::unique_ptr<System> s) {
    // Equal orders keep insertion order: adding another 10 to 0, 10, 20 puts it just before 20.
    auto at = std::upper_bound(systems_.begin(), systems_.end(), s->order(),
                               [](int order, const std::unique_ptr<System>& e) { return order < e->order(); });
    systems_.insert(at, std::move(s));
}

}  // namespace cb
