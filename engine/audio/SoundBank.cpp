// Recipes for the game's sounds. Each is a handful of synthesised layers; the
// comments say what each layer is meant to sound like.
#include "engine/audio/SoundBank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <thread>

#include "engine/audio/Synth.h"

namespace cb {
namespace {
using namespace synth;

double sine2pi(double hz, double t) { return std::sin(2.0 * kPi * hz * t); }

// --- combat ------------------------------------------------------------------------

AudioClip punch() {
    Mix mix(0.32, false);
    mix.render(0, 0.32, [o = Osc(), f = Filter(), n = Noise(11)](double t) mutable {
        const double body = o.next(Wave::Sine, sweep(190, 52, t, 0.09)) * decay(t, 0.075);  // the thud
        const double smack = f.low(n.white(), sweep(5000, 500, t, 0.06)) * decay(t, 0.02);  // skin on skin
        return softClip(1.6 * (0.9 * body + 0.9 * smack));
    });
    return finish("punch", mix);
}

AudioClip kick() {
    Mix mix(0.42, false);
    // The leg swinging through the air, then a heavier, lower impact than a punch.
    mix.render(0, 0.11, [f = Filter(), n = Noise(21)](double t) mutable {
        return 0.5 * f.band(n.white(), sweep(500, 2200, t, 0.11), 1.8) * bump(t, 0.11);
    });
    mix.render(0.09, 0.33, [o = Osc(), f = Filter(), n = Noise(22)](double t) mutable {
        const double body = o.next(Wave::Sine, sweep(150, 42, t, 0.12)) * decay(t, 0.1);
        const double smack = f.low(n.white(), sweep(3000, 400, t, 0.05)) * decay(t, 0.025);
        return softClip(1.8 * (body + 0.8 * smack));
    });
    return finish("kick", mix);
}

AudioClip hit() {
    // Taking a blow: a bright crack with some crunch over a short body.
    Mix mix(0.3, false);
    mix.render(0, 0.3, [o = Osc(), f1 = Filter(), f2 = Filter(), n = Noise(31)](double t) mutable {
        const double crack = f1.band(n.white(), 1500, 1.2) * decay(t, 0.03);
        const double crunch = f2.high(n.white(), 2500) * decay(t, 0.012);
        const double body = o.next(Wave::Sine, sweep(320, 110, t, 0.1)) * decay(t, 0.06);
        return softClip(2.0 * (1.2 * crack + 0.6 * crunch + 0.8 * body));
    });
    return finish("hit", mix);
}

AudioClip explosion() {
    Mix mix(2.4, false);
    mix.render(0, 2.4, [o = Osc(), roar = Filter(), rumble = Filter(), pops = Filter(), n = Noise(41), pick = Noise(42),
                        popLeft = 0, popAmp = 0.0](double t) mutable {
        const double boom = o.next(Wave::Sine, sweep(75, 28, t, 0.7)) * decay(t, 0.4);
        const double attack = std::min(1.0, t / 0.004);
        const double fire = roar.low(n.white(), sweep(4000, 160, t, 1.8), 0.9) * attack * decay(t, 0.6);
        const double tail = 3.0 * rumble.low(n.white(), 110) * decay(t, 1.0);
        // Debris crackling: short pops, thinning out as the blast dies down.
        if (popLeft == 0 && pick.uniform() < 0.004 * decay(t, 0.5)) {
            popLeft = 60;
            popAmp = 0.3 + 0.7 * pick.uniform();
        }
        double pop = 0;
        if (popLeft > 0) {
            pop = popAmp * pops.high(n.white(), 1500) * (popLeft / 60.0);
            --popLeft;
        }
        return softClip(1.5 * (boom + 1.3 * fire + tail + 0.5 * pop));
    });
    return finish("explosion", mix);
}

AudioClip whoosh() {
    // Air rushing past: band-passed noise sweeping up, then falling away.
    Mix mix(0.5, false);
    mix.render(0, 0.5, [f1 = Filter(), f2 = Filter(), n = Noise(51)](double t) mutable {
        const double centre = t < 0.22 ? sweep(350, 2600, t, 0.22) : sweep(2600, 700, t - 0.22, 0.28);
        const double air = f1.band(n.white(), centre, 1.6) + 0.3 * f2.low(n.white(), 600);
        const double env = t < 0.22 ? std::pow(t / 0.22, 2.0) : std::pow(std::max(0.0, 1.0 - (t - 0.22) / 0.28), 1.5);
        return air * env;
    });
    return finish("whoosh", mix);
}

AudioClip dogBite() {
    Mix mix(0.55, false);
    // A rough growl: a low buzzing voice with a fluttering, jittery pitch.
    mix.render(0, 0.32, [o = Osc(), f = Filter(), jitter = Filter(), n = Noise(61)](double t) mutable {
        const double wobble = 6.0 * jitter.low(n.white(), 20);
        const double voice = f.low(o.next(Wave::Saw, 92 * (1 + 0.08 * wobble)), 900, 1.5);
        const double flutter = 0.6 + 0.4 * sine2pi(30, t);
        return 0.9 * voice * flutter * adsr(t, 0.04, 0.05, 0.9, 0.06, 0.26);
    });
    // The jaws snapping shut, twice.
    auto snap = [](std::uint32_t seed, double amp) {
        return [o = Osc(), f = Filter(), n = Noise(seed), amp](double t) mutable {
            const double teeth = f.band(n.white(), 2600, 1.0) * decay(t, 0.008) + 0.5 * o.next(Wave::Sine, 1400) * decay(t, 0.01);
            return amp * softClip(2.0 * teeth);
        };
    };
    mix.render(0.3, 0.1, snap(62, 1.0));
    mix.render(0.335, 0.08, snap(63, 0.6));
    return finish("dog_bite", mix);
}

AudioClip death() {
    Mix mix(1.5, false);
    // A falling groan: a buzzing voice through the formants of an "oh".
    mix.render(0, 1.0, [o = Osc(), fa = Filter(), fb = Filter(), fc = Filter()](double t) mutable {
        const double hz = sweep(190, 75, t, 0.9) * (1 + 0.02 * sine2pi(6, t));
        const double v = o.next(Wave::Saw, hz);
        const double vowel = fa.band(v, 500, 5) + 0.6 * fb.band(v, 850, 6) + 0.5 * fc.low(v, 300);
        return 1.5 * vowel * adsr(t, 0.06, 0.2, 0.8, 0.25, 0.75);
    });
    // The body hitting the ground.
    mix.render(1.05, 0.4, [o = Osc(), f = Filter(), n = Noise(71)](double t) mutable {
        const double thud = o.next(Wave::Sine, sweep(95, 40, t, 0.15)) * decay(t, 0.12);
        const double dust = 2.0 * f.low(n.white(), 400) * decay(t, 0.04);
        return softClip(1.5 * (thud + dust));
    });
    return finish("death", mix);
}

// --- HUD ---------------------------------------------------------------------------

AudioClip clockTick() {
    // "Tick" then a lower "tock" half a second later: played once a second,
    // the clock ticks and tocks.
    auto strike = [](double hz1, double hz2, std::uint32_t seed, double amp) {
        return [o1 = Osc(), o2 = Osc(), f = Filter(), n = Noise(seed), hz1, hz2, amp](double t) mutable {
            const double click = f.high(n.white(), 3000) * decay(t, 0.003);
            const double ring = 0.6 * o1.next(Wave::Sine, hz1) * decay(t, 0.012) + 0.4 * o2.next(Wave::Sine, hz2) * decay(t, 0.025);
            return amp * (click + ring);
        };
    };
    Mix mix(0.6, false);
    mix.render(0, 0.09, strike(3100, 1750, 81, 1.0));
    mix.render(0.5, 0.09, strike(2300, 1250, 82, 0.8));
    return finish("clock_tick", mix);
}

AudioClip heartbeat() {
    // Lub-dub, then rest: one beat of about 70 a minute.
    auto thump = [](double hz, double amp, std::uint32_t seed) {
        return [o = Osc(), f = Filter(), n = Noise(seed), hz, amp](double t) mutable {
            const double env = t < 0.012 ? t / 0.012 : decay(t - 0.012, 0.055);
            const double body = o.next(Wave::Sine, sweep(hz, hz * 0.6, t, 0.12));
            const double thud = 4.0 * f.low(n.white(), 180);
            return softClip(1.6 * amp * env * (body + 0.3 * thud));
        };
    };
    Mix mix(0.85, false);
    mix.render(0, 0.45, thump(72, 1.0, 91));
    mix.render(0.2, 0.45, thump(85, 0.75, 92));
    return finish("heartbeat", mix);
}

// A brassy lead: square and saw over a triangle an octave down, brighter as it
// swells, with a vibrato that creeps in on held notes.
auto brass(double midi, double gate, double release, double amp) {
    return [o1 = Osc(), o2 = Osc(0.3), o3 = Osc(), f = Filter(), base = noteHz(midi), gate, release, amp](double t) mutable {
        const double vib = 0.004 * sine2pi(5.5, t) * std::clamp((t - 0.25) / 0.3, 0.0, 1.0);
        const double hz = base * (1 + vib);
        const double v = 0.55 * o1.next(Wave::Square, hz, 0.25) + 0.35 * o2.next(Wave::Saw, hz * 1.003) +
                         0.4 * o3.next(Wave::Triangle, hz * 0.5);
        const double env = adsr(t, 0.008, 0.08, 0.7, release, gate);
        return amp * env * f.low(v, 1200 + 3800 * env);
    };
}

auto bell(double midi, double tau, double amp) {
    return [o1 = Osc(), o2 = Osc(), o3 = Osc(), hz = noteHz(midi), tau, amp](double t) mutable {
        const double v = o1.next(Wave::Sine, hz) + 0.3 * o2.next(Wave::Sine, 2 * hz) + 0.12 * o3.next(Wave::Sine, 3 * hz);
        return amp * v * std::min(1.0, t / 0.003) * decay(t, tau);
    };
}

AudioClip jingleComplete() {
    // A rising C major fanfare that lands on a held chord.
    Mix mix(2.0, false);
    const std::array<double, 4> run{72, 76, 79, 84};
    for (std::size_t i = 0; i < run.size(); ++i) mix.render(0.12 * i, 0.2, brass(run[i], 0.1, 0.08, 0.6));
    for (double m : {72.0, 76.0, 79.0}) mix.render(0.5, 1.45, brass(m, 1.1, 0.35, 0.3));
    mix.render(0.5, 1.45, brass(84, 1.1, 0.35, 0.5));
    mix.render(0.55, 1.2, bell(96, 0.3, 0.15));
    mix.render(0.7, 1.1, bell(100, 0.3, 0.12));
    return finish("jingle_complete", mix);
}

AudioClip jingleFailed() {
    // The sad trombone: four falling notes, each opening and closing like a
    // wah, the last one held and wobbling.
    auto wah = [](double midi, double gate, bool last) {
        return [o1 = Osc(), o2 = Osc(), f = Filter(), base = noteHz(midi), gate, last](double t) mutable {
            const double vib = last ? 0.018 * sine2pi(5, t) * std::min(1.0, t / 0.3) : 0.0;
            const double hz = base * (1 + vib);
            const double v = 0.6 * o1.next(Wave::Saw, hz) + 0.4 * o2.next(Wave::Square, hz * 0.998);
            const double env = adsr(t, 0.02, 0.1, 0.8, 0.15, gate);
            const double open = last ? (0.5 + 0.5 * sine2pi(2.5, t)) * env : bump(t, gate);
            return env * f.low(v, 300 + 1600 * open, 2.0);
        };
    };
    Mix mix(2.5, false);
    const std::array<double, 4> notes{67, 66, 65, 64};
    for (std::size_t i = 0; i < 3; ++i) mix.render(0.4 * i, 0.45, wah(notes[i], 0.3, false));
    mix.render(1.2, 1.25, wah(notes[3], 0.95, true));
    mix.render(1.2, 1.25, [o = Osc(), hz = noteHz(40)](double t) mutable {
        return 0.5 * o.next(Wave::Triangle, hz) * adsr(t, 0.02, 0.2, 0.7, 0.3, 0.95);
    });
    return finish("jingle_failed", mix);
}

AudioClip coin() {
    // Two quick square-wave notes, B5 then E6, the second ringing out.
    Mix mix(0.5, false);
    mix.render(0, 0.5, [o = Osc()](double t) mutable {
        const bool first = t < 0.075;
        const double env = (first ? 1.0 : decay(t - 0.075, 0.14)) * std::min(1.0, t / 0.002);
        return 0.5 * env * o.next(Wave::Square, noteHz(first ? 83 : 88), 0.5);
    });
    return finish("coin", mix);
}

AudioClip buttonClick() {
    Mix mix(0.08, false);
    mix.render(0, 0.08, [o = Osc(), f = Filter(), n = Noise(101)](double t) mutable {
        const double tone = o.next(Wave::Sine, sweep(1900, 1100, t, 0.03)) * decay(t, 0.014);
        const double click = f.high(n.white(), 2000) * decay(t, 0.0015);
        return 0.8 * tone + 0.6 * click;
    });
    return finish("button_click", mix);
}

// --- music -------------------------------------------------------------------------

struct Chord {
    double bass;                 // MIDI note of the bass root
    std::array<double, 3> tones;  // the chord as voiced above it
};

auto drumKick() {
    return [o = Osc(), f = Filter(), n = Noise(201)](double t) mutable {
        const double body = o.next(Wave::Sine, sweep(160, 48, t, 0.08)) * decay(t, 0.16);
        const double click = f.high(n.white(), 2500) * decay(t, 0.002);
        return 0.9 * softClip(1.4 * body) + 0.2 * click;
    };
}
auto drumSnare(std::uint32_t seed) {
    return [o = Osc(), f = Filter(), n = Noise(seed)](double t) mutable {
        const double rattle = f.band(n.white(), 1900, 0.9) * decay(t, 0.09);
        const double body = o.next(Wave::Sine, sweep(230, 170, t, 0.05)) * decay(t, 0.06);
        return 0.6 * rattle + 0.5 * body;
    };
}
auto drumHat(std::uint32_t seed, double amp) {
    return [f = Filter(), n = Noise(seed), amp](double t) mutable { return amp * f.high(n.white(), 7000) * decay(t, 0.025); };
}

AudioClip musicGameplay() {
    // 120 beats a minute in A minor, four bars of Am F C G: a driving rock
    // beat, a pumping eighth-note bass and syncopated chord stabs.
    constexpr double beat = 0.5, bar = 4 * beat;
    const std::array<Chord, 4> chords{{{45, {57, 60, 64}}, {41, {53, 57, 60}}, {48, {55, 60, 64}}, {43, {55, 59, 62}}}};
    Mix mix(4 * bar, true);
    std::uint32_t seed = 300;
    for (std::size_t b = 0; b < chords.size(); ++b) {
        const double at = b * bar;
        for (double k : {0.0, 2 * beat, 2.5 * beat}) mix.render(at + k, 0.4, drumKick());
        for (double s : {beat, 3 * beat}) mix.render(at + s, 0.3, drumSnare(++seed));
        for (int e = 0; e < 8; ++e) mix.render(at + e * beat / 2, 0.12, drumHat(++seed, e % 2 ? 0.35 : 0.2));

        const std::array<double, 8> steps{0, 0, 12, 0, 0, 12, 7, 0};
        for (int e = 0; e < 8; ++e) {
            const double midi = chords[b].bass + steps[e];
            mix.render(at + e * beat / 2, 0.26, [o1 = Osc(), o2 = Osc(), f = Filter(), hz = noteHz(midi)](double t) mutable {
                const double v = o1.next(Wave::Saw, hz) + 0.6 * o2.next(Wave::Sine, hz * 0.5);
                return 0.45 * f.low(v, 200 + 1200 * decay(t, 0.06), 1.2) * adsr(t, 0.004, 0.05, 0.8, 0.04, 0.2);
            });
        }

        const std::array<std::pair<double, double>, 3> stabs{{{0, 0.4}, {1.5 * beat, 0.2}, {3 * beat, 0.3}}};
        for (auto [when, gate] : stabs)
            for (double midi : chords[b].tones)
                mix.render(at + when, gate + 0.12, [o1 = Osc(), o2 = Osc(0.5), f = Filter(), hz = noteHz(midi), gate](double t) mutable {
                    const double v = o1.next(Wave::Saw, hz * 0.997) + o2.next(Wave::Saw, hz * 1.003);
                    const double env = adsr(t, 0.005, 0.12, 0.5, 0.1, gate);
                    return 0.15 * env * f.low(v, 700 + 1400 * env);
                });
    }
    return finish("music_gameplay", mix);
}

AudioClip musicMenu() {
    // 96 beats a minute in C major, C Am F G: a soft pad, a bell arpeggio in
    // eighths, a round bass on the half notes and a gentle shaker.
    constexpr double beat = 0.625, bar = 4 * beat;
    const std::array<Chord, 4> chords{{{48, {60, 64, 67}}, {45, {57, 60, 64}}, {41, {57, 60, 65}}, {43, {59, 62, 67}}}};
    Mix mix(4 * bar, true);
    std::uint32_t seed = 400;
    for (std::size_t b = 0; b < chords.size(); ++b) {
        const double at = b * bar;
        const Chord& c = chords[b];
        for (double midi : c.tones)
            mix.render(at, bar + 0.5, [o1 = Osc(), o2 = Osc(0.25), hz = noteHz(midi), gate = bar - 0.1](double t) mutable {
                const double v = o1.next(Wave::Triangle, hz * 0.998) + 0.35 * o2.next(Wave::Sine, 2 * hz * 1.002);
                return 0.12 * v * adsr(t, 0.4, 0.3, 0.8, 0.6, gate);
            });
        const std::array<double, 8> arp{c.tones[0], c.tones[1], c.tones[2], c.tones[1],
                                        c.tones[0], c.tones[1], c.tones[2], c.tones[0] + 12};
        for (int e = 0; e < 8; ++e) mix.render(at + e * beat / 2, 1.0, bell(arp[e] + 12, 0.3, 0.18));
        for (int h = 0; h < 2; ++h)
            mix.render(at + h * 2 * beat, 1.4, [o1 = Osc(), o2 = Osc(), hz = noteHz(c.bass)](double t) mutable {
                return 0.35 * (o1.next(Wave::Sine, hz) + 0.3 * o2.next(Wave::Triangle, hz)) * adsr(t, 0.01, 0.3, 0.6, 0.2, 1.1);
            });
        for (int e = 1; e < 8; e += 2) mix.render(at + e * beat / 2, 0.1, drumHat(++seed, 0.06));
    }
    return finish("music_menu", mix);
}

// Each recipe with the length of its mix (seconds) and whether it loops: its
// outline, known without synthesis. The sound bank's tests hold every
// recipe to its outline.
struct Recipe {
    const char* name;
    AudioClip (*make)();
    double seconds;
    bool loop;
};
constexpr std::array<Recipe, 15> kRecipes{{
    {"punch", punch, 0.32, false},
    {"kick", kick, 0.42, false},
    {"hit", hit, 0.3, false},
    {"explosion", explosion, 2.4, false},
    {"clock_tick", clockTick, 0.6, false},
    {"heartbeat", heartbeat, 0.85, false},
    {"jingle_complete", jingleComplete, 2.0, false},
    {"jingle_failed", jingleFailed, 2.5, false},
    {"coin", coin, 0.5, false},
    {"button_click", buttonClick, 0.08, false},
    {"whoosh", whoosh, 0.5, false},
    {"dog_bite", dogBite, 0.55, false},
    {"death", death, 1.5, false},
    {"music_gameplay", musicGameplay, 8.0, true},
    {"music_menu", musicMenu, 10.0, true},
}};

}  // namespace

std::optional<AudioClip> synthesizeClip(std::string_view name) {
    for (const Recipe& r : kRecipes)
        if (name == r.name) return r.make();
    return std::nullopt;
}

const std::vector<std::string>& standardClipNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Recipe& r : kRecipes) out.emplace_back(r.name);
        return out;
    }();
    return names;
}

