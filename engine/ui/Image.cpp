/*
 * Turns the fill names an Image holds as strings into enum values. The strings stay the stored
 * state: the two kind getters parse them afresh on each call and fall back to a usable value, so a
 * name changed later takes effect without a refresh. onCreate applies the same tests once, only to
 * log names that will fall back.
 */
#include "engine/ui/Image.h"

#include "engine/core/Registry.h"
#include "engine/core/World.h"

namespace cb {

REGISTER_COMPONENT(Image, fields(&Image::color, "color", &Image::fillAmount, "fillAmount", &Image::fillMethod,
                                 "fillMethod", &Image::fillOrigin, "fillOrigin", &Image::fillClockwise,
                                 "fillClockwise", &Image::raycastTarget, "raycastTarget"),
                   methods(&Image::setFillAmount, "SetFillAmount"));

std::optional<Image::FillMethod> Image::parseFillMethod(std::string_view name) {
    if (name == "none") return FillMethod::None;
    if (name == "horizontal") return FillMethod::Horizontal;
    if (name == "vertical") return FillMethod::Vertical;
    if (name == "radial") return FillMethod::Radial;
    return std::nullopt;
}

std::optional<Image::FillOrigin> Image::parseFillOrigin(std::string_view name) {
    if (name == "left") return FillOrigin::Left;
    if (name == "right") return FillOrigin::Right;
    if (name == "bottom") return FillOrigin::Bottom;
    if (name == "top") return FillOrigin::Top;
    return std::nullopt;
}

Image::FillMethod Image::fillMethodKind() const { return parseFillMethod(fillMethod).value_or(FillMethod::None); }

// The method decides which origins fit: left or right for horizontal, bottom or top for vertical,
// all four for radial. An empty, unknown or unsuitable name gives the method's default, so
// "vertical" with "left" yields Bottom.
Image::FillOrigin Image::fillOriginKind() const {
    FillMethod m = fillMethodKind();
    std::optional<FillOrigin> o = parseFillOrigin(fillOrigin);
    bool sideways = o == FillOrigin::Left || o == FillOrigin::Right;
    if (!o || (m == FillMethod::Horizontal && !sideways) || (m == FillMethod::Vertical && sideways))
        return m == FillMethod::Horizontal ? FillOrigin::Left : FillOrigin::Bottom;
    return *o;
}

void Image::onCreate() {
    std::string where = "Image on \"" + gameObject().path() + "\": ";
    if (!parseFillMethod(fillMethod))
        log().error(where + "unknown fillMethod \"" + fillMethod + "\" (one of none, horizontal, vertical, radial); using none");
    // Empty is the valid way to ask for the default origin; without this return it would be logged
    // as unknown, since parseFillOrigin has no match for it.
    if (fillOrigin.empty()) return;
    std::optional<FillOrigin> o = parseFillOrigin(fillOrigin);
    bool sideways = o == FillOrigin::Left || o == FillOrigin::Right;
    FillMethod m = fillMethodKind();
    if (!o)
        log().error(where + "unknown fillOrigin \"" + fillOrigin + "\" (one of left, right, bottom, top)");
    else if ((m == FillMethod::Horizontal && !sideways) || (m == FillMethod::Vertical && sideways))
        log().error(where + "fillOrigin \"" + fillOrigin + "\" does not suit a " + fillMethod + " fill");
}

}  // namespace cb
