#pragma once
// A text on the screen.
//
//   text           the text; '\n' starts a new line
//   fontSize       height of a line in reference pixels
//   color          the text's colour
//   alignment      "left", "center" or "right" within the object's rectangle
//                  (vertically the lines are centred)
//   bold
//   raycastTarget  off by default: a label does not take the touches meant
//                  for the button it sits on
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/UiTypes.h"

namespace cb {

class Text : public Component {
public:
    std::string text;
    int fontSize = 24;
    Color color{};
    std::string alignment = "center";
    bool bold = false;
    bool raycastTarget = false;

    void setText(const std::string& t) { text = t; }

    void onCreate() override;

    UiDrawItem::Align alignmentKind() const;
    static std::optional<UiDrawItem::Align> parseAlignment(std::string_view name);
};

}  // namespace cb
