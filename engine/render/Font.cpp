#include "engine/render/Font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace cb {

namespace {

constexpr int kAtlasSize = 1024;
// Sizes baked; text is drawn from the smallest bake at least as large.
constexpr float kBakeSizes[] = {16, 32, 64};

std::vector<int> codepoints() {
    std::vector<int> cps;
    for (int c = 32; c < 127; ++c) cps.push_back(c);
    for (int c = 160; c < 256; ++c) cps.push_back(c);
    for (int c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2190, 0x2191, 0x2192,
                  0x2193, 0x2605, 0xFFFD})
        cps.push_back(c);
    std::sort(cps.begin(), cps.end());
    return cps;
}

bool readFile(const std::string& path, std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !out.empty();
}

}  // namespace

struct Font::Baked {
    float size;
    std::vector<stbtt_packedchar> chars;
};

Font::Font() = default;
Font::~Font() = default;
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;

bool Font::load(const std::string& path, std::string& error) {
    std::vector<unsigned char> data;
    if (!readFile(path, data)) {
        error = "font " + path + ": cannot be read";
        return false;
    }
    stbtt_fontinfo info;
    int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&info, data.data(), offset)) {
        error = "font " + path + ": not a TrueType font";
        return false;
    }
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
    float unit = stbtt_ScaleForPixelHeight(&info, 1.0f);

    std::vector<int> cps = codepoints();
    std::vector<std::uint8_t> pixels(std::size_t(kAtlasSize) * kAtlasSize);
    stbtt_pack_context pack;
    if (!stbtt_PackBegin(&pack, pixels.data(), kAtlasSize, kAtlasSize, 0, 1, nullptr)) {
        error = "font " + path + ": cannot start packing the atlas";
        return false;
    }
    std::vector<std::unique_ptr<Baked>> baked;
    std::vector<stbtt_pack_range> ranges;
    for (float size : kBakeSizes) {
        auto b = std::make_unique<Baked>();
        b->size = size;
        b->chars.resize(cps.size());
        stbtt_pack_range r{};
        r.font_size = size;
        r.array_of_unicode_codepoints = cps.data();
        r.num_chars = static_cast<int>(cps.size());
        r.chardata_for_range = b->chars.data();
        ranges.push_back(r);
        baked.push_back(std::move(b));
    }
    int ok = stbtt_PackFontRanges(&pack, data.data(), 0, ranges.data(), static_cast<int>(ranges.size()));
    stbtt_PackEnd(&pack);
    if (!ok) {
        error = "font " + path + ": glyphs do not fit the atlas";
        return false;
    }
    path_ = path;
    atlas_ = std::move(pixels);
    atlasWidth_ = atlasHeight_ = kAtlasSize;
    ascent_ = asc * unit;
    descent_ = desc * unit;
    lineGap_ = gap * unit;
    baked_ = std::move(baked);
    codepoints_ = std::move(cps);
    return true;
}

const Font::Baked& Font::bakeFor(float size) const {
    for (const auto& b : baked_)
        if (b->size >= size * 0.95f) return *b;
    return *baked_.back();
}

int Font::glyphIndex(std::uint32_t cp) const {
    auto it = std::lower_bound(codepoints_.begin(), codepoints_.end(), static_cast<int>(cp));
    if (it != codepoints_.end() && *it == static_cast<int>(cp)) return static_cast<int>(it - codepoints_.begin());
    if (cp == '?') return -1;
    return glyphIndex('?');
}

float Font::measure(std::string_view s, float size) const {
    if (!loaded()) return 0;
    const Baked& b = bakeFor(size);
    float k = size / b.size, w = 0;
    for (std::size_t i = 0; i < s.size();) {
        int g = glyphIndex(nextCodepoint(s, i));
        if (g >= 0) w += b.chars[g].xadvance * k;
    }
    return w;
}

void Font::layout(std::string_view s, float size, Vec2 origin, std::vector<GlyphQuad>& out) const {
    if (!loaded()) return;
    const Baked& b = bakeFor(size);
    float k = size / b.size, x = origin.x;
    float iw = 1.0f / atlasWidth_, ih = 1.0f / atlasHeight_;
    for (std::size_t i = 0; i < s.size();) {
        int g = glyphIndex(nextCodepoint(s, i));
        if (g < 0) continue;
        const stbtt_packedchar& c = b.chars[g];
        if (c.x1 > c.x0)
            out.push_back({x + c.xoff * k, origin.y + c.yoff * k, x + c.xoff2 * k, origin.y + c.yoff2 * k, c.x0 * iw,
                           c.y0 * ih, c.x1 * iw, c.y1 * ih});
        x += c.xadvance * k;
    }
}

std::string Font::findDefault(const std::string& contentDir) {
    if (const char* env = std::getenv("CITYBRAWL_FONT"); env && *env) return env;
    std::vector<std::string> candidates;
    if (!contentDir.empty()) candidates.push_back(contentDir + "/fonts/DejaVuSans.ttf");
    // Debian and Ubuntu, Fedora (old and new), Arch, then local installs.
    for (const char* p : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/dejavu/DejaVuSans.ttf",
                          "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf",
                          "/usr/local/share/fonts/DejaVuSans.ttf"})
        candidates.push_back(p);
    for (const std::string& c : candidates)
        if (std::ifstream(c, std::ios::binary)) return c;
    return {};
}

Font Font::loadDefault(const std::string& contentDir, std::string& why) {
    Font font;
    why.clear();
    std::string path = findDefault(contentDir);
    if (path.empty()) why = "no DejaVuSans.ttf found (install fonts-dejavu-core or set CITYBRAWL_FONT): texts are drawn as boxes";
    else if (!font.load(path, why)) why += ": texts are drawn as boxes";
    return font;
}

PendingFont::PendingFont(const std::string& contentDir) : PendingFont(contentDir, nullptr) {}

PendingFont::PendingFont(const std::string& contentDir, std::function<bool(std::string&)> first)
    : result_(std::async(std::launch::async, [dir = contentDir, first = std::move(first)]() mutable {
          Result r;
          if (first && !first(dir)) r.why = "no font was baked";
          else r.font = Font::loadDefault(dir, r.why);
          return r;
      })) {}

PendingFont::~PendingFont() { wait(); }

void PendingFont::wait() {
    if (result_.valid()) result_.wait();
}

Font PendingFont::take(std::string& why) {
    if (!result_.valid()) {
        why = "the font was handed over already";
        return Font();
    }
    Result r = result_.get();
    why = std::move(r.why);
    return std::move(r.font);
}

std::uint32_t nextCodepoint(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra <= 0 || i + extra >= s.size()) {  // ASCII, a stray byte, or a cut-off sequence
        ++i;
        return extra == 0 ? c : 0xFFFD;
    }
    std::uint32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char n = byte(i + k);
        if ((n & 0xC0) != 0x80) {
            i += k;
            return 0xFFFD;
        }
        cp = (cp << 6) | (n & 0x3F);
    }
    i += extra + 1;
    return cp;
}

}  // namespace cb
