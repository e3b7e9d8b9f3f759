// The crowd's neighbour grid; see NavNeighbourGrid.h.
#include "engine/nav/NavNeighbourGrid.h"

#include <DetourCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cb::nav_detail {

namespace {
// The widest box of cells laid out flat; a crowd spread wider goes to
// Detour's grid. Detour keeps cell numbers in 16 bits, so they must fit too.
constexpr long long kMostCells = 1 << 20;
constexpr int kCellLimit = std::numeric_limits<short>::max() - 64;
constexpr int kMargin = 16;  // cells
// Up to this many items a query tests each of them instead of walking cells:
// laying the cells out costs more than that.
constexpr std::size_t kFewItems = 32;
}  // namespace

bool NeighbourGrid::init(int poolSize, float cellSize) {
    if (poolSize <= 0 || poolSize > 0xffff || !(cellSize > 0)) return false;
    invCellSize_ = 1.0f / cellSize;
    poolSize_ = poolSize;
    detour_.reset(dtAllocProximityGrid());
    return detour_ && detour_->init(poolSize, cellSize);
}

int NeighbourGrid::cellOf(float v) const { return static_cast<int>(dtMathFloorf(v * invCellSize_)); }

void NeighbourGrid::clear() { added_.clear(); }

void NeighbourGrid::addItem(unsigned short id, float minx, float miny, float maxx, float maxy) {
    added_.push_back({id, {minx, miny, maxx, maxy}, cellOf(minx), cellOf(miny), cellOf(maxx), cellOf(maxy)});
}

