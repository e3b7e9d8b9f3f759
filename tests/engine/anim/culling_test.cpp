// Animator culling: a figure the main camera cannot see, away from it, keeps
// its time, states, events and root motion but leaves its bones alone, and
// is posed before it is drawn in the frame the camera comes to see it.
#include <cmath>

#include "AnimTestSupport.h"
#include "engine/core/Registry.h"
#include "engine/look/Camera.h"

using namespace animtest;

namespace {

// Turns the camera to face back along -z in a late callback, when asked:
// after the animation step, before the picture is drawn.
class LateTurner : public Component {
public:
    bool turn = false;
    void onLateUpdate() override {
        // Half a turn about y swings the view from +z to -z. The rotation is set outright, not
        // added, so repeating it each frame keeps the camera there.
        if (turn) transform().setRotation(Quat::euler(0, 180, 0));
    }
};
REGISTER_COMPONENT(LateTurner);

// The base class is built first, so `world` exists when `eye` is made from it, and `eye` must be
// declared before `camera`, which is added to it.
struct CullWorld : AnimWorld {
    GameObject& eye = world.createObject("Eye");
    Camera& camera = eye.addComponent<Camera>();  // at the origin, looking along +z
    // The tag is what makes this the main camera for culling; a row below takes it away to get a
    // world without one.
    CullWorld() { eye.setTag("MainCamera"); }

