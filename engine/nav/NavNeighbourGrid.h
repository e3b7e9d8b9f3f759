#pragma once
// Private to the navigation module: the crowd's neighbour grid. It finds the
// same agents, in the same order, as Detour's dtProximityGrid (cells of one
// size, the latest added first within a cell, the cells row by row, each
// agent once, at most so many), from cells laid out flat over where the
// agents are instead of hashed, so that a query walks only its own cells.
// A crowd spread too wide for that is left to Detour's grid, and a few
// agents are not laid out at all: a query looks at each of them.
#include <DetourProximityGrid.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace cb::nav_detail {

class NeighbourGrid {
public:
    // As dtProximityGrid::init: room for `poolSize` cell entries.
    bool init(int poolSize, float cellSize);
    void clear();
    // Items are added, then laid out once, then queried.
    void addItem(unsigned short id, float minx, float miny, float maxx, float maxy);
    void layOut();
    int queryItems(float minx, float miny, float maxx, float maxy, unsigned short* ids, int maxIds) const;
    bool flat() const { return flat_; }  // false: the queries go to Detour's grid

private:
    struct Added {
        unsigned short id;
        float box[4];
        int x0, y0, x1, y1;  // cells
    };
    struct Entry {
        unsigned short id;
        int next;  // the entry added before it in its cell, or -1
    };
    int cellOf(float v) const;
    float invCellSize_ = 0;
    int poolSize_ = 0;
    std::vector<Added> added_;
    std::vector<Entry> entries_;
    std::vector<int> heads_;  // by cell in the laid-out box; -1: empty
    std::vector<int> used_;   // cells whose head is set
    struct Row {
        int x0, x1;  // the cells of a row that hold entries lie between these
    };
    std::vector<Row> rows_;     // by row of the laid-out box
    std::vector<int> usedRows_;
    int bx_ = 0, by_ = 0, bw_ = 0, bh_ = 0;  // the laid-out box, in cells
    bool flat_ = true;
    bool few_ = false;  // queries look at each of added_
    int queryFew(int x0, int y0, int x1, int y1, unsigned short* ids, int maxIds) const;
    struct GridDeleter {
        void operator()(dtProximityGrid* g) const { dtFreeProximityGrid(g); }
    };
    std::unique_ptr<dtProximityGrid, GridDeleter> detour_;
};

}  // namespace cb::nav_detail