void NeighbourGrid::layOut() {
    for (int c : used_) heads_[static_cast<std::size_t>(c)] = -1;
    used_.clear();
    for (int r : usedRows_) rows_[static_cast<std::size_t>(r)] = {std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    usedRows_.clear();
    entries_.clear();
    int x0 = std::numeric_limits<int>::max(), y0 = x0, x1 = std::numeric_limits<int>::min(), y1 = x1;
    for (const Added& a : added_) {
        x0 = std::min(x0, a.x0);
        y0 = std::min(y0, a.y0);
        x1 = std::max(x1, a.x1);
        y1 = std::max(y1, a.y1);
    }
    const bool fits = x0 >= -kCellLimit && y0 >= -kCellLimit && x1 <= kCellLimit && y1 <= kCellLimit;
    few_ = false;
    if (added_.size() <= kFewItems && (added_.empty() || fits)) {
        // Detour's pool must hold every cell entry, or it drops the last.
        long long cells = 0;
        for (const Added& a : added_) cells += static_cast<long long>(a.x1 - a.x0 + 1) * (a.y1 - a.y0 + 1);
        if (cells <= poolSize_) {
            few_ = flat_ = true;
            return;
        }
    }
    flat_ = added_.empty() || (fits && static_cast<long long>(x1 - x0 + 1) * (y1 - y0 + 1) <= kMostCells);
    if (!flat_) {
        detour_->clear();
        for (const Added& a : added_) detour_->addItem(a.id, a.box[0], a.box[1], a.box[2], a.box[3]);
        return;
    }
    if (added_.empty()) return;
    // Grow the laid-out box to hold this frame's; it is kept, so that a
    // crowd moving about inside it is laid out without clearing it all.
    if (x0 < bx_ || y0 < by_ || x1 >= bx_ + bw_ || y1 >= by_ + bh_) {
        // With room round it, so that it seldom grows again.
        const int nx0 = (bw_ ? std::min(bx_, x0) : x0) - kMargin, ny0 = (bh_ ? std::min(by_, y0) : y0) - kMargin;
        const int nx1 = (bw_ ? std::max(bx_ + bw_ - 1, x1) : x1) + kMargin;
        const int ny1 = (bh_ ? std::max(by_ + bh_ - 1, y1) : y1) + kMargin;
        if (static_cast<long long>(nx1 - nx0 + 1) * (ny1 - ny0 + 1) <= kMostCells) {
            bx_ = nx0, by_ = ny0, bw_ = nx1 - nx0 + 1, bh_ = ny1 - ny0 + 1;
        } else {
            bx_ = x0, by_ = y0, bw_ = x1 - x0 + 1, bh_ = y1 - y0 + 1;
        }
        heads_.assign(static_cast<std::size_t>(bw_) * static_cast<std::size_t>(bh_), -1);
        rows_.assign(static_cast<std::size_t>(bh_), {std::numeric_limits<int>::max(), std::numeric_limits<int>::min()});
    }
    // Detour's pool takes cell entries in the order they come until it is full.
    int room = poolSize_;
    for (const Added& a : added_)
        for (int y = a.y0; y <= a.y1; ++y)
            for (int x = a.x0; x <= a.x1; ++x) {
                if (room == 0) return;
                --room;
                const int c = (y - by_) * bw_ + (x - bx_);
                int& head = heads_[static_cast<std::size_t>(c)];
                if (head < 0) {
                    used_.push_back(c);
                    Row& row = rows_[static_cast<std::size_t>(y - by_)];
                    if (row.x0 > row.x1) usedRows_.push_back(y - by_);
                    row.x0 = std::min(row.x0, x);
                    row.x1 = std::max(row.x1, x);
                }
                entries_.push_back({a.id, head});
                head = static_cast<int>(entries_.size()) - 1;
            }
}

int NeighbourGrid::queryItems(float minx, float miny, float maxx, float maxy, unsigned short* ids,
                              int maxIds) const {
    if (!flat_) return detour_->queryItems(minx, miny, maxx, maxy, ids, maxIds);
    if (few_) return queryFew(cellOf(minx), cellOf(miny), cellOf(maxx), cellOf(maxy), ids, maxIds);
    if (entries_.empty()) return 0;
    const int x0 = std::max(cellOf(minx), bx_), y0 = std::max(cellOf(miny), by_);
    const int x1 = std::min(cellOf(maxx), bx_ + bw_ - 1), y1 = std::min(cellOf(maxy), by_ + bh_ - 1);
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
        // Only the row's cells that hold anything.
        const Row& row = rows_[static_cast<std::size_t>(y - by_)];
        const int from = std::max(x0, row.x0), to = std::min(x1, row.x1);
        for (int x = from; x <= to; ++x)
            for (int e = heads_[static_cast<std::size_t>((y - by_) * bw_ + (x - bx_))]; e >= 0;
                 e = entries_[static_cast<std::size_t>(e)].next) {
                const unsigned short id = entries_[static_cast<std::size_t>(e)].id;
                int i = 0;
                while (i < n && ids[i] != id) ++i;
                if (i == n) {
                    if (n >= maxIds) return n;
                    ids[n++] = id;
                }
            }
    }
    return n;
}

// Detour's grid walks the query's cells row by row and, within a cell, from
// the latest added: an item comes first in the cell of its box nearest the
// query's lower corner, and items met in one cell come latest added first.
int NeighbourGrid::queryFew(int x0, int y0, int x1, int y1, unsigned short* ids, int maxIds) const {
    struct Met {
        int y, x, k;
    };
    Met met[kFewItems];
    int n = 0;
    for (int k = 0; k < static_cast<int>(added_.size()); ++k) {
        const Added& a = added_[static_cast<std::size_t>(k)];
        if (a.x1 < x0 || a.x0 > x1 || a.y1 < y0 || a.y0 > y1) continue;
        const Met m{std::max(a.y0, y0), std::max(a.x0, x0), k};
        int i = n++;
        for (; i > 0; --i) {
            const Met& p = met[i - 1];
            if (p.y < m.y || (p.y == m.y && (p.x < m.x || (p.x == m.x && p.k > m.k)))) break;
            met[i] = p;
        }
        met[i] = m;
    }
    // Each id once, as Detour keeps them.
    int out = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned short id = added_[static_cast<std::size_t>(met[i].k)].id;
        int j = 0;
        while (j < out && ids[j] != id) ++j;
        if (j < out) continue;
        if (out >= maxIds) return out;
        ids[out++] = id;
    }
    return out;
}

}  // namespace cb::nav_detail
