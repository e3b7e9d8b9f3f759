// Delayed calls and timed routines: requesting, cancelling, and resuming
// them in step 5 of the frame once their wait is over.
#include "engine/core/World.h"

#include <algorithm>
#include <exception>

#include "engine/core/WorldInternal.h"

namespace cb {

using world_internal::kTimeEpsilon;

bool World::due(double at, std::uint64_t requestFrame) const {
    // The frame test means that even a zero delay waits for a later frame than the request. The
    // slack lets a call due at 1.0 fire when the summed time is 0.99999995.
    return time_.frame_ > requestFrame && time_.time_ + kTimeEpsilon >= at;
}

void World::runScheduler() {
    // Delayed calls, in the order they were requested.
    std::size_t n = delayed_.size();
    std::vector<bool> fired(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        // A copy, because the called method may invoke again and make delayed_ reallocate, and
        // because the entry's own method name is cleared below while d.method is still needed.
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
        // The name is looked up only now, so a misspelt name passed to invoke is reported when the
        // call falls due, not when it is requested.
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
        // A copy, as the routine may start others and make routines_ reallocate. Index i still
        // names the same entry afterwards, because no entry is purged while runningRoutine_ is
        // set.
        RoutineEntry r = routines_[i];
        if (r.cancelled || !r.handle) continue;
        if (!isAlive(r.owner)) {
            routines_[i].cancelled = true;
            continue;
        }
        bool ready = r.frameWait ? time_.frame_ > r.frame : due(r.due, r.frame);
        if (!ready) continue;
        if (!resumeRoutine(r)) {
            // Only marked here; purgeRoutines destroys the handle after the loop.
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
    // Saved and put back because a routine may start another, whose first step then runs inside
    // this one.
    Routine::Handle outer = runningRoutine_;
    runningRoutine_ = h;
    // Clears the wait of the previous step, so it cannot be taken for the one this step asks for.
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
            // The exception was kept in the promise; it is rethrown only to get at its message,
            // and goes no further than the log.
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
    // Counted from the time of this frame, not from when the last wait was due: a routine due at
    // 1.00 but resumed at 1.02 that waits 0.5 s is next due at 1.52.
    r.due = time_.time_ + w.seconds;
    return true;
}

void World::purgeRoutines() {
    std::erase_if(routines_, [this](RoutineEntry& r) {
        bool drop = r.cancelled || !r.handle || r.handle.done();
        // A coroutine must be suspended when it is destroyed, so the running one keeps its handle
        // and its entry until a later purge.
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
            // The promise is marked as well as the entry, because resumeRoutine works on a copy of
            // the entry and can learn of a cancellation during the step only from the promise.
            if (r.handle) r.handle.promise().cancelled = true;
        }
}

// --- scheduling -----------------------------------------------------------------

void World::invoke(Component& c, std::string_view method, double delay) {
    // A negative delay counts as zero.
    delayed_.push_back({c.gameObject().handle(), &c, std::string(method), time_.time_ + std::max(0.0, delay),
                        time_.frame_, false});
}

bool World::isInvoking(const Component& c, std::string_view method) const {
    // An entry that has fired stays listed with an empty name until the pass ends, so a method
    // asking about itself gets false unless it was requested again.
    for (const auto& d : delayed_)
        if (d.component == &c && !d.destroyObject && d.method == method) return true;
    return false;
}

void World::cancelInvoke(const Component& c, std::string_view method) {
    // An empty method name matches all calls of this component.
    for (auto& d : delayed_)
        if (d.component == &c && !d.destroyObject && (method.empty() || d.method == method)) d.method.clear();
    std::erase_if(delayed_, [&](const DelayedCall& d) { return d.component == &c && !d.destroyObject && d.method.empty(); });
}

void World::startRoutine(Component& c, Routine r) {
    // From here the handle is ours: it must either enter routines_, where purgeRoutines destroys
    // it, or be destroyed before returning.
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
    // The first step runs at once, before startRoutine returns, up to the routine's first
    // suspension.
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
    // When called from inside another routine, the finished entry is left for the purge at the end
    // of runScheduler.
    if (!alive && !runningRoutine_) purgeRoutines();
}

void World::stopRoutines(const Component& c) {
    // Matches by component, so routines of other components on the same object go on. A routine
    // that stops itself still runs to its next suspension.
    for (auto& r : routines_)
        if (r.component == &c) {
            r.cancelled = true;
            if (r.handle) r.handle.promise().cancelled = true;
        }
    if (!runningRoutine_) purgeRoutines();
}

}  // namespace cb
