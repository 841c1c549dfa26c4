"""Stunt and boost zones of the race tracks, placed from each level's own pieces.

Imported by levelgen.py, which calls add_zones(level) once a level is laid out and writes the
zones into the level set like any other piece (inline objects, one marker each). Python 3
standard library only; every choice comes from a generator seeded per level, so a rerun writes
the same files.

What a level gets, read off its pieces and centre line:

    every jump ramp     a stunt-clip zone just past the lip (a flip, roll or spin from the
                        level's own short list, with a side-angle or pull-back camera framing)
    long jumps          an air-drag zone over the gap (the car carries a little further)
    steep or long jumps an orientation zone over the far half of the gap that turns the car to
                        the landing ramp's slope
    every loop          a loop zone (steering assistance off inside) and, on some, a camera
                        pull-back just before it
    along the road      nitro refill points every few hundred metres of flat road
    some levels         an automatic nitro section on a long flat straight (start and end zone)
    some levels         one slow-motion camera tour on the level's biggest jump

How often each comes and its settings vary with the level's seed, so no two levels share a
pattern. report_line(level) sums a level's zones for `levelgen.py --report`.
"""
import math

import levelgen as lg

ZONE_MAT = "Materials/Track/Zones/"
NITRO_CLIPS = ["FrontFlip", "BackFlip", "BarrelRollLeft", "BarrelRollRight", "FlatSpin", "Corkscrew"]

REFILL_SPACING = (330.0, 520.0)   # m of road between nitro refill points
REFILL_FIRST = 600.0              # m from the start line to the first one (the tank starts full)
AUTO_MIN_RUN = 170.0              # a flat straight at least this long can take an automatic section
AUTO_LEAD_IN = 25.0               # m from the straight's start to the start zone
AUTO_LEAD_OUT = 75.0              # m from the end zone to the straight's end (time to brake)
AIR_DRAG_GAP = 15.0               # jumps at least this long get an air-drag zone
ORIENT_ANGLE = 15.0               # take-off angles from this on get an orientation zone ...
ORIENT_GAP = 18.0                 # ... and so do gaps from this long on
TOUR_MIN_GAP = 12.0               # the slow-motion tour wants a jump at least this long


def zone_materials(files):
    lg.material("Track/Zones/Nitro", lg.rgb(0.15, 0.75, 1.0), files, glow=True, smooth=0.6)
    lg.material("Track/Zones/NitroCap", lg.rgb(0.9, 0.92, 0.95), files, smooth=0.7)
    lg.material("Track/Zones/AutoStart", lg.rgb(1.0, 0.35, 0.05), files, glow=True)
    lg.material("Track/Zones/AutoEnd", lg.rgb(0.2, 0.9, 0.35), files, glow=True)


def trigger(size, centre=None):
    f = {"size": lg.vec(size), "isTrigger": True}
    if centre:
        f["center"] = lg.vec(centre)
    return {"type": "BoxCollider", "fields": f}


def zone(name, size, component, fields=None, children=None, centre=None):
    """A trigger zone; `centre` lifts the trigger off the object's origin (zones standing on the road)."""
    c = {"type": component}
    if fields:
        c["fields"] = fields
    o = {"name": name, "components": [trigger(size, centre), c]}
    if children:
        o["children"] = children
    return o


def visual(name, primitive, mat, position, scale, euler=None):
    m = {"primitive": primitive}
    if primitive == "cylinder":
        m.update(radius=0.5, height=1, segments=14)
    o = {"name": name, "position": lg.vec(position), "scale": lg.vec(scale),
         "components": [{"type": "MeshFilter", "fields": {"mesh": m}},
                        {"type": "MeshRenderer", "fields": {"materials": [ZONE_MAT + mat], "castShadows": False}}]}
    if euler:
        o["euler"] = lg.vec(euler)
    return o


class Jump:
    def __init__(self, ramp, landing):
        _, rpos, reul, rscl, _ = ramp
        _, lpos, _, lscl, _ = landing
        self.heading = reul[1]
        self.f = lg.flat_dir(self.heading)
        self.height, self.ramp_len = rscl[1], rscl[2]
        self.land_h, self.land_len = lscl[1], lscl[2]
        self.lip = lg.add(lg.add(rpos, lg.mul(self.f, self.ramp_len * 0.5)), [0, -self.height * 0.5, 0])
        self.land = lg.add(lg.add(lpos, lg.mul(self.f, -self.land_len * 0.5)), [0, -self.land_h * 0.5, 0])
        self.gap = math.hypot(self.land[0] - self.lip[0], self.land[2] - self.lip[2])
        self.angle = math.degrees(math.atan2(self.height, self.ramp_len))
        self.landing_pitch = math.degrees(math.atan2(self.land_h, self.land_len))

    def at(self, along, up):
        """A point `along` metres past the lip (ground level) and `up` metres above it."""
        return lg.add(lg.add(self.lip, lg.mul(self.f, along)), [0, up, 0])


