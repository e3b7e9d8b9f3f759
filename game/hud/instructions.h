#pragma once
// The briefing that opens each level: types its lines while the opponents and
// the controls wait, then lets play begin.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace cb {
class Text;
}
class EnemyAI;
class AnimalAI;

class instructions : public cb::Component {
public:
    std::vector<std::string> mainString;
    cb::Ref<cb::Text> text;
    cb::Ref<cb::GameObject> gamescreen;
    cb::Ref<cb::GameObject> touchControlsUI;

    void onStart() override;
    cb::Routine displayInstructions();
    cb::Routine traverse(std::string str);

private:
    std::vector<cb::Ref<EnemyAI>> enemies;
    std::vector<cb::Ref<AnimalAI>> animal;
};
