#include "engine/store/SettingsStore.h"

#include <sqlite3.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace cb {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Value text

std::string_view kindName(StoreKind kind) {
    switch (kind) {
        case StoreKind::Int: return "int";
        case StoreKind::Float: return "float";
        case StoreKind::String: return "string";
    }
    return "?";
}

std::optional<StoreKind> kindFromName(std::string_view name) {
    for (StoreKind k : {StoreKind::Int, StoreKind::Float, StoreKind::String})
        if (kindName(k) == name) return k;
    return std::nullopt;
}

namespace {

std::string floatText(float f) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    (void)ec;  // 32 bytes always hold the shortest form of a float
    return std::string(buf, end);
}

void appendJsonString(std::string& out, std::string_view s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

}  // namespace

std::string valueText(const StoreValue& value) {
    switch (value.index()) {
        case 0: return std::to_string(std::get<int>(value));
        case 1: return floatText(std::get<float>(value));
        default: return std::get<std::string>(value);
    }
}

std::string valueJson(const StoreValue& value) {
    if (const float* f = std::get_if<float>(&value))
        return std::isfinite(*f) ? floatText(*f) : "null";
    if (const std::string* s = std::get_if<std::string>(&value)) {
        std::string out;
        appendJsonString(out, *s);
        return out;
    }
    return valueText(value);
}

// ---------------------------------------------------------------------------
// Data folder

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

// ---------------------------------------------------------------------------
// SQLite plumbing

namespace {

// Marks the file as this game's, so another program's SQLite file that happens
// to have a table of the same name is still treated as foreign.
constexpr int kApplicationId = 0x43427374;
constexpr int kSchemaVersion = 1;

// The value column has no declared type, so SQLite keeps what we bind: an
// INTEGER for ints, a REAL for floats (a float widens to a double exactly and
// narrows back unchanged), TEXT for strings. NaN is kept as the text 'NaN'
// because SQLite would turn a NaN REAL into NULL.
const std::string kCreateSchema =
    "BEGIN;"
    "CREATE TABLE settings ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " kind TEXT NOT NULL CHECK (kind IN ('int', 'float', 'string')),"
    " value NOT NULL"
    ") WITHOUT ROWID;"
    "PRAGMA application_id = " + std::to_string(kApplicationId) + ";"
    "PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";"
    "COMMIT;";

std::string quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { reset(); }
    void reset() {
        sqlite3_finalize(s);
        s = nullptr;
    }
};

struct Connection {
    sqlite3* db = nullptr;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& o) noexcept : db(o.db) { o.db = nullptr; }
    Connection& operator=(Connection&& o) noexcept {
        std::swap(db, o.db);
        return *this;
    }
    ~Connection() { close(); }
    void close() {
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }
};

// How an existing file failed to open as our store. Only Damaged files are
// moved aside: a busy or read-only file is fine, just not ours to write now.
enum class Fault { None, Damaged, ReadOnly, Busy, Other };

struct Check {
    Fault fault = Fault::None;
    std::string reason;
};

std::string sqliteError(sqlite3* db, int rc) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (int sys = db ? sqlite3_system_errno(db) : 0; sys != 0) msg += " (" + std::string(std::strerror(sys)) + ")";
    return msg;
}

Fault faultOf(int rc) {
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return Fault::Busy;
        case SQLITE_READONLY: return Fault::ReadOnly;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
        case SQLITE_SCHEMA:
        case SQLITE_FORMAT: return Fault::Damaged;
        default: return Fault::Other;  // out of memory, I/O errors: the file may well be fine
    }
}

bool exec(sqlite3* db, const std::string& sql, Check& check) {
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    check = {faultOf(rc), sqliteError(db, rc)};
    return false;
}

// Runs a query and gives the rows' first column as text.
std::optional<std::vector<std::string>> column(sqlite3* db, const char* sql, Check& check) {
    Statement st;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr);
    std::vector<std::string> rows;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(st.s);
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st.s, 0);
            rows.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
    }
    if (rc == SQLITE_DONE) return rows;
    check = {faultOf(rc), sqliteError(db, rc)};
    return std::nullopt;
}

