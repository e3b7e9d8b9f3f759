// The build settings file: what the content check says about a broken one,
// and that the game refuses to start on it without touching saved progress.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/Options.h"
#include "engine/core/BuildSettings.h"
#include "engine/data/SceneFiles.h"

namespace fs = std::filesystem;

namespace {

// The name the messages use for the file. It stays the same although these tests write the file
// into a temporary folder, so it is compared as it stands and not built from dir.
const char* kFile = "content/settings/build.json";

// Reads in binary so that the bytes, line ends included, come back unchanged. A file that cannot
// be opened gives an empty text and no error.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The broken versions are made from the real settings file, so each test changes one thing in an
// otherwise complete file.
std::string shipped() { return readAll(fs::path(CITYBRAWL_SOURCE_DIR) / "content/settings/build.json"); }

// Changes the first match only. If the text is not found, ASSERT records a failure and leaves this
// helper, not the calling test, which goes on with the unchanged text. Such a failure usually
// means that the shipped file was edited and the table here was not.
void replace(std::string& text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Gives each test an empty content folder of its own. The process id in the name keeps test
// processes that run at the same time apart, and clearing the folder first removes what an
// interrupted run may have left.
class BuildSettingsFile : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("cb-build-settings-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "settings");
    }
    void TearDown() override { fs::remove_all(dir); }
    // The stream is a temporary, so the file is flushed and closed at the end of the statement and
    // check() can read it at once. An earlier file is replaced.
    void write(const std::string& text) { std::ofstream(dir / "settings/build.json", std::ios::binary) << text; }
    cb::BuildSettingsCheck check() { return cb::JsonSceneSource(dir.string()).checkBuildSettings(); }
};

TEST_F(BuildSettingsFile, TheShippedFileHasEveryKeyTheGameReadsAndNoOther) {
    write(shipped());
    auto found = check();
    // Reports each problem as its own failure, so one run lists them all instead of a bare count.
    for (auto& e : found.errors) ADD_FAILURE() << e.text();
    for (auto& e : found.unknown) ADD_FAILURE() << e.text();
    // Every build setting read somewhere in the game is declared.
    std::vector<std::string> keys;
    for (auto& d : cb::BuildSettings::declared()) keys.push_back(d.key);
    // The comparison includes the order, which is alphabetical by full key. A new build setting
    // needs an entry here and a value in the shipped file.
    EXPECT_EQ(keys, (std::vector<std::string>{"ads.bannerId", "ads.interstitialId", "ads.rewardedVideoId",
                                              "ads.thirdNetworkId", "ads.videoServiceGameId", "leaderboard.id",
                                              "notification.message", "notification.title", "share.subject",
                                              "share.text", "store.moreApps", "store.rateUs"}));
}

struct Broken {
    const char* name;
    // Must appear in the shipped file character for character, spaces and quotes included, because
    // replace() looks for plain text and knows nothing of JSON.
    const char* from;
    const char* to;
    const char* message;  // the one error, after the file name
};

TEST_F(BuildSettingsFile, AMissingMistypedOrEmptyEntryNamesTheFileAndTheKey) {
    // Each row is one edit and must give one error. The "missing" row takes out the whole line
    // with its comma and line end, so what is left is still valid JSON. A group where a text
    // belongs counts as missing, not as a wrong type: {} only opens a deeper level, and no text is
    // found under "share.text". A list, in contrast, is reported as a list.
    const Broken cases[] = {
        {"missing", "  \"rateUs\": \"market://details?id=com.citybrawl.game\",\n", "",
         "\"store.rateUs\" is missing: this app's store page, opened to rate it"},
        {"a number", "\"id\": \"citybrawl.leaderboard.coins\"", "\"id\": 42", "\"leaderboard.id\" holds a number; a text is expected"},
        {"a flag", "\"subject\": \"City Brawl\"", "\"subject\": true", "\"share.subject\" holds a flag; a text is expected"},
        {"null", "\"bannerId\": \"citybrawl-banner\"", "\"bannerId\": null", "\"ads.bannerId\" holds null; a text is expected"},
        {"a list", "\"message\": \"Notification with app icon\"", "\"message\": [\"Notification\"]",
         "\"notification.message\" holds a list; a text is expected"},
        {"a group for a text", "\"text\": \"https://play.google.com/store/apps/details?id=com.citybrawl.game\"",
         "\"text\": {}", "\"share.text\" is missing: the text the share button sends: this app's store address"},
        {"empty", "\"thirdNetworkId\": \"citybrawl-third-network\"", "\"thirdNetworkId\": \"\"", "\"ads.thirdNetworkId\" is empty"},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = shipped();
        replace(text, c.from, c.to);
        write(text);
        auto found = check();
        ASSERT_EQ(found.errors.size(), 1u);
        EXPECT_EQ(found.errors[0].file, kFile);
        EXPECT_EQ(found.errors[0].message, c.message);
        // A key with a bad value is still a known key, so it must not be reported a second time as
        // unknown.
        EXPECT_TRUE(found.unknown.empty());
    }
}

TEST_F(BuildSettingsFile, UnknownKeysAreReportedWithTheKeyMeant) {
    std::string text = shipped();
    // One misspelt key gives two reports: "ads.bannerID" is unknown and "ads.bannerId" is missing.
    // The made-up "extra.colour" resembles no real key, so it is reported without a suggestion and
    // causes no error.
    replace(text, "\"bannerId\"", "\"bannerID\"");
    replace(text, " \"leaderboard\": {", " \"extra\": {\"colour\": \"red\"},\n \"leaderboard\": {");
    write(text);
    auto found = check();
    ASSERT_EQ(found.unknown.size(), 2u);
    EXPECT_EQ(found.unknown[0].text(),
              std::string(kFile) + ": \"ads.bannerID\" is not a setting the game reads (did you mean \"ads.bannerId\"?)");
    EXPECT_EQ(found.unknown[1].text(), std::string(kFile) + ": \"extra.colour\" is not a setting the game reads");
    ASSERT_EQ(found.errors.size(), 1u) << "and the key meant is missing";
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The description after "is missing" is left open.
    EXPECT_EQ(found.errors[0].message.rfind("\"ads.bannerId\" is missing", 0), 0u);
}

TEST_F(BuildSettingsFile, ABadOrAbsentFileIsNamed) {
    struct Case {
        const char* name;
        const char* text;  // null: no file
        const char* start;
    } cases[] = {
        {"absent", nullptr, "the build settings are missing"},
        {"not JSON", "{\n \"ads\": {\n  \"bannerId\": \"x\",,\n }\n}\n", "not valid JSON: "},
        {"not a group", "[1, 2]", "the file must hold one group of settings ({...}), not a list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file of the row before, so a row with a null text has no file wherever it
        // stands in the table.
        fs::remove(dir / "settings/build.json");
        if (c.text) write(c.text);
        auto found = check();
        ASSERT_EQ(found.errors.size(), 1u);
        EXPECT_EQ(found.errors[0].file, kFile);
        EXPECT_EQ(found.errors[0].message.rfind(c.start, 0), 0u) << found.errors[0].message;
    }
    // The parser's own words say where.
    write(cases[1].text);
    EXPECT_NE(check().errors[0].message.find("line 3"), std::string::npos) << check().errors[0].message;
}

TEST_F(BuildSettingsFile, TheContentCheckReportsThemWithEverythingElse) {
    std::string text = shipped();
    replace(text, "\"id\": \"citybrawl.leaderboard.coins\"", "\"id\": 7");
    write(text);
    auto errors = cb::JsonSceneSource(dir.string()).checkAll();
    // Searches the list instead of counting it, because the check covers all content and this
    // folder holds nothing but the settings file, so other errors may stand beside this one.
    bool named = false;
    for (auto& e : errors) named = named || e.text() == std::string(kFile) + ": \"leaderboard.id\" holds a number; a text is expected";
    EXPECT_TRUE(named);
}

TEST_F(BuildSettingsFile, TheGameRefusesToStartOnThemAndLeavesTheSavedProgressAlone) {
    // Gives the game real scenes to start with, so the broken banner id is what stops it and not
    // an absent scene.
    fs::copy(fs::path(CITYBRAWL_SOURCE_DIR) / "tests/flows/fixtures/scenes", dir / "scenes");
    std::string text = shipped();
    replace(text, "\"bannerId\": \"citybrawl-banner\"", "\"bannerId\": 1");
    write(text);
    fs::create_directories(dir / "data");
    // Stands in for a player's saved files. It is read back at the end to show that the refused
    // start changed nothing in it.
    std::ofstream(dir / "data/keep.txt") << "saved";
    cb::app::Options o;
    std::string error;
    ASSERT_TRUE(cb::app::parseOptions({"--headless", "--content", dir.string(), "--data-dir", (dir / "data").string(),
                                       "--scene", "Ticker"},
                                      o, error))
        << error;
    testing::internal::CaptureStderr();
    int code = 0;
    {
        // The inner block destroys the game before stderr is collected and the folder is examined,
        // so what its shutdown prints or writes is covered as well.
        cb::app::Game game(o);
        code = game.setUp("");
    }
    std::string said = testing::internal::GetCapturedStderr();
    // setUp hands back the exit code, and 2 is the one for a refused start here. It was set to 0
    // before, so a start that went through would be noticed.
    EXPECT_EQ(code, 2);
    EXPECT_NE(said.find("content/settings/build.json: \"ads.bannerId\" holds a number; a text is expected"),
              std::string::npos)
        << said;
    EXPECT_FALSE(fs::exists(cb::settingsFilePath(dir / "data"))) << "the store was not opened";
    EXPECT_EQ(readAll(dir / "data/keep.txt"), "saved");
}

}  // namespace
