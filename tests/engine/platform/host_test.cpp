// The hosts: opening addresses, sharing, notifications, quitting, and how
// provider answers are delivered.
#include "PlatformTestSupport.h"

#include <sys/wait.h>

using namespace cb;
using cb::test::PlatformFixture;

TEST(Addresses, OnlyPlainWebAndStoreAddressesAreOpenable) {
    const std::pair<const char*, const char*> refused[] = {
        {"", "empty"},
        {"file:///etc/passwd", "scheme \"file\""},
        {"javascript:alert(1)", "scheme \"javascript\""},
        {"ftp://example.com/", "scheme \"ftp\""},
        {"play.google.com/store", "no scheme"},
        {"-https://example.com", "scheme \"-https\""},
        {"https:example.com", "\"//\" must follow"},
        {"https://", "no host"},
        {"https:///etc/passwd", "no host"},
        {"https://example.com/a b", "character 22 is a space"},
        {"https://example.com/\n", "control character"},
        {"https://example.com/\xc3\xa9", "not plain ASCII"},
        {"https://example.com/;reboot", "character 21 (';')"},
        {"https://example.com/$(reboot)", "('$')"},
        {"https://example.com/`id`", "('`')"},
        {"https://example.com/a|b", "('|')"},
        {"https://example.com/?a=1&b=2", "('&')"},
        {"https://example.com/>out", "('>')"},
        {"https://example.com/'x'", "(''')"},
        {"https://example.com/\\x", "('\\')"},
    };
    for (auto [address, why] : refused) {
        std::string reason;
        EXPECT_FALSE(isOpenableAddress(address, &reason)) << address;
        // Only a fragment is compared, so the wording around it may change without touching the
        // table.
        EXPECT_NE(reason.find(why), std::string::npos) << address << ": " << reason;
    }
    // These mark the edge of the rule: a host without a path, a store address whose host is just a
    // word, percent escapes, a fragment, and a scheme in capitals, since schemes ignore case.
    const char* accepted[] = {
        "https://play.google.com/store/apps/details?id=com.example.citybrawl",
        "http://example.com",
        "market://details?id=com.example.citybrawl",
        "market://search?q=pub:Example%20Games",
        "HTTPS://EXAMPLE.COM/path#part",
    };
    for (const char* address : accepted) {
        std::string reason;
        EXPECT_TRUE(isOpenableAddress(address, &reason)) << address << ": " << reason;
    }
}

TEST(Addresses, DesktopHandsTheAddressToXdgOpenAsOneArgument) {
    PlatformFixture f;
    auto& p = f.platform();
    p.setMode(PlatformMode::Desktop);
    std::vector<std::vector<std::string>> launched;
    // The replaced launcher only records what it is given, so no program starts. It holds launched
    // by reference and stays in use until the second setLauncher call below.
    p.setLauncher([&](const std::vector<std::string>& argv, std::string&) {
        launched.push_back(argv);
        return true;
    });
    const std::string store = "market://details?id=com.example.citybrawl";
    EXPECT_TRUE(p.openAddress(store));
    EXPECT_FALSE(p.openAddress("file:///etc/passwd"));
    EXPECT_FALSE(p.openAddress("https://example.com/;rm -rf ~"));
    ASSERT_EQ(launched.size(), 1u) << "refused addresses never reach a program";
    // The address is one whole element of the argument list, so nothing splits it or interprets
    // its characters on the way to xdg-open.
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", store}));
    EXPECT_EQ(f.warnings().size(), 2u);
    // A refusal is both warned about and logged as a service line with opened set to false, so
    // each of the two refused calls appears in both places.
    auto refusals = f.service({"\"name\":\"url\"", "\"opened\":false", "\"refused\""});
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_NE(refusals[0].find("\"address\":\"file:///etc/passwd\""), std::string::npos) << refusals[0];

    // When the launcher fails, its error text has to reach the warning and openAddress has to
    // return false.
    p.setLauncher([](const std::vector<std::string>&, std::string& error) {
        error = "no browser";
        return false;
    });
    EXPECT_FALSE(p.openAddress(store));
    EXPECT_NE(f.warnings().back().find("no browser"), std::string::npos);
}

