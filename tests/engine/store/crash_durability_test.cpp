#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "engine/store/SettingsStore.h"
#include "tests/engine/store/StoreTestSupport.h"

namespace cb {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// A child writes "k<i>" = i in a loop and reports each i through a pipe once
// its setter has returned. The parent kills it with SIGKILL after a number of
// reports, wherever it is (often inside the next write), then checks that the
// reopened store holds every reported write.
std::set<int> writeUntilKilled(const fs::path& file, int reportsBeforeKill) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        auto opened = SettingsStore::open(file);
        for (int i = 0;; ++i) {
            opened.store.setInt("k" + std::to_string(i), i);
            if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(1);
        }
    }
    ::close(fds[1]);
    std::set<int> reported;
    int i = 0;
    while (static_cast<int>(reported.size()) < reportsBeforeKill && ::read(fds[0], &i, sizeof i) == sizeof i)
        reported.insert(i);
    ::kill(pid, SIGKILL);
    // Reports already in the pipe were committed too.
    while (::read(fds[0], &i, sizeof i) == sizeof i) reported.insert(i);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    return reported;
}

TEST(StoreCrash, EveryWriteReportedBeforeSigkillSurvives) {
    for (int reportsBeforeKill : {1, 17, 150, 600}) {
        SCOPED_TRACE("killed after " + std::to_string(reportsBeforeKill) + " writes");
        TempDir dir;
        fs::path file = dir / "settings.db";
        std::set<int> reported = writeUntilKilled(file, reportsBeforeKill);
        ASSERT_GE(static_cast<int>(reported.size()), reportsBeforeKill);

        auto opened = SettingsStore::open(file);
        EXPECT_TRUE(opened.warnings.empty()) << opened.warnings.front();
        for (int i : reported) ASSERT_EQ(opened.store.getInt("k" + std::to_string(i), -1), i) << "k" << i;
        // At most the write that was under way when the kill came is extra.
        auto entries = opened.store.keys();
        EXPECT_LE(entries.size(), reported.size() + 1);
        for (const StoreEntry& e : entries) EXPECT_EQ("k" + valueText(e.value), e.key);
    }
}

TEST(StoreCrash, ASecondKillDuringRecoveryLosesNothingEither) {
    TempDir dir;
    fs::path file = dir / "settings.db";
    std::set<int> first = writeUntilKilled(file, 40);
    // The next launch recovers the log and is itself killed mid-write: keys
    // k0.. are rewritten with the same values, so the first run's must hold.
    std::set<int> second = writeUntilKilled(file, 10);
    auto opened = SettingsStore::open(file);
    EXPECT_TRUE(opened.warnings.empty()) << opened.warnings.front();
    for (int i : first) EXPECT_EQ(opened.store.getInt("k" + std::to_string(i), -1), i);
    for (int i : second) EXPECT_EQ(opened.store.getInt("k" + std::to_string(i), -1), i);
}

}  // namespace
}  // namespace cb
