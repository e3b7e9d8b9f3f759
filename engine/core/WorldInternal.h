#pragma once
// Shared by the world's own source files only; not part of its interface.

namespace cb::world_internal {

// Slack in comparisons of game time, so that 60 frames of 1/60 s add up to one
// second and a wait of exactly that long is due.
inline constexpr double kTimeEpsilon = 1e-6;

}  // namespace cb::world_internal
