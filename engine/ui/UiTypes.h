#pragma once
// Small types shared by the UI widgets: screen rectangles, the 0..1 fraction
// that fills bars, and the draw list handed to the renderer.
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"

namespace cb {

// A rectangle on the screen in pixels: origin at the top-left corner of the
// screen, y growing downwards (as pointer positions arrive). (x, y) is the
// rectangle's top-left corner.
struct UiRect {
    float x = 0, y = 0, w = 0, h = 0;
    // Left and top edges inside, right and bottom edges outside, so two
    // rectangles that share an edge never both contain a point.
    bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
    Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
    bool operator==(const UiRect&) const = default;
};

// A number kept within 0..1 however it is written: assignment, +=, -= and
// scene data all clamp (NaN reads as 0). Reads as a plain float.
class UnitFloat {
public:
    constexpr UnitFloat() = default;
    UnitFloat(float v) { set(v); }
    UnitFloat& operator=(float v) {
        set(v);
        return *this;
    }
    UnitFloat& operator+=(float d) { return *this = value_ + d; }
    UnitFloat& operator-=(float d) { return *this = value_ - d; }
    operator float() const { return value_; }
    float value() const { return value_; }

private:
    void set(float v) { value_ = v > 0 ? (v < 1 ? v : 1) : 0; }  // NaN fails v > 0
    float value_ = 0;
};

template <>
struct FieldCodec<UnitFloat> {
    static const FieldType& type() { return FieldCodec<float>::type(); }
    static void assign(UnitFloat& m, const FieldValue& v) { m = static_cast<float>(v.f); }
    static std::string show(const UnitFloat& m) { return showNumber(m.value()); }
};

// One thing to draw, in order (later items cover earlier ones). Colours
// already carry the widget's state (a pressed button is darker, a
// non-interactable one faded).
struct UiDrawItem {
    enum class Kind { Quad, Text } kind = Kind::Quad;
    UiRect rect;
    Color color;
    ObjectHandle object;  // the scene object it was drawn for

    // Quad. Horizontal and vertical fills arrive already cut to their filled
    // part; a radial fill is left to the renderer: a pie of radialFill (0..1)
    // of a full turn, starting at radialOrigin and going clockwise or not.
    enum class Radial { None, FromBottom, FromRight, FromTop, FromLeft } radial = Radial::None;
    float radialFill = 1;
    bool clockwise = true;

    // Text: one line or more ('\n'), fontSize in screen pixels.
    std::string text;
    float fontSize = 0;
    enum class Align { Left, Center, Right } align = Align::Center;
    bool bold = false;

    // The widget's state, for renderers that draw more than the colours.
    bool pressed = false;
    bool interactable = true;
};

}  // namespace cb
