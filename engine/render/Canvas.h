#pragma once
// A screen-space draw list for the UI: coloured rectangles, partly filled
// bars and dials, outlines and text, as triangles in pixels (origin top-left,
// y down). GL-free; the renderer draws it in one call over the 3D scene.
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace cb {

class Font;

struct ScreenRect {
    float x = 0, y = 0, w = 0, h = 0;  // top-left corner and size, pixels
    bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
};

struct CanvasVertex {
    float x, y;
    float u, v;  // atlas coordinates; u < 0: untextured
    Color color;
};

enum class FillMethod { Horizontal, Vertical };
enum class TextAlign { Left, Center, Right };

class Canvas {
public:
    void clear(int width, int height) {
        width_ = width;
        height_ = height;
        vertices_.clear();
    }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<CanvasVertex>& vertices() const { return vertices_; }

    void rect(const ScreenRect& r, Color c);
    void roundedRect(const ScreenRect& r, float radius, Color c);
    void outline(const ScreenRect& r, float thickness, Color c);
    void disc(Vec2 centre, float radius, Color c);
    void ellipse(const ScreenRect& r, Color c);
    // Fills the given fraction (0..1) of r from the left (reversed: the
    // right) or from the bottom (reversed: the top).
    void fill(const ScreenRect& r, FillMethod method, float fraction, bool reversed, Color c);
    // A pie of r: `fraction` of a full turn starting at startDegrees (measured
    // clockwise from twelve o'clock: 90 is three o'clock), turning clockwise
    // or against it. The pie is cut by the rectangle's edges, like a cool-down
    // cover over a button, rounded at the corners by cornerRadius.
    void radial(const ScreenRect& r, float fraction, float startDegrees, bool clockwise, Color c,
                float cornerRadius = 0);

    // One line of text; without a font each letter is drawn as a box so the
    // layout still shows.
    void text(const Font* font, std::string_view utf8, Vec2 baselineStart, float size, Color c);
    // Text wrapped and aligned inside r, centred vertically.
    void textIn(const Font* font, std::string_view utf8, const ScreenRect& r, float size, TextAlign align, Color c,
                bool wrap = true);

private:
    void tri(Vec2 a, Vec2 b, Vec2 c, Color col);
    void quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c);

    int width_ = 0, height_ = 0;
    std::vector<CanvasVertex> vertices_;
};

// Lines of text that fit a width (words kept whole; explicit newlines kept).
std::vector<std::string_view> wrapText(const Font* font, std::string_view utf8, float size, float maxWidth);
float measureText(const Font* font, std::string_view utf8, float size);

}  // namespace cb
