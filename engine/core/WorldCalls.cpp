// Calls into components from outside their own callbacks: methods called by
// name (bindings, scripts), contact callbacks, and the log line for a callback
// that threw.
#include "engine/core/World.h"

namespace cb {

// --- by-name calls -------------------------------------------------------------------

bool World::call(GameObject& object, std::string_view component, std::string_view method, const CallArg& arg,
                 std::string* error) {
    Component* c = object.getComponent(component);
    // Writes the reason only if the caller passed an error pointer, and returns false so that a
    // failed check can return it directly.
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (!c) return fail("\"" + object.path() + "\" has no component " + std::string(component));
    const MethodInfo* m = c->info() ? c->info()->method(method) : nullptr;
    if (!m) return fail(std::string(component) + " has no method \"" + std::string(method) + "\" callable by name");
    // The name comes from the method's own record because a string_view such as `method` need not
    // end in a null character. The true below means the method was found and called, not that it
    // succeeded.
    guarded(c, m->name.c_str(), [&] { m->call(*c, arg); });
    return true;
}

int World::callOnAll(GameObject& object, std::string_view method) {
    int count = 0;
    // Goes by index and rereads the size on each turn, since a called method may add components to
    // this object.
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
        Component* c = object.components_[i].get();
        // Disabled components are neither called nor counted, whereas declaresMethod looks at them
        // too: it can return true where this returns 0.
        if (!c->enabled_ || !c->info()) continue;
        if (const MethodInfo* m = c->info()->method(method)) {
            ++count;
            guarded(c, m->name.c_str(), [&] { m->call(*c, CallArg{}); });
        }
    }
    return count;
}

bool World::declaresMethod(const GameObject& object, std::string_view method) const {
    for (const auto& c : object.components_)
        if (c->info() && c->info()->method(method)) return true;
    return false;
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
    // An object that has gone inactive still gets its Exit, so that a contact it saw begin can
    // also end. Enter and Stay need an active object.
    if (!self.activeInHierarchy_ && phase != ContactPhase::Exit) return;
    if (self.dead_) return;
    // Both tables are indexed by the phase's number, so their order must stay that of
    // ContactPhase.
    static const char* names[] = {"onContactEnter", "onContactStay", "onContactExit"};
    static const unsigned wants[] = {kCallbackContactEnter, kCallbackContactStay, kCallbackContactExit};
    const unsigned want = wants[static_cast<int>(phase)];
    for (std::size_t i = 0; i < self.components_.size(); ++i) {
        Component* c = self.components_[i].get();
        if (!(c->callbacks_ & want)) continue;  // it would do nothing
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
    // A null component stands for a fault outside any component, and the line then starts with
    // "engine".
    std::string who = c ? std::string(c->typeName()) + " on \"" + c->gameObject().path() + "\"" : "engine";
    log_.error(who + ", " + what + ": " + message);
}

}  // namespace cb
