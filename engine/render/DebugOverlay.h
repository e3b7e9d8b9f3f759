#pragma once
// The F1 developer overlay (Dear ImGui): frame times, the object tree and the
// selected object's components with their fields. Made on first use, so a
// window that never shows it pays nothing.
#include <memory>

union SDL_Event;
struct SDL_Window;

namespace cb {

class World;
struct RenderStats;

class DebugOverlay {
public:
    DebugOverlay();
    ~DebugOverlay();
    DebugOverlay(const DebugOverlay&) = delete;
    DebugOverlay& operator=(const DebugOverlay&) = delete;

    void attach(SDL_Window* window, void* glContext);
    void toggle() { visible_ = !visible_; }
    bool visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }

    // Offers an event to the overlay; true when the overlay used it (the
    // pointer is over its window, or it has the keyboard).
    bool handleEvent(const SDL_Event& event);
    // Records a frame's duration, shown when the overlay is open.
    void recordFrame(double seconds);
    // Draws the overlay over the bound framebuffer.
    void draw(World& world, const RenderStats& stats, int width, int height);
    void shutdown();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool visible_ = false;
};

}  // namespace cb
