#pragma once
// A sound held in memory: 16-bit mono PCM. Every clip of the game is
// synthesised (see SoundBank.h); there are no sound files. An outline is a
// clip without its samples, only its length: all that an output which plays
// nothing needs, so it never waits for synthesis.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cb {

struct AudioClip {
    std::string name;
    int sampleRate = 22050;
    std::vector<std::int16_t> samples;
    // Loops are made so the last sample runs on into the first.
    bool seamlessLoop = false;
    // An outline's length in samples; once there are samples, they count.
    std::size_t outlineFrames = 0;

    std::size_t frames() const { return samples.empty() ? outlineFrames : samples.size(); }
    double length() const { return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0.0; }
    // Largest absolute sample, 0..32768.
    int peak() const;
    // Root mean square level, 0..1 of full scale.
    double rms() const;
};

// Writes the clip as a 16-bit mono WAV file. False with a message naming the
// file when it cannot be written.
bool writeWav(const std::string& path, const AudioClip& clip, std::string& error);

}  // namespace cb