namespace {
// Each clip is made the first time it is asked for, once per process, and
// kept for the rest of it. The bank is never destroyed: the warm-up thread
// may still be filling it while the process exits.
struct Bank {
    std::array<std::once_flag, kRecipes.size()> once;
    std::array<AudioClip, kRecipes.size()> clips;
    std::array<AudioClip, kRecipes.size()> outlines;
    std::once_flag warm;
    Bank() {
        for (std::size_t i = 0; i < kRecipes.size(); ++i) {
            AudioClip& o = outlines[i];
            o.name = kRecipes[i].name;
            o.sampleRate = synth::kRate;
            o.seamlessLoop = kRecipes[i].loop;
            o.outlineFrames = static_cast<std::size_t>(std::lround(kRecipes[i].seconds * synth::kRate));
        }
    }
};
Bank& bank() {
    static Bank* b = new Bank;
    return *b;
}
const AudioClip& clipAt(std::size_t i) {
    Bank& b = bank();
    std::call_once(b.once[i], [&] { b.clips[i] = kRecipes[i].make(); });
    return b.clips[i];
}
}  // namespace

std::vector<const AudioClip*> standardClips() {
    std::vector<const AudioClip*> out;
    for (std::size_t i = 0; i < kRecipes.size(); ++i) out.push_back(&clipAt(i));
    return out;
}

const AudioClip* standardClip(std::string_view name) {
    for (std::size_t i = 0; i < kRecipes.size(); ++i)
        if (name == kRecipes[i].name) return &clipAt(i);
    return nullptr;
}

const AudioClip* standardClipOutline(std::string_view name) {
    for (std::size_t i = 0; i < kRecipes.size(); ++i)
        if (name == kRecipes[i].name) return &bank().outlines[i];
    return nullptr;
}

void warmStandardClips() {
    Bank& b = bank();
    std::call_once(b.warm, [] {
        // The menu's first: it is what a player hears first.
        std::thread([] {
            standardClip("music_menu");
            standardClip("button_click");
            standardClips();
        }).detach();
    });
}

bool dumpClips(const std::string& dir, std::string& error) {
    for (const AudioClip* c : standardClips())
        if (!writeWav(dir + "/" + c->name + ".wav", *c, error)) return false;
    return true;
}

}  // namespace cb