// Whether an open file is this game's store in the format this build reads.
Check checkOurs(sqlite3* db) {
    Check check;
    auto appId = column(db, "PRAGMA application_id", check);
    if (!appId) return check;
    if (appId->empty() || (*appId)[0] != std::to_string(kApplicationId))
        return {Fault::Damaged, "it is not a citybrawl settings file"};
    auto version = column(db, "PRAGMA user_version", check);
    if (!version) return check;
    if (version->empty() || (*version)[0] != std::to_string(kSchemaVersion))
        return {Fault::Damaged, "it holds settings format " + (version->empty() ? "?" : (*version)[0]) +
                                    ", this build reads format " + std::to_string(kSchemaVersion)};
    auto columns = column(db, "SELECT name FROM pragma_table_info('settings') ORDER BY cid", check);
    if (!columns) return check;
    if (*columns != std::vector<std::string>{"key", "kind", "value"})
        return {Fault::Damaged, "its settings table is missing or has other columns"};
    auto integrity = column(db, "PRAGMA quick_check", check);
    if (!integrity) return check;
    if (integrity->empty() || (*integrity)[0] != "ok")
        return {Fault::Damaged, "it failed the integrity check: " + (integrity->empty() ? "" : (*integrity)[0])};
    return {};
}

// Looks at the file's first bytes before SQLite does, so that a file which is
// not ours is recognised without SQLite writing to it (it would roll back a
// foreign journal or checkpoint a foreign WAL on the way).
Check checkHeader(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {Fault::Damaged, std::string("it cannot be opened: ") + std::strerror(errno)};
    unsigned char header[100];
    ssize_t n = ::read(fd, header, sizeof header);
    int readErr = errno;
    ::close(fd);
    if (n < 0) return {Fault::Damaged, std::string("it cannot be read: ") + std::strerror(readErr)};
    if (n == 0) return {Fault::Damaged, "the file is empty"};
    static const char kMagic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
    if (n < static_cast<ssize_t>(sizeof header) || std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return {Fault::Damaged, "it is not an SQLite database"};
    // The application id is a big-endian 32-bit number at byte 68.
    std::uint32_t appId = (std::uint32_t(header[68]) << 24) | (std::uint32_t(header[69]) << 16) |
                          (std::uint32_t(header[70]) << 8) | std::uint32_t(header[71]);
    if (appId != static_cast<std::uint32_t>(kApplicationId))
        return {Fault::Damaged, "it is an SQLite database of another program"};
    return {};
}

std::optional<StoreValue> decodeRow(sqlite3_stmt* st, int kindCol, int valueCol) {
    const unsigned char* kindText = sqlite3_column_text(st, kindCol);
    auto kind = kindFromName(kindText ? reinterpret_cast<const char*>(kindText) : "");
    if (!kind) return std::nullopt;
    int type = sqlite3_column_type(st, valueCol);
    switch (*kind) {
        case StoreKind::Int: {
            if (type != SQLITE_INTEGER) return std::nullopt;
            sqlite3_int64 v = sqlite3_column_int64(st, valueCol);
            if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
            return StoreValue(static_cast<int>(v));
        }
        case StoreKind::Float:
            if (type == SQLITE_FLOAT || type == SQLITE_INTEGER)
                return StoreValue(static_cast<float>(sqlite3_column_double(st, valueCol)));
            if (type == SQLITE_TEXT) {
                const unsigned char* t = sqlite3_column_text(st, valueCol);
                if (t && std::strcmp(reinterpret_cast<const char*>(t), "NaN") == 0) return StoreValue(std::nanf(""));
            }
            return std::nullopt;
        case StoreKind::String: {
            if (type != SQLITE_TEXT) return std::nullopt;
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, valueCol));
            return StoreValue(std::string(t, static_cast<size_t>(sqlite3_column_bytes(st, valueCol))));
        }
    }
    return std::nullopt;
}

