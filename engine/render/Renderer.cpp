#include "engine/render/Renderer.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <string_view>

#include "engine/core/World.h"
#include "engine/render/Font.h"
#include "engine/render/GlApi.h"
#include "engine/render/UiPainter.h"

namespace cb {

namespace {

// Per-instance attributes follow MeshInstance: a mat4 in four columns, the
// colour, then (emissive, -, -, -).
// Lighting is worked out per vertex: faces of the primitives are flat or
// gently curved, and a software rasterizer pays for every fragment
// instruction and every interpolated value. Two-sided meshes (quads) are
// built with TWO_SIDED and carry the lit colour of the back as well. Fog
// follows the view depth, which interpolates exactly. Opaque meshes need no
// alpha, so the fog rides in the colour's fourth channel and each fragment
// interpolates one value fewer; meshes seen through (BLENDED) keep both.
// Meshes of flat faces (FLAT) light all three corners of a triangle alike,
// so their colours are taken from one corner and only the fog interpolates.
// The fragment programs read no uniforms: llvmpipe fetches each uniform
// component a fragment program reads, every eight pixels, lane by lane with
// a bounds check, up to twenty instructions a component; a flat value the
// vertex stage hands over costs nothing per pixel. So the fog colour (and
// the sky's colours) travel as flat outputs.
const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iParams;
uniform mat4 uViewProjection;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform float uAmbient;
uniform float uFogDistance;
uniform vec3 uFogColor;
flat out vec3 vFogColor;
#ifdef FLAT
flat out vec3 vColor;
#else
out vec4 vColor;
#endif
#if defined(FLAT) || defined(BLENDED)
out float vFog;
#endif
#ifdef TWO_SIDED
FACE out vec3 vBack;
#endif
vec3 shade(vec3 n) {
    float diffuse = max(dot(n, -uLightDirection), 0.0);
    // Faces turned up catch a little more of the sky than walls do.
    float skyLight = 0.85 + 0.15 * n.y;
    vec3 lit = iColor.rgb * uLightColor * (uAmbient * skyLight + (1.0 - uAmbient) * diffuse);
    return mix(lit, iColor.rgb, iParams.x);
}
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    // Rotation times per-axis scale: the inverse transpose divides by scale
    // where the model multiplies by it.
    vec3 s2 = max(vec3(dot(iModel0.xyz, iModel0.xyz), dot(iModel1.xyz, iModel1.xyz), dot(iModel2.xyz, iModel2.xyz)), vec3(1e-8));
    vec3 n = normalize(mat3(model) * (aNormal / s2));
#ifdef TWO_SIDED
    vBack = shade(-n);
#endif
    gl_Position = uViewProjection * world;
    vFogColor = uFogColor;
    float fog = uFogDistance > 0.0 ? gl_Position.w / uFogDistance : 0.0;
#if defined(FLAT)
    vColor = shade(n);
    vFog = fog;
#elif defined(BLENDED)
    vColor = vec4(shade(n), iColor.a);
    vFog = fog;
#else
    vColor = vec4(shade(n), fog);
#endif
}
)";

const char* kMeshFragment = R"(
#ifdef FLAT
flat in vec3 vColor;
#else
in vec4 vColor;
#endif
#if defined(FLAT) || defined(BLENDED)
in float vFog;
#endif
#ifdef TWO_SIDED
FACE in vec3 vBack;
#endif
flat in vec3 vFogColor;
layout(location = 0) out vec4 oColor;
void main() {
#ifdef TWO_SIDED
    vec3 rgb = gl_FrontFacing ? vColor.rgb : vBack;
#else
    vec3 rgb = vColor.rgb;
#endif
#if defined(FLAT)
    float f = min(vFog, 1.0), alpha = 1.0;
#elif defined(BLENDED)
    float f = min(vFog, 1.0), alpha = vColor.a;
#else
    float f = min(vColor.a, 1.0), alpha = 1.0;
#endif
    oColor = vec4(mix(rgb, vFogColor, f * f), alpha);
}
)";

