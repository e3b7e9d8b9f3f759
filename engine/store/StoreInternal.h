#pragma once
// Private to the store module (it includes SQLite, which no public header may):
// the SQLite handles, the sorting of failures into faults, and the file
// helpers that opening a store is made of.
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/store/SettingsStore.h"

namespace cb::store_detail {

namespace fs = std::filesystem;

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
// moved aside: a busy or read-only file is fine, just not ours to write now,
// and a file that cannot be opened at all (no permission, an I/O error) or is
// not a regular file (a pipe, a socket, a device) is left where it is.
enum class Fault { None, Damaged, ReadOnly, Busy, Other };

// The system calls the store makes before SQLite sees a file, replaceable so
// that tests can make them fail the way they do for a player who is not root.
struct FileCalls {
    int (*open)(const char* path, int flags) = nullptr;
    int (*access)(const char* path, int mode) = nullptr;
};
// The calls in use; tests assign to it and restore the defaults afterwards.
FileCalls& fileCalls();
FileCalls defaultFileCalls();

// Removes the temporary files an earlier start left behind when it was killed
// while creating the store (FILE.new-PID and its -wal, -shm, -journal), for
// process ids that no longer run. Nothing else is touched.
void removeStaleTempFiles(const fs::path& file);

struct Check {
    Fault fault = Fault::None;
    std::string reason;
};

std::string quoted(const fs::path& p);

std::string sqliteError(sqlite3* db, int rc);
Fault faultOf(int rc);
bool exec(sqlite3* db, const std::string& sql, Check& check);
// Runs a query and gives the rows' first column as text.
std::optional<std::vector<std::string>> column(sqlite3* db, const char* sql, Check& check);

// Whether an open file is this game's store in the format this build reads.
Check checkOurs(sqlite3* db);
// Looks at the file's first bytes before SQLite does, so that a file which is
// not ours is recognised without SQLite writing to it.
Check checkHeader(const fs::path& file);

std::optional<StoreValue> decodeRow(sqlite3_stmt* st, int kindCol, int valueCol);

// An empty in-memory database with our schema.
Connection memoryDatabase();
// A copy of `from` held in memory.
std::optional<Connection> copyToMemory(sqlite3* from);

// The temporary name a new store is built under before it is linked into place.
fs::path tempStorePath(const fs::path& file, long pid);

// Creates an empty store at `file`; gives an error text, empty on success.
std::string createStoreFile(const fs::path& file);

// Renames without ever replacing an existing file. Returns 0 or an errno
// value (EEXIST when `to` is taken).
int renameNoReplace(const fs::path& from, const fs::path& to);
// An SQLite "file:" URI naming `file`, for opening it with query parameters.
std::string fileUri(const fs::path& file);
void syncFolder(const fs::path& dir);
fs::path withSuffix(const fs::path& p, const std::string& suffix);
bool present(const fs::path& p);
// Moves `file` and its side files to FILE.damaged-N(-wal, -shm); gives the
// new main path, or an error text.
std::variant<fs::path, std::string> moveAside(const fs::path& file);

}  // namespace cb::store_detail
