// Values as text: the kind names the prefs tool reads and prints, plain text
// of a value, and a value as a JSON literal for the write observer.
#include "engine/store/SettingsStore.h"

#include "engine/core/JsonText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace cb {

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

}  // namespace cb
