// Animation files (content/anim/NAME.json). Seeds: content/anim.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/anim/AnimationData.h"

// Parses the input bytes as one animation file, ignoring any reported error.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    // The size bounds the view, as libFuzzer's bytes carry no terminating null.
    cb::parseAnimationFile(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz",
                           "content/anim/fuzz.json", error);
    return 0;
}
