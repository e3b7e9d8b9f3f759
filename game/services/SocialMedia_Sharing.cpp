/*
 * Shares the app's text through an Android send intent. onCreate completes the subject and text
 * from the build settings, and the share method reads both, so it relies on onCreate having run.
 */
#include "game/services/SocialMedia_Sharing.h"

#include "engine/core/BuildSettings.h"
#include "engine/core/Registry.h"
#include "engine/platform/Intent.h"
#include "engine/platform/PlatformServices.h"

REGISTER_COMPONENT(SocialMedia_Sharing,
                   fields(&SocialMedia_Sharing::AppstoreLink, "AppstoreLink", &SocialMedia_Sharing::name, "name"),
                   methods(&SocialMedia_Sharing::ShareOnAllAppsInstalled, "ShareOnAllAppsInstalled"));

REGISTER_BUILD_SETTING("share.text", "the text the share button sends: this app's store address");
REGISTER_BUILD_SETTING("share.subject", "the subject line of a share");

void SocialMedia_Sharing::onCreate() {
    const cb::BuildSettings& build = cb::BuildSettings::of(world());
    // Each text falls back separately: a value already set is kept, and only an empty one takes
    // its build setting.
    if (AppstoreLink.empty()) AppstoreLink = build.text("share.text");
    if (name.empty()) name = build.text("share.subject");
}

void SocialMedia_Sharing::ShareOnAllAppsInstalled() {
    // Started as it is, not through a chooser: the phone decides who takes it.
    cb::Intent intent;
    // Android matches an implicit intent to receiving apps by action and type, so both are set.
    intent.setAction(cb::Intent::kActionSend);
    intent.setType("text/plain");
    intent.putExtra(cb::Intent::kExtraSubject, name);
    intent.putExtra(cb::Intent::kExtraText, AppstoreLink);
    cb::PlatformServices::of(world()).currentActivity().startActivity(intent);
}
