// The scene source: finds the files under the content folder, keeps every
// template parsed once, parses scenes and templates from text, checks the
// whole folder, and finds the content folder itself.
#include "engine/data/SceneFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/data/JsonText.h"
#include "engine/data/SceneFilesInternal.h"

namespace fs = std::filesystem;

namespace cb {

using namespace scenefiles_detail;

namespace {

// Reads scene and template files into checked specs and reports failures as text. Scenes are
// parsed afresh on each request, while templates from the folders go through loadTemplate, which
// keeps them in a cache shared under one mutex. Inside, errors travel as LoadError; loadTemplate
// stores them in the template entry, and the text parsers turn them into an error string and a
// null result. Parsing one file may load templates, so loadTemplate can be entered again before an
// outer call has finished.
json parseJson(const std::string& text, const std::string& file) {
    json j;
    jsontext::Fault fault;
    if (!jsontext::parse(text, j, fault))
        throw LoadError(file + ": " + jsontext::describe(text, fault));
    return j;
}

// The name becomes part of a file path, so separators and ".." are refused: "Car.v2" passes, "a/b"
// and "a..b" do not. The cast is needed because isalnum is undefined for negative char values.
bool validName(const std::string& name) {
    if (name.empty() || name.size() > 128) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ' ' || c == '.')) return false;
    return name.find("..") == std::string::npos;
}

