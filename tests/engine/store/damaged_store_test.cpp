/*
 * Plants something unusable at the path of the settings store, opens the store there and checks
 * what became of both. The expected outcome is one warning naming the new place, the old bytes
 * unchanged under settings.db.damaged-N, and an empty store that saves to the original path. The
 * parameterized test runs this over a table of damage kinds; the single tests cover folders,
 * numbering, log files and a folder that can't be written. Order matters throughout: the bytes to
 * compare must be known before the open, because opening moves the file.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/store/SettingsStore.h"
#include "tests/engine/store/StoreTestSupport.h"

namespace cb {
namespace {

namespace fs = std::filesystem;

using test::readFile;
using test::TempDir;
using test::writeFile;

// Builds an SQLite file with the given statements, the way another program
// (or an older or newer game) would have left it.
void makeSqliteFile(const fs::path& file, const std::string& sql) {
    // sqlite3_open creates the file if it is absent. A failed ASSERT returns from this helper
    // only, so the calling test carries on with whatever was written. The close releases the file
    // before the store opens it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Our own table and id, so only the named difference makes it unusable.
const std::string kOurs =
    "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value NOT NULL) WITHOUT ROWID;"
    "PRAGMA application_id = 1128428404;";

// One way to spoil the file: make receives the path to fill, and name becomes the suffix of the
// generated test, so it must be unique and hold only letters, digits or underscores.
struct Damage {
    const char* name;
    std::function<void(const fs::path&)> make;
};

// The entries run from files that are not SQLite at all to valid databases that differ from the
// expected one in a single respect. TruncatedHeader passes the length 16 explicitly so that the
// terminating zero after the 15 visible characters is written too.
const Damage kDamages[] = {
    {"GarbageBytes", [](const fs::path& f) { writeFile(f, std::string(5000, '\x5a') + "not a database"); }},
    {"EmptyFile", [](const fs::path& f) { writeFile(f, ""); }},
    {"TruncatedHeader", [](const fs::path& f) { writeFile(f, std::string("SQLite format 3\0", 16)); }},
    {"OtherProgramsSqlite",
     [](const fs::path& f) {
         makeSqliteFile(f, "CREATE TABLE scores (name TEXT, points INTEGER); INSERT INTO scores VALUES ('ann', 3);");
     }},
    {"OtherProgramsSettingsTable",
     [](const fs::path& f) { makeSqliteFile(f, "CREATE TABLE settings (key TEXT, kind TEXT, value);"); }},
    {"OurIdButNoTable", [](const fs::path& f) { makeSqliteFile(f, "PRAGMA application_id = 1128428404;"); }},
    {"OurIdWrongColumns",
     [](const fs::path& f) {
         // Id and version agree with the CorruptPages entry below, so only the column names tell
         // this table apart.
         makeSqliteFile(f, "CREATE TABLE settings (name TEXT, v);PRAGMA application_id = 1128428404;"
                           "PRAGMA user_version = 1;");
     }},
    {"NewerFormat", [](const fs::path& f) { makeSqliteFile(f, kOurs + "PRAGMA user_version = 2;"); }},
    {"CorruptPages",
     [](const fs::path& f) {
         // The row lives in the table's own page, not in page one, which holds the schema. The
         // file therefore still opens as a database with the right table, and the damage shows
         // only once that page is read.
         makeSqliteFile(f, kOurs + "PRAGMA user_version = 1; INSERT INTO settings VALUES ('TotalReward', 'int', 5);");
         // Keep the header, scramble every page after the first.
         std::string bytes = readFile(f);
         // 4096 is SQLite's default page size, so page one stays whole. Byte 4096 becomes 0 (4096
         // * 31 is a multiple of 256) and byte 4097 becomes 31; 0 is not a valid b-tree page type.
         for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
         writeFile(f, bytes);
     }},
};

// Empty on purpose: it only ties the Damage parameter to the test below.
class DamagedStore : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedStore, IsMovedAsideIntactAndTheGameStartsEmpty) {
    TempDir dir;
    fs::path file = dir / "settings.db";
    GetParam().make(file);
    // Taken before the open, since afterwards this path holds the new store. The later comparison
    // fails if opening alters even one byte of the rejected file.
    const std::string original = readFile(file);

    auto opened = SettingsStore::open(file);
    fs::path moved = dir / "settings.db.damaged-1";
    // ASSERT rather than EXPECT, because the next line indexes the list.
    ASSERT_EQ(opened.warnings.size(), 1u);
    const std::string& w = opened.warnings[0];
    EXPECT_NE(w.find("\"" + file.string() + "\""), std::string::npos) << w;
    EXPECT_NE(w.find("\"" + moved.string() + "\""), std::string::npos) << w;
    EXPECT_EQ(readFile(moved), original);
    EXPECT_TRUE(opened.store.isPersistent());
    EXPECT_TRUE(opened.store.keys().empty());

    // The fresh store is a working one: it keeps a write across a restart.
    opened.store.setInt("TotalReward", 120);
    // The first store is still open here, so the value has to be visible to a second opening
    // without the first being closed.
    auto again = SettingsStore::open(file);
    EXPECT_TRUE(again.warnings.empty()) << again.warnings[0];
    EXPECT_EQ(again.store.getInt("TotalReward", 0), 120);
}

// Uses the entry's name instead of an index, giving for example
// Kinds/DamagedStore.IsMovedAsideIntactAndTheGameStartsEmpty/EmptyFile.
INSTANTIATE_TEST_SUITE_P(Kinds, DamagedStore, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DamagedStoreFile, AFolderInThePlaceOfTheFileIsMovedAside) {
    TempDir dir;
    fs::path file = dir / "settings.db";
    fs::create_directory(file);
    // The file inside shows that the folder is moved with its contents, not replaced or emptied.
    writeFile(file / "inside", "kept");
    auto opened = SettingsStore::open(file);
    ASSERT_EQ(opened.warnings.size(), 1u);
    EXPECT_NE(opened.warnings[0].find((dir / "settings.db.damaged-1").string()), std::string::npos);
    EXPECT_EQ(readFile(dir / "settings.db.damaged-1/inside"), "kept");
    EXPECT_TRUE(opened.store.isPersistent());
}

TEST(DamagedStoreFile, LaterDamageNeverReplacesAnEarlierMovedAsideFile) {
    struct Case {
        const char* what;
        std::vector<std::string> present;  // moved-aside names already there
        const char* expected;
    };
    // The lowest number wins for which neither the main name nor its -wal or -shm companion
    // exists. With only damaged-2 there, 1 is taken; with only damaged-1-wal there, 1 counts as
    // used and 2 is taken, so a new main file is not paired with an old log.
    const Case cases[] = {
        {"first free number", {}, "settings.db.damaged-1"},
        {"after an earlier one", {"settings.db.damaged-1"}, "settings.db.damaged-2"},
        {"a gap is reused", {"settings.db.damaged-2"}, "settings.db.damaged-1"},
        {"an earlier log alone holds the number", {"settings.db.damaged-1-wal"}, "settings.db.damaged-2"},
        {"an earlier index alone holds the number", {"settings.db.damaged-1-shm"}, "settings.db.damaged-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder per case, so that numbers used in one do not shift the next.
        TempDir dir;
        for (const std::string& name : c.present) writeFile(dir / name, "earlier " + name);
        writeFile(dir / "settings.db", "garbage, not sqlite, long enough to pass for a header at first sight");
        auto opened = SettingsStore::open(dir / "settings.db");
        ASSERT_EQ(opened.warnings.size(), 1u);
        EXPECT_NE(opened.warnings[0].find((dir / c.expected).string()), std::string::npos) << opened.warnings[0];
        EXPECT_EQ(readFile(dir / c.expected).substr(0, 7), "garbage");
        for (const std::string& name : c.present) EXPECT_EQ(readFile(dir / name), "earlier " + name);
    }
}

TEST(DamagedStoreFile, RepeatedDamageAcrossLaunchesKeepsEveryCopy) {
    TempDir dir;
    fs::path file = dir / "settings.db";
    for (int launch = 1; launch <= 3; ++launch) {
        // From the second launch on, this overwrites the healthy store that the previous launch
        // created, so launch 2 has to yield damaged-2 while damaged-1 keeps its text.
        writeFile(file, "damage number " + std::to_string(launch));
        auto opened = SettingsStore::open(file);
        ASSERT_EQ(opened.warnings.size(), 1u);
    }
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(readFile(dir / ("settings.db.damaged-" + std::to_string(n))), "damage number " + std::to_string(n));
}

TEST(DamagedStoreFile, LogFilesGoWithTheirMainFile) {
    TempDir dir;
    fs::path file = dir / "settings.db";
    writeFile(file, "scrambled main file, long enough to look like something");
    writeFile(dir / "settings.db-wal", "its log");
    writeFile(dir / "settings.db-shm", "its index");
    auto opened = SettingsStore::open(file);
    // Three files are moved but reported as one event. The suffix goes after the number:
    // settings.db-wal becomes settings.db.damaged-1-wal, which keeps the names paired as SQLite
    // expects.
    ASSERT_EQ(opened.warnings.size(), 1u);
    EXPECT_EQ(readFile(dir / "settings.db.damaged-1-wal"), "its log");
    EXPECT_EQ(readFile(dir / "settings.db.damaged-1-shm"), "its index");
    // The new store's log, if any, is its own.
    EXPECT_NE(readFile(dir / "settings.db-wal"), "its log");
    EXPECT_TRUE(opened.store.keys().empty());
}

TEST(DamagedStoreFile, LogLeftWithoutItsMainFileIsNotReplayedIntoANewStore) {
    TempDir dir;
    fs::path file = dir / "settings.db";
    // A game that dies without closing leaves its last writes in the log.
    std::string report = test::inChild([&](std::string& out) {
        // Never destroyed, so never closed or checkpointed.
        auto* opened = new OpenedStore(SettingsStore::open(file));
        // inChild leaves through _exit, which runs no destructors, so this write remains in the
        // log when the process ends.
        opened->store.setInt("TotalReward", 999);
        out = fs::exists(dir / "settings.db-wal") ? "log present" : "no log";
    });
    // Checks the premise: without a log left behind, the rest would prove nothing.
    ASSERT_EQ(report, "log present");
    const std::string log = readFile(dir / "settings.db-wal");
    fs::remove(file);  // the main file is removed by hand; the log stays

    auto opened = SettingsStore::open(file);
    // The warning names the main file's new path, although only companion files were there to
    // move.
    ASSERT_EQ(opened.warnings.size(), 1u);
    EXPECT_NE(opened.warnings[0].find((dir / "settings.db.damaged-1").string()), std::string::npos);
    EXPECT_EQ(readFile(dir / "settings.db.damaged-1-wal"), log);
    // SQLite could otherwise apply a leftover log to a new database of the same name, and 999
    // would reappear.
    EXPECT_FALSE(opened.store.hasKey("TotalReward"));
    EXPECT_TRUE(opened.store.isPersistent());
}

TEST(DamagedStoreFile, WhenTheFileCannotBeMovedNothingIsLostAndTheGameRuns) {
    if (::geteuid() == 0) GTEST_SKIP() << "root renames in read-only folders";
    TempDir dir;
    fs::path folder = dir / "data";
    fs::create_directory(folder);
    writeFile(folder / "settings.db", "garbage that cannot be moved");
    // Without write permission on the folder its entries can't be renamed or created, though the
    // file itself can still be read.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    auto opened = SettingsStore::open(folder / "settings.db");
    // Restored before the first ASSERT, which may return early and would otherwise leave a folder
    // whose contents can't be deleted.
    fs::permissions(folder, fs::perms::owner_all);
    ASSERT_EQ(opened.warnings.size(), 1u);
    // With the path still occupied, the store runs without saving to disk, and the unreadable file
    // stays where it was.
    EXPECT_FALSE(opened.store.isPersistent());
    EXPECT_EQ(readFile(folder / "settings.db"), "garbage that cannot be moved");
}

}  // namespace
}  // namespace cb
