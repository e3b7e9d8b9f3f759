#pragma once
// The game's sounds, by name. Each is synthesised once per process, the
// first time its samples are asked for. An audio system with a sound device
// has them all made on a background thread as it starts (warmStandardClips),
// so neither the start nor, mostly, a play waits for synthesis; the silent
// output plays outlines and synthesises nothing.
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
// A standard clip's outline (name, rate, loop, length; no samples), known
// without synthesis; null for an unknown name.
const AudioClip* standardClipOutline(std::string_view name);
// Starts making every standard clip on a background thread, once per
// process; standardClip() of one not made yet waits for it.
void warmStandardClips();
// Synthesises the named clip afresh (the standard set is built with this).
std::optional<AudioClip> synthesizeClip(std::string_view name);
const std::vector<std::string>& standardClipNames();

// Writes each standard clip to <dir>/<name>.wav, for a developer to listen
// to. The folder must exist. False with a message on the first failure.
bool dumpClips(const std::string& dir, std::string& error);

}  // namespace cb
