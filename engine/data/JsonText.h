#pragma once
// Reading JSON text for the content readers (scenes, templates, animation
// files, build settings) and the input scripts, with the limits every reader
// shares:
//
//   - lists and objects nest at most kMaxJsonDepth deep: deeper text is
//     refused before it is parsed, since the JSON library's copies and dumps,
//     and our own walkers over objects and children, recurse once per level;
//   - a number too large for a double (1e999, -1e999) is refused.
//
// Each failure names the place as "line L, column C" (1-based, in bytes).
// Header-only so that modules which keep the JSON library inside one source
// file can use it without linking the data module.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace cb::jsontext {

// Content nests about 20 deep (the menu scene's canvas); this leaves room.
inline constexpr int kMaxJsonDepth = 128;

struct Fault {
    std::size_t byte = 0;  // where the fault is, 0-based
    std::string what;      // without the place
    bool malformed = false;  // bad syntax, rather than a limit
};

inline std::string lineColumn(std::string_view text, std::size_t byte) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The first byte where lists and objects nest deeper than `limit`, or npos.
// Brackets inside texts do not count; malformed text is left to the parser.
inline std::size_t tooDeepAt(std::string_view text, int limit = kMaxJsonDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return i;
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        }
    }
    return std::string_view::npos;
}

namespace detail {

// Builds the document like json::parse does, but keeps the place of a
// failure for every kind of fault, number overflow included (the library
// reports that one without a place when it throws).
class Builder {
public:
    using json = nlohmann::json;
    Builder(json& root, Fault& fault) : root_(root), fault_(fault) {}

    bool null() { return add(nullptr); }
    bool boolean(bool v) { return add(v); }
    bool number_integer(json::number_integer_t v) { return add(v); }
    bool number_unsigned(json::number_unsigned_t v) { return add(v); }
    bool number_float(json::number_float_t v, const json::string_t&) { return add(v); }
    bool string(json::string_t& v) { return add(std::move(v)); }
    bool binary(json::binary_t& v) { return add(json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool key(json::string_t& k) {
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
        std::string msg = e.what();
        if (auto pos = msg.find("]: "); pos != std::string::npos) msg = msg.substr(pos + 3);  // the library's prefix
        // The library stops reading after the faulty token; an overflowing
        // number is shown where it starts.
        const bool overflow = e.id == 406;
        fault_.byte = overflow && position >= token.size() ? position - token.size() : (position > 0 ? position - 1 : 0);
        fault_.what = overflow ? "the number " + token + " is too large" : msg;
        fault_.malformed = !overflow;
        return false;
    }

private:
    json* add(json v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        json& slot = top[key_];
        slot = std::move(v);
        return &slot;
    }
    bool open(json v) {
        stack_.push_back(add(std::move(v)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    json& root_;
    Fault& fault_;
    std::vector<json*> stack_;
    std::string key_;
};

}  // namespace detail

// Parses `text` into `out`. On failure returns false with the fault's place
// and what is wrong; `out` is then unspecified.
inline bool parse(std::string_view text, nlohmann::json& out, Fault& fault, int maxDepth = kMaxJsonDepth) {
    if (std::size_t deep = tooDeepAt(text, maxDepth); deep != std::string_view::npos) {
        fault.byte = deep;
        fault.what = "lists and objects nest more than " + std::to_string(maxDepth) + " deep";
        fault.malformed = false;
        return false;
    }
    out = nlohmann::json();
    detail::Builder builder(out, fault);
    return nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
}

// "malformed JSON at line L, column C: what" for bad syntax, else
// "line L, column C: what".
inline std::string describe(std::string_view text, const Fault& fault) {
    return (fault.malformed ? "malformed JSON at " : "") + lineColumn(text, fault.byte) + ": " + fault.what;
}

}  // namespace cb::jsontext
