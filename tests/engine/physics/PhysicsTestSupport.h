// Small scene builders shared by the physics tests.
#pragma once
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Rigidbody.h"

namespace cb::test {

// One world step of exactly one fixed physics step.
inline constexpr double kStep = 0.02;

inline void steps(World& w, int n) {
    for (int i = 0; i < n; ++i) w.step(kStep);
}

inline GameObject& box(World& w, const std::string& name, Vec3 pos, Vec3 size, bool trigger = false,
                       GameObject* parent = nullptr) {
    GameObject& o = w.createObject(name, parent);
    if (parent) o.transform().setLocalPosition(pos);
    else o.transform().setPosition(pos);
    auto& c = o.addComponent<BoxCollider>();
    c.setSize(size);
    c.setTrigger(trigger);
    return o;
}

// A 40 x 40 m slab whose top is at y = 0.
inline GameObject& ground(World& w) { return box(w, "ground", {0, -0.5f, 0}, {40, 1, 40}); }

// A capsule figure standing with its feet at pos: the usual character rig of a
// body on the root and a capsule around it.
inline GameObject& figure(World& w, const std::string& name, Vec3 feet, bool freeze = true, float radius = 0.4f,
                          float height = 1.8f) {
    GameObject& o = w.createObject(name);
    o.transform().setPosition(feet);
    auto& rb = o.addComponent<Rigidbody>();
    rb.freezeRotation = freeze;
    rb.mass = 70;
    auto& cap = o.addComponent<CapsuleCollider>();
    cap.setRadius(radius);
    cap.setHeight(height);
    cap.setCenter({0, height / 2, 0});
    return o;
}

inline bool near(Vec3 a, Vec3 b, float tol = 1e-3f) { return distance(a, b) <= tol; }

// Writes every contact callback it gets as "self<phase>other", phase one of
// + (enter), = (stay), - (exit).
class ContactLog : public Component {
public:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    static std::vector<std::string> take() { return std::exchange(lines(), {}); }
    void onContactEnter(GameObject& other) override { write('+', other); }
    void onContactStay(GameObject& other) override { write('=', other); }
    void onContactExit(GameObject& other) override { write('-', other); }

private:
    void write(char phase, GameObject& other) { lines().push_back(gameObject().name() + phase + other.name()); }
};

}  // namespace cb::test
