// The synthesised clips: every name is there, audible, unclipped, of a
// plausible length, and sounding like what it is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/audio/SoundBank.h"
#include "tests/support/TempDir.h"

using namespace cb;

namespace {

double seconds(const AudioClip& c, std::size_t i) { return static_cast<double>(i) / c.sampleRate; }

// Zero crossings per second over [a, b): a rough measure of pitch/brightness.
double crossingRate(const AudioClip& c, double a, double b) {
    const auto i0 = static_cast<std::size_t>(a * c.sampleRate);
    const auto i1 = std::min(static_cast<std::size_t>(b * c.sampleRate), c.samples.size());
    int n = 0;
    for (std::size_t i = i0 + 1; i < i1; ++i) n += (c.samples[i - 1] < 0) != (c.samples[i] < 0);
    return n / (2.0 * seconds(c, i1 - i0));
}

// When the clip first reaches a tenth of its peak: how long a player waits
// for the sound after the event that plays it.
double onset(const AudioClip& c) {
    const int threshold = c.peak() / 10;
    for (std::size_t i = 0; i < c.samples.size(); ++i)
        if (std::abs(c.samples[i]) >= threshold) return seconds(c, i);
    return c.length();
}

double quietestWindow(const AudioClip& c, double window) {
    const auto n = static_cast<std::size_t>(window * c.sampleRate);
    double lowest = 1;
    for (std::size_t i = 0; i + n <= c.samples.size(); i += n) {
        double sum = 0;
        for (std::size_t j = i; j < i + n; ++j) sum += static_cast<double>(c.samples[j]) * c.samples[j];
        lowest = std::min(lowest, std::sqrt(sum / n) / 32768.0);
    }
    return lowest;
}

struct ClipCase {
    const char* name;
    double minLength, maxLength;
    bool loops;
};

const ClipCase kClips[] = {
    {"punch", 0.1, 0.6, false},          {"kick", 0.1, 0.7, false},          {"hit", 0.1, 0.6, false},
    {"explosion", 1.0, 4.0, false},      {"clock_tick", 0.05, 1.0, false},   {"heartbeat", 0.5, 1.2, false},
    {"jingle_complete", 1.0, 4.0, false}, {"jingle_failed", 1.0, 4.0, false}, {"coin", 0.15, 1.0, false},
    {"button_click", 0.02, 0.25, false}, {"whoosh", 0.2, 1.0, false},        {"dog_bite", 0.2, 1.0, false},
    {"death", 0.6, 2.5, false},          {"music_gameplay", 4.0, 30.0, true}, {"music_menu", 4.0, 30.0, true},
};

}  // namespace

TEST(SoundBank, EveryClipIsAudibleUnclippedAndOfAPlausibleLength) {
    ASSERT_EQ(standardClipNames().size(), std::size(kClips));
    for (const ClipCase& k : kClips) {
        SCOPED_TRACE(k.name);
        const AudioClip* c = standardClip(k.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->name, k.name);
        EXPECT_TRUE(c->sampleRate == 22050 || c->sampleRate == 44100) << c->sampleRate;
        EXPECT_GE(c->length(), k.minLength);
        EXPECT_LE(c->length(), k.maxLength);
        EXPECT_EQ(c->seamlessLoop, k.loops);
        // Loud enough to hear next to the others, never at full scale.
        EXPECT_GT(c->peak(), 32768 / 2);
        EXPECT_LT(c->peak(), 32767);
        EXPECT_GT(c->rms(), 0.03);
        if (!k.loops) {
            EXPECT_LT(onset(*c), 0.1) << "effects must sound as their event happens";
            EXPECT_LT(std::abs(c->samples.back()), 64) << "a one-shot must not stop on a click";
        }
    }
}

TEST(SoundBank, EveryOutlineIsItsClipWithoutTheSamples) {
    // Outlines are known without synthesis, so each recipe's declared length
    // and looping must be what it makes.
    for (const std::string& name : standardClipNames()) {
        SCOPED_TRACE(name);
        const AudioClip* outline = standardClipOutline(name);
        ASSERT_NE(outline, nullptr);
        const AudioClip made = *synthesizeClip(name);
        EXPECT_EQ(outline->name, made.name);
        EXPECT_EQ(outline->sampleRate, made.sampleRate);
        EXPECT_EQ(outline->seamlessLoop, made.seamlessLoop);
        EXPECT_EQ(outline->frames(), made.samples.size());
        EXPECT_TRUE(outline->samples.empty());
    }
    EXPECT_EQ(standardClipOutline("Punch"), nullptr);
}

