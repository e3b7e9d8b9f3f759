// The settings store itself: opening a file (moving a damaged one aside and
// starting afresh), in-memory and read-only stores, reads and writes, and the
// process-wide current store.
#include "engine/store/SettingsStore.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <system_error>

#include <unistd.h>

#include "engine/store/StoreInternal.h"

namespace cb {

using namespace store_detail;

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

// Builds stores; a friend so that the SQLite helpers stay out of the public header.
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
        warnings.push_back(std::move(why) + "; progress will not be saved");
        SettingsStore store = seed ? std::move(*seed) : inMemory();
        store.impl_->file = file;
        return OpenedStore{std::move(store), std::move(warnings)};
    };
    // What a file we may not write holds, so the player still sees it.
    auto readable = [&]() -> std::optional<SettingsStore> { return std::move(snapshot(file).store); };

    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec))
        return unsaved("cannot create the data folder " + quoted(dir) + ": " +
                       (ec ? ec.message() : std::string("a file of that name is in the way")));
    if (fileCalls().access(dir.c_str(), W_OK | X_OK) != 0) {
        const std::string why = std::strerror(errno);  // before anything else can change errno
        return unsaved("the data folder " + quoted(dir) + " is not writable: " + why, readable());
    }
    removeStaleTempFiles(file);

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
                // Not damage: the file is left exactly as it is.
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
