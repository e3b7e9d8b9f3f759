// The boot screen and the loading screen: a bar driven by time alone, and the
// next scene asked for three seconds after the screen first runs.
#include <string>

#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/loading/LoadingScene.h"
#include "game/loading/ProgressBar.h"
#include "game/loading/startLoading.h"
#include "tests/game/loading/SceneWorld.h"

using screentest::kFrame;

namespace {

class Loader : public screentest::SceneWorld {
protected:
    cb::Image* bar = nullptr;
    cb::Text* text = nullptr;
    double startedAt = -1;  // game time of the frame the loader first ran

    // The scene's canvas with its bar and percentage, and the loader beside it.
    template <class L>
    L& build(float fill = 0) {
        cb::GameObject& canvas = world().createObject("Canvas");
        bar = &world().createObject("Bar", &canvas).addComponent<cb::Image>();
        bar->fillAmount = fill;
        text = &world().createObject("Percent", &canvas).addComponent<cb::Text>();
        cb::GameObject& loader = world().createObject("Loader");
        loader.setActive(false);
        L& l = loader.addComponent<L>();
        l.loadingBar = bar->gameObject().componentRef<cb::Image>();
        textOf(l) = text->gameObject().componentRef<cb::Text>();
        loader.setActive(true);
        return l;
    }
    static cb::Ref<cb::Text>& textOf(startLoading& l) { return l.loadingText; }
    static cb::Ref<cb::Text>& textOf(LoadingScene& l) { return l.percentage; }

    // Runs frames until the scene changes; the game time of the frame that changed it.
    double runUntilSceneChanges(int maxFrames = 600) {
        for (int i = 0; i < maxFrames && scene().empty(); ++i) {
            frame();
            if (startedAt < 0) startedAt = now();
        }
        return scene().empty() ? -1 : now();
    }
    // The game time of the first frame, counting on from a frame at `from`
    // at full speed, that reaches t (the scheduler's 1e-6 s included).
    static double firstFrameAt(double from, double t) {
        double at = from;
        while (at < t - 1e-6) at += kFrame;
        return at;
    }
};

TEST_F(Loader, TheNextSceneComesThreeSecondsAfterTheFirstRunWhereverTheBarStarts) {
    struct Case {
        const char* loader;
        float fill;
    };
    for (Case c : {Case{"startLoading", 0}, Case{"startLoading", 0.6f}, Case{"LoadingScene", 0},
                   Case{"LoadingScene", 0.6f}}) {
        SCOPED_TRACE(std::string(c.loader) + " from " + std::to_string(c.fill));
        restart();
        startedAt = -1;
        bool boot = std::string(c.loader) == "startLoading";
        if (boot) build<startLoading>(c.fill);
        else build<LoadingScene>(c.fill);
        double changed = runUntilSceneChanges();
        double asked = firstFrameAt(startedAt, startedAt + 3);
        // A blocking load replaces the scene at the end of the frame that asks;
        // a background one lands at the end of the next.
        EXPECT_NEAR(changed, boot ? asked : asked + kFrame, 1e-9);
        EXPECT_EQ(scene(), boot ? "MenuScene" : "GamePlay");
        EXPECT_EQ(source->asked(), std::vector<std::string>{scene()});
        EXPECT_EQ(world().find("Loader"), nullptr) << "the screen goes with its scene";
        EXPECT_TRUE(errors().empty()) << errors().front();
    }
}

TEST_F(Loader, AnEmptyBarFillsInTwoSecondsAndHoldsFullUntilTheLoad) {
    build<startLoading>();
    // The bar moves from the first frame on, half a frame's time each frame.
    std::vector<std::string> shown;
    for (int i = 0; i < 180; ++i) {
        frame();
        shown.push_back(text->text);
    }
    EXPECT_EQ(shown[0], "0%");
    EXPECT_EQ(shown[1], "1%");
    EXPECT_EQ(shown[29], "25%");
    // In single precision 120 steps of 1/120 fall a hair short of full:
    // the bar reads 99% at two seconds and 100% one frame later.
    EXPECT_EQ(shown[119], "99%");
    EXPECT_EQ(shown[120], "100%");
    for (int i = 121; i < 180; ++i) EXPECT_EQ(shown[i], "100%") << "frame " << i + 1;
    EXPECT_FLOAT_EQ(bar->fillAmount, 1.0f);
    EXPECT_TRUE(scene().empty()) << "the bar is full about a second before the load";
}

TEST_F(Loader, ThePercentageIsTheFillTruncatedToAWholeNumber) {
    struct Case {
        float fill, deltaTime;
        const char* text;
        float fillAfter;
    };
    const Case cases[] = {
        {0, 0, "0%", 0},
        {0.5f, 0, "50%", 0.5f},
        {0.999f, 0, "99%", 0.999f},  // truncated, not rounded
        {0.0099f, 0, "0%", 0.0099f},
        {1, 0, "100%", 1},
        {1, kFrame, "100%", 1},       // a full bar stays full
        {0.99f, 1, "100%", 1},        // a long frame stops at full
        {0.3f, 0.2f, "40%", 0.4f},    // half the frame's time
    };
    cb::GameObject& o = world().createObject("Bar");
    cb::Image& image = o.addComponent<cb::Image>();
    cb::Text& label = o.addComponent<cb::Text>();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fill) + " + " + std::to_string(c.deltaTime));
        image.fillAmount = c.fill;
        progressbar::advance(image, label, c.deltaTime);
        EXPECT_EQ(label.text, c.text);
        EXPECT_FLOAT_EQ(image.fillAmount, c.fillAfter);
    }
}

