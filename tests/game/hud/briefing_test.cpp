// The briefing that opens a level: its typing, its length, and what it
// switches on when it ends.
#include "engine/nav/NavMeshAgent.h"
#include "engine/ui/Text.h"
#include "game/level/LevelTestScene.h"
#include "game/opponents/AnimalAI.h"
#include "game/opponents/EnemyAI.h"

using leveltest::LevelScene;

namespace {

// Every test calls begin() once per level and then moves the clock with at(), whose argument is an
// offset from `started`, not from the previous at(), so a test lists its times in rising order.
class Briefing : public LevelScene {
protected:
    double started = 0;

    // A null pointer keeps the level's own lines, while a pointer to an empty list gives a
    // briefing with none. The lines are swapped before the first frame so that the briefing opens
    // with them.
    void begin(int mode, const std::vector<std::string>* lines = nullptr) {
        start(mode);
        if (lines) briefing().mainString = *lines;
        frame();
        started = now();
    }
    void at(double secondsAfterStart) { runUntil(started + secondsAfterStart); }
    std::string shown() { return component<cb::Text>("Canvas/BriefingBox/BriefingText").text; }
    bool boxShown() { return active("Canvas/BriefingBox"); }
    bool playStarted() { return active("Canvas/gameplayUI") && active("Canvas/TouchControls"); }
    // Every opponent's behaviour and navigation agent are on.
    bool opponentsOn() {
        for (cb::GameObject* o : opponents()) {
            cb::Component* behaviour = o->getComponent<AnimalAI>();
            // Each opponent must carry one of the two behaviours and a navigation agent, as both
            // pointers are used unchecked.
            if (!behaviour) behaviour = o->getComponent<EnemyAI>();
            if (!behaviour->enabled() || !o->getComponent<cb::NavMeshAgent>()->enabled()) return false;
        }
        return true;
    }
    // Not the opposite of opponentsOn(): an opponent with just one of its two parts on makes this
    // true and leaves that one false.
    bool anyOpponentOn() {
        for (cb::GameObject* o : opponents()) {
            cb::Component* behaviour = o->getComponent<AnimalAI>();
            if (!behaviour) behaviour = o->getComponent<EnemyAI>();
            if (behaviour->enabled() || o->getComponent<cb::NavMeshAgent>()->enabled()) return true;
        }
        return false;
    }
};

TEST_F(Briefing, ItLastsHalfASecondPlusSevenSecondsALine) {
    const std::vector<std::string> none;
    struct Case {
        const char* name;
        int mode;
        const std::vector<std::string>* lines;  // nullptr: the level's own
        double length;
    };
    // The length is 0.5 + 7 × lines: three lines give 21.5 s, two give 14.5 s.
    const Case cases[] = {
        {"no lines", 2, &none, 0.5},
        {"the free map's three lines", 1, nullptr, 21.5},
        {"the story scene's two lines", 3, nullptr, 14.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store, so that nothing saved in one case reaches the next.
        store = cb::SettingsStore::inMemory();
        begin(c.mode, c.lines);
        at(c.length - 0.02);
        EXPECT_TRUE(boxShown());
        EXPECT_FALSE(active("Canvas/TouchControls")) << "the hero cannot be steered yet";
        EXPECT_FALSE(active("Canvas/gameplayUI"));
        EXPECT_FALSE(anyOpponentOn());
        at(c.length);
        EXPECT_FALSE(boxShown());
        EXPECT_TRUE(playStarted());
        EXPECT_TRUE(opponentsOn());
    }
}

TEST_F(Briefing, LinesAreTypedACharacterEveryTwentiethOfASecond) {
    // The free map: "Free roam.", "Daily tasks pay coins.", "Have fun."
    begin(1);
    at(0.48);
    EXPECT_EQ(shown(), "");
    at(0.5);
    EXPECT_EQ(shown(), "F");
    at(0.55);
    EXPECT_EQ(shown(), "Fr");
    // Ten characters, the first at 0.5 s, so the tenth comes nine steps later, at 0.95 s.
    at(0.5 + 0.05 * 9);
    EXPECT_EQ(shown(), "Free roam.");
    at(7.48);
    EXPECT_EQ(shown(), "Free roam.") << "a typed line stays until the next begins";
    at(7.5);
    EXPECT_EQ(shown(), "D");
    // The third line begins at 0.5 + 2 × 7 = 14.5 s, and its fourth character needs three more
    // steps.
    at(14.5 + 0.05 * 3);
    EXPECT_EQ(shown(), "Have");
}

TEST_F(Briefing, AnEmptyLineKeepsThePreviousOneForItsTime) {
    const std::vector<std::string> lines{"Hi.", "", "Caf\xC3\xA9!"};
    begin(2, &lines);
    // The empty line's turn began at 7.5 s.
    at(7.6);
    EXPECT_EQ(shown(), "Hi.");
    // A character beyond ASCII is typed as one, not byte by byte.
    at(14.5 + 0.05 * 3);
    // The last letter takes two bytes; typed byte by byte, the fourth step would show half of it.
    EXPECT_EQ(shown(), "Caf\xC3\xA9");
    at(21.5);
    EXPECT_TRUE(playStarted());
}

TEST_F(Briefing, OpponentsGoneByTheEndAreSkippedAndTheRestStart) {
    begin(2);
    at(5);
    cb::GameObject* gone = nullptr;
    for (cb::GameObject* o : opponents())
        if (leveltest::kindOf(o->name()) == "Fighter") gone = o;
    // Destroyed after the loop, so the list is not changed while it is being walked.
    world().destroy(*gone);
    at(14.5);
    EXPECT_EQ(opponentsNamed("Fighter"), 2);
    EXPECT_TRUE(opponentsOn());
    EXPECT_TRUE(playStarted());
    // The message is built only when the check fails, so front() is not reached on an empty list.
    EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(Briefing, MissionAndStoryLevelsBringTheirOwnLines) {
    begin(2);
    EXPECT_EQ(briefing().mainString, (std::vector<std::string>{"Mission one.", "Clear the street."}));
    store = cb::SettingsStore::inMemory();
    begin(3);
    EXPECT_EQ(briefing().mainString, (std::vector<std::string>{"Story one.", "Find the monster."}));
}

}  // namespace
