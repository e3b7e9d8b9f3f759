"""Content for liftable cars and attack dogs, kept apart from gen_content.py.

gen_content.py calls these; each returns plain data built with its helpers.
"""


def extra_templates(g):
    """{name: template} added to content/templates. `g` is the gen_content module."""
    return {}


def extra_animations(g):
    """{name: animation file} added to content/anim."""
    return {}


def extra_scene_objects(g, rng):
    """Root objects added to the level scene."""
    return []


def spawner_overrides(g):
    """Fields of the LevelSpawner to set, e.g. {"zombiedog": "template:dog"}."""
    return {}


def level_dogs(g, name, n):
    """How many dog points the named level gets (name "Mission3", "Story2", "FreeMap")."""
    return 0
