/*
 * Parses a label's alignment name and checks its settings at creation. alignmentKind reads the
 * string on each call and falls back to Center, so a name set after onCreate still takes effect
 * but is not logged if unknown.
 */
#include "engine/ui/Text.h"

#include "engine/core/Registry.h"
#include "engine/core/World.h"

namespace cb {

REGISTER_COMPONENT(Text, fields(&Text::text, "text", &Text::fontSize, "fontSize", &Text::color, "color",
                                &Text::alignment, "alignment", &Text::bold, "bold", &Text::raycastTarget,
                                "raycastTarget"),
                   methods(&Text::setText, "SetText"));

std::optional<UiDrawItem::Align> Text::parseAlignment(std::string_view name) {
    if (name == "left") return UiDrawItem::Align::Left;
    if (name == "center") return UiDrawItem::Align::Center;
    if (name == "right") return UiDrawItem::Align::Right;
    return std::nullopt;
}

UiDrawItem::Align Text::alignmentKind() const { return parseAlignment(alignment).value_or(UiDrawItem::Align::Center); }

void Text::onCreate() {
    if (!parseAlignment(alignment))
        log().error("Text on \"" + gameObject().path() + "\": unknown alignment \"" + alignment +
                    "\" (one of left, center, right); using center");
    // The size is reported but left as it is; alignment, by contrast, gets its fallback when read.
    if (fontSize <= 0)
        log().error("Text on \"" + gameObject().path() + "\": fontSize must be positive, not " +
                    std::to_string(fontSize));
}

}  // namespace cb
