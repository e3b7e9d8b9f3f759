/*
 * Opens an SDL window with an OpenGL context and feeds what the player does into the world. Window
 * is a thin front over Impl, which holds the SDL handles, the open gamepads, the pointer router
 * and the debug overlay. A frame starts in pollEvents(), which passes the drawable size on and
 * then drains SDL's queue through Impl::handle(); that offers an event to the visible overlay
 * first, then sorts it to keys, pointers or pads. open() must succeed before sizes are read or
 * frames swapped, and close() or abandon() ends the window's life. On Linux, open() can also load
 * the software GL driver's largest library ahead of time.
 */
#include "engine/render/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#if defined(__linux__)
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <glob.h>
#include <unistd.h>
#endif

#include "engine/core/World.h"
#include "engine/look/RenderSettings.h"
#include "engine/render/DebugOverlay.h"
#include "engine/render/GlApi.h"
#include "engine/render/PointerRouter.h"
#if CITYBRAWL_HAS_INPUT
#include "engine/input/InputSystem.h"
#endif
#if CITYBRAWL_HAS_UI
#include "engine/ui/UiSystem.h"
#endif

namespace cb {

namespace {

#if CITYBRAWL_HAS_INPUT
// std::tolower is undefined for negative values other than EOF, and a plain char holding a UTF-8
// byte can be negative, so each byte passes through unsigned char.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// SDL's key names ("Left Shift", "F1", "C") in the input system's spelling.
std::string keyName(SDL_Keycode key) {
    // SDL gives an empty name for a key it does not know; the empty result makes key() drop the
    // event. "Left Shift" comes out as "left shift".
    const char* n = SDL_GetKeyName(key);
    return n && *n ? lower(n) : std::string();
}
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature, GCC through the macro tested below, so both
// are asked.
#define CITYBRAWL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CITYBRAWL_ASAN 1
#endif

// The sanitizer's runtime refuses libraries loaded with their own symbols first.
#if defined(__linux__) && !defined(CITYBRAWL_ASAN)
#define CITYBRAWL_PRELOAD_GL_CODEGEN 1

// The libraries a shared object names as needed (its DT_NEEDED entries);
// empty when the file is not a 64-bit ELF shared object.
std::vector<std::string> neededLibraries(const std::string& path) {
    // Failures return whatever was collected, so an unreadable file gives an empty list and the
    // caller loads nothing.
    std::vector<std::string> out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    // pread takes an absolute offset and leaves the file position alone. A short read counts as
    // failure, so a truncated file is not parsed.
    auto readAt = [fd](void* to, std::size_t n, off_t at) { return ::pread(fd, to, n, at) == ssize_t(n); };
    Elf64_Ehdr eh;
    std::vector<Elf64_Shdr> sections;
    // The entry size must match because the section table is read in one go as an array of
    // Elf64_Shdr. The limit of 4096 entries keeps that array below 256 KiB (4095 entries of 64
    // bytes).
    if (readAt(&eh, sizeof eh, 0) && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
        eh.e_ident[EI_CLASS] == ELFCLASS64 && eh.e_shentsize == sizeof(Elf64_Shdr) && eh.e_shnum > 0 &&
        eh.e_shnum < 4096) {
        sections.resize(eh.e_shnum);
        // A half-read table is emptied, so the loop below does not run on zeroed or partial
        // headers.
        if (!readAt(sections.data(), sections.size() * sizeof(Elf64_Shdr), off_t(eh.e_shoff))) sections.clear();
    }
    for (const Elf64_Shdr& sh : sections) {
        // For a dynamic section, sh_link is the index of the string table its names live in; it is
        // checked before it is used as one.
        if (sh.sh_type != SHT_DYNAMIC || sh.sh_link >= sections.size()) continue;
        const Elf64_Shdr& strtab = sections[sh.sh_link];
        // Sizes come from the file itself, so they are capped at 1 MiB and 16 MiB before anything
        // is allocated by them.
        if (sh.sh_size > (1u << 20) || strtab.sh_size > (16u << 20)) break;
        std::vector<Elf64_Dyn> dyn(sh.sh_size / sizeof(Elf64_Dyn));
        std::string names(strtab.sh_size, '\0');
        if (!readAt(dyn.data(), dyn.size() * sizeof(Elf64_Dyn), off_t(sh.sh_offset)) ||
            !readAt(names.data(), names.size(), off_t(strtab.sh_offset)))
            break;
        // For DT_NEEDED, d_val is an offset into the string table. The bound keeps it inside, and
        // the string's own terminator ends a name that runs to the table's last byte.
        for (const Elf64_Dyn& d : dyn)
            if (d.d_tag == DT_NEEDED && d.d_un.d_val < names.size()) out.emplace_back(names.c_str() + d.d_un.d_val);
        break;
    }
    ::close(fd);
    return out;
}

// With no GPU, Mesa draws in software (llvmpipe), and its driver brings in
// LLVM as the display opens. Loaded by the driver, each of LLVM's symbol
// references is looked up through every library the game links (dozens)
// before LLVM's own; loaded here first, with its own libraries searched
// first, the same load takes about a third less (some 10 ms on a 2.4 GHz
// core). Done only when the software driver is certain to be the one that
// loads, so a GPU's driver never pays for a library it does not use. Left
// out when something is preloaded into the process (a malloc of its own
// must stay the one every library uses).
void preloadSoftwareGlCodegen() {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload && *preload) return;
    glob_t nodes;
    bool gpu = ::glob("/dev/dri/renderD*", 0, nullptr, &nodes) == 0 && nodes.gl_pathc > 0;
    ::globfree(&nodes);
    // A proprietary driver's control device counts as a GPU too, even when no render node was
    // found.
    if (gpu || ::access("/dev/nvidiactl", F_OK) == 0) return;
    // The driver sits where LIBGL_DRIVERS_PATH says, else in dri/ beside the
    // GL library the game is linked with.
    std::string dir;
    if (const char* drivers = std::getenv("LIBGL_DRIVERS_PATH"); drivers && *drivers) {
        // The variable may list several folders separated by colons; the first is used.
        // "/a/dri:/b/dri" gives "/a/dri/", and with no colon the whole text is kept.
        dir = std::string(drivers).substr(0, std::string_view(drivers).find(':')) + "/";
    } else {
        Dl_info info;
        // dladdr tells which loaded file contains glGetString, and so where the GL library lives.
        if (!dladdr(reinterpret_cast<void*>(&glGetString), &info) || !info.dli_fname) return;
        dir = info.dli_fname;
        // Keeps the path up to its last slash: "/usr/lib/libGL.so.1" becomes "/usr/lib/", then
        // "/usr/lib/dri/". With no slash, npos + 1 wraps to 0 and the whole name goes, leaving the
        // relative "dri/".
        dir.erase(dir.find_last_of('/') + 1);
        dir += "dri/";
    }
    for (const std::string& lib : neededLibraries(dir + "swrast_dri.so"))
        if (lib.rfind("libLLVM", 0) == 0) {
            // RTLD_DEEPBIND gives the lookup order described above, and RTLD_LOCAL keeps the
            // symbols from being offered to other libraries. The handle is dropped without
            // dlclose, so the library stays loaded. A failed load is ignored, since this step only
            // saves time.
            dlopen(lib.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_DEEPBIND);  // kept for the driver
            return;
        }
}
#endif

}  // namespace