TEST_F(Loader, TheBarFollowsScaledTime) {
    // The boot screen leaves the time scale alone: at 0 its bar stands still
    // and it never leaves, which is why every caller sets the scale to 1 first.
    world().setTimeScale(0);
    build<startLoading>(0.999f);
    frames(600);
    EXPECT_EQ(text->text, "99%");
    EXPECT_TRUE(source->asked().empty());
    EXPECT_EQ(world().time().timeScale(), 0.0f);

    world().setTimeScale(2);
    frames(30);
    EXPECT_EQ(text->text, "100%");
    frames(150);
    EXPECT_EQ(scene(), "MenuScene") << "three seconds of game time: 90 frames at scale 2";
}

TEST_F(Loader, TheLoadingScreenRestoresTheTimeScaleAndStillWaitsThreeSeconds) {
    for (float scale : {0.0f, 0.25f, 1.0f}) {
        SCOPED_TRACE(scale);
        restart();
        startedAt = -1;
        world().setTimeScale(scale);
        build<LoadingScene>();
        frame();
        EXPECT_EQ(world().time().timeScale(), 1.0f);
        // The first frame still ran at the old scale; the wait counts from it.
        double first = now();
        EXPECT_NEAR(first, kFrame * scale, 1e-12);
        double changed = runUntilSceneChanges();
        EXPECT_NEAR(changed, firstFrameAt(first, first + 3) + kFrame, 1e-9);
        EXPECT_EQ(scene(), "GamePlay");
    }
}

TEST_F(Loader, WithoutItsBarTheLoadingScreenStillLeavesOnTime) {
    LoadingScene& loader = build<LoadingScene>();
    loader.loadingBar.reset();
    world().setTimeScale(0);
    double changed = runUntilSceneChanges();
    EXPECT_EQ(scene(), "GamePlay");
    EXPECT_NEAR(changed, firstFrameAt(startedAt, startedAt + 3) + kFrame, 1e-9);
    ASSERT_FALSE(errors().empty()) << "each frame's bar update fails and says so";
    EXPECT_NE(errors().front().find("LoadingScene"), std::string::npos) << errors().front();
}

}  // namespace
