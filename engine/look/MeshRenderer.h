#pragma once
// A scene object's visible shape: one primitive mesh with a colour per
// material slot. Plain data that game code and scene files set; the renderer
// reads it, so a headless run keeps the same look a window would draw.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace cb {

// Meshes are unit shapes centred on the object, sized by the object's scale:
// "box" (1×1×1), "sphere" (diameter 1), "capsule" (diameter 1, height 2,
// along y), "cylinder" (diameter 1, height 2), "plane" (10×10 on xz, facing
// up), "quad" (1×1 on xy), "disc" (diameter 1 on xz, facing up: decals such
// as cracks or glow rings). Colours with alpha below 1 are drawn blended,
// after the solid objects.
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

}  // namespace cb
