#pragma once
// Places a copy of an environment into its scene as the scene is created, at
// this object's position and rotation. The copy stands on its own (no parent)
// and stays for the rest of the scene.
#include "engine/core/Component.h"
#include "engine/core/Registry.h"

class EnvLoader : public cb::Component {
public:
    cb::TemplateRef Environment;

    void onCreate() override;
};
