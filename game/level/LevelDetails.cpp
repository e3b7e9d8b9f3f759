/*
 * Registers the level-data components and the names of their fields; they have no behaviour of
 * their own, as LevelSpawner reads the definitions and, in free mode, writes each live opponent
 * back into its point's g or y.
 */
#include "game/level/LevelDetails.h"

#include "engine/core/Registry.h"

REGISTER_COMPONENT(EnemyData, fields(&EnemyData::health, "health", &EnemyData::g, "g"));
REGISTER_COMPONENT(GangstersData, fields(&GangstersData::health, "health", &GangstersData::y, "y"));
REGISTER_COMPONENT(LevelDetails,
                   fields(&LevelDetails::player, "player", &LevelDetails::gangsters, "gangsters", &LevelDetails::enemies,
                          "enemies", &LevelDetails::newenemymonster, "newenemymonster", &LevelDetails::newgangsterhulk,
                          "newgangsterhulk", &LevelDetails::zombiedog, "zombiedog", &LevelDetails::timer, "timer",
                          &LevelDetails::reward, "reward", &LevelDetails::finish, "finish", &LevelDetails::mainString,
                          "mainString"));
