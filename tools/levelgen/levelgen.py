#!/usr/bin/env python3
"""Generates the race tracks of modes 1 to 4, their start areas and intro props.

Writes, from nothing but the numbers below (Python 3 standard library only, no randomness that
is not seeded here, so a run writes byte-identical files every time):

    assets/resources/Materials/Track/...      themed materials of the track pieces and props
    assets/resources/Track/...                unit-sized track pieces (scaled by their markers)
    assets/resources/StartProps/...           start-area and intro props (real size)
    assets/resources/Mode_1|2|3/Level_N.json  the 60 level sets (LevelsData)
    assets/resources/Track/Routes/Mode_N/Level_N.json
                                              the driving line of every level (WaypointRoute)
    assets/resources/Track/Markers/Mode_N/Level_N.json
                                              the markers of one level (a prefab the level builder
                                              makes its record from), one per set entry
    assets/resources/AllStartAnims/*.json     start areas and intro prop sets (StartAnimsData)
    assets/scenes/Levels/Track.json           the scene part with the BuildLevel object and the
                                              start-area and intro markers (included by "Levels")

Rerun after changing a tunable:

    python3 tools/levelgen/levelgen.py             # rewrites everything (run from anywhere) and
                                                   # removes files it no longer makes from its
                                                   # own folders (listed in OWNED below)
    python3 tools/levelgen/levelgen.py --check     # exit 1 when the committed files are stale
    python3 tools/levelgen/levelgen.py --report    # one line per level: length, stunts, checks

Every level starts at the same place: the car's start pose is the level's first object
"PlayerStart" (template and marker 0): road centre at (0, START_HEIGHT, 0) lifted by
SPAWN_LIFT, heading +z. The first checkpoint sits on the same spot. Track pieces follow in driving
order, then the checkpoints in driving order, then the finish, fail volume, ground and scenery,
and last the level's route: a WaypointRoute prefab whose waypoints (every ROUTE_SPACING metres of
road, through the loops and over the gaps, SPAWN_LIFT above the road like the checkpoints) lead
from the start line to ROUTE_PAST_FINISH metres beyond the finish, for the driving AI of the
opponents and the autopilot.

A level is its list `lv.pieces`: (prefab path or inline object, position, euler, scale, label)
in set order. A module adds to a level by appending to it from its hook in design(); each entry
becomes one entry of the level's set (Mode_N/Level_N.json) and the marker it is placed on (the
level's marker prefab), so set and markers always match. A race load reads only the played
level's set and markers.

Coordinates: x right, y up, z forward; Euler angles in degrees applied z, then x, then y (roll,
pitch, yaw). A positive pitch tips the nose down; a positive roll lifts the right-hand side;
a positive yaw turns right.
"""
import argparse
import json
import math
import os
import sys

import dressing  # surfaces and surroundings: tools/levelgen/dressing.py
import hazards  # climb sections and plane movers: tools/levelgen/hazards.py
import props  # animated props: tools/levelgen/props.py
import zones  # stunt and boost zones: tools/levelgen/zones.py

# ---------------------------------------------------------------------------------------------
# Tunables. The speeds are what the pieces are sized for: a car anywhere between V_MIN_KMH and
# V_MAX_KMH clears every gap, keeps its wheels on every crest and lands on the road.

V_MIN_KMH = 120.0            # slowest take-off speed a jump must forgive
V_MAX_KMH = 235.0            # flat-out speed: landing straights are long enough for it
GRAVITY = 9.81

ROAD_WIDTH = 14.0            # every road, ramp and loop (>= 10 m)
ROAD_THICKNESS = 1.0
RAIL_WIDTH = 0.5
RAIL_HEIGHT = 1.2
START_HEIGHT = 30.0          # road surface at the start; shared by every level and start area
SPAWN_LIFT = 1.0             # start and checkpoint poses stand this far above the road
MIN_ROAD_HEIGHT = 22.0       # climbs keep the road between these heights
MAX_ROAD_HEIGHT = 85.0
START_BACK = 30.0            # road behind the start line (ends in a barrier)
START_STRAIGHT = 190.0       # at least this much straight road after the start before any feature

RAMP_ANGLE = (12.0, 18.0)    # take-off angle, easy to hard (degrees)
RAMP_HEIGHT = (3.0, 5.0)     # take-off lip above the road
JUMP_GAP = (8.0, 25.0)       # open gap, easy to hard
LANDING_HEIGHT_RATIO = 0.55  # landing ramp lip height / take-off lip height (lower)
LANDING_LENGTH_RATIO = 2.2   # landing ramp length / take-off ramp length (longer)
LANDING_MARGIN = 40.0        # flat road beyond the longest flat-out flight
JUMP_APPROACH = 130.0        # flat straight before a take-off ramp (rails end at the ramp)
LOW_SPEED_CLEARANCE = 0.6    # a V_MIN car passes the landing lip at least this high

LOOP_RADIUS = (14.0, 18.0)
LOOP_APPROACH = 170.0        # flat straight before a loop
LOOP_EXIT = 90.0             # flat straight after a loop before anything else
LOOP_RAIL_CLEAR = 18.0       # rails stop this far from the loop on its side
LOOP_OVERLAP = 1.5           # road boxes reach under the loop's ends
LOOP_SEGMENTS = 160          # per turn: facets of the collider; fewer cost a fast car speed

TURN_RADIUS = (190.0, 260.0) # banked turns: held flat out with bank and grip (>= 40 m)
TURN_ANGLE = (20.0, 50.0)    # degrees per turn, easy to hard
TURN_STEP = 4.0              # degrees of heading per road segment
BANK_ANGLE = 12.0            # full bank of a turn
BANK_RAMP_SEGMENTS = 3       # segments over which the bank builds up and goes away
MAX_HEADING = 60.0           # the track never turns back on itself

CLIMB_SLOPE = (8.0, 16.0)    # degrees (<= 20)
CLIMB_RISE = (8.0, 20.0)     # metres gained or lost by one climb
CREST_RADIUS = 420.0         # convex vertical curves: wheels stay down at V_MAX
SAG_RADIUS = 150.0           # concave vertical curves
VERTICAL_STEP = 8.0          # segment length on vertical curves

CONNECTOR = (50.0, 130.0)    # straights between features
CHECKPOINT_SPACING = (150.0, 280.0)
CHECKPOINT_HEIGHT = 10.0
CHECKPOINT_DEPTH = 3.0
FINISH_AFTER = 60.0          # flat road between the last stunt's end and the finish (>= 30 m)
FINISH_RUNOUT = 170.0        # road past the finish, ending in a barrier
FINISH_HEIGHT = 14.0         # tall, so a car still in the air is counted

ROUTE_SPACING = 10.0         # metres of road between waypoints of a level's route
ROUTE_LOOP_STEP = 6.0        # ... and inside a loop
ROUTE_PAST_FINISH = 150.0    # the route runs on past the finish, short of the end barrier

MAX_PIECE_LENGTH = 40.0      # longer roads are split: ray tests (wheels) stay exact on short boxes
PILLAR_SPACING = 50.0
PILLAR_DIAMETER = 2.6
FAIL_DEPTH = 12.0            # fail volume top below the lowest road surface
FAIL_MARGIN = 220.0          # fail volume and ground reach this far round the track
SCENERY_COUNT = 26
SCENERY_DISTANCE = (45.0, 170.0)

# Stunts per level: first and last level of each mode.
STUNTS = {1: (2, 7), 2: (3, 8), 3: (3, 9)}
# First level index with loops, and the most loops in one level.
LOOPS = {1: (2, 2), 2: (3, 2), 3: (1, 3)}

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
RES = os.path.join(ROOT, "assets", "resources")
SCENES = os.path.join(ROOT, "assets", "scenes")
# Folders that hold nothing but this generator's output.
OWNED = [os.path.join(RES, d) for d in ("Track", "StartProps", "Materials/Track", "Materials/StartProps",
                                        "Mode_1", "Mode_2", "Mode_3", "AllStartAnims")]

# ---------------------------------------------------------------------------------------------
# Themes

# Mode 2 by level index modulo 5; modes 3 and 4 by the start-area table of the level builder.
MODE2_THEMES = ["Jungle", "Halloween", "Winter", "City", "Plain"]
MODE3_THEMES = ["Wood", "Wood", "Night", "Desert", "Jungle", "City", "Night", "Desert", "Jungle", "City",
                "Wood", "Wood", "Night", "Desert", "Jungle", "City", "Night", "Desert", "Jungle", "City"]
START_THEMES = ["Wood", "Night", "Jungle", "Desert", "City"]  # order of the builder's theme fields


def theme_for(mode, index):
    if mode == 1:
        return "Classic"
    if mode == 2:
        return MODE2_THEMES[index % 5]
    return MODE3_THEMES[index]


def rgb(r, g, b, a=1.0):
    return [r, g, b, a]


