/*
 * Connects the game to its host: delayed answers, the clock, opening addresses, notifications and
 * sharing. Work that must answer later enters one queue through later(), and update() runs the
 * entries that are due and collects ended child processes. Notifications and Activity work through
 * a reference to these services and log their requests with record() and write(). The mode decides
 * how far a request goes: on the desktop an address is launched and a shared text copied, while in
 * other modes both stop at the event record.
 */
#include "engine/platform/PlatformServices.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/platform/RewardTimer.h"
#include "engine/platform/StandIns.h"

// POSIX leaves this declaration to the program; posix_spawnp below passes it on so the child
// inherits the game's environment.
extern char** environ;

namespace cb {

namespace {
constexpr const char* kHeadlessClockStart = "2026-01-01T00:00:00.0000000Z";
// Seconds of slack when comparing due times, so that floating-point rounding doesn't hold an
// answer back for another frame.
constexpr double kTimeEpsilon = 1e-6;

std::string colorJson(Color c) {
    return "[" + JsonLine::number(c.r) + "," + JsonLine::number(c.g) + "," + JsonLine::number(c.b) + "," +
           JsonLine::number(c.a) + "]";
}
}  // namespace

PlatformServices::PlatformServices(World& world)
    : world_(world),
      ads_(makeStandInMobileAds(*this)),
      videoAds_(makeStandInVideoAds(*this)),
      leaderboard_(makeStandInLeaderboard(*this)) {}

PlatformServices::~PlatformServices() {
    // Answers hold callbacks into the providers: drop them first.
    queue_.clear();
}

void PlatformServices::setMobileAds(std::unique_ptr<MobileAds> ads) { ads_ = std::move(ads); }
void PlatformServices::setVideoAds(std::unique_ptr<VideoAds> ads) { videoAds_ = std::move(ads); }
void PlatformServices::setLeaderboard(std::unique_ptr<Leaderboard> board) { leaderboard_ = std::move(board); }

// --- answers ------------------------------------------------------------------------

void PlatformServices::later(double realSeconds, std::string what, std::function<void()> fn, Ref<GameObject> owner) {
    // A NaN or infinite wait would never compare as due, or would break the sort, so it becomes 0.
    // Even then the frame number stored below keeps the answer out of the current frame.
    if (!std::isfinite(realSeconds) || realSeconds < 0) realSeconds = 0;
    // The last value notes whether an owner was given, so update() can tell an owner that has gone
    // from an answer that had none.
    queue_.push_back({realTime() + realSeconds, world_.time().frameCount(), std::move(what), std::move(fn), owner,
                      owner.world() != nullptr});
}

void PlatformServices::update(double) {
    // Comes before the empty-queue return, so ended programs are collected even when no answers
    // are waiting.
    if (!children_.empty()) reapChildren();
    if (queue_.empty()) return;
    const double now = realTime();
    const auto frame = world_.time().frameCount();
    // Due entries are moved out of the queue before any of them runs, because a callback may call
    // later() and grow the queue, which would invalidate a loop over it.
    std::vector<Pending> due;
    std::erase_if(queue_, [&](Pending& p) {
        // Both conditions must hold: an answer queued in frame 10 with no wait runs in frame 11 at
        // the earliest, and one with a wait also needs its time to have come.
        if (p.frame >= frame || now + kTimeEpsilon < p.due) return false;
        due.push_back(std::move(p));
        return true;
    });
    // Runs answers in order of due time, not of queueing; the stable sort keeps queue order for
    // equal times.
    std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) { return a.due < b.due; });
    // What these answers ask for in turn waits for a later frame.
    for (auto& p : due) {
        // Checked just before the call, so an owner destroyed by an earlier answer in this same
        // pass is noticed too.
        if (p.owned && !p.owner) continue;
        // An exception is logged under the answer's name and the remaining answers still run; they
        // have already left the queue and would otherwise be lost.
        try {
            p.fn();
        } catch (const std::exception& e) {
            world_.log().error("platform, " + p.what + ": " + e.what());
        }
    }
}

JsonLine PlatformServices::record(std::string_view name, std::string_view op) const {
    return world_.events().begin("service").add("name", name).add("op", op);
}

void PlatformServices::write(const JsonLine& line) const { world_.events().write(line); }

// --- the host ---------------------------------------------------------------------------