TEST(SoundBank, UnknownNamesFindNothing) {
    EXPECT_EQ(standardClip("Punch"), nullptr) << "names are exact";
    EXPECT_EQ(standardClip(""), nullptr);
    EXPECT_FALSE(synthesizeClip("no_such_clip").has_value());
}

TEST(SoundBank, SynthesisIsRepeatable) {
    // Headless runs compare event logs and recordings across machines.
    for (const std::string& name : standardClipNames()) {
        SCOPED_TRACE(name);
        auto again = synthesizeClip(name);
        ASSERT_TRUE(again.has_value());
        EXPECT_TRUE(again->samples == standardClip(name)->samples);
    }
}

TEST(SoundBank, MusicLoopsWithoutASeamOrAGap) {
    for (const char* name : {"music_gameplay", "music_menu"}) {
        SCOPED_TRACE(name);
        const AudioClip& c = *standardClip(name);
        int steepest = 0;
        for (std::size_t i = 1; i < c.samples.size(); ++i)
            steepest = std::max(steepest, std::abs(c.samples[i] - c.samples[i - 1]));
        // The wrap from the last sample to the first is no bigger a step than
        // the music itself takes: no click at the loop point.
        EXPECT_LE(std::abs(c.samples.back() - c.samples.front()), steepest);
        EXPECT_GT(quietestWindow(c, 0.5), 0.05) << "no half second of the music falls silent";
    }
}

TEST(SoundBank, ClipsSoundLikeTheirNames) {
    // Thumps are low, clicks and ticks are bright.
    for (const char* low : {"heartbeat", "punch"}) EXPECT_LT(crossingRate(*standardClip(low), 0, 0.3), 150) << low;
    for (const char* bright : {"clock_tick", "button_click"})
        EXPECT_GT(crossingRate(*standardClip(bright), 0, 0.05), 1000) << bright;
    // A whoosh swells: it is loudest in its middle, not at its start.
    const AudioClip& whoosh = *standardClip("whoosh");
    EXPECT_GT(onset(whoosh), 0.03);
    // The won jingle climbs to its last chord; the lost one falls.
    const AudioClip& won = *standardClip("jingle_complete");
    EXPECT_GT(crossingRate(won, 0.8, 1.4), 1.2 * crossingRate(won, 0.01, 0.09));
    const AudioClip& lost = *standardClip("jingle_failed");
    EXPECT_LT(crossingRate(lost, 1.3, 2.0) * 1.2, crossingRate(lost, 0.02, 0.28));
    // The explosion is the longest effect.
    for (const char* effect : {"punch", "kick", "hit", "whoosh", "dog_bite", "death", "coin"})
        EXPECT_GT(standardClip("explosion")->length(), standardClip(effect)->length()) << effect;
}

TEST(Wav, WritesAPlayableMonoFileThatReadsBackTheSamples) {
    const cb::test::TempDir tmp("citybrawl-wav");
    const auto& dir = tmp.path();
    const auto path = (dir / "coin.wav").string();
    const AudioClip& coin = *standardClip("coin");
    std::string error;
    ASSERT_TRUE(writeWav(path, coin, error)) << error;

    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(b.size(), 44 + coin.samples.size() * 2);
    auto u16 = [&](std::size_t at) { return static_cast<unsigned>(b[at] | b[at + 1] << 8); };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1u) << "PCM";
    EXPECT_EQ(u16(22), 1u) << "mono";
    EXPECT_EQ(u32(24), static_cast<unsigned>(coin.sampleRate));
    EXPECT_EQ(u16(34), 16u) << "bits per sample";
    EXPECT_EQ(u32(40), coin.samples.size() * 2);
    for (std::size_t i = 0; i < coin.samples.size(); i += 997)
        EXPECT_EQ(static_cast<std::int16_t>(u16(44 + 2 * i)), coin.samples[i]) << "sample " << i;
}

TEST(Wav, AFileThatCannotBeWrittenIsReportedByPath) {
    std::string error;
    EXPECT_FALSE(writeWav("no-such-folder/x/coin.wav", *standardClip("coin"), error));
    EXPECT_NE(error.find("no-such-folder/x/coin.wav"), std::string::npos) << error;
}

TEST(Wav, DumpWritesEveryClip) {
    const cb::test::TempDir tmp("citybrawl-dump");
    const auto& dir = tmp.path();
    std::string error;
    ASSERT_TRUE(dumpClips(dir.string(), error)) << error;
    for (const std::string& name : standardClipNames())
        EXPECT_TRUE(std::filesystem::exists(dir / (name + ".wav"))) << name;
    EXPECT_FALSE(dumpClips((dir / "missing").string(), error));
}
