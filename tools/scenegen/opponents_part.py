"""The race scene part "Levels/Opponents": the rivals of the mode 4 race.

Imported by scenegen.py, which writes part() to assets/scenes/Levels/Opponents.json. Python 3
standard library only; the output is the same on every run.

    Opponents (id "opponents", inactive: the race controller switches it on in mode 4)
        OpponentsAll  opponent, waypointsContainer, allOpponents, opponentStartPos
        OpponentCars      the group the cars stand in; moved to the level's start pose
            OpponentCar0..2   copies of car models, tag "opponent", a VehicleAI each (inactive
                              until the countdown starts)
        OpponentRoutes
            Route_Level1..10  one WaypointRoute per mode 4 level index (inactive until used)
        OpponentStarts
            Start_Level1..10  the group's start pose per level index

Mode 4 level index k is played on the level set "Mode_3/Level_<k+1>", so the routes follow the
centre lines the track generator designs for mode 3, index k (tools/levelgen/levelgen.py). The
generator is imported, not copied: a change of a track moves its route with it.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "levelgen"))
import levelgen  # noqa: E402

LEVELS = 10            # mode 4 level indices
TRACK_MODE = 3         # whose level sets mode 4 plays

# The rivals: car models from assets/resources/Cars (two sports cars and a formula car, so the
# field looks mixed).
CAR_MODELS = ["S2", "S5", "F1"]

# The player's car starts at the road centre, 1 m above the road at z = 0, heading +z (the shared
# start pose of every level). The group's pose stands a little behind it, and the cars stand in a
# grid round that pose, out of the player's lane: two beside and behind the player's car, the
# third behind the left one. The cars are about 2 m wide and 4.2 m long; the road is 14 m wide.
# From there the rivals head for the first waypoint on the centre line far ahead, passing the
# player's car (should it stay put) more than 3.5 m to the side.
GROUP_START = [0.0, levelgen.START_HEIGHT + levelgen.SPAWN_LIFT, -4.0]
GRID = [[-4.5, 0.0, 0.0], [4.5, 0.0, 0.0], [-4.5, 0.0, -8.0]]

# Waypoints: the first one well ahead of the grid, so the cars leave the start nearly straight;
# then one every WAYPOINT_SPACING metres of road; every LOOP_STEP degrees round a loop; and the
# last one this far past the finish line, short of the barrier that ends the run-out. The driving
# AI plans to stop at the last waypoint, so it lies far enough on for a rival to cross the finish
# at full speed (where the finish line stops it).
FIRST_WAYPOINT_Z = 45.0
WAYPOINT_SPACING = 20.0
LOOP_STEP = 30.0
PAST_FINISH = levelgen.FINISH_RUNOUT - 10.0


def node(*args, **kwargs):
    # scenegen's object and component writers, imported on use: scenegen imports this module.
    import scenegen
    return scenegen.node(*args, **kwargs)


def comp(type_, fields=None):
    import scenegen
    return scenegen.comp(type_, fields)


def angle(deg):
    """Degrees in (-180, 180]."""
    a = math.fmod(deg, 360.0)
    if a > 180.0:
        a -= 360.0
    elif a <= -180.0:
        a += 360.0
    return a


def pose(p, euler):
    return {"position": levelgen.vec(p), "euler": [levelgen.rnd(angle(e)) for e in euler]}


def loop_poses(piece, heading):
    """Poses round a loop piece (prefab, entry, euler, scale, label), 1 m off the drive surface
    towards the loop's centre, without the entry and exit themselves."""
    _, entry, euler, scale, _ = piece
    width, radius = scale[0], scale[1]
    yaw = euler[1]
    drift = heading - yaw  # the loop turns slightly sideways to exit one road width over
    m = levelgen.rot([0.0, yaw, 0.0])
    out = []
    steps = int(round(360.0 / LOOP_STEP))
    for i in range(1, steps):
        a = math.radians(i * LOOP_STEP)
        # The loop's centre line and its inward normal in the piece's space (see the engine's
        # "loop" mesh: sideways shear of one width per turn).
        local = [width * a / (2.0 * math.pi), radius * (1.0 - math.cos(a)), radius * math.sin(a)]
        normal = [0.0, math.cos(a), -math.sin(a)]
        p = levelgen.add(levelgen.add(entry, levelgen.apply(m, local)),
                         levelgen.mul(levelgen.apply(m, normal), levelgen.SPAWN_LIFT))
        # Nose along the loop: pitch up by the turn angle; the heading swings by the drift.
        out.append(pose(p, [-math.degrees(a), yaw + drift * math.cos(a), 0.0]))
    return out