DateTime PlatformServices::now() const {
    // A clock that has been set wins in every mode, then the desktop uses the system clock.
    // Otherwise time starts at a fixed date and advances with realTime(): 90 seconds in, the
    // default start reads 00:01:30.
    if (clock_) return clock_();
    if (mode_ == PlatformMode::Desktop) return systemNow();
    // The start is read once and kept, so a later change to the setting has no effect and a bad
    // value is warned about once.
    if (!headlessStart_) {
        const std::string text = DevSettings(*this).text("dev.clock.start", kHeadlessClockStart);
        std::string error;
        headlessStart_ = parseDateTime(text, &error);
        if (!headlessStart_) {
            world_.log().warning("setting \"dev.clock.start\" holds " + JsonLine::quote(text) +
                                 ", which is not a date-time (" + error + "); " + kHeadlessClockStart + " is used");
            headlessStart_ = parseDateTime(kHeadlessClockStart);
        }
    }
    return addSeconds(*headlessStart_, realTime());
}

bool PlatformServices::openAddress(const std::string& address) {
    std::string reason;
    // The check precedes the mode and the launcher, so a refused address is refused alike in
    // headless runs and on the desktop.
    if (!isOpenableAddress(address, &reason)) {
        write(record("url", "open").add("address", address).add("opened", false).add("refused", reason));
        world_.log().warning("refused to open the address " + JsonLine::quote(address) + ": " + reason);
        return false;
    }
    if (mode_ != PlatformMode::Desktop) {
        write(record("url", "open").add("address", address).add("opened", true));
        return true;
    }
    std::string error;
    // The address is its own argument and no shell is started here to parse it.
    const std::vector<std::string> argv{"xdg-open", address};
    bool opened = false;
    if (launcher_) {
        opened = launcher_(argv, error);
    } else {
        int pid = 0;
        opened = launchDetached(argv, error, &pid);
        // The pid is kept so that update() can collect the program once it ends; a launcher_ that
        // was set reports no pid, so nothing is kept for it.
        if (opened) children_.push_back(pid);
    }
    write(record("url", "open").add("address", address).add("opened", opened));
    if (!opened) world_.log().warning("could not open the address " + JsonLine::quote(address) + ": " + error);
    return opened;
}

void PlatformServices::quit() {
    // Recorded first, since the quit handler may end the run.
    write(record("app", "quit"));
    if (quit_) quit_();
}

void PlatformServices::copyToClipboard(const std::string& text) {
    if (clipboard_) clipboard_(text);
    std::fprintf(stderr, "citybrawl: copied to the clipboard: %s\n", text.c_str());
}

void PlatformServices::reapChildren() { children_ = reapLaunched(std::move(children_)); }

// --- reward timers --------------------------------------------------------------------------

void PlatformServices::registerRewardTimer(RewardTimer& timer) {
    // Removing first avoids a duplicate and moves a timer registered again to the end, where
    // rewardTimer() looks first.
    unregisterRewardTimer(timer);
    timers_.push_back(timer.selfRef<RewardTimer>());
}

void PlatformServices::unregisterRewardTimer(RewardTimer& timer) {
    // Also sweeps out references whose timer is gone.
    std::erase_if(timers_, [&](const Ref<RewardTimer>& r) { return !r || r.rawUnchecked() == &timer; });
}

RewardTimer* PlatformServices::rewardTimer() const {
    // The newest living timer wins: with A then B registered the answer is B, and A again once B
    // leaves.
    for (auto it = timers_.rbegin(); it != timers_.rend(); ++it)
        if (RewardTimer* t = it->get()) return t;
    return nullptr;
}

// --- notifications -----------------------------------------------------------------------------

int Notifications::send(double delaySeconds, const std::string& title, const std::string& message, Color iconColor,
                        const std::string& iconKind) {
    if (!std::isfinite(delaySeconds) || delaySeconds < 0) delaySeconds = 0;
    // The id is raised before use and not lowered by cancel(), so a cancelled id isn't given out
    // again.
    ScheduledNotification n{++lastId_, delaySeconds, addSeconds(services_.now(), delaySeconds), title, message,
                            iconColor, iconKind};
    scheduled_.push_back(n);
    services_.write(services_.record("notifications", "send")
                        .add("id", n.id)
                        .add("delay", delaySeconds)
                        .add("title", title)
                        .add("message", message)
                        .addRaw("iconColor", colorJson(iconColor))
                        .add("iconKind", iconKind)
                        .add("due", formatDateTime(n.due)));
    if (services_.mode() == PlatformMode::Desktop)
        std::fprintf(stderr, "citybrawl: notification %d at %s: %s | %s\n", n.id, formatDateTime(n.due).c_str(),
                     title.c_str(), message.c_str());
    return n.id;
}

bool Notifications::cancel(int id) {
    const auto before = scheduled_.size();
    // An unknown id removes nothing; the attempt is still recorded, with found false.
    std::erase_if(scheduled_, [id](const ScheduledNotification& n) { return n.id == id; });
    const bool found = scheduled_.size() != before;
    services_.write(services_.record("notifications", "cancel").add("id", id).add("found", found));
    return found;
}

