"""Animated props of the race tracks, placed from each level's own pieces and scenery.

Imported by levelgen.py: prefabs(lg, files) writes the prop models and their motions once,
dress(lv, lg) dresses one level (after its surroundings). Python 3 standard library only; every
choice comes from a generator seeded per level, so a rerun writes the same files.

What a level gets, read off its track and theme:

    long jumps        a plane, an airbus or a parachuting car over the gap, shown by a trigger
                      on the approach and gone a few seconds later (the red and yellow planes,
                      the airbus and the two parachuting cars through the scene's holders)
    night, halloween  ghosts beside flat stretches that pop up one after another as the car
                      comes, turned to face it
    flat straights    on some levels a conveyor beside the longest one: four deck pieces with
                      trucks rushing the other way, switched on just before
    turns             in built-up themes, tall buildings on the inside of a turn that turn
                      see-through while the car passes behind them (a fan and a beacon on top)
    open country      windmills, hot-air balloons (a random colour and drift each) and a Ferris
                      wheel turned through the physics
    screens, water    scrolling boards in the cities and at night, a waterfall in the jungle
    winter            icicles that fall with a crack as the car passes

Each level's props are one prefab, Track/Props/Mode_<m>/Level_<n>, placed by one marker (as the
dressing is). Nothing here has a collider except the triggers, and nothing stands on the road or
the route. No two neighbouring levels of a mode get the same mix (checked).
"""
import json
import math
import os

MODELS = "Track/Props/Models/"
ANIM = "Track/Props/Anim/"
MAT = "Track/Props/"

LONG_JUMP = 12.0          # gaps from this long on get something in the air
TRIGGER_LEAD = 95.0       # m before the lip
CROSS_AT = 2.0            # s after the trigger the plane passes over the gap (cars reach it in 1.3-2.5 s)
PLANE_SPEED = (32.0, 42.0)
AIRBUS_SPEED = (45.0, 55.0)
GHOST_LEAD = (65.0, 85.0) # m from the ghosts' trigger to the group
CONVEYOR_RUN = 200.0      # a flat straight this long can take a conveyor
CONVEYOR_OFFSET = 48.0    # m to the side of the centre line
BUILDING_GAP = 4.0        # m between the road's edge and a see-through building
BUILT_UP = {"City", "Night", "Classic", "Plain", "Winter"}
OPEN = {"Classic", "Plain", "Wood", "Desert", "Jungle", "Winter"}
HAUNTED = {"Night", "Halloween"}
SCREENS = {"City", "Night", "Classic"}

_files = {}
_last = {}  # the props of the level dressed last, by mode


def _mat(lg, name, color, **kw):
    return lg.material(MAT + name, color, _files, **kw)


# ---------------------------------------------------------------------------------------------
# Models

