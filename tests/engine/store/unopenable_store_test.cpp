// Settings files the store cannot or must not open, and folders it cannot
// write: each is reported, left exactly as it is, and nothing already saved
// is lost.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>

#include "engine/store/PrefsTool.h"
#include "engine/store/SettingsStore.h"
#include "engine/store/StoreInternal.h"
#include "tests/engine/store/StoreTestSupport.h"

namespace cb {
namespace {

namespace fs = std::filesystem;

using test::readFile;
using test::TempDir;
using test::writeFile;

using test::ToolRun;

ToolRun prefs(const fs::path& dataDir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--data-dir", dataDir.string()});
    return test::runPrefs(args);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Makes the store's own system calls fail with a chosen errno while alive.
class FailingCalls {
public:
    explicit FailingCalls(int openErrno, int accessErrno = 0) {
        openErrno_ = openErrno;
        accessErrno_ = accessErrno;
        store_detail::FileCalls& calls = store_detail::fileCalls();
        if (openErrno)
            calls.open = [](const char*, int) {
                errno = openErrno_;
                return -1;
            };
        if (accessErrno)
            calls.access = [](const char*, int) {
                errno = accessErrno_;
                return -1;
            };
    }
    ~FailingCalls() { store_detail::fileCalls() = store_detail::defaultFileCalls(); }
    FailingCalls(const FailingCalls&) = delete;
    FailingCalls& operator=(const FailingCalls&) = delete;

private:
    static inline int openErrno_ = 0, accessErrno_ = 0;
};

// A pipe, a socket or a device where the file belongs. Opening one for its
// header would wait for a writer (the pipe) or read from a device.
struct Special {
    const char* name;
    const char* shown;  // what the message calls it
    std::function<void(const fs::path&)> make;
    fs::file_type type;
};

const Special kSpecials[] = {
    {"NamedPipe", "named pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
     fs::file_type::fifo},
    {"Socket", "socket",
     [](const fs::path& f) {
         int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         ASSERT_LT(f.string().size(), sizeof addr.sun_path);
         std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", f.c_str());
         ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
         ::close(s);
     },
     fs::file_type::socket},
    // A link to a device stands for a device node, which only root may make.
    {"Device", "character device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
     fs::file_type::character},
};

class SpecialFile : public ::testing::TestWithParam<Special> {};

TEST_P(SpecialFile, IsReportedAndLeftInPlaceByTheGameAndTheTool) {
    TempDir dir;
    fs::path file = dir / "settings.db";
    GetParam().make(file);

    auto opened = SettingsStore::open(file);
    ASSERT_EQ(opened.warnings.size(), 1u);
    const std::string& w = opened.warnings[0];
    EXPECT_TRUE(contains(w, "\"" + file.string() + "\"")) << w;
    EXPECT_TRUE(contains(w, GetParam().shown)) << w;
    EXPECT_TRUE(contains(w, "not be saved")) << w;
    EXPECT_FALSE(opened.store.isPersistent());
    opened.store.setInt("TotalReward", 5);  // the session still plays
    EXPECT_EQ(opened.store.getInt("TotalReward", 0), 5);

    for (const auto& args : {std::vector<std::string>{"list"}, {"get", "TotalReward"}, {"set", "TotalReward", "int", "7"}}) {
        SCOPED_TRACE(args[0]);
        ToolRun r = prefs(dir.path(), args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(contains(r.err, file.string())) << r.err;
        EXPECT_TRUE(contains(r.err, GetParam().shown)) << r.err;
    }

    EXPECT_EQ(fs::status(file).type(), GetParam().type);
    EXPECT_FALSE(test::present(dir / "settings.db.damaged-1"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFile, ::testing::ValuesIn(kSpecials),
                         [](const auto& info) { return std::string(info.param.name); });

// A good store holding progress, for the cases below.
fs::path savedStore(const TempDir& dir) {
    fs::path file = dir / "data" / "settings.db";
    auto opened = SettingsStore::open(file);
    opened.store.setInt("TotalReward", 450);
    return file;
}

// Opening the file fails for a reason that says nothing about its contents:
// it is never moved aside, and the tool says why and fails.
TEST(UnopenableStore, AFileThatCannotBeOpenedIsNeverMovedAside) {
    struct Case {
        int err;
    };
    for (Case k : {Case{EACCES}, Case{EIO}, Case{EMFILE}}) {
        SCOPED_TRACE(std::strerror(k.err));
        TempDir dir;
        fs::path file = savedStore(dir);
        const std::string before = readFile(file);
        FailingCalls failing(k.err);

        auto opened = SettingsStore::open(file);
        ASSERT_EQ(opened.warnings.size(), 1u);
        const std::string& w = opened.warnings[0];
        EXPECT_TRUE(contains(w, "\"" + file.string() + "\"")) << w;
        EXPECT_TRUE(contains(w, std::strerror(k.err))) << w;
        EXPECT_TRUE(contains(w, "not be saved")) << w;
        EXPECT_FALSE(opened.store.isPersistent());

        ToolRun list = prefs(file.parent_path(), {"list"});
        EXPECT_EQ(list.code, 1);
        EXPECT_TRUE(contains(list.err, std::strerror(k.err))) << list.err;
        ToolRun set = prefs(file.parent_path(), {"set", "TotalReward", "int", "0"});
        EXPECT_EQ(set.code, 1);
        EXPECT_TRUE(contains(set.err, std::strerror(k.err))) << set.err;

        EXPECT_EQ(readFile(file), before);
        EXPECT_FALSE(test::present(file.parent_path() / "settings.db.damaged-1"));
    }
    TempDir dir;
    EXPECT_EQ(SettingsStore::open(savedStore(dir)).store.getInt("TotalReward", 0), 450);
}

TEST(UnopenableStore, AFileThePlayerMayNotReadIsNeverMovedAside) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permissions";
    TempDir dir;
    fs::path file = savedStore(dir);
    fs::permissions(file, fs::perms::none);
    auto opened = SettingsStore::open(file);
    ToolRun set = prefs(file.parent_path(), {"set", "TotalReward", "int", "0"});
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(opened.warnings.size(), 1u);
    EXPECT_TRUE(contains(opened.warnings[0], std::strerror(EACCES))) << opened.warnings[0];
    EXPECT_EQ(set.code, 1);
    EXPECT_FALSE(test::present(file.parent_path() / "settings.db.damaged-1"));
    EXPECT_EQ(SettingsStore::open(file).store.getInt("TotalReward", 0), 450);
}

// The message gives the folder's own fault, not whatever the calls made
// after it happened to leave in errno.
TEST(UnopenableStore, AFolderThatIsNotWritableIsReportedWithItsReason) {
    for (int err : {EACCES, EROFS}) {
        SCOPED_TRACE(std::strerror(err));
        TempDir dir;
        fs::path file = savedStore(dir);
        FailingCalls failing(0, err);
        auto opened = SettingsStore::open(file);
        ASSERT_EQ(opened.warnings.size(), 1u);
        EXPECT_EQ(opened.warnings[0], "the data folder \"" + file.parent_path().string() +
                                          "\" is not writable: " + std::strerror(err) + "; progress will not be saved");
        EXPECT_FALSE(opened.store.isPersistent());
        EXPECT_EQ(opened.store.getInt("TotalReward", 0), 450);
    }
}

pid_t deadPid() {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A start killed while it built the first store under its temporary name
// leaves that file; the next start removes it, and only files named exactly
// like it for a process that is gone.
TEST(UnopenableStore, TempFilesOfAKilledFirstStartAreRemovedAtTheNextStart) {
    const std::string dead = std::to_string(deadPid());
    const std::string alive = std::to_string(::getppid());
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {"settings.db.new-" + dead, true},
        {"settings.db.new-" + dead + "-wal", true},
        {"settings.db.new-" + dead + "-shm", true},
        {"settings.db.new-" + dead + "-journal", true},
        {"settings.db.new-" + alive, false},  // another copy of the game making its store now
        {"settings.db.new-" + dead + ".bak", false},
        {"settings.db.new-" + dead + "-wal-shm", false},
        {"settings.db.new-0" + dead, false},
        {"settings.db.new-", false},
        {"settings.db.new-abc", false},
        {"settings.db.newer-" + dead, false},
        {"other.db.new-" + dead, false},
        {"my-settings.db.new-" + dead, false},
    };
    TempDir dir;
    fs::path file = dir / "settings.db";
    for (const Case& k : cases) writeFile(dir / k.name, "left by someone");
    fs::create_directory(dir / ("settings.db.new-" + dead + "0"));

    auto opened = SettingsStore::open(file);
    EXPECT_TRUE(opened.warnings.empty());
    EXPECT_TRUE(opened.store.isPersistent());
    for (const Case& k : cases) EXPECT_EQ(test::present(dir / k.name), !k.removed) << k.name;
    EXPECT_TRUE(fs::is_directory(dir / ("settings.db.new-" + dead + "0")));
}

}  // namespace
}  // namespace cb