def jumps_of(lv):
    out, ramp = [], None
    for p in lv.pieces:
        if p[4] == "Ramp":
            ramp = p
        elif p[4] == "LandingRamp" and ramp:
            out.append(Jump(ramp, p))
            ramp = None
    return out


def loops_of(lv):
    return [p for p in lv.pieces if p[4] == "Loop"]


def flat_runs(lv):
    """Flat straight stretches of road: [s0, s1, heading, samples]."""
    runs, cur = [], None
    for x in lv.samples:
        if not (x.flat and x.ok):
            cur = None
            continue
        if cur and abs(x.heading - cur[2]) < 1e-6 and x.s - cur[1] < 6.0:
            cur[1] = x.s
            cur[3].append(x)
        else:
            cur = [x.s, x.s, x.heading, [x]]
            runs.append(cur)
    return runs


def sample_at(run, s):
    return min(run[3], key=lambda x: abs(x.s - s))


class Placer:
    def __init__(self, lv):
        self.lv = lv
        self.count = {}

    def put(self, kind, obj, position, heading):
        self.count[kind] = self.count.get(kind, 0) + 1
        obj["name"] = "%s%02d" % (obj["name"], self.count[kind])
        self.lv.add(obj, position, [0.0, heading, 0.0], [1, 1, 1], "Zone" + kind)


def stunt_zone(rng, clips, jump, with_distance):
    fields = {"purpose": 0, "stuntAnim": clips, "stuntAnimSpeed": lg.rnd(rng.uniform(1.0, 1.5)),
              "playRandomStuntAnim": True, "isStuntAnimWithDistance": with_distance,
              "isStuntAnimWithSideAngle": not with_distance, "selfDestroy": rng.chance(0.3),
              "camSideAngle": lg.rnd((1 if rng.chance(0.5) else -1) * rng.uniform(20.0, 40.0)),
              "camDistance": lg.rnd(rng.uniform(8.5, 12.5)), "camHeight": lg.rnd(rng.uniform(2.0, 3.5)),
              "camNormalAngleDelay": lg.rnd(rng.uniform(0.8, 1.5))}
    return zone("StuntZone", [lg.ROAD_WIDTH, 6.0, 4.0], "performStunt", fields)


def tour_zone(rng, jump):
    """The slow-motion tour: its own camera (looking at the player's car) and three or four
    stations round the lip, in the zone's space (z along the track, x to the right)."""
    side = 1 if rng.chance(0.5) else -1
    stations = [[-side * 16, 6, 2], [side * 13, 3, -8], [0, 11, jump.gap + 14]]
    if rng.chance(0.5):
        stations.insert(2, [side * 18, 14, jump.gap * 0.5])
    stays = [lg.rnd(rng.uniform(0.025, 0.04)) for _ in stations]
    kids = [{"name": "TourCam", "id": "tourCam", "active": False, "position": lg.vec(stations[0]),
             "components": [{"type": "Camera", "fields": {"fieldOfView": 50, "nearClip": 0.3, "farClip": 1500,
                                                          "depth": 3, "clearFlags": "skybox"}},
                            {"type": "SmoothFollow", "fields": {"lookOnly": True, "followPlayer": True}}]}]
    for i, s in enumerate(stations):
        kids.append({"name": "Station%d" % i, "id": "station%d" % i, "position": lg.vec(s)})
    fields = {"cinematicCam": {"ref": "tourCam"}, "camPos": [{"ref": "station%d" % i} for i in range(len(stations))],
              "camStay": stays}
    return zone("CinematicTour", [lg.ROAD_WIDTH, 7.0, 3.0], "CinematicStunt", fields, kids)


def refill_point():
    kids = [visual("Canister", "cylinder", "Nitro", [0, 2.2, 0], [0.9, 1.6, 0.9]),
            visual("CapTop", "cylinder", "NitroCap", [0, 3.1, 0], [0.6, 0.2, 0.6]),
            visual("Ring", "cylinder", "Nitro", [0, 0.06, 0], [4.0, 0.04, 4.0])]
    return zone("NitroRefill", [lg.ROAD_WIDTH, 5.0, 3.0], "NitroCheck", None, kids, centre=[0, 2.5, 0])


def auto_gate(purpose):
    mat = "AutoStart" if purpose == 0 else "AutoEnd"
    kids = [visual("Bar", "box", mat, [0, 0.04, 0], [lg.ROAD_WIDTH - 1.0, 0.05, 1.2]),
            visual("PostL", "box", mat, [-(lg.ROAD_WIDTH * 0.5 + 0.4), 2.5, 0], [0.3, 5.0, 0.3]),
            visual("PostR", "box", mat, [lg.ROAD_WIDTH * 0.5 + 0.4, 2.5, 0], [0.3, 5.0, 0.3]),
            visual("Beam", "box", mat, [0, 5.1, 0], [lg.ROAD_WIDTH + 1.1, 0.3, 0.3])]
    name = "AutoNitroStart" if purpose == 0 else "AutoNitroEnd"
    return zone(name, [lg.ROAD_WIDTH, 5.0, 3.0], "AutoNitroSpeed", {"purpose": purpose}, kids, centre=[0, 2.5, 0])