// The mode is left as the fixture sets it. Without a desktop the call still returns true and logs
// opened as true, so a caller sees the same result as after a real launch.
TEST(Addresses, HeadlessOnlyLogsTheAddress) {
    PlatformFixture f;
    bool launched = false;
    // The assignment is also the return value, so a launcher called by mistake would report
    // success and still be noticed through the flag.
    f.platform().setLauncher([&](const std::vector<std::string>&, std::string&) { return launched = true; });
    EXPECT_TRUE(f.platform().openAddress("https://example.com/apps"));
    EXPECT_FALSE(launched);
    EXPECT_EQ(f.service({R"("name":"url","op":"open","address":"https://example.com/apps","opened":true)"}).size(), 1u);
}

TEST(Addresses, LaunchingStartsAProgramWithoutAShellAndReapsIt) {
    std::string error;
    int pid = 0;
    ASSERT_TRUE(launchDetached({"true"}, error, &pid)) << error;
    std::vector<int> running{pid};
    // reapLaunched returns the processes that are still running. Polling every 10 ms up to 200
    // times gives the program about two seconds to end, and the loop stops as soon as the list is
    // empty.
    for (int i = 0; i < 200 && !running.empty(); ++i) {
        running = reapLaunched(running);
        if (!running.empty()) usleep(10'000);
    }
    EXPECT_TRUE(running.empty());
    // With WNOHANG, 0 would mean the child is still running, and its pid that it was left as a
    // zombie until this call. -1 means there is no such child any more.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "already reaped";

    // A shell would run this; posix_spawn looks for a program of that name.
    EXPECT_FALSE(launchDetached({"true; false"}, error));
    EXPECT_NE(error.find("cannot start true; false"), std::string::npos) << error;
    // An empty argument list names no program, so it has to fail before anything is started.
    EXPECT_FALSE(launchDetached({}, error));
}

TEST(Sharing, ASentTextGoesToTheDesktopClipboardOnly) {
    // Each mode gets a fresh fixture, so neither the clipboard list nor the log carries over from
    // the other run.
    for (PlatformMode mode : {PlatformMode::Headless, PlatformMode::Desktop}) {
        SCOPED_TRACE(mode == PlatformMode::Desktop ? "desktop" : "headless");
        PlatformFixture f;
        f.platform().setMode(mode);
        std::vector<std::string> clipboard;
        f.platform().setClipboardHandler([&](const std::string& t) { clipboard.push_back(t); });
        Intent intent;
        intent.setAction(Intent::kActionSend);
        intent.setType("text/plain");
        intent.putExtra(Intent::kExtraSubject, "City Brawl");
        intent.putExtra(Intent::kExtraText, "https://example.com/citybrawl");
        f.platform().currentActivity().startActivity(intent);
        // Only the text is copied; the subject appears in the log line alone.
        EXPECT_EQ(clipboard, mode == PlatformMode::Desktop ? std::vector<std::string>{"https://example.com/citybrawl"}
                                                            : std::vector<std::string>{});
        // No filter is given, so this also shows that the share writes exactly one service line,
        // the same in both modes. Frame and times are 0 because no frame has run.
        EXPECT_EQ(f.service({}), std::vector<std::string>{
            R"({"frame":0,"t":0,"rt":0,"type":"service","name":"share","op":"startActivity",)"
            R"("action":"android.intent.action.SEND","type":"text/plain","extras":{)"
            R"("android.intent.extra.SUBJECT":"City Brawl","android.intent.extra.TEXT":"https://example.com/citybrawl"}})"});
        EXPECT_TRUE(f.warnings().empty());
    }
}

TEST(Sharing, AnIntentNoAppTakesOnlyWarns) {
    PlatformFixture f;
    // Desktop mode could copy the text, as the test above shows. So it is the action, not the
    // mode, that keeps the clipboard untouched here.
    f.platform().setMode(PlatformMode::Desktop);
    int copied = 0;
    f.platform().setClipboardHandler([&](const std::string&) { ++copied; });
    Intent view;
    view.setAction("android.intent.action.VIEW");
    view.putExtra(Intent::kExtraText, "x");
    view.putExtra(Intent::kExtraText, "y");  // replaces
    EXPECT_EQ(view.extras().size(), 1u);
    EXPECT_EQ(view.extra(Intent::kExtraText), "y");
    f.platform().currentActivity().startActivity(view, "Share via");
    EXPECT_EQ(copied, 0);
    ASSERT_EQ(f.warnings().size(), 1u);
    EXPECT_NE(f.warnings()[0].find("android.intent.action.VIEW"), std::string::npos);
    // An intent that is not handled is still logged, together with its chooser title.
    EXPECT_EQ(f.service({"\"chooser\":\"Share via\""}).size(), 1u);
}

TEST(Notifications, SendGivesIdsAndCancelRemoves) {
    PlatformFixture f;
    // The start is fixed so that due times can be compared as text: 16000 s is 4 h 26 min 40 s,
    // which makes 10:00:00 into 14:26:40.
    f.store.setString("dev.clock.start", "2026-12-23T10:00:00Z");
    Notifications& n = f.platform().notifications();
    const Color blue{0, 0.6f, 1, 1};
    EXPECT_EQ(n.send(16000, "Come back and fight!", "Notification with app icon", blue, "message"), 1);
    EXPECT_EQ(n.send(-5, "now", "m", blue, "message"), 2);
    ASSERT_EQ(n.scheduled().size(), 2u);
    EXPECT_EQ(formatDateTime(n.scheduled()[0].due), "2026-12-23T14:26:40.0000000Z");
    EXPECT_EQ(n.scheduled()[1].delaySeconds, 0) << "a negative delay counts as none";
    EXPECT_TRUE(n.cancel(1));
    EXPECT_FALSE(n.cancel(1));
    ASSERT_EQ(n.scheduled().size(), 1u);
    // Ids are not positions: after the first entry is gone, id 2 sits at index 0.
    EXPECT_EQ(n.scheduled()[0].id, 2);
    auto lines = f.service({"\"name\":\"notifications\""});
    // Two sends and two cancels make four lines; the cancel that found nothing is logged too.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              R"({"frame":0,"t":0,"rt":0,"type":"service","name":"notifications","op":"send","id":1,"delay":16000,)"
              R"("title":"Come back and fight!","message":"Notification with app icon","iconColor":[0,0.6,1,1],)"
              R"("iconKind":"message","due":"2026-12-23T14:26:40.0000000Z"})");
    EXPECT_NE(lines[3].find(R"("op":"cancel","id":1,"found":false)"), std::string::npos) << lines[3];
}

TEST(App, QuitCallsTheAppsHookAndTheEditorIsNeverThere) {
    PlatformFixture f;
    f.platform().quit();  // no hook yet: only logged
    int quits = 0;
    f.platform().setQuitHandler([&] { ++quits; });
    f.platform().quit();
    EXPECT_EQ(quits, 1);
    // Both calls are logged, while the hook counts only the one made after it was set.
    EXPECT_EQ(f.service({R"("name":"app","op":"quit")"}).size(), 2u);
    EXPECT_FALSE(f.platform().isDevelopmentEditor());
}

TEST(Answers, AThrowingAnswerIsLoggedAndTheOthersStillCome) {
    PlatformFixture f;
    auto& p = f.platform();
    std::vector<std::string> order;
    // 0.1 s is six frames, so this answer comes after the others although it was asked for first:
    // the due time decides before the order of asking.
    p.later(0.1, "second", [&] { order.push_back("second"); });
    p.later(0, "thrower", [&] {
        // The entry is written before the throw, so the list shows that the answer really ran.
        order.push_back("thrower");
        throw MissingReference("missing reference to an object");
    });
    p.later(0, "asks again", [&] {
        order.push_back("first");
        // An answer requested while answers are being delivered waits for the next frame, even
        // with no delay. So an answer that keeps asking again cannot hold up a frame for ever.
        p.later(0, "next", [&] { order.push_back("next frame"); });
    });
    f.frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"thrower", "first"}));
    f.frames(6);
    EXPECT_EQ(order, (std::vector<std::string>{"thrower", "first", "next frame", "second"}));
    bool logged = false;
    // The label given to later() becomes part of the error text, which tells the reader of the log
    // whose answer failed.
    for (const auto& [level, text] : f.world->log().recent())
        logged |= level == LogLevel::Error && text == "platform, thrower: missing reference to an object";
    EXPECT_TRUE(logged);
    // The answer that threw is gone as well; it is not kept for another try.
    EXPECT_EQ(p.pendingAnswers(), 0u);
}