# Colours per theme: road, line, kerb, ramp, landing, loop, rail, pillar, ground, barrier, and the
# two scenery props' main colours.
PALETTES = {
    "Classic": dict(road=rgb(0.22, 0.22, 0.25), line=rgb(0.95, 0.95, 0.95), kerb=rgb(0.85, 0.1, 0.1),
                    ramp=rgb(1.0, 0.55, 0.05), landing=rgb(0.95, 0.8, 0.1), loop=rgb(0.15, 0.4, 0.9),
                    rail=rgb(0.75, 0.77, 0.8), pillar=rgb(0.6, 0.6, 0.62), ground=rgb(0.33, 0.55, 0.28),
                    barrier=rgb(0.85, 0.15, 0.1), propA=rgb(0.2, 0.5, 0.2), propB=rgb(0.55, 0.55, 0.5)),
    "Jungle": dict(road=rgb(0.26, 0.22, 0.17), line=rgb(0.9, 0.85, 0.4), kerb=rgb(0.2, 0.6, 0.15),
                   ramp=rgb(0.55, 0.8, 0.1), landing=rgb(0.8, 0.7, 0.2), loop=rgb(0.1, 0.55, 0.25),
                   rail=rgb(0.45, 0.3, 0.15), pillar=rgb(0.4, 0.45, 0.3), ground=rgb(0.16, 0.42, 0.12),
                   barrier=rgb(0.5, 0.3, 0.1), propA=rgb(0.1, 0.5, 0.1), propB=rgb(0.25, 0.6, 0.2)),
    "Halloween": dict(road=rgb(0.14, 0.1, 0.17), line=rgb(1.0, 0.5, 0.05), kerb=rgb(0.45, 0.1, 0.55),
                      ramp=rgb(1.0, 0.45, 0.0), landing=rgb(0.6, 0.2, 0.7), loop=rgb(0.4, 0.05, 0.5),
                      rail=rgb(0.08, 0.08, 0.08), pillar=rgb(0.25, 0.22, 0.25), ground=rgb(0.14, 0.12, 0.1),
                      barrier=rgb(0.9, 0.4, 0.0), propA=rgb(1.0, 0.45, 0.0), propB=rgb(0.2, 0.15, 0.12)),
    "Winter": dict(road=rgb(0.36, 0.39, 0.46), line=rgb(1.0, 1.0, 1.0), kerb=rgb(0.8, 0.1, 0.15),
                   ramp=rgb(0.6, 0.85, 1.0), landing=rgb(0.85, 0.95, 1.0), loop=rgb(0.5, 0.75, 0.95),
                   rail=rgb(0.8, 0.12, 0.15), pillar=rgb(0.92, 0.94, 0.97), ground=rgb(0.93, 0.95, 1.0),
                   barrier=rgb(0.8, 0.1, 0.15), propA=rgb(0.1, 0.35, 0.2), propB=rgb(0.98, 0.98, 1.0)),
    "City": dict(road=rgb(0.17, 0.17, 0.19), line=rgb(1.0, 0.85, 0.1), kerb=rgb(0.95, 0.95, 0.95),
                 ramp=rgb(1.0, 0.8, 0.0), landing=rgb(0.9, 0.9, 0.9), loop=rgb(0.85, 0.12, 0.12),
                 rail=rgb(0.6, 0.62, 0.66), pillar=rgb(0.55, 0.55, 0.56), ground=rgb(0.42, 0.43, 0.45),
                 barrier=rgb(1.0, 0.8, 0.0), propA=rgb(0.5, 0.55, 0.65), propB=rgb(0.3, 0.32, 0.36)),
    "Plain": dict(road=rgb(0.3, 0.3, 0.31), line=rgb(1.0, 1.0, 1.0), kerb=rgb(0.1, 0.35, 0.85),
                  ramp=rgb(0.95, 0.95, 0.95), landing=rgb(0.7, 0.85, 0.95), loop=rgb(0.1, 0.75, 0.8),
                  rail=rgb(0.95, 0.95, 0.95), pillar=rgb(0.65, 0.65, 0.65), ground=rgb(0.55, 0.72, 0.4),
                  barrier=rgb(0.1, 0.35, 0.85), propA=rgb(0.35, 0.6, 0.25), propB=rgb(0.6, 0.58, 0.55)),
    "Wood": dict(road=rgb(0.45, 0.3, 0.16), line=rgb(0.95, 0.9, 0.75), kerb=rgb(0.3, 0.18, 0.08),
                 ramp=rgb(0.7, 0.52, 0.3), landing=rgb(0.62, 0.45, 0.25), loop=rgb(0.35, 0.22, 0.1),
                 rail=rgb(0.5, 0.33, 0.17), pillar=rgb(0.36, 0.23, 0.11), ground=rgb(0.2, 0.38, 0.16),
                 barrier=rgb(0.55, 0.35, 0.15), propA=rgb(0.12, 0.32, 0.12), propB=rgb(0.45, 0.28, 0.12)),
    "Night": dict(road=rgb(0.08, 0.08, 0.14), line=rgb(0.1, 0.95, 1.0), kerb=rgb(1.0, 0.1, 0.8),
                  ramp=rgb(0.9, 0.1, 0.75), landing=rgb(0.2, 0.3, 0.9), loop=rgb(0.05, 0.8, 0.9),
                  rail=rgb(0.15, 0.9, 1.0), pillar=rgb(0.15, 0.15, 0.22), ground=rgb(0.05, 0.06, 0.1),
                  barrier=rgb(1.0, 0.1, 0.8), propA=rgb(0.2, 0.2, 0.3), propB=rgb(1.0, 0.85, 0.4)),
    "Desert": dict(road=rgb(0.4, 0.33, 0.25), line=rgb(1.0, 0.95, 0.85), kerb=rgb(0.85, 0.35, 0.1),
                   ramp=rgb(0.9, 0.6, 0.25), landing=rgb(0.85, 0.72, 0.45), loop=rgb(0.75, 0.35, 0.15),
                   rail=rgb(0.65, 0.5, 0.35), pillar=rgb(0.75, 0.62, 0.45), ground=rgb(0.86, 0.74, 0.5),
                   barrier=rgb(0.85, 0.35, 0.1), propA=rgb(0.3, 0.55, 0.25), propB=rgb(0.65, 0.45, 0.3)),
}
# Colours that glow (the night theme's neon).
GLOWING = {("Night", "line"), ("Night", "kerb"), ("Night", "rail"), ("Night", "propB")}

# The two scenery props of each theme: (name, builder name).
SCENERY = {
    "Classic": [("Tree", "tree"), ("Rock", "rock")],
    "Jungle": [("Palm", "palm"), ("Bush", "bush")],
    "Halloween": [("Pumpkin", "pumpkin"), ("DeadTree", "deadtree")],
    "Winter": [("Pine", "pine"), ("Snowman", "snowman")],
    "City": [("Tower", "tower"), ("Block", "block")],
    "Plain": [("Bush", "bush"), ("Rock", "rock")],
    "Wood": [("Pine", "pine"), ("LogPile", "logpile")],
    "Night": [("Tower", "tower"), ("LampPost", "lamppost")],
    "Desert": [("Cactus", "cactus"), ("Rock", "rock")],
}


# ---------------------------------------------------------------------------------------------
# Small maths: rotations as the engine builds them (R = Ry * Rx * Rz, angles in degrees).

def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def rot(euler):
    x, y, z = (math.radians(v) for v in euler)
    rx = [[1, 0, 0], [0, math.cos(x), -math.sin(x)], [0, math.sin(x), math.cos(x)]]
    ry = [[math.cos(y), 0, math.sin(y)], [0, 1, 0], [-math.sin(y), 0, math.cos(y)]]
    rz = [[math.cos(z), -math.sin(z), 0], [math.sin(z), math.cos(z), 0], [0, 0, 1]]
    return mat_mul(ry, mat_mul(rx, rz))


def apply(m, v):
    return [m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] for i in range(3)]


def add(a, b):
    return [a[0] + b[0], a[1] + b[1], a[2] + b[2]]


def sub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def mul(a, s):
    return [a[0] * s, a[1] * s, a[2] * s]


def length(a):
    return math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])


def flat_dir(heading):
    h = math.radians(heading)
    return [math.sin(h), 0.0, math.cos(h)]


def lerp(a, b, t):
    return a + (b - a) * t


def rnd(v):
    """Rounds for the files: millimetres and hundredths of a degree are plenty."""
    r = round(v, 3)
    if r == 0:
        r = 0.0
    return int(r) if r == int(r) else r


def vec(v):
    return [rnd(x) for x in v]


def normalize(v):
    n = length(v)
    return [v[0] / n, v[1] / n, v[2] / n] if n > 1e-12 else [0.0, 0.0, 1.0]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def euler_of(fwd, up):
    """Euler angles (degrees, as rot() applies them) of the rotation with these forward and up axes."""
    f = normalize(fwd)
    r = normalize(cross(up, f))
    u = cross(f, r)
    x = math.degrees(math.asin(max(-1.0, min(1.0, -f[1]))))
    if abs(f[1]) < 0.9999:
        y = math.degrees(math.atan2(f[0], f[2]))
        z = math.degrees(math.atan2(r[1], u[1]))
    else:  # nose straight up or down: the heading goes into the roll
        y = math.degrees(math.atan2(-r[2], r[0]))
        z = 0.0
    return [x, y, z]


