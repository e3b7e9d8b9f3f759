#pragma once
// Time, randomness, the log and the event log: the small services every
// component reaches through its world.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cb {

class World;

class Time {
public:
    static constexpr double kFixedStep = 0.02;

    // Seconds of scaled game time since the scene world started.
    double time() const { return time_; }
    // Seconds of real (unscaled) time since the run started.
    double unscaledTime() const { return unscaledTime_; }
    // This frame's scaled Δ, or the fixed step inside a physics step.
    float deltaTime() const { return static_cast<float>(inPhysicsStep_ ? kFixedStep : delta_); }
    double deltaTimeExact() const { return inPhysicsStep_ ? kFixedStep : delta_; }
    float unscaledDeltaTime() const { return static_cast<float>(unscaledDelta_); }
    float fixedDeltaTime() const { return static_cast<float>(kFixedStep); }
    float timeScale() const { return timeScale_; }
    std::uint64_t frameCount() const { return frame_; }
    bool inPhysicsStep() const { return inPhysicsStep_; }

private:
    friend class World;
    double time_ = 0, unscaledTime_ = 0, delta_ = 0, unscaledDelta_ = 0;
    double physicsTime_ = 0;  // game time covered by physics steps so far
    float timeScale_ = 1;
    std::uint64_t frame_ = 0;
    bool inPhysicsStep_ = false;
};

// Seeded generator with results that do not depend on the standard library's
// distributions, so the same seed gives the same game everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed = 1) { setSeed(seed); }
    void setSeed(std::uint64_t seed);
    // Uniform integer in [minInclusive, maxExclusive); minInclusive when the
    // range is empty.
    int range(int minInclusive, int maxExclusive);
    // Uniform float in [minInclusive, maxInclusive].
    float rangeFloat(float minInclusive, float maxInclusive);
    std::uint64_t next();

private:
    std::uint64_t s_[4]{};
};

// Builds one JSON object on a single line; keys in the order added. Texts
// may hold any bytes: the line is valid JSON whatever they are (see JsonText.h).
class JsonLine {
public:
    JsonLine& add(std::string_view key, std::string_view text);
    JsonLine& add(std::string_view key, const char* text) { return add(key, std::string_view(text)); }
    JsonLine& add(std::string_view key, const std::string& text) { return add(key, std::string_view(text)); }
    JsonLine& add(std::string_view key, double number);
    JsonLine& add(std::string_view key, float number);
    JsonLine& add(std::string_view key, int number) { return addInt(key, number); }
    JsonLine& add(std::string_view key, long long number) { return addInt(key, number); }
    JsonLine& add(std::string_view key, std::uint64_t number) { return addInt(key, static_cast<long long>(number)); }
    JsonLine& add(std::string_view key, bool flag);
    // A value that is already JSON text.
    JsonLine& addRaw(std::string_view key, std::string_view json);
    JsonLine& addInt(std::string_view key, long long number);
    std::string str() const { return body_ + "}"; }

    static std::string quote(std::string_view text);
    static std::string number(double v);
    static std::string number(float v);

private:
    void key(std::string_view k);
    std::string body_ = "{";
    bool first_ = true;
};

// The event log: one JSON line per event, with frame, game time and real
// time, for tests and outside checks. Writes nothing until a sink is set.
class EventLog {
public:
    using Sink = std::function<void(const std::string& line)>;
    void setSink(Sink sink) { sink_ = std::move(sink); }
    bool enabled() const { return static_cast<bool>(sink_); }
    // Starts an event of the given type with frame, t and rt filled in.
    JsonLine begin(std::string_view type) const;
    void write(const JsonLine& line) const {
        if (sink_) sink_(line.str());
    }

private:
    friend class World;
    Sink sink_;
    const Time* time_ = nullptr;
};

enum class LogLevel { Info, Warning, Error };
std::string_view logLevelName(LogLevel l);

class Log {
public:
    using Listener = std::function<void(LogLevel, const std::string&)>;
    void info(std::string_view text) { write(LogLevel::Info, text); }
    void warning(std::string_view text) { write(LogLevel::Warning, text); }
    void error(std::string_view text) { write(LogLevel::Error, text); }
    void write(LogLevel level, std::string_view text);
    // Lines at this level or above also go to stderr (none by default).
    void setConsoleLevel(int minLevel) { consoleLevel_ = minLevel; }
    void addListener(Listener l) { listeners_.push_back(std::move(l)); }
    const std::vector<std::pair<LogLevel, std::string>>& recent() const { return recent_; }
    void clearRecent() { recent_.clear(); }

private:
    friend class World;
    EventLog* events_ = nullptr;
    int consoleLevel_ = 99;
    std::vector<Listener> listeners_;
    std::vector<std::pair<LogLevel, std::string>> recent_;  // kept for tests; bounded
};

}  // namespace cb
