"""Climb sections and plane movers of the race tracks, placed from each level's own pieces.

Imported by levelgen.py, which calls add_hazards(level) once a level is laid out and writes what
it adds into the level set like any other piece (inline objects, one marker each). Python 3
standard library only; every choice comes from a generator seeded per level, so a rerun writes
the same files.

What a level gets, read off its pieces:

    long steep climbs   a climb section at the foot of the steady slope (at most two a level,
                        the biggest first): an entry gate whose trigger (handleClimb) turns
                        gravity square to the slope for the climb's few seconds, so the car
                        drives up as if on the flat, while a tower beside the road rises with it
    open-sky themes     two or three aeroplanes (EdgePlaneControl) flying the level's overall
                        direction well beside the track, high up, staggered from behind the start
                        to ahead of it; at their 40 m/s they keep roughly level with a racing car
                        for the whole race

report_line(level) sums a level's hazards for `levelgen.py --report`.
"""
import math
import os

import levelgen as lg

MAT = "Materials/Track/Hazards/"
CLIMB_MACHINE = "Track/Hazards/ClimbTower"

CLIMB_MIN_RISE = 15.0        # m: a climb gets a section when it gains at least this ...
CLIMB_MIN_SLOPE = 12.0       # ... at a steady slope of at least this many degrees
CLIMBS_PER_LEVEL = 2
CLIMB_SPACING = 400.0        # m of road between two sections (a climb's cycle takes 6.5 s)
TOWER_RISE = 10.0            # m the tower climbs while the car does (over the climb's 4.5 s)
TOWER_SIZE = 11.0            # m square
TOWER_CLEAR = 2.0            # m from the road's edge to the tower's face
TOWER_OVER = 4.0             # m the roof stands over the climb's top before it rises
GRAVITY = 9.8

PLANE_THEMES = ("Classic", "City", "Desert", "Plain", "Winter")
PLANE_SPEED = 40.0           # m/s, along the plane's own forward axis
PLANE_HEIGHT = (110.0, 170.0)  # m above the ground
PLANE_CLEAR = (160.0, 260.0)   # m beyond the track's widest point on that side
PLANE_STAGGER = (-500.0, 350.0)  # m along the level's direction, relative to the start line


def hazard_materials(files):
    lg.material("Track/Hazards/Gate", lg.rgb(0.62, 0.3, 1.0), files, glow=True, smooth=0.6)
    lg.material("Track/Hazards/Tower", lg.rgb(0.3, 0.34, 0.42), files, smooth=0.55)
    lg.material("Track/Hazards/TowerGlass", lg.rgb(0.45, 0.7, 0.95), files, glow=True, smooth=0.8)
    lg.material("Track/Hazards/Plane", lg.rgb(0.93, 0.94, 0.96), files, smooth=0.6)
    lg.material("Track/Hazards/PlaneTail", lg.rgb(0.85, 0.15, 0.12), files, smooth=0.5)
    rise = {"type": "AnimationClip", "fields": {"wrapMode": "once", "length": 4.5, "curves": [
        {"path": "Lift", "property": "position",
         "keys": [{"t": 0, "value": [0, 0, 0]}, {"t": 4.5, "value": [0, TOWER_RISE, 0]}]}]}}
    lg.write_json(os.path.join(lg.RES, "Track", "Hazards", "ClimbRise.json"), rise, files)
    machine = {"type": "AnimatorController", "fields": {
        "states": [{"name": "Rise", "clip": "Track/Hazards/ClimbRise", "loop": False}], "defaultState": "Rise"}}
    lg.write_json(os.path.join(lg.RES, CLIMB_MACHINE + ".json"), machine, files)


def visual(name, primitive, mat, position, scale, euler=None):
    m = {"primitive": primitive}
    if primitive == "capsule":
        m.update(radius=0.5, height=1, segments=12, rings=3)
    o = {"name": name, "position": lg.vec(position), "scale": lg.vec(scale),
         "components": [{"type": "MeshFilter", "fields": {"mesh": m}},
                        {"type": "MeshRenderer", "fields": {"materials": [MAT + mat]}}]}
    if euler:
        o["euler"] = lg.vec(euler)
    return o


# ---------------------------------------------------------------------------------------------
# Climb sections