    // Builds a figure of the "culled" file at a given place. The recorder gives its events a
    // receiver and lets a test compare what was called and when.
    Animator& figureAt(const std::string& name, Vec3 at, Animator::Culling culling) {
        GameObject& f = figure(name);
        f.transform().setPosition(at);
        f.addComponent<EventRecorder>();
        Animator& a = animator(f, "culled");
        a.setCulling(culling);
        return a;
    }
};

// Tells whether the bones were left alone. Exact comparison works because a bone nobody poses
// keeps its starting zero position and identity rotation to the bit. One moved bone of the two is
// enough to make it false.
bool atRest(AnimWorld& w, GameObject& f) {
    const Quat q = w.head(f).localRotation();
    return w.arm(f).localPosition() == Vec3{} && q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1;
}

TEST(AnimatorCulling, OnlyAFigureOutOfViewAndAwayFromTheCameraIsLeftUnposed) {
    constexpr auto kOff = Animator::Culling::Offscreen;
    constexpr auto kAlways = Animator::Culling::Always;
    // At 16:9 and 60° up, the view's right edge at z = 40 is at x ≈ 41.06.
    struct Row {
        const char* what;
        Vec3 at;
        Animator::Culling culling;
        bool posed;
        // False takes the tag off the camera, and then even an Offscreen figure far behind must be
        // posed.
        bool camera = true;
        // So large that the far plane matters only in the row that sets 100, where the figure
        // stands at 150.
        float farPlane = 1000;
    };
    // With 60° up, the view's top is at z * tan 30°: at z = 20 that is about 11.5, well below y =
    // 40. At z = 10 the right edge is at about 10.3, far short of x = 60. The figure at x = 42.5
    // has its origin about 1.4 past the edge at 41.06, so only its bounds can bring it into view.
    // Likewise at z = -12 the origin is 12 m away and only the bounds come within 10 m.
    const Row rows[] = {
        {"in view, far", {0, 0, 50}, kOff, true},
        {"behind the camera, far", {0, 0, -50}, kOff, false},
        {"behind, its bounds within 10 m though its place is not", {0, 0, -12}, kOff, true},
        {"beside, outside the view", {60, 0, 10}, kOff, false},
        {"above the view", {0, 40, 20}, kOff, false},
        {"past the right edge, its bounds reaching in", {42.5f, 0, 40}, kOff, true},
        {"beyond the far plane", {0, 0, 150}, kOff, false, true, 100},
        {"always posed", {0, 0, -50}, kAlways, true},
        {"no main camera", {0, 0, -50}, kOff, true, false},
    };
    for (const Row& r : rows) {
        CullWorld w;
        if (!r.camera) w.eye.setTag("Untagged");
        w.camera.farPlane = r.farPlane;
        Animator& a = w.figureAt("Fig", r.at, r.culling);
        // Enough frames for the clip to take the bones off their rest pose, otherwise a posed
        // figure would look unposed.
        w.frames(20);
        EXPECT_EQ(!atRest(w, a.gameObject()), r.posed) << r.what;
        // The animator's own report must agree with what happened to the bones.
        EXPECT_EQ(a.poseSkipped(), !r.posed) << r.what;
        // Checked in the unposed rows too: skipping the pose must not stop the clock.
        EXPECT_GT(a.normalizedTime(), 0.3) << r.what;
    }
}

// The two figures share file, place and inputs and differ only in culling, so the twin shows what
// the culled one should have done at every frame.
TEST(AnimatorCulling, AnUnposedFigurePlaysOnAndComesIntoViewPosedLikeAnAlwaysPosedTwin) {
    struct Row {
        const char* what;
        bool cameraTurnsLate;  // else the figures step in front of the camera
    };
    const Row rows[] = {{"the camera turns after the animation step", true},
                        {"the figures move into view", false}};
    for (const Row& r : rows) {
        CullWorld w;
        // Added in both rows, but idle until `turn` is set.
        LateTurner& turner = w.eye.addComponent<LateTurner>();
        Animator& culled = w.figureAt("Culled", {0, 0, -50}, Animator::Culling::Offscreen);
        Animator& twin = w.figureAt("Twin", {0, 0, -50}, Animator::Culling::Always);
        GameObject& c = culled.gameObject();
        GameObject& t = twin.gameObject();
        // Root motion moves the objects themselves, so the position check below covers movement
        // that must go on while the bones are skipped.
        culled.setApplyRootMotion(true);
        twin.setApplyRootMotion(true);
        // Walk, strike (a cross-fade, an event, an exit time, a fade back).
        for (int frame = 0; frame < 100; ++frame) {
            if (frame == 30) {
                culled.setTrigger("strike");
                twin.setTrigger("strike");
            }
            w.frames(1);
            // ASSERT rather than EXPECT, so a divergence stops at its first frame. The values are
            // compared exactly, as both figures go through the same steps.
            ASSERT_EQ(culled.currentStateName(), twin.currentStateName()) << r.what << ", frame " << frame;
            ASSERT_EQ(culled.normalizedTime(), twin.normalizedTime()) << r.what << ", frame " << frame;
            ASSERT_EQ(culled.isInTransition(), twin.isInTransition()) << r.what << ", frame " << frame;
            ASSERT_EQ(c.transform().position(), t.transform().position()) << r.what << ", frame " << frame;
            // The culled bones must stay untouched through the cross-fade as well as in the plain
            // states.
            ASSERT_TRUE(atRest(w, c)) << r.what << ", frame " << frame;
        }
        // Shows that the clips do move these bones, so the rest check on the culled figure means
        // something.
        EXPECT_FALSE(atRest(w, t));
        EXPECT_EQ(c.getComponent<EventRecorder>()->calls, t.getComponent<EventRecorder>()->calls) << r.what;
        // Keeps the comparison above from passing on two empty records, and shows that the strike
        // fired its event once and not again.
        EXPECT_EQ(c.getComponent<EventRecorder>()->framesOf("R_Arm_collider_enable").size(), 1u) << r.what;

        if (r.cameraTurnsLate) {
            // The camera swings round after the animation step has judged the figure out of view.
            // It must then be posed later in that same frame, before the picture is drawn.
            turner.turn = true;
        } else {
            // Both are put at the same spot, 30 in front of the camera, so their poses remain
            // comparable.
            c.transform().setPosition({0, 0, 30});
            t.transform().setPosition({0, 0, 30});
        }
        // The first frame is the one in which the figure comes into view; the second shows that
        // posing carries on from there.
        for (int frame = 0; frame < 2; ++frame) {
            w.frames(1);
            EXPECT_FALSE(culled.poseSkipped()) << r.what;
            EXPECT_EQ(w.arm(c).localPosition(), w.arm(t).localPosition()) << r.what << ", frame " << frame;
            EXPECT_EQ(w.arm(c).localRotation(), w.arm(t).localRotation()) << r.what << ", frame " << frame;
            EXPECT_EQ(w.head(c).localRotation(), w.head(t).localRotation()) << r.what << ", frame " << frame;
        }
    }
}

TEST(AnimatorCulling, TheSceneFieldTakesItsTwoWordsAndNamesABadOne) {
    struct Row {
        const char* value;
        Animator::Culling culling;
        bool error;
    };
    const Row rows[] = {{"always", Animator::Culling::Always, false},
                        {"offscreen", Animator::Culling::Offscreen, false},
                        {"Offscreen", Animator::Culling::Always, true},
                        {"", Animator::Culling::Always, true}};
    const FieldInfo* field = Registry::instance().find("Animator")->field("culling");
    // The field is used through this pointer in every row, so without it the test must end here.
    ASSERT_NE(field, nullptr);
    for (const Row& r : rows) {
        CullWorld w;
        GameObject& f = w.figure("Fig");
        // Behind the camera and far off, where the two settings give different results: Always
        // poses the figure, Offscreen leaves it at rest.
        f.transform().setPosition({0, 0, -50});
        // Inactive until the field has been set, so the animator becomes active with the value
        // already in place.
        f.setActive(false);
        Animator& a = w.animator(f, "culled");
        FieldValue v;
        v.kind = FieldKind::String;
        v.s = r.value;
        field->set(a, v);
        f.setActive(true);
        // A word that is not known leaves the figure always posed. Case counts: "Offscreen" is
        // refused though "offscreen" is taken.
        EXPECT_EQ(a.culling(), r.culling) << r.value;
        const auto errors = w.logged(LogLevel::Error, "unknown culling");
        ASSERT_EQ(errors.size(), r.error ? 1u : 0u) << r.value;
        if (r.error) {
            // The error must name the figure and, below, quote the word with the two valid ones,
            // so that the scene's author can find the spot.
            EXPECT_NE(errors[0].find("Animator on \"Fig\""), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find("\"" + std::string(r.value) + "\" (one of always, offscreen)"), std::string::npos)
                << errors[0];
        }
        w.frames(5);
        // Checks the effect and not just the stored value: after five frames only the Offscreen
        // figure is still at rest.
        EXPECT_EQ(atRest(w, f), r.culling == Animator::Culling::Offscreen) << r.value;
    }
}

}  // namespace
