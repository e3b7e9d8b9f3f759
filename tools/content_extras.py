"""Content for liftable cars and attack dogs, kept apart from gen_content.py.

gen_content.py calls these; each returns plain data built with its helpers.
"""
import random

# --- liftable cars --------------------------------------------------------------------
#
# A liftable car's parts are found by their place among its children: child 0
# is the body mesh that burns black, child 1 the second box that is off while
# the car is held. The root box is the one the hero's reach sees; the lift
# switches it off for good.

LIFT_CAR_COLORS = ["#b03a2e", "#1f618d", "#d4ac0d", "#117a65", "#6c3483"]


def lift_car_template(g):
    flames = [
        obj_flame(g, i, c, p, sz)
        for i, (c, p, sz) in enumerate([("#ff7a00", [0, 1.5, 0.6], 1.3), ("#ffb300", [0.3, 2.0, -0.5], 0.9),
                                        ("#ff3d00", [-0.4, 1.3, 1.3], 1.0), ("#ffd54f", [0.1, 2.4, 0], 0.6),
                                        ("#ff6f00", [0.2, 1.4, -1.4], 0.8)])]
    wheels = [g.obj(f"Wheel{i}", g.mesh("cylinder", g.rgb("#151515")), position=[x, 0.35, z],
                    rotation=[0, 0, 90], scale=[0.7, 0.15, 0.7])
              for i, (x, z) in enumerate([(-0.9, 1.4), (0.9, 1.4), (-0.9, -1.4), (0.9, -1.4)])]
    root = g.obj(
        "LiftCar",
        g.comp("BoxCollider", center=[0, 0.8, 0], size=[2.0, 1.4, 4.3]),
        g.comp("Rigidbody", mass=800, angularDrag=0.5),
        g.comp("ThrowingCarModule", Fire="/Fire", enemyKiller="/enemyKiller", explosion="/Explosion"),
        tag="LiftCar",
        children=[
            g.obj("Body", g.mesh("box", g.rgb(LIFT_CAR_COLORS[0])), position=[0, 0.55, 0], scale=[1.9, 0.7, 4.2]),
            # What stays solid of the car once it has been lifted.
            g.obj("Shell", g.comp("BoxCollider", center=[0, 0.8, 0], size=[1.9, 1.3, 4.2])),
            g.obj("Cabin", g.mesh("box", g.rgb("#2b3a4a")), position=[0, 1.15, -0.2], scale=[1.7, 0.55, 2.2]),
            *wheels,
            g.obj("Fire", active=False, children=flames),
            # Off until the thrown car comes down, then on for a moment.
            g.obj("enemyKiller",
                  g.comp("BoxCollider", center=[0, 0.8, 0], size=[7, 3, 9], isTrigger=True, enabled=False),
                  g.comp("KillEverything", CarExplosion="/Explosion")),
            g.sound("Explosion", "explosion"),
        ])
    return {"template": "lift_car", "root": root}


def obj_flame(g, i, color, pos, size):
    return g.obj(f"Flame{i}", g.mesh("sphere", g.rgb(color), castShadows=False, emissive=True), position=pos,
                 scale=[size] * 3)


def hero_car_reach(g):
    """The hero's reach for cars, a child of the hero template: a trigger box in
    front of him with the CarLift, and the hold point above his head where a
    lifted car sits crosswise, well clear of his capsule so that the thrown
    car starts its flight in front of him."""
    return g.obj("CarReach",
                 g.comp("BoxCollider", center=[0, 1.0, 2.0], size=[3.0, 2.0, 3.0], isTrigger=True),
                 # The throw: about 15 m ahead along his facing, in a flat arc of a second and a half.
                 g.comp("CarLift", carTransform="/CarReach/HoldPoint", liftCarParent="/CarReach", throwSpeed=11,
                        throwLift=5),
                 children=[
                     # On for 0.3 s at the release; a trigger, so it never shoves the hero.
                     g.obj("HoldPoint", g.comp("BoxCollider", size=[2.0, 0.4, 2.0], isTrigger=True, enabled=False),
                           position=[0, 2.5, 1.5], rotation=[0, 90, 0]),
                 ])


def level_starts(g):
    """Where the heroes start, one entry per distinct place, in level order."""
    mission, story, free = g.levels(random.Random(0))
    seen, out = set(), []
    for lvl in [free] + mission + story:
        x, _, z = lvl["children"][0]["position"]
        if (x, z) not in seen:
            seen.add((x, z))
            out.append((x, z))
    return out


