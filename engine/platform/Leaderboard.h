#pragma once
// The game-services leaderboard: is a player signed in, and post a score.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Ref.h"

namespace cb {

class Leaderboard {
public:
    using ReportCallback = std::function<void(bool success)>;
    virtual ~Leaderboard() = default;
    virtual bool isSignedIn() const = 0;
    // The answer comes in a later frame; with an owner, it is dropped if the
    // owner is gone by then. Posting while signed out fails.
    virtual void reportScore(const std::string& boardId, std::int64_t score, ReportCallback done,
                             Ref<GameObject> owner = {}) = 0;
    // The best score this device has posted to the board successfully.
    virtual std::optional<std::int64_t> bestScore(const std::string& boardId) const = 0;
};

}  // namespace cb
