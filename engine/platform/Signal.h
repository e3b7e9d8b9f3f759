#pragma once
// A list of listeners that a provider calls when something happens (an ad
// loaded, a reward was granted, a timer can be claimed).
//
// A listener may name an owner object: once that object is gone the listener
// is dropped unheard, so a component that subscribed never hears from a
// provider after its scene was left.
#include <cstddef>
#include <functional>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

namespace cb {

template <class... Args>
class Signal {
public:
    using Listener = std::function<void(Args...)>;

    // Returns an id for unsubscribe().
    int subscribe(Listener fn, Ref<GameObject> owner = {}) {
        entries_.push_back({++lastId_, std::move(fn), owner, owner.world() != nullptr});
        return lastId_;
    }
    void unsubscribe(int id) {
        std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    }
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

    // Calls the listeners in the order they subscribed. A listener added or
    // removed meanwhile takes effect from the next emit. Exceptions pass on.
    void emit(Args... args) {
        std::erase_if(entries_, [](const Entry& e) { return e.owned && !e.owner; });
        std::vector<Entry> now = entries_;
        for (auto& e : now)
            if (!e.owned || e.owner) e.fn(args...);
    }

private:
    struct Entry {
        int id;
        Listener fn;
        Ref<GameObject> owner;
        bool owned;
    };
    std::vector<Entry> entries_;
    int lastId_ = 0;
};

}  // namespace cb