// The state behind Window, kept here so the header needs no SDL types. A null window means nothing
// is open; methods that use the window expect it to be set.
struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    Uint32 sdlStarted = 0;  // the SDL subsystems this window started
    // Set by SDL's quit or window-close event and kept until the next open().
    bool closeRequested = false;
    // Keyed by joystick instance id, which is what a removal event carries.
    std::map<SDL_JoystickID, SDL_GameController*> pads;
    PointerRouter pointers;
    DebugOverlay overlay;

    ~Impl() { close(); }

    // The order matters: the overlay shuts down while its GL context still exists, the context
    // goes before its window, and the SDL subsystems go last. Handles are reset, so open(),
    // close() and the destructor can each call this without freeing anything twice.
    void close() {
        overlay.shutdown();
        for (auto& [id, pad] : pads) SDL_GameControllerClose(pad);
        pads.clear();
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        context = nullptr;
        window = nullptr;
        if (sdlStarted) SDL_QuitSubSystem(sdlStarted);
        sdlStarted = 0;
    }

    // On high-density screens the window's units are coarser than pixels: x = 640 in a window 1280
    // wide with a drawable of 2560 gives 1280. A reported size of 0 is raised to 1 to keep the
    // division defined.
    Vec2 pixel(float windowX, float windowY) const {
        int ww = 1, wh = 1, dw = 1, dh = 1;
        SDL_GetWindowSize(window, &ww, &wh);
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        return {windowX * float(dw) / float(std::max(ww, 1)), windowY * float(dh) / float(std::max(wh, 1))};
    }

    // SDL gives finger positions as fractions of the window, so 0.5 on a drawable 1920 wide is
    // pixel 960.
    Vec2 fingerPixel(float nx, float ny) const {
        int dw = 1, dh = 1;
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        return {nx * dw, ny * dh};
    }

    // The two shortcuts act on the first press and are not passed on as presses. Auto-repeats are
    // dropped, so a held key reaches the input system as one press and one release.
    void key(World& world, const SDL_KeyboardEvent& e) {
        bool down = e.type == SDL_KEYDOWN;
        if (down && !e.repeat && e.keysym.sym == SDLK_F11) return toggleFullscreen();
        if (down && !e.repeat && e.keysym.sym == SDLK_F1) return overlay.toggle();
        if (e.repeat) return;
#if CITYBRAWL_HAS_INPUT
        std::string name = keyName(e.keysym.sym);
        if (!name.empty()) world.systemOrAdd<InputSystem>().keyEvent(name, down);
#else
        (void)world;
#endif
    }

    void toggleFullscreen() {
        // The state is read from the window rather than remembered here, so it cannot drift from
        // what SDL has.
        bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }

    void padAxis(World& world, const SDL_ControllerAxisEvent& e) {
#if CITYBRAWL_HAS_INPUT
        const char* n = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(e.axis));
        // SDL axes run from -32768 to 32767, so the lowest value divides to slightly under -1 and
        // needs the clamp.
        if (n) world.systemOrAdd<InputSystem>().gamepadAxis(n, std::clamp(e.value / 32767.0f, -1.0f, 1.0f));