// Casters flattened onto the ground plane along the light; the stencil keeps
// overlapping shadows from darkening twice.
const char* kShadowVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
uniform mat4 uViewProjection;
uniform vec3 uShadowDirection;
uniform float uShadowHeight;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec3 w = (model * vec4(aPosition, 1.0)).xyz;
    float above = max(w.y - uShadowHeight, 0.0);
    w -= uShadowDirection * (above / uShadowDirection.y);
    w.y = uShadowHeight;
    gl_Position = uViewProjection * vec4(w, 1.0);
}
)";

const char* kShadowFragment = R"(
uniform float uStrength;
layout(location = 0) out vec4 oColor;
void main() { oColor = vec4(0.02, 0.03, 0.06, uStrength); }
)";

// Rectangles at the far plane over the parts of the screen nothing opaque
// covers whole (SceneFrame::sky), in normalised device coordinates. The view
// ray is linear across the screen, so it interpolates exactly and each pixel
// takes its colour from its own ray's height above the horizon. A software
// rasteriser pays far more for many small triangles' edges than for this
// arithmetic, and for every pixel a triangle spans, even where the depth test
// throws it away.
const char* kSkyVertex = R"(
layout(location = 0) in vec2 aPosition;
uniform vec3 uForward;
uniform vec3 uRight;  // scaled by the half-width of the view at distance 1
uniform vec3 uUp;     // scaled by the half-height
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBottom;
out vec3 vRay;
flat out vec3 vTop;
flat out vec3 vHorizon;
flat out vec3 vBottom;
void main() {
    vTop = uTop;
    vHorizon = uHorizon;
    vBottom = uBottom;
    vec2 p = aPosition;
    vRay = uForward + uRight * p.x + uUp * p.y;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(
in vec3 vRay;
flat in vec3 vTop;
flat in vec3 vHorizon;
flat in vec3 vBottom;
layout(location = 0) out vec4 oColor;
void main() {
    float e = vRay.y * inversesqrt(dot(vRay, vRay));
    vec3 above = mix(vHorizon, vTop, pow(clamp(e, 0.0, 1.0), 0.55));
    vec3 below = mix(vHorizon, vBottom, clamp(-e * 6.0, 0.0, 1.0));
    oColor = vec4(e >= 0.0 ? above : below, 1.0);
}
)";

const char* kUiVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
flat out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPosition.x / uScreen.x * 2.0 - 1.0, 1.0 - aPosition.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// Text samples the glyph atlas; shapes are plain colour and skip the
// texture fetch (drawn as separate runs of the same vertex list). Every
// triangle the canvas makes has one colour at its three corners, so the
// colour is taken flat from one of them: a software rasteriser then neither
// interpolates it nor converts it per pixel, only once per triangle.
const char* kUiTextFragment = R"(
in vec2 vUv;
flat in vec4 vColor;
uniform sampler2D uAtlas;
layout(location = 0) out vec4 oColor;
void main() { oColor = vec4(vColor.rgb, vColor.a * texture(uAtlas, vUv).r); }
)";

const char* kUiShapeFragment = R"(
in vec2 vUv;
flat in vec4 vColor;
layout(location = 0) out vec4 oColor;
void main() { oColor = vColor; }
)";

struct MeshRange {
    std::size_t indexOffset = 0;  // bytes
    GLsizei indexCount = 0;
};

struct Program {
    GLuint id = 0;
    GLint uniform(const char* name) const { return glGetUniformLocation(id, name); }
};

constexpr GLsizei kInstanceStride = sizeof(MeshInstance);

// The mesh program's variants: "FLAT", "BLENDED", "TWO_SIDED" switched on.
std::string meshSource(const char* source, std::initializer_list<const char*> defines) {
    std::string out;
    bool flat = false;
    for (const char* d : defines) {
        out += std::string("#define ") + d + " 1\n";
        flat = flat || std::string_view(d) == "FLAT";
    }
    return out + (flat ? "#define FACE flat\n" : "#define FACE\n") + source;
}
const std::string kMeshSmoothVertex = meshSource(kMeshVertex, {}), kMeshSmoothFragment = meshSource(kMeshFragment, {});
const std::string kFlatVertex = meshSource(kMeshVertex, {"FLAT"}), kFlatFragment = meshSource(kMeshFragment, {"FLAT"});
const std::string kTwoSidedVertex = meshSource(kMeshVertex, {"FLAT", "TWO_SIDED"}),
                  kTwoSidedFragment = meshSource(kMeshFragment, {"FLAT", "TWO_SIDED"});
