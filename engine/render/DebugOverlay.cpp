/*
 * Draws an ImGui overlay on the running game: a frame time graph, scene counts, the object tree,
 * and an inspector whose edits go straight into the live world. attach() only stores the window
 * and context; ImGui itself starts at the first visible draw(), and handleEvent() ignores input
 * until then. The tree and the inspector are linked by the selected handle, and recordFrame()
 * fills the ring of frame times that draw() reads.
 */
#include "engine/render/DebugOverlay.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

#include "engine/core/World.h"
#include "engine/render/Font.h"
#include "engine/render/Renderer.h"

namespace cb {

struct DebugOverlay::Impl {
    SDL_Window* window = nullptr;
    void* context = nullptr;
    bool started = false;
    // A ring of the last 180 frames, three seconds at 60 fps. It starts as zeros, so the average
    // reads low until it has filled: 90 frames of 16 ms show as 8.
    std::array<float, 180> frameMs{};
    // The slot to write next, which is also the oldest sample once the ring is full.
    std::size_t next = 0;
    // A handle rather than a pointer, since the object may be gone by the next frame; the
    // inspector resolves it anew each time.
    ObjectHandle selected{};

    // Called on every visible draw, so it must be cheap once started and harmless when there is no
    // window.
    bool start() {
        if (started) return true;
        if (!window) return false;
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // nothing written beside the game
        ImGui::StyleColorsDark();
        ImGui::GetStyle().Alpha = 0.94f;
        std::string font = Font::findDefault("");
        // With no font file found, ImGui falls back to its built-in font.
        if (!font.empty()) io.Fonts->AddFontFromFileTTF(font.c_str(), 15.0f);
        if (!ImGui_ImplSDL2_InitForOpenGL(window, context) || !ImGui_ImplOpenGL3_Init("#version 330 core")) {
            ImGui::DestroyContext();
            // With no window, later calls stop at the check above, until attach() supplies a new
            // one.
            window = nullptr;  // never try again
            return false;
        }
        started = true;
        return true;
    }

    // Does nothing unless started, so attach() and the destructor can call it freely. The backends
    // go first because they need the ImGui context to still exist.
    void stop() {
        if (!started) return;
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        started = false;
    }

    void tree(World& world, GameObject& o) {
        ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
        if (o.children().empty()) flags |= ImGuiTreeNodeFlags_Leaf;
        if (o.handle() == selected) flags |= ImGuiTreeNodeFlags_Selected;
        if (!o.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.55f, 0.55f, 0.55f, 1));
        // The node is identified by the handle's index, not the name, so objects with the same
        // name open and close separately.
        bool open = ImGui::TreeNodeEx(reinterpret_cast<void*>(std::uintptr_t(o.handle().index)), flags, "%s", o.name().c_str());
        if (!o.activeInHierarchy()) ImGui::PopStyleColor();
        // Refers to the last item submitted, so it has to come before the children are drawn.
        if (ImGui::IsItemClicked()) selected = o.handle();
        // A closed node pushed nothing, so it must not reach TreePop().
        if (!open) return;
        for (GameObject* c : o.children()) tree(world, *c);
        ImGui::TreePop();
    }

    void inspector(World& world) {
        GameObject* o = world.resolve(selected);
        if (!o) {
            ImGui::TextDisabled("select an object in the tree");
            return;
        }
        ImGui::Text("%s", o->path().c_str());
        ImGui::Text("tag: %s", o->tag().c_str());
        bool active = o->activeSelf();
        if (ImGui::Checkbox("active", &active)) o->setActive(active);
        Transform& t = o->transform();
        // ImGui edits these copies, and each setter runs only on a change. Passing &p.x relies on
        // x, y and z lying next to each other.
        Vec3 p = t.localPosition(), e = t.localEulerAngles(), s = t.localScale();
        if (ImGui::DragFloat3("position", &p.x, 0.05f)) t.setLocalPosition(p);
        if (ImGui::DragFloat3("rotation", &e.x, 0.5f)) t.setLocalEulerAngles(e);
        if (ImGui::DragFloat3("scale", &s.x, 0.01f)) t.setLocalScale(s);
        for (const auto& c : o->components()) {
            // Two components of one type share a title and an "enabled" label; the address keeps
            // their widgets apart.
            ImGui::PushID(c.get());
            std::string title(c->typeName());
            if (ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
                bool enabled = c->enabled();
                if (ImGui::Checkbox("enabled", &enabled)) c->setEnabled(enabled);
                if (const ComponentInfo* info = c->info())
                    for (const FieldInfo& f : info->fields) ImGui::Text("%s: %s", f.name.c_str(), f.show(*c).c_str());
            }
            ImGui::PopID();
        }
    }