// An empty in-memory database with our schema (in-memory databases cannot use
// WAL, and need no durability).
Connection memoryDatabase() {
    Connection c;
    sqlite3_open_v2(":memory:", &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Check ignored;
    exec(c.db, kCreateSchema, ignored);
    return c;
}

// A copy of `from` held in memory.
std::optional<Connection> copyToMemory(sqlite3* from) {
    Connection mem;
    if (sqlite3_open_v2(":memory:", &mem.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return std::nullopt;
    sqlite3_backup* b = sqlite3_backup_init(mem.db, "main", from, "main");
    if (!b) return std::nullopt;
    sqlite3_backup_step(b, -1);
    if (sqlite3_backup_finish(b) != SQLITE_OK) return std::nullopt;
    return mem;
}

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

// SQLite keeps uncommitted and not yet checkpointed pages in these; they
// belong to whichever main file sits next to them.
const char* const kSideSuffixes[] = {"-wal", "-shm"};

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

// Creates an empty store at `file`. It is built under a temporary name and
// then linked into place, so a crash halfway never leaves a half-made file
// that the next start would take for a damaged one.
std::string createStoreFile(const fs::path& file) {
    fs::path tmp = withSuffix(file, ".new-" + std::to_string(::getpid()));
    auto removeTmp = [&] {
        std::error_code ec;
        for (const char* s : {"", "-wal", "-shm", "-journal"}) fs::remove(withSuffix(tmp, s), ec);
    };
    removeTmp();
    Connection c;
    int rc = sqlite3_open_v2(tmp.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Check check;
    if (rc != SQLITE_OK) check.reason = sqliteError(c.db, rc);
    if (rc == SQLITE_OK && exec(c.db, "PRAGMA synchronous = FULL; PRAGMA journal_mode = WAL;", check) &&
        exec(c.db, kCreateSchema, check)) {
        c.close();  // checkpoints and removes the temporary WAL
        int err = renameNoReplace(tmp, file);
        removeTmp();
        if (err == 0 || err == EEXIST) {  // EEXIST: another copy of the game made it first
            syncFolder(file.parent_path().empty() ? fs::path(".") : file.parent_path());
            return {};
        }
        return std::strerror(err);
    }
    c.close();
    removeTmp();
    return check.reason;
}

}  // namespace

// ---------------------------------------------------------------------------
// The store

struct SettingsStore::Impl {
    Connection conn;
    Statement getStmt, putStmt;
    fs::path file;
    bool persistent = false;
    WriteObserver observer;
    ErrorHandler onError = [](const std::string& message) { std::cerr << "citybrawl: " << message << "\n"; };

    bool prepare() {
        getStmt.reset();
        putStmt.reset();
        return sqlite3_prepare_v2(conn.db, "SELECT kind, value FROM settings WHERE key = ?1", -1, &getStmt.s,
                                  nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(conn.db,
                                  "INSERT INTO settings (key, kind, value) VALUES (?1, ?2, ?3)"
                                  " ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                                  -1, &putStmt.s, nullptr) == SQLITE_OK;
    }

    std::optional<StoreValue> get(std::string_view key) {
        sqlite3_stmt* st = getStmt.s;
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        int rc = sqlite3_step(st);
        std::optional<StoreValue> v;
        if (rc == SQLITE_ROW) v = decodeRow(st, 0, 1);
        else if (rc != SQLITE_DONE)
            onError("could not read setting \"" + std::string(key) + "\" from " + where() + ": " +
                    sqliteError(conn.db, rc));
        sqlite3_reset(st);
        return v;
    }

    int put(std::string_view key, const StoreValue& value) {
        sqlite3_stmt* st = putStmt.s;
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        std::string_view kind = kindName(static_cast<StoreKind>(value.index()));
        sqlite3_bind_text(st, 2, kind.data(), static_cast<int>(kind.size()), SQLITE_STATIC);
        if (const int* i = std::get_if<int>(&value)) sqlite3_bind_int(st, 3, *i);
        else if (const float* f = std::get_if<float>(&value); f && std::isnan(*f))
            sqlite3_bind_text(st, 3, "NaN", 3, SQLITE_STATIC);
        else if (f) sqlite3_bind_double(st, 3, *f);
        else {
            const std::string& s = std::get<std::string>(value);
            sqlite3_bind_text(st, 3, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        }
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        return rc;
    }

    void write(std::string_view key, const StoreValue& value) {
        int rc = put(key, value);
        if (rc == SQLITE_DONE) return;
        std::string message =
            "could not save setting \"" + std::string(key) + "\" to " + where() + ": " + sqliteError(conn.db, rc);
        if (persistent && fallBackToMemory()) {
            put(key, value);
            message += "; from now on settings are kept only until the game exits";
        }
        onError(message);
    }

    // Keeps the game consistent after the file stops taking writes: what was
    // saved stays readable and later writes are seen by later reads.
    bool fallBackToMemory() {
        auto mem = copyToMemory(conn.db);
        if (!mem) return false;
        getStmt.reset();
        putStmt.reset();
        conn = std::move(*mem);
        persistent = false;
        return prepare();
    }

    std::string where() const { return file.empty() ? std::string("memory") : quoted(file); }
};

SettingsStore::SettingsStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SettingsStore::SettingsStore(SettingsStore&&) noexcept = default;
SettingsStore& SettingsStore::operator=(SettingsStore&&) noexcept = default;
SettingsStore::~SettingsStore() = default;

// Builds stores; a friend so that the helpers above stay out of the header.
struct StoreOpener {
    static SettingsStore make(Connection conn, fs::path file, bool persistent) {
        auto impl = std::make_unique<SettingsStore::Impl>();
        impl->conn = std::move(conn);
        impl->file = std::move(file);
        impl->persistent = persistent;
        if (!impl->prepare()) {  // only when out of memory; start over empty
            impl->conn = memoryDatabase();
            impl->persistent = false;
            impl->prepare();
        }
        return SettingsStore(std::move(impl));
    }

    // Opens an existing file as our store, ready for writes.
    static std::variant<Connection, Check> openFile(const fs::path& file) {
        if (Check check = checkHeader(file); check.fault != Fault::None) return check;
        Connection c;
        int rc = sqlite3_open_v2(file.c_str(), &c.db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) return Check{faultOf(rc), sqliteError(c.db, rc)};
        // Another copy of the game or the prefs tool may be writing.
        sqlite3_busy_timeout(c.db, 2000);
        if (sqlite3_db_readonly(c.db, "main") == 1) return Check{Fault::ReadOnly, "the file is read-only"};
        if (Check check = checkOurs(c.db); check.fault != Fault::None) return check;
        // WAL with synchronous=FULL syncs the log at every commit. NORMAL would
        // already survive a killed process (the commit is in the OS's hands
        // before the setter returns) but can lose the last writes when the
        // device itself goes down, a flat phone battery included. Settings
        // are written a few times a minute at most, so the sync costs little.
        Check check;
        auto mode = column(c.db, "PRAGMA journal_mode = WAL", check);
        if (!mode) return check;
        if (!exec(c.db, "PRAGMA synchronous = FULL", check)) return check;
        return c;
    }
};

OpenedStore SettingsStore::open(const std::filesystem::path& file) {
    std::vector<std::string> warnings;
    const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    auto unsaved = [&](std::string why, std::optional<SettingsStore> seed = std::nullopt) {
        warnings.push_back(std::move(why) + "; settings will not be saved this session");
        SettingsStore store = seed ? std::move(*seed) : inMemory();
        store.impl_->file = file;
        return OpenedStore{std::move(store), std::move(warnings)};
    };
    // What a file we may not write holds, so the player still sees it.
    auto readable = [&]() -> std::optional<SettingsStore> { return std::move(snapshot(file).store); };

    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec))
        return unsaved("cannot create the settings folder " + quoted(dir) + ": " +
                       (ec ? ec.message() : std::string("a file of that name is in the way")));
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return unsaved("cannot write to the settings folder " + quoted(dir) + ": " + std::strerror(errno),
                       readable());

    // A few rounds: a damaged file is moved aside and a new one created, then
    // opened; another copy of the game could interleave with any step.
    for (int round = 0; round < 3; ++round) {
        if (!present(file)) {
            // A WAL without its main file is left over from a store that was
            // removed by hand; SQLite would replay it into the new file.
            if (present(withSuffix(file, "-wal")) || present(withSuffix(file, "-shm"))) {
                auto moved = moveAside(file);
                if (auto* err = std::get_if<std::string>(&moved))
                    return unsaved("found leftover log files of a removed settings file " + quoted(file) +
                                   " and " + *err);
                warnings.push_back("found leftover log files of a removed settings file " + quoted(file) +
                                   "; moved them next to " + quoted(std::get<fs::path>(moved)));
            }
            if (std::string err = createStoreFile(file); !err.empty())
                return unsaved("cannot create the settings file " + quoted(file) + ": " + err);
            continue;
        }
        auto opened = StoreOpener::openFile(file);
        if (auto* conn = std::get_if<Connection>(&opened))
            return OpenedStore{StoreOpener::make(std::move(*conn), file, true), std::move(warnings)};
        Check check = std::get<Check>(opened);
        switch (check.fault) {
            case Fault::ReadOnly:
                return unsaved("the settings file " + quoted(file) + " is read-only", readable());
            case Fault::Busy:
            case Fault::Other:
            case Fault::None:
                return unsaved("cannot open the settings file " + quoted(file) + ": " + check.reason);
            case Fault::Damaged: break;
        }
        const std::string& why = check.reason;
        auto moved = moveAside(file);
        if (auto* err = std::get_if<std::string>(&moved))
            return unsaved("the settings file " + quoted(file) + " is damaged (" + why + ") and " + *err);
        warnings.push_back("the settings file " + quoted(file) + " is damaged (" + why + "); moved it to " +
                           quoted(std::get<fs::path>(moved)) + " and started with empty settings");
    }
    return unsaved("cannot set up the settings file " + quoted(file) + ": it keeps changing under the game");
}

SettingsStore SettingsStore::inMemory() { return StoreOpener::make(memoryDatabase(), {}, false); }

SnapshotResult SettingsStore::snapshot(const std::filesystem::path& file) {
    if (!present(file)) return {inMemory(), {}};
    const std::string cannot = "cannot read the settings file " + quoted(file) + ": ";
    if (Check check = checkHeader(file); check.fault != Fault::None) return {std::nullopt, cannot + check.reason};
    auto read = [&](const std::string& name, int flags) -> std::variant<Connection, std::string> {
        Connection c;
        int rc = sqlite3_open_v2(name.c_str(), &c.db, SQLITE_OPEN_READONLY | flags, nullptr);
        if (rc != SQLITE_OK) return sqliteError(c.db, rc);
        sqlite3_busy_timeout(c.db, 2000);
        if (Check check = checkOurs(c.db); check.fault != Fault::None) return check.reason;
        auto mem = copyToMemory(c.db);
        if (!mem) return "copying it failed: " + sqliteError(c.db, SQLITE_ERROR);
        return std::move(*mem);
    };
    // With no log beside it the main file holds everything, and is read as an
    // unchanging file: SQLite then makes no index or log file of its own (it
    // could not in a read-only folder) and leaves none behind. With a log, a
    // game is running or was stopped before it could fold the log in, and
    // SQLite must read both.
    auto got = present(withSuffix(file, "-wal")) ? read(file.string(), 0)
                                                 : read(fileUri(file) + "?immutable=1", SQLITE_OPEN_URI);
    if (auto* err = std::get_if<std::string>(&got)) return {std::nullopt, cannot + *err};
    return {StoreOpener::make(std::move(std::get<Connection>(got)), file, false), {}};
}

std::optional<StoreValue> SettingsStore::get(std::string_view key) const { return impl_->get(key); }

int SettingsStore::getInt(std::string_view key, int def) const {
    auto v = get(key);
    return v && std::holds_alternative<int>(*v) ? std::get<int>(*v) : def;
}

float SettingsStore::getFloat(std::string_view key, float def) const {
    auto v = get(key);
    return v && std::holds_alternative<float>(*v) ? std::get<float>(*v) : def;
}

std::string SettingsStore::getString(std::string_view key, std::string_view def) const {
    auto v = get(key);
    return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(std::move(*v)) : std::string(def);
}

bool SettingsStore::hasKey(std::string_view key) const { return get(key).has_value(); }

void SettingsStore::set(std::string_view key, const StoreValue& value) {
    impl_->write(key, value);
    if (impl_->observer) impl_->observer(std::string(key), valueJson(value));
}

void SettingsStore::setInt(std::string_view key, int value) { set(key, StoreValue(value)); }
void SettingsStore::setFloat(std::string_view key, float value) { set(key, StoreValue(value)); }
void SettingsStore::setString(std::string_view key, std::string_view value) {
    set(key, StoreValue(std::string(value)));
}

std::vector<StoreEntry> SettingsStore::keys() const {
    std::vector<StoreEntry> entries;
    Statement st;
    if (sqlite3_prepare_v2(impl_->conn.db, "SELECT key, kind, value FROM settings ORDER BY key", -1, &st.s,
                           nullptr) != SQLITE_OK)
        return entries;
    while (sqlite3_step(st.s) == SQLITE_ROW) {
        const char* key = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
        std::string k(key ? key : "", static_cast<size_t>(sqlite3_column_bytes(st.s, 0)));
        if (auto v = decodeRow(st.s, 1, 2)) entries.push_back({std::move(k), std::move(*v)});
    }
    return entries;
}

void SettingsStore::setWriteObserver(WriteObserver observer) { impl_->observer = std::move(observer); }
void SettingsStore::setErrorHandler(ErrorHandler handler) { impl_->onError = std::move(handler); }
bool SettingsStore::isPersistent() const { return impl_->persistent; }
const std::filesystem::path& SettingsStore::file() const { return impl_->file; }

namespace {
SettingsStore* g_current = nullptr;
}

SettingsStore& SettingsStore::current() {
    if (g_current) return *g_current;
    static SettingsStore fallback = inMemory();
    return fallback;
}

void SettingsStore::setCurrent(SettingsStore* store) { g_current = store; }

}  // namespace cb