class Rng:
    """SplitMix64: tiny, fast and the same on every Python."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & 0xFFFFFFFFFFFFFFFF
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & 0xFFFFFFFFFFFFFFFF
        return z ^ (z >> 31)

    def uniform(self, a, b):
        return a + (b - a) * (self.next() >> 11) / float(1 << 53)

    def chance(self, p):
        return self.uniform(0.0, 1.0) < p

    def pick(self, items):
        return items[self.next() % len(items)]

    def weighted(self, pairs):
        total = sum(w for _, w in pairs)
        x = self.uniform(0.0, total)
        for item, w in pairs:
            x -= w
            if x <= 0:
                return item
        return pairs[-1][0]


# ---------------------------------------------------------------------------------------------
# Ballistics of a jump (no drag: real cars fly a little shorter, which the landing ramp forgives).

def kmh(v):
    return v / 3.6


def flight_height(v, angle_deg, x):
    """Height above the lip after x metres of flight."""
    a = math.radians(angle_deg)
    return x * math.tan(a) - GRAVITY * x * x / (2.0 * v * v * math.cos(a) ** 2)


def flight_distance(v, angle_deg, drop):
    """Horizontal distance until the car is `drop` metres below the lip."""
    a = math.radians(angle_deg)
    vx, vy = v * math.cos(a), v * math.sin(a)
    t = (vy + math.sqrt(vy * vy + 2.0 * GRAVITY * drop)) / GRAVITY
    return vx * t


# ---------------------------------------------------------------------------------------------
# A level under construction: pieces (prefab, pose, scale) in driving order plus a sampled centre
# line for checkpoints, pillars and the fail volume.

class Sample:
    __slots__ = ("s", "p", "heading", "flat", "ok")

    def __init__(self, s, p, heading, flat, ok):
        self.s, self.p, self.heading, self.flat, self.ok = s, p, heading, flat, ok


class Level:
    def __init__(self, mode, index, theme):
        self.mode, self.index, self.theme = mode, index, theme
        self.pieces = []     # [prefab, position, euler, scale, label]
        self.samples = []    # centre line, every few metres of road
        self.must_check = [] # distances that need a checkpoint (after stunts)
        self.pillar_spots = []
        self.pos = [0.0, START_HEIGHT, -START_BACK]
        self.heading = 0.0
        self.s = 0.0
        self.stunts = []     # names, for the report
        self.pending = None  # a straight run not yet written
        self.min_y = START_HEIGHT
        self.line = []       # driving line: [s, road surface point, forward, up, keep]

    def themed(self, piece):
        return "Track/%s/%s" % (self.theme, piece)

    def add(self, prefab, position, euler, scale, label):
        self.pieces.append([prefab, position, euler, scale, label])

    # -- centre line bookkeeping --
    def sample(self, p0, p1, heading, flat, ok, road=True, bank=0.0):
        d = length(sub(p1, p0))
        n = max(1, int(math.ceil(d / 5.0)))
        fwd = normalize(sub(p1, p0))
        pitch = -math.degrees(math.asin(max(-1.0, min(1.0, fwd[1]))))
        up = apply(rot([pitch, math.degrees(math.atan2(fwd[0], fwd[2])), bank]), [0, 1, 0])
        for i in range(1, n + 1):
            t = i / float(n)
            p = add(p0, mul(sub(p1, p0), t))
            self.samples.append(Sample(self.s + d * t, p, heading, flat, ok))
            self.line.append([self.s + d * t, p, fwd, up, False])
            self.min_y = min(self.min_y, p[1])
        if road:
            self.pillar_spots.append((self.s, self.s + d, p0, p1))
        self.s += d

    # -- road boxes --
    def road_box(self, piece, p0, p1, bank, rails=(True, True), ext0=0.05, ext1=0.05, label="Road"):
        """A road box whose top surface runs along the centre line from p0 to p1."""
        d = sub(p1, p0)
        horiz = math.hypot(d[0], d[2])
        heading = math.degrees(math.atan2(d[0], d[2]))
        pitch = -math.degrees(math.atan2(d[1], horiz))
        euler = [pitch, heading, bank]
        m = rot(euler)
        fwd, up, right = apply(m, [0, 0, 1]), apply(m, [0, 1, 0]), apply(m, [1, 0, 0])
        seg = length(d)
        full = seg + ext0 + ext1
        mid = add(mul(add(p0, p1), 0.5), mul(fwd, (ext1 - ext0) * 0.5))
        # Road prefabs carry both guard rails; an open road gets stand-alone rails where wanted.
        if not all(rails):
            piece = "StraightOpen"
        self.add(self.themed(piece), add(mid, mul(up, -ROAD_THICKNESS * 0.5)), euler,
                 [ROAD_WIDTH, ROAD_THICKNESS, full], label if all(rails) else piece)
        for side, on in ((-1, rails[0]), (1, rails[1])):
            if not on or all(rails):
                continue
            off = side * (ROAD_WIDTH * 0.5 - RAIL_WIDTH * 0.5)
            c = add(add(mid, mul(right, off)), mul(up, RAIL_HEIGHT * 0.5))
            self.add(self.themed("GuardRail"), c, euler, [RAIL_WIDTH, RAIL_HEIGHT, full],
                     "Rail" + ("L" if side < 0 else "R"))

    def straight(self, dist, rails=(True, True), ok=True, ext0=0.05, ext1=0.05, piece="Straight"):
        """Flat road ahead; runs of straights with the same rails become one box."""
        p0 = list(self.pos)
        p1 = add(p0, mul(flat_dir(self.heading), dist))
        run = self.pending
        if run and run["rails"] == rails and run["piece"] == piece and run["ext1"] == 0.05 and ext0 == 0.05:
            run["p1"], run["ext1"] = p1, ext1
        else:
            self.flush()
            self.pending = dict(p0=p0, p1=p1, rails=rails, piece=piece, ext0=ext0, ext1=ext1)
        self.sample(p0, p1, self.heading, True, ok)
        self.pos = p1

    def flush(self):
        run, self.pending = self.pending, None
        if run:
            self.split_box(run["piece"], run["p0"], run["p1"], 0.0, run["rails"], run["ext0"], run["ext1"])

    def split_box(self, piece, p0, p1, bank, rails, ext0, ext1):
        n = max(1, int(math.ceil(length(sub(p1, p0)) / MAX_PIECE_LENGTH - 1e-9)))
        for i in range(n):
            a = add(p0, mul(sub(p1, p0), i / float(n)))
            b = add(p0, mul(sub(p1, p0), (i + 1) / float(n)))
            self.road_box(piece, a, b, bank, rails, ext0 if i == 0 else 0.05, ext1 if i == n - 1 else 0.05, label=piece)

    # -- features --
    def turn(self, angle, radius):
        self.flush()
        n = max(1, int(math.ceil(abs(angle) / TURN_STEP)))
        step = angle / n
        sign = 1.0 if angle > 0 else -1.0
        chord = 2.0 * radius * math.sin(math.radians(abs(step)) * 0.5)
        ext = ROAD_WIDTH * 0.5 * math.tan(math.radians(abs(step)) * 0.5) + 0.05
        ramp = min(BANK_RAMP_SEGMENTS, max(1, n // 2))
        for i in range(n):
            k = min(1.0, (i + 0.5) / ramp, (n - i - 0.5) / ramp)
            bank = -sign * BANK_ANGLE * k  # lift the outside of the turn
            h = self.heading + step * (i + 0.5)
            p0 = list(self.pos)
            p1 = add(p0, mul(flat_dir(h), chord))
            self.road_box("Banked", p0, p1, bank, (True, True), ext, ext, label="Banked")
            self.sample(p0, p1, h, abs(bank) < 0.01, True, bank=bank)
            self.pos = p1
        self.heading += angle

    def vertical(self, slopes):
        """Road at the given slopes (degrees, positive up), VERTICAL_STEP metres per entry; a run
        of equal slopes is one box."""
        self.flush()
        runs = []
        for sl in slopes:
            if runs and abs(runs[-1][0] - sl) < 1e-9:
                runs[-1][1] += 1
            else:
                runs.append([sl, 1])
        prev = 0.0
        for i, (sl, count) in enumerate(runs):
            nxt = runs[i + 1][0] if i + 1 < len(runs) else 0.0
            a = math.radians(sl)
            dist = VERTICAL_STEP * count
            p0 = list(self.pos)
            p1 = add(add(p0, mul(flat_dir(self.heading), dist * math.cos(a))), [0, dist * math.sin(a), 0])
            e0 = ROAD_THICKNESS * math.tan(math.radians(abs(sl - prev)) * 0.5) + 0.05
            e1 = ROAD_THICKNESS * math.tan(math.radians(abs(nxt - sl)) * 0.5) + 0.05
            self.split_box("Climb", p0, p1, 0.0, (True, True), e0, e1)
            self.sample(p0, p1, self.heading, abs(sl) < 0.5, True)
            self.pos = p1
            prev = sl

    def climb(self, rise, slope):
        """Gains (or loses) `rise` metres: a sag and a crest curve round a steady slope."""
        up = rise > 0
        for _ in range(40):
            sag = self._curve(slope, SAG_RADIUS)
            crest = self._curve(slope, CREST_RADIUS)
            trans = sum(VERTICAL_STEP * math.sin(math.radians(x)) for x in sag + crest)
            if trans <= abs(rise):
                break
            slope *= 0.85
        steady = int(round((abs(rise) - trans) / (VERTICAL_STEP * math.sin(math.radians(slope)))))
        if up:
            profile = sag + [slope] * steady + list(reversed(crest))
        else:
            profile = [-x for x in crest] + [-slope] * steady + [-x for x in reversed(sag)]
        self.vertical(profile)
        self.stunts.append("climb %+.0fm @%.0f" % (rise, slope))

    @staticmethod
    def _curve(slope, radius):
        step = math.degrees(VERTICAL_STEP / radius)
        n = max(1, int(math.ceil(slope / step)))
        return [slope * (i + 0.5) / n for i in range(n)]

    def jump(self, gap, angle, height):
        ramp_len = height / math.tan(math.radians(angle))
        land_h = height * LANDING_HEIGHT_RATIO
        land_len = ramp_len * LANDING_LENGTH_RATIO
        # A slow car must still pass over the landing lip.
        v_min = kmh(V_MIN_KMH)
        while height + flight_height(v_min, angle, gap) < land_h + LOW_SPEED_CLEARANCE and gap > JUMP_GAP[0]:
            gap -= 0.5
        # A flat-out car must come down on road.
        fly = flight_distance(kmh(V_MAX_KMH), angle, height)
        land_total = max(land_len + 60.0, fly - gap + LANDING_MARGIN)

        self.straight(JUMP_APPROACH - ramp_len)
        ramp_start, first = self.s, len(self.line)
        self.straight(ramp_len, rails=(False, False), ok=False)
        lip = list(self.pos)
        f = flat_dir(self.heading)
        # The driving line runs up the ramp's surface; its lip is kept as a waypoint.
        self.on_ramp(first, ramp_start, ramp_len, 0.0, height, angle)
        self.line[-1][4] = True
        self.add(self.themed("Ramp"), add(add(lip, mul(f, -ramp_len * 0.5)), [0, height * 0.5, 0]),
                 [0.0, self.heading, 0.0], [ROAD_WIDTH, height, ramp_len], "Ramp")
        # The open gap: no road, no samples; the centre line jumps ahead.
        self.s += gap
        self.pos = add(lip, mul(f, gap))
        land = list(self.pos)
        self.add(self.themed("LandingRamp"), add(add(land, mul(f, land_len * 0.5)), [0, land_h * 0.5, 0]),
                 [0.0, self.heading + 180.0, 0.0], [ROAD_WIDTH, land_h, land_len], "LandingRamp")
        land_start, first = self.s, len(self.line)
        down = math.degrees(math.atan2(land_h, land_len))
        self.line.append([land_start, add(land, [0, land_h, 0]), normalize(add(f, [0, -math.tan(math.radians(down)), 0])),
                          apply(rot([down, self.heading, 0.0]), [0, 1, 0]), True])
        self.straight(land_len, rails=(False, False), ok=False)
        self.on_ramp(first + 1, land_start, land_len, land_h, 0.0, -down)
        self.straight(land_total - land_len)
        self.must_check.append(self.s)
        self.stunts.append("jump %.1fm @%.0f h%.1f" % (gap, angle, height))

    def on_ramp(self, first, s0, ramp_len, h0, h1, angle):
        """Lifts the driving line from `first` on onto a ramp rising from h0 to h1 over ramp_len."""
        for e in self.line[first:]:
            t = max(0.0, min(1.0, (e[0] - s0) / ramp_len))
            e[1] = add(e[1], [0, lerp(h0, h1, t), 0])
            e[2] = normalize(add(flat_dir(self.heading), [0, math.tan(math.radians(angle)), 0]))
            e[3] = apply(rot([-angle, self.heading, 0.0]), [0, 1, 0])

    def loop(self, radius):
        """A whole loop; it exits one road width to the right, heading the same way."""
        drift = math.degrees(math.atan(ROAD_WIDTH / (2.0 * math.pi * radius)))
        self.straight(LOOP_APPROACH - LOOP_RAIL_CLEAR)
        self.straight(LOOP_RAIL_CLEAR, rails=(True, False), ext1=LOOP_OVERLAP)
        self.flush()
        entry = list(self.pos)
        yaw = self.heading - drift
        self.add(self.themed("Loop"), entry, [0.0, yaw, 0.0], [ROAD_WIDTH, radius, radius], "Loop")
        exit_p = add(entry, apply(rot([0.0, yaw, 0.0]), [ROAD_WIDTH, 0.0, 0.0]))
        # The driving line round the loop's surface (as the loop mesh lays it: it drifts one road
        # width sideways over the turn), every point of it a waypoint.
        m = rot([0.0, yaw, 0.0])
        turn = 2.0 * math.pi * radius
        steps = max(8, int(math.ceil(turn / ROUTE_LOOP_STEP)))
        for i in range(steps + 1):
            t = i / float(steps)
            a = 2.0 * math.pi * t
            p = add(entry, apply(m, [ROAD_WIDTH * t, radius * (1.0 - math.cos(a)), radius * math.sin(a)]))
            fwd = apply(m, normalize([ROAD_WIDTH, turn * math.sin(a), turn * math.cos(a)]))
            up = apply(m, [0.0, math.cos(a), -math.sin(a)])
            self.line.append([self.s + turn * t, p, fwd, up, True])
        # The loop itself counts as road length for checkpoint spacing but has no pillars.
        self.s += turn
        self.pos = exit_p
        fwd = flat_dir(self.heading)
        for p in (add(entry, mul(fwd, 2.5)), add(exit_p, mul(fwd, -2.5))):
            self.pillar(p, p[1] - ROAD_THICKNESS * 0.5 - 0.6)
        self.straight(LOOP_RAIL_CLEAR, rails=(False, True), ok=False, ext0=LOOP_OVERLAP)
        self.straight(LOOP_EXIT - LOOP_RAIL_CLEAR)
        self.must_check.append(self.s - 20.0)
        self.stunts.append("loop r%.0f" % radius)

    def pillar(self, top_point, top_y):
        h = top_y
        if h <= 1.0:
            return
        self.add(self.themed("Pillar"), [top_point[0], h * 0.5, top_point[2]], [0.0, 0.0, 0.0],
                 [PILLAR_DIAMETER, h, PILLAR_DIAMETER], "Pillar")


# ---------------------------------------------------------------------------------------------
# Level design

def design(mode, index):
    theme = theme_for(mode, index)
    lv = Level(mode, index, theme)
    rng = Rng(0x5EED0000 + mode * 100 + index)
    d = index / 19.0
    first, last = STUNTS[mode]
    n_stunts = int(round(lerp(first, last, d)))
    loop_from, loop_max = LOOPS[mode]
    loops_left = 0 if index < loop_from else min(loop_max, 1 + int(d * loop_max))

    lv.straight(START_BACK + START_STRAIGHT)
    previous = None
    for _ in range(n_stunts):
        # A connecting stretch: mostly a banked turn, always some straight.
        if rng.chance(0.55 + 0.3 * d):
            span = lerp(TURN_ANGLE[0], TURN_ANGLE[1], min(1.0, d * 0.7 + rng.uniform(0.0, 0.3)))
            sign = -1.0 if rng.chance(0.5) else 1.0
            room = lambda sg: MAX_HEADING - lv.heading * sg  # degrees left before the heading limit
            if room(sign) < span and room(-sign) > room(sign):
                sign = -sign
            span = min(span, room(sign))
            if span >= 10.0:
                lv.straight(rng.uniform(30.0, 60.0))
                lv.turn(sign * span, rng.uniform(*TURN_RADIUS))
        lv.straight(rng.uniform(*CONNECTOR))

        options = [("jump", 4.0 if mode != 2 else 6.0), ("climb", 3.0 if mode != 3 else 4.0)]
        if loops_left > 0:
            options.append(("loop", 3.0))
        kind = rng.weighted([(o, w * (0.35 if o == previous else 1.0)) for o, w in options])
        if kind == "jump":
            gap = min(JUMP_GAP[1], max(JUMP_GAP[0], lerp(*JUMP_GAP, t=d) + rng.uniform(-2.0, 2.0)))
            angle = lerp(RAMP_ANGLE[0], RAMP_ANGLE[1], min(1.0, 0.8 * d + rng.uniform(0.0, 0.2)))
            height = lerp(RAMP_HEIGHT[0], RAMP_HEIGHT[1], min(1.0, d + rng.uniform(0.0, 0.15)))
            lv.jump(gap, angle, height)
        elif kind == "loop":
            lv.loop(lerp(LOOP_RADIUS[1], LOOP_RADIUS[0], rng.uniform(0.0, 1.0)))
            loops_left -= 1
        else:
            rise = lerp(CLIMB_RISE[0], CLIMB_RISE[1], min(1.0, d + rng.uniform(0.0, 0.3)))
            y = lv.pos[1]
            if y + rise > MAX_ROAD_HEIGHT:
                rise = -rise
            elif y - rise >= MIN_ROAD_HEIGHT and rng.chance(0.35 if y < START_HEIGHT + 10 else 0.6):
                rise = -rise
            slope = lerp(CLIMB_SLOPE[0], CLIMB_SLOPE[1], min(1.0, d + rng.uniform(0.0, 0.2)))
            lv.straight(40.0)
            lv.climb(rise, slope)
            lv.straight(40.0)
            lv.must_check.append(lv.s - 20.0)
        previous = kind

    lv.straight(FINISH_AFTER)
    finish_s = lv.s
    finish_pos = list(lv.pos)
    finish_heading = lv.heading
    lv.straight(FINISH_RUNOUT)
    lv.flush()
    lv.add(lv.themed("Barrier"), add(lv.pos, [0, 1.5, 0]), [0.0, lv.heading, 0.0], [ROAD_WIDTH + 1.0, 3.0, 1.5], "EndBarrier")
    start_back = [0.0, START_HEIGHT, -START_BACK]
    lv.add(lv.themed("Barrier"), add(start_back, [0, 1.5, 0]), [0.0, 0.0, 0.0], [ROAD_WIDTH + 1.0, 3.0, 1.5], "StartBarrier")

    place_pillars(lv)
    checks = place_checkpoints(lv, finish_s)
    for i, c in enumerate(checks):
        lv.add("Track/Checkpoint", add(c.p, [0, SPAWN_LIFT, 0]), [0.0, rnd(c.heading), 0.0],
               [ROAD_WIDTH, CHECKPOINT_HEIGHT, CHECKPOINT_DEPTH], "Checkpoint%02d" % i)
    lv.add("Track/Finish", finish_pos, [0.0, finish_heading, 0.0], [ROAD_WIDTH, FINISH_HEIGHT, 4.0], "Finish")
    lv.checkpoints = checks
    lv.finish_s = finish_s
    zones.add_zones(lv)
    hazards.add_hazards(lv)
    add_surroundings(lv, rng)
    props.dress(lv, sys.modules[__name__])
    lv.route = route_of(lv, START_BACK, finish_s + ROUTE_PAST_FINISH)
    return lv


def route_of(lv, start_s, end_s):
    """Waypoint poses [position, euler] along the driving line from start_s to end_s: one every
    ROUTE_SPACING metres of road plus the kept points (ramp lips, the loops), lifted SPAWN_LIFT
    off the road. Nothing is placed over a gap."""
    line = [e for e in lv.line if start_s - 1e-6 <= e[0] <= end_s + 1e-6]
    out = []

    def emit(p, fwd, up):
        out.append([add(p, mul(up, SPAWN_LIFT)), euler_of(fwd, up)])

    first = line[0]
    emit(first[1], first[2], first[3])
    due = first[0] + ROUTE_SPACING
    for a, b in zip(line, line[1:]):
        span = b[0] - a[0]
        if span > 6.5:
            due = b[0]  # a jump's open gap: the next waypoint is where the road starts again
        while due < b[0] - 0.5 and span <= 6.5:
            t = (due - a[0]) / span
            emit(add(a[1], mul(sub(b[1], a[1]), t)), b[2], b[3])
            due += ROUTE_SPACING
        if b[4] or due <= b[0] + 0.5 or b is line[-1]:
            emit(b[1], b[2], b[3])
            due = b[0] + ROUTE_SPACING
    return out


def place_pillars(lv):
    next_at = 20.0
    for s0, s1, p0, p1 in lv.pillar_spots:
        while next_at <= s1:
            if next_at >= s0:
                t = (next_at - s0) / max(1e-6, s1 - s0)
                p = add(p0, mul(sub(p1, p0), t))
                lv.pillar(p, p[1] - ROAD_THICKNESS * 1.15 - 0.2)
            next_at += PILLAR_SPACING


def place_checkpoints(lv, finish_s):
    """The start, one after every stunt, and fillers so no stretch runs longer than allowed."""
    lo, hi = CHECKPOINT_SPACING
    start = Sample(START_BACK, [0.0, START_HEIGHT, 0.0], 0.0, True, True)
    chosen = [start]

    def nearest(s):
        return min((x for x in lv.samples if x.ok), key=lambda x: abs(x.s - s))

    targets = sorted(lv.must_check) + [finish_s]
    for t in targets:
        while t - chosen[-1].s > hi:
            last = chosen[-1].s
            window = [x for x in lv.samples if x.ok and last + 40.0 <= x.s <= last + hi and x.s < t - 40.0]
            if not window:
                break
            # The furthest flat spot, as long as it is far enough on; else whatever the stretch offers.
            far = [x for x in window if x.s >= last + lo]
            pool = [x for x in far if x.flat] or far or window
            chosen.append(max(pool, key=lambda x: x.s))
        if t < finish_s:
            c = nearest(t)
            if c.s - chosen[-1].s >= 40.0:
                chosen.append(c)
    return chosen


def add_surroundings(lv, rng):
    xs = [p.p[0] for p in lv.samples]
    zs = [p.p[2] for p in lv.samples]
    minx, maxx = min(xs) - FAIL_MARGIN, max(xs) + FAIL_MARGIN
    minz, maxz = min(zs) - FAIL_MARGIN, max(zs) + FAIL_MARGIN
    cx, cz = (minx + maxx) * 0.5, (minz + maxz) * 0.5
    top = lv.min_y - FAIL_DEPTH
    bottom = -4.0
    lv.add("Track/FailVolume", [cx, (top + bottom) * 0.5, cz], [0.0, 0.0, 0.0],
           [maxx - minx, top - bottom, maxz - minz], "FailVolume")
    lv.add(lv.themed("Ground"), [cx, 0.0, cz], [0.0, 0.0, 0.0], [maxx - minx + 400.0, 1.0, maxz - minz + 400.0], "Ground")
    props = SCENERY[lv.theme]
    placed = 0
    tries = 0
    while placed < SCENERY_COUNT and tries < SCENERY_COUNT * 20:
        tries += 1
        base = lv.samples[rng.next() % len(lv.samples)]
        side = -1.0 if rng.chance(0.5) else 1.0
        dist = rng.uniform(*SCENERY_DISTANCE)
        r = flat_dir(base.heading + 90.0)
        p = [base.p[0] + r[0] * side * dist, 0.0, base.p[2] + r[2] * side * dist]
        if any(math.hypot(p[0] - x.p[0], p[2] - x.p[2]) < 35.0 for x in lv.samples[::3]):
            continue
        name, _ = props[placed % 2]
        scale = rng.uniform(0.8, 1.4)
        lv.add("Track/%s/%s" % (lv.theme, name), p, [0.0, rng.uniform(0.0, 360.0), 0.0], [scale, scale, scale], name)
        placed += 1
    dressing.dress(lv, sys.modules[__name__])


# ---------------------------------------------------------------------------------------------
# Prefab and material files

def write_json(path, data, files):
    files[path] = json.dumps(data, indent=1, separators=(",", ": ")) + "\n"


def material(name, color, files, glow=False, shader="Standard", smooth=0.2, extra=None):
    fields = {"shader": shader, "color": vec(color), "floats": {"_Glossiness": smooth}}
    if glow:
        fields["colors"] = {"_EmissionColor": vec([color[0] * 0.8, color[1] * 0.8, color[2] * 0.8, 1.0])}
    for k, v in (extra or {}).items():  # textures (dressing.surface)
        fields[k] = dict(fields[k], **v) if k == "floats" else v
    write_json(os.path.join(RES, "Materials", name + ".json"), {"type": "Material", "fields": fields}, files)
    return "Materials/" + name


def mesh(primitive, **kw):
    m = {"primitive": primitive}
    m.update(kw)
    return m


def visual(name, m, mat, position=(0, 0, 0), scale=(1, 1, 1), euler=None, extra=None):
    o = {"name": name, "position": vec(position), "scale": vec(scale),
         "components": [{"type": "MeshFilter", "fields": {"mesh": m}},
                        {"type": "MeshRenderer", "fields": {"materials": [mat]}}]}
    if euler:
        o["euler"] = vec(euler)
    if extra:
        o["components"].extend(extra)
    return o


def box_collider(size=(1, 1, 1), center=(0, 0, 0), trigger=False):
    f = {"size": vec(size), "center": vec(center)}
    if trigger:
        f["isTrigger"] = True
    return {"type": "BoxCollider", "fields": f}


def prefab(path, obj, files):
    write_json(os.path.join(RES, path + ".json"), {"object": obj}, files)
    return path


def track_prefabs(files):
    dressing.prefabs(sys.modules[__name__], files)
    # Pieces every theme shares.
    prefab("Track/PlayerStart", {"name": "PlayerStart", "comment": "the car's start pose, 1 m above the road"}, files)
    cp = material("Track/Checkpoint", rgb(1.0, 0.85, 0.1), files, glow=True)
    post = material("Track/CheckpointPost", rgb(0.2, 0.2, 0.22), files)
    prefab("Track/Checkpoint", {
        "name": "Checkpoint", "tag": "checkPoint",
        "components": [box_collider(center=(0, 0.4, 0), trigger=True)],
        "children": [
            visual("PostL", mesh("box"), post, (-0.52, 0.35, 0), (0.03, 0.9, 0.15)),
            visual("PostR", mesh("box"), post, (0.52, 0.35, 0), (0.03, 0.9, 0.15)),
            visual("Banner", mesh("box"), cp, (0, 0.82, 0), (1.07, 0.06, 0.08)),
        ]}, files)
    black = material("Track/FinishBlack", rgb(0.05, 0.05, 0.05), files)
    white = material("Track/FinishWhite", rgb(0.97, 0.97, 0.97), files)
    fpost = material("Track/FinishPost", rgb(0.85, 0.1, 0.1), files)
    kids = [visual("PostL", mesh("box"), fpost, (-0.58, 0.45, 0), (0.04, 1.0, 0.2)),
            visual("PostR", mesh("box"), fpost, (0.58, 0.45, 0), (0.04, 1.0, 0.2))]
    for k in range(12):
        for row in range(2):
            mat = black if (k + row) % 2 == 0 else white
            kids.append(visual("Flag%d_%d" % (row, k), mesh("box"), mat,
                               (-0.6 + 0.1 * k + 0.05, 0.86 + 0.06 * row, 0), (0.1, 0.06, 0.06)))
            kids.append(visual("Line%d_%d" % (row, k), mesh("box"), mat,
                               (-0.5 + k / 12.0 + 1 / 24.0, 0.0005, -0.125 + 0.25 * row), (1 / 12.0, 0.001, 0.25)))
    # The finish line ends the race (completecheck); the fail volumes catch falls (failcheck).
    prefab("Track/Finish", {"name": "Finish", "tag": "Complete",
                            "components": [box_collider(center=(0, 0.5, 0), trigger=True), {"type": "completecheck"}],
                            "children": kids}, files)
    prefab("Track/FailVolume", {"name": "FailVolume", "tag": "Untagged",
                                "components": [box_collider(trigger=True), {"type": "failcheck"}]}, files)

    for theme, pal in sorted(PALETTES.items()):
        m = {}
        for key in pal:
            m[key] = material("Track/%s/%s" % (theme, key[0].upper() + key[1:]), pal[key], files,
                              glow=(theme, key) in GLOWING,
                              smooth=0.5 if key in ("rail", "loop") else 0.15, extra=dressing.surface(theme, key))
        road_kids = [visual("CentreLine", mesh("box"), m["line"], (0, 0.505, 0), (0.012, 0.01, 1.0)),
                     visual("EdgeL", mesh("box"), m["line"], (-0.46, 0.505, 0), (0.01, 0.01, 1.0)),
                     visual("EdgeR", mesh("box"), m["line"], (0.46, 0.505, 0), (0.01, 0.01, 1.0))]
        kerb_kids = [visual("KerbL", mesh("box"), m["kerb"], (-0.45, 0.505, 0), (0.06, 0.01, 1.0)),
                     visual("KerbR", mesh("box"), m["kerb"], (0.45, 0.505, 0), (0.06, 0.01, 1.0)),
                     visual("CentreLine", mesh("box"), m["line"], (0, 0.505, 0), (0.012, 0.01, 1.0))]
        road_kids, kerb_kids = dressing.road_markings(road_kids), dressing.road_markings(kerb_kids)
        base = "Track/%s/" % theme
        # Guard rails in the road's unit space: the road is always ROAD_WIDTH x ROAD_THICKNESS.
        rx = 0.5 - RAIL_WIDTH / (2.0 * ROAD_WIDTH)
        ry = 0.5 + RAIL_HEIGHT / (2.0 * ROAD_THICKNESS)
        rail_scale = (RAIL_WIDTH / ROAD_WIDTH, RAIL_HEIGHT / ROAD_THICKNESS, 1.0)
        # Guard rails and barriers carry the tag "Barrier": the cars' extensions know them for no road.
        rail_kids = [dict(visual("RailL", mesh("box"), m["rail"], (-rx, ry, 0), rail_scale, extra=[box_collider()]), tag="Barrier"),
                     dict(visual("RailR", mesh("box"), m["rail"], (rx, ry, 0), rail_scale, extra=[box_collider()]), tag="Barrier")]

        def road(name, kids):
            prefab(base + name, {"name": name, "components": [
                {"type": "MeshFilter", "fields": {"mesh": mesh("box")}},
                {"type": "MeshRenderer", "fields": {"materials": [m["road"]]}},
                box_collider()], "children": kids}, files)

        road("Straight", road_kids + rail_kids)
        road("StraightOpen", road_kids)
        road("Banked", kerb_kids + rail_kids)
        road("Climb", road_kids + rail_kids)
        for name, mat in (("Ramp", m["ramp"]), ("LandingRamp", m["landing"])):
            prefab(base + name, {"name": name, "components": [
                {"type": "MeshFilter", "fields": {"mesh": mesh("wedge")}},
                {"type": "MeshRenderer", "fields": {"materials": [mat]}},
                {"type": "MeshCollider", "fields": {"mesh": "wedge", "size": [1, 1, 1]}}]}, files)
        prefab(base + "Loop", {"name": "Loop", "components": [
            {"type": "MeshFilter", "fields": {"mesh": mesh("loop", radius=1, width=1, thickness=0.035, angle=360,
                                                           offset=1, segments=LOOP_SEGMENTS)}},
            {"type": "MeshRenderer", "fields": {"materials": [m["loop"]]}},
            {"type": "MeshCollider", "fields": {"mesh": "loop", "size": [1, 1, 1], "radius": 1,
                                                "segments": LOOP_SEGMENTS}}]}, files)
        prefab(base + "GuardRail", {"name": "GuardRail", "tag": "Barrier", "components": [
            {"type": "MeshFilter", "fields": {"mesh": mesh("box")}},
            {"type": "MeshRenderer", "fields": {"materials": [m["rail"]]}},
            box_collider()]}, files)
        prefab(base + "Pillar", {"name": "Pillar", "components": [
            {"type": "MeshFilter", "fields": {"mesh": mesh("cylinder", radius=0.5, height=1, segments=12)}},
            {"type": "MeshRenderer", "fields": {"materials": [m["pillar"]]}},
            {"type": "MeshCollider", "fields": {"mesh": "cylinder", "radius": 0.5, "height": 1, "segments": 12}}]}, files)
        prefab(base + "Barrier", {"name": "Barrier", "tag": "Barrier", "components": [
            {"type": "MeshFilter", "fields": {"mesh": mesh("box")}},
            {"type": "MeshRenderer", "fields": {"materials": [m["barrier"]]}},
            box_collider()]}, files)
        prefab(base + "Ground", {"name": "Ground", "components": [
            {"type": "MeshFilter", "fields": {"mesh": mesh("plane", size=[1, 0, 1])}},
            {"type": "MeshRenderer", "fields": {"materials": [m["ground"]]}},
            box_collider(center=(0, -0.5, 0))]}, files)
        for name, kind in SCENERY[theme]:
            prefab(base + name, scenery_prop(name, kind, m["propA"], m["propB"], theme, files), files)


def scenery_prop(name, kind, a, b, theme, files):
    trunk = material("Track/%s/Trunk" % theme, rgb(0.35, 0.22, 0.12), files)
    cyl = lambda h, r=0.5: mesh("cylinder", radius=r, height=h, segments=10)
    sph = mesh("sphere", radius=0.5, segments=12, rings=8)
    box = mesh("box")
    if kind == "tree":
        kids = [visual("Trunk", cyl(1), trunk, (0, 2.5, 0), (0.8, 5, 0.8)), visual("Crown", sph, a, (0, 6.5, 0), (5, 5, 5))]
    elif kind == "palm":
        kids = [visual("Trunk", cyl(1), trunk, (0, 4, 0), (0.6, 8, 0.6))] + [
            visual("Leaf%d" % i, box, a, (math.sin(i * 1.57) * 1.8, 8, math.cos(i * 1.57) * 1.8), (1.2, 0.2, 4.0),
                   euler=(15, i * 90, 0)) for i in range(4)]
    elif kind == "bush":
        kids = [visual("Ball%d" % i, sph, a if i % 2 == 0 else b, (i * 1.2 - 1.2, 1.0, (i % 2) * 0.8), (2.4, 2.0, 2.4))
                for i in range(3)]
    elif kind == "rock":
        kids = [visual("Rock", sph, b, (0, 1.2, 0), (4.5, 2.6, 3.5)), visual("Chip", sph, b, (2.2, 0.6, 1.0), (1.6, 1.2, 1.4))]
    elif kind == "pumpkin":
        kids = [visual("Body", sph, a, (0, 1.2, 0), (3.0, 2.4, 3.0)), visual("Stem", cyl(1, 0.5), b, (0, 2.6, 0), (0.4, 0.8, 0.4))]
    elif kind == "deadtree":
        kids = [visual("Trunk", cyl(1), b, (0, 3, 0), (0.7, 6, 0.7)),
                visual("BranchL", box, b, (-1.2, 4.8, 0), (2.6, 0.3, 0.3), euler=(0, 0, 30)),
                visual("BranchR", box, b, (1.0, 4.0, 0), (2.2, 0.3, 0.3), euler=(0, 0, -35))]
    elif kind == "pine":
        kids = [visual("Trunk", cyl(1), trunk, (0, 1.5, 0), (0.7, 3, 0.7))] + [
            visual("Tier%d" % i, cyl(1), a, (0, 3.2 + i * 1.6, 0), (4.4 - i * 1.3, 1.8, 4.4 - i * 1.3)) for i in range(3)]
    elif kind == "snowman":
        kids = [visual("Base", sph, b, (0, 1.0, 0), (2.2, 2.2, 2.2)), visual("Body", sph, b, (0, 2.5, 0), (1.6, 1.6, 1.6)),
                visual("Head", sph, b, (0, 3.6, 0), (1.1, 1.1, 1.1))]
    elif kind == "tower":
        kids = [visual("Shaft", box, a, (0, 9, 0), (8, 18, 8)), visual("Top", box, b, (0, 18.4, 0), (6, 0.8, 6))]
    elif kind == "block":
        kids = [visual("Block", box, b, (0, 5, 0), (12, 10, 9)), visual("Roof", box, a, (0, 10.3, 0), (12.4, 0.6, 9.4))]
    elif kind == "lamppost":
        kids = [visual("Pole", cyl(1), a, (0, 3, 0), (0.3, 6, 0.3)), visual("Lamp", sph, b, (0, 6.2, 0), (0.9, 0.9, 0.9))]
    elif kind == "logpile":
        kids = [visual("Log%d" % i, cyl(1), trunk, ((i % 3) * 1.0 - 1.0 + (i // 3) * 0.5, 0.5 + (i // 3) * 0.85, 0),
                       (0.9, 4.0, 0.9), euler=(90, 0, 0)) for i in range(5)]
    elif kind == "cactus":
        kids = [visual("Stem", cyl(1), a, (0, 2.5, 0), (0.9, 5, 0.9)),
                visual("ArmL", cyl(1), a, (-0.9, 3.0, 0), (0.5, 1.8, 0.5)),
                visual("ArmR", cyl(1), a, (0.9, 3.6, 0), (0.5, 1.6, 0.5))]
    else:
        raise ValueError(kind)
    return {"name": name, "children": kids}


# ---------------------------------------------------------------------------------------------
# Start areas and intro props (real size, placed on the start platform round the start line)

SPECTATOR_SHIRTS = [rgb(0.9, 0.15, 0.15), rgb(0.15, 0.4, 0.9), rgb(0.95, 0.8, 0.1), rgb(0.2, 0.7, 0.3)]


def prop_prefabs(files):
    skin = material("StartProps/Skin", rgb(0.85, 0.65, 0.5), files)
    pole = material("StartProps/Pole", rgb(0.8, 0.8, 0.82), files, smooth=0.6)
    cone = material("StartProps/Cone", rgb(1.0, 0.45, 0.05), files)
    white = material("StartProps/White", rgb(0.97, 0.97, 0.97), files)
    lamp = material("StartProps/Lamp", rgb(1.0, 0.95, 0.7), files, glow=True)
    red_lamp = material("StartProps/LampRed", rgb(1.0, 0.1, 0.05), files, glow=True)
    dark = material("StartProps/Dark", rgb(0.12, 0.12, 0.14), files)
    seat = material("StartProps/Seat", rgb(0.5, 0.52, 0.56), files)
    shirts = [material("StartProps/Shirt%d" % i, c, files) for i, c in enumerate(SPECTATOR_SHIRTS)]
    sph = mesh("sphere", radius=0.5, segments=12, rings=8)
    cyl = mesh("cylinder", radius=0.5, height=1, segments=12)
    box = mesh("box")

    for i, shirt in enumerate(shirts):
        prefab("StartProps/Onlooker%d" % i, {"name": "Onlooker", "children": [
            visual("Body", mesh("capsule", radius=0.3, height=1.2, segments=10, rings=4), shirt, (0, 0.75, 0)),
            visual("Head", sph, skin, (0, 1.6, 0), (0.42, 0.42, 0.42)),
            visual("ArmUp", box, shirt, (0.35, 1.55, 0), (0.14, 0.7, 0.14), euler=(0, 0, -20))]}, files)
        prefab("StartProps/Flag%d" % i, {"name": "Flag", "children": [
            visual("Pole", cyl, pole, (0, 3, 0), (0.12, 6, 0.12)),
            visual("Cloth", box, shirt, (0.8, 5.3, 0), (1.6, 1.0, 0.04))]}, files)
    prefab("StartProps/Cone", {"name": "Cone", "children": [
        visual("Base", box, cone, (0, 0.03, 0), (0.5, 0.06, 0.5)),
        visual("Body", cyl, cone, (0, 0.4, 0), (0.3, 0.7, 0.3)),
        visual("Band", cyl, white, (0, 0.45, 0), (0.32, 0.12, 0.32))]}, files)
    prefab("StartProps/LightPost", {"name": "LightPost", "children": [
        visual("Pole", cyl, pole, (0, 3, 0), (0.2, 6, 0.2)),
        visual("Head", box, dark, (0, 6.1, 0.2), (1.0, 0.4, 0.6)),
        visual("Lamp", sph, lamp, (0, 5.9, 0.35), (0.6, 0.3, 0.4))]}, files)
    prefab("StartProps/StartLights", {"name": "StartLights", "children": [
        visual("Pole", cyl, dark, (0, 3, 0), (0.3, 6, 0.3)),
        visual("Board", box, dark, (0, 6.5, 0), (0.9, 2.6, 0.4))] + [
        visual("Light%d" % i, sph, red_lamp, (0, 7.4 - 0.8 * i, -0.22), (0.6, 0.6, 0.2)) for i in range(3)]}, files)
    prefab("StartProps/BalloonArch", {"name": "BalloonArch", "children": [
        visual("Arch", mesh("tube", radius=9.2, innerRadius=8.4, length=0.9, angle=180, segments=24), shirts[0],
               (0, 0, 0), euler=(0, 0, 180))] + [
        visual("Balloon%d" % i, sph, shirts[i % 4], (8.8 * math.cos(math.radians(15 * i)), 8.8 * math.sin(math.radians(15 * i)), 0),
               (1.3, 1.3, 1.3)) for i in range(13)]}, files)
    prefab("StartProps/LightTower", {"name": "LightTower", "children": [
        visual("Mast", box, pole, (0, 6, 0), (0.6, 12, 0.6)),
        visual("Rack", box, dark, (0, 12.4, 0), (3.2, 1.4, 0.5))] + [
        visual("Lamp%d" % i, sph, lamp, (-1.2 + 0.8 * i, 12.4, -0.3), (0.6, 0.6, 0.25)) for i in range(4)]}, files)
    # Stands and gantries of the start areas.
    grand = [visual("Tier%d" % i, box, seat, (0, 0.5 + i, -1.5 * i), (14, 1, 2.0)) for i in range(4)]
    grand += [visual("Fan%d" % i, box, shirts[i % 4], (-6 + 1.7 * (i % 8), 1.5 + i // 8, -1.5 * (i // 8) - 0.3), (0.6, 1.0, 0.5))
              for i in range(24)]
    grand += [visual("Roof", box, dark, (0, 6.2, -2.8), (15, 0.3, 6.5)),
              visual("PostL", box, pole, (-7.2, 3.1, -5.6), (0.3, 6.2, 0.3)),
              visual("PostR", box, pole, (7.2, 3.1, -5.6), (0.3, 6.2, 0.3))]
    prefab("StartProps/Grandstand", {"name": "Grandstand", "children": grand}, files)

    for theme in ["Classic"] + START_THEMES:
        pal = PALETTES[theme]
        frame = material("StartProps/%s/Frame" % theme, pal["barrier"], files, glow=(theme == "Night"))
        deck = material("StartProps/%s/Deck" % theme, [c * 0.9 for c in pal["pillar"][:3]] + [1.0], files)
        banner = material("StartProps/%s/Banner" % theme, pal["line"], files, glow=(theme == "Night"))
        half = ROAD_WIDTH * 0.5 + 1.6
        prefab("StartProps/%s/StartGantry" % theme, {"name": "StartGantry", "children": [
            visual("PostL", box, frame, (-half, 4.5, 0), (1.0, 9, 1.0), extra=[box_collider()]),
            visual("PostR", box, frame, (half, 4.5, 0), (1.0, 9, 1.0), extra=[box_collider()]),
            visual("Beam", box, frame, (0, 9.4, 0), (2 * half + 1.0, 1.2, 1.2)),
            visual("Banner", box, banner, (0, 8.0, -0.5), (ROAD_WIDTH - 2.0, 1.6, 0.1))]}, files)
        pillars = [visual("Pillar%d" % i, cyl, deck, (x, -(START_HEIGHT - 0.5) * 0.5 - 0.5, z), (2.6, START_HEIGHT - 1.5, 2.6))
                   for i, (x, z) in enumerate([(-25, -25), (25, -25), (-25, 25), (25, 25)])]
        # The deck's top lies just under the road, which runs over it.
        prefab("StartProps/%s/StartPlatform" % theme, {"name": "StartPlatform", "children": [
            visual("Deck", box, deck, (0, -0.8, 0), (64, 1.5, 80), extra=[box_collider()])] + pillars}, files)

    # Themed landmarks of the start areas in modes 3 and 4.
    landmarks = {
        "Wood": ("Cabin", [visual("Hut", box, "Materials/Track/Wood/PropB", (0, 2.5, 0), (8, 5, 6)),
                           visual("Roof", mesh("wedge"), "Materials/Track/Wood/Kerb", (0, 6.0, 1.5), (8.6, 2, 3)),
                           visual("Roof2", mesh("wedge"), "Materials/Track/Wood/Kerb", (0, 6.0, -1.5), (8.6, 2, 3), euler=(0, 180, 0))]),
        "Night": ("NeonTower", [visual("Mast", box, "Materials/Track/Night/Pillar", (0, 7, 0), (2, 14, 2)),
                                visual("Ring0", box, "Materials/Track/Night/Line", (0, 10, 0), (2.6, 0.4, 2.6)),
                                visual("Ring1", box, "Materials/Track/Night/Kerb", (0, 13, 0), (2.6, 0.4, 2.6)),
                                visual("Top", sph, "Materials/Track/Night/PropB", (0, 14.5, 0), (2, 2, 2))]),
        "Jungle": ("BigTree", [visual("Trunk", cyl, "Materials/Track/Jungle/Trunk", (0, 4, 0), (1.4, 8, 1.4)),
                               visual("Crown", sph, "Materials/Track/Jungle/PropA", (0, 9.5, 0), (8, 6, 8)),
                               visual("Crown2", sph, "Materials/Track/Jungle/PropB", (2.5, 8, 1), (4, 3.5, 4))]),
        "Desert": ("Mesa", [visual("Rock", box, "Materials/Track/Desert/PropB", (0, 3, 0), (7, 6, 6)),
                            visual("Cap", box, "Materials/Track/Desert/Pillar", (0, 6.3, 0), (7.6, 0.6, 6.6)),
                            visual("Cactus", cyl, "Materials/Track/Desert/PropA", (5, 2, 2), (0.8, 4, 0.8))]),
        "City": ("Billboard", [visual("PoleL", box, "Materials/Track/City/Rail", (-3, 4, 0), (0.5, 8, 0.5)),
                               visual("PoleR", box, "Materials/Track/City/Rail", (3, 4, 0), (0.5, 8, 0.5)),
                               visual("Board", box, "Materials/Track/City/Ramp", (0, 8.5, 0), (9, 4, 0.4))]),
    }
    for theme, (name, kids) in landmarks.items():
        prefab("StartProps/%s/%s" % (theme, name), {"name": name, "children": kids}, files)
    return landmarks


# Layouts round the start line (the start pose is (0, START_HEIGHT, 0) heading +z): (prefab,
# x, z, yaw). Everything stands on the start platform, clear of the road.
def common_start_layout():
    h = ROAD_WIDTH * 0.5
    return [("StartProps/Classic/StartPlatform", 0, 0, 0), ("StartProps/Classic/StartGantry", 0, 8, 0),
            ("StartProps/Grandstand", -(h + 12), 6, 90), ("StartProps/Grandstand", h + 12, 6, -90),
            ("StartProps/StartLights", h + 3, 3, 0), ("StartProps/Flag0", -(h + 3), -6, 0), ("StartProps/Flag1", h + 3, -6, 0),
            ("StartProps/Flag2", -(h + 3), 22, 0), ("StartProps/Flag3", h + 3, 22, 0), ("StartProps/LightPost", -(h + 3), 3, 0)]


def themed_start_layout(theme, variant):
    h = ROAD_WIDTH * 0.5
    s = -1 if variant == 1 else 1  # variant 1 swaps the sides and moves the gantry on
    landmark = {"Wood": "Cabin", "Night": "NeonTower", "Jungle": "BigTree", "Desert": "Mesa", "City": "Billboard"}[theme]
    gantry_z = 8 if variant == 0 else 16
    return [("StartProps/%s/StartPlatform" % theme, 0, 0, 0), ("StartProps/%s/StartGantry" % theme, 0, gantry_z, 0),
            ("StartProps/%s/%s" % (theme, landmark), s * (h + 13), 10, 0), ("StartProps/%s/%s" % (theme, landmark), -s * (h + 16), 24, 180),
            ("StartProps/Grandstand", -s * (h + 12), -4, s * 90), ("StartProps/StartLights", s * (h + 3), 3, 0),
            ("StartProps/Flag%d" % (START_THEMES.index(theme) % 4), -s * (h + 3), -6, 0),
            ("StartProps/Flag%d" % ((START_THEMES.index(theme) + 1) % 4), s * (h + 3), -6, 0),
            ("StartProps/LightPost", -s * (h + 3), 14, 0), ("StartProps/LightPost", s * (h + 3), 26, 0)]


# The three intro prop sets: set 1 serves intros 0 and 4 to 9, set 2 intro 1, set 3 intros 2 and 3.
def intro_layout(n, mirror=1, shift=0.0):
    h = ROAD_WIDTH * 0.5
    m = mirror
    if n == 1:
        items = [("StartProps/Flag0", -(h + 2), 12), ("StartProps/Flag1", h + 2, 12), ("StartProps/Flag2", -(h + 2), 30),
                 ("StartProps/Flag3", h + 2, 30), ("StartProps/Cone", -(h - 1), 36), ("StartProps/Cone", h - 1, 36),
                 ("StartProps/Cone", -(h - 1), 40), ("StartProps/Cone", h - 1, 40), ("StartProps/Onlooker0", -(h + 4), 16),
                 ("StartProps/Onlooker1", -(h + 5), 18), ("StartProps/Onlooker2", h + 4, 17), ("StartProps/Onlooker3", h + 5, 19)]
    elif n == 2:
        items = [("StartProps/BalloonArch", 0, 28), ("StartProps/BalloonArch", 0, 44), ("StartProps/LightPost", -(h + 2), 20),
                 ("StartProps/LightPost", h + 2, 20), ("StartProps/LightPost", -(h + 2), 36), ("StartProps/LightPost", h + 2, 36),
                 ("StartProps/Cone", -(h - 1), 24), ("StartProps/Cone", h - 1, 24), ("StartProps/Cone", -(h - 1), 32),
                 ("StartProps/Cone", h - 1, 32)]
    else:
        items = [("StartProps/Onlooker%d" % (i % 4), (-1 if i < 4 else 1) * (h + 3 + (i % 2) * 1.2), 10 + 2.0 * (i % 4))
                 for i in range(8)]
        items += [("StartProps/Flag2", -(h + 2), 26), ("StartProps/Flag3", h + 2, 26),
                  ("StartProps/LightTower", -(h + 6), 34), ("StartProps/LightTower", h + 6, 34)]
    return [(p, m * x, z + shift, 0 if x * m <= 0 else 180) for p, x, z in items]


def start_sets(files):
    """Writes the start-area and intro sets; returns their layouts for the markers."""
    out = {}
    layout = common_start_layout()
    write_json(os.path.join(RES, "AllStartAnims", "M1_StartPointCommon.json"),
               {"type": "StartAnimsData", "fields": {"start_anims_prefabs": [{"prefab": p} for p, *_ in layout]}}, files)
    out["common"] = layout
    for theme in START_THEMES:
        v0, v1 = themed_start_layout(theme, 0), themed_start_layout(theme, 1)
        # Both variants place the same objects (the set is loaded once per level).
        assert sorted(p for p, *_ in v0) == sorted(p for p, *_ in v1)
        write_json(os.path.join(RES, "AllStartAnims", "M3M4_StartPoint_%s.json" % theme),
                   {"type": "StartAnimsData", "fields": {"start_anims_prefabs": [{"prefab": p} for p, *_ in v0]}}, files)
        out[theme] = (v0, v1)
    for n in (1, 2, 3):
        layout = intro_layout(n)
        # Inline templates carry a sensible pose of their own, for intros that leave props unplaced.
        templates = [{"object": {"prefab": p, "position": vec([x, START_HEIGHT, z]), "euler": [0, yaw, 0]}}
                     for p, x, z, yaw in layout]
        write_json(os.path.join(RES, "AllStartAnims", "StartAnim_M1_M3_M4_%d.json" % n),
                   {"type": "StartAnimsData", "fields": {"start_anims_prefabs": templates}}, files)
        out["intro%d" % n] = layout
    return out


def intro_set_of(num):
    return 2 if num == 1 else 3 if num in (2, 3) else 1


# ---------------------------------------------------------------------------------------------
# Level sets and the scene part

def route_path(lv):
    return "Track/Routes/Mode_%d/Level_%d" % (lv.mode, lv.index + 1)


def level_files(levels, files):
    for lv in levels:
        kids = [{"name": "W%03d" % i, "position": vec(p), "euler": vec(e)} for i, (p, e) in enumerate(lv.route)]
        prefab(route_path(lv), {"name": "Route", "comment": "the driving line, start to past the finish",
                                "components": [{"type": "WaypointRoute"}], "children": kids}, files)
        # A piece is a prefab path, or an object of its own (the zones).
        prefabs = ([{"prefab": "Track/PlayerStart"}] +
                   [{"object": p[0]} if isinstance(p[0], dict) else {"prefab": p[0]} for p in lv.pieces] +
                   [{"prefab": route_path(lv)}])
        write_json(os.path.join(RES, "Mode_%d" % lv.mode, "Level_%d.json" % (lv.index + 1)),
                   {"type": "LevelsData", "fields": {"levels_Prefabs": prefabs}}, files)


def marker(name, position, euler=(0, 0, 0), scale=(1, 1, 1)):
    m = {"name": name, "position": vec(position)}
    if any(abs(e) > 1e-9 for e in euler):
        m["euler"] = vec(euler)
    if any(abs(s - 1.0) > 1e-9 for s in scale):
        m["scale"] = vec(scale)
    return m


def marker_path(lv):
    return "Track/Markers/Mode_%d/Level_%d" % (lv.mode, lv.index + 1)


def level_markers(levels, files):
    """Marker k of a level's prefab receives entry k of its set (start, pieces, route)."""
    for lv in levels:
        kids = [marker("000_PlayerStart", [0.0, START_HEIGHT + SPAWN_LIFT, 0.0])]
        for i, (_, pos, eul, scl, label) in enumerate(lv.pieces):
            kids.append(marker("%03d_%s" % (i + 1, label), pos, eul, scl))
        kids.append(marker("%03d_Route" % (len(lv.pieces) + 1), [0.0, 0.0, 0.0]))
        doc = {"comment": "Generated by tools/levelgen/levelgen.py; edit the generator, not this file.",
               "object": {"name": "Markers_Mode%d_Level_%02d" % (lv.mode, lv.index + 1), "children": kids}}
        files[os.path.join(RES, marker_path(lv) + ".json")] = compact_json(doc)