    void draw(World& world, const RenderStats& stats, int width, int height) {
        if (!start()) return;
        // Both backends must begin their frame before ImGui does, since they supply it with the
        // display size and input.
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();

        float sum = 0, worst = 0;
        for (float ms : frameMs) {
            sum += ms;
            worst = std::max(worst, ms);
        }
        float avg = sum / frameMs.size();
        ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(360, std::min(640.0f, height - 20.0f)), ImGuiCond_FirstUseEver);
        ImGui::Begin("citybrawl (F1)");
        ImGui::Text("frame %.2f ms (%.0f fps), worst %.2f ms", avg, avg > 0 ? 1000 / avg : 0, worst);
        // Passing next as the offset puts the oldest frame at the left. The scale is fixed at 0 to
        // 50 ms, so heights compare from frame to frame.
        ImGui::PlotLines("##frames", frameMs.data(), int(frameMs.size()), int(next), nullptr, 0, 50, ImVec2(-1, 50));
        const Time& time = world.time();
        ImGui::Text("scene %s   t %.2f s   scale %.2f", world.sceneName().c_str(), time.time(), time.timeScale());
        ImGui::Text("%zu objects, %zu meshes, %zu shadows, %d draws, %dx%d", world.objectCount(), stats.instances,
                    stats.shadows, stats.drawCalls, width, height);
        ImGui::Separator();
        if (ImGui::BeginChild("tree", ImVec2(0, 0), false))
            for (GameObject* r : world.roots()) tree(world, *r);
        // Unlike TreePop(), this is required even when BeginChild() returned false.
        ImGui::EndChild();
        ImGui::End();

        ImGui::SetNextWindowPos(ImVec2(width - 370.0f, 10), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(360, std::min(520.0f, height - 20.0f)), ImGuiCond_FirstUseEver);
        ImGui::Begin("inspector");
        inspector(world);
        ImGui::End();

        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
};

DebugOverlay::DebugOverlay() : impl_(std::make_unique<Impl>()) {}
DebugOverlay::~DebugOverlay() { shutdown(); }

void DebugOverlay::attach(SDL_Window* window, void* glContext) {
    // Must come before the new values are stored: the running backends are bound to the old window
    // and context.
    impl_->stop();
    impl_->window = window;
    impl_->context = glContext;
}

// Returns true when ImGui wants the event, so the caller can keep it from the game.
bool DebugOverlay::handleEvent(const SDL_Event& e) {
    if (!impl_->started) return false;
    // ImGui sees every event, even those reported as not taken, so its own key and mouse state
    // stays in step.
    ImGui_ImplSDL2_ProcessEvent(&e);
    const ImGuiIO& io = ImGui::GetIO();
    switch (e.type) {
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL: return io.WantCaptureMouse;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            // F1 always reaches the window, so the overlay can be closed.
            if (e.type != SDL_TEXTINPUT && e.key.keysym.sym == SDLK_F1) return false;
            return io.WantCaptureKeyboard;
        default: return false;
    }
}

// Works without ImGui having started, so the graph already has history when the overlay is first
// opened.
void DebugOverlay::recordFrame(double seconds) {
    impl_->frameMs[impl_->next] = float(seconds * 1000);
    impl_->next = (impl_->next + 1) % impl_->frameMs.size();
}

void DebugOverlay::draw(World& world, const RenderStats& stats, int width, int height) {
    if (visible_) impl_->draw(world, stats, width, height);
}

// The GL context must still be alive here, as the OpenGL backend frees its objects.
void DebugOverlay::shutdown() { impl_->stop(); }

}  // namespace cb
