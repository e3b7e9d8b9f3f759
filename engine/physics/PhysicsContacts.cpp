// Contacts and triggers: which pairs reach the narrow phase, the exact
// overlap test that trigger pairs get instead of Bullet's contact points,
// reading touching pairs after a step, and turning their changes into Enter,
// Stay and Exit reports delivered to the game in a fixed order.
#include <algorithm>
#include <utility>

#include "engine/physics/Overlap.h"
#include "engine/physics/PhysicsInternal.h"

namespace cb {

using namespace physics_detail;

namespace {

// Solid shapes resting on each other hover around zero distance; within this
// gap they still count as touching, so a resting body does not flicker
// between exit and entry. Triggers count only real overlap.
constexpr float kSolidTouch = 0.01f;

BodyRecord* ownerBody(const btCollisionObject* o) {
    if (o->getUserIndex() == kOwnerBody) return static_cast<BodyRecord*>(o->getUserPointer());
    if (o->getUserIndex() == kOwnerShape) return static_cast<ColliderRecord*>(o->getUserPointer())->body;
    return nullptr;
}

const GameObject* ownerObject(const btCollisionObject* o) {
    if (o->getUserIndex() == kOwnerBody) return static_cast<BodyRecord*>(o->getUserPointer())->object;
    if (o->getUserIndex() == kOwnerShape) return static_cast<ColliderRecord*>(o->getUserPointer())->object;
    return nullptr;
}

bool isAncestorOrSelf(const GameObject* a, const GameObject* b) {
    for (const GameObject* p = b; p; p = p->parent())
        if (p == a) return true;
    return false;
}

}  // namespace

namespace physics_detail {

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
    auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    BodyRecord* ba = ownerBody(a);
    BodyRecord* bb = ownerBody(b);
    if (ba || bb) return ba != bb;
    const GameObject* oa = ownerObject(a);
    const GameObject* ob = ownerObject(b);
    return !(isAncestorOrSelf(oa, ob) || isAncestorOrSelf(ob, oa));
}

bool onContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                    const btCollisionObjectWrapper* w1, int, int index1) {
    auto* a = static_cast<ColliderRecord*>(w0->getCollisionShape()->getUserPointer());
    auto* b = static_cast<ColliderRecord*>(w1->getCollisionShape()->getUserPointer());
    if (!a) a = leafRecord(w0->getCollisionObject(), index0);
    if (!b) b = leafRecord(w1->getCollisionObject(), index1);
    if (a && b) cp.m_combinedFriction = a->friction * b->friction;
    return true;
}

}  // namespace physics_detail

bool PhysicsSystem::Impl::pairLess(const Pair& x, const Pair& y) {
    return x.serialA != y.serialA ? x.serialA < y.serialA : x.serialB < y.serialB;
}
bool PhysicsSystem::Impl::pairSame(const Pair& x, const Pair& y) { return x.a == y.a && x.b == y.b; }
bool PhysicsSystem::Impl::contactLess(const Contact& x, const Contact& y) {
    return x.self != y.self ? x.self < y.self : x.other < y.other;
}

ColliderRecord* PhysicsSystem::Impl::triggerRecord(const btCollisionObject* o) {
    if (o->getUserIndex() != kOwnerShape) return nullptr;
    auto* r = static_cast<ColliderRecord*>(o->getUserPointer());
    return r->trigger ? r : nullptr;
}

void PhysicsSystem::Impl::nearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    const btCollisionObject* other = o1;
    ColliderRecord* t = triggerRecord(o0);
    if (!t) {
        t = triggerRecord(o1);
        other = o0;
    }
    if (!t) {
        btCollisionDispatcher::defaultNearCallback(pair, d, info);
        return;
    }
    testTrigger(*t, *other, static_cast<Dispatcher&>(d).triggerHits);
}