def track_scene(layouts, files):
    """The level records are not here: the builder makes the played level's from its marker prefab."""
    root = "TrackMarkers"
    groups = []
    fields = {}

    def record_of(path, names):
        return [{"ref": "%s/%s/%s" % (root, path, n)} for n in names]

    def layout_markers(layout):
        out = []
        for i, item in enumerate(layout):
            p, x, z, yaw = item
            out.append(marker("%02d_%s" % (i, p.split("/")[-1]), [x, START_HEIGHT, z], (0, yaw, 0)))
        return out

    # Start areas.
    start_group = {"name": "Start", "children": []}
    kids = layout_markers(layouts["common"])
    start_group["children"].append({"name": "Common", "children": kids})
    fields["M1_commonStart_transform_"] = {"commonStartTransform": record_of("Start/Common", [k["name"] for k in kids])}
    for theme in START_THEMES:
        recs = []
        for v in (0, 1):
            kids = layout_markers(layouts[theme][v])
            start_group["children"].append({"name": "%s_Variant%d" % (theme, v), "children": kids})
            recs.append({"startTransform": record_of("Start/%s_Variant%d" % (theme, v), [k["name"] for k in kids])})
        fields["M3M4_Start_transform_%s_" % theme.lower()] = recs
    groups.append(start_group)

    # Intro props. Mode 1: one record per intro, sharing the markers of its prop set.
    intro_group = {"name": "Intro", "children": []}
    for n in (1, 2, 3):
        kids = layout_markers(layouts["intro%d" % n])
        intro_group["children"].append({"name": "Mode1_Set%d" % n, "children": kids})
    fields["M1_StartAnim_transform_"] = [
        {"startAnim_transform": record_of("Intro/Mode1_Set%d" % intro_set_of(num),
                                          [m["name"] for m in layout_markers(layouts["intro%d" % intro_set_of(num)])])}
        for num in range(10)]
    # Modes 3 and 4: record intro + 2 x variant for intros 0 and 1; variant 1 mirrors the props as
    # its start area does, each theme a little further down the road.
    for t, theme in enumerate(START_THEMES):
        recs = []
        for v in (0, 1):
            for num in (0, 1):
                n = intro_set_of(num)
                kids = layout_markers(intro_layout(n, mirror=-1 if v else 1, shift=2.0 * t))
                name = "%s_Variant%d_Intro%d" % (theme, v, num)
                intro_group["children"].append({"name": name, "children": kids})
                recs.append((num + 2 * v, {"startAnimTransform": record_of("Intro/" + name, [k["name"] for k in kids])}))
        fields["M3M4_StartAnim_transform_%s_" % theme.lower()] = [r for _, r in sorted(recs, key=lambda x: x[0])]
    groups.append(intro_group)

    order = (["M1_commonStart_transform_", "M1_StartAnim_transform_"] + ["M3M4_Start_transform_%s_" % t.lower() for t in START_THEMES] +
             ["M3M4_StartAnim_transform_%s_" % t.lower() for t in START_THEMES])
    builder = {"name": "BuildLevel", "components": [{"type": "BuildLevel", "fields": {k: fields[k] for k in order}}]}
    doc = {"comment": "Generated by tools/levelgen/levelgen.py; edit the generator, not this file.",
           "objects": [builder, {"name": root, "children": groups}]}
    files[os.path.join(SCENES, "Levels", "Track.json")] = compact_json(doc)