// ok tells whether the file could be opened. An empty file is therefore a success with empty text,
// which is left to the JSON parser.
std::string readFile(const fs::path& p, bool& ok) {
    std::ifstream in(p, std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Fills a template from its file's JSON: {"template"?, "root": OBJECT}.
void parseTemplateBody(const JsonSceneSource::Impl& src, TemplateImpl& t, const json& j) {
    if (!j.is_object() || !j.contains("root")) throw LoadError(t.file + ": a template file needs a \"root\" object");
    for (auto& [k, _] : j.items())
        if (k != "template" && k != "root" && k != "//") throw LoadError(t.file + ": unknown key \"" + k + "\"");
    Loader loader(src, t.file, t.innerScopes);
    t.scope = loader.makeScope(true);
    t.virtualRoot = std::make_unique<NodeSpec>();
    t.virtualRoot->isVirtualRoot = true;
    auto root = loader.parseNode(j["root"], t.virtualRoot.get(), *t.scope, "root");
    // "/" paths start at the anchor, so it must be set before resolveAll. Moving the unique_ptr on
    // the next step does not move the node, and the raw pointer stays valid.
    t.scope->anchor = root.get();
    t.virtualRoot->children.push_back(std::move(root));
    loader.resolveAll(*t.virtualRoot->children.front());
    t.height = heightOf(*t.virtualRoot->children.front());
    // Set last, so an exception from any earlier step leaves the template marked as not parsed.
    t.parsed = true;
}

}  // namespace

// The result is not null, even on failure, so callers must look at parsed and error. Both are
// unset while the template is still being read by an outer call.
std::shared_ptr<TemplateImpl> JsonSceneSource::Impl::loadTemplate(const std::string& folder,
                                                                   const std::string& name) const {
    // The mutex is recursive because parsing below can come back here on the same thread, through
    // a field that names another template.
    std::lock_guard lock(mutex);
    std::string key = folder + "/" + name;
    auto it = templates.find(key);
    if (it != templates.end()) {
        if (!it->second->parsed && it->second->error.empty() &&
            std::find(loading.begin(), loading.end(), key) != loading.end()) {
            // Referenced while it is being parsed: fine for a template field (the
            // copy is made later), not for an instance placed inside itself.
        }
        return it->second;
    }
    auto t = std::make_shared<TemplateImpl>();
    t->name_ = name;
    t->file = display(key + ".json");
    // Stored before parsing, so a template that names itself, directly or through others, finds
    // this entry instead of reading its file again without end.
    templates[key] = t;
    if (!validName(name)) {
        // This entry stays in the cache, unlike those of failed reads, since the outcome depends
        // on the name alone.
        t->error = "\"" + name + "\" is not a valid template name";
        return t;
    }
    // loading holds the templates now being read, one inside the other. With 16 open, a request
    // for a 17th that is not cached gets an error.
    if (loading.size() >= static_cast<std::size_t>(kMaxTemplateNesting)) {
        // Each template read inside another nests the readers (and the copies
        // of placed templates) one level deeper.
        t->error = t->file + ": read inside " + std::to_string(loading.size()) +
                   " templates, one inside the other (starting with " + display(loading.front() + ".json") +
                   "); templates nest at most " + std::to_string(kMaxTemplateNesting) + " deep";
        templates.erase(key);  // read from a shallower place it may be fine
        return t;
    }
    loading.push_back(key);
    try {
        bool ok;
        std::string text = readFile(fs::path(contentDir) / (key + ".json"), ok);
        if (!ok) throw LoadError(t->file + ": cannot be read (no such template?)");
        parseTemplateBody(*this, *t, parseJson(text, t->file));
    } catch (const LoadError& e) {
        std::string msg = e.what();
        // Nested failures already carry their file; keep one message.
        t->error = msg;
        // The half-read tree is dropped. root() reads through virtualRoot, so it must not be
        // called on a failed template.
        t->scope.reset();
        t->virtualRoot.reset();
    }
    // Reached after success and after a LoadError alike. A key left behind would count towards the
    // nesting limit in later loads.
    loading.erase(std::remove(loading.begin(), loading.end(), key), loading.end());
    if (!t->parsed) templates.erase(key);  // a later fix of the file is seen
    return t;
}

JsonSceneSource::JsonSceneSource(std::string contentDir) : contentDir_(contentDir), impl_(std::make_unique<Impl>()) {
    impl_->contentDir = std::move(contentDir);
}

// Defined here because destroying the unique_ptr needs the complete Impl, which the public header
// only declares.
JsonSceneSource::~JsonSceneSource() = default;

std::shared_ptr<const SceneData> JsonSceneSource::parseText(const std::string& text, const std::string& file,
                                                            std::string& error) const {
    // Held for the whole parse, as fields may load templates into the shared cache.
    std::lock_guard lock(impl_->mutex);
    try {
        json j = parseJson(text, file);
        if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array())
            throw LoadError(file + ": a scene file needs an \"objects\" list");
        for (auto& [k, _] : j.items())
            if (k != "scene" && k != "objects" && k != "//") throw LoadError(file + ": unknown key \"" + k + "\"");
        auto scene = std::make_shared<SceneImpl>();
        scene->file = file;
        Loader loader(*impl_, file, scene->innerScopes);
        scene->scope = loader.makeScope(false);
        scene->virtualRoot = std::make_unique<NodeSpec>();
        scene->virtualRoot->isVirtualRoot = true;
        // With the virtual root as anchor, the first part of "/A/B" is looked up among the scene's
        // top-level objects.
        scene->scope->anchor = scene->virtualRoot.get();
        const json& objs = j["objects"];
        for (std::size_t i = 0; i < objs.size(); ++i)
            scene->virtualRoot->children.push_back(
                loader.parseNode(objs[i], scene->virtualRoot.get(), *scene->scope, "object " + std::to_string(i)));
        // Runs after the loop so that object 0 can refer to object 5.
        loader.resolveAll(*scene->virtualRoot);
        return scene;
    } catch (const LoadError& e) {
        error = e.what();
        return nullptr;
    }
}

// The result is not entered in the cache, so other files cannot find it by name.
TemplateRef JsonSceneSource::parseTemplateText(const std::string& text, const std::string& file,
                                               std::string& error) const {
    std::lock_guard lock(impl_->mutex);
    auto t = std::make_shared<TemplateImpl>();
    t->file = file;
    try {
        json j = parseJson(text, file);
        // value() throws on JSON that is not an object, so that case takes the fixed name and
        // parseTemplateBody then reports the real problem.
        t->name_ = j.is_object() ? j.value("template", std::string("unnamed")) : "unnamed";
        parseTemplateBody(*impl_, *t, j);
        return t;
    } catch (const LoadError& e) {
        error = e.what();
        return nullptr;
    }
}

std::shared_ptr<const SceneData> JsonSceneSource::parse(const std::string& name, std::string& error) const {
    if (!validName(name)) {
        error = "\"" + name + "\" is not a valid scene name";
        return nullptr;
    }
    std::string rel = "scenes/" + name + ".json";
    bool ok;
    std::string text = readFile(fs::path(contentDir_) / rel, ok);
    if (!ok) {
        error = impl_->display(rel) + ": cannot be read (no scene \"" + name + "\" in the content folder)";
        return nullptr;
    }
    return parseText(text, impl_->display(rel), error);
}

