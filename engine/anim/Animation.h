#pragma once
// Named-clip animation without a controller: the clips of one animation file
// (content/anim/<clips>.json), played, cross-faded and removed by name.
//
// Scene fields: clips (file name), playAutomatically, defaultClip (when
// empty, the file's first clip is the default).
//
// Playing a clip that already plays keeps its time (no rewind). A clip that
// does not loop stops playing when it reaches its end and leaves the figure
// in its last pose. A clip fading out still counts as playing until its
// weight reaches 0, but fires no more events; clips fading in or playing
// fire theirs. Playing a clip that was removed, or that the file lacks,
// writes a warning (once per clip and object) and changes nothing.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Registry.h"

namespace cb {

class AnimationSystem;

class Animation : public Component {
public:
    std::string clips;             // the animation file holding the clips
    bool playAutomatically = true;  // play the default clip once the clips are loaded
    std::string defaultClip;

    Animation();
    ~Animation() override;

    // Plays the clip at full weight at once and stops every other.
    void play(const std::string& name);
    // Fades the clip in over fadeSeconds (starting it if it is not playing)
    // while every other playing clip fades out over the same time.
    void crossFade(const std::string& name, float fadeSeconds = 0.3f);
    bool isPlaying(std::string_view name) const;
    bool isPlaying() const;  // any clip
    // The clip can no longer be played; if it plays it stops at once.
    void removeClip(const std::string& name);
    bool hasClip(std::string_view name) const;  // in the file and not removed
    void stop();

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    static FieldList sceneFields();
    static MethodList sceneMethods();

private:
    friend class AnimationSystem;
    struct Runtime;
    Runtime* runtime() const;  // loads on first use and when `clips` changed
    void advance(double dt);
    int playable(const std::string& name) const;  // clip index, or -1 after a warning
    std::string who() const;

    AnimationSystem* system_ = nullptr;
    bool registered_ = false;
    mutable std::unique_ptr<Runtime> rt_;
};

}  // namespace cb