def prefabs(lg, files):
    global _files
    _files = files
    box, sph = lg.mesh("box"), lg.mesh("sphere", radius=0.5, segments=12, rings=8)
    cyl = lg.mesh("cylinder", radius=0.5, height=1, segments=12)
    V = lg.visual
    white = _mat(lg, "White", lg.rgb(0.95, 0.95, 0.97), smooth=0.6)
    dark = _mat(lg, "Dark", lg.rgb(0.1, 0.1, 0.12))
    glass = _mat(lg, "Glass", lg.rgb(0.3, 0.5, 0.7), smooth=0.8)
    steel = _mat(lg, "Steel", lg.rgb(0.6, 0.62, 0.66), smooth=0.6, extra={"mainTexture": "Textures/Metal"})
    wood = _mat(lg, "Wood", lg.rgb(0.6, 0.42, 0.25), extra={"mainTexture": "Textures/Wood"})
    colours = {"Red": lg.rgb(0.85, 0.12, 0.1), "Yellow": lg.rgb(0.98, 0.8, 0.1), "Blue": lg.rgb(0.15, 0.35, 0.85),
               "Green": lg.rgb(0.2, 0.65, 0.3), "Orange": lg.rgb(1.0, 0.5, 0.1)}
    paint = {k: _mat(lg, "Paint" + k, c, smooth=0.5) for k, c in colours.items()}

    def propeller(z, speed):
        return dict(V("Propeller", box, dark, (0, 0, z), (3.4, 0.3, 0.1)),
                    components=V("", box, dark)["components"] + [{"type": "Rotatefan", "fields": {"speed": speed}}])

    # Small planes, nose along +z: what the plane triggers show.
    for name, body in (("White", white), ("Red", paint["Red"]), ("Yellow", paint["Yellow"])):
        lg.prefab(MODELS + "Plane" + name, {"name": "Plane" + name, "children": [
            V("Fuselage", cyl, body, (0, 0, 0), (2.0, 10.0, 2.0), euler=(90, 0, 0)),
            V("Cockpit", sph, glass, (0, 0.9, 1.5), (1.4, 1.0, 2.4)),
            V("Wing", box, body, (0, -0.2, 1.0), (14.0, 0.3, 2.2)),
            V("Tailplane", box, body, (0, 0.2, -4.4), (5.0, 0.2, 1.2)),
            V("Fin", box, body, (0, 1.4, -4.4), (0.2, 2.6, 1.4)),
            propeller(5.15, 24.0)]}, files)
    lg.prefab(MODELS + "Airbus", {"name": "Airbus", "children": [
        V("Fuselage", cyl, white, (0, 0, 0), (5.0, 38.0, 5.0), euler=(90, 0, 0)),
        V("Nose", sph, white, (0, 0, 19.0), (5.0, 5.0, 6.0)),
        V("Windows", box, glass, (0, 1.1, 4.0), (5.1, 0.5, 26.0)),
        V("Wing", box, white, (0, -1.2, 2.0), (36.0, 0.6, 6.0)),
        V("EngineL", cyl, steel, (-7.5, -2.4, 3.0), (2.2, 4.5, 2.2), euler=(90, 0, 0)),
        V("EngineR", cyl, steel, (7.5, -2.4, 3.0), (2.2, 4.5, 2.2), euler=(90, 0, 0)),
        V("Tailplane", box, white, (0, 1.0, -17.0), (13.0, 0.4, 3.2)),
        V("Fin", box, paint["Blue"], (0, 5.0, -17.5), (0.5, 8.0, 4.0))]}, files)
    # Parachuting cars: the canopy turns slowly; the car hangs below and turns with it.
    canopy_mat = {"Red": _mat(lg, "CanopyRed", lg.rgb(0.95, 0.3, 0.2)), "Yellow": _mat(lg, "CanopyYellow", lg.rgb(1.0, 0.9, 0.3))}
    for name in ("Red", "Yellow"):
        body = paint[name]
        strings = [V("String%d" % i, box, dark, (x * 1.6, 5.0, z * 2.0), (0.06, 10.0, 0.06),
                     euler=(z * -8.0, 0, x * 8.0)) for i, (x, z) in enumerate(((-1, -1), (1, -1), (-1, 1), (1, 1)))]
        lg.prefab(MODELS + "ParaCar" + name, {"name": "ParaCar" + name, "children": [
            {"name": "Canopy", "id": "canopy", "position": [0, 10.5, 0], "components": [
                {"type": "selfrotate", "fields": {"yRot": True, "value": 0.6}}], "children": [
                V("Dome", sph, canopy_mat[name], (0, 0, 0), (10.0, 3.0, 10.0)),
                {"name": "Knot", "id": "knot", "position": [0, -1.0, 0]}]},
            {"name": "Car", "components": [{"type": "udateRotation", "fields": {"tire": {"ref": "knot"}}}], "children": [
                V("Body", box, body, (0, 0.6, 0), (2.0, 0.8, 4.4)),
                V("Cabin", box, glass, (0, 1.3, -0.2), (1.7, 0.6, 2.2)),
                V("WheelFL", cyl, dark, (-1.05, 0.3, 1.4), (0.7, 0.3, 0.7), euler=(0, 0, 90)),
                V("WheelFR", cyl, dark, (1.05, 0.3, 1.4), (0.7, 0.3, 0.7), euler=(0, 0, 90)),
                V("WheelRL", cyl, dark, (-1.05, 0.3, -1.4), (0.7, 0.3, 0.7), euler=(0, 0, 90)),
                V("WheelRR", cyl, dark, (1.05, 0.3, -1.4), (0.7, 0.3, 0.7), euler=(0, 0, 90))] + strings}]}, files)
    # A ghost, eyes on +z (it is turned to face the car).
    ghost = _mat(lg, "Ghost", lg.rgb(0.92, 0.95, 1.0, 0.72), shader="Transparent/Diffuse",
                 extra={"colors": {"_EmissionColor": lg.vec(lg.rgb(0.35, 0.4, 0.45))}})
    lg.prefab(MODELS + "Ghost", {"name": "Ghost", "children": [
        V("Body", sph, ghost, (0, 1.6, 0), (1.8, 2.2, 1.8)),
        V("Tail", sph, ghost, (0, 0.5, -0.2), (1.2, 1.6, 1.2)),
        V("EyeL", sph, dark, (-0.35, 2.0, 0.78), (0.3, 0.45, 0.2)),
        V("EyeR", sph, dark, (0.35, 2.0, 0.78), (0.3, 0.45, 0.2)),
        V("Mouth", sph, dark, (0, 1.35, 0.82), (0.4, 0.3, 0.15))]}, files)
    # A windmill 30 m tall (scaled where it stands), the rotor facing +z.
    lg.prefab(MODELS + "Windmill", {"name": "Windmill", "children": [
        V("Tower", cyl, white, (0, 15, 0), (2.0, 30.0, 2.0)),
        V("Nacelle", box, white, (0, 30.5, 0), (1.6, 1.6, 3.6)),
        {"name": "Rotor", "position": [0, 30.5, 2.0], "components": [{"type": "Rotatefan", "fields": {"speed": 2.0}}],
         "children": [{"name": "Arm%d" % i, "euler": [0, 0, a], "children": [V("Blade", box, white, (0, 6.5, 0), (0.8, 13.0, 0.2))]}
                      for i, a in enumerate((0, 120, 240))] + [V("Hub", sph, steel, (0, 0, 0), (1.4, 1.4, 1.4))]}]}, files)
    # A truck on the conveyor decks.
    for name in ("Red", "Blue", "Green"):
        lg.prefab(MODELS + "Truck" + name, {"name": "Truck" + name, "children": [
            V("Cab", box, paint[name], (0, 1.6, 4.2), (2.6, 2.6, 2.4)),
            V("Box", box, white, (0, 2.0, -1.0), (2.6, 3.4, 8.0)),
            V("Wheels", box, dark, (0, 0.5, 1.0), (2.8, 1.0, 9.0))]}, files)
    # Hot-air balloons: a random colour (the first or second envelope) and a random drift.
    controllers = []
    for i, (period, rise, sway) in enumerate(((7.0, 3.0, 0.8), (5.0, 2.0, 1.6), (9.0, 4.5, 0.4))):
        keys_y = [{"t": lg.rnd(period * k / 4.0), "value": lg.vec([sway * math.sin(k * math.pi / 2.0), rise * math.sin(k * math.pi / 2.0), 0])}
                  for k in range(5)]
        lg.write_json(os.path.join(lg.RES, ANIM + "BalloonDrift%d.json" % i), {"type": "AnimationClip", "fields": {
            "wrapMode": "loop", "length": period, "curves": [{"path": "Lift", "property": "position", "keys": keys_y}]}}, files)
        lg.write_json(os.path.join(lg.RES, ANIM + "Balloon%d.json" % i), {"type": "AnimatorController", "fields": {
            "states": [{"name": "Drift", "clip": ANIM + "BalloonDrift%d" % i, "loop": True}], "defaultState": "Drift"}}, files)
        controllers.append(ANIM + "Balloon%d" % i)
    stripes = {k: _mat(lg, "Envelope" + k, c, extra={"mainTexture": "Textures/Stripes", "textureScale": [4, 1]})
               for k, c in (("A", colours["Red"]), ("B", colours["Blue"]))}
    lg.prefab(MODELS + "Balloon", {"name": "Balloon", "components": [
        {"type": "Animator", "fields": {"controller": controllers[0]}},
        {"type": "RandomActive", "fields": {"objects": [{"ref": "envA"}, {"ref": "envB"}]}},
        {"type": "selectRandom", "fields": {"balloonAnim": {"ref": "balloon"}, "balloonAnimClip": controllers}}],
        "id": "balloon", "children": [{"name": "Lift", "children": [
            dict(V("EnvelopeA", sph, stripes["A"], (0, 9, 0), (12, 14, 12)), id="envA"),
            dict(V("EnvelopeB", sph, stripes["B"], (0, 9, 0), (12, 14, 12)), id="envB"),
            V("Basket", box, wood, (0, 0, 0), (2.2, 1.6, 2.2)),
            V("Burner", cyl, steel, (0, 1.6, 0), (0.8, 1.2, 0.8))]}]}, files)
    # A Ferris wheel turned through the physics (a kinematic body), 40 m across.
    spokes = [V("Spoke%d" % i, box, steel, (0, 0, 0), (0.5, 40.0, 0.5), euler=(0, 0, i * 22.5)) for i in range(8)]
    cabins = [V("Cabin%d" % i, box, paint[("Red", "Yellow", "Blue", "Green")[i % 4]],
                (20 * math.sin(math.radians(i * 45)), 20 * math.cos(math.radians(i * 45)), 0), (2.6, 2.6, 2.6)) for i in range(8)]
    lg.prefab(MODELS + "FerrisWheel", {"name": "FerrisWheel", "children": [
        V("LegL", box, steel, (-4, 12, -2.5), (1.0, 25, 1.0)),
        V("LegR", box, steel, (4, 12, -2.5), (1.0, 25, 1.0)),
        V("Axle", box, steel, (0, 24, -1.5), (9.0, 1.0, 1.0)),
        {"name": "Wheel", "id": "wheel", "position": [0, 24, 0], "components": [
            {"type": "Rigidbody", "fields": {"isKinematic": True, "useGravity": False}},
            {"type": "RigidbodyRotator", "fields": {"rb": {"ref": "wheel"}, "velocity": [0, 0, 12]}}],
         "children": spokes + cabins + [V("Hub", cyl, steel, (0, 0, 0), (3, 6, 3), euler=(90, 0, 0))]}]}, files)
    # An icicle that falls when its group is switched on; the hit plays the ice sound.
    lg.write_json(os.path.join(lg.RES, ANIM + "IcicleFall.json"), {"type": "AnimationClip", "fields": {
        "wrapMode": "clampForever", "length": 1.2,
        "curves": [{"path": "Ice", "property": "position", "keys": [
            {"t": 0.0, "value": [0, 24, 0]}, {"t": 0.4, "value": [0, 21.5, 0]}, {"t": 1.1, "value": [0, 1.2, 0]},
            {"t": 1.2, "value": [0, 1.0, 0]}]}],
        "events": [{"time": 1.1, "function": "playSound"}]}}, files)
    lg.write_json(os.path.join(lg.RES, ANIM + "Icicle.json"), {"type": "AnimatorController", "fields": {
        "states": [{"name": "Fall", "clip": ANIM + "IcicleFall"}], "defaultState": "Fall"}}, files)
    ice = _mat(lg, "Ice", lg.rgb(0.75, 0.9, 1.0, 0.8), shader="Transparent/Diffuse", smooth=0.9)
    snow = _mat(lg, "Ledge", lg.rgb(0.95, 0.97, 1.0), extra={"mainTexture": "Textures/Snow"})
    lg.prefab(MODELS + "Icicle", {"name": "Icicle", "components": [
        {"type": "Animator", "fields": {"controller": ANIM + "Icicle"}}, {"type": "fallingIce"}], "children": [
        V("Ledge", box, snow, (0, 0.5, 0), (6, 1, 6)),
        {"name": "Ice", "position": [0, 24, 0], "children": [
            V("Shard", cyl, ice, (0, 1.5, 0), (1.2, 3.0, 1.2)), V("Tip", sph, ice, (0, 0, 0), (1.0, 1.6, 1.0))]}]}, files)


