#pragma once
// Runs the built game as its own process, the way a player or a script
// starts it, and gives back its exit code and what it printed.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace flows {

struct AppRun {
    int code = -1;  // the exit code; 128 + N when killed by signal N
    std::string out, err;
};

inline std::string appBinary() { return CITYBRAWL_BINARY_DIR "/app/citybrawl"; }

// `scratch` is a folder of the test's own for the captured output.
inline AppRun runApp(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
    const std::string outFile = (scratch / "app-stdout").string(), errFile = (scratch / "app-stderr").string();
    std::vector<std::string> argv = {appBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    AppRun r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    auto slurp = [](const std::string& f) {
        std::ifstream in(f, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    r.out = slurp(outFile);
    r.err = slurp(errFile);
    std::error_code ec;
    std::filesystem::remove(outFile, ec);
    std::filesystem::remove(errFile, ec);
    return r;
}

}  // namespace flows