const std::string kBlendedVertex = meshSource(kMeshVertex, {"BLENDED"}),
                  kBlendedFragment = meshSource(kMeshFragment, {"BLENDED"});
const std::string kBlendedTwoSidedVertex = meshSource(kMeshVertex, {"BLENDED", "TWO_SIDED"}),
                  kBlendedTwoSidedFragment = meshSource(kMeshFragment, {"BLENDED", "TWO_SIDED"});

struct ProgramSource {
    const char* name;
    const char* vertex;
    const char* fragment;
};
// In the order of the Program members they build (see buildPrograms).
const ProgramSource kPrograms[] = {
    {"mesh", kMeshSmoothVertex.c_str(), kMeshSmoothFragment.c_str()},
    {"flat mesh", kFlatVertex.c_str(), kFlatFragment.c_str()},
    {"two-sided mesh", kTwoSidedVertex.c_str(), kTwoSidedFragment.c_str()},
    {"blended mesh", kBlendedVertex.c_str(), kBlendedFragment.c_str()},
    {"blended two-sided mesh", kBlendedTwoSidedVertex.c_str(), kBlendedTwoSidedFragment.c_str()},
    {"shadow", kShadowVertex, kShadowFragment},
    {"sky", kSkyVertex, kSkyFragment},
    {"ui text", kUiVertex, kUiTextFragment},
    {"ui shape", kUiVertex, kUiShapeFragment},
};

// Builds every program into `out` (as many as kPrograms) whose entry in
// `which` is true (all when null); on failure deletes what this call built and
// says which one failed.
bool buildPrograms(Program* const* out, bool es, std::string& error, const bool* which = nullptr) {
    for (std::size_t i = 0; i < std::size(kPrograms); ++i) {
        if (which && !which[i]) continue;
        out[i]->id = gl::buildProgram(kPrograms[i].name, kPrograms[i].vertex, kPrograms[i].fragment, error, es);
        if (!out[i]->id) {
            for (std::size_t j = 0; j < i; ++j)
                if (!which || which[j]) glDeleteProgram(out[j]->id), out[j]->id = 0;
            return false;
        }
    }
    return true;
}

// The programs a first frame may do without: the set-up leaves them for the
// first frame that draws with them or for the frames after the first
// (Renderer::prepare), so the first picture comes sooner. Past the first
// program built, which carries the compiler's own start, one costs about
// half a millisecond on a software renderer.
constexpr bool kBuiltLater[std::size(kPrograms)] = {false, false, true, true, true, false, false, false, false};

}  // namespace

// The groups of instances a frame streams: solid, shadows, blended, then the
// shadows of up to four bands of the picture.
constexpr int kGroups = 7;

struct Renderer::Impl {
    Program mesh, meshFlat, meshTwoSided, meshBlended, meshBlendedTwoSided, shadow, sky, uiText, uiShape;
    Program* programs[std::size(kPrograms)] = {&mesh,   &meshFlat, &meshTwoSided, &meshBlended, &meshBlendedTwoSided,
                                               &shadow, &sky,      &uiText,       &uiShape};
    bool laterFailed[std::size(kPrograms)] = {};
    GLuint meshVao = 0, meshVbo = 0, meshIbo = 0, instanceVbo = 0;
    GLuint skyVao = 0, skyVbo = 0;  // made at the first sky drawn
    std::vector<float> skyVertices;
    std::size_t skyCapacity = 0;
    GLuint uiVao = 0, uiVbo = 0, atlas = 0;
    MeshRange ranges[kMeshSlotCount];
    // The box's faces but those of each mask of faces left out, in the box
    // mesh's order, from the same vertices.
    MeshRange boxFaces[64];
    std::vector<MeshInstance> staging;
    std::size_t instanceCapacity = 0, uiCapacity = 0;

