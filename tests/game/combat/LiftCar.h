// A liftable car built in code the way its spawn template builds it: the root
// box the lift detector sees and a dynamic body (no gravity, so it stays where
// a test puts it), child 0 the body mesh, child 1 the shell with its own box
// and mesh, the flames, the explosion volume and the explosion sound.
#pragma once
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/look/MeshRenderer.h"
#include "game/combat/KillEverything.h"
#include "game/combat/ThrowingCarModule.h"

namespace lift {

inline const cb::Color kBlack{0, 0, 0, 1};
inline const cb::Color kRed{0.8f, 0.1f, 0.1f, 1};
inline const cb::Color kGlass{0.2f, 0.3f, 0.4f, 1};

struct LiftCar {
    cb::GameObject* root = nullptr;
    ThrowingCarModule* module = nullptr;
    cb::GameObject* fire = nullptr;
    cb::GameObject* killer = nullptr;
    cb::GameObject* explosion = nullptr;

    cb::BoxCollider& rootBox() const { return *root->getComponent<cb::BoxCollider>(); }
    cb::BoxCollider& killerBox() const { return *killer->getComponent<cb::BoxCollider>(); }
    std::vector<cb::Color> colors(std::size_t child) const {
        return root->child(child)->getComponent<cb::MeshRenderer>()->materials;
    }
};

inline LiftCar makeLiftCar(cb::World& world, const std::string& name, cb::Vec3 at) {
    LiftCar car;
    cb::GameObject& root = world.createObject(name);
    root.setTag("LiftCar");
    root.transform().setPosition(at);
    auto& box = root.addComponent<cb::BoxCollider>();
    box.setCenter({0, 0.7f, 0});
    box.setSize({2, 1.4f, 4});
    auto& rb = root.addComponent<cb::Rigidbody>();
    rb.mass = 800;
    rb.useGravity = false;
    world.createObject("Body", &root).addComponent<cb::MeshRenderer>().materials = {kRed, kGlass};
    cb::GameObject& shell = world.createObject("Shell", &root);
    auto& shellBox = shell.addComponent<cb::BoxCollider>();
    shellBox.setCenter({0, 0.7f, 0});
    shellBox.setSize({1.8f, 1.2f, 3.8f});
    shell.addComponent<cb::MeshRenderer>().materials = {kRed, kGlass};
    cb::GameObject& fire = world.createObject("Fire", &root);
    fire.setActive(false);
    cb::GameObject& killer = world.createObject("enemyKiller", &root);
    auto& blast = killer.addComponent<cb::BoxCollider>();
    blast.setTrigger(true);
    blast.setCenter({0, 0.7f, 0});
    blast.setSize({6, 3, 8});
    blast.setEnabled(false);
    killer.addComponent<KillEverything>();
    cb::GameObject& boom = world.createObject("Explosion", &root);
    boom.addComponent<cb::AudioSource>().setClip("explosion");
    auto& module = root.addComponent<ThrowingCarModule>();
    module.Fire = fire.ref();
    module.enemyKiller = killer.ref();
    module.explosion = boom.componentRef<cb::AudioSource>();
    car.root = &root;
    car.module = &module;
    car.fire = &fire;
    car.killer = &killer;
    car.explosion = &boom;
    return car;
}

}  // namespace lift
