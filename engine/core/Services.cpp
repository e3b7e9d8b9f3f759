/*
 * Supplies seeded random numbers, builds JSON text one key at a time, and passes log messages to
 * their outputs. An event line starts in EventLog::begin with its time stamps and type, gains
 * fields through chained add calls, and is then handed to the event log's write. Log::write uses
 * that same path to copy each message into the event log when one is attached and enabled.
 */
#include "engine/core/Services.h"

#include "engine/core/JsonText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace cb {

// --- Random: xoshiro256** seeded through splitmix64 ---------------------------

void Random::setSeed(std::uint64_t seed) {
    std::uint64_t x = seed;
    // Each state word mixes a different step of x, and the mixing maps distinct inputs to distinct
    // outputs. So even seed 0 cannot leave all four words zero, a state the generator would never
    // get out of.
    for (auto& s : s_) {
        x += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        s = z ^ (z >> 31);
    }
}

std::uint64_t Random::next() {
    auto rotl = [](std::uint64_t v, int k) { return (v << k) | (v >> (64 - k)); };
    std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    // Taken before s_[1] changes below; the order of these updates defines the sequence, so
    // reordering them changes what a given seed produces.
    std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

int Random::range(int minInclusive, int maxExclusive) {
    // An empty or reversed range returns the minimum without drawing, so the generator's state
    // does not advance.
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widened before subtracting, because the span between two ints can exceed what an int holds.
    std::uint64_t n = static_cast<std::uint64_t>(static_cast<long long>(maxExclusive) - minInclusive);
    // Rejection keeps every value equally likely.
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % n;
    std::uint64_t r;
    // Draws at or above the largest usable multiple of n are thrown away. For range(1, 7), n is 6
    // and a draw of 20 leaves remainder 2, giving 3.
    do r = next();
    while (r >= limit);
    return static_cast<int>(minInclusive + static_cast<long long>(r % n));
}

float Random::rangeFloat(float lo, float hi) {
    // Keeps the top 53 bits, which a double holds exactly, and divides by the largest such value,
    // so u runs from 0 to 1 with both ends possible. With lo 2 and hi 6, a u of 0.5 gives 4.
    double u = static_cast<double>(next() >> 11) * (1.0 / 9007199254740991.0);
    return static_cast<float>(lo + (hi - lo) * u);
}

// --- JsonLine -------------------------------------------------------------------

std::string JsonLine::quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    appendJsonString(out, text);
    return out;
}

std::string JsonLine::number(double v) {
    // JSON has no spelling for infinity or NaN, so both become null.
    if (!std::isfinite(v)) return "null";
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Kept apart from the double version so that 0.1f prints as 0.1; widened to double first, it would
// print as 0.10000000149011612.
std::string JsonLine::number(float v) {
    if (!std::isfinite(v)) return "null";
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Every add goes through here first, which keeps the commas right. Repeated keys are not detected
// and would appear twice.
void JsonLine::key(std::string_view k) {
    if (!first_) body_ += ',';
    first_ = false;
    body_ += quote(k);
    body_ += ':';
}

JsonLine& JsonLine::add(std::string_view k, std::string_view text) {
    key(k);
    body_ += quote(text);
    return *this;
}
JsonLine& JsonLine::add(std::string_view k, double v) {
    key(k);
    body_ += number(v);
    return *this;
}
JsonLine& JsonLine::add(std::string_view k, float v) {
    key(k);
    body_ += number(v);
    return *this;
}
JsonLine& JsonLine::addInt(std::string_view k, long long v) {
    key(k);
    body_ += std::to_string(v);
    return *this;
}
JsonLine& JsonLine::add(std::string_view k, bool v) {
    key(k);
    body_ += v ? "true" : "false";
    return *this;
}
// The text goes in unquoted and unchecked, so the caller must pass one complete JSON value.
JsonLine& JsonLine::addRaw(std::string_view k, std::string_view json) {
    key(k);
    body_ += json;
    return *this;
}

// --- EventLog and Log -------------------------------------------------------------

JsonLine EventLog::begin(std::string_view type) const {
    JsonLine line;
    // Without a clock attached, the line simply begins at its type.
    if (time_) {
        line.add("frame", time_->frameCount());
        line.add("t", time_->time());
        line.add("rt", time_->unscaledTime());
    }
    line.add("type", type);
    return line;
}

std::string_view logLevelName(LogLevel l) {
    switch (l) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

void Log::write(LogLevel level, std::string_view text) {
    std::string s(text);
    // Drops the older half at 4096 entries, so trimming happens once per 2048 messages rather than
    // on every one. The text was copied above, so a view into an entry dropped here does no harm.
    if (recent_.size() >= 4096) recent_.erase(recent_.begin(), recent_.begin() + 2048);
    recent_.emplace_back(level, s);
    // The level limits stderr only; the recent list, event log and listeners receive messages of
    // every level.
    if (static_cast<int>(level) >= consoleLevel_)
        std::fprintf(stderr, "[%s] %s\n", std::string(logLevelName(level)).c_str(), s.c_str());
    if (events_ && events_->enabled()) events_->write(events_->begin("log").add("level", logLevelName(level)).add("text", s));
    for (auto& l : listeners_) l(level, s);
}

}  // namespace cb