def compact_json(doc):
    """One marker or reference per line: small, and diffs stay readable."""
    def dump(v, depth):
        pad = " " * depth
        if isinstance(v, dict):
            if "ref" in v or "position" in v or all(not isinstance(x, (dict, list)) for x in v.values()):
                return json.dumps(v, separators=(",", ":"))
            items = ['%s "%s": %s' % (pad, k, dump(x, depth + 1)) for k, x in v.items()]
            return "{\n" + ",\n".join(items) + "}"
        if isinstance(v, list):
            if all(not isinstance(x, (dict, list)) for x in v):
                return json.dumps(v, separators=(",", ":"))
            return "[\n" + ",\n".join(pad + " " + dump(x, depth + 1) for x in v) + "]"
        return json.dumps(v)
    return dump(doc, 0) + "\n"


# ---------------------------------------------------------------------------------------------

def build_all():
    files = {}
    track_prefabs(files)
    zones.zone_materials(files)
    hazards.hazard_materials(files)
    prop_prefabs(files)
    props.prefabs(sys.modules[__name__], files)
    layouts = start_sets(files)
    levels = [design(mode, i) for mode in (1, 2, 3) for i in range(20)]
    props.check_neighbours(levels)
    level_files(levels, files)
    level_markers(levels, files)
    track_scene(layouts, files)
    return files, levels


