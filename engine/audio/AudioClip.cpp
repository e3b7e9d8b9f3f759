/*
 * Measures the loudness of a clip's 16-bit samples and saves them as a mono WAV file. The writer
 * builds the whole file in memory through small append helpers, so the order of their calls is the
 * file's layout, then writes it in one go. Failure returns false with the reason in error; success
 * leaves error untouched.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace cb {

int AudioClip::peak() const {
    int top = 0;
    // Widened to int first: the magnitude of -32768 is 32768, which 16 bits cannot hold.
    for (std::int16_t s : samples) top = std::max(top, std::abs(static_cast<int>(s)));
    return top;
}

double AudioClip::rms() const {
    if (samples.empty()) return 0;
    double sum = 0;
    for (std::int16_t s : samples) sum += static_cast<double>(s) * s;
    // Scaled so full scale is 1: samples 16384 and -16384 give 0.5.
    return std::sqrt(sum / samples.size()) / 32768.0;
}

namespace {
void put16(std::vector<unsigned char>& out, unsigned v) {
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    // Low half first: 0x12345678 goes out as 78 56 34 12.
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
void putTag(std::vector<unsigned char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
}  // namespace

bool writeWav(const std::string& path, const AudioClip& clip, std::string& error) {
    // WAV is little-endian whatever the machine, so the bytes are laid out by hand.
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(clip.samples.size() * 2);
    std::vector<unsigned char> bytes;
    bytes.reserve(44 + dataBytes);
    putTag(bytes, "RIFF");
    // Counts what follows this field: the 44 header bytes less the first 8, plus the samples.
    put32(bytes, 36 + dataBytes);
    putTag(bytes, "WAVE");
    putTag(bytes, "fmt ");
    put32(bytes, 16);
    put16(bytes, 1);  // PCM
    put16(bytes, 1);  // mono
    put32(bytes, static_cast<std::uint32_t>(clip.sampleRate));
    put32(bytes, static_cast<std::uint32_t>(clip.sampleRate) * 2);
    put16(bytes, 2);
    put16(bytes, 16);
    putTag(bytes, "data");
    put32(bytes, dataBytes);
    for (std::int16_t s : clip.samples) put16(bytes, static_cast<std::uint16_t>(s));

    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) {
        error = "cannot write sound file \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    // Flushing here brings out errors of buffered writes, since the closing deleter's result is
    // dropped.
    if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() || std::fflush(f.get()) != 0) {
        error = "cannot write sound file \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace cb
