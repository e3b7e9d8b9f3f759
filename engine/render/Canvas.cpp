/*
 * Turns UI shapes and text into one flat list of triangles, three vertices each, kept in call
 * order so that later calls land on top of earlier ones when the list is drawn in order. Shapes
 * and glyphs all end in tri() or quad(), which append the vertices; u = -1 marks a plain colour,
 * while glyphs carry their atlas coordinates. For a block of text, textIn() has wrapText() cut the
 * lines, places them with measureText(), and hands them to text(). Measuring and drawing share the
 * same box proportions, so layout agrees even without a font.
 */
#include "engine/render/Canvas.h"

#include <algorithm>

#include "engine/render/Font.h"

namespace cb {

namespace {

// Without a font, letters are boxes of these proportions.
constexpr float kBoxAdvance = 0.55f, kBoxAscent = 0.78f, kBoxLine = 1.2f;

// A null font and one that failed to load take the same path. At size 20 the boxes give an ascent
// of 15.6 and a line height of 24.
float ascentOf(const Font* f, float size) { return f && f->loaded() ? f->ascent(size) : kBoxAscent * size; }
float lineOf(const Font* f, float size) { return f && f->loaded() ? f->lineHeight(size) : kBoxLine * size; }

}  // namespace

// Winding is not fixed: radial() turned against the clock emits its corners in the opposite order,
// so back-face culling would drop those triangles.
void Canvas::tri(Vec2 a, Vec2 b, Vec2 c, Color col) {
    vertices_.push_back({a.x, a.y, -1, 0, col});
    vertices_.push_back({b.x, b.y, -1, 0, col});
    vertices_.push_back({c.x, c.y, -1, 0, col});
}

// The corners run clockwise from the top left, and the two triangles share the diagonal a-d.
void Canvas::quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c) {
    CanvasVertex a{x0, y0, u0, v0, c}, b{x1, y0, u1, v0, c}, d{x1, y1, u1, v1, c}, e{x0, y1, u0, v1, c};
    vertices_.insert(vertices_.end(), {a, b, d, a, d, e});
}

void Canvas::rect(const ScreenRect& r, Color c) {
    // Callers lean on this check: outline() and roundedRect() may pass strips with no width or
    // height left, and they vanish here.
    if (r.w <= 0 || r.h <= 0 || c.a <= 0) return;
    quad(r.x, r.y, r.x + r.w, r.y + r.h, -1, 0, -1, 0, c);
}

void Canvas::outline(const ScreenRect& r, float t, Color c) {
    // Strips thicker than half the box would overlap. A 10 by 4 box with t = 3 gets t = 2: top and
    // bottom meet, and the sides shrink to nothing.
    t = std::min({t, r.w * 0.5f, r.h * 0.5f});
    rect({r.x, r.y, r.w, t}, c);
    rect({r.x, r.y + r.h - t, r.w, t}, c);
    // The sides start below the top strip and stop above the bottom one, so a translucent colour
    // is not blended twice at the corners.
    rect({r.x, r.y + t, t, r.h - 2 * t}, c);
    rect({r.x + r.w - t, r.y + t, t, r.h - 2 * t}, c);
}

void Canvas::disc(Vec2 centre, float radius, Color c) {
    ellipse({centre.x - radius, centre.y - radius, radius * 2, radius * 2}, c);
}

