// Animation: one frame of many figures on the game's own controllers and
// clips (content/anim), and parsing a controller file.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationData.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/core/World.h"

using namespace cb;

namespace {

// Fixed game time per step, so the simulated motion does not depend on how fast the benchmark
// runs.
constexpr double kFrame = 1.0 / 60;
const char* const kContent = CITYBRAWL_SOURCE_DIR "/content";

// Builds a root with seven named child parts. Prefix 'F' and index 3 give "F3", standing at x = 3,
// so figures do not start on the same spot.
GameObject& humanoid(World& world, char prefix, int index) {
    std::string name(1, prefix);
    name += std::to_string(index);
    GameObject& root = world.createObject(name);
    const float x = static_cast<float>(index);
    root.transform().setPosition({x, 0, 0});
    for (const char* part : {"Body", "Hips", "Head", "L_Arm", "R_Arm", "L_Leg", "R_Leg"}) world.createObject(part, &root);
    return root;
}

// Fighters chasing and striking: every frame each sets its flags as a fighter
// does, now and then a punch, and every figure runs its controller, poses its
// limbs and moves by root motion.
void BM_FightersFrame(benchmark::State& state) {
    World world;
    world.setContentDir(kContent);
    const int n = static_cast<int>(state.range(0));
    std::vector<Animator*> animators;
    for (int i = 0; i < n; ++i) {
        Animator& a = humanoid(world, 'F', i).addComponent<Animator>();
        a.setController("fighter");
        a.setApplyRootMotion(true);
        animators.push_back(&a);
    }
    // All figures use the same controller, so checking the first is enough. It needs n to be at
    // least 1, as the registered arguments are.
    if (!animators[0]->hasController()) {
        state.SkipWithError("content/anim/fighter.json did not load");
        return;
    }
    long frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            Animator& a = *animators[i];
            // Figures run for 90 frames, then idle for 90. Adding i staggers the switch: figure 0
            // changes at frame 90, figure 30 at frame 60.
            const bool running = ((frame + i) / 90) % 2 == 0;
            a.setBool("isRunning", running);
            a.setBool("isIdle", !running);
            // One punch per figure every 60 frames, spread out by 13 frames per index: figure 1
            // strikes at frame 47, since 47 + 13 = 60. Odd figures use the left hand.
            if ((frame + 13 * i) % 60 == 0) a.setTrigger(i % 2 ? "leftPunch" : "rightPunch");
        }
        world.step(kFrame);
        ++frame;
    }
    // Counts one item per figure per frame, so the rates for different crowd sizes can be
    // compared.
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["figures"] = n;
}
BENCHMARK(BM_FightersFrame)->Arg(1)->Arg(30)->Arg(200)->Unit(benchmark::kMicrosecond);

// Heroes on the locomotion blend with damped parameters, as the hero's
// controller writes them each physics step.
void BM_HeroLocomotionFrame(benchmark::State& state) {
    World world;
    world.setContentDir(kContent);
    const int n = static_cast<int>(state.range(0));
    std::vector<Animator*> animators;
    for (int i = 0; i < n; ++i) {
        Animator& a = humanoid(world, 'H', i).addComponent<Animator>();
        a.setController("hero");
        a.setApplyRootMotion(true);
        animators.push_back(&a);
    }
    if (!animators[0]->hasController()) {
        state.SkipWithError("content/anim/hero.json did not load");
        return;
    }
    long frame = 0;
    for (auto _ : state) {
        // The target switches between 0.3 and 1 every 120 frames, so the damped value keeps
        // getting a new goal to move towards.
        const float target = (frame / 120) % 2 ? 1.f : 0.3f;
        for (Animator* a : animators) {
            // The time step passed for damping is the same one world.step advances by below.
            a->setFloat("Forward", target, 0.1f, static_cast<float>(kFrame));
            a->setFloat("Turn", 0.2f, 0.1f, static_cast<float>(kFrame));
            a->setBool("OnGround", true);
        }
        world.step(kFrame);
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HeroLocomotionFrame)->Arg(1)->Arg(200)->Unit(benchmark::kMicrosecond);

// Clip animation cross-fading between two clips, as chasing animals do.
void BM_ClipCrossFadeFrame(benchmark::State& state) {
    World world;
    world.setContentDir(kContent);
    const int n = static_cast<int>(state.range(0));
    std::vector<Animation*> anims;
    for (int i = 0; i < n; ++i) {
        Animation& a = humanoid(world, 'D', i).addComponent<Animation>();
        // Names the clip file, not a single clip; "run" and "attack" are the clips used from it.
        a.clips = "fighter";
        a.defaultClip = "run";
        anims.push_back(&a);
    }
    if (!anims[0]->hasClip("run")) {
        state.SkipWithError("content/anim/fighter.json did not load");
        return;
    }
    long frame = 0;
    for (auto _ : state) {
        // The target changes every 45 frames, shifted by index: figure 0 turns to "attack" at
        // frame 45, figure 1 at frame 44. crossFade is called on all frames, so repeated requests
        // for the same clip are part of the measured cost.
        for (int i = 0; i < n; ++i) anims[i]->crossFade(((frame + i) / 45) % 2 ? "attack" : "run", 0.3f);
        world.step(kFrame);
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ClipCrossFadeFrame)->Arg(30)->Arg(200)->Unit(benchmark::kMicrosecond);

// The file is read into memory before the loop, so the timing covers parsing and not disk access.
void BM_ParseHeroFile(benchmark::State& state) {
    std::ifstream in(std::string(kContent) + "/anim/hero.json");
    std::ostringstream text;
    text << in.rdbuf();
    const std::string body = text.str();
    std::string error;
    // DoNotOptimize keeps the compiler from dropping a parse whose result is otherwise unused.
    for (auto _ : state) benchmark::DoNotOptimize(parseAnimationFile(body, "hero", "content/anim/hero.json", error));
    if (!error.empty()) state.SkipWithError(error.c_str());
    // Total bytes parsed, from which the library reports throughput.
    state.SetBytesProcessed(state.iterations() * static_cast<long>(body.size()));
}
BENCHMARK(BM_ParseHeroFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
