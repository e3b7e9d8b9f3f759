/*
 * Turns the command line into an Options value or a single error message. parseOptions takes the
 * mode from the first word, reads the flags from left to right with checks on single values, and
 * tests combinations once the loop is done, since flags may come in any order. The small parsers
 * accept a text just when the whole of it is a value. runFrames then turns the accepted length of
 * a run into a frame count and relies on the limits checked here.
 */
#include "app/Options.h"

#include <cfloat>
#include <charconv>
#include <cmath>

#include "engine/core/Services.h"
#include "engine/core/ContentNeeds.h"

CB_CONTENT_NEEDS_SCENE("StartLoading");  // the first scene unless --scene names another

namespace cb::app {

namespace {

// from_chars ignores the locale and stops at the first character it cannot use, so the pointer
// test refuses "1.5s". A leading space or plus sign is refused too. It does read "inf" and "nan",
// which isfinite then turns away.
bool parseDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

// Decimal digits with an optional minus. "12x" fails on the pointer test, and a number beyond 64
// bits fails on the error code.
bool parseInt(const std::string& s, long long& out) {
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A 32-bit float value, or a message saying why the text is not one: out of
// range both ways is refused (not turned into infinity or 0), and so are the
// tiny values below the smallest normal float, which keep no precision.
std::string parseFloatPref(const std::string& s, float& out) {
    const std::string range = "is out of range for a 32-bit float (0, or a size from 1.1754944e-38 to 3.4028235e38)";
    if (s.empty()) return "is not a number";
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // This test comes before the range test because from_chars consumes the whole number even when
    // it does not fit: "1e99" reaches the range message, while "1e99x" is no number at all.
    if (r.ptr != s.data() + s.size()) return "is not a number";
    if (r.ec == std::errc::result_out_of_range) return range;
    if (r.ec != std::errc() || !std::isfinite(out)) return "is not a finite number";
    // Zero passes, but 1e-40 lies below FLT_MIN (about 1.18e-38) and is refused even if from_chars
    // returned it without an error. An empty result means the value is good.
    if (out != 0 && std::fabs(out) < FLT_MIN) return range;
    return {};
}

// Splits at the first equals sign, so the value may hold more of them: "a=b=c" gives "a" and
// "b=c". "name=" gives an empty value, and "=x" is refused for want of a key.
bool splitAssign(const std::string& s, std::string& key, std::string& value) {
    auto eq = s.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    key = s.substr(0, eq);
    value = s.substr(eq + 1);
    return true;
}

}  // namespace

std::string usage() {
    // The defaults in this text are written by hand. The 30 s, for one, is the value_or in
    // runFrames, so a change there needs one here.
    return "usage:\n"
           "  citybrawl [--headless] [options]     play (a window when a display exists)\n"
           "  citybrawl prefs [--data-dir DIR] list | get KEY | set KEY int|float|string VALUE\n"
           "  citybrawl check-content [--content DIR]\n"
           "  citybrawl bake-nav [--content DIR] [--check]   bakes each scene's navigation mesh into content/nav\n"
           "  citybrawl autoplay-report [--seeds 1,2,3] [--levels mission:1,story:2] [--autoplay STYLE]\n"
           "                            [--jobs N] [--json]   the bot plays every mission and story level\n"
           "options:\n"
           "  --scene NAME          first scene (default StartLoading)\n"
           "  --seed N              random seed (default 1)\n"
           "  --seconds S | --frames N   how long a headless run lasts (default 30 s)\n"
           "  --frame-time DT       seconds per frame (headless default 1/60)\n"
           "  --data-dir DIR        where the settings store lives\n"
           "  --content DIR         the content folder\n"
           "  --pref-int KEY=V, --pref-float KEY=V, --pref-string KEY=V   stored before the first scene\n"
           "  --session FIELD=V     sets a session field before the first scene\n"
           "  --script FILE         scripted input (JSON lines)\n"
           "  --events FILE         event log (JSON lines)\n"
           "  --screenshot FILE --at SECONDS   PNG of the frame at that game time, then exit\n"
           "  --autoplay [STYLE]    the built-in player plays: careful (default) or weak\n"
           "  --record FILE         the run's inputs written as a script that replays it\n"
           "  --window WxH          window (and screenshot) size in pixels (default 1280x720)\n"
           "  --verbose             game log lines on stderr\n";
}

// On false, error holds the message and o may be partly filled, so it should not be used. Each
// mode word counts as the first argument alone; further along it is an unknown argument.
bool parseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    std::size_t i = 0;
    if (!args.empty() && args[0] == "prefs") {
        o.mode = Options::Mode::Prefs;
        // The prefs tool gets its words untouched, its own --data-dir included; none of the checks
        // below run for it.
        o.toolArgs.assign(args.begin() + 1, args.end());
        return true;
    }
    if (!args.empty() && args[0] == "check-content") {
        o.mode = Options::Mode::CheckContent;
        i = 1;
    }
    if (!args.empty() && args[0] == "bake-nav") {
        o.mode = Options::Mode::BakeNav;
        i = 1;
    }
    if (!args.empty() && args[0] == "autoplay-report") {
        o.mode = Options::Mode::AutoplayReport;
        i = 1;
    }
    // Takes the next word as it stands, leading dashes included, so "--seed -1" reaches the range
    // check and its clearer message. It moves i onto the value, and the loop's own increment then
    // steps past it.
    auto value = [&](const std::string& flag, std::string& out) {
        if (i + 1 >= args.size()) {
            error = flag + " needs a value";
            return false;
        }
        out = args[++i];
        return true;
    };
    for (; i < args.size(); ++i) {
        // A reference to the flag's own element: it still names the flag after value() has moved
        // i, which the messages below depend on.
        const std::string& a = args[i];
        std::string v;
        if (a == "--help" || a == "-h") {
            // Parsing goes on after this, so a wrong argument further along is still reported as
            // an error.
            o.mode = Options::Mode::Help;
        } else if (a == "--check" && o.mode == Options::Mode::BakeNav) {
            // Outside bake-nav this flag falls through to the unknown-argument branch, so the mode
            // word has to come first.
            o.bakeCheck = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--scene") {
            if (!value(a, o.scene)) return false;
            // The comma operator sets the message and then yields false; the other refusals in
            // this loop use the same form.
            if (o.scene.empty()) return error = "--scene needs a scene name", false;
        } else if (a == "--seed") {
            long long n;
            if (!value(a, v)) return false;
            // Reading into a signed number lets a negative seed be recognised instead of wrapping
            // to a huge one. The largest seed is therefore 9223372036854775807.
            if (!parseInt(v, n) || n < 0) return error = "--seed \"" + v + "\" is not a whole number of 0 or more", false;
            o.seed = static_cast<unsigned long long>(n);
        } else if (a == "--seconds") {
            double s;
            if (!value(a, v)) return false;
            if (!parseDouble(v, s) || !(s > 0) || s > kMaxRunSeconds)
                return error = "--seconds \"" + v + "\" is not a number of seconds above 0 and at most " +
                               std::to_string(static_cast<long long>(kMaxRunSeconds)), false;
            o.seconds = s;
        } else if (a == "--frames") {
            long long n;
            if (!value(a, v)) return false;
            if (!parseInt(v, n) || n < 1 || n > kMaxRunFrames)
                return error = "--frames \"" + v + "\" is not a whole number from 1 to " + std::to_string(kMaxRunFrames),
                       false;
            o.frames = n;
        } else if (a == "--frame-time") {
            double s;
            if (!value(a, v)) return false;
            // Excluding zero keeps the divisions by frameTime below and in runFrames defined.
            if (!parseDouble(v, s) || s <= 0 || s > 1)
                return error = "--frame-time \"" + v + "\" must be a number of seconds above 0 and at most 1", false;
            o.frameTime = s;
            // The window loop needs to know whether a time was given: without one it gets no fixed
            // step from this option, although frameTime holds a default.
            o.frameTimeGiven = true;
        } else if (a == "--data-dir") {
            if (!value(a, v)) return false;
            if (v.empty()) return error = "--data-dir needs a folder", false;
            o.dataDir = v;
        } else if (a == "--content") {
            if (!value(a, o.contentDir)) return false;
            if (o.contentDir.empty()) return error = "--content needs a folder", false;
        } else if (a == "--pref-int" || a == "--pref-float" || a == "--pref-string") {
            if (!value(a, v)) return false;
            PrefArg p{a == "--pref-int" ? PrefArg::Kind::Int : a == "--pref-float" ? PrefArg::Kind::Float : PrefArg::Kind::String, {}, {}};
            if (!splitAssign(v, p.key, p.value)) return error = a + " \"" + v + "\" must be KEY=VALUE", false;
            long long n;
            if (p.kind == PrefArg::Kind::Int) {
                // The value is read with 64 bits and then compared with the 32-bit limits, so
                // 2147483648 is refused rather than wrapped by the cast.
                if (!parseInt(p.value, n) || n < INT32_MIN || n > INT32_MAX)
                    return error = a + " " + p.key + ": \"" + p.value + "\" is not a 32-bit integer (-2147483648 to 2147483647)",
                           false;
                p.intValue = static_cast<int>(n);
            }
            if (p.kind == PrefArg::Kind::Float) {
                if (std::string why = parseFloatPref(p.value, p.floatValue); !why.empty())
                    return error = a + " " + p.key + ": \"" + p.value + "\" " + why, false;
            }
            // p.value keeps the text for all three kinds, but Game::setUp reads it for strings and
            // takes the parsed number for the other two.
            o.prefs.push_back(p);
        } else if (a == "--session") {
            if (!value(a, v)) return false;
            std::string key, val;
            if (!splitAssign(v, key, val)) return error = "--session \"" + v + "\" must be FIELD=VALUE", false;
            // Just the shape is checked here. Whether the field exists and takes the value is
            // decided in Game::setUp, through Constants::setField.
            o.session.emplace_back(key, val);
        } else if (a == "--script") {
            if (!value(a, o.scriptFile)) return false;
        } else if (a == "--events") {
            if (!value(a, o.eventsFile)) return false;
        } else if (a == "--screenshot") {
            if (!value(a, o.screenshotFile)) return false;
        } else if (a == "--at") {
            double s;
            if (!value(a, v)) return false;
            if (!parseDouble(v, s) || s < 0 || s > kMaxRunSeconds)
                return error = "--at \"" + v + "\" is not a number of seconds from 0 to " + std::to_string(static_cast<long long>(kMaxRunSeconds)),
                       false;
            o.screenshotAt = s;
        } else if (a == "--autoplay") {
            // The style is optional: a following word that is not a flag names it.
            o.autoplay = "careful";
            // "--autoplay --headless" keeps careful and leaves --headless for the next pass. The
            // test looks for two dashes, so a word with a single one is taken as a style and then
            // refused.
            if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) o.autoplay = args[++i];
            if (*o.autoplay != "careful" && *o.autoplay != "weak")
                return error = "--autoplay \"" + *o.autoplay + "\" is not a style: careful or weak", false;
        } else if (a == "--record") {
            if (!value(a, o.recordFile)) return false;
            if (o.recordFile.empty()) return error = "--record needs a file", false;
        } else if (a == "--seeds") {
            if (!value(a, v)) return false;
            // A repeated --seeds replaces the earlier list instead of adding to it.
            o.reportSeeds.clear();
            std::size_t start = 0;
            // For "1,2" the first pass finds the comma at 1, reads "1" and sets start to 2; the
            // second finds no comma, reads "2" and stops. The bound includes v.size() so that the
            // empty part after a final comma, as in "1,", is still looked at and refused.
            while (start <= v.size()) {
                std::size_t comma = v.find(',', start);
                std::string part = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                long long n;
                if (!parseInt(part, n) || n < 0)
                    return error = "--seeds \"" + v + "\": \"" + part + "\" is not a whole number of 0 or more", false;
                o.reportSeeds.push_back(static_cast<std::uint64_t>(n));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (a == "--levels") {
            if (!value(a, v)) return false;
            o.reportLevels.clear();
            std::size_t start = 0;
            while (true) {
                std::size_t comma = v.find(',', start);
                std::string part = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                auto colon = part.find(':');
                long long n;
                std::string kind = part.substr(0, colon);
                // The missing colon is tested first, since colon + 1 would otherwise wrap to 0 and
                // parse the whole part. The upper limit depends on the kind: mission:6 passes,
                // story:6 does not.
                if (colon == std::string::npos || (kind != "mission" && kind != "story") ||
                    !parseInt(part.substr(colon + 1), n) || n < 1 || n > (kind == "mission" ? 20 : 5))
                    return error = "--levels \"" + v + "\": \"" + part +
                                   "\" is not mission:1..20 or story:1..5", false;
                // The part is kept as text, kind and number together, after both have been
                // checked.
                o.reportLevels.push_back(part);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (a == "--jobs") {
            long long n;
            if (!value(a, v)) return false;
            if (!parseInt(v, n) || n < 1 || n > 256) return error = "--jobs \"" + v + "\" is not a number from 1 to 256", false;
            o.reportJobs = static_cast<int>(n);
        } else if (a == "--json") {
            o.reportJson = true;
        } else if (a == "--window") {
            if (!value(a, v)) return false;
            // "1280x720" splits at index 4 into 1280 and 720. A second x stays in the height text,
            // which then fails to parse.
            auto x = v.find('x');
            long long w = 0, h = 0;
            if (x == std::string::npos || !parseInt(v.substr(0, x), w) || !parseInt(v.substr(x + 1), h) || w < 64 ||
                h < 64 || w > 8192 || h > 8192)
                return error = "--window \"" + v + "\" must be WIDTHxHEIGHT, each 64 to 8192", false;
            o.windowWidth = static_cast<int>(w);
            o.windowHeight = static_cast<int>(h);
        } else {
            error = "unknown argument \"" + a + "\"";
            return false;
        }
    }
    // From here on the flags are judged together, which has to wait until the last one is read:
    // --frame-time may follow --seconds.
    if (o.seconds && o.frames) return error = "give --seconds or --frames, not both", false;
    // Rounds as runFrames does, so an accepted run has at least one frame. At 1/60, 0.005 s is 0.3
    // frames and rounds to 0, which is refused; 0.01 s is 0.6 and rounds to 1.
    if (o.seconds && std::llround(*o.seconds / o.frameTime) < 1)
        return error = "--seconds " + JsonLine::number(*o.seconds) + " is shorter than one frame of " +
                       JsonLine::number(o.frameTime) + " s", false;
    // Holds a length given in seconds to the same frame limit as --frames. The comparison is made
    // in floating point, before a count is rounded to an integer.
    if (o.seconds && *o.seconds / o.frameTime > static_cast<double>(kMaxRunFrames))
        return error = "--seconds " + JsonLine::number(*o.seconds) + " at --frame-time " + JsonLine::number(o.frameTime) +
                       " is more than " + std::to_string(kMaxRunFrames) + " frames", false;
    if (o.screenshotAt && o.screenshotFile.empty()) return error = "--at needs --screenshot FILE", false;
    // A report needs a player, so one without --autoplay gets the same default style as the bare
    // flag.
    if (o.mode == Options::Mode::AutoplayReport && !o.autoplay) o.autoplay = "careful";
    return true;
}

// A frame count wins over a length in seconds. With neither, 30 s at 1/60 gives 1800 frames.
// Rounding to nearest matters because a quotient may land just below a whole number, and
// truncating would then drop a frame.
long long runFrames(const Options& o) {
    if (o.frames) return *o.frames;
    return std::llround(o.seconds.value_or(30.0) / o.frameTime);
}

}  // namespace cb::app
