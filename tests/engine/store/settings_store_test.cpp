/*
 * Checks SettingsStore from several sides: values and kinds survive storage, trouble with the file
 * or folder leaves a usable store, writes reach an observer as JSON, and the data folder is chosen
 * in a fixed order. The StoreKinds tests write through store and then read through reader(), which
 * for the Reopened backing closes and reopens the file in between. The file tests look at the
 * warnings from open, at isPersistent and at what is left on disk. A store that cannot save is
 * still expected to accept and return values for the session.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <csignal>
#include <map>

#include "engine/store/SettingsStore.h"
#include "tests/engine/store/StoreTestSupport.h"

namespace cb {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// The same checks run against an in-memory store, a file store, and a file
// store read back after closing and reopening (what the next launch sees).
enum class Backing { Memory, File, Reopened };

// Tests write through store first and call reader() once, after the last write. Under Reopened
// that call replaces the store, so a reference taken earlier would no longer be valid.
class StoreKinds : public ::testing::TestWithParam<Backing> {
protected:
    TempDir dir;
    fs::path file = dir / "settings.db";
    // Optional because the backing is known only in SetUp, and because reader() has to destroy the
    // store before opening it again.
    std::optional<SettingsStore> store;

    void SetUp() override {
        if (GetParam() == Backing::Memory) store.emplace(SettingsStore::inMemory());
        else store.emplace(openClean());
    }
    SettingsStore openClean() {
        auto opened = SettingsStore::open(file);
        // The streamed text is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(opened.warnings.empty()) << opened.warnings.front();
        EXPECT_TRUE(opened.store.isPersistent());
        return std::move(opened.store);
    }
    // The store to read from after the writes.
    SettingsStore& reader() {
        if (GetParam() == Backing::Reopened) {
            // The old store must close before the file is opened again. Emplace alone would
            // evaluate openClean() first, leaving two stores open at once and no real relaunch.
            store.reset();
            store.emplace(openClean());
        }
        return *store;
    }
};

TEST_P(StoreKinds, AbsentKeysReadAsTheCallersDefault) {
    SettingsStore& s = reader();
    EXPECT_EQ(s.getInt("TotalReward", 100), 100);
    // The same absent key is read with two defaults, so a read that stored its default would show
    // up here as 100.
    EXPECT_EQ(s.getInt("TotalReward", 0), 0);
    EXPECT_EQ(s.getFloat("speedcurrentcharchter0", 0.0f), 0.0f);
    EXPECT_EQ(s.getString("lastClaim", "never"), "never");
    EXPECT_FALSE(s.hasKey("TotalReward"));
    EXPECT_TRUE(s.keys().empty());
}

TEST_P(StoreKinds, EveryValueReadsBackExactly) {
    // The key doubles as the label of the case, and the last row makes the empty string itself a
    // key. The value with a zero byte needs its explicit length of 3, since a plain literal would
    // end after the a.
    const std::vector<std::pair<std::string, StoreValue>> cases = {
        {"int zero", 0},
        {"int negative", -250},
        {"int min", INT_MIN},
        {"int max", INT_MAX},
        {"float tenth", 0.1f},  // as a double this would read 0.10000000149...
        {"float negative zero", -0.0f},
        {"float smallest subnormal", std::numeric_limits<float>::denorm_min()},
        {"float max", FLT_MAX},
        {"float infinity", -INFINITY},
        {"string empty", std::string()},
        {"string date", std::string("2024-03-01T09:30:00.0000000Z")},
        {"string with zero byte", std::string("a\0b", 3)},
        {"string utf-8 and quotes", std::string("caf\xc3\xa9 \"x\" 'y' \\")},
        {"", std::string("empty key")},
    };
    // All writes finish before reader() runs, so the cases share one store and would also expose
    // keys that overwrite each other.
    for (const auto& [key, value] : cases) store->set(key, value);
    SettingsStore& s = reader();
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key);
        auto got = s.get(key);
        ASSERT_TRUE(got.has_value());
        // Stops before std::get<float> below, which would throw if the value came back as another
        // kind.
        ASSERT_EQ(got->index(), value.index());
        if (auto* f = std::get_if<float>(&value)) {
            float g = std::get<float>(*got);
            // Needed for negative zero, because -0.0f == 0.0f is true and the plain comparison
            // would miss a lost sign.
            EXPECT_EQ(std::signbit(g), std::signbit(*f));
            EXPECT_EQ(g, *f);
        } else {
            EXPECT_EQ(*got, value);
        }
    }
}

TEST_P(StoreKinds, NanFloatIsKept) {
    store->setFloat("fill", std::nanf(""));
    SettingsStore& s = reader();
    EXPECT_TRUE(s.hasKey("fill"));
    EXPECT_TRUE(std::isnan(s.getFloat("fill", 1.0f)));
}

TEST_P(StoreKinds, AKeyHoldsOneKindAndTheLastWriteDecidesIt) {
    store->setInt("k", 5);
    store->setFloat("k", 0.5f);
    store->setString("s", "text");
    store->setInt("s", 9);
    SettingsStore& s = reader();
    struct Read {
        const char* what;
        bool matches;
    };
    // The defaults differ from what was stored, so a fallback cannot be mistaken for a hit. For k,
    // the int 5 is gone once 0.5f is written, and getInt gives -1 without converting.
    const Read reads[] = {
        {"float k", s.getFloat("k", -1.0f) == 0.5f},
        {"int k falls back", s.getInt("k", -1) == -1},
        {"string k falls back", s.getString("k", "def") == "def"},
        {"int s", s.getInt("s", -1) == 9},
        {"string s falls back", s.getString("s", "def") == "def"},
        {"float s falls back", s.getFloat("s", -1.0f) == -1.0f},
    };
    for (const Read& r : reads) EXPECT_TRUE(r.matches) << r.what;
    auto all = s.keys();
    // Two keys were written twice each, so a second entry for the older kind would make this 4.
    // Sorting puts k before s.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].kind(), StoreKind::Float);
    EXPECT_EQ(all[1].kind(), StoreKind::Int);
}

TEST_P(StoreKinds, KeysAreSortedByteWiseWithTheirKinds) {
    store->setInt("b", 2);
    store->setString("B", "upper");
    store->setFloat("a", 1.5f);
    store->setInt("P1", 1);
    store->setInt("P10", 1);
    store->setInt("P2", 1);
    auto all = reader().keys();
    std::vector<std::string> names;
    for (const auto& e : all) names.push_back(e.key);
    // Bytes are compared, not numbers or letters without case: P10 comes before P2 because '1' is
    // less than '2', and capitals come before lower case.
    EXPECT_EQ(names, (std::vector<std::string>{"B", "P1", "P10", "P2", "a", "b"}));
    EXPECT_EQ(all[0].value, StoreValue(std::string("upper")));
    EXPECT_EQ(all[4].value, StoreValue(1.5f));
}

INSTANTIATE_TEST_SUITE_P(Backings, StoreKinds, ::testing::Values(Backing::Memory, Backing::File, Backing::Reopened),
                         [](const auto& info) {
                             // Gives the test instances readable names in place of indexes. The
                             // default branch serves Reopened and means the lambda returns on
                             // every path.
                             switch (info.param) {
                                 case Backing::Memory: return "Memory";
                                 case Backing::File: return "File";
                                 default: return "Reopened";
                             }
                         });

TEST(SettingsStoreFile, UsesWriteAheadLogWithFullSync) {
    TempDir dir;
    auto opened = SettingsStore::open(dir / "settings.db");
    opened.store.setInt("x", 1);
    // A second connection sees the mode stored in the file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dir / "settings.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    // The text checked above belongs to the statement, so it has to be compared before this. The
    // statement must also be finalized before the close, which otherwise refuses with SQLITE_BUSY.
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(SettingsStoreFile, CreatesMissingFolders) {
    TempDir dir;
    fs::path file = dir / "a/b/c/settings.db";
    auto opened = SettingsStore::open(file);
    EXPECT_TRUE(opened.warnings.empty());
    EXPECT_TRUE(opened.store.isPersistent());
    opened.store.setInt("Mode", 2);
    EXPECT_TRUE(fs::is_regular_file(file));
    // Only the store itself is left behind: no temporary from its creation.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(file.parent_path())) names.push_back(e.path().filename().string());
    // The store is still open, so SQLite's side files may be here too. The test therefore checks
    // the prefix and does not expect a single name.
    for (const auto& n : names) EXPECT_TRUE(n.starts_with("settings.db")) << n;
    for (const auto& n : names) EXPECT_EQ(n.find(".new"), std::string::npos) << n;
}

TEST(SettingsStoreFile, TwoOpenStoresOnOneFileSeeEachOthersWrites) {
    // A second copy of the game, or the prefs tool while the game runs, must
    // not mistake the busy file for a damaged one.
    TempDir dir;
    auto a = SettingsStore::open(dir / "settings.db");
    a.store.setInt("TotalReward", 300);
    auto b = SettingsStore::open(dir / "settings.db");
    EXPECT_TRUE(b.warnings.empty());
    EXPECT_TRUE(b.store.isPersistent());
    EXPECT_EQ(b.store.getInt("TotalReward", 0), 300);
    b.store.setInt("TotalReward", 500);
    // Store a was opened and written before b changed the value, so a copy cached in a would still
    // give 300.
    EXPECT_EQ(a.store.getInt("TotalReward", 0), 500);
    EXPECT_FALSE(fs::exists(dir / "settings.db.damaged-1"));
}

TEST(SettingsStoreFile, FolderThatCannotBeCreatedGivesAWorkingMemoryStore) {
    TempDir dir;
    test::writeFile(dir / "blocker", "a file where a folder should be");
    fs::path file = dir / "blocker/sub/settings.db";
    auto opened = SettingsStore::open(file);
    ASSERT_EQ(opened.warnings.size(), 1u);
    EXPECT_NE(opened.warnings[0].find((dir / "blocker/sub").string()), std::string::npos) << opened.warnings[0];
    EXPECT_NE(opened.warnings[0].find("not be saved"), std::string::npos) << opened.warnings[0];
    // The fallback store is usable but says it is not persistent, which is how a caller can tell
    // that later writes will not last.
    EXPECT_FALSE(opened.store.isPersistent());
    opened.store.setInt("TotalReward", 7);
    EXPECT_EQ(opened.store.getInt("TotalReward", 0), 7);
    EXPECT_EQ(test::readFile(dir / "blocker"), "a file where a folder should be");
}

TEST(SettingsStoreFile, ReadOnlyFolderKeepsTheSavedValuesReadable) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes to read-only folders";
    TempDir dir;
    fs::path folder = dir / "data";
    {
        auto opened = SettingsStore::open(folder / "settings.db");
        opened.store.setInt("TotalReward", 450);
    }
    // The store was closed by the scope above, so 450 is already in the file when write permission
    // goes away. Read and search permission stay, which lets the file still be opened for reading.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    auto opened = SettingsStore::open(folder / "settings.db");
    // Permission comes back before the first ASSERT, because a failed one leaves the test at once
    // and a read-only folder cannot be emptied.
    fs::permissions(folder, fs::perms::owner_all);
    ASSERT_EQ(opened.warnings.size(), 1u);
    EXPECT_NE(opened.warnings[0].find(folder.string()), std::string::npos) << opened.warnings[0];
    EXPECT_FALSE(opened.store.isPersistent());
    EXPECT_EQ(opened.store.getInt("TotalReward", 0), 450);
    opened.store.setInt("TotalReward", 460);
    // The new value is held for the session on top of what was read: 450 from the file, then 460
    // after the write.
    EXPECT_EQ(opened.store.getInt("TotalReward", 0), 460);
}

TEST(SettingsStoreFile, ReadOnlyFileIsLeftInPlaceAndStillRead) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes to read-only files";
    TempDir dir;
    fs::path file = dir / "settings.db";
    { SettingsStore::open(file).store.setInt("currentLevel", 12); }
    // Only the file loses write permission. The folder stays writable, so a rename would succeed,
    // and the checks below show that none happens.
    fs::permissions(file, fs::perms::owner_read);
    auto opened = SettingsStore::open(file);
    ASSERT_EQ(opened.warnings.size(), 1u);
    EXPECT_NE(opened.warnings[0].find("read-only"), std::string::npos) << opened.warnings[0];
    EXPECT_EQ(opened.store.getInt("currentLevel", 1), 12);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(dir / "settings.db.damaged-1"));
}

TEST(SettingsStoreFile, WriteThatCannotReachTheDiskIsKeptInMemory) {
    // A file size limit of zero makes every write to a file fail, as a full
    // disk would. Done in a child so the limit stays out of the test runner.
    TempDir dir;
    fs::path file = dir / "settings.db";
    // The child reports its findings as one line of text, and the parent does the checking.
    std::string report = test::inChild([&](std::string& out) {
        auto opened = SettingsStore::open(file);
        // Saved before the limit applies, so the file holds 100 when writes begin to fail.
        opened.store.setInt("TotalReward", 100);
        std::vector<std::string> errors;
        opened.store.setErrorHandler([&](const std::string& m) { errors.push_back(m); });
        // Must come before the limit: by default this signal ends the process, while ignoring it
        // makes the write return an error the store can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit none{0, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);
        // The first failed write reports an error and turns the store into a memory one. The next
        // write then succeeds in memory, which is why one error is expected for two writes.
        opened.store.setInt("TotalReward", 300);
        opened.store.setInt("currentLevel", 4);
        out += "errors=" + std::to_string(errors.size());
        if (!errors.empty()) out += " first=" + errors[0];
        out += " persistent=" + std::to_string(opened.store.isPersistent());
        out += " coins=" + std::to_string(opened.store.getInt("TotalReward", -1));
        out += " level=" + std::to_string(opened.store.getInt("currentLevel", -1));
    });
    // The trailing space keeps a count such as 10 from matching.
    EXPECT_NE(report.find("errors=1 "), std::string::npos) << report;
    EXPECT_NE(report.find("\"TotalReward\""), std::string::npos) << report;
    EXPECT_NE(report.find(file.string()), std::string::npos) << report;
    EXPECT_NE(report.find("persistent=0 coins=300 level=4"), std::string::npos) << report;
    // What was saved before the failure is still in the file.
    auto reopened = SettingsStore::open(file);
    EXPECT_EQ(reopened.store.getInt("TotalReward", -1), 100);
}

TEST(SettingsStoreObserver, SeesEveryWriteAsAJsonLiteral) {
    struct Case {
        StoreValue value;
        const char* json;
    };
    const Case cases[] = {
        {42, "42"},
        {-7, "-7"},
        {INT_MIN, "-2147483648"},
        {0.1f, "0.1"},  // the float's shortest form, not the double's 0.10000000149011612
        {1.5f, "1.5"},
        {100.0f, "100"},
        {1e30f, "1e+30"},
        {-0.0f, "-0"},
        {std::nanf(""), "null"},
        {INFINITY, "null"},
        {std::string("plain"), "\"plain\""},
        {std::string("say \"hi\"\\ now"), "\"say \\\"hi\\\"\\\\ now\""},
        {std::string("tab\tline\nend\r"), "\"tab\\tline\\nend\\r\""},
        {std::string("\x01\x1f"), "\"\\u0001\\u001f\""},
        {std::string("caf\xc3\xa9"), "\"caf\xc3\xa9\""},
        {std::string("caf\xe9"), "\"caf\\ufffd\""},  // not UTF-8: still valid JSON
        {std::string("\xff\xc3"), "\"\\ufffd\\ufffd\""},
    };
    SettingsStore store = SettingsStore::inMemory();
    std::vector<std::pair<std::string, std::string>> seen;
    store.setWriteObserver([&](const std::string& k, const std::string& v) { seen.emplace_back(k, v); });
    for (const Case& c : cases) store.set("k", c.value);
    // Stops on a missing or extra call, since the loop below uses the same index in both lists.
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, "k");
        EXPECT_EQ(seen[i].second, cases[i].json) << "case " << i;
    }
}

TEST(SettingsStoreObserver, TypedSettersReportTheirKind) {
    SettingsStore store = SettingsStore::inMemory();
    std::vector<std::string> seen;
    store.setWriteObserver([&](const std::string& k, const std::string& v) { seen.push_back(k + "=" + v); });
    store.setInt("TotalReward", 300);
    store.setFloat("speedcurrentcharchter1", 0.3f);
    store.setString("P", "1");
    // The quotes carry the kind: the string 1 is reported as "1", while the int 300 has none.
    EXPECT_EQ(seen, (std::vector<std::string>{"TotalReward=300", "speedcurrentcharchter1=0.3", "P=\"1\""}));
}

TEST(SettingsStoreCurrent, FallsBackToAProcessWideMemoryStore) {
    SettingsStore& fallback = SettingsStore::current();
    EXPECT_FALSE(fallback.isPersistent());
    SettingsStore mine = SettingsStore::inMemory();
    // The store is passed by address, so mine must stay alive for as long as it is current.
    SettingsStore::setCurrent(&mine);
    SettingsStore::current().setInt("Mode", 3);
    EXPECT_EQ(mine.getInt("Mode", 0), 3);
    // Clears the pointer before mine goes out of scope, so later callers of current() do not reach
    // a destroyed store. Getting the same fallback object back shows it is kept and not rebuilt.
    SettingsStore::setCurrent(nullptr);
    EXPECT_EQ(&SettingsStore::current(), &fallback);
    EXPECT_FALSE(fallback.hasKey("Mode"));
}

TEST(DataDir, FirstGivenSourceWins) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* what;
        std::optional<std::string> cli;
        Env env;
        fs::path expected;
    };
    const Env all = {{"CITYBRAWL_DATA_DIR", "/d"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}};
    // The command line and CITYBRAWL_DATA_DIR name the folder itself, while XDG_DATA_HOME and HOME
    // name a parent, so /x becomes /x/citybrawl and /h becomes /h/.local/share/citybrawl. An empty
    // or relative source is passed over in the rows that use one, and the search goes on to the
    // next.
    const Case cases[] = {
        {"command line first", "cli/dir", all, "cli/dir"},
        {"then the game's variable", std::nullopt, all, "/d"},
        {"then XDG_DATA_HOME", std::nullopt, {{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/citybrawl"},
        {"then HOME", std::nullopt, {{"HOME", "/h"}}, "/h/.local/share/citybrawl"},
        {"empty variables count as unset", std::nullopt,
         {{"CITYBRAWL_DATA_DIR", ""}, {"XDG_DATA_HOME", ""}, {"HOME", "/h"}}, "/h/.local/share/citybrawl"},
        {"relative XDG_DATA_HOME is ignored", std::nullopt, {{"XDG_DATA_HOME", "rel"}, {"HOME", "/h"}},
         "/h/.local/share/citybrawl"},
        {"empty command-line value is ignored", std::string(), {{"HOME", "/h"}}, "/h/.local/share/citybrawl"},
    };
    for (const Case& c : cases) {
        // The lookup is handed in as a function, so cases use their own map and the real
        // environment of the test process is neither read nor changed. An unset name gives
        // nullopt, which stays distinct from a variable set to an empty string.
        auto env = [&](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        };
        EXPECT_EQ(resolveDataDir(c.cli, env), c.expected) << c.what;
    }
    EXPECT_EQ(settingsFilePath("/h/.local/share/citybrawl"), fs::path("/h/.local/share/citybrawl/settings.db"));
}

}  // namespace
}  // namespace cb