# ---------------------------------------------------------------------------------------------
# One level

class Props:
    """The level's props prefab under construction."""

    def __init__(self, lv, lg):
        self.lv, self.lg = lv, lg
        self.kids = []
        self.count = {}
        self.ids = 0

    def id(self, stem):
        self.ids += 1
        return "%s%d" % (stem, self.ids)

    def add(self, family, obj):
        self.count[family] = self.count.get(family, 0) + 1
        obj["name"] = "%s%02d" % (obj["name"], self.count[family])
        self.kids.append(obj)
        return obj


def trigger_object(lg, name, size, component, fields, position, heading, centre=None):
    f = {"size": lg.vec(size), "isTrigger": True}
    if centre:
        f["center"] = lg.vec(centre)
    c = {"type": component}
    if fields:
        c["fields"] = fields
    return {"name": name, "position": lg.vec(position), "euler": lg.vec([0.0, heading, 0.0]),
            "components": [{"type": "BoxCollider", "fields": f}, c]}


def placed(lg, name, prefab, position, heading, scale=None, active=True, extra=None, ident=None):
    o = {"name": name, "prefab": prefab, "position": lg.vec(position), "euler": lg.vec([0.0, heading, 0.0])}
    if scale:
        o["scale"] = lg.vec(scale)
    if not active:
        o["active"] = False
    if ident:
        o["id"] = ident
    if extra:
        o["components"] = extra
    return o


