// A bake on several threads: the scratch the workers freed does not stay
// resident after the bake, however many bakes of different maps follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "engine/core/ProcessMemory.h"
#include "engine/nav/GridCity.h"
#include "engine/nav/NavSystem.h"

using namespace cb;

namespace {

}  // namespace

// Under AddressSanitizer freed memory waits in its quarantine, so the
// resident size says nothing there.
#if !defined(__SANITIZE_ADDRESS__)
TEST(BakeMemory, BakesOnEightThreadsKeepOnlyTheMeshResident) {
    World world;
    NavSystem& nav = world.systemOrAdd<NavSystem>();
    nav.settings().threads = 8;
    nav.settings().cellSize = 0.3f;
    // Cities of different sizes, as levels of different maps bake one after another.
    const GridCity cities[] = {{200, 16}, {120, 8}, {240, 20}, {160, 12}};
    const long before = residentKb();
    long highest = 0;
    for (int round = 0; round < 3; ++round)
        for (const GridCity& city : cities) {
            ASSERT_TRUE(nav.bake(city.boxes()));
            highest = std::max(highest, residentKb() - before);
        }
    RecordProperty("resident_kb_grown", static_cast<int>(highest));
    EXPECT_LT(highest, 6 * 1024) << "kB more resident than before the first bake";
}
#endif
