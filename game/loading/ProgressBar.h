#pragma once
// The time-driven progress bar of the loading screens: it shows how long the
// screen has waited, not how far the next scene has loaded.
namespace cb {
class Image;
class Text;
}  // namespace cb

namespace progressbar {

// One frame: the fill grows by half the frame's scaled duration (empty to full
// in two seconds; the image stops it at full) and the text shows the fill as a
// whole percent, truncated, with the sign right after the digits ("50%").
void advance(cb::Image& bar, cb::Text& text, float deltaTime);

}  // namespace progressbar
