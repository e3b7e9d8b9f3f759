// The push apart that follows each crowd update: agents sunk into one
// another are found in a grid of cells and moved out by a share of their
// overlap.
#include <DetourCrowd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/nav/NavInternal.h"
#include "engine/nav/NavSystemImpl.h"

namespace cb {

using namespace nav_detail;

namespace {

// Agents overlapping after an update are pushed apart by this share of the
// overlap; they are looked for in cells of this size (m).
constexpr float kPushShare = 0.5f;
constexpr float kDeepOverlap = 0.7f;
constexpr float kPushCell = 1.0f;
std::int64_t cellOf(float v) { return static_cast<std::int64_t>(std::floor(v / kPushCell)); }
// Ordered by column, then row.
std::int64_t cellKey(std::int64_t x, std::int64_t z) { return x * (std::int64_t(1) << 32) + z; }

}  // namespace

// Detour parts agents by the six nearest it found, and in a thick crowd it
// does not find the nearest (see kGridRadius): agents there sink into one
// another, and pressed into a wall they come to stand on one spot. So after
// each update every pair of agents overlapping is pushed apart by a share of
// the overlap, a pair on one spot in a direction of their own; one at rest
// stays put and the other takes the whole push. The crowd's next update
// brings a pushed agent back onto the mesh.
void NavSystem::Impl::separate() {
    // By cell, and so by column of cells, then row: a column's run of rows
    // lies together. Last frame's order, without those gone and with
    // newcomers at the end, is nearly that: few agents change cells in a frame.
    constexpr std::uint8_t kAbsent = 0, kMoving = 1, kResting = 2, kPlaced = 3;
    placing.assign(static_cast<std::size_t>(crowd->getAgentCount()), kAbsent);
    float widestResting = 0;
    for (NavMeshAgent* a : agents)
        if (dtCrowdAgent* ag = agentOf(*a)) {
            const bool resting = a->heldFor_ >= kRestAfter;
            if (resting) widestResting = std::max(widestResting, ag->params.radius);
            placing[static_cast<std::size_t>(a->crowdIndex_)] = resting ? kResting : kMoving;
        }
    auto placed = [&](int index) {
        dtCrowdAgent* ag = crowd->getEditableAgent(index);
        std::uint8_t& state = placing[static_cast<std::size_t>(index)];
        const Placed p{cellKey(cellOf(ag->npos[0]), cellOf(ag->npos[2])), ag, state == kResting, {0, 0}, index};
        state = kPlaced;
        return p;
    };
    std::size_t kept = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto index = static_cast<std::size_t>(cells[i].index);
        const std::uint8_t state = index < placing.size() ? placing[index] : kAbsent;
        if (state == kMoving || state == kResting) cells[kept++] = placed(cells[i].index);
    }
    cells.resize(kept);
    for (NavMeshAgent* a : agents)
        if (a->crowdIndex_ >= 0 && agentOf(*a) && placing[static_cast<std::size_t>(a->crowdIndex_)] != kPlaced)
            cells.push_back(placed(a->crowdIndex_));
    auto before = [](const Placed& x, const Placed& y) {
        return x.key != y.key ? x.key < y.key : x.agent < y.agent;
    };
    // Into order by moving each out of place back; past this much moving, a sort.
    std::size_t moves = 0;
    const std::size_t most = 8 * cells.size() + 64;
    for (std::size_t i = 1; i < cells.size() && moves <= most; ++i) {
        if (!before(cells[i], cells[i - 1])) continue;
        const Placed p = cells[i];
        std::size_t j = i;
        do {
            cells[j] = cells[j - 1];
            --j;
            ++moves;
        } while (j > 0 && before(p, cells[j - 1]));
        cells[j] = p;
    }
    if (moves > most) std::sort(cells.begin(), cells.end(), before);
    // Each column's run, so a look into a column searches that run alone.
    columns.clear();
    columnOf.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::int64_t x = cellOf(cells[i].agent->npos[0]);
        if (columns.empty() || columns.back().x != x) columns.push_back({x, i, i});
        columns.back().end = i + 1;
        columnOf[i] = columns.size() - 1;
    }
    auto lower = [&](const Column& c, std::int64_t key) {
        return std::lower_bound(cells.begin() + static_cast<std::ptrdiff_t>(c.begin),
                                cells.begin() + static_cast<std::ptrdiff_t>(c.end), key,
                                [](const Placed& p, std::int64_t k) { return p.key < k; });
    };
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Placed& mine = cells[i];
        if (mine.resting) continue;  // those at rest are found by the others
        const float* p = mine.agent->npos;
        // Two on the move are found by the wider (the one earlier in the list
        // if both are as wide), which looks as far as two of its radii; one at
        // rest by the one on the move.
        const float radius = mine.agent->params.radius;
        const int reach = static_cast<int>(std::ceil((radius + std::max(radius, widestResting)) / kPushCell));
        const std::int64_t cx = cellOf(p[0]), cz = cellOf(p[2]);
        // The columns in reach lie next to its own in `columns`.
        std::size_t first = columnOf[i];
        while (first > 0 && columns[first - 1].x >= cx - reach) --first;
        for (std::size_t col = first; col < columns.size() && columns[col].x <= cx + reach; ++col) {
            const Column& column = columns[col];
            const std::int64_t last = cellKey(column.x, cz + reach);
            const auto end = cells.begin() + static_cast<std::ptrdiff_t>(column.end);
            for (auto at = lower(column, cellKey(column.x, cz - reach)); at != end && at->key <= last; ++at) {
                Placed& other = *at;
                const float theirs = other.agent->params.radius;
                if (&other == &mine) continue;
                if (!other.resting && (theirs > radius || (theirs == radius && &other < &mine))) continue;
                const float* q = other.agent->npos;
                const float apart = kDeepOverlap * (radius + theirs);
                float dx = p[0] - q[0], dz = p[2] - q[2];
                const float d2 = dx * dx + dz * dz;
                if (d2 >= apart * apart) continue;
                if (std::fabs(p[1] - q[1]) >= (mine.agent->params.height + other.agent->params.height) / 2) continue;
                float d = std::sqrt(d2);
                if (d < 1e-4f) {
                    const float angle = 2.3999632f * static_cast<float>(i + 1);  // the golden angle
                    dx = std::cos(angle);
                    dz = std::sin(angle);
                    d = 0;
                } else {
                    dx /= d;
                    dz /= d;
                }
                const float push = (apart - d) * kPushShare;
                const float mineShare = other.resting ? 1.0f : 0.5f;
                mine.push[0] += dx * push * mineShare;
                mine.push[1] += dz * push * mineShare;
                other.push[0] -= dx * push * (1 - mineShare);
                other.push[1] -= dz * push * (1 - mineShare);
            }
        }
    }
    for (const Placed& c : cells) {
        if (c.push[0] == 0 && c.push[1] == 0) continue;
        const float most = c.agent->params.radius * 0.5f;
        const float len = std::hypot(c.push[0], c.push[1]);
        const float scale = len > most ? most / len : 1.0f;
        c.agent->npos[0] += c.push[0] * scale;
        c.agent->npos[2] += c.push[1] * scale;
    }
}

}  // namespace cb
