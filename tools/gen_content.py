#!/usr/bin/env python3
"""Writes the level scene and the spawn templates under content/.

The city, the level definitions and the HUD layout are easier to keep right as
a program than as hand-written JSON: run this after changing it and commit the
output (`python3 tools/gen_content.py`). The content check (`citybrawl
check-content`) then proves every reference and field.
"""
import json
import math
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import content_extras  # noqa: E402  (liftable cars and dogs)
import content_services  # noqa: E402  (advertising facade, sharing, reminder)
import content_menus  # noqa: E402  (the menu scene)

ROOT = os.environ.get("CITYBRAWL_CONTENT_OUT") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content")


def obj(name, *components, children=(), **kw):
    o = {"name": name}
    for key in ("id", "tag", "active", "position", "rotation", "scale", "rect"):
        if key in kw:
            o[key] = kw.pop(key)
    if kw:
        raise ValueError(f"unknown keys for {name}: {kw}")
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def instance(template, name, **kw):
    o = {"instance": template, "name": name}
    for key in ("tag", "active", "position", "rotation", "scale", "set", "children", "components"):
        if key in kw:
            o[key] = kw.pop(key)
    if kw:
        raise ValueError(f"unknown keys for instance {name}: {kw}")
    return o


def comp(type_, **fields):
    c = {"type": type_}
    c.update(fields)
    return c


def mesh(kind, color, **kw):
    return comp("MeshRenderer", mesh=kind, materials=[color], **kw)


def rgb(h, a=1.0):
    h = h.lstrip("#")
    return [round(int(h[i:i + 2], 16) / 255.0, 4) for i in (0, 2, 4)] + [a]


def write(rel, data):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


# --- the city -------------------------------------------------------------------

ROADS = [-80, -40, 0, 40, 80]   # road centre lines along x and along z
ROAD_WIDTH = 12
HALF = 100
BUILDING_COLORS = ["#c9b79c", "#d98c5f", "#8fb3c9", "#e0c97a", "#b0707a", "#9fc7a8", "#e6d3b3",
                   "#7f9fb8", "#c4866a", "#a8a0c8", "#d6b08c", "#90a4ae"]


def blocks():
    """Rectangles (x0, z0, x1, z1) between the roads."""
    edges = [-HALF] + [r for r in ROADS] + [HALF]
    spans = []
    for a, b in zip(edges, edges[1:]):
        lo = a + (ROAD_WIDTH / 2 if a in ROADS else 0)
        hi = b - (ROAD_WIDTH / 2 if b in ROADS else 0)
        spans.append((lo, hi))
    for x0, x1 in spans:
        for z0, z1 in spans:
            yield x0, z0, x1, z1


def city(rng):
    children = [obj("Ground", comp("BoxCollider", size=[2 * HALF, 1, 2 * HALF]),
                    mesh("box", rgb("#6f8a5a")), position=[0, -0.5, 0], scale=[1, 1, 1])]
    roads = []
    for i, r in enumerate(ROADS):
        roads.append(obj(f"RoadX{i}", mesh("box", rgb("#3b3d40"), castShadows=False),
                         position=[0, 0.01, r], scale=[2 * HALF, 0.02, ROAD_WIDTH]))
        roads.append(obj(f"RoadZ{i}", mesh("box", rgb("#3b3d40"), castShadows=False),
                         position=[r, 0.012, 0], scale=[ROAD_WIDTH, 0.02, 2 * HALF]))
        for k in range(-9, 10, 2):
            roads.append(obj(f"LineX{i}_{k}", mesh("box", rgb("#e8e2c8"), castShadows=False),
                             position=[k * 10, 0.03, r], scale=[4, 0.01, 0.3]))
            roads.append(obj(f"LineZ{i}_{k}", mesh("box", rgb("#e8e2c8"), castShadows=False),
                             position=[r, 0.03, k * 10], scale=[0.3, 0.01, 4]))
    children.append(obj("Roads", children=roads))
    buildings = []
    n = 0
    for x0, z0, x1, z1 in blocks():
        w, d = x1 - x0, z1 - z0
        if w < 8 or d < 8:
            continue
        # Up to 2×2 buildings a block, set back from the pavement.
        cols = 2 if w > 20 else 1
        rows = 2 if d > 20 else 1
        for c in range(cols):
            for r in range(rows):
                if (x0 + x1) == 0 and (z0 + z1) == 0:
                    continue
                cw, rd = w / cols, d / rows
                bw = cw - 4 - rng.uniform(0, 3)
                bd = rd - 4 - rng.uniform(0, 3)
                h = rng.choice([6, 9, 12, 15, 18, 24, 30])
                cx = x0 + cw * (c + 0.5)
                cz = z0 + rd * (r + 0.5)
                color = rgb(rng.choice(BUILDING_COLORS))
                buildings.append(obj(f"Building{n}", comp("BoxCollider", size=[1, 1, 1]),
                                     mesh("box", color), position=[round(cx, 2), h / 2, round(cz, 2)],
                                     scale=[round(bw, 2), h, round(bd, 2)]))
                n += 1
    children.append(obj("Buildings", children=buildings))
    # Pavements under every block and trees along them: looks only, nothing to
    # collide with or bake.
    pavements, trees = [], []
    for i, (x0, z0, x1, z1) in enumerate(blocks()):
        pavements.append(obj(f"Pavement{i}", mesh("box", rgb("#9e9e98"), castShadows=False),
                             position=[round((x0 + x1) / 2, 2), 0.06, round((z0 + z1) / 2, 2)],
                             scale=[round(x1 - x0, 2), 0.12, round(z1 - z0, 2)]))
        if rng.random() < 0.55:
            tx = x0 + 1.5 if rng.random() < 0.5 else x1 - 1.5
            tz = round(rng.uniform(z0 + 3, z1 - 3), 2)
            h = round(rng.uniform(2.5, 4.0), 2)
            trees.append(obj(f"Tree{len(trees)}", position=[round(tx, 2), 0.12, tz], children=[
                obj("Trunk", mesh("cylinder", rgb("#6b4a2b")), position=[0, h / 2, 0], scale=[0.35, h / 2, 0.35]),
                obj("Crown", mesh("sphere", rgb(rng.choice(["#3f8f3a", "#4e9a41", "#2f7d32"]))),
                    position=[0, h + 1.2, 0], scale=[3.2, 3.0, 3.2]),
            ]))
    children.append(obj("Pavements", children=pavements))
    children.append(obj("Trees", children=trees))
    # Pavements round the central plaza and a few speed humps on the roads.
    humps = []
    for i, (x, z, rot) in enumerate([(20, 0, 0), (-20, 0, 0), (0, 60, 90), (60, -40, 90), (-60, 40, 0)]):
        humps.append(obj(f"Hump{i}", comp("BoxCollider", size=[1, 1, 1]), mesh("box", rgb("#d9b44a")),
                         tag="humpCollider", position=[x, 0.1, z], rotation=[0, rot, 0], scale=[1.2, 0.2, ROAD_WIDTH]))
    children.append(obj("Humps", children=humps))
    children.append(border_walls())
    return obj("City", children=children)


def border_walls(height=4.0, thickness=1.0):
    """The map's edge: a wall just outside each side of the ground, so no one walks off the city."""
    walls = []
    for i, (x, z, sx, sz) in enumerate([(0, HALF + thickness / 2, 2 * HALF + 2 * thickness, thickness),
                                        (0, -HALF - thickness / 2, 2 * HALF + 2 * thickness, thickness),
                                        (HALF + thickness / 2, 0, thickness, 2 * HALF),
                                        (-HALF - thickness / 2, 0, thickness, 2 * HALF)]):
        walls.append(obj(f"Wall{i}", comp("BoxCollider", size=[1, 1, 1]), mesh("box", rgb("#8a8478")),
                         position=[x, height / 2, z], scale=[sx, height, sz]))
    return obj("Walls", children=walls)


def waypoint_loops():
    """Closed loops of waypoints along the roads, one per traffic car."""
    loops = []
    ring = [(-80, -80), (80, -80), (80, 80), (-80, 80)]
    inner = [(-40, -40), (40, -40), (40, 40), (-40, 40)]
    cross = [(-80, 0), (80, 0), (80, 40), (-80, 40)]
    for base in (ring, inner, cross):
        loops.append(base)
        loops.append(list(reversed(base)))
    return loops




# --- figures ------------------------------------------------------------------------
#
# A figure is a root with the body (capsule), a physics body, the animation
# controller and the behaviour; its parts are children so clips can swing them:
#   Body, Head, L_Arm, R_Arm, L_Leg, R_Leg (pivots at shoulders and hips, each
#   with a mesh child), and the limbs' hit volumes on the arm and leg pivots.

SKIN = "#e0b48c"


