#pragma once
// The persistent settings store: what the player earns (coins, unlocked
// levels, owned heroes, upgrades) lives here, keyed by name.
//
// Each key holds exactly one value of one kind: a 32-bit int, a 32-bit float
// or a string. Writing a key with another kind replaces the old value and its
// kind. Reading a key that is absent, or that holds another kind than the one
// asked for, gives the caller's default: getInt("x", 7) on a key that holds
// the float 0.5 returns 7, it never converts.
//
// Every write is committed to the file before the setter returns, so a crash,
// a kill -9 or a power cut right after it loses nothing. The file is one
// SQLite database in WAL mode; game code never sees SQLite.
//
// Opening never fails and never crashes: a damaged or foreign file is moved
// aside (renamed, never overwritten or deleted) and the game starts with empty
// settings; a folder that cannot be created or written, a file that cannot be
// opened (no permission, an I/O error) and anything but a regular file in the
// file's place (a named pipe, a socket, a device) give an in-memory store and
// are left as they are. Either way the returned warnings say what happened
// and where. Temporary files that a start killed while creating the file left
// behind are removed at the next open.
//
// The store is used from the main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cb {

enum class StoreKind { Int, Float, String };

// The variant's index order matches StoreKind.
using StoreValue = std::variant<int, float, std::string>;

struct StoreEntry {
    std::string key;
    StoreValue value;
    StoreKind kind() const { return static_cast<StoreKind>(value.index()); }
};

// "int", "float" or "string": the kind names the prefs tool reads and prints.
std::string_view kindName(StoreKind kind);
std::optional<StoreKind> kindFromName(std::string_view name);

// Plain text of a value: ints in decimal, floats in the shortest text that
// reads back as the same 32-bit float, strings as they are.
std::string valueText(const StoreValue& value);

// The value as a JSON literal: ints as integers, floats in shortest
// round-trip form (NaN and the infinities, which JSON cannot hold, as null),
// strings quoted and escaped.
std::string valueJson(const StoreValue& value);

// Where the game keeps its data: the --data-dir value if given, else
// $CITYBRAWL_DATA_DIR, else $XDG_DATA_HOME/citybrawl, else
// $HOME/.local/share/citybrawl. Empty variables count as unset, and a relative
// XDG_DATA_HOME is ignored, as the XDG rules ask.
std::filesystem::path resolveDataDir(const std::optional<std::string>& cliDir);

// The same with the environment passed in, so the order can be tested.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::filesystem::path resolveDataDir(const std::optional<std::string>& cliDir, const EnvLookup& env);

inline constexpr const char* kSettingsFileName = "settings.db";
inline std::filesystem::path settingsFilePath(const std::filesystem::path& dataDir) {
    return dataDir / kSettingsFileName;
}

struct OpenedStore;
struct SnapshotResult;

class SettingsStore {
public:
    // Called after every write with the key and the value as a JSON literal.
    using WriteObserver = std::function<void(const std::string& key, const std::string& valueAsJson)>;
    // Called when a write could not be saved to the file (disk full, file
    // gone read-only); the store then carries on in memory.
    using ErrorHandler = std::function<void(const std::string& message)>;

    // Opens or creates the store file. Never fails; see the top of this file.
    static OpenedStore open(const std::filesystem::path& file);

    // A store that lives only as long as the object: for tests, and the
    // fallback when nothing can be saved.
    static SettingsStore inMemory();

    // A read-only look at a store file as it is now, for tools: nothing is
    // created, moved or written. An absent file reads as an empty store; a
    // damaged one gives an error naming the file and the fault.
    static SnapshotResult snapshot(const std::filesystem::path& file);

    SettingsStore(SettingsStore&&) noexcept;
    SettingsStore& operator=(SettingsStore&&) noexcept;
    ~SettingsStore();

    int getInt(std::string_view key, int def) const;
    float getFloat(std::string_view key, float def) const;
    std::string getString(std::string_view key, std::string_view def) const;
    bool hasKey(std::string_view key) const;
    std::optional<StoreValue> get(std::string_view key) const;

    void setInt(std::string_view key, int value);
    void setFloat(std::string_view key, float value);
    void setString(std::string_view key, std::string_view value);
    void set(std::string_view key, const StoreValue& value);

    // Every entry, sorted by key (byte order).
    std::vector<StoreEntry> keys() const;

    void setWriteObserver(WriteObserver observer);
    void setErrorHandler(ErrorHandler handler);

    // True while writes reach the file; false for in-memory stores and after
    // a write to the file failed.
    bool isPersistent() const;
    // The file the store was opened from; empty for inMemory().
    const std::filesystem::path& file() const;

    // The store the game's static accessors use. Until one is set (or after
    // setCurrent(nullptr)) this is a process-wide in-memory store. The caller
    // keeps ownership and must clear it before the store is destroyed or moved.
    static SettingsStore& current();
    static void setCurrent(SettingsStore* store);

private:
    struct Impl;
    explicit SettingsStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;

    friend struct StoreOpener;
};

struct OpenedStore {
    SettingsStore store;
    // What went wrong and what was done about it, one sentence each, naming
    // the files involved. Empty on a normal start.
    std::vector<std::string> warnings;
};

struct SnapshotResult {
    std::optional<SettingsStore> store;  // empty when the file could not be read
    std::string error;
};

}  // namespace cb