TemplateRef JsonSceneSource::templateNamed(const std::string& name, std::string& error) const {
    auto t = impl_->loadTemplate("templates", name);
    if (!t->parsed) {
        error = t->error;
        return nullptr;
    }
    return t;
}

// The folder is part of the cache key, so a template and a resource of the same name are separate
// entries.
TemplateRef JsonSceneSource::resourceTemplate(const std::string& name, std::string& error) const {
    auto t = impl_->loadTemplate("resources", name);
    if (!t->parsed) {
        error = t->error;
        return nullptr;
    }
    return t;
}

std::vector<ContentError> JsonSceneSource::checkAll() const {
    std::vector<ContentError> errors;
    auto each = [&](const std::string& folder, auto&& fn) {
        fs::path dir = fs::path(contentDir_) / folder;
        std::error_code ec;
        // A missing folder is skipped without an error. The error_code overload reports trouble
        // through ec instead of throwing.
        if (!fs::is_directory(dir, ec)) return;
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir, ec))
            if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
        // Directory order is unspecified; sorting makes the report come out in the same order each
        // time.
        std::sort(names.begin(), names.end());
        for (auto& n : names) fn(n, impl_->display(folder + "/" + n + ".json"));
    };
    auto record = [&](const std::string& file, const std::string& error) {
        std::string msg = error;
        // ContentError keeps the file apart and text() puts it in front again, so a leading
        // "content/scenes/A.json: " is cut here. A message that starts with another file's name is
        // kept whole.
        if (msg.rfind(file + ": ", 0) == 0) msg = msg.substr(file.size() + 2);
        errors.push_back({file, msg});
    };
    each("scenes", [&](const std::string& n, const std::string& file) {
        std::string err;
        if (!parse(n, err)) record(file, err);
    });
    each("templates", [&](const std::string& n, const std::string& file) {
        std::string err;
        if (!templateNamed(n, err)) record(file, err);
    });
    each("resources", [&](const std::string& n, const std::string& file) {
        std::string err;
        if (!resourceTemplate(n, err)) record(file, err);
    });
    // The folder walk sees only files that exist, so these scenes are looked for by name.
    for (const char* scene : {"StartLoading", "MenuScene", "LoadingScene", "GamePlay"}) {
        std::error_code ec;
        if (!fs::exists(fs::path(contentDir_) / "scenes" / (std::string(scene) + ".json"), ec))
            errors.push_back({impl_->display(std::string("scenes/") + scene + ".json"), "the scene is missing"});
    }
    BuildSettingsCheck settings = checkBuildSettings();
    errors.insert(errors.end(), settings.errors.begin(), settings.errors.end());
    errors.insert(errors.end(), settings.unknown.begin(), settings.unknown.end());
    return errors;
}

std::string findContentDir(const std::string& given, const std::string& executablePath) {
    std::error_code ec;
    auto isContent = [&](const fs::path& p) { return fs::is_directory(p / "scenes", ec); };
    // A given folder is returned as it stands, without the test for a "scenes" folder.
    if (!given.empty()) return given;
    std::vector<fs::path> candidates;
    if (!executablePath.empty()) {
        fs::path exe = fs::weakly_canonical(fs::path(executablePath), ec);
        fs::path dir = exe.parent_path();
        candidates.push_back(dir / "content");
        candidates.push_back(dir / ".." / "share" / "citybrawl" / "content");
        // A build folder inside the source tree: build/app/citybrawl → content/.
        for (fs::path p = dir; !p.empty() && p != p.root_path(); p = p.parent_path())
            candidates.push_back(p / "content");
    }
    candidates.push_back(fs::current_path(ec) / "content");
    // The first candidate with a "scenes" folder wins, so the order above is the priority: beside
    // the executable, the share folder, the parent folders from the nearest up, then the working
    // directory.
    for (auto& c : candidates)
        if (isContent(c)) return fs::weakly_canonical(c, ec).string();
    return {};
}

}  // namespace cb
