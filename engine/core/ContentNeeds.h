#pragma once
// Names the game's code looks up in content at run time — scenes loaded by
// name, resources made by name, tags searched or compared, objects and
// children found by name, animator parameters set and states compared, clips
// played — declared next to the code that uses them:
//
//   CB_CONTENT_NEEDS_SCENE("LoadingScene");
//   CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("HealthController", "isDead", "bool");
//   ...
//   world().loadScene("LoadingScene");
//
// so the content check can report the ones the content lacks before the game
// meets them in play. Where the name belongs to a figure (children, animator
// parameters and states, clips), the first argument is the component type
// whose objects need it: each object carrying that component must have the
// child, or an Animator (or Animation) on the same object whose file has the
// name. A figure without that animation component is not asked.
#include <string>
#include <vector>

namespace cb {

enum class ContentNeedKind {
    Scene,              // content/scenes/NAME.json
    Resource,           // content/resources/NAME.json
    Tag,                // some object of a scene or template carries it
    Object,             // some object of a scene is named so (World::find)
    Child,              // every owner object has the child (a path "a/b" allowed)
    AnimatorParameter,  // in the owner's Animator controller, of type `detail`
    AnimatorState,      // a state of the owner's Animator controller
    AnimationClip,      // a clip of the owner's Animation file
};

struct ContentNeed {
    ContentNeedKind kind = ContentNeedKind::Scene;
    std::string owner;   // component type, for the figure's needs; else empty
    std::string name;
    std::string detail;  // a parameter's type: "float", "bool" or "trigger"
    std::string where;   // the source file declaring it, repository-relative
};

class ContentNeeds {
public:
    // Every declaration, sorted by kind, owner, name and source file.
    static std::vector<ContentNeed> declared();
    static bool declare(ContentNeedKind kind, std::string owner, std::string name, std::string detail,
                        const char* sourceFile);
    // "game/hud/Hudscript.cpp" from a compiler's path of that file.
    static std::string relativeSource(const char* sourceFile);
};

const char* contentNeedKindName(ContentNeedKind kind);

}  // namespace cb

#define CB_CONTENT_NEEDS_CONCAT2(a, b) a##b
#define CB_CONTENT_NEEDS_CONCAT(a, b) CB_CONTENT_NEEDS_CONCAT2(a, b)
#define CB_CONTENT_NEED(kind, owner, name, detail)                                               \
    [[maybe_unused]] static const bool CB_CONTENT_NEEDS_CONCAT(cbContentNeed_, __LINE__) = \
        ::cb::ContentNeeds::declare(::cb::ContentNeedKind::kind, owner, name, detail, __FILE__)
#define CB_CONTENT_NEEDS_SCENE(name) CB_CONTENT_NEED(Scene, "", name, "")
#define CB_CONTENT_NEEDS_RESOURCE(name) CB_CONTENT_NEED(Resource, "", name, "")
#define CB_CONTENT_NEEDS_TAG(name) CB_CONTENT_NEED(Tag, "", name, "")
#define CB_CONTENT_NEEDS_OBJECT(name) CB_CONTENT_NEED(Object, "", name, "")
#define CB_CONTENT_NEEDS_CHILD(owner, name) CB_CONTENT_NEED(Child, owner, name, "")
#define CB_CONTENT_NEEDS_ANIMATOR_PARAMETER(owner, name, type) CB_CONTENT_NEED(AnimatorParameter, owner, name, type)
#define CB_CONTENT_NEEDS_ANIMATOR_STATE(owner, name) CB_CONTENT_NEED(AnimatorState, owner, name, "")
#define CB_CONTENT_NEEDS_ANIMATION_CLIP(owner, name) CB_CONTENT_NEED(AnimationClip, owner, name, "")