def route_poses(level):
    """Waypoint poses along a designed level's centre line, in driving order."""
    samples = level.samples
    loops = [p for p in level.pieces if p[4] == "Loop"]
    end_s = level.finish_s + PAST_FINISH
    out = []
    last_s = None
    placed = 0
    for i, smp in enumerate(samples):
        if smp.s > end_s:
            break
        # Ramps and landings (and the rail gap after a loop) are not road surface on the centre
        # line: skipped, the waypoints either side lie on the same straight.
        usable = smp.ok and (bool(out) or smp.p[2] >= FIRST_WAYPOINT_Z)
        if usable and (last_s is None or smp.s - last_s >= WAYPOINT_SPACING):
            prev = samples[max(i - 1, 0)].p
            nxt = samples[min(i + 1, len(samples) - 1)].p
            d = levelgen.sub(nxt, prev)
            pitch = -math.degrees(math.atan2(d[1], math.hypot(d[0], d[2])))
            out.append(pose(levelgen.add(smp.p, [0.0, levelgen.SPAWN_LIFT, 0.0]), [pitch, smp.heading, 0.0]))
            last_s = smp.s
        for piece in loops:
            if levelgen.length(levelgen.sub(piece[1], smp.p)) < 1e-6:
                # The loop starts here: the last waypoint before it sits at its entry.
                if last_s != smp.s:
                    out.append(pose(levelgen.add(smp.p, [0.0, levelgen.SPAWN_LIFT, 0.0]), [0.0, smp.heading, 0.0]))
                out.extend(loop_poses(piece, smp.heading))
                last_s = smp.s
                placed += 1
    if placed != len(loops):
        # Without its waypoints a rival would cut across a loop's entry to its exit.
        sys.exit("opponents_part: Mode_%d/Level_%d: %d of %d loops start on no point of the centre line"
                 % (level.mode, level.index + 1, len(loops) - placed, len(loops)))
    return out


def route(k):
    level = levelgen.design(TRACK_MODE, k)
    waypoints = [node("Waypoint%03d" % i, **p) for i, p in enumerate(route_poses(level))]
    return node("Route_Level%d" % (k + 1), [comp("WaypointRoute")], waypoints, id="opponentRoute%d" % k, active=False)


def car(i, model):
    return node("OpponentCar%d" % i, [comp("VehicleAI")], id="opponentCar%d" % i, active=False, tag="opponent",
                prefab="Cars/" + model, position=GRID[i])


def part():
    cars = node("OpponentCars", None, [car(i, m) for i, m in enumerate(CAR_MODELS)], id="opponentCars",
                position=GROUP_START)
    routes = node("OpponentRoutes", None, [route(k) for k in range(LEVELS)])
    starts = node("OpponentStarts", None, [node("Start_Level%d" % (k + 1), id="opponentStart%d" % k,
                                                position=levelgen.vec(GROUP_START), euler=[0, 0, 0])
                                           for k in range(LEVELS)])
    group = node("Opponents", [comp("OpponentsAll", {
        "opponent": [{"ref": "opponentCar%d" % i} for i in range(len(CAR_MODELS))],
        "waypointsContainer": [{"ref": "opponentRoute%d" % k} for k in range(LEVELS)],
        "allOpponents": {"ref": "opponentCars"},
        "opponentStartPos": [{"ref": "opponentStart%d" % k} for k in range(LEVELS)],
    })], [cars, routes, starts], id="opponents", active=False)
    return {"comment": "Generated by tools/scenegen/scenegen.py (opponents_part.py); edit the generator, not this file.",
            "objects": [group]}