def add_zones(lv):
    rng = lg.Rng(0x20E5 * 7919 + lv.mode * 131 + lv.index)
    put = Placer(lv)
    # The level's own stunt list: two to four clips.
    clips = list(NITRO_CLIPS)
    for i in range(len(clips) - 1, 0, -1):
        j = rng.next() % (i + 1)
        clips[i], clips[j] = clips[j], clips[i]
    clips = clips[:2 + rng.next() % 3]
    distance_share = rng.uniform(0.15, 0.6)

    jumps = jumps_of(lv)
    tour = None
    if jumps and rng.chance(0.45):
        big = max(jumps, key=lambda j: j.gap)
        if big.gap >= TOUR_MIN_GAP:
            tour = big
    for j in jumps:
        up = j.height + 2.0
        put.put("Stunt", stunt_zone(rng, clips, j, rng.chance(distance_share)), j.at(3.0, up), j.heading)
        if j is tour:
            put.put("Tour", tour_zone(rng, j), j.at(-2.0, j.height + 2.5), j.heading)
        if j.gap >= AIR_DRAG_GAP:
            drag = lg.rnd(rng.uniform(0.0, 0.03))
            put.put("AirDrag", zone("AirDrag", [lg.ROAD_WIDTH + 6.0, 18.0, j.gap], "setInAirDrag", {"airDrag": drag}),
                    j.at(j.gap * 0.5, j.height + 6.0), j.heading)
        if j.angle >= ORIENT_ANGLE or j.gap >= ORIENT_GAP:
            fields = {"purpose": 1, "setPlayerRotation": lg.vec([j.landing_pitch, j.heading, 0.0])}
            put.put("Orient", zone("Orientation", [lg.ROAD_WIDTH + 4.0, 16.0, j.gap * 0.4], "performStunt", fields),
                    j.at(j.gap * 0.7, j.height + 4.0), j.heading)

    pull_back = rng.uniform(0.3, 0.8)
    for _, entry, euler, scale, _ in loops_of(lv):
        r = scale[1]
        yaw = euler[1]
        m = lg.rot([0.0, yaw, 0.0])
        centre = lg.add(entry, lg.apply(m, [lg.ROAD_WIDTH * 0.5, r, 0.0]))
        put.put("Loop", zone("LoopSection", [lg.ROAD_WIDTH * 2.0, 2.0 * r + 3.0, 2.0 * r + 2.0], "TorvanLoopStunt"),
                lg.add(centre, [0, -1.0, 0]), yaw)
        if rng.chance(pull_back):
            fields = {"purpose": 2, "camDistance": lg.rnd(rng.uniform(11.0, 14.0)), "camHeight": lg.rnd(rng.uniform(3.5, 5.0))}
            before = lg.add(entry, lg.apply(m, [0.0, 2.5, -(r + 22.0)]))
            put.put("LoopCam", zone("LoopCamera", [lg.ROAD_WIDTH, 5.0, 3.0], "performStunt", fields), before, yaw)

    runs = flat_runs(lv)
    auto = None
    if rng.chance(0.4):
        for run in runs:
            if run[1] - run[0] >= AUTO_MIN_RUN and run[0] > 150.0 and run[1] < lv.finish_s - 60.0:
                auto = (run[0] + AUTO_LEAD_IN, run[1] - AUTO_LEAD_OUT, run)
                break
    if auto:
        a, b, run = auto
        for s, purpose in ((a, 0), (b, 1)):
            x = sample_at(run, s)
            put.put("Auto", auto_gate(purpose), x.p, x.heading)

    # Refill points on flat road, away from the automatic section.
    s = REFILL_FIRST + rng.uniform(0.0, 80.0)
    while s < lv.finish_s - 80.0:
        spot = None
        for run in runs:
            if run[0] + 10.0 <= s <= run[1] - 10.0 and not (auto and auto[0] - 20.0 <= s <= auto[1] + 20.0):
                spot = sample_at(run, s)
                break
        if spot:
            put.put("Nitro", refill_point(), lg.add(spot.p, [0, 0.0, 0]), spot.heading)
            s += rng.uniform(*REFILL_SPACING)
        else:
            s += 15.0
    lv.zones = dict(put.count)


def report_line(lv):
    z = getattr(lv, "zones", {})
    return "zones: " + (", ".join("%s %d" % (k, v) for k, v in sorted(z.items())) or "none")
