// The build settings file, content/settings/build.json: groups of texts,
//
//   {"ads": {"bannerId": "...", ...}, "store": {"rateUs": "..."}, ...}
//
// read as dotted keys ("ads.bannerId"). What the game expects is declared
// next to the code that reads it (REGISTER_BUILD_SETTING, BuildSettings.h).
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/BuildSettings.h"
#include "engine/data/JsonText.h"
#include "engine/data/SceneFiles.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace cb {

namespace {

constexpr const char* kFile = "settings/build.json";

std::string kindOf(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a flag";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return "a number";
        case json::value_t::array: return "a list";
        case json::value_t::object: return "a group";
        default: return "a text";
    }
}

std::string lower(std::string s) {
    // Takes unsigned char because std::tolower is undefined for negative values, which a plain
    // char may hold for bytes outside ASCII.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

struct Leaf {
    std::string key;
    // Points into the parsed document, which must outlive the leaves and stay unchanged.
    const json* value;
};

void flatten(const json& node, const std::string& prefix, std::vector<Leaf>& out) {
    for (auto it = node.begin(); it != node.end(); ++it) {
        std::string key = prefix.empty() ? it.key() : prefix + "." + it.key();
        // {"ads": {"bannerId": "x"}} gives one leaf, "ads.bannerId". A list counts as a leaf and
        // is refused later for its type. An empty group gives no leaf at all, so a setting written
        // as {} is reported as missing.
        if (it->is_object()) flatten(*it, key, out);
        else out.push_back({key, &*it});
    }
}

}  // namespace

BuildSettingsCheck JsonSceneSource::checkBuildSettings(std::map<std::string, std::string>* values) const {
    BuildSettingsCheck check;
    const std::string file = "content/" + std::string(kFile);
    // Faults recorded here make readBuildSettings return false, while entries in check.unknown are
    // only passed on as problems.
    auto fail = [&](std::string message) { check.errors.push_back({file, std::move(message)}); };

    const fs::path path = fs::path(contentDir_) / kFile;
    std::error_code ec;
    // With the error code given, exists does not throw; a path that cannot be examined is reported
    // as missing.
    if (!fs::exists(path, ec)) {
        fail("the build settings are missing (ad unit ids, store addresses and the rest; see "
             "content/settings/README.md)");
        return check;
    }
    // Read as binary so that byte positions in a fault match the file. If it cannot be opened the
    // text is empty, and the parser reports that.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    json doc;
    jsontext::Fault fault;
    if (const std::string body = text.str(); !jsontext::parse(body, doc, fault)) {
        // Only bad syntax gets the prefix. A limit, such as nesting that is too deep, gives just
        // the place and the reason.
        fail((fault.malformed ? "not valid JSON: " : "") + jsontext::lineColumn(body, fault.byte) + ": " + fault.what);
        return check;
    }
    if (!doc.is_object()) {
        fail("the file must hold one group of settings ({...}), not " + kindOf(doc));
        return check;
    }

    std::vector<Leaf> leaves;
    flatten(doc, "", leaves);
    const auto declared = BuildSettings::declared();
    auto isDeclared = [&](const std::string& key) {
        return std::any_of(declared.begin(), declared.end(), [&](const BuildSettingInfo& d) { return d.key == key; });
    };
    for (const Leaf& leaf : leaves) {
        if (!isDeclared(leaf.key)) {
            std::string message = "\"" + leaf.key + "\" is not a setting the game reads";
            for (const auto& d : declared)
                if (lower(d.key) == lower(leaf.key)) message += " (did you mean \"" + d.key + "\"?)";
            // An unknown key skips the checks on its value.
            check.unknown.push_back({file, message});
            continue;
        }
        if (!leaf.value->is_string()) {
            fail("\"" + leaf.key + "\" holds " + kindOf(*leaf.value) + "; a text is expected");
            continue;
        }
        const std::string value = leaf.value->get<std::string>();
        if (value.empty()) {
            fail("\"" + leaf.key + "\" is empty");
            continue;
        }
        // Good values are stored even when other settings fail, so on failure the map may be
        // partly filled. With a null pointer the file is only checked.
        if (values) (*values)[leaf.key] = value;
    }
    for (const auto& d : declared) {
        // Looks at the key alone, so a setting that is empty or of the wrong type is not reported
        // a second time as missing. Keys must match exactly: "ads.bannerid" is unknown, and
        // "ads.bannerId" is then missing as well.
        bool present = std::any_of(leaves.begin(), leaves.end(), [&](const Leaf& l) { return l.key == d.key; });
        if (!present) fail("\"" + d.key + "\" is missing: " + d.meaning);
    }
    return check;
}

bool JsonSceneSource::readBuildSettings(std::map<std::string, std::string>& values,
                                        std::vector<std::string>& problems) const {
    BuildSettingsCheck check = checkBuildSettings(&values);
    for (const auto& e : check.errors) problems.push_back(e.text());
    for (const auto& e : check.unknown) problems.push_back(e.text());
    // Unknown keys do not fail the read, so `problems` can hold entries even when this returns
    // true.
    return check.errors.empty();
}

}  // namespace cb
