// SQLite plumbing: the schema, failures sorted into faults, recognising this
// game's store file, decoding rows, in-memory copies, and creating a new
// store file.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/store/StoreInternal.h"

namespace cb::store_detail {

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

}  // namespace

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
        case SQLITE_SCHEMA:
        case SQLITE_FORMAT: return Fault::Damaged;
        // Out of memory, I/O errors, no permission, a side file that cannot
        // be made: the file may well be fine.
        default: return Fault::Other;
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

namespace {

const char* fileTypeName(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "not a regular file";
}

int systemOpen(const char* path, int flags) { return ::open(path, flags); }
int systemAccess(const char* path, int mode) { return ::access(path, mode); }

}  // namespace

FileCalls defaultFileCalls() { return {systemOpen, systemAccess}; }

FileCalls& fileCalls() {
    static FileCalls calls = defaultFileCalls();
    return calls;
}

// Looks at the file's first bytes before SQLite does, so that a file which is
// not ours is recognised without SQLite writing to it (it would roll back a
// foreign journal or checkpoint a foreign WAL on the way). Only a regular
// file is opened: reading a named pipe or a device could wait for ever.
// A folder in the file's place is damage (it is moved aside); a file that
// cannot be opened or read is not: it may be perfectly good.
Check checkHeader(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return {Fault::Damaged, "it is a folder"};
        return {Fault::Other, std::string("it is ") + fileTypeName(st.st_mode) + ", not a regular file"};
    }
    int fd = fileCalls().open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {Fault::Other, std::strerror(errno)};
    // It may have been swapped for something else since the look above.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) return {Fault::Damaged, "it is a folder"};
        return {Fault::Other, std::string("it is ") + fileTypeName(st.st_mode) + ", not a regular file"};
    }
    unsigned char header[100];
    ssize_t n = ::read(fd, header, sizeof header);
    int readErr = errno;
    ::close(fd);
    if (n < 0) return {Fault::Other, std::string("it cannot be read: ") + std::strerror(readErr)};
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

// Creates an empty store at `file`. It is built under a temporary name and
// then linked into place, so a crash halfway never leaves a half-made file
// that the next start would take for a damaged one.
std::string createStoreFile(const fs::path& file) {
    fs::path tmp = tempStorePath(file, ::getpid());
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

}  // namespace cb::store_detail
