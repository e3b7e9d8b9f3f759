#pragma once
// A small level-like scene built in code for the renderer's tests, pictures
// and benchmark: a ground, a street grid with pavements and markings, a city
// of box buildings with roofs, trees, articulated figures, cars, a camera
// behind the hero, a sun and a sky — and, when the UI module is built, a HUD
// (health bar, coins, timer, joystick and combat buttons).
#include <vector>

#include "engine/core/World.h"

namespace cb::demo {

struct CitySceneOptions {
    int blocks = 8;        // blocks per side; 2×2 buildings each (8: 256 buildings)
    int figures = 4;       // opponents around the hero
    int cars = 3;          // parked and driving cars
    bool trees = true;
    bool hud = true;
    unsigned seed = 7;
};

struct CityScene {
    GameObject* hero = nullptr;
    GameObject* heroTorso = nullptr;
    GameObject* camera = nullptr;
    GameObject* light = nullptr;
    GameObject* sky = nullptr;
    GameObject* healthFill = nullptr;  // HUD: the health bar's fill image (null without UI)
    std::vector<GameObject*> figures;
    std::vector<GameObject*> cars;
    int buildings = 0;
};

// Colours the pictures are checked for.
inline constexpr Color kHeroShirt{0.10f, 0.35f, 0.95f, 1};
inline constexpr Color kHealthRed{0.90f, 0.12f, 0.10f, 1};

// An articulated figure standing at `at`: torso, hips, head, and arms and
// legs hung from shoulder and hip joints (children with their own meshes).
GameObject& addFigure(World& world, Vec3 at, float yawDegrees, Color shirt, Color trousers, Color skin,
                      GameObject* parent = nullptr);
GameObject& addCar(World& world, Vec3 at, float yawDegrees, Color paint);

CityScene buildCityScene(World& world, const CitySceneOptions& options = {});

}  // namespace cb::demo