def limb(name, side, y, length, color, hit_tag=None, damage=0, thickness=0.2, reach=0.45):
    """A limb pivot at (side, y) hanging down by `length`, with a mesh child
    and, for striking limbs, a trigger box round its far end (a little larger
    than the fist or foot, so a blow that looks like it lands does) and a
    WeaponDamage."""
    comps = []
    if hit_tag:
        # Off until a strike's animation event switches it on.
        comps.append(comp("BoxCollider", center=[0, -length + 0.05, 0], size=[reach + 0.15, reach * 2, reach + 0.15],
                          isTrigger=True, enabled=False))
        comps.append(comp("WeaponDamage", OtherTag=hit_tag, damage=damage, CarExplosion=CAR_EXPLOSION_REF))
    return obj(name, *comps, tag="Limb" if hit_tag else "Untagged", position=[side, y, 0], children=[
        obj("Mesh", mesh("box", rgb(color)), position=[0, -length / 2, 0], scale=[thickness, length, thickness]),
    ])


# Every figure carries this sound at its root; its striking limbs play it when
# they wreck a traffic car.
CAR_EXPLOSION_REF = "/CarExplosion"


def car_explosion_sound():
    return sound("CarExplosion", "explosion")


def figure_parts(shirt, trousers, skin=SKIN, hit_tag=None, punch=10, kick=12, scale=1.0):
    s = scale
    return [
        obj("Body", mesh("box", rgb(shirt)), position=[0, 1.25 * s, 0], scale=[0.55 * s, 0.7 * s, 0.3 * s]),
        obj("Hips", mesh("box", rgb(trousers)), position=[0, 0.88 * s, 0], scale=[0.5 * s, 0.15 * s, 0.28 * s]),
        obj("Head", mesh("sphere", rgb(skin)), position=[0, 1.8 * s, 0], scale=[0.34 * s, 0.36 * s, 0.34 * s]),
        limb("L_Arm", -0.36 * s, 1.55 * s, 0.7 * s, skin, hit_tag, punch, 0.16 * s),
        limb("R_Arm", 0.36 * s, 1.55 * s, 0.7 * s, skin, hit_tag, punch, 0.16 * s),
        limb("L_Leg", -0.14 * s, 0.85 * s, 0.85 * s, trousers, hit_tag, kick, 0.2 * s),
        limb("R_Leg", 0.14 * s, 0.85 * s, 0.85 * s, trousers, hit_tag, kick, 0.2 * s),
    ]


def health_bar(width=1.0):
    """An overhead bar: a background and a red bar object scaled along x by the
    health component (pivot at its left end, so it shrinks toward the left).
    It turns with the camera, and the fill stands out of the background on
    both faces, so it reads the same from every side."""
    return obj("HealthBarRoot", comp("FaceCamera"), position=[0, 2.35, 0], children=[
        obj("Back", mesh("box", rgb("#202020"), castShadows=False), scale=[width + 0.06, 0.14, 0.06]),
        obj("Bar", position=[-width / 2, 0, 0], children=[
            obj("Fill", mesh("box", rgb("#d92626"), castShadows=False, emissive=True),
                position=[width / 2, 0, 0], scale=[width, 0.1, 0.1]),
        ]),
    ])


def sound(name, clip, volume=1.0, loop=False, play_on_awake=False):
    return obj(name, comp("AudioSource", clip=clip, volume=volume, loop=loop, playOnAwake=play_on_awake))


def opponent_template(name, shirt, trousers, health, reward, punch, kick, speed, follow, attack, scale=1.0,
                      skin=SKIN):
    parts = figure_parts(shirt, trousers, skin=skin, hit_tag="Player", punch=punch * BLOW_SCALE,
                         kick=kick * BLOW_SCALE, scale=scale)
    root = obj(name,
               comp("CapsuleCollider", center=[0, 1.0 * scale, 0], radius=0.35 * scale, height=2.0 * scale),
               comp("Rigidbody", mass=70, freezeRotation=True, isKinematic=True, useGravity=False),
               # Nothing reads an opponent's limbs while it is out of sight and
               # away from the camera: its blows land only near the hero.
               comp("Animator", controller="fighter", culling="offscreen"),
               comp("NavMeshAgent", speed=speed, angularSpeed=240, acceleration=12, stoppingDistance=attack * 0.8,
                    radius=0.4, height=2.0 * scale),
               comp("HealthController", power=health, reward=reward, healthBar="/HealthBarRoot/Bar",
                    deathSound="/DeathSound"),
               comp("EnemyAI", L_Arm="/L_Arm", R_Arm="/R_Arm", Leg="/R_Leg", followThreshold=follow,
                    attackThreshold=attack, bloodSplashEffect="template:blood_splash", mouth="/Head"),
               comp("MinimapMarker", color=rgb("#e03030")),
               tag="Enemy",
               children=parts + [health_bar(0.9 * scale), sound("DeathSound", "death"), car_explosion_sound()])
    # Disabled until the briefing ends or the spawner releases a respawn.
    for c in root["components"]:
        if c["type"] in ("EnemyAI", "NavMeshAgent"):
            c["enabled"] = False
    return {"template": name, "root": root}


HEROES = [
    # name, shirt, trousers, skin, speed multiplier, jump power, punch, kick
    ("Hero1", "#1f5fbf", "#1c2440", SKIN, 1.0, 12, 10, 12),
    ("Hero2", "#c0392b", "#2d2d2d", "#c68e62", 1.05, 12.5, 11, 13),
    ("Hero3", "#27ae60", "#3b2f1f", "#8d5a3b", 1.1, 13, 12, 14),
    ("Hero4", "#f1c40f", "#40203a", "#f0c9a0", 1.15, 13.5, 14, 16),
]


# Ten times the time-up blow of 100, so that a hero who runs out of time with
# more than a tenth of his health left survives it and sees the time-up panel.
# Opponents' blows are scaled by less than half as much (BLOW_SCALE): every opponent of a
# level now comes for the hero within seconds of the briefing, not a few at a time.
HERO_HEALTH = 1000
BLOW_SCALE = 4


def hero_template():
    parts = figure_parts("#1f5fbf", "#1c2440", hit_tag="Enemy", punch=10, kick=12)
    slam = obj("SlamVolume",
               comp("BoxCollider", center=[0, 0.5, 0], size=[6, 1.5, 6], isTrigger=True),
               comp("WeaponDamage", OtherTag="Enemy", damage=20, CarExplosion=CAR_EXPLOSION_REF),
               active=False)
    root = obj("Hero",
               comp("CapsuleCollider", center=[0, 1.0, 0], radius=0.35, height=2.0, friction=0),
               comp("Rigidbody", mass=80, freezeRotation=True),
               comp("Animator", controller="hero", applyRootMotion=True),
               comp("HealthController", isPlayer=True, power=HERO_HEALTH, playerMouth="/Head",
                    bloodStain="template:blood_stain", deathSound="/DeathSound"),
               comp("ThirdPersonCharacter", L_Arm="/L_Arm", R_Arm="/R_Arm", L_Leg="/L_Leg", R_Leg="/R_Leg",
                    m_collider="/SlamVolume", JumpEffect="template:jump_effect", JumpSound="/JumpSound",
                    # A resting capsule's feet sit exactly on the ground: give the probe some reach.
                    m_GroundCheckDistance=0.2),
               comp("ThirdPersonUserControl"),
               comp("MinimapMarker", color=rgb("#ffffff"), icon="player"),
               tag="Player",
               children=parts + [slam, sound("JumpSound", "whoosh"), sound("DeathSound", "death"), car_explosion_sound(),
                                 content_extras.hero_car_reach(sys.modules[__name__])])
    return {"template": "hero", "root": root}


def effect_template(name, color, size, lifetime, pieces=6, spread=0.4, rng=None):
    rng = rng or random.Random(name)
    kids = []
    for i in range(pieces):
        kids.append(obj(f"Drop{i}", mesh("sphere", rgb(color), castShadows=False, emissive=True),
                        position=[round(rng.uniform(-spread, spread), 3), round(rng.uniform(0, spread), 3),
                                  round(rng.uniform(-spread, spread), 3)],
                        scale=[size, size, size]))
    return {"template": name, "root": obj(name, comp("TimeToLive", LifeTime=lifetime), children=kids)}


def car_template(name, color, traffic=True):
    body = [
        obj("Body", mesh("box", rgb(color)), position=[0, 0.55, 0], scale=[1.9, 0.7, 4.2]),
        obj("Cabin", mesh("box", rgb("#2b3a4a")), position=[0, 1.15, -0.2], scale=[1.7, 0.55, 2.2]),
    ]
    for i, (x, z) in enumerate([(-0.9, 1.4), (0.9, 1.4), (-0.9, -1.4), (0.9, -1.4)]):
        body.append(obj(f"Wheel{i}", mesh("cylinder", rgb("#151515")), position=[x, 0.35, z],
                        rotation=[0, 0, 90], scale=[0.7, 0.15, 0.7]))
    comps = [comp("BoxCollider", center=[0, 0.8, 0], size=[2.0, 1.4, 4.3]),
             comp("Rigidbody", mass=1200, isKinematic=True, useGravity=False)]
    if traffic:
        comps.append(comp("NavMeshAgent", speed=8, angularSpeed=90, acceleration=6, stoppingDistance=0.5,
                          radius=1.2, height=1.6))
        comps.append(comp("NavMeshMovementTraffic", DestructionPrefab="template:car_wreck", targetSwitchDistance=5))
    return {"template": name, "root": obj(name, *comps, tag="Car" if traffic else "Untagged", children=body)}


