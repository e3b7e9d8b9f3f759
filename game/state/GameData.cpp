/*
 * Keeps the progress under three fixed keys and asks for the current store at each call, so
 * nothing is cached here.
 */
#include "game/state/GameData.h"

#include "engine/store/SettingsStore.h"

#include <climits>

namespace {
constexpr int kLastMission = 4;
constexpr int kLastLevel = 20;
cb::SettingsStore& store() { return cb::SettingsStore::current(); }
}  // namespace

int GameData::GetRewardCoin() { return store().getInt(TotalReward, 100); }
void GameData::SetRewardCoin(int value) { store().setInt(TotalReward, value); }
void GameData::StoreFirstCoins() {
    if (!store().hasKey(TotalReward)) store().setInt(TotalReward, 100);
}

int GameData::AddCoins(int total, int change) {
    // Added in 64 bits, because an int sum would overflow before it could be compared: INT_MAX
    // plus 1 comes out as INT_MAX.
    long long sum = static_cast<long long>(total) + change;
    if (sum > INT_MAX) return INT_MAX;
    if (sum < INT_MIN) return INT_MIN;
    return static_cast<int>(sum);
}

int GameData::GetCurrentMission() { return store().getInt(currentMission, 1); }
void GameData::SetCurrentMission(int value) {
    // A 5 is dropped, not lowered to 4, so a stored 2 stays 2.
    if (value <= kLastMission) store().setInt(currentMission, value);
}

int GameData::GetCurrentLevel() { return store().getInt(currentLevel, 1); }
void GameData::SetCurrentLevel(int value) {
    if (value <= kLastLevel) store().setInt(currentLevel, value);
}
