#pragma once
// Turns the world's UI widgets into a Canvas draw list, in screen pixels.
#include "engine/render/Canvas.h"

namespace cb {

class World;
class Font;

// Appends the visible widgets of the world, back to front, to `canvas`
// (already cleared to the screen size).
void paintUi(World& world, Canvas& canvas, const Font* font);

}  // namespace cb