def wreck_template():
    kids = [
        obj("Body", mesh("box", rgb("#1a1a1a")), position=[0, 0.45, 0], scale=[1.9, 0.6, 4.2]),
        obj("Cabin", mesh("box", rgb("#0f0f0f")), position=[0, 0.95, -0.2], scale=[1.6, 0.4, 2.0]),
        obj("Flames", comp("TimeToLive", LifeTime=6), children=[
            obj(f"Flame{i}", mesh("sphere", rgb(c), castShadows=False, emissive=True), position=p, scale=[sz] * 3)
            for i, (c, p, sz) in enumerate([("#ff7a00", [0, 1.4, 0.5], 1.2), ("#ffb300", [0.3, 1.9, -0.4], 0.8),
                                           ("#ff3d00", [-0.4, 1.2, 1.2], 0.9), ("#ffd54f", [0.1, 2.3, 0], 0.5)])]),
        sound("Boom", "explosion", play_on_awake=True),
    ]
    return {"template": "car_wreck",
            "root": obj("CarWreck", comp("BoxCollider", center=[0, 0.6, 0], size=[2.0, 1.2, 4.3]), children=kids)}


# --- the HUD --------------------------------------------------------------------------

def rect(anchor, pos, size, pivot=None):
    if anchor == "stretch":
        # A stretched rectangle fills its parent less a margin on each side.
        r = {"anchor": anchor, "pos": pos, "margin": [-size[0] / 2, -size[1] / 2]}
        if pivot:
            r["pivot"] = pivot
        return r
    r = {"anchor": anchor, "pos": pos, "size": size}
    if pivot:
        r["pivot"] = pivot
    return r


def image(name, anchor, pos, size, color, children=(), active=True, **fields):
    return obj(name, comp("Image", color=rgb(*color) if isinstance(color, tuple) else rgb(color), **fields),
               rect=rect(anchor, pos, size), children=children, active=active)


def label(name, anchor, pos, size, text, font=28, color="#ffffff", align="center", bold=False, active=True):
    return obj(name, comp("Text", text=text, fontSize=font, color=rgb(color), alignment=align, bold=bold),
               rect=rect(anchor, pos, size), active=active)


