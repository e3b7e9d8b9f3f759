// The UI draw list: fills that cover the right share of a bar or dial, text
// laid out in a real font (or boxes without one), and the font's bad input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/render/Canvas.h"
#include "engine/render/Font.h"

using namespace cb;

namespace {

float area(const std::vector<CanvasVertex>& v) {
    float a = 0;
    for (std::size_t i = 0; i + 2 < v.size(); i += 3)
        a += 0.5f * std::fabs((v[i + 1].x - v[i].x) * (v[i + 2].y - v[i].y) - (v[i + 2].x - v[i].x) * (v[i + 1].y - v[i].y));
    return a;
}

// Whether a point lies in any triangle of the list.
bool covers(const std::vector<CanvasVertex>& v, Vec2 p) {
    auto side = [](Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y); };
    for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
        Vec2 a{v[i].x, v[i].y}, b{v[i + 1].x, v[i + 1].y}, c{v[i + 2].x, v[i + 2].y};
        float d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
        bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
        if (!(neg && pos)) return true;
    }
    return false;
}

const Font& dejavu() {
    static Font f;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::string error;
        std::string path = Font::findDefault(std::string(CITYBRAWL_SOURCE_DIR) + "/content");
        if (!path.empty()) f.load(path, error);
    }
    return f;
}

const ScreenRect kBar{100, 50, 200, 40};

}  // namespace

TEST(Canvas, BarsFillTheirShareFromTheirOrigin) {
    struct Case {
        FillMethod method;
        bool reversed;
        float fraction;
        Vec2 filled, empty;  // a point inside the filled part, one in the rest
    } cases[] = {
        {FillMethod::Horizontal, false, 0.25f, {110, 70}, {160, 70}},
        {FillMethod::Horizontal, true, 0.25f, {290, 70}, {240, 70}},
        {FillMethod::Vertical, false, 0.5f, {200, 85}, {200, 55}},  // from the bottom
        {FillMethod::Vertical, true, 0.5f, {200, 55}, {200, 85}},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.clear(1280, 720);
        canvas.fill(kBar, c.method, c.fraction, c.reversed, {1, 0, 0, 1});
        EXPECT_NEAR(area(canvas.vertices()), kBar.w * kBar.h * c.fraction, 1);
        EXPECT_TRUE(covers(canvas.vertices(), c.filled));
        EXPECT_FALSE(covers(canvas.vertices(), c.empty));
    }
}

TEST(Canvas, FillsOutsideZeroToOneStopAtEmptyAndFull) {
    for (float f : {-0.5f, 0.0f, 1.0f, 3.0f}) {
        Canvas a, b;
        a.clear(1280, 720);
        b.clear(1280, 720);
        a.fill(kBar, FillMethod::Horizontal, f, false, {1, 1, 1, 1});
        b.radial(kBar, f, 0, true, {1, 1, 1, 1});
        float expected = f >= 1 ? kBar.w * kBar.h : 0;
        EXPECT_NEAR(area(a.vertices()), expected, 1) << f;
        EXPECT_NEAR(area(b.vertices()), expected, 1) << f;
    }
}