class Climb:
    """A run of climb pieces: where its steady part starts, how much it gains and how steep it is."""

    def __init__(self, pieces, s0):
        self.pieces = pieces
        self.heading = pieces[0][2][1]
        ends = [self.ends(p) for p in pieces]
        self.rise = ends[-1][1][1] - ends[0][0][1]
        slopes = [-p[2][0] for p in pieces]
        self.slope = max(slopes) if self.rise > 0 else -min(slopes)
        steady = next(i for i, sl in enumerate(slopes) if abs(sl) >= 0.5 * self.slope)
        self.foot = ends[steady][0]
        self.steady_pitch = pieces[slopes.index(max(slopes))][2][0]
        self.top = ends[-1][1]
        self.s = s0

    @staticmethod
    def ends(piece):
        _, pos, euler, scale, _ = piece
        m = lg.rot(euler)
        fwd, up = lg.apply(m, [0, 0, 1]), lg.apply(m, [0, 1, 0])
        surface = lg.add(pos, lg.mul(up, scale[1] * 0.5))
        return lg.add(surface, lg.mul(fwd, -scale[2] * 0.5)), lg.add(surface, lg.mul(fwd, scale[2] * 0.5))


def climbs_of(lv):
    """The level's climbs in driving order, with the road distance of each one's first piece."""
    out, run = [], []
    for p in lv.pieces:
        if p[4] == "Climb":
            run.append(p)
            continue
        if run:
            out.append(run)
        run = []
    if run:
        out.append(run)
    found = []
    for run in out:
        start = Climb.ends(run[0])[0]
        near = min(lv.samples, key=lambda x: (x.p[0] - start[0]) ** 2 + (x.p[2] - start[2]) ** 2 + (x.p[1] - start[1]) ** 2)
        found.append(Climb(run, near.s))
    return found


def climb_section(c, side):
    """The entry gate at the foot of the climb, its trigger, and the tower that rises beside it.
    In the object's frame (turned to the climb's heading, origin on the road at the foot) the
    ground is at y = -foot height."""
    # Gravity square to the steady slope: the car is pressed onto the road, nothing pulls it back.
    normal = lg.apply(lg.rot([c.steady_pitch, c.heading, 0.0]), [0, 1, 0])
    gravity = lg.mul(normal, -GRAVITY)
    run = math.hypot(c.top[0] - c.foot[0], c.top[2] - c.foot[2])
    ground = -c.foot[1]
    top0 = c.foot[1] + c.rise + TOWER_OVER  # the roof at the start: over the crest, seen all the way up
    height = top0 + TOWER_RISE       # it starts that far into the ground, so it never floats
    x = side * (lg.ROAD_WIDTH * 0.5 + TOWER_CLEAR + TOWER_SIZE * 0.5)
    half = TOWER_SIZE * 0.5
    block = [visual("Block", "box", "Tower", [0, height * 0.5 - TOWER_RISE, 0], [TOWER_SIZE, height, TOWER_SIZE])]
    # Glass edges on the corners facing the road, and the roof.
    for dz in (-1, 1):
        block.append(visual("Edge", "box", "TowerGlass", [-side * (half - 0.2), height * 0.5 - TOWER_RISE, dz * (half - 0.2)],
                            [0.6, height + 0.02, 0.6]))
    block.append(visual("Roof", "box", "TowerGlass", [0, top0 + 0.3, 0], [TOWER_SIZE + 0.4, 0.6, TOWER_SIZE + 0.4]))
    tower = {"name": "Tower", "id": "climbTower", "position": lg.vec([x, ground, run * 0.5]),
             "components": [{"type": "Animator", "enabled": False, "fields": {"controller": CLIMB_MACHINE}}],
             "children": [{"name": "Lift", "children": block}]}
    w = lg.ROAD_WIDTH
    gate = [visual("PostL", "box", "Gate", [-(w * 0.5 + 0.4), 3.0, 0], [0.4, 6.0, 0.4]),
            visual("PostR", "box", "Gate", [w * 0.5 + 0.4, 3.0, 0], [0.4, 6.0, 0.4]),
            visual("Beam", "box", "Gate", [0, 6.1, 0], [w + 1.2, 0.4, 0.4])]
    # Chevrons on the road after the gate, pointing up the climb.
    for i in range(2):
        for sx in (-1, 1):
            gate.append(visual("Chevron", "box", "Gate", [sx * 1.3, 0.04 + 0.02 * i, 3.0 + 3.0 * i],
                               [3.2, 0.04, 0.6], euler=[0, sx * 40.0, 0]))
    fields = {"myAnimator": {"ref": "climbTower"}, "newGravityDirection": lg.vec(gravity)}
    return {"name": "ClimbSection",
            "components": [{"type": "BoxCollider", "fields": {"size": lg.vec([w, 5.0, 3.0]), "center": [0, 2.5, 0],
                                                              "isTrigger": True}},
                           {"type": "handleClimb", "fields": fields}],
            "children": gate + [tower]}