#else
        (void)world, (void)e;
#endif
    }

    void padButton(World& world, const SDL_ControllerButtonEvent& e) {
#if CITYBRAWL_HAS_INPUT
        const char* n = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(e.button));
        if (n) world.systemOrAdd<InputSystem>().gamepadButton(n, e.type == SDL_CONTROLLERBUTTONDOWN);
#else
        (void)world, (void)e;
#endif
    }

    void padAdded(int deviceIndex) {
        if (SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex))
            pads[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
    }

    void padRemoved(World& world, SDL_JoystickID id) {
        // A pad that could not be opened was never stored, so its removal is ignored.
        auto it = pads.find(id);
        if (it == pads.end()) return;
        SDL_GameControllerClose(it->second);
        pads.erase(it);
#if CITYBRAWL_HAS_INPUT
        // Input is passed on without saying which pad it came from. Releasing before the last pad
        // is gone would also drop what another pad still holds.
        if (pads.empty()) world.systemOrAdd<InputSystem>().releaseGamepad();
#else
        (void)world;
#endif
    }

    // Releases made while another window has the focus may not arrive here, so held pointers and
    // keys are let go now; otherwise they could stay down.
    void focusLost(World& world) {
        pointers.releaseAll(world);
#if CITYBRAWL_HAS_INPUT
        world.systemOrAdd<InputSystem>().releaseKeyboard();
#endif
    }

    void handle(World& world, const SDL_Event& e) {
        // An event the visible overlay takes stops here, so a click on it does not also act in the
        // game.
        if (overlay.visible() && overlay.handleEvent(e)) return;
        switch (e.type) {
            case SDL_QUIT: closeRequested = true; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested = true;
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) focusLost(world);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: key(world, e.key); break;
            // Touches also arrive as mouse events marked SDL_TOUCH_MOUSEID;
            // the finger events below carry them.
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) break;
                // Left and right have pointer ids of their own, so both can be held at once. Other
                // buttons get -1 and are dropped.
                int id = e.button.button == SDL_BUTTON_LEFT ? PointerRouter::kMouse
                         : e.button.button == SDL_BUTTON_RIGHT ? PointerRouter::kMouseLook
                                                                : -1;
                if (id < 0) break;
                Vec2 p = pixel(float(e.button.x), float(e.button.y));
                if (e.type == SDL_MOUSEBUTTONDOWN) pointers.down(world, id, p);
                else pointers.up(world, id, p);
                break;
            }
            case SDL_MOUSEMOTION: {
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                Vec2 p = pixel(float(e.motion.x), float(e.motion.y));
                // Both mouse pointers follow the one cursor, so a motion is reported to each.
                pointers.move(world, PointerRouter::kMouse, p);
                pointers.move(world, PointerRouter::kMouseLook, p);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // SDL's finger ids are 64-bit; the remainder brings them into a small range above
                // kFirstFinger, so 1234567 becomes kFirstFinger + 567.
                int id = PointerRouter::kFirstFinger + int(e.tfinger.fingerId % 1000);
                Vec2 p = fingerPixel(e.tfinger.x, e.tfinger.y);
                if (e.type == SDL_FINGERDOWN) pointers.down(world, id, p);
                else if (e.type == SDL_FINGERMOTION) pointers.move(world, id, p);
                else pointers.up(world, id, p);
                break;
            }
            // The same field has two meanings: a device index when a pad is added, an instance id
            // when it is removed.
            case SDL_CONTROLLERDEVICEADDED: padAdded(e.cdevice.which); break;
            case SDL_CONTROLLERDEVICEREMOVED: padRemoved(world, e.cdevice.which); break;
            case SDL_CONTROLLERAXISMOTION: padAxis(world, e.caxis); break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: padButton(world, e.cbutton); break;
            default: break;
        }
    }
};