def parked_cars(g):
    cars = []
    for i, (x, z) in enumerate(level_starts(g)):
        # Heroes start on the pavement by a crossing: the car stands by the crossing.
        x, z = (min(g.ROADS, key=lambda r, c=c: abs(r - c)) if min(abs(r - c) for r in g.ROADS) < 8 else c
                for c in (x, z))
        # At the kerb of the road running along z, just past the crossing.
        side = 1 if (i % 2 == 0) else -1
        px, pz = x + side * 4.3, z + 9.0
        if abs(px) > g.HALF - 6 or abs(pz) > g.HALF - 6:
            pz = z - 9.0
        color = LIFT_CAR_COLORS[i % len(LIFT_CAR_COLORS)]
        cars.append(g.instance("lift_car", f"ParkedCar{i}", position=[round(px, 2), 0.02, round(pz, 2)],
                               rotation=[0, 0 if side > 0 else 180, 0],
                               set={"Body:MeshRenderer": {"materials": [g.rgb(color)]}}))
    return cars


# --- dogs ---------------------------------------------------------------------------------
#
# A four-legged figure: Body, Head (the bite volume, with the mouth), four leg
# pivots at the hips hanging down along -y, and a tail. Clips swing the legs
# about x; the bite lunges the head forward.

DOG_FUR = "#6d4c33"
DOG_DARK = "#3e2a1c"
LEG_LENGTH = 0.42
LEGS = [("FL_Leg", -0.12, 0.33), ("FR_Leg", 0.12, 0.33), ("BL_Leg", -0.12, -0.33), ("BR_Leg", 0.12, -0.33)]


def dog_parts(g):
    legs = [g.obj(name, position=[x, 0.45, z], children=[
        g.obj("Mesh", g.mesh("box", g.rgb(DOG_DARK)), position=[0, -LEG_LENGTH / 2, 0], scale=[0.1, LEG_LENGTH, 0.1]),
    ]) for name, x, z in LEGS]
    head = g.obj("Head",
                 # Off until the bite clip plays; reaches past the snout at full lunge.
                 g.comp("BoxCollider", center=[0, 0, 0.25], size=[0.5, 0.5, 0.8], isTrigger=True, enabled=False),
                 g.comp("WeaponDamage", OtherTag="Player", damage=4 * g.BLOW_SCALE, CarExplosion=g.CAR_EXPLOSION_REF),
                 tag="Limb", position=[0, 0.72, 0.55],
                 children=[
                     g.obj("Skull", g.mesh("box", g.rgb(DOG_FUR)), scale=[0.26, 0.24, 0.28]),
                     g.obj("Snout", g.mesh("box", g.rgb(DOG_DARK)), position=[0, -0.04, 0.19], scale=[0.14, 0.12, 0.16]),
                     g.obj("L_Ear", g.mesh("box", g.rgb(DOG_DARK)), position=[-0.09, 0.15, -0.05],
                           scale=[0.06, 0.12, 0.05]),
                     g.obj("R_Ear", g.mesh("box", g.rgb(DOG_DARK)), position=[0.09, 0.15, -0.05],
                           scale=[0.06, 0.12, 0.05]),
                     g.obj("Mouth", position=[0, -0.06, 0.28]),
                 ])
    return [
        g.obj("Body", g.mesh("box", g.rgb(DOG_FUR)), position=[0, 0.55, 0], scale=[0.34, 0.3, 0.85]),
        head,
        *legs,
        g.obj("Tail", g.mesh("box", g.rgb(DOG_FUR)), position=[0, 0.65, -0.5], rotation=[-35, 0, 0],
              scale=[0.06, 0.06, 0.3]),
    ]


def dog_template(g):
    bar = g.health_bar(0.6)
    bar["position"] = [0, 1.25, 0]
    root = g.obj(
        "Dog",
        g.comp("CapsuleCollider", center=[0, 0.45, 0], radius=0.3, height=0.9),
        g.comp("Rigidbody", mass=30, freezeRotation=True, isKinematic=True, useGravity=False),
        g.comp("Animation", clips="dog", defaultClip="idle"),
        g.comp("NavMeshAgent", speed=5.5, angularSpeed=360, acceleration=16, stoppingDistance=1.0, radius=0.35,
               height=0.9, enabled=False),
        g.comp("HealthController", power=10, reward=15, healthBar="/HealthBarRoot/Bar", deathSound="/DeathSound"),
        # Released with the agent when the briefing ends or the spawner respawns it.
        g.comp("AnimalAI", followThreshold=24, attackThreshold=1.3, head="/Head", mouth="/Head/Mouth",
               bloodSplashEffect="template:blood_splash", enabled=False),
        g.comp("MinimapMarker", color=g.rgb("#e07020")),
        tag="Enemy",
        children=dog_parts(g) + [bar, g.sound("DeathSound", "death"), g.car_explosion_sound()])
    return {"template": "dog", "root": root}


def leg_swing(g, amp, length):
    # Diagonal pairs step together.
    return [g.swing(name, amp, length, phase=0 if name in ("FL_Leg", "BR_Leg") else 1) for name, _, _ in LEGS]