class Clearance:
    """Keeps props off the road (every stretch of it, not just the one they dress) and apart."""

    def __init__(self, lv, others):
        self.cell = 20.0
        self.grid = {}
        for x in lv.samples:
            self.grid.setdefault(self.key(x.p), []).append(x)
        self.taken = list(others)  # (x, z, radius)

    def key(self, p):
        return (int(math.floor(p[0] / self.cell)), int(math.floor(p[2] / self.cell)))

    def road_clear(self, p, need):
        """No centre line point within `need`."""
        cx, cz = self.key(p)
        reach = int(math.ceil(need / self.cell))
        for i in range(cx - reach, cx + reach + 1):
            for k in range(cz - reach, cz + reach + 1):
                for q in self.grid.get((i, k), ()):
                    if math.hypot(p[0] - q.p[0], p[2] - q.p[2]) < need:
                        return False
        return True

    def free(self, p, radius):
        return all(math.hypot(p[0] - x, p[2] - z) >= radius + r for x, z, r in self.taken)

    def take(self, p, radius):
        self.taken.append((p[0], p[2], radius))


def dressing_spots(lv, lg):
    """Where the level's dressing stands (its prefab is written just before), with a radius."""
    path = os.path.join(lg.RES, "Track/Dressing/Mode_%d/Level_%d.json" % (lv.mode, lv.index + 1))
    text = _files.get(path)
    if not text:
        return []
    out = []
    for k in json.loads(text)["object"]["children"]:
        s = k.get("scale", [1, 1, 1])
        # A scaffold's scale is its size in metres; the props are a few metres across at scale 1.
        radius = 0.6 * max(s[0], s[2]) if k["name"] == "Scaffold" else 4.0 * max(s[0], s[2])
        out.append((k["position"][0], k["position"][2], radius))
    return out


def hazard_spots(lv, lg):
    """Where the climb sections' towers stand (tools/levelgen/hazards.py), with a radius."""
    out = []
    for obj, pos, euler, _, label in lv.pieces:
        if label != "HazardClimb":
            continue
        for k in obj.get("children", []):
            if k.get("name") == "Tower":
                w = lg.add(pos, lg.apply(lg.rot(euler), k["position"]))
                out.append((w[0], w[2], 12.0))
    return out