// --- sharing ---------------------------------------------------------------------------------------

void Intent::putExtra(std::string_view key, std::string_view value) {
    for (auto& [k, v] : extras_)
        if (k == key) {
            // Replacing in place keeps the extra's original position in the list.
            v = value;
            return;
        }
    extras_.emplace_back(key, value);
}

std::string Intent::extra(std::string_view key) const {
    for (auto& [k, v] : extras_)
        if (k == key) return v;
    return {};
}

void Activity::startActivity(const Intent& intent) { start(intent, nullptr); }
// The pointer is used only during the call. Null means no chooser, so an empty title is still
// recorded as one.
void Activity::startActivity(const Intent& intent, const std::string& chooserTitle) { start(intent, &chooserTitle); }

void Activity::start(const Intent& intent, const std::string* chooserTitle) {
    JsonLine extras;
    for (auto& [k, v] : intent.extras()) extras.add(k, v);
    JsonLine line = services_.record("share", "startActivity")
                        .add("action", intent.action())
                        .add("type", intent.type())
                        .addRaw("extras", extras.str());
    if (chooserTitle) line.add("chooser", *chooserTitle);
    // Written before deciding whether an app takes the intent, so a declined share leaves a record
    // too.
    services_.write(line);

    // Only plain-text sends have a taker here; the desktop's taker is the
    // clipboard.
    const bool taken = intent.action() == Intent::kActionSend && intent.type().starts_with("text/") &&
                       !intent.extra(Intent::kExtraText).empty();
    if (!taken) {
        services_.world().log().warning("no app takes the intent (action " + JsonLine::quote(intent.action()) +
                                        ", type " + JsonLine::quote(intent.type()) + ")");
        return;
    }
    if (services_.mode() == PlatformMode::Desktop) services_.copyToClipboard(intent.extra(Intent::kExtraText));
}

// --- addresses and programs ----------------------------------------------------------------------------

bool isOpenableAddress(std::string_view a, std::string* reason) {
    auto refuse = [&](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    if (a.empty()) return refuse("the address is empty");
    if (a.size() > 2048) return refuse("the address is longer than 2048 characters");
    const auto colon = a.find(':');
    // Without a colon the scheme is left empty, which the check below turns into the "no scheme"
    // answer.
    std::string scheme(a.substr(0, colon == std::string_view::npos ? 0 : colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (colon == std::string_view::npos || scheme.empty())
        return refuse("it has no scheme; only http, https and market addresses are opened");
    if (scheme != "http" && scheme != "https" && scheme != "market")
        return refuse("the scheme " + JsonLine::quote(scheme) + " is not http, https or market");
    if (a.substr(colon + 1, 2) != "//") return refuse("\"//\" must follow \"" + scheme + ":\"");
    const auto rest = a.substr(colon + 3);
    if (rest.empty() || rest.front() == '/') return refuse("it names no host or store page");
    for (std::size_t i = 0; i < a.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(a[i]);
        const std::string at = "character " + std::to_string(i + 1);
        if (c <= 0x20 || c >= 0x7f) return refuse(at + " is a space, a control character or not plain ASCII");
        // strchr also matches the terminating zero, but the line above has already refused a zero
        // character. Since & is on the list, a query that joins two parameters with it is refused.
        if (std::strchr("`$;|&<>'\"\\(){}", c))
            return refuse(at + " ('" + std::string(1, static_cast<char>(c)) + "') is special to a shell");
    }
    return true;
}

bool launchDetached(const std::vector<std::string>& argv, std::string& error, int* pidOut) {
    if (argv.empty()) {
        error = "no program given";
        return false;
    }
    // These pointers borrow the strings in argv, which must outlive the spawn call; the closing
    // null marks the end of the list.
    std::vector<char*> args;
    for (const auto& s : argv) args.push_back(const_cast<char*>(s.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Gives the child an empty standard input, so it can't take input meant for the game. Its
    // output streams stay shared.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // Returns the error number directly instead of setting errno, hence strerror(rc) below. The
    // program is looked up on the PATH.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    // Whoever takes the pid must pass it to reapLaunched() until it is dropped, or the ended child
    // stays behind as a zombie.
    if (pidOut) *pidOut = pid;
    return true;
}

std::vector<int> reapLaunched(std::vector<int> pids) {
    std::erase_if(pids, [](int pid) {
        int status = 0;
        // WNOHANG makes this a poll, so a program still running returns 0 and stays in the list
        // without stalling the frame.
        return waitpid(pid, &status, WNOHANG) != 0;  // ended, or not ours any more
    });
    return pids;
}

}  // namespace cb