// Discs and dial covers are cut into triangles that do not all meet at the
// centre (a software rasteriser pays for every block each edge crosses), yet
// still cover each point of the shape once, so blended ones darken evenly.
TEST(Canvas, RoundShapesCoverEachPointOnceWithoutAFanAtTheCentre) {
    const ScreenRect square{10, 20, 130, 130}, wide{10, 20, 200, 80};
    struct Case {
        const char* what;
        bool ellipse;
        ScreenRect r;
        float fraction, start, cornerRadius;
    } cases[] = {
        {"disc", true, square, 1, 0, 0},
        {"ellipse", true, wide, 1, 0, 0},
        {"round-cornered dial, 30 %", false, square, 0.3f, 0, 30},
        {"round-cornered dial, 70 %", false, square, 0.7f, 90, 30},
        {"round-cornered dial, full", false, square, 1, 0, 30},
        {"square dial, 75 %", false, wide, 0.75f, 180, 0},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.clear(300, 200);
        if (c.ellipse) canvas.ellipse(c.r, {1, 1, 1, 0.5f});
        else canvas.radial(c.r, c.fraction, c.start, true, {1, 1, 1, 0.5f}, c.cornerRadius);
        const auto& v = canvas.vertices();
        ASSERT_FALSE(v.empty()) << c.what;
        auto inside = [](const CanvasVertex* t, Vec2 p) {
            auto side = [](const CanvasVertex& a, const CanvasVertex& b, Vec2 q) {
                return (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
            };
            float d1 = side(t[0], t[1], p), d2 = side(t[1], t[2], p), d3 = side(t[2], t[0], p);
            return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
        };
        // Sample points off the pixel grid, so none lies on a shared edge.
        float covered = 0;
        int twice = 0;
        for (float y = c.r.y + 0.37f; y < c.r.y + c.r.h; y += 1)
            for (float x = c.r.x + 0.29f; x < c.r.x + c.r.w; x += 1) {
                int n = 0;
                for (std::size_t i = 0; i + 2 < v.size(); i += 3) n += inside(&v[i], {x, y});
                covered += n > 0;
                twice += n > 1;
            }
        EXPECT_EQ(twice, 0) << c.what;
        EXPECT_NEAR(covered, area(v), 0.01f * area(v)) << c.what;
        // The most triangles that share one corner.
        std::size_t most = 0;
        for (const CanvasVertex& p : v) {
            std::size_t n = 0;
            for (const CanvasVertex& q : v) n += std::fabs(p.x - q.x) < 1e-3f && std::fabs(p.y - q.y) < 1e-3f;
            most = std::max(most, n);
        }
        EXPECT_LE(most, 16u) << c.what;
    }
}

TEST(Canvas, RadialFillsSweepFromTheirStartInTheirDirection) {
    const ScreenRect square{0, 0, 100, 100};
    struct Case {
        float start;
        bool clockwise;
        float fraction;
        Vec2 inside, outside;
    } cases[] = {
        // A quarter from twelve o'clock clockwise is the top-right quarter.
        {0, true, 0.25f, {75, 25}, {25, 25}},
        {0, false, 0.25f, {25, 25}, {75, 25}},
        // From nine o'clock clockwise: the top-left quarter.
        {270, true, 0.25f, {25, 25}, {25, 75}},
        // From six o'clock, three quarters clockwise: all but the bottom-right.
        {180, true, 0.75f, {25, 25}, {75, 75}},
        // A cool-down cover at 40 %: from the top past three o'clock.
        {0, true, 0.4f, {90, 60}, {20, 60}},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.clear(100, 100);
        canvas.radial(square, c.fraction, c.start, c.clockwise, {0, 0, 0, 1});
        EXPECT_TRUE(covers(canvas.vertices(), c.inside)) << c.start << " " << c.fraction;
        EXPECT_FALSE(covers(canvas.vertices(), c.outside)) << c.start << " " << c.fraction;
    }
    // The pie is cut by the square's edges, corners included: half a turn
    // from three o'clock against the clock is exactly the top half.
    Canvas canvas;
    canvas.clear(100, 100);
    canvas.radial(square, 0.5f, 90, false, {0, 0, 0, 1});
    EXPECT_NEAR(area(canvas.vertices()), 100 * 50, 0.5f);
    EXPECT_TRUE(covers(canvas.vertices(), {2, 2}));
    EXPECT_TRUE(covers(canvas.vertices(), {98, 2}));

    // Over a button with round corners the cover keeps inside them.
    Canvas rounded;
    rounded.clear(100, 100);
    rounded.radial(square, 1, 0, true, {0, 0, 0, 1}, 20);
    EXPECT_FALSE(covers(rounded.vertices(), {2, 2}));
    EXPECT_FALSE(covers(rounded.vertices(), {97, 97}));
    EXPECT_TRUE(covers(rounded.vertices(), {50, 1}));
    EXPECT_TRUE(covers(rounded.vertices(), {1, 50}));
    EXPECT_NEAR(area(rounded.vertices()), 100 * 100 - (4 - kPi) * 20 * 20, 40);
}

// The renderer takes a triangle's colour flat from one corner, so every
// shape and glyph must give its three corners the same colour.
TEST(Canvas, EveryTriangleHasOneColourAtItsCorners) {
    const Color colours[] = {{0.9f, 0.2f, 0.1f, 0.5f}, {0.1f, 0.8f, 0.3f, 1}, {0.2f, 0.3f, 0.9f, 0.25f}};
    Canvas c;
    c.clear(1280, 720);
    int k = 0;
    auto next = [&] { return colours[k++ % 3]; };
    c.rect(kBar, next());
    c.roundedRect({400, 50, 120, 60}, 14, next());
    c.outline({100, 200, 80, 80}, 3, next());
    c.disc({300, 300}, 40, next());
    c.ellipse({500, 300, 90, 40}, next());
    c.fill(kBar, FillMethod::Vertical, 0.4f, true, next());
    c.radial({700, 100, 100, 100}, 0.7f, 90, true, next(), 12);
    c.radial({900, 100, 80, 120}, 0.3f, 0, false, next());
    c.text(dejavu().loaded() ? &dejavu() : nullptr, "Coins 120", {100, 500}, 24, next());
    c.text(nullptr, "AB", {100, 600}, 24, next());
    c.textIn(dejavu().loaded() ? &dejavu() : nullptr, "Press to play again", {600, 500, 200, 80}, 20,
             TextAlign::Center, next());
    const auto& v = c.vertices();
    ASSERT_GT(v.size(), 0u);
    ASSERT_EQ(v.size() % 3, 0u);
    for (std::size_t i = 0; i < v.size(); i += 3)
        for (std::size_t j = 1; j < 3; ++j) {
            const Color &a = v[i].color, &b = v[i + j].color;
            ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << "triangle " << i / 3;
        }
}

TEST(Canvas, Utf8DecodesAndBadBytesDoNotStopTheText) {
    struct Case {
        std::string text;
        std::vector<std::uint32_t> codepoints;
    } cases[] = {
        {"Ab", {'A', 'b'}},
        {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xFFx", {0xFFFD, 'x'}},
        {"\xE2\x82", {0xFFFD, 0xFFFD}},  // cut off at the end
        {"\xC3(", {0xFFFD, '('}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> got;
        for (std::size_t i = 0; i < c.text.size();) got.push_back(nextCodepoint(c.text, i));
        EXPECT_EQ(got, c.codepoints) << c.text;
    }
}

TEST(Canvas, TextWrapsAtWordsAndKeepsItsLineBreaks) {
    const Font* font = dejavu().loaded() ? &dejavu() : nullptr;
    float w = measureText(font, "Tap the punch", 20);
    auto lines = wrapText(font, "Tap the punch button to hit", 20, w + 1);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Tap the punch");
    for (auto l : lines) EXPECT_LE(measureText(font, l, 20), w + 1) << l;
    EXPECT_EQ(wrapText(font, "one\ntwo", 20, 1000), (std::vector<std::string_view>{"one", "two"}));
    // A word wider than the line stands alone rather than vanishing.
    EXPECT_EQ(wrapText(font, "Supercalifragilistic", 20, 10), (std::vector<std::string_view>{"Supercalifragilistic"}));
    EXPECT_EQ(wrapText(font, "", 20, 100).size(), 1u);
}

TEST(Canvas, TextIsPlacedByItsAlignment) {
    const Font* font = dejavu().loaded() ? &dejavu() : nullptr;
    const ScreenRect r{100, 100, 400, 60};
    auto firstX = [&](TextAlign a) {
        Canvas c;
        c.clear(1280, 720);
        c.textIn(font, "COINS", r, 24, a, {1, 1, 1, 1});
        float x = 1e9f, y0 = 1e9f, y1 = -1e9f;
        for (const CanvasVertex& v : c.vertices()) {
            x = std::min(x, v.x);
            y0 = std::min(y0, v.y);
            y1 = std::max(y1, v.y);
        }
        EXPECT_GT(y0, r.y);
        EXPECT_LT(y1, r.y + r.h);
        return x;
    };
    float left = firstX(TextAlign::Left), centre = firstX(TextAlign::Center), right = firstX(TextAlign::Right);
    float width = measureText(font, "COINS", 24);
    EXPECT_NEAR(left, r.x, 4);
    EXPECT_NEAR(centre, r.x + (r.w - width) / 2, 4);
    EXPECT_NEAR(right, r.x + r.w - width, 4);
}

TEST(Font, DejaVuSansIsFoundAndBaked) {
    const Font& f = dejavu();
    if (!f.loaded()) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    EXPECT_GT(f.measure("WWW", 32), f.measure("iii", 32)) << "a proportional font";
    EXPECT_NEAR(f.measure("Punch", 48), 1.5f * f.measure("Punch", 32), 2);
    std::vector<GlyphQuad> glyphs;
    f.layout("Hi!", 32, {10, 40}, glyphs);
    ASSERT_EQ(glyphs.size(), 3u);
    for (const GlyphQuad& g : glyphs) {
        EXPECT_LE(g.y1, 40 + 32 * 0.3f) << "glyphs sit on the baseline";
        EXPECT_GT(g.u1, g.u0);
        EXPECT_LE(g.u1, 1.0f);
    }
    // A letter the atlas lacks is drawn as '?' rather than dropped.
    std::vector<GlyphQuad> unknown, question;
    f.layout("\xE4\xB8\xAD", 32, {0, 0}, unknown);
    f.layout("?", 32, {0, 0}, question);
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].u0, question[0].u0);
}

TEST(Font, BadFontFilesAreNamedInTheError) {
    std::string dir = std::string(CITYBRAWL_BINARY_DIR) + "/font_test";
    std::filesystem::create_directories(dir);
    std::string notFont = dir + "/notes.ttf";
    std::ofstream(notFont) << "this is not a font";
    struct Case {
        std::string path;
        std::string says;
    } cases[] = {{dir + "/missing.ttf", "cannot be read"}, {notFont, "not a TrueType font"}};
    for (const Case& c : cases) {
        Font f;
        std::string error;
        EXPECT_FALSE(f.load(c.path, error));
        EXPECT_FALSE(f.loaded());
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    std::filesystem::remove_all(dir);
}

TEST(Font, WithoutAFontLettersAreBoxes) {
    Canvas c;
    c.clear(1280, 720);
    c.text(nullptr, "A B", {0, 50}, 20, {1, 1, 1, 1});
    // Two letters, each an outline of four bars of two triangles; the space draws nothing.
    EXPECT_EQ(c.vertices().size(), 2u * 4 * 6);
    EXPECT_NEAR(measureText(nullptr, "A B", 20), 3 * 0.55f * 20, 1e-3f);
}

// The desktop bakes the font on a thread while the window opens: what it
// hands over must lay text out exactly as a font loaded in place, and a bad
// font file must still be named.
TEST(Font, ABakeOnAThreadHandsOverTheSameFontOrTheSameError) {
    std::string content = std::string(CITYBRAWL_SOURCE_DIR) + "/content";
    {
        std::string why;
        PendingFont pending(content);
        Font f = pending.take(why);
        const Font& direct = dejavu();
        if (!direct.loaded()) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
        ASSERT_TRUE(f.loaded()) << why;
        EXPECT_TRUE(why.empty()) << why;
        EXPECT_EQ(f.atlas(), direct.atlas());
        for (float size : {14.0f, 32.0f, 60.0f}) {
            std::vector<GlyphQuad> a, b;
            f.layout("Punch \xE2\x80\x94 Kick!", size, {5, 40}, a);
            direct.layout("Punch \xE2\x80\x94 Kick!", size, {5, 40}, b);
            ASSERT_EQ(a.size(), b.size()) << size;
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].x0, b[i].x0) << size << " glyph " << i;
                EXPECT_EQ(a[i].u0, b[i].u0) << size << " glyph " << i;
            }
        }
        // Handed over once; a second take has nothing to give.
        Font again = pending.take(why);
        EXPECT_FALSE(again.loaded());
        EXPECT_FALSE(why.empty());
    }
    std::string dir = std::string(CITYBRAWL_BINARY_DIR) + "/pending_font_test";
    std::filesystem::create_directories(dir);
    std::string notFont = dir + "/notes.ttf";
    std::ofstream(notFont) << "this is not a font";
    const char* before = std::getenv("CITYBRAWL_FONT");
    std::string saved = before ? before : "";
    setenv("CITYBRAWL_FONT", notFont.c_str(), 1);
    std::string why;
    Font bad = PendingFont(content).take(why);
    if (before) setenv("CITYBRAWL_FONT", saved.c_str(), 1);
    else unsetenv("CITYBRAWL_FONT");
    std::filesystem::remove_all(dir);
    EXPECT_FALSE(bad.loaded());
    EXPECT_NE(why.find(notFont), std::string::npos) << why;
    EXPECT_NE(why.find("not a TrueType font"), std::string::npos) << why;
    EXPECT_NE(why.find("drawn as boxes"), std::string::npos) << why;
}
