#pragma once
// Which mission a mission-mode level belongs to, and how many missions its
// progress has opened. Five levels to a mission: levels 1-5 are mission 1,
// 6-10 mission 2, and so on. The level-end unlock opens the next mission as
// soon as the stored level reaches the last level of a mission (5, 10, 15),
// so a stored level c has opened c / 5 + 1 missions, never more than four.
namespace missionprogress {

inline constexpr int kLevelsPerMission = 5;
inline constexpr int kMissions = 4;

inline int missionOfLevel(int level) { return level < 1 ? 1 : (level - 1) / kLevelsPerMission + 1; }

inline int missionsOpenedBy(int currentLevel) {
    int m = currentLevel / kLevelsPerMission + 1;
    return m < 1 ? 1 : (m > kMissions ? kMissions : m);
}

}  // namespace missionprogress
