// The share button's send intent and the reminder notification.
#include "ServicesWorld.h"

#include "engine/platform/DateTime.h"
#include "engine/platform/Intent.h"
#include "game/services/NotificationExample.h"
#include "game/services/SocialMedia_Sharing.h"

using servicestest::ServicesWorld;

namespace {

class Sharing : public ServicesWorld {};

TEST_F(Sharing, SendsTheStoreAddressAsPlainTextWithItsSubject) {
    std::vector<std::string> clipboard;
    platform().setMode(cb::PlatformMode::Desktop);
    // Records each text put on the clipboard. The comparison at the end wants exactly one entry,
    // so a second copy or one with the subject added would fail.
    platform().setClipboardHandler([&](const std::string& text) { clipboard.push_back(text); });
    auto& share = world().createObject("Share").addComponent<SocialMedia_Sharing>();
    EXPECT_EQ(share.AppstoreLink, "https://example.com/store/test") << "from the build settings";
    EXPECT_EQ(share.name, "Test Brawl");
    share.ShareOnAllAppsInstalled();
    ASSERT_EQ(count({"\"name\":\"share\",\"op\":\"startActivity\""}), 1);
    // The three pieces of text join into one, so action, type and extras must follow each other in
    // the log in this order.
    EXPECT_EQ(count({"\"action\":\"android.intent.action.SEND\",\"type\":\"text/plain\","
                     "\"extras\":{\"android.intent.extra.SUBJECT\":\"Test Brawl\","
                     "\"android.intent.extra.TEXT\":\"https://example.com/store/test\"}"}),
              1);
    EXPECT_EQ(count({"\"chooser\""}), 0) << "started directly, not through a chooser";
    EXPECT_EQ(clipboard, std::vector<std::string>{"https://example.com/store/test"});
}

TEST_F(Sharing, ASceneMaySetItsOwnLinkAndSubject) {
    // A dormant object does not wake its components yet. The link and subject can therefore be set
    // first, as a scene would set them, and activateTree then wakes the component, which must keep
    // them instead of taking the build settings.
    cb::GameObject& o = world().createDormant("Share");
    auto& share = o.addComponent<SocialMedia_Sharing>();
    share.AppstoreLink = "https://example.com/other";
    share.name = "Other";
    world().activateTree(o);
    share.ShareOnAllAppsInstalled();
    EXPECT_EQ(count({"\"android.intent.extra.SUBJECT\":\"Other\"", "\"android.intent.extra.TEXT\":\"https://example.com/other\""}), 1);
}

// Two presses two seconds apart leave two reminders waiting. Their ids differ, so the second does
// not take the place of the first, and no cancel is logged.
TEST_F(Sharing, TheReminderComesAfter16000SecondsAndASecondDoesNotCancelTheFirst) {
    auto& reminder = world().createObject("Reminder").addComponent<NotificationExample>();
    reminder.ScheduleNormal();
    runFor(2);
    reminder.ScheduleNormal();
    const auto& all = platform().notifications().scheduled();
    ASSERT_EQ(all.size(), 2u);
    for (const auto& n : all) {
        EXPECT_EQ(n.delaySeconds, 16000);
        EXPECT_EQ(n.title, "Come back and fight in Test Brawl");
        EXPECT_EQ(n.message, "Notification with app icon");
        EXPECT_EQ(n.iconColor, cb::Color(0, 0.6f, 1, 1));
        EXPECT_EQ(n.iconKind, "message");
    }
    EXPECT_NE(all[0].id, all[1].id);
    // 16000 seconds are 4 hours, 26 minutes and 40 seconds. The first reminder was set before the
    // clock moved from midnight, so it is due at 04:26:40. The second is not checked because it
    // was set later.
    EXPECT_EQ(cb::formatDateTime(all[0].due), "2026-01-01T04:26:40.0000000Z");
    EXPECT_EQ(count({"\"name\":\"notifications\",\"op\":\"send\"", "\"delay\":16000", "\"iconColor\":[0,0.6,1,1]",
                     "\"iconKind\":\"message\""}),
              2);
    EXPECT_EQ(count({"\"op\":\"cancel\""}), 0);
}

}  // namespace