def report(levels):
    for lv in levels:
        gaps = [b.s - a.s for a, b in zip(lv.checkpoints, lv.checkpoints[1:])]
        gaps.append(lv.finish_s - lv.checkpoints[-1].s)
        print("Mode_%d/Level_%-2d %-9s %5.0f m  pieces %4d  checkpoints %2d (gaps %3.0f-%3.0f m)  %s" % (
            lv.mode, lv.index + 1, lv.theme, lv.finish_s, len(lv.pieces) + 1, len(lv.checkpoints), min(gaps),
            max(gaps), ", ".join(lv.stunts)) + "  " + zones.report_line(lv) + "  " + hazards.report_line(lv) + "  " + props.report_line(lv))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", action="store_true", help="compare with the files on disk, write nothing")
    ap.add_argument("--report", action="store_true", help="print a summary of every level")
    ap.add_argument("--drive-lines", metavar="FILE",
                    help="also write the sampled centre line of every level (road surface points, "
                         "5 m apart, with heading) to FILE, for drive tests and opponent routes")
    args = ap.parse_args()
    files, levels = build_all()
    if args.report:
        report(levels)
    if args.drive_lines:
        lines = {"Mode_%d/Level_%d" % (lv.mode, lv.index + 1): {
            "finish": lv.finish_s,
            "samples": [[rnd(x.s)] + vec(x.p) + [rnd(x.heading), x.ok] for x in lv.samples]} for lv in levels}
        with open(args.drive_lines, "w", encoding="utf-8") as f:
            json.dump(lines, f, separators=(",", ":"))
    stale = []
    for path, text in sorted(files.items()):
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                old = f.read()
        if old == text:
            continue
        stale.append(path)
        if not args.check:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
    orphans = []
    for folder in OWNED:
        for dirpath, _, names in os.walk(folder):
            orphans += [os.path.join(dirpath, n) for n in names if os.path.join(dirpath, n) not in files]
    if args.check:
        for p in stale:
            print("stale:", os.path.relpath(p, ROOT))
        for p in orphans:
            print("not generated any more:", os.path.relpath(p, ROOT))
        return 1 if stale or orphans else 0
    for p in orphans:
        os.remove(p)
    print("%d files, %d written, %d removed" % (len(files), len(stale), len(orphans)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