def dog_animation(g):
    t, c = g.track, g.clip
    run = c("run", 0.4, leg_swing(g, 40, 0.4) + [
        t("Body", position=[(0, [0, 0, 0]), (0.1, [0, 0.04, 0]), (0.2, [0, 0, 0]), (0.3, [0, 0.04, 0]),
                            (0.4, [0, 0, 0])]),
        t("Head", position=[(0, [0, 0, 0]), (0.2, [0, 0.03, 0]), (0.4, [0, 0, 0])]),
        g.swing("Tail", 20, 0.4, axis=1),
    ], loop=True)
    # A lunge: head down and forward, back by the end; shorter than the one-second cool-down.
    bite = c("attack 3", 0.6, [
        t("Head", position=[(0, [0, 0, 0]), (0.15, [0, -0.08, 0.35]), (0.35, [0, -0.05, 0.3]), (0.6, [0, 0, 0])],
          rotation=[(0, [0, 0, 0]), (0.15, [20, 0, 0]), (0.35, [15, 0, 0]), (0.6, [0, 0, 0])]),
        t("Body", rotation=[(0, [0, 0, 0]), (0.15, [8, 0, 0]), (0.6, [0, 0, 0])],
          position=[(0, [0, 0, 0]), (0.15, [0, 0, 0.1]), (0.6, [0, 0, 0])]),
        t("FL_Leg", rotation=[(0, [0, 0, 0]), (0.15, [-25, 0, 0]), (0.6, [0, 0, 0])]),
        t("FR_Leg", rotation=[(0, [0, 0, 0]), (0.15, [-25, 0, 0]), (0.6, [0, 0, 0])]),
    ])
    idle = c("idle", 2.0, [
        t("Body", position=[(0, [0, 0, 0]), (1.0, [0, -0.015, 0]), (2.0, [0, 0, 0])]),
        t("Head", rotation=[(0, [0, 0, 0]), (1.0, [0, 12, 0]), (2.0, [0, 0, 0])]),
        g.swing("Tail", 12, 1.0, axis=1),
    ], loop=True)
    hit = c("hit 1", 0.4, [
        t("Body", rotation=[(0, [0, 0, 0]), (0.1, [-10, 0, 6]), (0.4, [0, 0, 0])]),
        t("Head", position=[(0, [0, 0, 0]), (0.1, [0, 0.05, -0.12]), (0.4, [0, 0, 0])]),
    ])
    # Over on its side, legs stiff.
    death = c("death", 1.0, [
        t("Body", position=[(0, [0, 0, 0]), (0.6, [0.15, -0.35, 0])], rotation=[(0, [0, 0, 0]), (0.6, [0, 0, 85])]),
        t("Head", position=[(0, [0, 0, 0]), (0.6, [0.2, -0.55, 0])], rotation=[(0, [0, 0, 0]), (0.6, [0, 0, 80])]),
        *[t(name, position=[(0, [0, 0, 0]), (0.6, [0.35 + (0.2 if x > 0 else 0), -0.3 + (0.1 if x > 0 else 0), 0])],
            rotation=[(0, [0, 0, 0]), (0.6, [0, 0, 85])]) for name, x, _ in LEGS],
        t("Tail", position=[(0, [0, 0, 0]), (0.6, [0.15, -0.4, 0])]),
    ])
    return {"//": "An attack dog's named clips, played without a controller.", "clips": [run, bite, idle, hit, death]}


# --- hooks called by gen_content.py ---------------------------------------------------------

def extra_templates(g):
    """{name: template} added to content/templates. `g` is the gen_content module."""
    return {"lift_car": lift_car_template(g), "dog": dog_template(g)}


def extra_animations(g):
    """{name: animation file} added to content/anim."""
    return {"dog": dog_animation(g)}


def extra_scene_objects(g, rng):
    """Root objects added to the level scene."""
    return [g.obj("LiftCars", children=parked_cars(g))]


def spawner_overrides(g):
    """Fields of the LevelSpawner to set, e.g. {"zombiedog": "template:dog"}."""
    return {"zombiedog": "template:dog"}


# Mission levels from mission 2 on (levels 6 to 20) that have dogs; they count
# toward the level's total. Story levels have none.
MISSION_DOGS = {7: 1, 10: 2, 13: 2, 16: 2, 19: 3}
FREE_MAP_DOGS = 3


def level_dogs(g, name, n):
    """How many dog points the named level gets (name "Mission3", "Story2", "FreeMap")."""
    if name == "FreeMap":
        return FREE_MAP_DOGS
    if name.startswith("Mission"):
        return MISSION_DOGS.get(int(name[len("Mission"):]), 0)
    return 0
