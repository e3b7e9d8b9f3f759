/*
 * Lists, reads and writes saved settings from the command line. runPrefsTool() takes the options,
 * finds the command in kCommands, checks its operand count and only then calls its function with
 * the settings file's path. Reading commands work on a snapshot, while writing opens the store
 * itself. Results go to `out` and complaints to `err`, and the returned exit code tells a wrong
 * command line from a failed operation.
 */
#include "engine/store/PrefsTool.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>

#include "engine/store/SettingsStore.h"

namespace cb {

namespace {

constexpr const char* kUsage =
    "usage: citybrawl prefs [--data-dir DIR] list\n"
    "       citybrawl prefs [--data-dir DIR] get KEY\n"
    "       citybrawl prefs [--data-dir DIR] set KEY int|float|string VALUE\n";

// 1 means the command was well formed but the store or key failed it; 2 means the command line
// itself was wrong.
constexpr int kDone = 0, kFailed = 1, kUsageError = 2;

int usageError(std::ostream& err, const std::string& what) {
    err << "citybrawl prefs: " << what << "\n" << kUsage;
    return kUsageError;
}

// Keeps a listed entry on one line with three tab-separated fields. The backslash is escaped as
// well, so a real tab and a backslash followed by the letter t stay distinguishable.
std::string lineSafe(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// The whole text must be the number: no spaces, no sign other than a leading
// minus, nothing after it.
template <typename T>
std::optional<T> parseNumber(std::string_view text) {
    T v{};
    // from_chars stops at the first character it cannot use: "12abc" parses as 12 with `end` at
    // the "a", which the next line refuses. It ignores the locale, so the decimal mark is a point
    // everywhere.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// The value text for `kind`, or a message saying why it is not one.
std::variant<StoreValue, std::string> parseValue(StoreKind kind, const std::string& text) {
    const std::string shown = "VALUE \"" + text + "\"";
    switch (kind) {
        case StoreKind::Int:
            // 2147483648 is one too many for an int; from_chars reports it as out of range and it
            // gets the message below.
            if (auto v = parseNumber<int>(text)) return StoreValue(*v);
            return shown + " is not an int (a whole number from -2147483648 to 2147483647)";
        // from_chars also accepts "inf" and "nan", hence the finite check. 1e-40 is refused as
        // below FLT_MIN, while 0 is let through by its own test.
        case StoreKind::Float:
            // Tiny values below the smallest normal float keep no precision:
            // refused like the ones too large, not rounded.
            if (auto v = parseNumber<float>(text); v && std::isfinite(*v) && (*v == 0 || std::fabs(*v) >= FLT_MIN))
                return StoreValue(*v);
            return shown + " is not a float (a finite decimal number such as 0.5 or -3 or 1e-3, " +
                   "0 or from 1.1754944e-38 to 3.4028235e38 in size)";
        case StoreKind::String: return StoreValue(text);
    }
    return std::string("unknown kind");
}

using Args = std::span<const std::string>;

int list(const std::filesystem::path& file, Args, std::ostream& out, std::ostream& err) {
    auto snap = SettingsStore::snapshot(file);
    if (!snap.store) {
        err << "citybrawl prefs: " << snap.error << "\n";
        return kFailed;
    }
    // A store with no keys prints nothing and still counts as success.
    for (const StoreEntry& e : snap.store->keys())
        out << lineSafe(e.key) << '\t' << kindName(e.kind()) << '\t' << lineSafe(valueText(e.value)) << '\n';
    return kDone;
}

int get(const std::filesystem::path& file, Args args, std::ostream& out, std::ostream& err) {
    auto snap = SettingsStore::snapshot(file);
    if (!snap.store) {
        err << "citybrawl prefs: " << snap.error << "\n";
        return kFailed;
    }
    // args[0] exists because runPrefsTool() has checked the operand count.
    auto v = snap.store->get(args[0]);
    if (!v) {
        err << "citybrawl prefs: KEY \"" << args[0] << "\" is not set in " << file.string() << "\n";
        return kFailed;
    }
    // Printed as it is, without the escaping list() uses, so a text with line breaks comes out on
    // several lines.
    out << valueText(*v) << '\n';
    return kDone;
}

int set(const std::filesystem::path& file, Args args, std::ostream&, std::ostream& err) {
    // Kind and value are checked before the store is opened, so a mistyped command does not touch
    // it.
    auto kind = kindFromName(args[1]);
    if (!kind) return usageError(err, "KIND \"" + args[1] + "\" is not one of int, float, string");
    auto value = parseValue(*kind, args[2]);
    if (auto* why = std::get_if<std::string>(&value)) return usageError(err, *why);

    auto opened = SettingsStore::open(file);
    for (const std::string& w : opened.warnings) err << "citybrawl prefs: " << w << "\n";
    // Setting a value in a store that cannot persist would be lost when the tool ends, so it stops
    // here and says so.
    if (!opened.store.isPersistent()) {
        err << "citybrawl prefs: nothing was saved\n";
        return kFailed;
    }
    bool failed = false;
    // Errors during set() arrive through this handler, so it must be installed first; `failed`
    // carries them to the exit code.
    opened.store.setErrorHandler([&](const std::string& message) {
        err << "citybrawl prefs: " << message << "\n";
        failed = true;
    });
    opened.store.set(args[0], std::get<StoreValue>(value));
    return failed ? kFailed : kDone;
}

// `count` is what gets enforced; `operands` serves only the error message. The commands share one
// signature so the table can hold them, and leave the parameters they do not use unnamed.
struct Command {
    std::string_view name;
    std::string_view operands;  // as the usage names them
    size_t count;
    int (*run)(const std::filesystem::path&, Args, std::ostream&, std::ostream&);
};

constexpr Command kCommands[] = {
    {"list", "", 0, list},
    {"get", "KEY", 1, get},
    {"set", "KEY KIND VALUE", 3, set},
};

}  // namespace

int runPrefsTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Stays unset when no option names a folder, which leaves the choice to resolveDataDir(). If
    // the option is repeated, the last one wins.
    std::optional<std::string> dataDir;
    size_t i = 0;
    // Options come before the command, so a KEY or VALUE may start with "--".
    for (; i < args.size() && args[i].starts_with("-"); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out << kUsage;
            return kDone;
        }
        if (a == "--data-dir") {
            if (i + 1 == args.size()) return usageError(err, "--data-dir needs a folder after it");
            // Steps over the folder as well, so the loop does not take it for an option or the
            // command.
            dataDir = args[++i];
        } else if (a.starts_with("--data-dir=")) {
            dataDir = a.substr(std::string_view("--data-dir=").size());
        } else {
            return usageError(err, "unknown option \"" + a + "\"");
        }
        // Reached only after one of the two spellings has set dataDir, so it holds a value here.
        if (dataDir->empty()) return usageError(err, "--data-dir needs a folder, not an empty text");
    }
    if (i == args.size()) return usageError(err, "no command given");
    const std::string& name = args[i];
    // With nothing after the command, i + 1 equals the size and the span is empty, which is valid.
    Args operands = Args(args).subspan(i + 1);
    for (const Command& c : kCommands) {
        if (c.name != name) continue;
        // The functions index their operands unchecked and rely on this test. A value with spaces
        // must be quoted in the shell to count as one word.
        if (operands.size() != c.count)
            return usageError(err, "\"" + name + "\" takes " +
                                       (c.count == 0 ? std::string("nothing after it") : std::string(c.operands)) +
                                       ", got " + std::to_string(operands.size()) + " word(s)");
        return c.run(settingsFilePath(resolveDataDir(dataDir)), operands, out, err);
    }
    return usageError(err, "unknown command \"" + name + "\"");
}

}  // namespace cb
