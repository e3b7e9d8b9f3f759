#include "engine/render/Png.h"

#include <stb_image_write.h>

namespace cb {

bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error) {
    if (width <= 0 || height <= 0 || rgba.size() < std::size_t(width) * height * 4) {
        error = "picture for " + path + " has no pixels";
        return false;
    }
    // The picture arrives top row first already; stb's own flag stays off.
    stbi_flip_vertically_on_write(0);
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace cb