def air_props(P, rng, jumps):
    """Planes and parachuting cars over the long jumps: each holder's prop over one jump at most."""
    lg, lv = P.lg, P.lv
    pool = ["red", "yellow", "airbus", "paraRed", "paraYellow"]
    for i in range(len(pool) - 1, 0, -1):
        j = rng.next() % (i + 1)
        pool[i], pool[j] = pool[j], pool[i]
    long_jumps = [j for j in jumps if j.gap >= LONG_JUMP]
    for j in long_jumps:
        kind = pool.pop() if pool and rng.chance(0.7) else "plane"
        side = -1.0 if rng.chance(0.5) else 1.0
        right = lg.flat_dir(j.heading + 90.0)
        over = j.at(j.gap * 0.5, 0.0)
        disable = lg.rnd(rng.uniform(5.5, 7.5))
        if kind in ("plane", "red", "yellow", "airbus"):
            speed = rng.uniform(*(AIRBUS_SPEED if kind == "airbus" else PLANE_SPEED))
            up = (rng.uniform(32.0, 42.0) if kind == "airbus" else rng.uniform(14.0, 22.0)) + j.height
            start = lg.add(lg.add(over, lg.mul(right, side * speed * CROSS_AT)), [0, up, 0])
            yaw = j.heading - 90.0 * side + rng.uniform(-12.0, 12.0)  # across the track, towards it
            model = {"plane": "PlaneWhite", "red": "PlaneRed", "yellow": "PlaneYellow", "airbus": "Airbus"}[kind]
            motion = {"zSpeed": lg.rnd(speed)}
        else:
            start = lg.add(lg.add(over, lg.mul(right, side * (lg.ROAD_WIDTH * 0.5 + rng.uniform(9.0, 14.0)))),
                           [0, j.height + rng.uniform(22.0, 28.0), 0])
            yaw = j.heading + rng.uniform(-40.0, 40.0)
            model = "ParaCar" + ("Red" if kind == "paraRed" else "Yellow")
            # Down at about 4 m/s (a per-frame speed), drifting slowly forward.
            motion = {"ySpeed": -0.065, "zSpeed": lg.rnd(rng.uniform(1.0, 2.5))}
        ident = P.id("air")
        mover = [{"type": "SelfMove", "fields": dict({"isMoving": True, "obj": {"ref": ident}}, **motion)}]
        prop = placed(lg, model, MODELS + model, start, yaw, active=False, extra=mover, ident=ident)
        trig_at = j.at(-TRIGGER_LEAD, 3.0)
        size = [lg.ROAD_WIDTH + 2.0, 6.0, 4.0]
        fields = {"disableTime": disable}
        if kind == "plane":
            fields["airplane"] = {"ref": ident}
            P.add("Air", trigger_object(lg, "PlaneTrigger", size, "activePlane", fields, trig_at, j.heading))
            P.add("AirProp", prop)
            continue
        holder, field, trig = {"red": ("redPlane", "red_plane", "activeRedPlane"),
                               "yellow": ("yellowPlane", "yellow_plane", "activeYellowPlane"),
                               "airbus": ("airBusPlane", "airBus_plane", "activePlaneAirbus"),
                               "paraRed": ("paraRedCar", "para_red_car", "activeParaRedCar"),
                               "paraYellow": ("paraYellowCar", "para_red_car", "activeParaYellowCar")}[kind]
        P.add("AirProp", prop)
        P.add("Holder", {"name": holder[0].upper() + holder[1:], "components": [{"type": holder, "fields": {field: {"ref": ident}}}]})
        P.add("Air", trigger_object(lg, trig[0].upper() + trig[1:], size, trig, fields, trig_at, j.heading))


def stretches(lv, runs, length, after):
    """Flat straights at least `length` long that start `after` metres on, short of the finish."""
    return [r for r in runs if r[1] - r[0] >= length and r[0] >= after and r[1] <= lv.finish_s - 20.0]


def ghosts(P, rng, runs, clear):
    lg, lv = P.lg, P.lv
    wanted = 1 + rng.next() % 3
    for run in stretches(lv, runs, 110.0, 250.0):
        if wanted == 0:
            break
        at = run[0] + rng.uniform(5.0, 20.0)
        lead = rng.uniform(*GHOST_LEAD)
        if at + lead + 15.0 > run[1]:
            continue
        t = min(run[3], key=lambda x: abs(x.s - at))
        g = min(run[3], key=lambda x: abs(x.s - (at + lead)))
        side = -1.0 if rng.chance(0.5) else 1.0
        right = lg.flat_dir(g.heading + 90.0)
        group_id = P.id("ghosts")
        ghosts_ = []
        kids = []
        for k in range(3):
            gid = P.id("ghost")
            ghosts_.append({"ref": gid})
            off = side * (lg.ROAD_WIDTH * 0.5 + rng.uniform(4.0, 8.0) + 3.0 * k)
            local = [off, rng.uniform(1.0, 5.0), (k - 1) * rng.uniform(6.0, 10.0)]
            kids.append({"name": "Ghost%d" % k, "id": gid, "prefab": MODELS + "Ghost", "active": False,
                         "position": lg.vec(local), "scale": [2.5, 2.5, 2.5], "components": [{"type": "LookAt"}]})
        p = list(g.p)
        if not clear.free(p, 12.0):
            continue
        clear.take(p, 12.0)
        P.add("Ghosts", {"name": "GhostGroup", "id": group_id, "active": False, "position": lg.vec(p),
                         "euler": lg.vec([0.0, g.heading, 0.0]),
                         "components": [{"type": "activeGhosts", "fields": {"ghosts": ghosts_}}], "children": kids})
        P.add("GhostTrigger", trigger_object(lg, "GhostTrigger", [lg.ROAD_WIDTH + 2.0, 6.0, 4.0], "activeNextTrack",
                                             {"nextTrack": {"ref": group_id}}, lg.add(t.p, [0, 3.0, 0]), t.heading))
        wanted -= 1


