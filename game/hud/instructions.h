#pragma once
// The briefing that opens each level: types its lines while the opponents and
// the controls wait, then lets play begin. It lasts 0.5 s plus 7 s a line,
// however long the lines are; a line is typed at one character per 0.05 s.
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
    std::vector<std::string> mainString;  // the spawner replaces them in free and mission modes
    cb::Ref<cb::Text> text;               // its parent object is the briefing box
    cb::Ref<cb::GameObject> gamescreen;
    cb::Ref<cb::GameObject> touchControlsUI;

    void onStart() override;
    cb::Routine displayInstructions();
    // Each line types in its own routine: one longer than its 7 s is still
    // typing when the next begins, and both write the text until it ends.
    cb::Routine traverse(std::string str);

private:
    std::vector<cb::Ref<EnemyAI>> enemies;  // the opponents present at the start
    std::vector<cb::Ref<AnimalAI>> animal;
};