    SceneFrameBuilder builder;
    SceneFrame frame;
    Canvas canvas;
    Font font;
    RenderStats stats;
    bool ready = false;

    ~Impl() {
        if (!ready) return;
        for (Program* p : programs)
            if (p->id) glDeleteProgram(p->id);
        GLuint buffers[] = {meshVbo, meshIbo, instanceVbo, uiVbo};
        glDeleteBuffers(4, buffers);
        GLuint vaos[] = {meshVao, uiVao};
        glDeleteVertexArrays(2, vaos);
        glDeleteTextures(1, &atlas);
        if (skyVao) glDeleteVertexArrays(1, &skyVao), glDeleteBuffers(1, &skyVbo);
    }

    bool init(std::string& error, const std::string& contentDir, std::string* warning, PendingFont* pending) {
        bool now[std::size(kPrograms)];
        for (std::size_t i = 0; i < std::size(kPrograms); ++i) now[i] = !kBuiltLater[i];
        if (!buildPrograms(programs, false, error, now)) return false;
        buildMeshes();
        glGenVertexArrays(1, &uiVao);
        glGenBuffers(1, &uiVbo);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(CanvasVertex), reinterpret_cast<void*>(offsetof(CanvasVertex, x)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(CanvasVertex), reinterpret_cast<void*>(offsetof(CanvasVertex, u)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(CanvasVertex), reinterpret_cast<void*>(offsetof(CanvasVertex, color)));
        glBindVertexArray(0);
        loadFont(contentDir, warning, pending);
        GLenum err = glGetError();
        if (err != GL_NO_ERROR) {
            error = "OpenGL error " + std::to_string(err) + " while setting up the renderer";
            return false;
        }
        ready = true;
        return true;
    }

    // Builds a program left for later; false (said once on stderr) when it
    // does not build, and what it would draw is left out.
    bool have(Program& p) {
        if (p.id) return true;
        std::size_t i = std::size_t(std::find(std::begin(programs), std::end(programs), &p) - std::begin(programs));
        if (laterFailed[i]) return false;
        std::string error;
        bool only[std::size(kPrograms)] = {};
        only[i] = true;
        if (buildPrograms(programs, false, error, only)) return true;
        laterFailed[i] = true;
        std::cerr << "citybrawl: " << error << "\n";
        return false;
    }

    // Builds the programs this frame's meshes draw with, before their
    // uniforms are set.
    void haveFramePrograms() {
        for (int k = 0; k < kMeshSlotCount; ++k) {
            bool twoSided = meshIsTwoSided(slotKind(k));
            if (twoSided && !frame.solid.byMesh[k].empty()) have(meshTwoSided);
            if (!frame.blended.byMesh[k].empty()) have(twoSided ? meshBlendedTwoSided : meshBlended);
        }
    }

    bool prepareOne() {
        for (std::size_t i = 0; i < std::size(kPrograms); ++i)
            if (!programs[i]->id && !laterFailed[i]) return have(*programs[i]), true;
        return false;
    }

    void loadFont(const std::string& contentDir, std::string* warning, PendingFont* pending) {
        std::string why;
        font = pending ? pending->take(why) : Font::loadDefault(contentDir, why);
        if (!why.empty() && warning) *warning = why;
        glGenTextures(1, &atlas);
        glBindTexture(GL_TEXTURE_2D, atlas);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        std::uint8_t blank = 0;
        bool has = font.loaded();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, has ? font.atlasWidth() : 1, has ? font.atlasHeight() : 1, 0, GL_RED,
                     GL_UNSIGNED_BYTE, has ? font.atlas().data() : &blank);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    void buildMeshes() {
        std::vector<MeshVertex> vertices;
        std::vector<std::uint32_t> indices;
        for (int k = 0; k < kMeshSlotCount; ++k) {
            MeshData m = buildMesh(slotKind(k), slotDetail(k));
            auto base = static_cast<std::uint32_t>(vertices.size());
            ranges[k] = {indices.size() * sizeof(std::uint32_t), static_cast<GLsizei>(m.indices.size())};
            vertices.insert(vertices.end(), m.vertices.begin(), m.vertices.end());
            for (std::uint32_t i : m.indices) indices.push_back(base + i);
        }
        const MeshRange box = ranges[meshSlot(MeshKind::Box, MeshDetail::Fine)];
        const std::size_t boxFirst = box.indexOffset / sizeof(std::uint32_t);
        for (unsigned mask = 0; mask < std::size(boxFaces); ++mask) {
            boxFaces[mask].indexOffset = indices.size() * sizeof(std::uint32_t);
            for (int f = 0; f * kBoxFaceIndices < box.indexCount; ++f)
                if (!(mask >> f & 1))
                    for (int i = 0; i < kBoxFaceIndices; ++i) indices.push_back(indices[boxFirst + f * kBoxFaceIndices + i]);
            boxFaces[mask].indexCount =
                GLsizei(indices.size() - boxFaces[mask].indexOffset / sizeof(std::uint32_t));
        }
        glGenVertexArrays(1, &meshVao);
        glGenBuffers(1, &meshVbo);
        glGenBuffers(1, &meshIbo);
        glGenBuffers(1, &instanceVbo);
        glBindVertexArray(meshVao);
        glBindBuffer(GL_ARRAY_BUFFER, meshVbo);
        glBufferData(GL_ARRAY_BUFFER, vertices.size() * sizeof(MeshVertex), vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof(std::uint32_t), indices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        for (GLuint loc = 2; loc <= 7; ++loc) {
            glEnableVertexAttribArray(loc);
            glVertexAttribDivisor(loc, 1);
        }
        glBindVertexArray(0);
    }

    // Streams every instance of the frame into one buffer; returns the first
    // instance of each group in `firsts`. Shadows drawn by bands go as the
    // bands' groups, after the others.
    void upload(std::size_t firsts[kGroups][kMeshSlotCount]) {
        staging.clear();
        static const MeshBatches kNone;
        const bool banded = !frame.shadowBands.empty();
        const MeshBatches* groups[kGroups] = {&frame.solid, banded ? &kNone : &frame.shadows, &frame.blended};
        for (std::size_t b = 0; b < frame.shadowBands.size() && b + 3 < kGroups; ++b)
            groups[3 + b] = &frame.shadowBands[b].shadows;
        for (int g = 0; g < kGroups; ++g)
            for (int k = 0; k < kMeshSlotCount; ++k) {
                firsts[g][k] = staging.size();
                if (!groups[g]) continue;
                const auto& list = groups[g]->byMesh[k];
                staging.insert(staging.end(), list.begin(), list.end());
            }
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        std::size_t bytes = staging.size() * sizeof(MeshInstance);
        if (staging.size() > instanceCapacity) instanceCapacity = staging.size() + staging.size() / 2 + 64;
        // A fresh store each frame (orphaning) keeps the driver from waiting
        // on the previous frame's draws.
        glBufferData(GL_ARRAY_BUFFER, instanceCapacity * sizeof(MeshInstance), nullptr, GL_STREAM_DRAW);
        if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, staging.data());
    }

    enum class Pass { Solid, Shadow, Blended };

    void drawGroup(const MeshBatches& group, const std::size_t* firsts, Pass pass) {
        GLuint bound = 0;
        for (int k = 0; k < kMeshSlotCount; ++k) {
            auto n = static_cast<GLsizei>(group.byMesh[k].size());
            if (n == 0) continue;
            bool twoSided = meshIsTwoSided(slotKind(k));
            GLuint program = pass == Pass::Shadow    ? shadow.id
                             : pass == Pass::Blended ? (twoSided ? meshBlendedTwoSided.id : meshBlended.id)
                             : twoSided              ? meshTwoSided.id
                             : meshHasFlatFaces(slotKind(k)) ? meshFlat.id
                                                     : mesh.id;
            if (!program) continue;
            if (program != bound) glUseProgram(bound = program);
            // Back faces are culled in every pass. In the shadow pass that
            // keeps the faces turned to the light: flattened, they cover the
            // shadow once, where all faces would cover it twice.
            if (!twoSided) glEnable(GL_CULL_FACE);
            else glDisable(GL_CULL_FACE);
            if (pass != Pass::Solid || k != meshSlot(MeshKind::Box, MeshDetail::Fine)) {
                drawRun(firsts[k], n, ranges[k]);
                continue;
            }
            // Boxes some of whose faces are left out go in runs of one mask,
            // in their order.
            const auto& list = group.byMesh[k];
            for (GLsizei i = 0; i < n;) {
                auto mask = unsigned(list[std::size_t(i)].facesLeftOut);
                GLsizei j = i + 1;
                while (j < n && unsigned(list[std::size_t(j)].facesLeftOut) == mask) ++j;
                drawRun(firsts[k] + std::size_t(i), j - i, mask ? boxFaces[mask & 63] : ranges[k]);
                i = j;
            }
        }
    }

    void drawRun(std::size_t first, GLsizei n, const MeshRange& range) {
        std::size_t base = first * sizeof(MeshInstance);
        for (GLuint c = 0; c < 4; ++c)
            glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, kInstanceStride, reinterpret_cast<void*>(base + c * 16));
        glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, kInstanceStride, reinterpret_cast<void*>(base + offsetof(MeshInstance, color)));
        glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, kInstanceStride, reinterpret_cast<void*>(base + offsetof(MeshInstance, emissive)));
        glDrawElementsInstanced(GL_TRIANGLES, range.indexCount, GL_UNSIGNED_INT, reinterpret_cast<void*>(range.indexOffset), n);
        ++stats.drawCalls;
        stats.triangles += std::size_t(range.indexCount / 3) * std::size_t(n);
    }

    void setMeshUniforms() {
        const SceneFrame& f = frame;
        for (const Program* p : {&mesh, &meshFlat, &meshTwoSided, &meshBlended, &meshBlendedTwoSided}) {
            if (!p->id) continue;
            glUseProgram(p->id);
            glUniformMatrix4fv(p->uniform("uViewProjection"), 1, GL_FALSE, f.viewProjection.m);
            glUniform3f(p->uniform("uLightDirection"), f.lightDirection.x, f.lightDirection.y, f.lightDirection.z);
            glUniform3f(p->uniform("uLightColor"), f.lightColor.r, f.lightColor.g, f.lightColor.b);
            glUniform1f(p->uniform("uAmbient"), f.ambient);
            glUniform3f(p->uniform("uFogColor"), f.skyHorizon.r, f.skyHorizon.g, f.skyHorizon.b);
            glUniform1f(p->uniform("uFogDistance"), f.fogDistance);
        }
    }

    void drawScene() {
        const SceneFrame& f = frame;
        stats = {};
        stats.instances = f.instanceCount();
        stats.shadows = f.shadows.size();
        glViewport(0, 0, f.width, f.height);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        glClearColor(f.skyHorizon.r, f.skyHorizon.g, f.skyHorizon.b, 1);
        glClearDepth(1);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

        haveFramePrograms();
        std::size_t firsts[kGroups][kMeshSlotCount];
        glBindVertexArray(meshVao);
        upload(firsts);

        // The mirror from the left-handed world into GL's view space turns
        // outward-facing triangles clockwise on screen.
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        glDisable(GL_STENCIL_TEST);
        setMeshUniforms();
        drawGroup(f.solid, firsts[0], Pass::Solid);
        // A software rasteriser can start on the solid scene while the
        // shadows, sky and UI are still being set up.
        glFlush();

        if (f.shadows.size() && f.shadowStrength > 0) {
            glUseProgram(shadow.id);
            glUniformMatrix4fv(shadow.uniform("uViewProjection"), 1, GL_FALSE, f.viewProjection.m);
            glUniform3f(shadow.uniform("uShadowDirection"), f.shadowDirection.x, f.shadowDirection.y, f.shadowDirection.z);
            glUniform1f(shadow.uniform("uShadowHeight"), f.shadowHeight);
            glUniform1f(shadow.uniform("uStrength"), f.shadowStrength);
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(GL_EQUAL, 0, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(-1, -4);
            if (f.shadowBands.empty()) drawGroup(f.shadows, firsts[1], Pass::Shadow);
            // Elsewhere each fragment of a band's shadows would fail the
            // depth test; the scissor drops them before they are made.
            if (!f.shadowBands.empty()) glEnable(GL_SCISSOR_TEST);
            for (std::size_t b = 0; b < f.shadowBands.size() && b + 3 < kGroups; ++b) {
                const SceneFrame::ShadowBand& band = f.shadowBands[b];
                if (band.rect.x1 <= band.rect.x0 || band.rect.y1 <= band.rect.y0 || band.shadows.size() == 0) continue;
                glScissor(band.rect.x0, band.rect.y0, band.rect.x1 - band.rect.x0, band.rect.y1 - band.rect.y0);
                drawGroup(band.shadows, firsts[3 + b], Pass::Shadow);
            }
            glDisable(GL_SCISSOR_TEST);
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisable(GL_STENCIL_TEST);
            glDisable(GL_BLEND);
        }

        drawSky();

        if (f.blended.size()) {
            glBindVertexArray(meshVao);
            glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
            setMeshUniforms();
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
            drawGroup(f.blended, firsts[2], Pass::Blended);
            glDisable(GL_BLEND);
        }
        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glBindVertexArray(0);
    }

    // Drawn after the solid objects, so only the uncovered pixels pay for it.
    void drawSky() {
        const SceneFrame& f = frame;
        if (f.sky.empty()) return;
        skyVertices.clear();
        float sx = 2.0f / float(f.width), sy = 2.0f / float(f.height);
        for (const SkyRect& r : f.sky) {
            float x0 = r.x0 * sx - 1, x1 = r.x1 * sx - 1, y0 = r.y0 * sy - 1, y1 = r.y1 * sy - 1;
            skyVertices.insert(skyVertices.end(), {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1});
        }
        if (!skyVao) {
            glGenVertexArrays(1, &skyVao);
            glGenBuffers(1, &skyVbo);
            glBindVertexArray(skyVao);
            glBindBuffer(GL_ARRAY_BUFFER, skyVbo);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
        }
        glBindVertexArray(skyVao);
        glBindBuffer(GL_ARRAY_BUFFER, skyVbo);
        if (skyVertices.size() > skyCapacity) skyCapacity = skyVertices.size() + skyVertices.size() / 2 + 64;
        glBufferData(GL_ARRAY_BUFFER, skyCapacity * sizeof(float), nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, skyVertices.size() * sizeof(float), skyVertices.data());
        glUseProgram(sky.id);
        float ty = std::tan(f.fieldOfView * kDeg2Rad * 0.5f), tx = ty * float(f.width) / float(f.height);
        Vec3 fw = f.cameraRotation * Vec3::forward(), r = f.cameraRotation * Vec3::right() * tx,
             u = f.cameraRotation * Vec3::up() * ty;
        glUniform3f(sky.uniform("uForward"), fw.x, fw.y, fw.z);
        glUniform3f(sky.uniform("uRight"), r.x, r.y, r.z);
        glUniform3f(sky.uniform("uUp"), u.x, u.y, u.z);
        glUniform3f(sky.uniform("uTop"), f.skyTop.r, f.skyTop.g, f.skyTop.b);
        glUniform3f(sky.uniform("uHorizon"), f.skyHorizon.r, f.skyHorizon.g, f.skyHorizon.b);
        glUniform3f(sky.uniform("uBottom"), f.skyBottom.r, f.skyBottom.g, f.skyBottom.b);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        glDepthFunc(GL_LEQUAL);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(skyVertices.size() / 2));
        ++stats.drawCalls;
    }

    void drawCanvas(const Canvas& c) {
        const auto& v = c.vertices();
        stats.uiVertices = v.size();
        if (v.empty()) return;
        glViewport(0, 0, c.width(), c.height());
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_STENCIL_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glUseProgram(uiText.id);
        glUniform2f(uiText.uniform("uScreen"), float(c.width()), float(c.height()));
        glUniform1i(uiText.uniform("uAtlas"), 0);
        glUseProgram(uiShape.id);
        glUniform2f(uiShape.uniform("uScreen"), float(c.width()), float(c.height()));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, atlas);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        if (v.size() > uiCapacity) uiCapacity = v.size() + v.size() / 2 + 256;
        glBufferData(GL_ARRAY_BUFFER, uiCapacity * sizeof(CanvasVertex), nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, v.size() * sizeof(CanvasVertex), v.data());
        // Runs of triangles that are all text or all shapes, in list order.
        std::size_t start = 0;
        while (start < v.size()) {
            bool text = v[start].u >= 0;
            std::size_t end = start + 3;
            while (end < v.size() && (v[end].u >= 0) == text) end += 3;
            glUseProgram(text ? uiText.id : uiShape.id);
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(start), static_cast<GLsizei>(end - start));
            ++stats.drawCalls;
            start = end;
        }
        glBindVertexArray(0);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
    }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

