// The store's files on disk: where the data folder is, renames that never
// replace a file, and moving a damaged file aside together with its logs.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/store/StoreInternal.h"

namespace cb {

using namespace store_detail;

std::filesystem::path resolveDataDir(const std::optional<std::string>& cliDir, const EnvLookup& env) {
    if (cliDir && !cliDir->empty()) return fs::path(*cliDir);
    auto var = [&](const char* name) -> std::optional<std::string> {
        auto v = env(name);
        if (v && v->empty()) return std::nullopt;
        return v;
    };
    if (auto dir = var("CITYBRAWL_DATA_DIR")) return fs::path(*dir);
    if (auto xdg = var("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) return fs::path(*xdg) / "citybrawl";
    if (auto home = var("HOME")) return fs::path(*home) / ".local" / "share" / "citybrawl";
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return fs::path(pw->pw_dir) / ".local" / "share" / "citybrawl";
    return fs::path("citybrawl-data");
}

std::filesystem::path resolveDataDir(const std::optional<std::string>& cliDir) {
    return resolveDataDir(cliDir, [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (!v) return std::nullopt;
        return std::string(v);
    });
}

namespace store_detail {

std::string quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

// Renames without ever replacing an existing file. Returns 0 or an errno
// value (EEXIST when `to` is taken).
int renameNoReplace(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
    // Filesystems without the flag: a hard link fails on an existing name.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // Neither works (no hard links, or `from` is a folder): check, then rename.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// An SQLite "file:" URI naming `file`, for opening it with query parameters.
std::string fileUri(const fs::path& file) {
    std::string uri = "file:";
    for (unsigned char c : fs::absolute(file).string()) {
        if (c == '%' || c == '?' || c == '#' || c < 0x21 || c > 0x7e) {
            char esc[4];
            std::snprintf(esc, sizeof esc, "%%%02X", c);
            uri += esc;
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri;
}

void syncFolder(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

fs::path withSuffix(const fs::path& p, const std::string& suffix) { return fs::path(p.string() + suffix); }

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

fs::path tempStorePath(const fs::path& file, long pid) { return withSuffix(file, ".new-" + std::to_string(pid)); }

namespace {

// The process id in NAME when it is exactly PREFIX followed by digits and one
// of the side suffixes (or none); 0 otherwise.
long tempPid(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
    std::string rest = name.substr(prefix.size());
    for (const char* side : {"-wal", "-shm", "-journal"}) {
        std::string suffix(side);
        if (rest.size() > suffix.size() && rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0) {
            rest.resize(rest.size() - suffix.size());
            break;
        }
    }
    if (rest.empty() || rest.size() > 9 || rest[0] == '0') return 0;
    long pid = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

bool running(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

}  // namespace

void removeStaleTempFiles(const fs::path& file) {
    const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const std::string prefix = file.filename().string() + ".new-";
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        long pid = tempPid(name, prefix);
        if (pid == 0 || pid == ::getpid() || running(pid)) continue;
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc) || it->is_symlink(typeEc)) continue;
        std::error_code removeEc;
        fs::remove(it->path(), removeEc);
    }
}

namespace {

// SQLite keeps uncommitted and not yet checkpointed pages in these; they
// belong to whichever main file sits next to them.
const char* const kSideSuffixes[] = {"-wal", "-shm"};

}  // namespace

// Moves `file` and its side files to FILE.damaged-N(-wal, -shm), with N the
// first number none of whose three names is taken, so that an earlier
// moved-aside file is never replaced and SQLite still pairs the moved main
// file with its own WAL. Gives the new main path, or an error text.
std::variant<fs::path, std::string> moveAside(const fs::path& file) {
    for (int n = 1; n < 10000; ++n) {
        fs::path target = withSuffix(file, ".damaged-" + std::to_string(n));
        bool taken = present(target);
        for (const char* side : kSideSuffixes) taken = taken || present(withSuffix(target, side));
        if (taken) continue;
        if (present(file)) {
            int err = renameNoReplace(file, target);
            if (err == EEXIST) continue;
            if (err != 0) return "could not rename it to " + quoted(target) + ": " + std::strerror(err);
        }
        for (const char* side : kSideSuffixes) {
            fs::path from = withSuffix(file, side);
            if (!present(from)) continue;
            if (int err = renameNoReplace(from, withSuffix(target, side)); err != 0)
                return "could not rename " + quoted(from) + " to " + quoted(withSuffix(target, side)) + ": " +
                       std::strerror(err);
        }
        syncFolder(file.parent_path().empty() ? fs::path(".") : file.parent_path());
        return target;
    }
    return std::string("every name for a moved-aside copy is taken");
}

}  // namespace store_detail

}  // namespace cb