Window::Window() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
Window::~Window() = default;

bool Window::open(const WindowOptions& o, std::string& error) {
    close();
    // Must come before SDL starts. It stops SDL from catching interrupt and terminate signals and
    // turning them into quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Comes before the video start, because opening the display may already load the GL driver.
    prepareDriver();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no video driver: ") + SDL_GetError();
        return false;
    }
    // Recorded at once, so close() on a later failure also shuts the video subsystem down.
    impl_->sdlStarted = SDL_INIT_VIDEO;
    // SDL reads these attributes when it creates the window and context, so they are set before
    // both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, o.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, o.gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (o.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    impl_->window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     std::max(o.width, 1), std::max(o.height, 1), flags);
    if (!impl_->window) {
        // The message is taken before close(), whose SDL calls could replace it.
        error = std::string("cannot open a window: ") + SDL_GetError();
        close();
        return false;
    }
    impl_->context = SDL_GL_CreateContext(impl_->window);
    if (!impl_->context) {
        error = std::string("cannot create an ") + (o.gles ? "OpenGL ES 3.0" : "OpenGL 3.3 core") +
                " context: " + SDL_GetError();
        close();
        return false;
    }
    SDL_GL_MakeCurrent(impl_->window, impl_->context);
    SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);  // some drivers refuse; either way we draw
    // A reopened window must not inherit the close request of the previous one.
    impl_->closeRequested = false;
    impl_->overlay.attach(impl_->window, impl_->context);
    return true;
}

void Window::prepareDriver() {
#ifdef CITYBRAWL_PRELOAD_GL_CODEGEN
    // A static local is initialised once even when threads call together; the comma runs the
    // function and yields true.
    [[maybe_unused]] static const bool once = (preloadSoftwareGlCodegen(), true);
#endif
}

void Window::startGamepads() {
    // The flag is recorded only on success, so a later call tries again after a failure.
    if (!impl_->window || (impl_->sdlStarted & SDL_INIT_GAMECONTROLLER)) return;
    // No gamepad support is no reason not to play. Pads already plugged in
    // arrive as device-added events.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) impl_->sdlStarted |= SDL_INIT_GAMECONTROLLER;
}

// Clearing the handles and sdlStarted leaves the destructor's close() nothing to free. The overlay
// is still shut down properly, while its context exists.
void Window::abandon() {
    if (!impl_->window) return;
    SDL_HideWindow(impl_->window);
    impl_->overlay.shutdown();
    impl_->pads.clear();
    impl_->window = nullptr;
    impl_->context = nullptr;
    impl_->sdlStarted = 0;
}

bool Window::isOpen() const { return impl_->window != nullptr; }
void Window::close() { impl_->close(); }

bool Window::pollEvents(World& world) {
#if CITYBRAWL_HAS_UI
    // Pointers arrive in drawable pixels; the UI lays out in the same space.
    if (UiSystem* ui = world.system<UiSystem>()) ui->setScreenSize({float(drawableWidth()), float(drawableHeight())});
#endif
    // What the game decides the player can see follows the picture's shape.
    if (drawableHeight() > 0) RenderSettings::of(world).setViewAspect(float(drawableWidth()) / float(drawableHeight()));
    SDL_Event e;
    while (SDL_PollEvent(&e)) impl_->handle(world, e);
    // The queue is drained even after a close request, and the result stays false until open()
    // resets it.
    return !impl_->closeRequested;
}

void Window::swap() { SDL_GL_SwapWindow(impl_->window); }

void Window::makeCurrent() {
    if (impl_->window && impl_->context) SDL_GL_MakeCurrent(impl_->window, impl_->context);
}

int Window::drawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return w;
}

int Window::drawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return h;
}

void Window::toggleFullscreen() { impl_->toggleFullscreen(); }
bool Window::isFullscreen() const { return SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN_DESKTOP; }

std::string Window::videoDriver() const {
    const char* d = SDL_GetCurrentVideoDriver();
    // SDL returns null while no video driver is running, and a std::string must not be built from
    // null.
    return d ? d : "";
}

std::string Window::glRenderer() const {
    // glGetString gives null on failure, shown as "?". The result reads "renderer (version)".
    const GLubyte* r = glGetString(GL_RENDERER);
    const GLubyte* v = glGetString(GL_VERSION);
    return std::string(r ? reinterpret_cast<const char*>(r) : "?") + " (" +
           (v ? reinterpret_cast<const char*>(v) : "?") + ")";
}

DebugOverlay& Window::overlay() { return impl_->overlay; }

// Converting the point (1, 1) yields the scale itself: 2 when the drawable is twice as wide as the
// window.
float Window::pixelScaleX() const { return impl_->pixel(1, 1).x; }
float Window::pixelScaleY() const { return impl_->pixel(1, 1).y; }

}  // namespace cb
