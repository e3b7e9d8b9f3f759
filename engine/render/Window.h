#pragma once
// The desktop window: SDL2 with an OpenGL 3.3 core context, and the event
// pump that turns keyboard, mouse, touch and gamepad events into the world's
// input (InputSystem) and UI pointers (UiSystem).
//
// With SDL_VIDEODRIVER=offscreen the window is an EGL surface with no X
// server, which is how pictures are taken on CI. Nothing is opened until
// open() is called.
//
// Keys the window keeps for itself: F11 toggles fullscreen, F1 the debug
// overlay. Mouse: a left press on a widget goes to the UI, elsewhere (or any
// right-button drag) it turns the camera; a touch does the same per finger.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace cb {

class World;
class DebugOverlay;

struct WindowOptions {
    std::string title = "citybrawl";
    int width = 1280, height = 720;
    bool resizable = true;
    bool fullscreen = false;
    bool hidden = false;  // make no visible window (pictures only)
    bool vsync = true;
    bool gles = false;    // an OpenGL ES 3.0 context (the phones' API) instead of 3.3 core

    // --- the desktop loop (runWindowed) ---------------------------------------
    // Frame time: measured and capped at maxFrameTime, or fixedFrameTime when
    // that is above 0 (deterministic pictures).
    double maxFrameTime = 0.1;
    double fixedFrameTime = 0;
    // Write the first frame whose game time reaches screenshotAt seconds to
    // this PNG, then end the loop with 0.
    std::string screenshotFile;
    double screenshotAt = 0;
    // Runs one frame; world.step(dt) when empty (the app applies its script
    // here first).
    std::function<void(double dt)> stepFrame;
    // Asked after every frame; true ends the loop with 0.
    std::function<bool()> quitRequested;
    // Ends the loop with 0 after this many frames (0: no limit).
    long long maxFrames = 0;
    std::string contentDir = "content";  // for the UI font
    // The process ends soon after the loop: the window is hidden and left,
    // with its GL context, for the process's end to free (taking a software
    // GL context apart costs tens of milliseconds for nothing).
    bool processEndsAfter = false;
    // The game's own set-up, run on a thread of its own while the window and
    // the GL driver start (it must not touch the window). It may name the
    // content folder the UI font is looked for in; nonzero ends the run with
    // that code before any frame.
    std::function<int(std::string& contentDir)> setUp;
};

class Window {
public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens the window and makes its GL context current. False with a message
    // naming what failed (no video driver, no GL 3.3 core context...).
    bool open(const WindowOptions& options, std::string& error);
    // Loads ahead what the GL driver will need where that is cheaper than the
    // driver's own loading (LLVM for Mesa's software driver; see Window.cpp).
    // Once per process; open() calls it too.
    static void prepareDriver();
    bool isOpen() const;
    // Starts gamepad support (once; open() leaves it out, scanning the
    // devices takes a while). Pads plugged in arrive as events after it.
    void startGamepads();
    // Hides the window and forgets it and its GL context without freeing
    // them: for a process about to end.
    void abandon();
    void close();

    // Handles every pending event. Returns false once the window was asked to
    // close.
    bool pollEvents(World& world);
    void swap();
    // Makes this window's GL context the current one again (after another
    // window's was used).
    void makeCurrent();

    int drawableWidth() const;
    int drawableHeight() const;
    void toggleFullscreen();
    bool isFullscreen() const;
    std::string videoDriver() const;
    std::string glRenderer() const;

    // The F1 overlay, drawn by the desktop loop after the picture is taken.
    DebugOverlay& overlay();

    // Translates the window's pointer coordinates to drawable pixels.
    float pixelScaleX() const;
    float pixelScaleY() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cb
