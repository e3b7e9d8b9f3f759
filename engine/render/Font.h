#pragma once
// UI text: a TrueType font baked into one 8-bit atlas at a few pixel sizes
// (stb_truetype), laid out as textured quads. GL-free: the renderer uploads
// the atlas. Sizes are pixel heights (ascent to descent).
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace cb {

struct GlyphQuad {
    float x0, y0, x1, y1;  // pixels, y down
    float u0, v0, u1, v1;  // atlas coordinates 0..1
};

class Font {
public:
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;

    // Reads and bakes a .ttf file. False with a message naming the file.
    bool load(const std::string& path, std::string& error);
    bool loaded() const { return !atlas_.empty(); }
    const std::string& path() const { return path_; }

    int atlasWidth() const { return atlasWidth_; }
    int atlasHeight() const { return atlasHeight_; }
    const std::vector<std::uint8_t>& atlas() const { return atlas_; }

    float ascent(float size) const { return ascent_ * size; }
    float descent(float size) const { return descent_ * size; }  // negative: below the baseline
    float lineHeight(float size) const { return (ascent_ - descent_ + lineGap_) * size; }

    // Width of one line of UTF-8 text.
    float measure(std::string_view utf8, float size) const;
    // Appends the quads of one line whose baseline starts at `origin`.
    void layout(std::string_view utf8, float size, Vec2 origin, std::vector<GlyphQuad>& out) const;

    // The UI font: DejaVu Sans from the content folder's fonts/ or one of the
    // usual system font folders (CITYBRAWL_FONT names a file to use instead).
    // Empty when none is found.
    static std::string findDefault(const std::string& contentDir);
    // The UI font baked; unloaded, with `why` saying so, when none is found
    // or it cannot be read.
    static Font loadDefault(const std::string& contentDir, std::string& why);

private:
    struct Baked;
    const Baked& bakeFor(float size) const;
    int glyphIndex(std::uint32_t codepoint) const;

    std::string path_;
    std::vector<std::uint8_t> atlas_;
    int atlasWidth_ = 0, atlasHeight_ = 0;
    float ascent_ = 0, descent_ = 0, lineGap_ = 0;  // per pixel of size
    std::vector<std::unique_ptr<Baked>> baked_;
    std::vector<int> codepoints_;  // sorted; glyph i of every bake
};

// Decodes one code point from UTF-8 and advances i; bad bytes read as U+FFFD.
std::uint32_t nextCodepoint(std::string_view s, std::size_t& i);

// The UI font baked on a thread of its own. Baking needs no GL context, so
// started before a window opens it runs while the driver starts up.
class PendingFont {
public:
    explicit PendingFont(const std::string& contentDir);
    // Runs `first` on the bake's thread before baking; it may name another
    // content folder to look in, and when it returns false nothing is baked.
    PendingFont(const std::string& contentDir, std::function<bool(std::string& contentDir)> first);
    ~PendingFont();  // waits for the bake
    PendingFont(const PendingFont&) = delete;
    PendingFont& operator=(const PendingFont&) = delete;

    // Waits for the bake and hands the font over (once); `why` as loadDefault.
    Font take(std::string& why);
    // Waits for the thread (and `first`) to finish.
    void wait();

private:
    struct Result {
        Font font;
        std::string why;
    };
    std::future<Result> result_;
};

}  // namespace cb
