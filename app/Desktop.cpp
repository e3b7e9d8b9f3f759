#include "app/Game.h"

namespace cb::app {

int runWindowed(Game&) { return -1; }

}  // namespace cb::app