def conveyor(P, rng, runs, clear):
    """Four deck pieces 140.5 m apart that run one metre a frame against the driving direction
    and jump 562 m forward past the end, beside the longest flat straight."""
    lg, lv = P.lg, P.lv
    best = max((r for r in runs if r[0] > 150.0 and r[1] < lv.finish_s - 40.0), key=lambda r: r[1] - r[0], default=None)
    if not best or best[1] - best[0] < CONVEYOR_RUN:
        return
    mid = min(best[3], key=lambda x: abs(x.s - (best[0] + best[1]) * 0.5))
    f, r = lg.flat_dir(mid.heading), lg.flat_dir(mid.heading + 90.0)
    for side in ((-1.0, 1.0) if rng.chance(0.5) else (1.0, -1.0)):
        root = lg.add(mid.p, lg.mul(r, side * CONVEYOR_OFFSET))
        line = [lg.add(root, lg.mul(f, z)) for z in range(-300, 301, 10)]
        # Raised on its pillars above the dressing's trees: only the road keeps it away.
        if all(clear.road_clear(p, 24.0) for p in line):
            break
    else:
        return
    deck_y = max(6.0, mid.p[1] - 6.0)
    deck = P.lg.mesh("box")
    pieces, ids = [], []
    for k in range(4):
        pid = P.id("deck")
        ids.append(pid)
        z = 298.0 - 140.5 * k
        trucks = [placed(lg, "Truck%d" % t, MODELS + "Truck" + rng.pick(["Red", "Blue", "Green"]),
                         [rng.pick([-3.0, 3.0]), 0.5, -50.0 + 36.0 * t + rng.uniform(-6.0, 6.0)], 180.0) for t in range(3)]
        pillars = [lg.visual("Pillar%d" % q, P.lg.mesh("cylinder", radius=0.5, height=1, segments=10), "Materials/" + MAT + "Steel",
                             (0, -deck_y * 0.5, -45.0 + 45.0 * q), (2.0, deck_y, 2.0)) for q in range(3)]
        pieces.append({"name": "Deck%d" % k, "id": pid, "position": [0, 0, lg.rnd(z)], "children": [
            lg.visual("Road", deck, "Materials/Track/%s/Road" % lv.theme, (0, 0, 0), (12.0, 1.0, 130.0))] + trucks + pillars})
    for p in line:
        clear.take(p, 8.0)
    group = P.id("conveyor")
    fields = {"part%d" % (k + 1): {"ref": ids[k]} for k in range(4)}
    P.add("Conveyor", {"name": "Conveyor", "id": group, "active": False, "position": lg.vec([root[0], deck_y, root[2]]),
                       "euler": lg.vec([0.0, mid.heading, 0.0]), "components": [{"type": "TrackMove", "fields": fields}],
                       "children": pieces})
    start = min(best[3], key=lambda x: x.s)
    P.add("ConveyorTrigger", trigger_object(lg, "ConveyorTrigger", [lg.ROAD_WIDTH + 2.0, 6.0, 4.0], "activeNextTrack",
                                            {"nextTrack": {"ref": group}}, lg.add(start.p, [0, 3.0, 0]), start.heading))


