#pragma once
// The game's sounds, by name. Each is synthesised once per process, the
// first time it is asked for; an audio system with a sound device asks for
// all of them when it starts, so play never waits for synthesis there.
//
//   punch kick hit explosion clock_tick heartbeat jingle_complete
//   jingle_failed coin button_click whoosh dog_bite death
//   music_gameplay music_menu        (the two music clips loop seamlessly)
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace cb {

// Every standard clip, in the order listed above (all synthesised by then).
std::vector<const AudioClip*> standardClips();
// A standard clip by name; null for an unknown name.
const AudioClip* standardClip(std::string_view name);
// Synthesises the named clip afresh (the standard set is built with this).
std::optional<AudioClip> synthesizeClip(std::string_view name);
const std::vector<std::string>& standardClipNames();

// Writes each standard clip to <dir>/<name>.wav, for a developer to listen
// to. The folder must exist. False with a message on the first failure.
bool dumpClips(const std::string& dir, std::string& error);

}  // namespace cb