def call(path, component, method, arg=None):
    c = {"object": path, "component": component, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


def button(name, anchor, pos, size, color, text, on_click=(), on_press=(), on_release=(), font=26, active=True,
           children=()):
    fields = {}
    if on_click:
        fields["onClick"] = list(on_click)
    if on_press:
        fields["onPress"] = list(on_press)
    if on_release:
        fields["onRelease"] = list(on_release)
    kids = [label("Label", "stretch", [0, 0], [0, 0], text, font=font, bold=True)] + list(children)
    return obj(name, comp("Image", color=rgb(color)), comp("Button", **fields),
               rect=rect(anchor, pos, size), children=kids, active=active)


def shortcut(control, input_button):
    """Gives an on-screen control its key and gamepad button: the named input
    button presses it at its centre."""
    control["components"].append(comp("InputShortcut", button=input_button))
    return control


HUD = "/HUD"


def hud_call(method, arg=None):
    return call(HUD, "Hudscript", method, arg)


def panel(name, title, color, buttons, active=False, extra=(), box=("center", [0, 0], [560, 420]), dim=0.55):
    return image(name, "stretch", [0, 0], [0, 0], ("#000000", dim), active=active, children=[
        image("Box", *box, color, children=[
            label("Title", "top", [0, -50], [520, 60], title, font=44, bold=True),
            *extra,
            *buttons,
        ]),
    ])


def canvas():
    controls = obj("TouchControls", comp("TouchControls"), rect=rect("stretch", [0, 0], [0, 0]), active=False,
                   children=[
        obj("Joystick", comp("Image", color=rgb("#ffffff", 0.18)), comp("TouchJoystick", range=80, knobSize=[70, 70],
                                                                       knobColor=rgb("#ffffff", 0.6)),
            rect=rect("bottom-left", [170, 170], [220, 220])),
    ])
    gameplay = obj("gameplayUI", rect=rect("stretch", [0, 0], [0, 0]), active=False, children=[
        # Top left: the hero's health.
        image("HealthBack", "top-left", [250, -40], [300, 28], "#202020", children=[
            image("PlayerHealthBar", "stretch", [0, 0], [-6, -6], "#2ecc40", fillMethod="horizontal",
                  fillOrigin="left", fillAmount=1.0),
        ]),
        label("HealthLabel", "top-left", [55, -40], [90, 28], "HEALTH", font=18, bold=True),
        # Top centre: the countdown and the opponents counter.
        image("timerbg", "top", [0, -40], [320, 26], "#202020", children=[
            image("timeBar", "stretch", [0, 0], [-6, -6], "#f5a623", fillMethod="horizontal", fillOrigin="left",
                  fillAmount=1.0),
        ]),
        image("enemycounterbg", "top-right", [-150, -40], [240, 44], ("#000000", 0.5), children=[
            label("No_of_enemies", "stretch", [0, 0], [0, 0], "Enemies: 0/0", font=24, bold=True),
        ]),
        image("CoinBack", "top-right", [-150, -92], [240, 40], ("#000000", 0.4), children=[
            label("rewardText", "stretch", [0, 0], [0, 0], "0", font=24, color="#ffd700", bold=True),
        ]),
        shortcut(button("PauseBtn", "top-left", [50, -100], [70, 60], "#555555", "II", on_click=[hud_call("Paused")]),
                 "Pause"),
        # Under the coins: the hero in the middle, the opponents left around him, the camera's view up.
        obj("Minimap", comp("Image", color=rgb("#0b1118", 0.6), raycastTarget=False),
            comp("MinimapView", heading="/Cameras/FreeLookRig/CameraPivot/Main Camera", range=60, dotSize=10),
            rect=rect("top-right", [-120, -220], [180, 180])),
        # Bottom right: the strikes. Each has a key and a gamepad button (the
        # input names of the shortcuts), which press it as a finger would.
        button("punchBtn", "bottom-right", [-90, 110], [120, 120], "#d9534f", "PUNCH",
               on_press=[hud_call("OnPunchPress")], font=22),
        shortcut(button("kickBtn", "bottom-right", [-220, 200], [110, 110], "#f0ad4e", "KICK",
                        on_press=[hud_call("OnKickPressed")], font=22), "Kick"),
        shortcut(button("attackbtn", "bottom-right", [-90, 250], [100, 100], "#9b59b6", "SPECIAL",
                        on_press=[hud_call("OnSpecialAttackPressed")], font=18), "Special"),
        # Drawn over the button, not inside it: while it is up it takes the
        # touch, so the attack waits for its cool-down.
        image("attckfill", "bottom-right", [-90, 250], [100, 100], ("#000000", 0.55), active=False,
              fillMethod="radial", fillAmount=1.0),
        # The touch kit's jump button itself, with the jump meter (found by its tag).
        obj("jumpbtn", comp("Image", color=rgb("#3fa9f5")), comp("TouchButton", button="Jump"),
            rect=rect("bottom-right", [-330, 110], [110, 110]), children=[
                label("Label", "stretch", [0, 0], [0, 0], "JUMP", font=22, bold=True),
                obj("JumpMeter", comp("Image", color=rgb("#ffffff"), fillMethod="horizontal", fillOrigin="left",
                                      fillAmount=1.0),
                    tag="jump", rect=rect("bottom", [0, -8], [90, 10])),
            ]),
        shortcut(button("rollBtn", "bottom-right", [-220, 70], [90, 70], "#5bc0de", "ROLL", font=18,
                        on_press=[hud_call("RollPressed")], on_release=[hud_call("Rollrelease")]), "Roll"),
        shortcut(button("LiftBtn", "bottom-right", [-360, 250], [110, 80], "#2ecc71", "LIFT", active=False, font=20,
                        on_click=[hud_call("OnLiftingPressed")]), "Lift"),
        shortcut(button("ThrowBtn", "bottom-right", [-360, 250], [110, 80], "#e67e22", "THROW", active=False,
                        font=20, on_click=[hud_call("OnThrowPressed")]), "Lift"),
    ])
    briefing = image("BriefingBox", "bottom", [0, 150], [900, 120], ("#000000", 0.6), children=[
        label("BriefingText", "stretch", [0, 0], [-40, -20], "", font=26, align="left"),
    ])
    loading = image("loadingg", "stretch", [0, 0], [0, 0], ("#000000", 0.7), active=False, children=[
        label("LoadingText", "center", [0, 0], [600, 80], "Loading...", font=40, bold=True),
    ])
    complete = panel("levelCompleteScreen", "LEVEL COMPLETE", "#1e6b3a", [
        button("NextBtn", "bottom", [120, 70], [200, 70], "#2ecc71", "NEXT", on_click=[hud_call("OnNextPressed")]),
        button("MenuBtn", "bottom", [-120, 70], [200, 70], "#7f8c8d", "MENU", on_click=[hud_call("OnMenuPressed")]),
    ], extra=[label("RewardSummary", "center", [0, 10], [480, 50], "", font=30, color="#ffd700")],
        # Down the left side and lightly dimmed, so the victory camera's zoom on the hero stays in view.
        box=("left", [290, 0], [500, 330]), dim=0.15)
    failed = panel("levelFailedScreen", "LEVEL FAILED", "#7a1f1f", [
        button("RestartBtn", "bottom", [120, 70], [200, 70], "#e67e22", "RETRY",
               on_click=[hud_call("OnRestartPressed")]),
        button("MenuBtn", "bottom", [-120, 70], [200, 70], "#7f8c8d", "MENU", on_click=[hud_call("OnMenuPressed")]),
    ], extra=[label("WhatHappened", "center", [0, 20], [500, 60], "You were knocked out.", font=30)])
    timesup = panel("timesUpScreen", "TIME'S UP", "#7a5a1f", [
        button("RestartBtn", "bottom", [120, 70], [200, 70], "#e67e22", "RETRY",
               on_click=[hud_call("OnRestartPressed")]),
        button("MenuBtn", "bottom", [-120, 70], [200, 70], "#7f8c8d", "MENU", on_click=[hud_call("OnMenuPressed")]),
    ], extra=[label("WhatHappened", "center", [0, 20], [500, 60], "The clock ran out.", font=30)])
    pause = panel("pauseScreen", "PAUSED", "#24364a", [
        button("ResumeBtn", "center", [0, 40], [260, 64], "#2ecc71", "RESUME", on_click=[hud_call("OnResumePressed")]),
        button("SettingsBtn", "center", [0, -40], [260, 64], "#3498db", "SETTINGS", on_click=[hud_call("Settings")]),
        button("RateBtn", "top-left", [80, -40], [120, 44], "#f1c40f", "RATE US", font=18,
               on_click=[hud_call("OnRateUs")]),
        button("MoreBtn", "top-right", [-80, -40], [120, 44], "#1abc9c", "MORE", font=18,
               on_click=[hud_call("MoreApps")]),
        button("RestartBtn", "bottom", [120, 60], [200, 64], "#e67e22", "RESTART",
               on_click=[hud_call("OnRestartPressed")]),
        button("MenuBtn", "bottom", [-120, 60], [200, 64], "#7f8c8d", "MENU", on_click=[hud_call("OnMenuPressed")]),
    ])
    settings = image("settingpanel", "center", [0, 0], [520, 300], "#1d2b3a", active=False, children=[
        obj("MusicSlider", comp("Slider", value=1, minValue=0, maxValue=1, onValueChanged=[hud_call("Music")]),
            rect=rect("center", [40, 50], [300, 30])),
        obj("SoundSlider", comp("Slider", value=1, minValue=0, maxValue=1, onValueChanged=[hud_call("Sound")]),
            rect=rect("center", [40, -20], [300, 30])),
        label("MusicLabel", "center", [-180, 50], [120, 30], "Music", font=22),
        label("SoundLabel", "center", [-180, -20], [120, 30], "Sound", font=22),
        button("CloseBtn", "bottom", [0, 50], [180, 60], "#7f8c8d", "CLOSE", on_click=[hud_call("closeSettingpanel")]),
    ])
    return obj("Canvas", comp("Canvas"), children=[controls, gameplay, briefing, loading, complete, failed,
                                                     timesup, pause, settings])


# --- levels ---------------------------------------------------------------------------

INTERSECTIONS = [(x, z) for x in ROADS for z in ROADS]


# How far each kind notices the hero (its followThreshold), by template name.
FOLLOW = {"fighter": 24, "gangster": 26, "monster": 30, "heavy_gangster": 28, "dog": 24}
# Opponents stand at least this much inside their notice distance of the
# hero's start, so that all of them come for him as soon as the briefing ends.
NOTICE_MARGIN = 3


def off_road(start):
    """A start on the pavement beside the road or crossing it names: the hero
    waits out the briefing where no traffic drives."""
    def move(c):
        r = min(ROADS, key=lambda r: abs(r - c))
        if abs(c - r) > ROAD_WIDTH / 2 + 1:
            return c
        return r - 7 if r > 0 else r + 7
    return move(start[0]), move(start[1])


def spawn_points(rng, kind, count, health, centre, radius=(14, 30), prefix="P", max_dist=None):
    """Spawn-point objects on the roads around a centre, none further from it
    than max_dist."""
    pts = []
    cx, cz = centre
    for i in range(count):
        for _ in range(200):
            ang = rng.uniform(0, 2 * math.pi)
            dist = rng.uniform(*radius)
            x, z = cx + math.cos(ang) * dist, cz + math.sin(ang) * dist
            # Keep to the roads: snap across the nearest road's width.
            rx = min(ROADS, key=lambda r: abs(r - x))
            rz = min(ROADS, key=lambda r: abs(r - z))
            if abs(rx - x) < abs(rz - z):
                x = rx + rng.uniform(-4, 4)
            else:
                z = rz + rng.uniform(-4, 4)
            near = max_dist is None or math.hypot(x - cx, z - cz) < max_dist
            if abs(x) < HALF - 5 and abs(z) < HALF - 5 and near:
                break
        else:
            raise SystemExit(f"no spawn point for {prefix}{i} within {max_dist} m of {centre}")
        face = math.degrees(math.atan2(cx - x, cz - z))
        field = "health"
        pts.append(obj(f"{prefix}{i}", comp(kind, **{field: health}),
                       position=[round(x, 2), 0, round(z, 2)], rotation=[0, round(face, 1), 0]))
    return pts


def level(name, rng, start, fighters, gangsters, monsters=0, hulks=0, dogs=0, fighter_health=15,
          gangster_health=25, monster_health=60, hulk_health=90, timer=60, reward=100, lines=(), finish=None,
          radius=(14, 30), facing=0):
    start = off_road(start)
    sx, sz = start
    groups = [
        ("Enemies", "EnemyData", fighters, fighter_health, "enemies", "F", "fighter"),
        ("Gangsters", "GangstersData", gangsters, gangster_health, "gangsters", "G", "gangster"),
        ("Monsters", "EnemyData", monsters, monster_health, "newenemymonster", "M", "monster"),
        ("Hulks", "GangstersData", hulks, hulk_health, "newgangsterhulk", "H", "heavy_gangster"),
        ("Dogs", "EnemyData", content_extras.level_dogs(sys.modules[__name__], name, dogs), 10, "zombiedog", "D",
         "dog"),
    ]
    children = [obj("Start", position=[sx, 0.05, sz], rotation=[0, facing, 0])]
    details = {"player": "./Start", "timer": timer, "reward": reward, "mainString": list(lines)}
    for group, kind, count, health, field, prefix, tmpl in groups:
        pts = spawn_points(rng, kind, count, health, start, radius=radius, prefix=prefix,
                           max_dist=FOLLOW[tmpl] - NOTICE_MARGIN)
        children.append(obj(group, children=pts))
        details[field] = [f"./{group}/{p['name']}" for p in pts]
    if finish:
        children.append(obj("Finish", position=[finish[0], 0, finish[1]]))
        details["finish"] = "./Finish"
    return obj(name, comp("LevelDetails", **details), children=children)


MISSION_LINES = [
    ["Gangs have taken the streets of the old town.", "Knock out every fighter before the clock runs out."],
    ["The harbour crews are moving in.", "Clear the crossing and keep an eye on your health."],
    ["Their bosses sent their best men.", "Use your special attack when they close in."],
    ["This is the last stand of the city's gangs.", "Leave no one standing."],
]

STORY_LINES = [
    ["Something is wrong in the city. People speak of a monster in the streets.",
     "Find it and stop it."],
    ["The monster was not alone. Heavy gangsters guard the market.", "Break through."],
    ["They are building an army in the industrial park.", "Hit them before they are ready."],
    ["The heavy gangsters have taken the centre.", "Drive them out, street by street."],
    ["Their leader waits at the old plaza.", "End this."],
]


# Difficulty: opponent health to be dealt per playable second (the time limit
# less the briefing), rising by the same factor from each level to the next,
# from the first level's figure to the last's.
MISSION_PACE = (0.65, 7.0)
STORY_PACE = (1.45, 2.9)


def pace(bounds, i, levels):
    first, last = bounds
    return first * (last / first) ** (i / (levels - 1))


def briefing_seconds(lines):
    return 0.5 + 7 * len(lines)


def paced_timer(total_health, lines, density):
    return math.ceil(briefing_seconds(lines) + total_health / density)


def levels(rng):
    mission = []
    for n in range(1, 21):
        m = (n - 1) // 5          # the mission, 0..3
        k = (n - 1) % 5           # the level within it
        start = INTERSECTIONS[(n * 7) % len(INTERSECTIONS)]
        fighters, gangsters = 2 + n // 2, n // 3
        dogs = content_extras.level_dogs(sys.modules[__name__], f"Mission{n}", 0)
        lines = [f"Mission {m + 1}, level {k + 1}."] + MISSION_LINES[m][:1 if k else 2]
        health = fighters * (15 + 2 * n) + gangsters * (25 + 3 * n) + dogs * 10
        mission.append(level(
            f"Mission{n}", rng, start,
            fighters=fighters, gangsters=gangsters,
            fighter_health=15 + 2 * n, gangster_health=25 + 3 * n,
            timer=paced_timer(health, lines, pace(MISSION_PACE, n - 1, 20)),
            reward=100 + 25 * n,
            # Early levels start the opponents close, so the first fights come quickly.
            radius=(min(14, 7 + n), min(30, 12 + 2 * n)),
            lines=lines))
    story = []
    for n in range(1, 6):
        start = INTERSECTIONS[(n * 11 + 3) % len(INTERSECTIONS)]
        fighters, gangsters = 2 + n, 1 + n // 2
        monsters, hulks = (1 if n in (1, 3, 5) else 0), (1 if n >= 2 else 0)
        health = fighters * 15 + gangsters * 25 + monsters * (50 + 10 * n) + hulks * (70 + 15 * n)
        story.append(level(
            f"Story{n}", rng, start,
            fighters=fighters, gangsters=gangsters, monsters=monsters,
            hulks=hulks, monster_health=50 + 10 * n, hulk_health=70 + 15 * n,
            timer=paced_timer(health, STORY_LINES[n - 1], pace(STORY_PACE, n - 1, 5)),
            reward=200 + 50 * n, lines=STORY_LINES[n - 1]))
    # On the one road the traffic loops only cross, looking along it.
    free = level("FreeMap", rng, (0, 20), fighters=6, gangsters=3, fighter_health=20, gangster_health=30,
                 timer=100, reward=0,
                 lines=["Free roam: the streets are yours.", "Fighters keep coming. Daily tasks pay coins."])
    return mission, story, free


# --- the level scene ------------------------------------------------------------------

CAR_COLORS = ["#c0392b", "#2980b9", "#f1c40f", "#ecf0f1", "#16a085", "#8e44ad", "#d35400", "#2c3e50"]


def traffic(rng):
    cars, loops = [], []
    for i, pts in enumerate(waypoint_loops()):
        loop = obj(f"Loop{i}", children=[obj(f"W{j}", position=[x, 0, z]) for j, (x, z) in enumerate(pts)])
        loops.append(loop)
    n = 0
    for i, pts in enumerate(waypoint_loops()):
        for j in range(3 if i < 2 else 2):
            if n >= 20:
                break
            a, b = pts[j % len(pts)], pts[(j + 1) % len(pts)]
            t = rng.uniform(0.2, 0.8)
            x, z = a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t
            face = math.degrees(math.atan2(b[0] - a[0], b[1] - a[1]))
            cars.append(instance(f"car_{n % len(CAR_COLORS)}", f"Car{n}", position=[round(x, 2), 0, round(z, 2)],
                                 rotation=[0, round(face, 1), 0],
                                 set={"NavMeshMovementTraffic": {"MovingPoints": f"/Traffic/Waypoints/Loop{i}"}}))
            n += 1
    return obj("Traffic", children=[obj("Waypoints", children=loops), obj("Cars", children=cars)])


def heroes():
    out = []
    for name, shirt, trousers, skin, speed, jump, punch, kick in HEROES:
        sets = {
            "Body:MeshRenderer": {"materials": [rgb(shirt)]},
            "Hips:MeshRenderer": {"materials": [rgb(trousers)]},
            "Head:MeshRenderer": {"materials": [rgb(skin)]},
            "ThirdPersonCharacter": {"m_MoveSpeedMultiplier": speed, "m_JumpPower": jump,
                                     "LiftBtn": "/Canvas/gameplayUI/LiftBtn", "cracks": "/Effects/Cracks"},
        }
        for limb_name, color, dmg in (("L_Arm", skin, punch), ("R_Arm", skin, punch),
                                      ("L_Leg", trousers, kick), ("R_Leg", trousers, kick)):
            sets[f"{limb_name}/Mesh:MeshRenderer"] = {"materials": [rgb(color)]}
            sets[f"{limb_name}:WeaponDamage"] = {"damage": dmg}
        out.append(instance("hero", name, active=False, set=sets,
                            children=content_menus.hero_extras(sys.modules[__name__], int(name[-1]))))
    return obj("Heroes", children=out)


def gameplay_scene(rng):
    mission, story, free = levels(rng)
    hud = obj("HUD",
              comp("Hudscript",
                   pauseScreen="/Canvas/pauseScreen", levelFailedScreen="/Canvas/levelFailedScreen",
                   levelCompleteScreen="/Canvas/levelCompleteScreen", timesUpScreen="/Canvas/timesUpScreen",
                   settingpanel="/Canvas/settingpanel", attackbtn="/Canvas/gameplayUI/attackbtn",
                   attckfill="/Canvas/gameplayUI/attckfill", jumpbtn="/Canvas/gameplayUI/jumpbtn",
                   enemycounterbg="/Canvas/gameplayUI/enemycounterbg", timerbg="/Canvas/gameplayUI/timerbg",
                   completeSound="./completeSound", failedSound="./failedSound", rewardSound="./rewardSound",
                   hitSound="./hitSound", clockTickingSound="./clockTickingSound",
                   heartBeatSound="./heartBeatSound", buttonClickedSound="./buttonClickedSound",
                   gameplaySound="./gameplaySound", punchsound="./punchsound", loadingg="/Canvas/loadingg",
                   gameplayUI="/Canvas/gameplayUI", touchControlsUI="/Canvas/TouchControls",
                   PlayerHealthBar="/Canvas/gameplayUI/HealthBack/PlayerHealthBar",
                   timeBar="/Canvas/gameplayUI/timerbg/timeBar",
                   No_of_enemies="/Canvas/gameplayUI/enemycounterbg/No_of_enemies",
                   LiftBtn="/Canvas/gameplayUI/LiftBtn", ThrowBtn="/Canvas/gameplayUI/ThrowBtn",
                   kickBtn="/Canvas/gameplayUI/kickBtn", punchBtn="/Canvas/gameplayUI/punchBtn",
                   rewardText="/Canvas/gameplayUI/CoinBack/rewardText", totalHealth_player=HERO_HEALTH,
                   completeRewardText="/Canvas/levelCompleteScreen/Box/RewardSummary"),
              comp("SpecialAttackLoading", loadingCover="/Canvas/gameplayUI/attckfill"),
              comp("instructions", text="/Canvas/BriefingBox/BriefingText", gamescreen="/Canvas/gameplayUI",
                   touchControlsUI="/Canvas/TouchControls", mainString=STORY_LINES[0]),
              children=[sound("completeSound", "jingle_complete"), sound("failedSound", "jingle_failed"),
                        sound("rewardSound", "coin"), sound("hitSound", "hit", volume=0.8),
                        sound("clockTickingSound", "clock_tick"), sound("heartBeatSound", "heartbeat", loop=True),
                        sound("buttonClickedSound", "button_click"),
                        sound("gameplaySound", "music_gameplay", volume=0.5, loop=True, play_on_awake=True),
                        sound("punchsound", "punch")])
    spawner = obj("Spawner", comp(
        "LevelSpawner",
        Player=[f"/Heroes/{h[0]}" for h in HEROES],
        Enemy="template:fighter", Gangster="template:gangster",
        storymodeenemy="template:monster", wolfenemy="template:heavy_gangster",
        MissionModeLevels=[f"/Levels/Mission/{l['name']}" for l in mission],
        StoryModeLevels=[f"/Levels/Story/{l['name']}" for l in story],
        FreeMode=["/Levels/Free/FreeMap"],
        finish="/Finish", ins="/HUD", hudtimer="/Canvas/gameplayUI/timerbg", skybox="/Skies/NightSky",
        **content_extras.spawner_overrides(sys.modules[__name__])))
    return {"scene": "GamePlay", "objects": [
        obj("Lights", children=[
            obj("Sun", comp("Light", color=rgb("#fff4e0"), intensity=1.1, ambient=0.6), rotation=[50, -30, 0]),
            obj("Moon", comp("Light", color=rgb("#b4c4ff"), intensity=0.8, ambient=0.5), rotation=[60, 40, 0]),
        ]),
        obj("Skies", children=[
            obj("DaySky", comp("Sky", top=rgb("#3f86e8"), horizon=rgb("#d8ecfa"), bottom=rgb("#9aaab8"),
                               isDefault=True)),
            obj("NightSky", comp("Sky", top=rgb("#0b1026"), horizon=rgb("#3b3f6b"), bottom=rgb("#1a1a22"))),
        ]),
        obj("Cameras", children=[
            obj("FreeLookRig", comp("FreeLookCamera", distance=7, height=2.2, lookHeight=1.5, followSpeed=6),
                children=[obj("Main Camera", comp("Camera", fieldOfView=60), tag="MainCamera",
                              position=[0, 3, -7])]),
        ]),
        city(rng),
        traffic(rng),
        heroes(),
        obj("Levels", children=[obj("Mission", children=mission), obj("Story", children=story),
                                obj("Free", children=[free])]),
        obj("Finish", mesh("cylinder", rgb("#2ecc71", 0.6), castShadows=False, emissive=True), active=False,
            scale=[3, 0.05, 3]),
        obj("Effects", children=[obj("Cracks", mesh("cylinder", rgb("#2a2a2a"), castShadows=False), active=False,
                                     position=[0, 0.02, 0], scale=[4, 0.01, 4])]),
        spawner,
        hud,
        canvas(),
    ] + content_extras.extra_scene_objects(sys.modules[__name__], rng)
      + [content_services.initialize_ads(sys.modules[__name__])]}


def templates():
    out = {
        "hero": hero_template(),
        "fighter": opponent_template("Fighter", "#7f8c8d", "#2c3e50", health=15, reward=10, punch=5, kick=7,
                                     speed=3.5, follow=FOLLOW["fighter"], attack=1.4),
        "gangster": opponent_template("Gangster", "#2d2d2d", "#111111", health=25, reward=20, punch=7, kick=9,
                                      speed=3.8, follow=FOLLOW["gangster"], attack=1.5),
        "monster": opponent_template("Monster", "#4a7a2a", "#2a3a1a", health=60, reward=50, punch=12, kick=15,
                                     speed=3.0, follow=FOLLOW["monster"], attack=1.9, scale=1.35, skin="#6b8e23"),
        "heavy_gangster": opponent_template("HeavyGangster", "#5a1a1a", "#1a1a1a", health=90, reward=70, punch=14,
                                            kick=16, speed=2.8, follow=FOLLOW["heavy_gangster"], attack=1.8, scale=1.25),
        "car_wreck": wreck_template(),
        "blood_splash": effect_template("BloodSplash", "#a00000", 0.12, 1.0),
        "blood_stain": effect_template("BloodStain", "#8b0000", 0.1, 1.0, pieces=4, spread=0.25),
        "jump_effect": effect_template("JumpEffect", "#d8c9a8", 0.5, 1.0, pieces=10, spread=2.0),
    }
    for i, c in enumerate(CAR_COLORS):
        out[f"car_{i}"] = car_template(f"TrafficCar{i}", c)
    return out


# --- animation ------------------------------------------------------------------------
#
# Limbs hang from their pivots along -y; a rotation of -90 about x swings one
# straight forward (+z).

def track(path, rotation=None, position=None, smooth=True):
    """Keys are offsets from the part's rest pose, so one clip fits figures of
    every size."""
    t = {"path": path, "relative": True}
    if smooth:
        t["interpolation"] = "smooth"
    if rotation:
        t["rotation"] = [{"time": k, "value": v} for k, v in rotation]
    if position:
        t["position"] = [{"time": k, "value": v} for k, v in position]
    return t


def clip(name, length, tracks, loop=False, velocity=None, events=()):
    c = {"name": name, "length": length, "loop": loop, "tracks": tracks}
    if velocity:
        c["rootMotion"] = {"velocity": velocity, "turnRate": 0}
    if events:
        c["events"] = [{"time": t, "method": m} for t, m in events]
    return c


def swing(path, amp, length, phase=0.0, axis=0):
    """A looping swing about x by +-amp degrees."""
    def rot(a):
        v = [0, 0, 0]
        v[axis] = a
        return v
    keys = [(0, rot(amp if phase == 0 else -amp)), (length / 2, rot(-amp if phase == 0 else amp)),
            (length, rot(amp if phase == 0 else -amp))]
    return track(path, rotation=keys)


def locomotion(name, length, amp, velocity, bob=0.0):
    tracks = [swing("L_Arm", amp, length, 0), swing("R_Arm", amp, length, 1),
              swing("L_Leg", amp, length, 1), swing("R_Leg", amp, length, 0)]
    if bob:
        tracks.append(track("Body", position=[(0, [0, 0, 0]), (length / 4, [0, bob, 0]), (length / 2, [0, 0, 0]),
                                              (3 * length / 4, [0, bob, 0]), (length, [0, 0, 0])]))
    return clip(name, length, tracks, loop=True, velocity=velocity)


def strike(name, path, angle, length, enable, disable, hit_at=0.15, hold=0.3, extra=()):
    keys = [(0, [0, 0, 0]), (hit_at, [angle, 0, 0]), (hold, [angle, 0, 0]), (length, [0, 0, 0])]
    lean = track("Body", rotation=[(0, [0, 0, 0]), (hit_at, [8, 0, 0]), (length, [0, 0, 0])])
    return clip(name, length, [track(path, rotation=keys), lean], events=[(0.05, enable), (hold + 0.05, disable),
                                                                          *extra])


def idle_clip():
    return clip("idle", 2.0, [
        track("Body", position=[(0, [0, 0, 0]), (1.0, [0, -0.03, 0]), (2.0, [0, 0, 0])]),
        track("L_Arm", rotation=[(0, [0, 0, -6]), (1.0, [0, 0, -9]), (2.0, [0, 0, -6])]),
        track("R_Arm", rotation=[(0, [0, 0, 6]), (1.0, [0, 0, 9]), (2.0, [0, 0, 6])]),
    ], loop=True)


def death_clip(all_off):
    # Down on the knees, then flat on the ground; a strike cut short leaves no
    # hit volume on.
    return clip("death", 1.0, events=[(0.0, all_off)], tracks=[
        track("Body", position=[(0, [0, 0, 0]), (0.5, [0, -0.45, 0.2]), (1.0, [0, -0.95, 0.8])],
              rotation=[(0, [0, 0, 0]), (0.5, [30, 0, 0]), (1.0, [90, 0, 0])]),
        track("Head", position=[(0, [0, 0, 0]), (0.5, [0, -0.5, 0.5]), (1.0, [0, -1.5, 1.4])]),
        track("Hips", position=[(0, [0, 0, 0]), (1.0, [0, -0.68, 0.1])]),
        track("L_Leg", position=[(0, [0, 0, 0]), (1.0, [0, -0.65, 0])], rotation=[(0, [0, 0, 0]), (1.0, [-90, 0, 0])]),
        track("R_Leg", position=[(0, [0, 0, 0]), (1.0, [0, -0.65, 0])], rotation=[(0, [0, 0, 0]), (1.0, [-90, 0, 0])]),
        track("L_Arm", position=[(0, [0, 0, 0]), (1.0, [0, -1.25, 1.1])], rotation=[(0, [0, 0, 0]), (1.0, [-160, 0, 0])]),
        track("R_Arm", position=[(0, [0, 0, 0]), (1.0, [0, -1.25, 1.1])], rotation=[(0, [0, 0, 0]), (1.0, [-160, 0, 0])]),
    ])


def hit_clip(all_off):
    return clip("hit", 0.4, events=[(0.0, all_off)], loop=True, tracks=[
        track("Body", rotation=[(0, [0, 0, 0]), (0.1, [-15, 0, 0]), (0.4, [0, 0, 0])]),
        track("Head", position=[(0, [0, 0, 0]), (0.1, [0, -0.02, -0.12]), (0.4, [0, 0, 0])]),
    ])


def param(name, kind, default=None):
    p = {"name": name, "type": kind}
    if default is not None:
        p["default"] = default
    return p


def cond(name, mode, threshold=None):
    c = {"parameter": name, "mode": mode}
    if threshold is not None:
        c["threshold"] = threshold
    return c


def hero_animation():
    clips = [
        idle_clip(),
        locomotion("walk", 1.0, 30, [0, 0, 1.6], bob=0.03),
        locomotion("run", 0.66, 55, [0, 0, 5.5], bob=0.06),
        strike("punchR", "R_Arm", -95, 0.45, "R_Arm_collider_enable", "R_Arm_collider_disable"),
        strike("punchL", "L_Arm", -95, 0.45, "L_Arm_collider_enable", "L_Arm_collider_disable"),
        strike("kickR", "R_Leg", -85, 0.6, "R_Kick_collider_enable", "R_Kick_collider_disable", hit_at=0.2,
               hold=0.35),
        strike("kickL", "L_Leg", -85, 0.6, "L_Kick_collider_enable", "L_Kick_collider_disable", hit_at=0.2,
               hold=0.35),
        clip("special", 1.0, [
            track("L_Arm", rotation=[(0, [0, 0, 0]), (0.3, [-175, 0, 0]), (0.45, [-60, 0, 0]), (1.0, [0, 0, 0])]),
            track("R_Arm", rotation=[(0, [0, 0, 0]), (0.3, [-175, 0, 0]), (0.45, [-60, 0, 0]), (1.0, [0, 0, 0])]),
            track("Body", position=[(0, [0, 0, 0]), (0.45, [0, -0.25, 0]), (1.0, [0, 0, 0])]),
        ], events=[(0.45, "SpecialAttackAnimationEvent"), (0.85, "SpecialAttackOff"), (0.95, "All_collider_disable")]),
        clip("jump", 0.5, [
            track("L_Leg", rotation=[(0, [-40, 0, 0]), (0.5, [-40, 0, 0])]),
            track("R_Leg", rotation=[(0, [-10, 0, 0]), (0.5, [-10, 0, 0])]),
            track("L_Arm", rotation=[(0, [-30, 0, -20]), (0.5, [-30, 0, -20])]),
            track("R_Arm", rotation=[(0, [-30, 0, 20]), (0.5, [-30, 0, 20])]),
        ], loop=True),
        clip("flip", 0.4, [
            track("Body", rotation=[(0, [0, 0, 0]), (0.2, [-180, 0, 0]), (0.4, [-360, 0, 0])], smooth=False),
            track("L_Leg", rotation=[(0, [-90, 0, 0]), (0.4, [-90, 0, 0])]),
            track("R_Leg", rotation=[(0, [-90, 0, 0]), (0.4, [-90, 0, 0])]),
            track("L_Arm", rotation=[(0, [-150, 0, 0]), (0.4, [-150, 0, 0])]),
            track("R_Arm", rotation=[(0, [-150, 0, 0]), (0.4, [-150, 0, 0])]),
        ]),
        # A dodge: tucked, one tumble forward, carried by its root motion; it
        # ends with the roll-end event, before the clip hands back to the ground.
        clip("roll", 0.6, [
            track("Body", position=[(0, [0, 0, 0]), (0.15, [0, -0.55, 0]), (0.45, [0, -0.55, 0]), (0.6, [0, 0, 0])],
                  rotation=[(0, [0, 0, 0]), (0.3, [180, 0, 0]), (0.6, [360, 0, 0])], smooth=False),
            track("Head", position=[(0, [0, 0, 0]), (0.15, [0, -0.8, 0.25]), (0.45, [0, -0.8, 0.25]), (0.6, [0, 0, 0])]),
            track("L_Leg", rotation=[(0, [0, 0, 0]), (0.15, [-110, 0, 0]), (0.45, [-110, 0, 0]), (0.6, [0, 0, 0])]),
            track("R_Leg", rotation=[(0, [0, 0, 0]), (0.15, [-110, 0, 0]), (0.45, [-110, 0, 0]), (0.6, [0, 0, 0])]),
            track("L_Arm", rotation=[(0, [0, 0, 0]), (0.15, [-120, 0, 0]), (0.45, [-120, 0, 0]), (0.6, [0, 0, 0])]),
            track("R_Arm", rotation=[(0, [0, 0, 0]), (0.15, [-120, 0, 0]), (0.45, [-120, 0, 0]), (0.6, [0, 0, 0])]),
        ], velocity=[0, 0, 7], events=[(0.55, "oncerollfalse")]),
        clip("lift", 1.0, [
            track("L_Arm", rotation=[(0, [-175, 0, 0]), (1.0, [-175, 0, 0])]),
            track("R_Arm", rotation=[(0, [-175, 0, 0]), (1.0, [-175, 0, 0])]),
        ], loop=True),
        clip("throw", 0.6, [
            track("L_Arm", rotation=[(0, [-175, 0, 0]), (0.25, [-60, 0, 0]), (0.6, [0, 0, 0])]),
            track("R_Arm", rotation=[(0, [-175, 0, 0]), (0.25, [-60, 0, 0]), (0.6, [0, 0, 0])]),
            track("Body", rotation=[(0, [-10, 0, 0]), (0.25, [15, 0, 0]), (0.6, [0, 0, 0])]),
        ]),
        death_clip("All_collider_disable"),
    ]
    strikes = [("PunchR", "punchR", "punchR"), ("Punch", "punchR", "punch"), ("PunchL", "punchL", "punchL"),
               ("KickR", "kickR", "kickR"), ("KickL", "kickL", "kickL"), ("Special", "special", "SpecialAttack")]
    states = [{"name": "Grounded", "blend": {"parameter": "Forward", "motions": [
        {"clip": "idle", "threshold": 0}, {"clip": "walk", "threshold": 0.5}, {"clip": "run", "threshold": 1}]}},
              {"name": "Airborne", "clip": "jump"}, {"name": "Flip", "clip": "flip"},
              {"name": "Lift", "clip": "lift"}, {"name": "Throw", "clip": "throw"}, {"name": "Dead", "clip": "death"},
              {"name": "Roll", "clip": "roll"}]
    states += [{"name": st, "clip": c} for st, c, _ in strikes]
    transitions = [{"from": "any", "to": "Dead", "duration": 0.1, "conditions": [cond("isDead", "true")]},
                   {"from": "Grounded", "to": "Airborne", "duration": 0.1, "conditions": [cond("OnGround", "false")]},
                   {"from": "Airborne", "to": "Flip", "duration": 0.05, "conditions": [cond("flip", "true")]},
                   {"from": "Airborne", "to": "Grounded", "duration": 0.1, "conditions": [cond("OnGround", "true")]},
                   {"from": "Flip", "to": "Grounded", "duration": 0.1, "conditions": [cond("OnGround", "true")]},
                   {"from": "Flip", "to": "Airborne", "exitTime": 1.0, "duration": 0.05},
                   {"from": "Grounded", "to": "Lift", "duration": 0.2, "conditions": [cond("isLifting", "true")]},
                   {"from": "Lift", "to": "Throw", "duration": 0.05, "conditions": [cond("Throw", "trigger")]},
                   {"from": "Lift", "to": "Grounded", "duration": 0.2, "conditions": [cond("isLifting", "false")]},
                   {"from": "Throw", "to": "Grounded", "exitTime": 0.95, "duration": 0.1},
                   {"from": "Grounded", "to": "Roll", "duration": 0.05, "conditions": [cond("Roll", "trigger")]},
                   {"from": "Roll", "to": "Grounded", "exitTime": 0.95, "duration": 0.05}]
    for st, _, trig in strikes:
        transitions.append({"from": "Grounded", "to": st, "duration": 0.05, "conditions": [cond(trig, "trigger")]})
        transitions.append({"from": st, "to": "Grounded", "exitTime": 0.95, "duration": 0.1})
    params = [param(n, "float", 0) for n in ("Forward", "Turn", "Jump", "JumpLeg")]
    params += [param(n, "bool") for n in ("Crouch", "isLifting", "flip", "isGettingHit", "isDead")]
    params += [param("OnGround", "bool", True)]
    params += [param(n, "trigger") for n in ("punch", "punchR", "punchL", "kickR", "kickL", "SpecialAttack", "Throw", "Roll")]
    return {"clips": clips, "controller": {"parameters": params, "defaultState": "Grounded", "states": states,
                                           "transitions": transitions}}


def fighter_animation():
    clips = [
        idle_clip(),
        locomotion("run", 0.7, 50, None, bob=0.05),
        strike("attack", "R_Leg", -85, 0.7, "Leg_collider_enable", "Leg_collider_disable", hit_at=0.25, hold=0.4,
               extra=[(0.65, "All_colliders_disable")]),
        strike("leftPunch", "L_Arm", -95, 0.55, "L_Arm_collider_enable", "L_Arm_collider_disable",
               extra=[(0.5, "All_colliders_disable")]),
        strike("rightPunch", "R_Arm", -95, 0.55, "R_Arm_collider_enable", "R_Arm_collider_disable",
               extra=[(0.5, "All_colliders_disable")]),
        hit_clip("All_colliders_disable"),
        death_clip("All_colliders_disable"),
    ]
    states = [{"name": n, "clip": c} for n, c in (("Idle", "idle"), ("Run", "run"), ("Attack", "attack"),
                                                  ("LeftPunch", "leftPunch"), ("RightPunch", "rightPunch"),
                                                  ("Hit", "hit"), ("Dead", "death"))]
    alive = [cond("isDead", "false")]
    unhurt = alive + [cond("isGettingHit", "false")]
    transitions = [
        {"from": "any", "to": "Dead", "duration": 0.1, "conditions": [cond("isDead", "true")]},
        {"from": "any", "to": "Hit", "duration": 0.05, "conditions": alive + [cond("isGettingHit", "true")]},
        {"from": "Hit", "to": "Idle", "duration": 0.1, "conditions": unhurt},
        {"from": "any", "to": "LeftPunch", "duration": 0.05, "conditions": unhurt + [cond("leftPunch", "trigger")]},
        {"from": "any", "to": "RightPunch", "duration": 0.05, "conditions": unhurt + [cond("rightPunch", "trigger")]},
        {"from": "any", "to": "Attack", "duration": 0.05, "conditions": unhurt + [cond("isAttacking", "true")]},
        {"from": "any", "to": "Run", "duration": 0.1, "conditions": unhurt + [cond("isRunning", "true")]},
        {"from": "Run", "to": "Idle", "duration": 0.1, "conditions": [cond("isIdle", "true")]},
        {"from": "Attack", "to": "Idle", "exitTime": 0.95, "duration": 0.1},
        {"from": "LeftPunch", "to": "Idle", "exitTime": 0.95, "duration": 0.1},
        {"from": "RightPunch", "to": "Idle", "exitTime": 0.95, "duration": 0.1},
    ]
    params = [param(n, "bool") for n in ("isIdle", "isRunning", "isAttacking", "isGettingHit", "isDead")]
    params += [param(n, "trigger") for n in ("leftPunch", "rightPunch")]
    return {"clips": clips, "controller": {"parameters": params, "defaultState": "Idle", "states": states,
                                           "transitions": transitions}}


# --- boot, menu and loading scenes -------------------------------------------------------

def backdrop(children):
    return image("Backdrop", "stretch", [0, 0], [0, 0], "#14202e", children=[
        image("Street", "bottom", [0, 120], [1280, 240], "#1e2b3b"),
        image("Glow", "bottom", [0, 60], [1280, 120], ("#f5a623", 0.15)),
        *children,
    ])


def loading_bar(text_name):
    return [
        image("BarBack", "bottom", [0, 120], [700, 30], "#0b1118", children=[
            image("Bar", "stretch", [0, 0], [-8, -8], "#f5a623", fillMethod="horizontal", fillOrigin="left",
                  fillAmount=0.0),
        ]),
        label(text_name, "bottom", [0, 170], [300, 40], "0%", font=30, bold=True),
    ]


def start_loading_scene():
    canvas = obj("Canvas", comp("Canvas"), children=[backdrop([
        label("Title", "center", [0, 120], [900, 120], "CITY BRAWL", font=96, color="#f5a623", bold=True),
        label("Tagline", "center", [0, 30], [900, 50], "One hero. A whole city of trouble.", font=30),
        *loading_bar("Percent"),
    ])])
    loader = obj("Loader", comp("startLoading", loadingBar="/Canvas/Backdrop/BarBack/Bar",
                                loadingText="/Canvas/Backdrop/Percent"))
    ads = content_services.initialize_ads(sys.modules[__name__])
    return {"scene": "StartLoading", "objects": [camera_only(), canvas, loader, ads]}


def loading_scene():
    canvas = obj("Canvas", comp("Canvas"), children=[backdrop([
        label("Title", "center", [0, 100], [900, 80], "LOADING", font=64, color="#f5a623", bold=True),
        label("Tip", "center", [0, 20], [1000, 50], "Tip: a full jump meter lets you leap, and landing slams "
              "everyone around you.", font=24, color="#c8d0da"),
        *loading_bar("Percent"),
    ])])
    loader = obj("Loader", comp("LoadingScene", loadingBar="/Canvas/Backdrop/BarBack/Bar",
                                percentage="/Canvas/Backdrop/Percent"))
    me = sys.modules[__name__]
    ads = [content_services.initialize_ads(me), content_services.loading_ads(me)]
    return {"scene": "LoadingScene", "objects": [camera_only(), canvas, loader, *ads]}


def camera_only():
    return obj("Main Camera", comp("Camera", fieldOfView=60), tag="MainCamera", position=[0, 2, -10])


def menu_scene():
    me = sys.modules[__name__]
    services, service_buttons = content_services.menu_objects(me)
    return content_menus.menu_scene(me, services, service_buttons, content_services.initialize_ads(me))


# --- camera and object effects ----------------------------------------------------------
#
# Applied over the scene and templates built above, so the effects stay in one place.

def shake_curve(peak, wobbles, length=0.5):
    """A damped wobble over progress 0..length: `wobbles` swings, fading to 0."""
    n = wobbles * 2
    keys = [[0.0, 0.0]]
    for i in range(1, n):
        t = length * i / n
        keys.append([round(t, 4), round(peak * (1 - t / length) * (1 if i % 2 else -1), 4)])
    keys.append([length, 0.0])
    return keys


def camera_rig():
    """The follow rig moves and turns the pivot; the camera below it is free for the shake's offsets."""
    camera = obj("Main Camera", comp("Camera", fieldOfView=60),
                 comp("CamShake", camShakeX=shake_curve(0.25, 5), camShakeY=shake_curve(0.45, 4),
                      camShakeZ=shake_curve(0.1, 3), multiplier=1.0, randomize=True, time=0.5),
                 tag="MainCamera")
    return obj("Cameras", children=[
        obj("FreeLookRig", comp("FreeLookCamera", distance=7, height=2.2, lookHeight=1.5, followSpeed=6,
                                camera="/Cameras/FreeLookRig/CameraPivot"),
            children=[obj("CameraPivot", position=[0, 3, -7], children=[camera])]),
    ])


def victory_camera():
    """On with the level-complete panel: high over the city it finds the hero (the follow rig sits on
    him) and, three seconds on, zooms right in on him."""
    return obj("VictoryCam", comp("Camera", fieldOfView=60, depth=1, farPlane=1500),
               comp("LookAtCamera", Player="/Cameras/FreeLookRig/LookPoint"),
               tag="MainCamera", position=[0, 160, -40])


def with_scene_effects(scene):
    objects = scene["objects"]
    for i, o in enumerate(objects):
        if o["name"] == "Cameras":
            objects[i] = camera_rig()
            # The point the victory camera looks at: the hero's chest, wherever the rig has followed him.
            objects[i]["children"][0]["children"].append(obj("LookPoint", position=[0, 1.3, 0]))
        if o["name"] == "Canvas":
            for panel_obj in o["children"]:
                if panel_obj["name"] == "levelCompleteScreen":
                    panel_obj.setdefault("children", []).append(victory_camera())
    return scene


def with_template_effects(templates_by_name):
    # The slam's dust swirls and shakes the camera; a thrown car's flames shake it harder.
    dust = templates_by_name["jump_effect"]["root"]
    dust["components"] += [comp("ObjectRotation", speed=240, y=True), comp("CameraShakeTrigger", intensity=1.0)]
    car = templates_by_name.get("lift_car")
    if car:
        for child in car["root"]["children"]:
            if child["name"] == "Fire":
                child.setdefault("components", []).append(comp("CameraShakeTrigger", intensity=1.8))
    return templates_by_name


def level_figures(lvl):
    """(opponents, their total health, time limit, briefing seconds, playable
    seconds) of a level object, as the spawner counts them for its mode."""
    details = lvl["components"][0]
    groups = {g["name"]: g["children"] for g in lvl["children"][1:] if "children" in g}
    counted = ["Enemies", "Gangsters", "Monsters", "Hulks"] + (["Dogs"] if lvl["name"].startswith("Mission") else [])
    points = [p for g in counted for p in groups.get(g, [])]
    health = sum(p["components"][0]["health"] for p in points)
    brief = briefing_seconds(details["mainString"])
    return len(points), health, details["timer"], brief, details["timer"] - brief


def levels_doc():
    """docs/levels.md: the difficulty figure of every timed level."""
    mission, story, _ = levels(random.Random(2026))
    out = ["# Levels", "",
           "Written by `tools/gen_content.py` with the content; do not edit by hand.", "",
           "Difficulty is the opponents' total health divided by the playable seconds",
           "(the time limit less the briefing, 0.5 s + 7 s a line, during which the hero",
           "cannot move). It rises by the same factor from each level to the next.", "",
           "| level | opponents | total health | time limit (s) | briefing (s) | playable (s) | health per playable second |",
           "|---|---|---|---|---|---|---|"]
    for lvl in mission + story:
        n, health, timer, brief, playable = level_figures(lvl)
        out.append(f"| {lvl['name']} | {n} | {health:g} | {timer:g} | {brief:g} | {playable:g} | {health / playable:.2f} |")
    # Beside the content it was made with; a run that writes the content
    # elsewhere writes the table only where CITYBRAWL_DOCS_OUT says.
    folder = os.environ.get("CITYBRAWL_DOCS_OUT")
    if not folder and os.environ.get("CITYBRAWL_CONTENT_OUT"):
        return
    folder = folder or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs")
    with open(os.path.join(folder, "levels.md"), "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    rng = random.Random(2026)
    me = sys.modules[__name__]
    write("anim/hero.json", hero_animation())
    write("anim/fighter.json", fighter_animation())
    for name, data in content_extras.extra_animations(me).items():
        write(f"anim/{name}.json", data)
    all_templates = dict(content_extras.extra_templates(me))
    all_templates.update(templates())
    for name, data in with_template_effects(all_templates).items():
        write(f"templates/{name}.json", data)
    write("scenes/GamePlay.json", with_scene_effects(gameplay_scene(rng)))
    write("scenes/StartLoading.json", start_loading_scene())
    write("scenes/LoadingScene.json", loading_scene())
    write("scenes/MenuScene.json", menu_scene())
    for name, data in content_services.resources(me).items():
        write(f"resources/{name}.json", data)
    levels_doc()
    bake_navigation()


def bake_navigation():
    """Bakes each scene's navigation mesh into content/nav with the game itself
    (the bake is C++), so a level load reads the mesh instead of baking it. A
    run that writes the content elsewhere leaves the bake alone; the test
    "nav_bake_is_current" fails while content/nav is out of date."""
    if os.environ.get("CITYBRAWL_CONTENT_OUT"):
        return
    here = os.path.dirname(os.path.abspath(__file__))
    game = os.environ.get("CITYBRAWL_BIN") or os.path.join(here, "..", "build", "app", "citybrawl")
    if not os.access(game, os.X_OK):
        print("gen_content: no build/app/citybrawl: content/nav was not baked again; build the game, "
              "then run this again (or citybrawl bake-nav)", file=sys.stderr)
        return
    subprocess.run([game, "bake-nav", "--content", ROOT], check=True)


if __name__ == "__main__":
    main()
