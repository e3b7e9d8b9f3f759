#pragma once
// JSON string literals from arbitrary bytes. Whatever the input, the result
// is valid JSON in valid UTF-8: quotes, backslashes and control characters
// are escaped, well-formed UTF-8 is kept as it is, and each ill-formed
// sequence (a stray continuation byte, a cut-off or overlong sequence, an
// encoded surrogate, a code point above U+10FFFF, bytes F5..FF) becomes one
// U+FFFD, written as \ufffd, in the way Unicode recommends (the longest
// start of a sequence that could have been valid is replaced as one).
// Header-only so that modules which do not link the core can use it too.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace cb {

// How many bytes the well-formed UTF-8 sequence at s[i] takes, or, negated,
// how many bytes of an ill-formed one are replaced by one U+FFFD (at least 1).
inline int utf8SequenceAt(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    int length;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, lo = 0xA0;
    else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
    else if (lead == 0xED) length = 3, hi = 0x9F;  // no surrogates
    else if (lead >= 0xEE && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, lo = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) length = 4, hi = 0x8F;  // nothing above U+10FFFF
    else return -1;                                  // continuation byte, C0, C1, F5..FF
    for (int k = 1; k < length; ++k) {
        if (i + k >= s.size()) return -k;
        const unsigned char c = byte(i + k);
        const bool ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
        if (!ok) return -k;
    }
    return length;
}

inline void appendJsonString(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"': out += "\\\""; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            case '\b': out += "\\b"; ++i; continue;
            case '\f': out += "\\f"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            default: break;
        }
        if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
            ++i;
            continue;
        }
        const int n = utf8SequenceAt(s, i);
        if (n > 0) {
            out.append(s.data() + i, static_cast<std::size_t>(n));
            i += static_cast<std::size_t>(n);
        } else {
            out += "\\ufffd";
            i += static_cast<std::size_t>(-n);
        }
    }
    out += '"';
}

}  // namespace cb
