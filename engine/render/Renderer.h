#pragma once
// Draws a World with OpenGL 3.3 core: the sky, every active MeshRenderer as
// its primitive, lit by the first active Light, ground shadows, then the UI.
// Needs a current GL context (Window opens one); nothing here touches GL
// until init().
//
//   Renderer r;
//   if (!r.init(error)) ...;          // context current
//   r.drawWorld(world, 1280, 720);    // into the bound framebuffer
//   auto rgba = r.readPixels(1280, 720);
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Canvas.h"
#include "engine/render/SceneFrame.h"

namespace cb {

class World;
class Font;
class PendingFont;

struct RenderStats {
    std::size_t instances = 0;  // meshes drawn (after culling)
    std::size_t shadows = 0;    // shadow casters drawn
    std::size_t triangles = 0;  // 3D triangles submitted, shadows included
    std::size_t uiVertices = 0;
    int drawCalls = 0;
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Compiles the shaders and makes the buffers; loads the UI font (a missing
    // font is a warning in `warning`, not a failure). False with a message when
    // the context cannot draw.
    // `font`, when given, is the UI font already being baked (contentDir is
    // then not searched for one).
    bool init(std::string& error, const std::string& contentDir = "content", std::string* warning = nullptr,
              PendingFont* font = nullptr);
    bool ready() const;
    // Builds one of the shader programs the set-up left for later (those a
    // first frame can do without; any is also built by the first frame that
    // draws with it). False once none is left to build: call it once a frame
    // after the first is shown, so no later frame pays for them.
    bool prepare();

    // Builds the frame from the world and draws it with its UI at the given
    // size into the bound framebuffer.
    void drawWorld(World& world, int width, int height);
    // The parts, for callers that gather the frame themselves.
    void drawScene(const SceneFrame& frame);
    void drawCanvas(const Canvas& canvas);

    const SceneFrame& lastFrame() const;
    const Canvas& lastCanvas() const;
    const RenderStats& stats() const;
    const Font* font() const;

    // Compiles and links every shader of the renderer in the current context,
    // as GLSL 3.30 core or (es) GLSL ES 3.00 — the phone build's dialect.
    // False with the first failure's message.
    static bool checkShaders(bool es, std::string& error);

    // The bound framebuffer's pixels, RGBA, rows from the top.
    std::vector<std::uint8_t> readPixels(int width, int height) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A framebuffer of its own (colour, depth and stencil), for pictures whose
// size does not follow the window's.
class OffscreenTarget {
public:
    OffscreenTarget() = default;
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    bool create(int width, int height, std::string& error);
    void bind() const;
    static void bindDefault();
    int width() const { return width_; }
    int height() const { return height_; }

private:
    void release();
    unsigned fbo_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace cb
