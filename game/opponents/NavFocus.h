#pragma once
// The navigation's focus (NavSystem::setFocus) is where the hero is: fighters
// and cars set it alike each frame, with this reach. Further from the hero
// they are steered more cheaply, where a player tells nothing of their steps
// apart.
inline constexpr float kSeenClosely = 40.0f;