def turn_spots(lv):
    """The middle sample of every banked turn, with the turn's direction (+1 right)."""
    out, cur = [], []
    for x in lv.samples + [None]:
        if x is not None and not x.flat and x.ok and (not cur or x.s - cur[-1].s < 6.0) and x.p[1] > 0:
            cur.append(x)
            continue
        if len(cur) >= 6 and abs(cur[-1].heading - cur[0].heading) > 8.0:
            out.append((cur[len(cur) // 2], 1.0 if cur[-1].heading > cur[0].heading else -1.0))
        cur = [x] if x is not None and not x.flat and x.ok else []
    return out


def buildings(P, rng, clear):
    lg, lv = P.lg, P.lv
    night = lv.theme == "Night"
    wall = _mat(lg, "%s/Wall" % lv.theme, lg.rgb(0.78, 0.76, 0.72) if not night else lg.rgb(0.35, 0.36, 0.45),
                extra={"mainTexture": "Textures/Concrete"})
    window = _mat(lg, "%s/Windows" % lv.theme, lg.rgb(0.35, 0.55, 0.75) if not night else lg.rgb(1.0, 0.85, 0.45),
                  glow=night, smooth=0.8, extra={"mainTexture": "Textures/Stripes", "textureScale": [1, 6]})
    roof = _mat(lg, "%s/Roof" % lv.theme, lg.rgb(0.3, 0.3, 0.32))
    box = lg.mesh("box")
    spots = turn_spots(lv)
    want = 1 + rng.next() % 3
    for spot, turn in spots:
        if want == 0:
            break
        w, d = rng.uniform(12.0, 18.0), rng.uniform(14.0, 22.0)
        inward = turn  # the inside of the turn: where the camera looks past the car
        r = lg.flat_dir(spot.heading + 90.0)
        off = lg.ROAD_WIDTH * 0.5 + BUILDING_GAP + w * 0.5
        p = lg.add(spot.p, lg.mul(r, inward * off))
        p = [p[0], 0.0, p[2]]
        f = lg.flat_dir(spot.heading)
        corners = [lg.add(lg.add(p, lg.mul(r, a * w * 0.5)), lg.mul(f, b * d * 0.5)) for a in (-1, 1) for b in (-1, 1)]
        if not all(clear.road_clear(c, lg.ROAD_WIDTH * 0.5 + 2.0) for c in corners + [p]):
            continue
        if not clear.free(p, max(w, d) * 0.6):
            continue
        clear.take(p, max(w, d) * 0.6)
        h = spot.p[1] + rng.uniform(10.0, 24.0)
        ids = [P.id("wall"), P.id("win"), P.id("roof")]
        kids = [dict(lg.visual("Walls", box, wall, (0, h * 0.5, 0), (w, h, d)), id=ids[0]),
                dict(lg.visual("Windows", box, window, (0, h * 0.55, 0), (w + 0.3, h * 0.8, d + 0.3)), id=ids[1]),
                dict(lg.visual("Roof", box, roof, (0, h + 0.3, 0), (w + 0.6, 0.6, d + 0.6)), id=ids[2]),
                {"name": "Fan", "position": lg.vec([w * 0.2, h + 0.8, -d * 0.2]), "euler": [90, 0, 0],
                 "components": [{"type": "Rotatefan", "fields": {"speed": lg.rnd(rng.uniform(6.0, 12.0))}}],
                 "children": [lg.visual("Blade%d" % i, box, "Materials/" + MAT + "Steel", (0, 0, 0), (5.0, 0.6, 0.2),
                                        euler=(0, 0, i * 60)) for i in range(3)]},
                {"name": "Beacon", "position": lg.vec([-w * 0.25, h + 0.6, d * 0.25]),
                 "components": [{"type": "selfrotate", "fields": {"yRot": True, "value": 4.0}}],
                 "children": [lg.visual("Lamp", box, "Materials/" + MAT + "PaintRed", (0, 1.5, 0), (0.6, 0.6, 2.2)),
                              lg.visual("Mast", box, "Materials/" + MAT + "Steel", (0, 0.75, 0), (0.2, 1.5, 0.2))]}]
        # The trigger covers the road beside the building, 50 m of it.
        centre = [-inward * off, spot.p[1] + 3.0, 0.0]
        obj = trigger_object(lg, "SeeThroughBuilding", [lg.ROAD_WIDTH + 4.0, 9.0, 50.0], "AutoTransparent",
                             {"_renderer": [{"ref": i} for i in ids]}, p, spot.heading, centre=centre)
        obj["children"] = kids
        P.add("Building", obj)
        want -= 1


def scenery(P, rng, clear, kind, count, band, make):
    """Props beside the track at a distance band, `make(position, heading, road_y)` builds one."""
    lg, lv = P.lg, P.lv
    done = 0
    for _ in range(count * 12):
        if done == count:
            break
        base = lv.samples[rng.next() % len(lv.samples)]
        if base.s < 120.0:
            continue
        side = -1.0 if rng.chance(0.5) else 1.0
        dist = rng.uniform(*band)
        r = lg.flat_dir(base.heading + 90.0)
        p = [base.p[0] + r[0] * side * dist, 0.0, base.p[2] + r[2] * side * dist]
        if not clear.road_clear(p, band[0] - 2.0) or not clear.free(p, 14.0):
            continue
        clear.take(p, 14.0)
        P.add(kind, make(p, base.heading + (90.0 if side < 0 else -90.0), base.p[1], rng))
        done += 1


def balloon(lg):
    """A hot-air balloon floating above the road's height (for scenery())."""
    def make(p, heading, road_y, rng):
        return placed(lg, "Balloon", MODELS + "Balloon", [p[0], road_y + rng.uniform(8.0, 30.0), p[2]], rng.uniform(0, 360))
    return make


def dress(lv, lg):
    rng = lg.Rng(0x9209500 + lv.mode * 100 + lv.index)
    P = Props(lv, lg)
    clear = Clearance(lv, dressing_spots(lv, lg) + hazard_spots(lv, lg))
    import zones  # the jumps and flat stretches as the zones read them
    jumps, runs = zones.jumps_of(lv), zones.flat_runs(lv)
    theme = lv.theme
    air_props(P, rng, jumps)
    if theme in HAUNTED:
        ghosts(P, rng, runs, clear)
    # Every level of mode 3 and 4 has its conveyor; elsewhere every other level or so.
    if lv.mode == 3 or rng.chance(0.45):
        conveyor(P, rng, runs, clear)
    if theme in BUILT_UP:
        buildings(P, rng, clear)
    if theme in OPEN:
        def windmill(p, heading, road_y, rng):
            s = (road_y + 10.0) / 30.0
            return placed(lg, "Windmill", MODELS + "Windmill", p, heading, scale=[s, s, s])
        scenery(P, rng, clear, "Windmill", rng.next() % 4, (45.0, 110.0), windmill)

        scenery(P, rng, clear, "Balloon", 1 + rng.next() % 3, (40.0, 90.0), balloon(lg))
    if theme in ("Classic", "City", "Plain") and rng.chance(0.5):
        def wheel(p, heading, road_y, rng):
            return placed(lg, "FerrisWheel", MODELS + "FerrisWheel", p, heading, scale=[1.4] * 3)
        scenery(P, rng, clear, "FerrisWheel", 1, (70.0, 120.0), wheel)
    if theme in SCREENS:
        screen = _mat(lg, "%s/Screen" % theme, lg.PALETTES[theme]["barrier"], glow=True,
                      extra={"mainTexture": "Textures/Stripes", "textureScale": [3, 1]})

        def board(p, heading, road_y, rng):
            return {"name": "Screen", "position": lg.vec(p), "euler": lg.vec([0.0, heading, 0.0]), "children": [
                lg.visual("Post", lg.mesh("box"), "Materials/" + MAT + "Steel", (0, (road_y + 6.0) * 0.5, 0), (1.0, road_y + 6.0, 1.0)),
                lg.visual("Panel", lg.mesh("box"), screen, (0, road_y + 10.0, 0), (18.0, 8.0, 0.6))]}
        scenery(P, rng, clear, "Screen", 1 + rng.next() % 2, (30.0, 60.0), board)
        if P.count.get("Screen"):
            P.kids.append({"name": "ScreenScroll", "components": [{"type": "playOffSet", "fields": {
                "offSetMat": screen, "isXoffSetChange": True, "xOffSetValue": lg.rnd(rng.uniform(0.004, 0.012))}}]})
    if theme == "Jungle":
        water = _mat(lg, "Jungle/Waterfall", lg.rgb(0.45, 0.7, 0.95, 0.85), shader="Transparent/Diffuse",
                     extra={"mainTexture": "Textures/Stripes", "textureScale": [1, 3]})

        def fall(p, heading, road_y, rng):
            return {"name": "Waterfall", "position": lg.vec(p), "euler": lg.vec([0.0, heading, 0.0]), "children": [
                lg.visual("Cliff", lg.mesh("box"), "Materials/Track/Jungle/PropB", (0, (road_y + 12.0) * 0.5, -3.0), (26.0, road_y + 12.0, 6.0)),
                lg.visual("Water", lg.mesh("box"), water, (0, (road_y + 10.0) * 0.5, 0.2), (12.0, road_y + 10.0, 0.4)),
                lg.visual("Pool", lg.mesh("box"), water, (0, 0.3, 5.0), (18.0, 0.6, 10.0))]}
        scenery(P, rng, clear, "Waterfall", 1, (45.0, 80.0), fall)
        if P.count.get("Waterfall"):
            P.kids.append({"name": "WaterScroll", "components": [{"type": "playOffSet", "fields": {
                "offSetMat": water, "isYoffSetChange": True, "yOffSetValue": lg.rnd(-rng.uniform(0.01, 0.02))}}]})
    if theme == "Winter":
        icicles(P, rng, runs, clear)
    # Same mix as the level before: one more balloon (or ghost group) sets them apart.
    for _ in range(4):
        if _last.get(lv.mode) != P.count:
            break
        if theme in HAUNTED:
            ghosts(P, rng, runs, clear)
        else:
            scenery(P, rng, clear, "Balloon", 1, (40.0, 120.0), balloon(lg))
    _last[lv.mode] = dict(P.count)
    lv.props = dict(P.count)
    path = "Track/Props/Mode_%d/Level_%d" % (lv.mode, lv.index + 1)
    text = ('{"object": {"name": "Props", "comment": "animated props: generated by tools/levelgen/props.py", "children": [\n' +
            ",\n".join(json.dumps(k, separators=(",", ":")) for k in P.kids) + "\n]}}\n")
    _files[os.path.join(lg.RES, path + ".json")] = text
    lv.add(path, [0.0, 0.0, 0.0], [0.0, 0.0, 0.0], [1.0, 1.0, 1.0], "Props")


def icicles(P, rng, runs, clear):
    lg, lv = P.lg, P.lv
    want = 1 + rng.next() % 2
    for run in stretches(lv, runs, 90.0, 200.0):
        if want == 0:
            break
        t = min(run[3], key=lambda x: abs(x.s - (run[0] + 10.0)))
        at = min(run[3], key=lambda x: abs(x.s - (run[0] + 75.0)))
        side = -1.0 if rng.chance(0.5) else 1.0
        r = lg.flat_dir(at.heading + 90.0)
        p = lg.add(at.p, lg.mul(r, side * (lg.ROAD_WIDTH * 0.5 + 5.0)))
        if not clear.free(p, 6.0):
            continue
        clear.take(p, 6.0)
        ident = P.id("ice")
        P.add("Icicle", placed(lg, "Icicle", MODELS + "Icicle", [p[0], at.p[1] - 1.0, p[2]], at.heading, active=False, ident=ident))
        P.add("IceTrigger", trigger_object(lg, "IceTrigger", [lg.ROAD_WIDTH + 2.0, 6.0, 4.0], "activeNextTrack",
                                           {"nextTrack": {"ref": ident}}, lg.add(t.p, [0, 3.0, 0]), t.heading))
        want -= 1


def check_neighbours(levels):
    """No two neighbouring levels of a mode get the same mix of props."""
    for a, b in zip(levels, levels[1:]):
        if a.mode == b.mode and getattr(a, "props", None) == getattr(b, "props", None):
            raise ValueError("Mode_%d levels %d and %d have the same props: %s" % (a.mode, a.index + 1, b.index + 1, a.props))


def report_line(lv):
    z = getattr(lv, "props", {})
    return "props: " + (", ".join("%s %d" % (k, v) for k, v in sorted(z.items())) or "none")