bool Renderer::init(std::string& error, const std::string& contentDir, std::string* warning, PendingFont* font) {
    if (impl_->ready) return true;
    return impl_->init(error, contentDir, warning, font);
}

bool Renderer::ready() const { return impl_->ready; }

bool Renderer::prepare() { return impl_->ready && impl_->prepareOne(); }

void Renderer::drawWorld(World& world, int width, int height) {
    impl_->builder.build(world, width, height, impl_->frame);
    impl_->drawScene();
    impl_->canvas.clear(impl_->frame.width, impl_->frame.height);
    paintUi(world, impl_->canvas, impl_->font.loaded() ? &impl_->font : nullptr);
    impl_->drawCanvas(impl_->canvas);
}

void Renderer::drawScene(const SceneFrame& frame) {
    impl_->frame = frame;
    impl_->drawScene();
}

void Renderer::drawCanvas(const Canvas& canvas) { impl_->drawCanvas(canvas); }

const SceneFrame& Renderer::lastFrame() const { return impl_->frame; }
const Canvas& Renderer::lastCanvas() const { return impl_->canvas; }
const RenderStats& Renderer::stats() const { return impl_->stats; }
const Font* Renderer::font() const { return impl_->font.loaded() ? &impl_->font : nullptr; }

bool Renderer::checkShaders(bool es, std::string& error) {
    Program p[std::size(kPrograms)];
    Program* out[std::size(kPrograms)];
    for (std::size_t i = 0; i < std::size(kPrograms); ++i) out[i] = &p[i];
    if (!buildPrograms(out, es, error)) return false;
    for (Program& q : p) glDeleteProgram(q.id);
    return true;
}

std::vector<std::uint8_t> Renderer::readPixels(int width, int height) const {
    std::vector<std::uint8_t> flipped(std::size_t(width) * height * 4), out(flipped.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    std::size_t row = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y) std::memcpy(&out[y * row], &flipped[(height - 1 - y) * row], row);
    return out;
}

// --- OffscreenTarget -----------------------------------------------------------

OffscreenTarget::~OffscreenTarget() { release(); }

void OffscreenTarget::release() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteRenderbuffers(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    fbo_ = color_ = depth_ = 0;
}

bool OffscreenTarget::create(int width, int height, std::string& error) {
    release();
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenRenderbuffers(1, &color_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        error = "offscreen framebuffer " + std::to_string(width) + "x" + std::to_string(height) + " is incomplete (" +
                std::to_string(status) + ")";
        bindDefault();
        release();
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

void OffscreenTarget::bind() const { glBindFramebuffer(GL_FRAMEBUFFER, fbo_); }
void OffscreenTarget::bindDefault() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

}  // namespace cb
