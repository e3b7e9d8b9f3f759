/*
 * Checks the game's run-time state, which is held in static fields, through its two ways of
 * changing it: setField, which takes a name and a text, and reset. snapshot() turns the fields
 * into a map of texts, so a test can compare the whole state at once and see side effects on
 * fields it did not touch. Static fields outlive a test, so the fixture resets them before and
 * after each one. A new field has to be added to snapshot(), to the launch table and to the table
 * of changed values, or these tests do not cover it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "game/state/Constants.h"

namespace {

// Reads every field as text so that tables can compare whole states.
std::map<std::string, std::string> snapshot() {
    // Flags are written as words, so a flag set with "1" reads back as "true".
    auto b = [](bool v) { return std::string(v ? "true" : "false"); };
    return {
        {"selectedLevel", std::to_string(Constants::selectedLevel)},
        {"selectedMission", std::to_string(Constants::selectedMission)},
        {"selectedCharacter", std::to_string(Constants::selectedCharacter)},
        {"totalEnemies", std::to_string(Constants::totalEnemies)},
        {"enemiesKilled", std::to_string(Constants::enemiesKilled)},
        {"isEscapeLevel", b(Constants::isEscapeLevel)},
        {"levelComplete", b(Constants::levelComplete)},
        {"roll", b(Constants::roll)},
        {"onceroll", b(Constants::onceroll)},
        {"dailytaskcounter", std::to_string(Constants::dailytaskcounter)},
        {"currentcharchter", std::to_string(Constants::currentcharchter)},
    };
}

// Not simply zeros: level and mission start at 1 and levelComplete starts as true. A reset that
// cleared everything to zero would fail against this table.
const std::map<std::string, std::string> kLaunchState = {
    {"selectedLevel", "1"},     {"selectedMission", "1"},   {"selectedCharacter", "0"},
    {"totalEnemies", "0"},      {"enemiesKilled", "0"},     {"isEscapeLevel", "false"},
    {"levelComplete", "true"},  {"roll", "false"},          {"onceroll", "false"},
    {"dailytaskcounter", "0"},  {"currentcharchter", "0"},
};

class ConstantsTest : public ::testing::Test {
protected:
    void SetUp() override { Constants::reset(); }
    void TearDown() override { Constants::reset(); }
};

TEST_F(ConstantsTest, StartsInTheLaunchState) { EXPECT_EQ(snapshot(), kLaunchState); }

TEST_F(ConstantsTest, ResetUndoesEveryField) {
    // Set every field away from its launch value, then reset.
    const std::map<std::string, std::string> changed = {
        {"selectedLevel", "7"},     {"selectedMission", "3"},  {"selectedCharacter", "2"},
        {"totalEnemies", "12"},     {"enemiesKilled", "5"},    {"isEscapeLevel", "true"},
        {"levelComplete", "false"}, {"roll", "true"},          {"onceroll", "true"},
        {"dailytaskcounter", "4"},  {"currentcharchter", "3"},
    };
    // Sets the fields by name from the same table that is compared afterwards, so the texts must
    // be written the way snapshot() writes them.
    for (const auto& [name, value] : changed) {
        std::string error;
        ASSERT_TRUE(Constants::setField(name, value, error)) << error;
    }
    // Makes sure that each value really arrived. Otherwise a field that had kept its launch value
    // would pass the reset check below without being reset.
    ASSERT_EQ(snapshot(), changed);
    Constants::reset();
    EXPECT_EQ(snapshot(), kLaunchState);
}

TEST_F(ConstantsTest, SetFieldAcceptsWholeNumbersAndFlags) {
    struct Case {
        const char* name;
        const char* text;
        const char* reads;
    };
    // Covers both ends of a 32-bit int and the two spellings of a flag: the words true and false,
    // and the digits 1 and 0, which read back as words.
    const Case cases[] = {
        {"selectedLevel", "20", "20"},
        {"totalEnemies", "-1", "-1"},  // nothing is range-checked
        {"selectedCharacter", "2147483647", "2147483647"},
        {"enemiesKilled", "-2147483648", "-2147483648"},
        {"roll", "true", "true"},
        {"levelComplete", "false", "false"},
        {"isEscapeLevel", "1", "true"},
        {"levelComplete", "0", "false"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(Constants::setField(c.name, c.text, error)) << c.name << "=" << c.text << ": " << error;
        EXPECT_EQ(snapshot().at(c.name), c.reads) << c.name << "=" << c.text;
    }
}

TEST_F(ConstantsTest, SetFieldRefusesBadInputNamingItAndChangesNothing) {
    struct Case {
        const char* name;
        const char* text;
        const char* blamed;  // what the message must quote
    };
    // A number must fill the whole text: "12abc", " 3", "3 " and "3.0" are refused instead of
    // being read up to the first odd character, and so are a plus sign and hex. 2147483648 is one
    // more than an int can hold. For flags the case counts, and a digit other than 0 or 1 is
    // refused.
    const Case cases[] = {
        {"selectedLevel", "abc", "\"abc\""},
        {"selectedLevel", "12abc", "\"12abc\""},
        {"selectedLevel", "", "\"\""},
        {"selectedLevel", " 3", "\" 3\""},
        {"selectedLevel", "3 ", "\"3 \""},
        {"selectedLevel", "+3", "\"+3\""},
        {"selectedLevel", "3.0", "\"3.0\""},
        {"selectedLevel", "2147483648", "\"2147483648\""},
        {"selectedLevel", "0x10", "\"0x10\""},
        {"roll", "yes", "\"yes\""},
        {"roll", "TRUE", "\"TRUE\""},
        {"roll", "2", "\"2\""},
        {"roll", "", "\"\""},
        {"nosuchfield", "1", "\"nosuchfield\""},
        {"SelectedLevel", "1", "\"SelectedLevel\""},  // names are matched exactly
        {"", "1", "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.text);
        std::string error;
        EXPECT_FALSE(Constants::setField(c.name, c.text, error));
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
        // The expected text includes the quotes, so an empty value or an empty name has to show up
        // in the message as a visible pair of quotes.
        EXPECT_NE(error.find(c.blamed), std::string::npos) << error;
        // Nothing is reset between the rows. Since each one is refused, the state must still be
        // the launch state after the last, and a change that slipped through would show at its own
        // row.
        EXPECT_EQ(snapshot(), kLaunchState);
    }
}

TEST_F(ConstantsTest, UnknownFieldErrorListsTheKnownOnes) {
    std::string error;
    // The ordinary spelling is not a field; the real name is spelt differently. The message can
    // contain the real name only by listing it, not by repeating what was passed in.
    ASSERT_FALSE(Constants::setField("currentcharacter", "1", error));
    EXPECT_NE(error.find("currentcharchter"), std::string::npos) << error;
}

}  // namespace
