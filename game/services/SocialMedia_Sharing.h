#pragma once
// The share button: hands this app's store address to whichever installed app
// takes plain text, through the phone's send intent (desktop: the clipboard).
//
// AppstoreLink and name default to the build's share text and subject; a
// scene may set its own.
#include <string>

#include "engine/core/Component.h"

class SocialMedia_Sharing : public cb::Component {
public:
    std::string AppstoreLink;  // the text shared: the store page address
    std::string name;          // the subject line

    void onCreate() override;
    void ShareOnAllAppsInstalled();
};
