#pragma once
// Points in calendar time as the platform stores them: UTC, in 100-ns ticks,
// written as round-trip text such as "2026-12-23T10:00:00.0000000Z" so that a
// time read back is exactly the time written.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cb {

using DateTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
using DateTime = std::chrono::time_point<std::chrono::system_clock, DateTicks>;

// "YYYY-MM-DDTHH:MM:SS.fffffffZ", always UTC with seven fraction digits.
std::string formatDateTime(DateTime t);

// Reads "YYYY-MM-DDTHH:MM:SS[.f](Z|+HH:MM|-HH:MM)" with 1 to 7 fraction
// digits after an optional point; an offset is folded into UTC. A text with no
// zone is refused (it would mean different instants on different phones).
// On failure: nothing, and error says what is wrong.
std::optional<DateTime> parseDateTime(std::string_view text, std::string* error = nullptr);

// The system clock, to the tick.
DateTime systemNow();

inline double secondsBetween(DateTime from, DateTime to) {
    return std::chrono::duration<double>(to - from).count();
}
inline DateTime addSeconds(DateTime t, double seconds) {
    return t + std::chrono::round<DateTicks>(std::chrono::duration<double>(seconds));
}

}  // namespace cb
