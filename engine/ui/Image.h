#pragma once
// A coloured rectangle, optionally partly filled: every bar and meter of the
// game is an Image whose fill fraction is its length.
//
//   color          the rectangle's colour
//   fillAmount     0..1; kept within 0..1 however it is written (scene data,
//                  assignment, +=, setFillAmount), so bars stop at empty and full
//   fillMethod     "none" (the whole rectangle), "horizontal", "vertical", "radial"
//   fillOrigin     where the fill starts: "left"/"right" (horizontal),
//                  "bottom"/"top" (vertical), "bottom"/"right"/"top"/"left"
//                  (radial); empty: left for horizontal, bottom otherwise
//   fillClockwise  radial fills only
//   raycastTarget  takes touches (and so blocks what lies beneath it)
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/UiTypes.h"

namespace cb {

class Image : public Component {
public:
    enum class FillMethod { None, Horizontal, Vertical, Radial };
    enum class FillOrigin { Left, Right, Bottom, Top };

    Color color{};
    UnitFloat fillAmount = 1.0f;
    std::string fillMethod = "none";
    std::string fillOrigin;
    bool fillClockwise = true;
    bool raycastTarget = true;

    void setFillAmount(float f) { fillAmount = f; }
    void setColor(Color c) { color = c; }

    void onCreate() override;

    FillMethod fillMethodKind() const;
    FillOrigin fillOriginKind() const;
    static std::optional<FillMethod> parseFillMethod(std::string_view name);
    static std::optional<FillOrigin> parseFillOrigin(std::string_view name);
};

}  // namespace cb
