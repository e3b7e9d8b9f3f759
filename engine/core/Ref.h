#pragma once
// Handles to scene objects and components. A handle reads as empty once its
// object has been destroyed, so a component may keep one across frames
// ("empty or destroyed" is one test: `if (!ref)`). Using an empty handle with
// -> throws MissingReference, which the engine catches at the callback that
// made the call: that callback ends and an error goes to the log.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace cb {

class World;
class GameObject;

struct ObjectHandle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  // 0 never names a live object
    constexpr bool operator==(const ObjectHandle&) const = default;
};

class MissingReference : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool worldIsAlive(const World* world, ObjectHandle h);

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(World* world, ObjectHandle handle, T* target) : world_(world), handle_(handle), target_(target) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& o) : world_(o.world()), handle_(o.handle()), target_(o.rawUnchecked()) {}

    bool alive() const { return target_ && worldIsAlive(world_, handle_); }
    explicit operator bool() const { return alive(); }
    T* get() const { return alive() ? target_ : nullptr; }
    T* operator->() const {
        if (!alive()) throw MissingReference(std::string("missing reference to ") + typeName());
        return target_;
    }
    T& operator*() const { return *operator->(); }
    bool operator==(const Ref& o) const { return handle_ == o.handle_ && target_ == o.target_; }
    bool operator==(std::nullptr_t) const { return !alive(); }
    void reset() { *this = Ref(); }

    World* world() const { return world_; }
    ObjectHandle handle() const { return handle_; }
    T* rawUnchecked() const { return target_; }

private:
    static const char* typeName() { return "an object"; }
    World* world_ = nullptr;
    ObjectHandle handle_{};
    T* target_ = nullptr;
};

}  // namespace cb
