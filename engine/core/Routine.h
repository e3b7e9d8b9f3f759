#pragma once
// Timed routines: C++20 coroutines owned by the world's scheduler.
//
//   Routine HealthController::Gap() {
//       Constants::enemiesKilled += 1;
//       co_await seconds(1.0);   // game time: stands still while paused
//       co_await nextFrame();    // resumes in the next frame, paused or not
//   }
//   startRoutine(Gap());         // the first step runs at once
//
// A routine ends when its object is destroyed or deactivated; it is then
// dropped without being resumed, so code after a wait never sees a dead object.
#include <coroutine>
#include <exception>
#include <utility>

namespace cb {

class World;

struct RoutineWait {
    enum class Kind { None, Seconds, Frame } kind = Kind::None;
    double seconds = 0;
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        std::exception_ptr error;
        bool cancelled = false;  // its object went away: never resumed again
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    Handle release() { return std::exchange(h_, {}); }
    bool valid() const { return static_cast<bool>(h_); }

private:
    Handle h_{};
};

struct SecondsAwaiter {
    double duration;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = {RoutineWait::Kind::Seconds, duration};
    }
    void await_resume() const noexcept {}
};

struct FrameAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = {RoutineWait::Kind::Frame, 0}; }
    void await_resume() const noexcept {}
};

// Waits this many seconds of scaled game time.
inline SecondsAwaiter seconds(double s) { return {s}; }
// Waits until the next frame.
inline FrameAwaiter nextFrame() { return {}; }

}  // namespace cb
