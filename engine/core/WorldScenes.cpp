// Scenes: loading now, at the end of the frame or in the background, unloading
// all but the objects kept across loads, and the resource templates a scene's
// source provides.
#include "engine/core/World.h"

#include <future>

namespace cb {

// --- scenes -------------------------------------------------------------------------

bool World::loadSceneNow(const std::string& name, std::string& error) {
    if (!source_) {
        error = "no scene source is set";
        lastSceneError_ = error;
        return false;
    }
    // Parsing comes before anything is unloaded, so a scene that fails to parse leaves the current
    // one in place.
    auto data = source_->parse(name, error);
    if (!data) {
        lastSceneError_ = error;
        return false;
    }
    return switchScene(name, data);
}

// Only notes the name, so of several requests the last one counts.
void World::loadScene(const std::string& name) { pendingScene_ = name; }

std::shared_ptr<SceneLoadProgress> World::loadSceneAsync(const std::string& name) {
    auto progress = std::make_shared<SceneLoadProgress>();
    progress->scene = name;
    if (!source_) {
        progress->isDone = true;
        log_.error("scene \"" + name + "\" could not be loaded: no scene source is set");
        return progress;
    }
    auto load = std::make_unique<AsyncLoad>();
    load->progress = progress;
    load->error = std::make_shared<std::string>();
    load->requestFrame = time_.frame_;
    // The thread gets its own shares of the source and the error text and does not touch the
    // world. The text may be read only once `parsed` is ready, since the parser may still be
    // writing it.
    std::shared_ptr<SceneSource> src = source_;
    std::shared_ptr<std::string> err = load->error;
    load->parsed = std::async(std::launch::async, [src, name, err] { return src->parse(name, *err); });
    progress->progress = 0.1f;
    asyncLoad_ = std::move(load);
    return progress;
}

void World::unloadScene() {
    // A copy, because destroyNow erases each root from roots_.
    std::vector<GameObject*> roots = roots_;
    for (GameObject* r : roots)
        if (!r->keptAcrossLoads_ && !r->dead_) destroyNow(*r);
    destroyQueue_.clear();
    resourceCache_.clear();
    forEachSystem([](System& s) { s.sceneUnloaded(); });
}

bool World::switchScene(const std::string& name, const std::shared_ptr<const SceneData>& data) {
    unloadScene();
    std::vector<GameObject*> roots = data->build(*this);
    sceneName_ = name;
    // Drops a request made while the old scene was being unloaded; one made during activateTrees
    // below is kept.
    pendingScene_.clear();
    if (events_.enabled()) events_.write(events_.begin("scene").add("name", name));
    // Systems hear of the new scene before activateTrees runs on its objects.
    forEachSystem([](System& s) { s.sceneBuilt(); });
    activateTrees(roots);
    return true;
}

TemplateRef World::resourceTemplate(const std::string& name) {
    auto it = resourceCache_.find(name);
    if (it != resourceCache_.end()) return it->second;
    if (!source_) return nullptr;
    std::string error;
    TemplateRef t = source_->resourceTemplate(name, error);
    if (!t) log_.error("resource template \"" + name + "\" could not be loaded: " + error);
    // A failed load is stored as null as well, so it is logged once and not tried again until
    // unloadScene clears the cache.
    resourceCache_[name] = t;
    return t;
}

}  // namespace cb
