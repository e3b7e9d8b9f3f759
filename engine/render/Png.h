#pragma once
// Pictures to PNG files (stb_image_write).
#include <cstdint>
#include <string>
#include <vector>

namespace cb {

// Writes RGBA pixels, rows from the top. False with a message naming the file.
bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error);

}  // namespace cb
