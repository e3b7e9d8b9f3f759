#pragma once
// Small helpers shared by the store tests: scratch folders, whole-file reads
// and writes, and running a piece of code in a child process.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/store/PrefsTool.h"
#include "tests/support/TempDir.h"

namespace cb::test {

namespace fs = std::filesystem;

// Whether anything (a file, a folder, a dangling link) has that name.
inline bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs `body` in a forked child and returns what it wrote to the string it
// was given, so the parent can assert on it (assertions in a child are lost).
inline std::string inChild(const std::function<void(std::string&)>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string report;
        body(report);
        ssize_t ignored = ::write(fds[1], report.data(), report.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " [child did not exit cleanly]";
    return report;
}

// What the prefs tool answered: its exit code and both outputs.
struct ToolRun {
    int code;
    std::string out, err;
};

inline ToolRun runPrefs(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int code = runPrefsTool(args, out, err);
    return {code, out.str(), err.str()};
}

}  // namespace cb::test
