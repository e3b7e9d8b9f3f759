#pragma once
// The desktop frame loop: measured (capped) or fixed frame time, world step,
// drawing, swap — and pictures: with screenshotFile set, the first frame whose
// game time reaches screenshotAt is written as a PNG and the loop ends.
//
//   WindowOptions o;
//   o.screenshotFile = "shot.png"; o.screenshotAt = 3; o.fixedFrameTime = 1.0 / 60;
//   return runWindowed(world, o);
#include "engine/render/Window.h"

namespace cb {

class World;

// Returns the exit code: 0 when the window closed, the quit check said so, the
// frame limit was reached or the picture was written; 1 when the picture could
// not be written or the renderer failed; -1 when no window or GL context could
// be made (the message is on stderr; the caller may run headless instead).
int runWindowed(World& world, const WindowOptions& options);

}  // namespace cb