def place_climbs(lv, rng, count):
    chosen = []
    for c in sorted(climbs_of(lv), key=lambda c: -c.rise):
        if c.rise < CLIMB_MIN_RISE or c.slope < CLIMB_MIN_SLOPE or len(chosen) >= CLIMBS_PER_LEVEL:
            continue
        if any(abs(c.s - o.s) < CLIMB_SPACING for o in chosen):
            continue
        chosen.append(c)
    for c in sorted(chosen, key=lambda c: c.s):
        count["Climb"] = count.get("Climb", 0) + 1
        obj = climb_section(c, 1 if rng.chance(0.5) else -1)
        obj["name"] += "%02d" % count["Climb"]
        lv.add(obj, c.foot, [0.0, c.heading, 0.0], [1, 1, 1], "HazardClimb")


# ---------------------------------------------------------------------------------------------
# Plane movers

def plane(rng):
    scale = lg.rnd(rng.uniform(1.6, 2.2))
    craft = [visual("Fuselage", "capsule", "Plane", [0, 0, 0], [2.6, 24.0, 2.6], euler=[90, 0, 0]),
             visual("Wing", "box", "Plane", [0, -0.3, 0.5], [30.0, 0.4, 4.0]),
             visual("Stabiliser", "box", "Plane", [0, 0.4, -10.5], [10.0, 0.3, 2.0]),
             visual("Fin", "box", "PlaneTail", [0, 2.6, -10.5], [0.4, 5.0, 2.8])]
    for sx in (-1, 1):
        craft.append(visual("Engine", "capsule", "Plane", [sx * 6.0, -1.2, 1.5], [1.4, 3.6, 1.4], euler=[90, 0, 0]))
    return {"name": "PlaneMover",
            "components": [{"type": "EdgePlaneControl", "fields": {"speed": PLANE_SPEED, "plane": {"ref": "craft"}}}],
            "children": [{"name": "Craft", "id": "craft", "scale": [scale, scale, scale], "children": craft}]}


def place_planes(lv, rng, count):
    if lv.theme not in PLANE_THEMES:
        return
    finish = min(lv.samples, key=lambda x: abs(x.s - lv.finish_s)).p
    heading = math.degrees(math.atan2(finish[0], finish[2]))
    fwd, right = lg.flat_dir(heading), lg.flat_dir(heading + 90.0)
    # How far the track strays to each side of its overall line.
    lateral = [lg.dot([x.p[0], 0.0, x.p[2]], right) for x in lv.samples]
    reach = {1: max(0.0, max(lateral)), -1: max(0.0, -min(lateral))}
    n = 2 + rng.next() % 2
    first = -1 if rng.chance(0.5) else 1
    for i in range(n):
        side = first if i % 2 == 0 else -first
        along = lg.lerp(PLANE_STAGGER[0], PLANE_STAGGER[1], (i + rng.uniform(0.0, 0.6)) / n)
        off = side * (reach[side] + rng.uniform(*PLANE_CLEAR))
        p = lg.add(lg.mul(fwd, along), lg.mul(right, off))
        p[1] = rng.uniform(*PLANE_HEIGHT)
        count["Plane"] = count.get("Plane", 0) + 1
        obj = plane(rng)
        obj["name"] += "%02d" % count["Plane"]
        lv.add(obj, p, [0.0, lg.rnd(heading), 0.0], [1, 1, 1], "HazardPlane")


def add_hazards(lv):
    rng = lg.Rng(0x4A2A * 6007 + lv.mode * 173 + lv.index)
    count = {}
    place_climbs(lv, rng, count)
    place_planes(lv, rng, count)
    lv.hazards = count


def report_line(lv):
    h = getattr(lv, "hazards", {})
    return "hazards: " + (", ".join("%s %d" % (k, v) for k, v in sorted(h.items())) or "none")
