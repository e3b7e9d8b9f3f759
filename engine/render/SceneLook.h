#pragma once
// What a scene object looks like: the draw data that game code and scene files
// set (primitive shapes with material colours, cameras, lights, the sky). It is
// GL-free, so headless runs keep the same state a window would draw.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"

namespace cb {

// A primitive mesh with one colour per material slot. Meshes are unit shapes
// centred on the object, sized by the object's scale: "box" (1×1×1), "sphere"
// (diameter 1), "capsule" (diameter 1, height 2, along y), "cylinder"
// (diameter 1, height 2), "plane" (10×10 on xz, facing up), "quad" (1×1 on xy),
// "disc" (diameter 1 on xz, facing up: decals such as cracks or glow rings).
// Colours with alpha below 1 are drawn blended, after the solid objects.
class MeshRenderer : public Component {
public:
    std::string mesh = "box";
    std::vector<Color> materials{Color{0.8f, 0.8f, 0.8f, 1}};
    Vec3 offset{};                 // local offset of the mesh from the object
    bool castShadows = true;
    bool billboard = false;        // turns to face the camera (overhead bars)
    bool emissive = false;         // unlit: keeps its colour in shade (fire, glows, markers)

    Color color() const { return materials.empty() ? Color{} : materials.front(); }
    void setColor(Color c);        // the first material
    void setAllColors(Color c);
};

class Camera : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearPlane = 0.3f;
    float farPlane = 1000;
    int depth = 0;           // the highest enabled camera draws

    // The enabled camera on an object tagged "MainCamera", if any.
    static Camera* main(World& world);
};

class Light : public Component {
public:
    Color color{1, 0.96f, 0.9f, 1};
    float intensity = 1;
    float ambient = 0.35f;  // share of light that reaches faces turned away
    // Shadows are cast along the light onto the ground plane at this height;
    // roads and pavements should sit at or just below it.
    float shadowHeight = 0.05f;
    float shadowStrength = 0.45f;  // 0 = no shadows, 1 = black
    float shadowDistance = 90;     // casters farther from the camera cast none
};

// A sky: a vertical gradient. The scene's current sky is kept by RenderSettings.
class Sky : public Component {
public:
    Color top{0.25f, 0.45f, 0.85f, 1};
    Color horizon{0.75f, 0.85f, 0.95f, 1};
    Color bottom{0.45f, 0.45f, 0.45f, 1};
    bool isDefault = false;  // the sky the scene starts with
    // Distance at which objects have faded into the horizon colour; 0 = clear air.
    float fogDistance = 300;
};

// Per-world drawing settings that game code changes at run time.
class RenderSettings : public System {
public:
    explicit RenderSettings(World& world) : world_(world) {}
    int order() const override { return 100; }
    void sceneUnloaded() override { sky_ = {}; }

    // The scene's sky: the one set last, else the first enabled default sky.
    Sky* sky() const;
    void setSky(Sky* sky);
    static RenderSettings& of(World& world) { return world.systemOrAdd<RenderSettings>(); }

private:
    World& world_;
    Ref<Sky> sky_;
};

}  // namespace cb
