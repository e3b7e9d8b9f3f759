#include "game/services/NotificationExample.h"

#include "engine/core/BuildSettings.h"
#include "engine/core/Registry.h"
#include "engine/platform/PlatformServices.h"

REGISTER_COMPONENT(NotificationExample, methods(&NotificationExample::ScheduleNormal, "ScheduleNormal"));

REGISTER_BUILD_SETTING("notification.title", "the reminder's title: an invitation back, naming the game");
REGISTER_BUILD_SETTING("notification.message", "the reminder's message");

void NotificationExample::ScheduleNormal() {
    const cb::BuildSettings& build = cb::BuildSettings::of(world());
    // The large icon is always the app's own; the small one is the kit's
    // "message" kind in the game's blue.
    cb::PlatformServices::of(world()).notifications().send(kDelaySeconds, build.text("notification.title"),
                                                           build.text("notification.message"),
                                                           cb::Color(0, 0.6f, 1, 1), "message");
}