// The shapes of `other` (one, or a body's compound) that overlap trigger t.
void PhysicsSystem::Impl::testTrigger(ColliderRecord& t, const btCollisionObject& other, std::vector<Pair>& hits) {
    const btTransform& at = t.standalone->getWorldTransform();
    btVector3 lo, hi;
    t.btShape->getAabb(at, lo, hi);
    auto test = [&](const btCollisionShape& s, const btTransform& st) {
        auto* r = static_cast<ColliderRecord*>(s.getUserPointer());
        if (!r || r == &t) return;
        btVector3 slo, shi;
        s.getAabb(st, slo, shi);
        if (!TestAabbAgainstAabb2(lo, hi, slo, shi) || !shapesOverlap(*t.btShape, at, s, st)) return;
        hits.push_back(t.serial < r->serial ? Pair::of(&t, r) : Pair::of(r, &t));
    };
    const btCollisionShape* s = other.getCollisionShape();
    if (!s->isCompound()) {
        test(*s, other.getWorldTransform());
        return;
    }
    auto* compound = static_cast<const btCompoundShape*>(s);
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
        test(*compound->getChildShape(i), other.getWorldTransform() * compound->getChildTransform(i));
}

void PhysicsSystem::Impl::scanContacts() {
    found.clear();
    int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        int n = m->getNumContacts();
        if (n == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        bool oneShapeEach = !o0->getCollisionShape()->isCompound() && !o1->getCollisionShape()->isCompound();
        // A manifold's points mostly name one pair over and over (a box on
        // the ground touches it at up to four): each run of them is listed
        // once, so that points coming and going leave the list as it was.
        const std::size_t first = found.size();
        for (int j = 0; j < n; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            ColliderRecord* a = leafRecord(o0, pt.m_index0);
            ColliderRecord* b = leafRecord(o1, pt.m_index1);
            if (!a || !b || a == b) continue;
            if (pt.getDistance() > kSolidTouch) continue;
            if (b->serial < a->serial) std::swap(a, b);
            if (found.size() > first && found.back().a == a && found.back().b == b) continue;
            found.push_back(Pair::of(a, b));
            if (oneShapeEach) break;
        }
    }
    found.insert(found.end(), dispatcher.triggerHits.begin(), dispatcher.triggerHits.end());
    gone.clear();
    fresh.clear();
    if (lastFoundValid && found == lastFound) {
        updateContacts(gone, fresh, true);
        return;
    }
    lastFound = found;
    lastFoundValid = true;
    // Through lambdas, so that the sort inlines the comparisons (through a
    // function pointer it cost as much as the rest of the scan).
    std::sort(found.begin(), found.end(), [](const Pair& x, const Pair& y) { return pairLess(x, y); });
    found.erase(std::unique(found.begin(), found.end(), [](const Pair& x, const Pair& y) { return pairSame(x, y); }),
                found.end());
    // What changed since the last step.
    std::size_t i = 0, j = 0;
    while (i < pairs.size() || j < found.size()) {
        if (j == found.size() || (i < pairs.size() && pairLess(pairs[i], found[j]))) gone.push_back(pairs[i++]);
        else if (i == pairs.size() || pairLess(found[j], pairs[i])) fresh.push_back(found[j++]);
        else ++i, ++j;
    }
    pairs.swap(found);
    updateContacts(gone, fresh, true);
}

// The contacts one pair of shapes makes, on both sides: the shape's
// object and, when the shape is part of a body on another object, that
// body's object.
template <class F>
void PhysicsSystem::Impl::forEachContact(const Pair& p, F&& f) {
    auto side = [&](const ColliderRecord& from, const ColliderRecord& to) {
        if (from.objectSerial != to.objectSerial) f(from.objectSerial, from.handle, to);
        if (from.body && from.body->object != from.object && from.body->objectSerial != to.objectSerial)
            f(from.body->objectSerial, from.body->handle, to);
    };
    side(*p.a, *p.b);
    side(*p.b, *p.a);
}

