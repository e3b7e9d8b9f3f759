// Baked navigation files: a scene whose geometry was baked loads the same mesh
// (same paths) instead of baking; a damaged, foreign or outdated file is
// refused with a message and the scene is baked at load; the key follows
// everything that shapes the mesh.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/nav/GridCity.h"
#include "engine/nav/NavMeshBake.h"
#include "engine/nav/NavMeshCache.h"
#include "engine/nav/NavTestScene.h"

using namespace cb;
using namespace navtest;
namespace fs = std::filesystem;

namespace {

// A folder of its own for the running test. The process id and the test's name keep tests run side
// by side apart, and clearing it first removes what a run that broke off left behind. The name
// comes from the current test, so it can only be made while one runs.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() /
               ("cb-navfile-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

std::vector<unsigned char> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeAll(const fs::path& p, const std::vector<unsigned char>& bytes) {
    // Opening for output truncates the file, so a shortened copy leaves no tail of the longer one
    // before it.
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The trailing checksum made right again, as a file crafted (not merely
// damaged) would have it.
void reseal(std::vector<unsigned char>& bytes) {
    // 64-bit FNV-1a over everything but the last 8 bytes, which hold the sum. The bound is written
    // as i + 8 so that the unsigned size is never subtracted from. The bytes must number at least
    // 8 for the copy at the end.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
        h ^= bytes[i];
        h *= 0x100000001b3ull;
    }
    std::memcpy(bytes.data() + bytes.size() - 8, &h, 8);
}

// Where the first tile's data starts: the file header, the stats, the mesh
// parameters, the tile count, then the tile's polygon count and size.
constexpr std::size_t kFirstTile = 8 + 4 + 8 + 4 + 24 + 20 + 8 + 4 + 8;

// Small enough to bake anew for each case of the tests below. The routes use crossings up to index
// 4, so they go with this number of blocks.
GridCity smallCity() {
    GridCity c;
    c.size = 80;
    c.blocks = 4;
    return c;
}

// A few ways across the city: their corners must not depend on where the
// mesh came from.
std::vector<std::vector<Vec3>> routes(const NavSystem& nav, const GridCity& c) {
    std::vector<std::vector<Vec3>> out;
    const int ends[][4] = {{0, 0, 4, 4}, {1, 3, 3, 0}, {2, 2, 0, 4}, {4, 1, 1, 2}};
    for (const auto& e : ends) {
        std::vector<Vec3> corners;
        // The result is not looked at here; a caller that needs a real path has to check that the
        // corners are not empty.
        nav.findPath(c.crossing(e[0], e[1]), c.crossing(e[2], e[3]), corners);
        out.push_back(corners);
    }
    return out;
}

// A world holding the small city as scene geometry.
struct CityScene {
    // The order of the members matters: nav refers to a system inside world, so world must be
    // built before it. The listener holds this object's address, so a scene has to stay where it
    // was made.
    GridCity city = smallCity();
    World world;
    NavSystem& nav = world.systemOrAdd<NavSystem>();
    std::vector<std::string> log;
    explicit CityScene(const fs::path& folder) {
        world.log().addListener([this](LogLevel, const std::string& text) { log.push_back(text); });
        nav.setBakedMeshFolder(folder.string());
        int i = 0;
        // One object for each box, in the city's own order. The key depends on the order of the
        // boxes, so two scenes built here share a key and can share a file.
        for (const StaticBox& b : city.boxes()) {
            GameObject& o = world.createObject("box" + std::to_string(i++));
            o.transform().setPosition(b.center);
            auto& t = o.addComponent<TestBox>();
            t.halfExtents = b.halfExtents;
            t.walkableTop = b.walkableTop;
        }
    }
    void load() {
        // Cleared first, so that logged() answers for the latest load alone.
        log.clear();
        nav.sceneBuilt();
    }
    // True if some message since the last load contains the given part.
    bool logged(const std::string& part) const {
        for (const auto& l : log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

}  // namespace

TEST(BakeFile, ASceneLoadsItsBakedMeshAndPlansTheSamePaths) {
    TempDir dir;
    // The folder is still empty, so this load has no file to find and must bake.
    CityScene fresh(dir.path);
    fresh.load();
    EXPECT_EQ(fresh.nav.lastSource(), NavBakeSource::Baked);
    EXPECT_TRUE(fresh.logged("baked at load")) << "a missing file is said";
    const auto freshRoutes = routes(fresh.nav, fresh.city);
    const NavBakeStats freshStats = fresh.nav.lastBake();

    // With true the call may write the file; with false it only reports how the file on disk
    // compares, as the next check does.
    NavBakedFile written = fresh.nav.writeBakedFile(dir.path.string(), true);
    ASSERT_EQ(written.state, NavBakedFile::State::Written) << written.message;
    EXPECT_EQ(fresh.nav.writeBakedFile(dir.path.string(), false).state, NavBakedFile::State::Current);

    // A second world with the same boxes, hence the same key; only the file now in the folder
    // makes its load differ from the first.
    CityScene cached(dir.path);
    cached.load();
    EXPECT_EQ(cached.nav.lastSource(), NavBakeSource::File);
    EXPECT_TRUE(cached.logged("loaded the baked nav/" + written.file));
    EXPECT_EQ(cached.nav.lastBake().tiles, freshStats.tiles);
    EXPECT_EQ(cached.nav.lastBake().polygons, freshStats.polygons);
    EXPECT_EQ(cached.nav.lastBake().boxes, freshStats.boxes);
    const auto cachedRoutes = routes(cached.nav, cached.city);
    ASSERT_EQ(cachedRoutes.size(), freshRoutes.size());
    for (std::size_t r = 0; r < freshRoutes.size(); ++r) {
        // Two empty routes would compare equal, so each must have corners before the comparison
        // means anything.
        ASSERT_FALSE(freshRoutes[r].empty());
        ASSERT_EQ(cachedRoutes[r].size(), freshRoutes[r].size()) << "route " << r;
        for (std::size_t i = 0; i < freshRoutes[r].size(); ++i)
            EXPECT_EQ(std::memcmp(&cachedRoutes[r][i], &freshRoutes[r][i], sizeof(Vec3)), 0)
                << "route " << r << " corner " << i;
    }

    // Agents walk the loaded mesh as they walk a baked one.
    auto walk = [](CityScene& s) {
        // Walks a fixed number of frames and returns wherever the agent is then. The bitwise
        // comparison below thus covers the steering over the loaded mesh as well as the planned
        // path.
        GameObject& o = s.world.createObject("walker");
        o.transform().setPosition(s.city.crossing(0, 0));
        auto& a = o.addComponent<NavMeshAgent>();
        a.setDestination(s.city.crossing(3, 2));
        for (int i = 0; i < 300; ++i) s.world.step(kFrame);
        return o.transform().position();
    };
    const Vec3 a = walk(fresh), b = walk(cached);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << showVec3(a) << " vs " << showVec3(b);
}

TEST(BakeFile, ABadFileIsRefusedWithAMessageAndTheSceneIsBaked) {
    TempDir dir;
    CityScene first(dir.path);
    first.load();
    NavBakedFile written = first.nav.writeBakedFile(dir.path.string(), true);
    ASSERT_EQ(written.state, NavBakedFile::State::Written) << written.message;
    const fs::path file = dir.path / written.file;
    // Kept in memory, because every case overwrites the one file on disk.
    const std::vector<unsigned char> good = readAll(file);
    const std::vector<Vec3> goodRoute = routes(first.nav, first.city)[0];

    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> spoil;
        const char* message;  // part of the warning
    };
    // The expected messages also fix the order of the checks. The newer format is not resealed,
    // yet must be reported by its version and not by its checksum, so the version is looked at
    // first. The later cases are resealed to get past the checksum and reach the checks behind it.
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "not a baked navigation mesh"},
        {"another kind of file", [](auto& b) { std::memcpy(b.data(), "{\"scene\"", 8); }, "not a baked navigation mesh"},
        {"a newer format", [](auto& b) { b[8] = 99; }, "format version 99"},
        {"cut short", [](auto& b) { b.resize(b.size() / 2); }, "checksum"},
        {"one byte flipped", [](auto& b) { b[b.size() / 3] ^= 0x10; }, "checksum"},
        {"a byte added", [](auto& b) { b.push_back(0); }, "checksum"},
        {"baked for other boxes",
         [](auto& b) {
             // The key follows 8 bytes of magic and 4 of version, hence offset 12. The file keeps
             // its name, so only the key stored inside can tell that it belongs to other boxes.
             b[12] ^= 1;  // the key
             reseal(b);
         },
         "other geometry"},
        {"a tile that is not Detour data",
         [](auto& b) {
             // The file's own header stays intact, so the refusal has to come from looking at the
             // tile.
             b[kFirstTile] ^= 0xff;  // the tile's magic
             reseal(b);
         },
         "not navigation data"},
        {"a tile whose counts do not fit its size",
         [](auto& b) {
             // The eighth 4-byte field of Detour's tile header, so offset 28. The data does not
             // grow with the count, so the size worked out from the header no longer fits the size
             // stored.
             b[kFirstTile + 28] += 1;  // the tile header's vertex count
             reseal(b);
         },
         "does not match its header"},
        {"more tiles than the mesh holds",
         [](auto& b) {
             // The count sits 12 bytes before the tile data, ahead of the tile's polygon count and
             // size: 88 - 12 = 76. Filling its two low bytes makes it at least 65535.
             b[kFirstTile - 12] = 0xff;  // the tile count
             b[kFirstTile - 11] = 0xff;
             reseal(b);
         },
         "impossible"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case spoils a fresh copy, so damage does not add up from one to the next.
        std::vector<unsigned char> bytes = good;
        c.spoil(bytes);
        writeAll(file, bytes);
        // A new world for each case, so that no mesh from an earlier load can hide a failed one.
        CityScene s(dir.path);
        s.load();
        EXPECT_EQ(s.nav.lastSource(), NavBakeSource::Baked);
        EXPECT_TRUE(s.logged("was refused")) << (s.log.empty() ? "" : s.log.back());
        EXPECT_TRUE(s.logged(c.message)) << (s.log.empty() ? "" : s.log.back());
        EXPECT_TRUE(s.logged("baked at load"));
        EXPECT_EQ(routes(s.nav, s.city)[0].size(), goodRoute.size()) << "the bake at load works";
        // Asked with false, so the spoiled file is only judged, not replaced. It exists under the
        // right name, which makes it stale and not missing.
        EXPECT_EQ(s.nav.writeBakedFile(dir.path.string(), false).state, NavBakedFile::State::Stale)
            << "a check finds the file out of date";
    }
}

// A key that missed an input would let a scene load a mesh baked for something else; one that took
// in too much would throw good files away. The table therefore holds changes of both kinds.
TEST(BakeFile, TheKeyFollowsWhatShapesTheMesh) {
    const std::vector<StaticBox> boxes = smallCity().boxes();
    const NavBakeSettings base;
    const std::uint64_t key = navBakeKey(boxes, base);
    struct Case {
        const char* what;
        std::function<void(std::vector<StaticBox>&, NavBakeSettings&)> change;
        bool changesKey;
    };
    // The thread count changes how fast a bake goes, not what it yields, so it must leave the key
    // alone. Swapping two boxes leaves the geometry as it was but still changes the key, since the
    // order counts.
    const Case cases[] = {
        {"nothing", [](auto&, auto&) {}, false},
        {"the thread count", [](auto&, auto& s) { s.threads = 7; }, false},
        {"a box moved a millimetre", [](auto& b, auto&) { b[3].center.x += 0.001f; }, true},
        {"a box turned", [](auto& b, auto&) { b[3].rotation = Quat::euler(0, 1, 0); }, true},
        {"a box resized", [](auto& b, auto&) { b[3].halfExtents.y += 1; }, true},
        {"a roof made walkable", [](auto& b, auto&) { b[3].walkableTop = !b[3].walkableTop; }, true},
        {"a box added", [](auto& b, auto&) { b.push_back(b[3]); }, true},
        {"two boxes swapped", [](auto& b, auto&) { std::swap(b[2], b[3]); }, true},
        {"the cell size", [](auto&, auto& s) { s.cellSize = 0.25f; }, true},
        {"the cell height", [](auto&, auto& s) { s.cellHeight = 0.2f; }, true},
        {"the agent radius", [](auto&, auto& s) { s.agentRadius = 0.6f; }, true},
        {"the agent height", [](auto&, auto& s) { s.agentHeight = 1.8f; }, true},
        {"the climb", [](auto&, auto& s) { s.agentClimb = 0.3f; }, true},
        {"the slope", [](auto&, auto& s) { s.maxSlopeDegrees = 40; }, true},
        {"the tile size", [](auto&, auto& s) { s.tileCells = 64; }, true},
    };
    for (const Case& c : cases) {
        // Copies, so that each change is measured against the untouched boxes and settings.
        std::vector<StaticBox> b = boxes;
        NavBakeSettings s = base;
        c.change(b, s);
        EXPECT_EQ(navBakeKey(b, s) != key, c.changesKey) << c.what;
    }
    // The name is the key as 16 lower-case hex digits, padded with zeros on the left.
    EXPECT_EQ(navBakeFileName(0x1234abcdull), "000000001234abcd.navmesh");
}

TEST(BakeFile, AFileIsOnlyWrittenWhenItDiffersFromAFreshBake) {
    TempDir dir;
    CityScene s(dir.path);
    s.load();
    // Checking alone must not create the file, or the write below would report it as current.
    ASSERT_EQ(s.nav.writeBakedFile(dir.path.string(), false).state, NavBakedFile::State::Missing);
    NavBakedFile w = s.nav.writeBakedFile(dir.path.string(), true);
    ASSERT_EQ(w.state, NavBakedFile::State::Written);
    // The unchanged time shows that a write asked for with the file up to date leaves it
    // untouched, instead of writing the same bytes again.
    const auto stamp = fs::last_write_time(dir.path / w.file);
    EXPECT_EQ(s.nav.writeBakedFile(dir.path.string(), true).state, NavBakedFile::State::Current);
    EXPECT_EQ(fs::last_write_time(dir.path / w.file), stamp);
    // No partly written file may stay behind under the temporary name.
    EXPECT_FALSE(fs::exists(dir.path / (w.file + ".part")));

    // Nothing was added to this world, so even a call that may write has nothing to write.
    World empty;
    NavSystem& nav = empty.systemOrAdd<NavSystem>();
    nav.setBakedMeshFolder(dir.path.string());
    nav.sceneBuilt();
    EXPECT_EQ(nav.writeBakedFile(dir.path.string(), true).state, NavBakedFile::State::NothingToBake)
        << "a scene without geometry has no file";
}

// Pins the thread to a single processor and expects the count to follow, where a count of the
// machine's processors would not.
TEST(BakeThreads, FollowTheProcessorsThisProcessMayUse) {
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    if (CPU_COUNT(&original) < 2) GTEST_SKIP() << "needs two processors to tell the mask from the machine";
    // The search ends because at least two bits are known to be set.
    int first = 0;
    while (!CPU_ISSET(first, &original)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned pinned = usableProcessors();
    // Put back before anything is judged: the last check needs the full mask, and so do the tests
    // that run after this one in the process.
    sched_setaffinity(0, sizeof original, &original);
    EXPECT_EQ(pinned, 1u);
    EXPECT_EQ(usableProcessors(), static_cast<unsigned>(CPU_COUNT(&original)));
}
