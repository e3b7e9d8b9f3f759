# The game's session state and saved-progress accessors. Included by the
# game's build and by the state tests; needs citybrawl_store.
set(CITYBRAWL_GAME_STATE_SOURCES
  ${PROJECT_SOURCE_DIR}/game/state/Constants.cpp
  ${PROJECT_SOURCE_DIR}/game/state/GameData.cpp
)