// Brings `contacts` up to date with pairs that stopped and started
// touching. After a step, queues Enter and Stay in order, then Exit;
// after a shape was taken away, only the exits.
void PhysicsSystem::Impl::updateContacts(const std::vector<Pair>& stopped, const std::vector<Pair>& started,
                                         bool afterStep) {
    bool anyEnded = false;
    for (const Pair& p : stopped)
        forEachContact(p, [&](std::uint64_t self, ObjectHandle, const ColliderRecord& to) {
            if (Contact* c = findContact(self, to.objectSerial)) anyEnded |= --c->pairs == 0;
        });
    newContacts.clear();
    for (const Pair& p : started)
        forEachContact(p, [&](std::uint64_t self, ObjectHandle h, const ColliderRecord& to) {
            if (Contact* c = findContact(self, to.objectSerial)) c->pairs += 1;
            else newContacts.push_back({self, to.objectSerial, h, to.handle, 1, false});
        });
    exits.clear();
    if (anyEnded || !newContacts.empty()) {
        std::sort(newContacts.begin(), newContacts.end(),
                  [](const Contact& x, const Contact& y) { return contactLess(x, y); });
        nextContacts.clear();
        nextContacts.reserve(contacts.size() + newContacts.size());
        std::size_t n = 0;
        auto takeNew = [&] {
            Contact c = newContacts[n++];
            while (n < newContacts.size() && !contactLess(c, newContacts[n])) c.pairs += newContacts[n++].pairs;
            nextContacts.push_back(c);
        };
        for (const Contact& c : contacts) {
            while (n < newContacts.size() && contactLess(newContacts[n], c)) takeNew();
            if (c.pairs > 0) nextContacts.push_back(c);
            else if (c.announced) exits.push_back(exitOf(c));
        }
        while (n < newContacts.size()) takeNew();
        contacts.swap(nextContacts);
        contactsVersion += 1;
    }
    if (afterStep) {
        queue.reserve(queue.size() + contacts.size() + exits.size());
        for (std::size_t k = 0; k < contacts.size(); ++k) {
            const Contact& c = contacts[k];
            queue.push_back({c.announced ? World::ContactPhase::Stay : World::ContactPhase::Enter, c.self, c.other,
                             c.selfHandle, c.otherHandle, k, contactsVersion});
        }
    }
    queue.insert(queue.end(), exits.begin(), exits.end());
}

PhysicsSystem::Impl::Event PhysicsSystem::Impl::exitOf(const Contact& c) {
    return {World::ContactPhase::Exit, c.self, c.other, c.selfHandle, c.otherHandle, 0, 0};
}

void PhysicsSystem::Impl::dropPairsOf(const ColliderRecord& r) {
    lastFoundValid = false;
    gone.clear();
    std::erase_if(pairs, [&](const Pair& p) {
        if (p.a != &r && p.b != &r) return false;
        gone.push_back(p);
        return true;
    });
    if (!gone.empty()) updateContacts(gone, {}, false);
}

PhysicsSystem::Impl::Contact* PhysicsSystem::Impl::findContact(std::uint64_t self, std::uint64_t other) {
    Contact key{self, other, {}, {}, 0, false};
    auto it = std::lower_bound(contacts.begin(), contacts.end(), key,
                               [](const Contact& x, const Contact& y) { return contactLess(x, y); });
    return it != contacts.end() && it->self == self && it->other == other ? &*it : nullptr;
}

// Calls the game. Callbacks may switch shapes off and so queue more exits:
// those are delivered in this same loop, after the ones already queued.
void PhysicsSystem::Impl::deliver() {
    if (delivering) return;
    delivering = true;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        Event e = queue[i];
        GameObject* selfObject = world.resolve(e.selfHandle);
        // Most objects in a contact have no component that hears it go on or
        // end: then there is nothing to do. An Enter still marks its contact.
        if (selfObject && e.phase != World::ContactPhase::Enter &&
            !(selfObject->callbacksEverAttached() &
              (e.phase == World::ContactPhase::Stay ? kCallbackContactStay : kCallbackContactExit)))
            continue;
        GameObject* otherObject = world.resolve(e.otherHandle);
        if (!selfObject || !otherObject) continue;
        if (e.phase != World::ContactPhase::Exit) {
            Contact* c = e.version == contactsVersion ? &contacts[e.index] : findContact(e.self, e.other);
            if (!c) continue;  // taken away by an earlier callback
            if (e.phase == World::ContactPhase::Enter) c->announced = true;
        }
        world.sendContact(*selfObject, *otherObject, e.phase);
    }
    queue.clear();
    delivering = false;
}

}  // namespace cb
