// GCC 12 at -O2 warns falsely (-Wrestrict) inside std::string concatenation
// when it inlines the colour list field's show(); the code is fine.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
#include "engine/look/MeshRenderer.h"

#include "engine/core/Registry.h"

namespace cb {

void MeshRenderer::setColor(Color c) {
    if (materials.empty()) materials.push_back(c);
    else materials.front() = c;
}

void MeshRenderer::setAllColors(Color c) {
    for (Color& m : materials) m = c;
}

REGISTER_COMPONENT(MeshRenderer,
                   fields(&MeshRenderer::mesh, "mesh", &MeshRenderer::materials, "materials", &MeshRenderer::offset,
                          "offset", &MeshRenderer::castShadows, "castShadows", &MeshRenderer::billboard, "billboard",
                          &MeshRenderer::emissive, "emissive"));

}  // namespace cb
