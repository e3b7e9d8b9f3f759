/*
 * Turns calendar times into fixed-width UTC text and back without losing a tick. Parsing moves a
 * Reader left to right: each step advances the cursor or records an error and returns false, and
 * the && chains stop at the first failure. The fields are then range-checked, the fraction is
 * scaled to ticks, and the zone offset is taken off last. Formatting peels day, hours, minutes and
 * seconds off the time, leaving the ticks as the fraction.
 */
#include "engine/platform/DateTime.h"

#include <cstdio>

namespace cb {

using namespace std::chrono;

std::string formatDateTime(DateTime t) {
    // Floor rounds towards the past, so the remainder is not negative even before 1970: one tick
    // before the epoch gives 1969-12-31 and 23:59:59.9999999, where truncation would give
    // 1970-01-01 and a negative fraction.
    const auto day = floor<days>(t);
    const year_month_day ymd{sys_days(day)};
    auto rest = t - day;
    const auto h = duration_cast<hours>(rest);
    rest -= h;
    const auto m = duration_cast<minutes>(rest);
    rest -= m;
    const auto s = duration_cast<seconds>(rest);
    rest -= s;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%07lldZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(h.count()),
                  static_cast<int>(m.count()), static_cast<int>(s.count()), static_cast<long long>(rest.count()));
    return buf;
}

namespace {

// A cursor over the text that reads fixed-width fields.
struct Reader {
    std::string_view text;
    std::size_t pos = 0;
    std::string error;

    bool fail(std::string why) {
        // The first error is kept, since it names the real cause. The cursor counts from 0 and the
        // message from 1.
        if (error.empty()) error = std::move(why) + " at character " + std::to_string(pos + 1);
        return false;
    }
    bool digits(int count, int& out, const char* what) {
        out = 0;
        for (int i = 0; i < count; ++i) {
            // On failure the cursor stays on the offending character, so the message points at it.
            if (pos >= text.size() || text[pos] < '0' || text[pos] > '9')
                return fail(std::string("expected ") + std::to_string(count) + " digits of the " + what);
            out = out * 10 + (text[pos++] - '0');
        }
        return true;
    }
    bool literal(char c) {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return fail(std::string("expected '") + c + "'");
    }
    bool peek(char c) const { return pos < text.size() && text[pos] == c; }
};

bool inRange(Reader& r, int v, int lo, int hi, const char* what) {
    if (v >= lo && v <= hi) return true;
    return r.fail(std::string(what) + " " + std::to_string(v) + " is out of range");
}

}  // namespace

std::optional<DateTime> parseDateTime(std::string_view text, std::string* error) {
    Reader r{text, 0, {}};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    bool ok = r.digits(4, y, "year") && r.literal('-') && r.digits(2, mo, "month") && r.literal('-') &&
              r.digits(2, d, "day") && r.literal('T') && r.digits(2, h, "hour") && r.literal(':') &&
              r.digits(2, mi, "minute") && r.literal(':') && r.digits(2, s, "second");
    ok = ok && inRange(r, mo, 1, 12, "month") && inRange(r, h, 0, 23, "hour") && inRange(r, mi, 0, 59, "minute") &&
         inRange(r, s, 0, 59, "second");
    // Building an impossible date is harmless; ok() then rejects it. This catches what the month
    // check can't, such as day 0 or 30 February.
    const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    if (ok && !ymd.ok()) ok = r.fail("there is no day " + std::to_string(d) + " in that month");

    long long ticks = 0;
    if (ok && r.peek('.')) {
        ++r.pos;
        int n = 0;
        while (r.pos < text.size() && text[r.pos] >= '0' && text[r.pos] <= '9') {
            // The eighth digit is refused before it is consumed, because a tick can't hold it and
            // rounding would break the exact round trip.
            if (++n > 7) {
                ok = r.fail("more than seven fraction digits");
                break;
            }
            ticks = ticks * 10 + (text[r.pos++] - '0');
        }
        if (ok && n == 0) ok = r.fail("expected fraction digits");
        // Pads to seven digits so the number counts ticks: ".5" reads as 5 with n = 1, and six
        // multiplications make it 5,000,000 ticks, half a second.
        for (; ok && n < 7; ++n) ticks *= 10;
    }

    int offsetMinutes = 0;
    if (ok) {
        if (r.peek('Z')) {
            ++r.pos;
        } else if (r.peek('+') || r.peek('-')) {
            int sign = text[r.pos++] == '-' ? -1 : 1;
            int oh = 0, om = 0;
            ok = r.digits(2, oh, "zone hours") && r.literal(':') && r.digits(2, om, "zone minutes") &&
                 inRange(r, oh, 0, 23, "zone hour") && inRange(r, om, 0, 59, "zone minute");
            offsetMinutes = sign * (oh * 60 + om);
        } else {
            ok = r.fail(r.pos >= text.size() ? "no time zone (expected 'Z' or an offset)"
                                             : "expected 'Z' or an offset such as +01:00");
        }
    }
    if (ok && r.pos != text.size()) ok = r.fail("unexpected text after the date-time");
    if (!ok) {
        if (error) *error = r.error;
        return std::nullopt;
    }
    DateTime t = DateTime(sys_days(ymd)) + hours(h) + minutes(mi) + seconds(s) + DateTicks(ticks);
    // Local time is UTC plus the offset, so the offset is subtracted: 10:00 at +01:00 becomes
    // 09:00 UTC, and 10:00 at -05:30 becomes 15:30.
    return t - minutes(offsetMinutes);
}

DateTime systemNow() { return floor<DateTicks>(system_clock::now()); }

}  // namespace cb
