// Event log texts are valid JSON whatever bytes they hold.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/Services.h"

namespace cb {
namespace {

using namespace std::string_literals;

TEST(JsonText, AnyBytesGiveAValidJsonString) {
    struct Case {
        const char* name;
        // A std::string and not a const char*, as one input holds a zero byte in the middle that
        // would end a C string there.
        std::string in;
        std::string quoted;
    };
    const Case cases[] = {
        {"plain", "Mode", "\"Mode\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"control characters", "\x01\x1f\n\t\0z"s, "\"\\u0001\\u001f\\n\\t\\u0000z\""},
        {"two, three and four byte characters", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {"highest code point", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
        {"stray continuation byte", "a\x80z", "\"a\\ufffdz\""},
        {"byte that never starts a character", "\xff\xfe", "\"\\ufffd\\ufffd\""},
        {"cut off at the end", "ok\xe2\x82", "\"ok\\ufffd\""},
        {"cut off before ascii", "\xf0\x9f\x98z", "\"\\ufffdz\""},
        {"lead byte then another lead", "\xc3\xc3\xa9", "\"\\ufffd\xc3\xa9\""},
        {"overlong slash", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
        {"overlong three bytes", "\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},
        {"encoded surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"above the highest code point", "\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
        {"latin-1 text", "caf\xe9!", "\"caf\\ufffd!\""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string quoted = JsonLine::quote(k.in);
        EXPECT_EQ(quoted, k.quoted);
        EXPECT_TRUE(nlohmann::json::accept(quoted)) << quoted;
        // The same bytes serve as key and value, since both have to be escaped.
        const std::string line = JsonLine().add("type", "store").add(k.in, k.in).str();
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    }
}

TEST(JsonText, WellFormedTextReadsBackUnchanged) {
    const std::string text = "\"\\/\b\f\n\r\t\x01 \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x7f";
    // Checks the value read back, not which escapes quote chose.
    EXPECT_EQ(nlohmann::json::parse(JsonLine::quote(text)).get<std::string>(), text);
}

}  // namespace
}  // namespace cb
