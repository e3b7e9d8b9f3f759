/*
 * Builds a small city scene in a World out of coloured primitive meshes, with a HUD when the UI
 * module is compiled in. buildCityScene drives it: sky and sun first, then ground, streets and
 * blocks, then the hero, opponents and cars, then the camera and the HUD, with pointers to the
 * notable objects collected in the returned CityScene. Small helpers create objects under a
 * parent, so larger things are trees of named children. A single seeded random stream feeds
 * buildings, figures and cars in that order, so an extra draw early on changes what comes after
 * it.
 */
#include "CityScene.h"

#include <algorithm>
#include <string>

#include "engine/look/Camera.h"
#include "engine/look/Light.h"
#include "engine/look/MeshRenderer.h"
#include "engine/look/Sky.h"
#if CITYBRAWL_HAS_UI
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/TouchButton.h"
#include "engine/ui/TouchControls.h"
#include "engine/ui/TouchJoystick.h"
#include "engine/ui/UiCanvas.h"
#endif

namespace cb::demo {

namespace {

constexpr float kPeriod = 30;      // road centre to road centre
constexpr float kRoadWidth = 10;
constexpr float kBlock = kPeriod - kRoadWidth;

MeshRenderer& look(GameObject& o, const char* mesh, Color c) {
    auto& mr = o.addComponent<MeshRenderer>();
    mr.mesh = mesh;
    mr.setColor(c);
    return mr;
}

// The size becomes the object's own scale, which children would inherit, so limbs and wheels hang
// from a joint or an unscaled root instead of from another part.
GameObject& part(World& w, GameObject& parent, const char* name, const char* mesh, Vec3 pos, Vec3 size, Color c) {
    GameObject& o = w.createObject(name, &parent);
    o.transform().setLocalPosition(pos);
    o.transform().setLocalScale(size);
    look(o, mesh, c);
    return o;
}

GameObject& joint(World& w, GameObject& parent, const char* name, Vec3 pos, Vec3 euler) {
    GameObject& o = w.createObject(name, &parent);
    o.transform().setLocalPosition(pos);
    o.transform().setLocalEulerAngles(euler);
    return o;
}

GameObject& slab(World& w, GameObject& parent, const char* name, Vec3 centre, Vec3 size, Color c) {
    GameObject& o = part(w, parent, name, "box", centre, size, c);
    o.getComponent<MeshRenderer>()->castShadows = false;
    return o;
}

Color shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// The random picks below pass the entry counts as literals, such as range(0, 8) for these eight,
// so a palette that grows or shrinks needs its pick changed too.
const Color kBuildingColors[] = {{0.82f, 0.76f, 0.64f, 1}, {0.70f, 0.42f, 0.34f, 1}, {0.55f, 0.62f, 0.70f, 1},
                                 {0.90f, 0.86f, 0.78f, 1}, {0.45f, 0.60f, 0.58f, 1}, {0.76f, 0.66f, 0.50f, 1},
                                 {0.62f, 0.60f, 0.62f, 1}, {0.86f, 0.70f, 0.52f, 1}};
const Color kShirts[] = {{0.85f, 0.20f, 0.18f, 1}, {0.20f, 0.65f, 0.30f, 1}, {0.92f, 0.70f, 0.15f, 1},
                         {0.55f, 0.25f, 0.60f, 1}, {0.95f, 0.45f, 0.15f, 1}, {0.30f, 0.30f, 0.32f, 1}};
const Color kTrousers[] = {{0.15f, 0.17f, 0.25f, 1}, {0.30f, 0.25f, 0.20f, 1}, {0.12f, 0.12f, 0.12f, 1}};
const Color kSkins[] = {{0.95f, 0.78f, 0.62f, 1}, {0.72f, 0.52f, 0.38f, 1}, {0.45f, 0.32f, 0.24f, 1}};
const Color kPaints[] = {{0.80f, 0.10f, 0.12f, 1}, {0.95f, 0.80f, 0.10f, 1}, {0.15f, 0.35f, 0.75f, 1},
                         {0.92f, 0.92f, 0.92f, 1}, {0.18f, 0.55f, 0.35f, 1}, {0.15f, 0.15f, 0.17f, 1}};

// Puts one building in each quarter of the block, with the low two bits of i choosing the signs: 0
// is (-x, -z), 1 is (+x, -z), 2 is (-x, +z). The widest footprint, 8.6, spans 0.5 to 9.1 from the
// centre, inside the pavement's 10. The count adds to the caller's total rather than starting
// afresh.
void addBlock(World& w, GameObject& city, Random& rnd, Vec3 centre, bool trees, int& buildings) {
    slab(w, city, "Pavement", centre + Vec3{0, 0, 0}, {kBlock, 0.06f, kBlock}, {0.62f, 0.62f, 0.60f, 1});
    for (int i = 0; i < 4; ++i) {
        float sx = (i & 1) ? 1.0f : -1.0f, sz = (i & 2) ? 1.0f : -1.0f;
        float foot = rnd.rangeFloat(7.0f, 8.6f), depth = rnd.rangeFloat(7.0f, 8.6f);
        float height = rnd.rangeFloat(6, 30);
        Color c = kBuildingColors[rnd.range(0, 8)];
        // Boxes are placed by their centre, so half the height puts the base at y = 0. A building
        // 20 high is centred at 10, and its 0.6 thick roof, centred at 20.3, starts right at the
        // top of the walls.
        Vec3 at = centre + Vec3{sx * 4.8f, height * 0.5f, sz * 4.8f};
        part(w, city, "Building", "box", at, {foot, height, depth}, c);
        part(w, city, "Roof", "box", {at.x, height + 0.3f, at.z}, {foot + 0.5f, 0.6f, depth + 0.5f}, shade(c, 0.62f));
        ++buildings;
    }
    // Trees take nothing from the random stream, so switching them off leaves the buildings,
    // figures and cars as they were.
    if (!trees) return;
    for (int i = 0; i < 4; ++i) {
        float sx = (i & 1) ? 1.0f : -1.0f, sz = (i & 2) ? 1.0f : -1.0f;
        Vec3 at = centre + Vec3{sx * (kBlock * 0.5f - 1.0f), 0, sz * (kBlock * 0.5f - 1.0f)};
        part(w, city, "Trunk", "cylinder", at + Vec3{0, 1.2f, 0}, {0.3f, 1.2f, 0.3f}, {0.40f, 0.28f, 0.18f, 1});
        part(w, city, "Crown", "sphere", at + Vec3{0, 3.4f, 0}, {2.3f, 2.5f, 2.3f}, {0.22f, 0.50f, 0.22f, 1});
    }
}

void addStreets(World& w, GameObject& city, int blocks) {
    float half = blocks * kPeriod * 0.5f;
    // The extra road width carries a road to the outer edge of the last one it crosses: 8 blocks
    // give nine centres from -120 to 120 and a length of 250, reaching 125.
    float length = blocks * kPeriod + kRoadWidth;
    Color asphalt{0.20f, 0.21f, 0.23f, 1}, paint{0.92f, 0.92f, 0.86f, 1};
    for (int k = 0; k <= blocks; ++k) {
        float c = -half + k * kPeriod;
        slab(w, city, "Road", {c, 0, 0}, {kRoadWidth, 0.04f, length}, asphalt);
        // Surfaces overlap at the junctions, so their tops differ slightly to keep the depth test
        // from flickering between them: 0.02 and 0.021 for the roads, 0.035 and 0.036 for the
        // lines, 0.04 for the crossings.
        slab(w, city, "Road", {0, 0.001f, c}, {length, 0.04f, kRoadWidth}, asphalt);
        slab(w, city, "Line", {c, 0.005f, 0}, {0.18f, 0.06f, length}, paint);
        slab(w, city, "Line", {0, 0.006f, c}, {length, 0.06f, 0.18f}, paint);
    }
    // Zebra crossings around the central crossroads.
    for (int side = 0; side < 4; ++side)
        for (int s = -3; s <= 3; ++s) {
            // Stripes are centred 6.5 out and 2.4 long, so they run from 5.3 to 7.7, just clear of
            // the junction's edge at 5. Roads meet at the origin only for an even block count: 8
            // puts k = 4 at 0, while 7 gives centres at -15 and 15.
            float along = s * 1.2f, out = kRoadWidth * 0.5f + 1.5f;
            Vec3 at = side < 2 ? Vec3{along, 0.01f, side == 0 ? out : -out} : Vec3{side == 2 ? out : -out, 0.01f, along};
            Vec3 size = side < 2 ? Vec3{0.6f, 0.06f, 2.4f} : Vec3{2.4f, 0.06f, 0.6f};
            slab(w, city, "Crossing", at, size, paint);
        }
}

#if CITYBRAWL_HAS_UI
// The position is taken from the anchor to the pivot, so a corner element passes the matching
// pivot: the health bar's {0, 1} with {24, -24} sets its own top-left corner 24 in and 24 down
// from the parent's.
GameObject& uiObject(World& w, GameObject& parent, const char* name, const char* anchor, Vec2 pos, Vec2 size,
                     Vec2 pivot = {0.5f, 0.5f}) {
    GameObject& o = w.createObject(name, &parent);
    auto& rt = o.addComponent<RectTransform>();
    rt.anchor = anchor;
    rt.pos = pos;
    rt.size = size;
    rt.pivot = pivot;
    return o;
}

// Fills the parent but for a margin on each side.
GameObject& inset(World& w, GameObject& parent, const char* name, Vec2 margin, Vec2 shift = {}) {
    GameObject& o = uiObject(w, parent, name, "stretch", shift, {});
    o.getComponent<RectTransform>()->margin = margin;
    return o;
}

Image& image(GameObject& o, Color c) {
    auto& img = o.addComponent<Image>();
    img.color = c;
    return img;
}

Text& label(World& w, GameObject& parent, const char* text, int size, Color c, const char* align = "center",
            bool bold = true) {
    GameObject& o = inset(w, parent, (parent.name() + "Label").c_str(), {0, 0});
    auto& t = o.addComponent<Text>();
    t.text = text;
    t.fontSize = size;
    t.color = c;
    t.alignment = align;
    t.bold = bold;
    return t;
}

GameObject& button(World& w, GameObject& parent, const char* name, const char* text, Vec2 pos, float size, Color c) {
    GameObject& o = uiObject(w, parent, name, "bottom-right", pos, {size, size});
    image(o, c);
    o.addComponent<Button>();
    label(w, o, text, int(size * 0.2f), {1, 1, 1, 1});
    return o;
}

GameObject* addHud(World& w) {
    GameObject& canvas = w.createObject("Canvas");
    canvas.addComponent<UiCanvas>();
    GameObject& hud = inset(w, canvas, "gameplayUI", {0, 0});

    GameObject& bar = uiObject(w, hud, "HealthBar", "top-left", {24, -24}, {360, 30}, {0, 1});
    image(bar, {0.05f, 0.05f, 0.08f, 0.65f});
    GameObject& fill = inset(w, bar, "HealthFill", {4, 4});
    Image& hp = image(fill, kHealthRed);
    hp.fillMethod = "horizontal";
    hp.fillAmount = 0.72f;
    GameObject& name = uiObject(w, hud, "HeroName", "top-left", {24, -58}, {360, 30}, {0, 1});
    label(w, name, "CAPTAIN STEEL", 20, {1, 1, 1, 0.95f}, "left");

    GameObject& coins = uiObject(w, hud, "Coins", "top-right", {-24, -24}, {200, 44}, {1, 1});
    image(coins, {0.05f, 0.05f, 0.08f, 0.55f});
    GameObject& coin = uiObject(w, coins, "CoinIcon", "left", {26, 0}, {30, 30});
    image(coin, {1.0f, 0.80f, 0.15f, 1});
    // In the 200-wide box, a margin of 35 shifted right by 25 leaves 60 on the left and 10 on the
    // right, so the number starts beyond the icon, which ends at 41.
    GameObject& coinText = inset(w, coins, "CoinText", {35, 0}, {25, 0});
    label(w, coinText, "1250", 28, {1.0f, 0.88f, 0.35f, 1}, "right");

    GameObject& timer = uiObject(w, hud, "timerbg", "top", {0, -24}, {300, 18}, {0.5f, 1});
    image(timer, {0.05f, 0.05f, 0.08f, 0.6f});
    GameObject& timeFill = inset(w, timer, "timeBar", {3, 3});
    Image& tf = image(timeFill, {0.30f, 0.85f, 0.95f, 1});
    tf.fillMethod = "horizontal";
    tf.fillAmount = 0.6f;
    GameObject& counter = uiObject(w, hud, "enemycounterbg", "top", {0, -48}, {300, 36}, {0.5f, 1});
    label(w, counter, "ENEMIES 3 / 12", 24, {1, 1, 1, 1});

    GameObject& touch = inset(w, canvas, "touchControlsUI", {0, 0});
    touch.addComponent<TouchControls>();
    GameObject& stick = uiObject(w, touch, "Joystick", "bottom-left", {170, 170}, {230, 230});
    image(stick, {1, 1, 1, 0.22f});
    stick.addComponent<TouchJoystick>().knobColor = {1, 1, 1, 0.7f};

    button(w, hud, "punchBtn", "PUNCH", {-120, 130}, 130, {0.85f, 0.25f, 0.20f, 0.9f});
    button(w, hud, "kickBtn", "KICK", {-275, 95}, 105, {0.95f, 0.55f, 0.15f, 0.9f});
    GameObject& jump = uiObject(w, touch, "jumpbtn", "bottom-right", {-120, 290}, {105, 105});
    image(jump, {0.25f, 0.60f, 0.95f, 0.9f});
    jump.addComponent<TouchButton>().button = "Jump";
    label(w, jump, "JUMP", 21, {1, 1, 1, 1});
    GameObject& special = button(w, hud, "attackbtn", "SPECIAL", {-265, 240}, 105, {0.60f, 0.30f, 0.85f, 0.9f});
    GameObject& cover = inset(w, special, "attckfill", {0, 0});
    Image& cool = image(cover, {0, 0, 0, 0.55f});
    cool.fillMethod = "radial";
    cool.fillOrigin = "top";
    cool.fillAmount = 0.4f;
    // The cover lies over the whole button, so it must let presses through to the Button on its
    // parent.
    cool.raycastTarget = false;
    GameObject& pause = uiObject(w, hud, "pauseBtn", "top-right", {-24, -80}, {56, 56}, {1, 1});
    image(pause, {0.05f, 0.05f, 0.08f, 0.55f});
    pause.addComponent<Button>();
    label(w, pause, "II", 26, {1, 1, 1, 1});
    return &fill;
}
#endif

}  // namespace

GameObject& addFigure(World& w, Vec3 at, float yaw, Color shirt, Color trousers, Color skin, GameObject* parent) {
    GameObject& f = w.createObject("Fighter", parent);
    f.transform().setLocalPosition(at);
    f.transform().setLocalEulerAngles({0, yaw, 0});
    Color shoe{0.10f, 0.10f, 0.10f, 1};
    part(w, f, "Hips", "box", {0, 0.98f, 0}, {0.40f, 0.24f, 0.25f}, trousers);
    part(w, f, "Torso", "box", {0, 1.40f, 0}, {0.52f, 0.62f, 0.30f}, shirt);
    part(w, f, "Head", "sphere", {0, 1.90f, 0}, {0.30f, 0.33f, 0.30f}, skin);
    for (float side : {-1.0f, 1.0f}) {
        bool left = side < 0;
        // Turning the joint swings the arm and hand together. With +z as the front, -35 about x
        // brings them forward and the side-signed 12 about z spreads them away from the body.
        GameObject& shoulder = joint(w, f, left ? "L_Shoulder" : "R_Shoulder", {side * 0.34f, 1.64f, 0},
                                     {-35, 0, side * 12});
        part(w, shoulder, left ? "L_Arm" : "R_Arm", "capsule", {0, -0.30f, 0}, {0.15f, 0.32f, 0.15f}, shirt);
        part(w, shoulder, left ? "L_Hand" : "R_Hand", "sphere", {0, -0.64f, 0}, {0.14f, 0.14f, 0.14f}, skin);
        // The opposite signs put the left leg forward and the right leg back. Untilted, the sole
        // of the shoe is at 0.92 - 0.86 - 0.05 = 0.01, so the figure's origin is on the ground
        // between its feet.
        GameObject& hip = joint(w, f, left ? "L_Hip" : "R_Hip", {side * 0.12f, 0.92f, 0}, {side * 8, 0, 0});
        part(w, hip, left ? "L_Leg" : "R_Leg", "capsule", {0, -0.43f, 0}, {0.18f, 0.43f, 0.18f}, trousers);
        part(w, hip, left ? "L_Shoe" : "R_Shoe", "box", {0, -0.86f, 0.06f}, {0.17f, 0.10f, 0.30f}, shoe);
    }
    return f;
}

GameObject& addCar(World& w, Vec3 at, float yaw, Color paint) {
    GameObject& car = w.createObject("Car");
    car.setTag("Car");
    car.transform().setLocalPosition(at);
    car.transform().setLocalEulerAngles({0, yaw, 0});
    part(w, car, "Body", "box", {0, 0.68f, 0}, {1.9f, 0.62f, 4.3f}, paint);
    part(w, car, "Cabin", "box", {0, 1.24f, -0.25f}, {1.66f, 0.56f, 2.2f}, shade(paint, 0.9f));
    part(w, car, "Glass", "box", {0, 1.22f, -0.25f}, {1.70f, 0.40f, 2.05f}, {0.16f, 0.22f, 0.30f, 1});
    Color tyre{0.08f, 0.08f, 0.09f, 1};
    for (int i = 0; i < 4; ++i) {
        float sx = (i & 1) ? 0.92f : -0.92f, sz = (i & 2) ? 1.35f : -1.35f;
        GameObject& wheel = part(w, car, "Wheel", "cylinder", {sx, 0.34f, sz}, {0.68f, 0.13f, 0.68f}, tyre);
        // Lays the cylinder's axis along x as an axle. The wheel's centre is at 0.34, half its
        // 0.68 diameter, so it rests on the ground.
        wheel.transform().setLocalEulerAngles({0, 0, 90});
    }
    for (float sx : {-0.62f, 0.62f}) {
        GameObject& lamp = part(w, car, "Headlight", "box", {sx, 0.78f, 2.16f}, {0.34f, 0.14f, 0.04f}, {1, 0.96f, 0.75f, 1});
        lamp.getComponent<MeshRenderer>()->emissive = true;
    }
    return car;
}

CityScene buildCityScene(World& w, const CitySceneOptions& o) {
    CityScene s;
    Random rnd(o.seed);

    GameObject& skyObject = w.createObject("Sky");
    Sky& sky = skyObject.addComponent<Sky>();
    sky.top = {0.20f, 0.42f, 0.82f, 1};
    sky.horizon = {0.74f, 0.84f, 0.95f, 1};
    sky.bottom = {0.50f, 0.52f, 0.55f, 1};
    sky.isDefault = true;
    sky.fogDistance = 320;
    s.sky = &skyObject;

    GameObject& sun = w.createObject("Lights");
    sun.transform().setLocalEulerAngles({52, 32, 0});
    Light& light = sun.addComponent<Light>();
    light.color = {1, 0.96f, 0.88f, 1};
    light.ambient = 0.42f;
    s.light = &sun;

    GameObject& city = w.createObject("City");
    float half = o.blocks * kPeriod * 0.5f;
    // Centred at -0.5 with a thickness of 1, so its top is y = 0. With 8 blocks it reaches 150
    // from the centre, past the roads' 125.
    slab(w, city, "Ground", {0, -0.5f, 0}, {o.blocks * kPeriod + 60, 1, o.blocks * kPeriod + 60}, {0.36f, 0.48f, 0.30f, 1});
    addStreets(w, city, o.blocks);
    for (int bx = 0; bx < o.blocks; ++bx)
        for (int bz = 0; bz < o.blocks; ++bz)
            addBlock(w, city, rnd, {-half + (bx + 0.5f) * kPeriod, 0, -half + (bz + 0.5f) * kPeriod}, o.trees, s.buildings);

    // The hero stands on the street running along z, facing down it.
    s.hero = &addFigure(w, {0.6f, 0, -6}, 0, kHeroShirt, {0.12f, 0.14f, 0.30f, 1}, kSkins[0]);
    s.hero->setName("Hero1");
    s.hero->setTag("Player");
    // Looked up by the name addFigure gives the part, so the two must change together.
    s.heroTorso = s.hero->findChild("Torso");
    for (int i = 0; i < o.figures; ++i) {
        // Opponents in loose rows up the street, turned towards the hero.
        int row = i / 5, col = i % 5;
        // Five to a row: i = 7 is row 1, col 2, so x = 0 and z = 1.1 before the jitter. At its
        // largest the jitter still leaves neighbours 1.2 apart and rows 1.8 apart.
        Vec3 at{-3.6f + col * 1.8f + rnd.rangeFloat(-0.3f, 0.3f), 0, -1.5f + row * 2.6f + rnd.rangeFloat(-0.4f, 0.4f)};
        GameObject& f = addFigure(w, at, 180 + rnd.rangeFloat(-25, 25), kShirts[rnd.range(0, 6)],
                                  kTrousers[rnd.range(0, 3)], kSkins[rnd.range(0, 3)]);
        f.setTag("Enemy");
        s.figures.push_back(&f);
    }
    for (int i = 0; i < o.cars; ++i) {
        // Parked along both kerbs of the hero's street, then on the cross streets.
        bool cross = i >= 12;
        int k = cross ? i - 12 : i;
        float side = (k % 2) ? 3.2f : -3.2f;
        // Cars go in pairs, one on each side, as k / 2 is whole-number division: 0 and 1 both get
        // -10, 2 and 3 get -2.5. From the thirteenth car on, k restarts and they line up along x
        // on the road centred at z = 30.
        float along = -10 + (k / 2) * 7.5f;
        Vec3 at = cross ? Vec3{along + 14, 0, side + kPeriod} : Vec3{side, 0, along + 4};
        float yaw = cross ? (side > 0 ? 90.0f : -90.0f) : (side > 0 ? 0.0f : 180.0f);
        s.cars.push_back(&addCar(w, at, yaw + rnd.rangeFloat(-4, 4), kPaints[rnd.range(0, 6)]));
    }

    GameObject& cam = w.createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setLocalPosition({0.6f, 4.4f, -14.5f});
    // lookAt turns the camera from where it stands, so the position must be set first.
    cam.transform().lookAt({0.6f, 1.6f, -1});
    cam.addComponent<Camera>().fieldOfView = 60;
    s.camera = &cam;

#if CITYBRAWL_HAS_UI
    // healthFill also stays null when the HUD is switched off.
    if (o.hud) s.healthFill = addHud(w);
#endif
    return s;
}

}  // namespace cb::demo
