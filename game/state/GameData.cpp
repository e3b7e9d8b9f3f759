#include "game/state/GameData.h"

#include "engine/store/SettingsStore.h"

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

int GameData::GetCurrentMission() { return store().getInt(currentMission, 1); }
void GameData::SetCurrentMission(int value) {
    if (value <= kLastMission) store().setInt(currentMission, value);
}

int GameData::GetCurrentLevel() { return store().getInt(currentLevel, 1); }
void GameData::SetCurrentLevel(int value) {
    if (value <= kLastLevel) store().setInt(currentLevel, value);
}