void Canvas::ellipse(const ScreenRect& r, Color c) {
    if (r.w <= 0 || r.h <= 0 || c.a <= 0) return;
    constexpr int kSegments = 40;
    Vec2 centre{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
    auto at = [&](int i) {
        float a = 2 * kPi * i / kSegments;
        return centre + Vec2(std::cos(a) * r.w * 0.5f, std::sin(a) * r.h * 0.5f);
    };
    // Not a fan from the centre: a software rasteriser pays for every block
    // each triangle's edges cross, and forty edges meeting at the centre
    // cross the same blocks forty times. Splitting the outline in halves
    // again and again gives the same pixels with half the length of edges.
    Vec2 p[kSegments + 1];
    for (int i = 0; i < kSegments; ++i) p[i] = at(i);
    // Copied rather than computed, so rounding in sin and cos cannot leave a gap where the outline
    // closes.
    p[kSegments] = p[0];
    // Fills the area between the chord i-j and the outline: one triangle to the middle point, then
    // the same for both halves. Neighbouring points have nothing between them, which ends the
    // recursion.
    auto split = [&](auto&& self, int i, int j) -> void {
        if (j - i < 2) return;
        int m = (i + j) / 2;
        tri(p[i], p[m], p[j], c);
        self(self, i, m);
        self(self, m, j);
    };
    // Integer division gives 13 and 26, so the arcs hold 13, 13 and 14 segments. The first
    // triangle covers the middle and the three splits fill what lies outside its sides.
    constexpr int kThird = kSegments / 3, kTwoThirds = 2 * kSegments / 3;
    tri(p[0], p[kThird], p[kTwoThirds], c);
    split(split, 0, kThird);
    split(split, kThird, kTwoThirds);
    split(split, kTwoThirds, kSegments);
}

void Canvas::roundedRect(const ScreenRect& r, float radius, Color c) {
    float k = std::clamp(radius, 0.0f, std::min(r.w, r.h) * 0.5f);
    if (k < 0.5f) return rect(r, c);
    rect({r.x + k, r.y, r.w - 2 * k, r.h}, c);
    rect({r.x, r.y + k, k, r.h - 2 * k}, c);
    rect({r.x + r.w - k, r.y + k, k, r.h - 2 * k}, c);
    constexpr int kSteps = 6;
    // Centres of the corner circles, clockwise from the top left; the start angle below relies on
    // this order, adding a quarter turn per corner.
    const Vec2 corners[4] = {{r.x + k, r.y + k}, {r.x + r.w - k, r.y + k}, {r.x + r.w - k, r.y + r.h - k}, {r.x + k, r.y + r.h - k}};
    for (int q = 0; q < 4; ++q) {
        float start = kPi + q * kPi * 0.5f;  // top-left corner sweeps from 180° to 270° (y down)
        for (int i = 0; i < kSteps; ++i) {
            float a0 = start + kPi * 0.5f * i / kSteps, a1 = start + kPi * 0.5f * (i + 1) / kSteps;
            tri(corners[q], corners[q] + Vec2(std::cos(a0), std::sin(a0)) * k, corners[q] + Vec2(std::cos(a1), std::sin(a1)) * k, c);
        }
    }
}

void Canvas::fill(const ScreenRect& r, FillMethod method, float fraction, bool reversed, Color c) {
    // Out-of-range fractions are clamped. For a 200 wide bar, 0.25 reversed covers the last 50
    // pixels, from x + 150.
    float f = clamp01(fraction);
    if (f <= 0) return;
    if (method == FillMethod::Horizontal)
        rect(reversed ? ScreenRect{r.x + r.w * (1 - f), r.y, r.w * f, r.h} : ScreenRect{r.x, r.y, r.w * f, r.h}, c);
    else
        rect(reversed ? ScreenRect{r.x, r.y, r.w, r.h * f} : ScreenRect{r.x, r.y + r.h * (1 - f), r.w, r.h * f}, c);
}

void Canvas::radial(const ScreenRect& r, float fraction, float startDegrees, bool clockwise, Color c,
                    float cornerRadius) {
    float f = clamp01(fraction);
    if (f <= 0 || r.w <= 0 || r.h <= 0) return;
    // A fan from the centre to the outline. Square corners are fan points, so
    // straight edges stay straight; round corners are followed in small steps.
    Vec2 centre{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
    float hw = r.w * 0.5f, hh = r.h * 0.5f;
    float k = std::clamp(cornerRadius, 0.0f, std::min(hw, hh));
    // The end is a length of turn in radians, not a direction: a fraction of 0.25 gives a quarter
    // turn whatever the start. The sign carries the direction.
    float start = startDegrees * kDeg2Rad, end = f * 2 * kPi, sign = clockwise ? 1.0f : -1.0f;
    // fmod keeps the sign of its input, so negative angles need a full turn added to land in 0 to
    // 2 pi.
    auto wrap = [](float a) {
        a = std::fmod(a, 2 * kPi);
        return a < 0 ? a + 2 * kPi : a;
    };
    // Distances travelled from the start, not absolute angles. Both ends are in from the outset,
    // so there is always at least one piece to draw.
    std::vector<float> sweep{0, end};
    if (k > 0) {
        // Steps of 3.75 degrees. A fraction of 0.3 ends at 108 degrees, so 28 steps fall inside
        // it.
        constexpr int kSteps = 96;
        for (int i = 1; i < kSteps; ++i)
            if (i * 2 * kPi / kSteps < end) sweep.push_back(i * 2 * kPi / kSteps);
    } else {
        float corner = std::atan2(hw, hh);  // the top-right corner, clockwise from twelve
        for (float a : {corner, kPi - corner, kPi + corner, 2 * kPi - corner}) {
            // With a square and a clockwise start at 90, the corner at 45 degrees is met after 315
            // degrees of turn.
            float along = wrap(sign * (a - start));
            if (along > 0 && along < end) sweep.push_back(along);
        }
    }
    // Corners were added by absolute angle, so a start other than twelve o'clock can leave them
    // out of order along the turn.
    std::sort(sweep.begin(), sweep.end());
    auto edge = [&](float along) {
        float t = start + sign * along;
        Vec2 d{std::sin(t), -std::cos(t)};  // y grows downwards
        // The ray stops at whichever side it meets first; the huge value takes a side parallel to
        // the ray out of the choice.
        float reach = std::min(std::fabs(d.x) > 1e-6f ? hw / std::fabs(d.x) : 1e30f, std::fabs(d.y) > 1e-6f ? hh / std::fabs(d.y) : 1e30f);
        Vec2 p = d * reach;
        if (k > 0 && std::fabs(p.x) > hw - k && std::fabs(p.y) > hh - k) {
            // Past the straight part of an edge: meet the corner's circle.
            Vec2 o{std::copysign(hw - k, p.x), std::copysign(hh - k, p.y)};
            // Ray against circle: the larger root is the outer crossing. With half sizes of 50 and
            // k = 10, the diagonal reaches about 66.6 instead of 70.7. The max() keeps rounding
            // from giving sqrt a negative number.
            float b = d.x * o.x + d.y * o.y, q = o.x * o.x + o.y * o.y - k * k;
            reach = b + std::sqrt(std::max(0.0f, b * b - q));
            p = d * reach;
        }
        return centre + p;
    };
    // The centre and the outline over at most half a turn make a convex
    // polygon; each is split in halves again and again, as in ellipse(),
    // rather than fanned from the centre.
    std::vector<Vec2> outline;
    outline.reserve(sweep.size());
    for (float a : sweep) outline.push_back(edge(a));
    auto split = [&](auto&& self, std::size_t i, std::size_t j) -> void {
        if (j - i < 2) return;
        std::size_t m = (i + j) / 2;
        tri(outline[i], outline[m], outline[j], c);
        self(self, i, m);
        self(self, m, j);
    };
    // Each piece takes at least one step and at most about half a turn, and the next begins at the
    // point where it ended, so no gap opens. A full turn of a square from twelve o'clock has its
    // first piece end at 135 degrees, as 225 is too far.
    for (std::size_t first = 0; first + 1 < sweep.size();) {
        std::size_t last = first + 1;
        while (last + 1 < sweep.size() && sweep[last + 1] - sweep[first] <= kPi) ++last;
        tri(centre, outline[first], outline[last], c);
        split(split, first, last);
        first = last;
    }
}

float measureText(const Font* font, std::string_view s, float size) {
    if (font && font->loaded()) return font->measure(s, size);
    float n = 0;
    for (std::size_t i = 0; i < s.size();) {
        // Moves i past a whole character, so the count is of code points, not bytes. Three letters
        // at size 20 measure 33.
        nextCodepoint(s, i);
        n += 1;
    }
    return n * kBoxAdvance * size;
}

void Canvas::text(const Font* font, std::string_view s, Vec2 origin, float size, Color c) {
    if (c.a <= 0 || size <= 0) return;
    if (font && font->loaded()) {
        std::vector<GlyphQuad> glyphs;
        font->layout(s, size, origin, glyphs);
        for (const GlyphQuad& g : glyphs) quad(g.x0, g.y0, g.x1, g.y1, g.u0, g.v0, g.u1, g.v1, c);
        return;
    }
    float x = origin.x;
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t cp = nextCodepoint(s, i);
        // The box stands on the baseline and is narrower than the advance, leaving a gap between
        // letters. Spaces draw nothing but still move x on.
        if (cp != ' ') outline({x + size * 0.06f, origin.y - kBoxAscent * size * 0.9f, size * 0.42f, kBoxAscent * size * 0.9f}, std::max(1.0f, size * 0.06f), c);
        x += kBoxAdvance * size;
    }
}

// The lines are views into s, so its characters must outlive them. An empty string gives one empty
// line, and a trailing newline adds one.
std::vector<std::string_view> wrapText(const Font* font, std::string_view s, float size, float maxWidth) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t nl = s.find('\n', start);
        std::string_view para = s.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // Greedy: take words while the line fits; a word wider than the line
        // stands on its own.
        std::size_t lineStart = 0;
        while (true) {
            std::size_t end = lineStart, lastFit = std::string_view::npos;
            while (end <= para.size()) {
                std::size_t sp = para.find(' ', end);
                std::size_t wordEnd = sp == std::string_view::npos ? para.size() : sp;
                // The first word is taken unmeasured, so every line makes progress; a maxWidth of
                // 0 turns width breaks off. Without a font at size 20, "aa bb cc" in 60 pixels
                // breaks after "bb": 55 fits, 88 does not.
                if (maxWidth > 0 && lastFit != std::string_view::npos &&
                    measureText(font, para.substr(lineStart, wordEnd - lineStart), size) > maxWidth)
                    break;
                lastFit = wordEnd;
                if (sp == std::string_view::npos) break;
                end = sp + 1;
            }
            lines.push_back(para.substr(lineStart, lastFit - lineStart));
            if (lastFit >= para.size()) break;
            // Spaces at the break belong to neither line, so the new one does not start indented.
            lineStart = lastFit + 1;
            while (lineStart < para.size() && para[lineStart] == ' ') ++lineStart;
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

void Canvas::textIn(const Font* font, std::string_view s, const ScreenRect& r, float size, TextAlign align, Color c,
                    bool wrap) {
    std::vector<std::string_view> lines = wrapText(font, s, size, wrap ? r.w : 0);
    float line = lineOf(font, size);
    // The first baseline. Two lines at size 20 without a font take 48 pixels; in a height of 100
    // they start at 26, with the baseline at 41.6. Text too tall spills equally above and below.
    float y = r.y + (r.h - line * lines.size()) * 0.5f + ascentOf(font, size);
    for (std::string_view l : lines) {
        float w = measureText(font, l, size);
        float x = align == TextAlign::Left ? r.x : align == TextAlign::Center ? r.x + (r.w - w) * 0.5f : r.x + r.w - w;
        text(font, l, {x, y}, size, c);
        y += line;
    }
}

}  // namespace cb
