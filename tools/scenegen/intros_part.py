"""The start intros of the race scene and the car dressing they and the stunt zones use.

Imported by scenegen.py. Python 3 standard library only; the output is the same on every run.

    part()             the scene part "Levels/Intros": the intro director (CameraHandler) and the
                       ten intro objects "startAnimCam1" .. "startAnimCam10" with their
                       controllers, cameras, carrier, plane, display cars, ice debris and props
    files()            the car stunt clips (Anim/CarStunts/...), the intro clips
                       (Anim/Intros/...) and the intro materials
    car_dressing(car)  adds the stunt-clip player (carStunts + Animation) and folded wing parts to
                       a car model node of the Cars part

Coordinates as in the tracks: the car's start pose is (0, 31, 0) heading +z, the road surface at
30 m, 14 m wide; the start area's grandstands stand beside it.
"""
import json
import math
import os

# ---------------------------------------------------------------------------------------------
# Car stunt clips: the visible body (the car's "Chassis" child, which holds no colliders) turns
# through a whole flip, roll or spin about its middle; the physics body stays as it is.

STUNT_CENTRE = 0.75     # m above the car's origin: the body turns about this point
STUNT_LENGTH = 0.9      # s per clip at speed 1
STUNT_KEYS = 12
# name: (axis, turns, direction); axis 0 = pitch (flip), 1 = yaw (spin), 2 = roll (barrel roll)
STUNTS = {
    "FrontFlip": (0, 1, 1),
    "BackFlip": (0, 1, -1),
    "BarrelRollLeft": (2, 1, 1),
    "BarrelRollRight": (2, 1, -1),
    "FlatSpin": (1, 1, 1),
    "Corkscrew": (None, 1, 1),   # a roll and a half-spin together
}
STUNT_CLIPS = {name: "Anim/CarStunts/" + name for name in STUNTS}


def r3(v):
    return [round(x, 4) + 0.0 for x in v]


def rot(euler):
    """Rotation matrix as the engine builds it from Euler degrees (R = Ry * Rx * Rz)."""
    x, y, z = (math.radians(a) for a in euler)
    cx, sx, cy, sy, cz, sz = math.cos(x), math.sin(x), math.cos(y), math.sin(y), math.cos(z), math.sin(z)
    rx = [[1, 0, 0], [0, cx, -sx], [0, sx, cx]]
    ry = [[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]]
    rz = [[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]]

    def mm(a, b):
        return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
    return mm(ry, mm(rx, rz))


def apply(m, v):
    return [sum(m[i][k] * v[k] for k in range(3)) for i in range(3)]


def stunt_clip(axis, turns, sign):
    e_keys, p_keys = [], []
    for k in range(STUNT_KEYS + 1):
        u = k / STUNT_KEYS
        # Ease in and out, so the body leaves and meets the car's pose gently.
        a = 360.0 * turns * sign * (0.5 - 0.5 * math.cos(math.pi * u))
        if axis is None:
            euler = [0.0, a * 0.5, a]
        else:
            euler = [0.0, 0.0, 0.0]
            euler[axis] = a
        t = round(STUNT_LENGTH * u, 4)
        c = [0.0, STUNT_CENTRE, 0.0]
        turned = apply(rot(euler), c)
        e_keys.append({"t": t, "value": r3(euler)})
        p_keys.append({"t": t, "value": r3([c[i] - turned[i] for i in range(3)])})
    return {"type": "AnimationClip", "fields": {
        "wrapMode": "once", "length": STUNT_LENGTH,
        "curves": [{"path": "Chassis", "property": "euler", "keys": e_keys},
                   {"path": "Chassis", "property": "position", "keys": p_keys}]}}


def stunt_files():
    return {"resources/%s.json" % path: stunt_clip(*STUNTS[name]) for name, path in STUNT_CLIPS.items()}


# Folded wings on both sides of the body, shown by intro 7 while the car glides out of the plane.
WING_SPAN = 1.6


def car_dressing(car):
    """The car model node with its stunt player and wing parts added."""
    sg = _sg()
    mid = car["id"]
    wing_mat = "Materials/Intros/GliderWing"
    wings = sg.node("GliderWings", None, [
        sg.box("WingL", [-(0.9 + WING_SPAN / 2), 0.85, -0.2], [WING_SPAN, 0.05, 1.1], wing_mat),
        sg.box("WingR", [0.9 + WING_SPAN / 2, 0.85, -0.2], [WING_SPAN, 0.05, 1.1], wing_mat),
        sg.box("Fin", [0, 1.45, -1.6], [0.05, 0.6, 0.7], wing_mat),
    ], id=mid + "GliderWings", active=False)
    clips = list(STUNT_CLIPS.values())
    car.setdefault("components", []).extend([
        sg.comp("Animation", {"clips": clips, "playAutomatically": False}),
        sg.comp("carStunts", {"wings": {"ref": mid + "GliderWings"}}),
    ])
    car.setdefault("children", []).append(wings)
    return car


def _sg():
    import scenegen  # imported on use: scenegen imports this module
    return scenegen


def material_files():
    sg = _sg()
    return {"resources/Materials/Intros/GliderWing.json": sg.material([0.95, 0.95, 0.98, 1], 0.6)}


def files():
    out = {}
    out.update(stunt_files())
    out.update(material_files())
    out.update(intro_files())
    return out



# ---------------------------------------------------------------------------------------------
# The intros. Every intro object stands at the origin, so its children are placed in world
# coordinates round the start: the car's start pose (0, 31, 0) heading +z on a road at 30 m.

ROAD = 30.0
CAR = [0.0, 31.0, 0.0]
CAR_LOOK = [0.0, 31.6, 0.0]
MAT = "Materials/Intros/"
CLIPS = "Anim/Intros/"
INTRO_CAM_DEPTH = 0.5  # above the race camera, under the countdown's step cameras
CAR_COUNT = 17

INTRO_COLOURS = {
    "Hull": [0.82, 0.84, 0.88, 1], "HullDark": [0.25, 0.28, 0.33, 1], "Stripe": [0.95, 0.45, 0.08, 1],
    "Jet": [0.18, 0.32, 0.62, 1], "JetTrim": [0.95, 0.85, 0.2, 1], "Glass": [0.35, 0.55, 0.75, 1],
    "Tyre": [0.06, 0.06, 0.07, 1], "Deck": [0.45, 0.46, 0.5, 1], "Cab": [0.78, 0.12, 0.1, 1],
    "Truck": [0.2, 0.45, 0.75, 1], "Plank": [0.55, 0.38, 0.2, 1], "Ice": [0.7, 0.9, 1.0, 1],
    "IceDeep": [0.45, 0.75, 0.95, 1], "Banner": [0.95, 0.95, 0.95, 1], "Stand": [0.15, 0.15, 0.18, 1],
    "Spot": [1.0, 0.95, 0.75, 1], "Cone": [1.0, 0.45, 0.05, 1], "Rotor": [0.2, 0.2, 0.22, 1],
}
GLOW = {"Spot", "JetTrim", "Stripe"}


def look_euler(eye, target):
    d = [t - e for e, t in zip(eye, target)]
    yaw = math.degrees(math.atan2(d[0], d[2]))
    pitch = -math.degrees(math.atan2(d[1], math.hypot(d[0], d[2])))
    return [round(pitch, 2), round(yaw, 2), 0.0]


def lerp3(a, b, t):
    return [a[i] + (b[i] - a[i]) * t for i in range(3)]


def keys(times, values):
    return [{"t": round(t, 3), "value": v if isinstance(v, bool) else (r3(v) if isinstance(v, list) else round(v, 4))}
            for t, v in zip(times, values)]


def clip(length, curves, events=None, wrap="clampForever"):
    f = {"wrapMode": wrap, "length": length, "curves": curves}
    if events:
        f["events"] = [{"time": t, "function": fn} for t, fn in events]
    return {"type": "AnimationClip", "fields": f}


def camera_path(path, shots, length, step=0.25):
    """Position and look-at keys of a camera along shots: (t0, t1, eye0, eye1, look0, look1); a
    new shot cuts (two keys a hair apart)."""
    times, pos, rot = [], [], []
    for t0, t1, e0, e1, l0, l1 in shots:
        n = max(1, int(round((t1 - t0) / step)))
        for i in range(n + 1):
            u = i / n
            t = t0 + (t1 - t0) * u
            if times and t <= times[-1]:
                t = times[-1] + 0.001
            eye, look = lerp3(e0, e1, u), lerp3(l0, l1, u)
            times.append(t)
            pos.append(eye)
            rot.append(look_euler(eye, look))
    return [{"path": path, "property": "position", "keys": keys(times, pos)},
            {"path": path, "property": "euler", "keys": keys(times, rot)}]


def active_curve(path, changes):
    """`changes`: [(t, bool)], the first at 0."""
    return {"path": path, "property": "active", "keys": [{"t": t, "value": v} for t, v in changes]}


def cam(name, eye, look, id=None, active=True, extra=None):
    sg = _sg()
    comps = [sg.comp("Camera", {"fieldOfView": 50, "nearClip": 0.3, "farClip": 1500, "depth": INTRO_CAM_DEPTH,
                                "clearFlags": "skybox"})] + (extra or [])
    return sg.node(name, comps, id=id, active=active, position=r3(eye), euler=look_euler(eye, look))


def block(name, pos, size, colour, euler=None, collider=False, id=None, active=True):
    sg = _sg()
    n = sg.box(name, r3(pos), r3(size), MAT + colour, id=id, active=active, euler=euler)
    if collider:
        n["components"].append(sg.comp("BoxCollider", {"size": [1, 1, 1]}))
    return n


def wheel_pair(z, x, y, r=0.55, width=0.5):
    sg = _sg()
    return [sg.cylinder("Wheel%s%s" % ("L" if sx < 0 else "R", str(z).replace("-", "m").replace(".", "_")),
                        [sx * x, y, z], r, width, MAT + "Tyre", [0, 0, 90]) for sx in (-1, 1)]


def anim_node(name, clip_path, components=None, children=None, id=None, active=True, **t):
    sg = _sg()
    comps = [sg.comp("Animation", {"clip": clip_path, "clips": [clip_path], "playAutomatically": True})]
    return sg.node(name, comps + (components or []), children, id=id, active=active, **t)


# -- display cars: the visible parts of a car model, nothing that drives or collides ------------

DISPLAY_MESHES = "Meshes/DisplayCars/"
DISPLAY_PREFABS = "Prefabs/DisplayCars/"
_shared_meshes = {}  # resource path -> MeshAsset record, filled as the display cars are built
_display_prefabs = {}  # resource path -> prefab record of one car model's display copy


def _shared(mesh_filter, path):
    """A mesh given as explicit lists becomes a shared mesh resource: the three intros with
    display cars then name it instead of carrying the car's vertex lists three times."""
    mesh = mesh_filter.get("fields", {}).get("mesh", {})
    if "vertices" not in mesh:
        return mesh_filter
    _shared_meshes[path] = {"type": "MeshAsset", "fields": mesh}
    return {"type": "MeshFilter", "fields": {"sharedMesh": path}}


def _visual_copy(o, where):
    here = where + ("" if where.endswith("/") else "_") + o.get("name", "")
    keep = [_shared(c, here) if c["type"] == "MeshFilter" else c for c in o.get("components", [])
            if c["type"] in ("MeshFilter", "MeshRenderer")]
    out = {k: o[k] for k in ("name", "position", "euler", "scale") if k in o}
    if keep:
        out["components"] = keep
    kids = [_visual_copy(c, here) for c in o.get("children", []) if c.get("name") not in ("Skid",)]
    kids = [k for k in kids if k.get("components") or k.get("children")]
    if kids:
        out["children"] = kids
    return out


def display_car(model, id_, position, euler=(0, 0, 0), active=False):
    """An instance of the model's display prefab: the intros that show every car then read and
    build each model's parts once, not once per intro."""
    sg = _sg()
    prefab = DISPLAY_PREFABS + model
    if prefab not in _display_prefabs:
        path = os.path.join(sg.ASSETS, "resources", "Cars", model + ".json")
        with open(path) as f:
            root = json.load(f)["object"]
        kids = [_visual_copy(c, DISPLAY_MESHES + model + "/") for c in root.get("children", [])
                if c.get("name") in ("Chassis", "Wheels")]
        _display_prefabs[prefab] = {"object": sg.node("Display" + model, None, kids)}
    return sg.node("Display" + model, None, None, id=id_, active=active, position=r3(position), euler=list(euler),
                   prefab=prefab)


def display_cars(prefix, position, euler=(0, 0, 0)):
    """One display model per car model; the per-car list points at its car's model."""
    sg = _sg()
    models = sorted(set(sg.CAR_MODELS))
    nodes = [display_car(m.upper(), prefix + m, position, euler) for m in models]
    refs = [{"ref": prefix + sg.CAR_MODELS[c]} for c in range(CAR_COUNT)]
    return nodes, refs


def intro(n, controller, fields, children):
    sg = _sg()
    return sg.node("startAnimCam%d" % n, [sg.comp(controller, fields)], children, id="startAnimCam%d" % n, active=False)


# -- intro 1: fly-over, fade, a second shot -----------------------------------------------------

def intro1(out):
    shots = [(0, 6, [-60, 95, -90], [-16, 40, -20], [0, 34, 40], CAR_LOOK),
             (6.0, 11.6, [12, 33.2, 14], [-11, 33.0, 11], CAR_LOOK, CAR_LOOK)]
    out[CLIPS + "Intro1Camera"] = clip(11.6, camera_path("", shots, 11.6))
    cam1 = anim_node("IntroCam1", CLIPS + "Intro1Camera", [_sg().comp("Camera", {
        "fieldOfView": 55, "nearClip": 0.3, "farClip": 1500, "depth": INTRO_CAM_DEPTH, "clearFlags": "skybox"})],
        id="intro1Cam", position=[-60, 95, -90])
    return intro(1, "animCntrl1", {"startAnimCam": {"ref": "intro1Cam"}}, [cam1])


# -- intro 2: the start gate slams down in front of the car -------------------------------------

def intro2(out):
    # Low ahead of the car, but over the gate's beam once it is down.
    shots = [(0, 4.2, [5.5, 33.4, 14], [3.4, 32.7, 9.5], CAR_LOOK, CAR_LOOK)]
    out[CLIPS + "Intro2Camera"] = clip(4.2, camera_path("", shots, 4.2))
    out[CLIPS + "Intro2Gate"] = clip(4.2, [{"path": "", "property": "position", "keys": keys(
        [0, 1.6, 2.0, 2.15, 2.3], [[0, 48, 6], [0, 48, 6], [0, 30.6, 6], [0, 31.1, 6], [0, 30.6, 6]])}])
    gate = anim_node("StartGate", CLIPS + "Intro2Gate", None, [
        block("Beam", [0, 0.25, 0], [15, 0.5, 0.6], "Stripe"),
        block("PostL", [-7.3, 1.5, 0], [0.4, 3, 0.4], "HullDark"),
        block("PostR", [7.3, 1.5, 0], [0.4, 3, 0.4], "HullDark")], position=[0, 48, 6])
    cam2 = anim_node("IntroCam2", CLIPS + "Intro2Camera", [_sg().comp("Camera", {
        "fieldOfView": 48, "nearClip": 0.2, "farClip": 1500, "depth": INTRO_CAM_DEPTH, "clearFlags": "skybox"})],
        position=[5.5, 33.4, 14])
    return intro(2, "animCntrl2", {}, [cam2, gate])


# -- intro 3: off the truck, down the plank ---------------------------------------------------

def intro3(out):
    bed_y, bed_z, plank_end = ROAD + 1.6, 22.0, 6.0
    cars, refs = display_cars("i3", [0, 0, 0])
    # The display car backs off the bed (facing +z), rolls onto the plank at 6 s and down it.
    t = [0, 3.5, 5.2, 6.0, 7.8, 8.6]
    z = [bed_z + 2, bed_z + 2, bed_z - 1.5, bed_z - 3.2, plank_end, plank_end - 1.0]
    y = [bed_y, bed_y, bed_y, bed_y - 0.05, ROAD, ROAD]
    pitch = [0, 0, 0, -6, -6, 0]
    out[CLIPS + "Intro3Roll"] = clip(8.6, [
        {"path": "", "property": "position", "keys": keys(t, [[0, yy, zz] for yy, zz in zip(y, z)])},
        {"path": "", "property": "euler", "keys": keys(t, [[p, 0, 0] for p in pitch])}])
    rig = anim_node("DisplayRig", CLIPS + "Intro3Roll", None, cars, position=[0, bed_y, bed_z + 2])
    truck = _sg().node("Truck", None, [
        block("Bed", [0, bed_y - 0.3, bed_z + 3], [3.2, 0.6, 10], "Deck"),
        block("Box", [0, bed_y + 1.6, bed_z + 6.5], [3.4, 3.2, 3.0], "Truck"),
        block("Cab", [0, bed_y + 0.9, bed_z + 9.5], [3.0, 2.6, 2.6], "Cab"),
        block("Screen", [0, bed_y + 1.5, bed_z + 10.85], [2.6, 1.0, 0.1], "Glass"),
        block("Plank", [0, (bed_y + ROAD) / 2 - 0.1, (bed_z - 2 + plank_end) / 2], [2.4, 0.15, bed_z - 2 - plank_end + 1],
              "Plank", euler=[math.degrees(math.atan2(bed_y - ROAD, bed_z - 2 - plank_end)), 0, 0]),
    ] + wheel_pair(bed_z + 0.5, 1.5, ROAD + 0.55) + wheel_pair(bed_z + 8.5, 1.5, ROAD + 0.55))
    # From high behind the start: the truck framed by the gantry, the car coming down towards it.
    shots = [(0, 9.6, [5, 43, -16], [4, 36.5, -9], [0, 31.5, 20], [0, 31, 5])]
    out[CLIPS + "Intro3Camera"] = clip(9.6, camera_path("", shots, 9.6))
    cam3 = anim_node("IntroCam3", CLIPS + "Intro3Camera", [_sg().comp("Camera", {
        "fieldOfView": 50, "nearClip": 0.3, "farClip": 1500, "depth": INTRO_CAM_DEPTH, "clearFlags": "skybox"})],
        position=[5, 43, -16])
    return intro(3, "animCntrl3", {"raceCar": refs}, [cam3, truck, rig])


# -- intro 4: doughnuts, watched from above -------------------------------------------------

def intro4(out):
    view = cam("ViewCam", [-13, 44, -16], CAR_LOOK, id="intro4View",
               extra=[_sg().comp("SmoothFollow", {"lookOnly": True, "followPlayer": True})])
    return intro(4, "animCntrl4", {"viewCam": {"ref": "intro4View"}}, [view])


# -- intros 5 and 7: the plane lands ahead, the car backs out of its hold ---------------------------

PLANE_STOP_Z = 22.3  # where it stops: the car backs about 25 m out of the hold onto the start line
HOLD_Z = 3.0         # the car's spot in the hold, ahead of the plane's middle
TOUCH_DOWN, STOP, PLACE, RAMP_OPEN = 4.0, 6.0, 6.2, 7.0


def plane(name, relay, clip_path, hull, trim, id_prefix):
    kids = [block("Fuselage", [0, 2.6, 0], [4.6, 4.4, 20], hull),
            block("Belly", [0, 0.5, 0], [4.0, 0.4, 18], "HullDark"),
            block("Nose", [0, 2.4, 11], [3.6, 3.6, 2.4], hull),
            block("Cockpit", [0, 3.9, 11.6], [2.8, 0.9, 1.4], "Glass"),
            block("WingL", [-9.5, 3.6, 1], [15, 0.4, 4.2], hull),
            block("WingR", [9.5, 3.6, 1], [15, 0.4, 4.2], hull),
            block("StripeL", [-9.5, 3.82, 1], [15, 0.05, 1.0], trim),
            block("StripeR", [9.5, 3.82, 1], [15, 0.05, 1.0], trim),
            block("EngineL", [-6, 2.8, 2], [1.4, 1.4, 3.4], "HullDark"),
            block("EngineR", [6, 2.8, 2], [1.4, 1.4, 3.4], "HullDark"),
            block("Fin", [0, 6.6, -8.6], [0.4, 4.4, 3.2], trim),
            block("TailL", [-3.2, 5.0, -8.8], [5, 0.3, 2.2], hull),
            block("TailR", [3.2, 5.0, -8.8], [5, 0.3, 2.2], hull),
            # The rear ramp lies on the road from the hold's floor.
            block("Ramp", [0, 0.35, -12.2], [3.6, 0.15, 5.0], "Deck", euler=[8, 0, 0])]
    kids += wheel_pair(6, 1.2, 0.55, 0.5) + wheel_pair(-3, 2.0, 0.55, 0.55)
    for i, car in enumerate(_sg().CAR_MODELS):
        kids.append(_sg().node("CarSpot%d" % i, None, None, id="%sSpot%d" % (id_prefix, i), position=[0, 1.0, HOLD_Z]))
    return anim_node(name, clip_path, [_sg().comp(relay)], kids, id=id_prefix + "Plane",
                     position=[0, ROAD + 40, -200])


def plane_clip(take_off_end, far_end):
    t = [0, TOUCH_DOWN, STOP, STOP + 3.0, take_off_end, far_end]
    z0 = PLANE_STOP_Z
    pos = [[0, ROAD + 48, -220], [0, ROAD, z0 - 14], [0, ROAD, z0], [0, ROAD, z0], [0, ROAD + 6, z0 + 150],
           [0, ROAD + 60, z0 + 600]]
    rot = [[4, 0, 0], [0, 0, 0], [0, 0, 0], [0, 0, 0], [-7, 0, 0], [-12, 0, 0]]
    return clip(far_end, [{"path": "", "property": "position", "keys": keys(t, pos)},
                          {"path": "", "property": "euler", "keys": keys(t, rot)}],
                [(PLACE, "placePlayerInPlane"), (RAMP_OPEN, "allowPlayerReverse")])


def intro5(out):
    out[CLIPS + "Intro5Plane"] = plane_clip(12.0, 16.0)
    p = plane("CargoPlane", "H_animCam5", CLIPS + "Intro5Plane", "Hull", "Stripe", "i5")
    # High on the left behind the start, over the flags and the light post: the car on the line and
    # the plane that lands beyond it.
    view = cam("AnimCam", [-12, 41, -10], [0, 31.5, 8], id="intro5Cam")
    spots = [{"ref": "i5Spot%d" % c} for c in range(CAR_COUNT)]
    return intro(5, "animCntrl5", {"animCam": {"ref": "intro5Cam"}, "raceCar": spots, "myAnim": {"ref": "i5Plane"}},
                 [view, p])


# Intro 7 drops the car: the plane flies in low over the start and lets it go from the hold.
DROP = 5.0          # s: the hold is over the start line and the car is let go (allowPlayerReverse)
DROP_HEIGHT = 14.0  # m: the plane's origin above the road at the drop
DECOY_DROP = DROP - 1.2
PAD_TOP = 1.45      # m above the road: the car's body enters the pad as its wheels meet the road


def drop_plane_path():
    """(t, position, pitch) keys of the plane of intro 7; the hold passes over the start at DROP."""
    return [(0.0, [0, ROAD + 60, -260], 5), (DROP - 1.5, [0, ROAD + DROP_HEIGHT + 1.5, -HOLD_Z - 45], 2),
            (DROP, [0, ROAD + DROP_HEIGHT, -HOLD_Z], 0), (DROP + 2.0, [0, ROAD + DROP_HEIGHT + 3, 60 - HOLD_Z], -6),
            (DROP + 6.0, [0, ROAD + 55, 300], -12), (DROP + 12.0, [0, ROAD + 150, 760], -12)]


def path_at(path, t):
    for (t0, p0, a0), (t1, p1, a1) in zip(path, path[1:]):
        if t <= t1:
            u = (t - t0) / (t1 - t0)
            return lerp3(p0, p1, u)
    return path[-1][1]


def intro7(out):
    path = drop_plane_path()
    times = [k[0] for k in path]
    out[CLIPS + "Intro7Plane"] = clip(times[-1], [
        {"path": "", "property": "position", "keys": keys(times, [k[1] for k in path])},
        {"path": "", "property": "euler", "keys": keys(times, [[k[2], 0, 0] for k in path])}],
        [(0.05, "placePlayerInPlane"), (DROP, "allowPlayerReverse")])
    p = plane("StuntPlane", "H_animCam7", CLIPS + "Intro7Plane", "Jet", "JetTrim", "i7")
    p["position"] = r3(path[0][1])
    # A decoy car goes first, off the side of the road and down past it.
    at = path_at(path, DECOY_DROP)
    t = [0, DECOY_DROP, DECOY_DROP + 1.0, DECOY_DROP + 2.0, DECOY_DROP + 3.5]
    fall = [[at[0], at[1], at[2] + HOLD_Z], [at[0], at[1], at[2] + HOLD_Z], [4.5, at[1] - 5, at[2] + 4],
            [10, at[1] - 20, at[2] + 6], [16, at[1] - 60, at[2] + 9]]
    out[CLIPS + "Intro7Decoy"] = clip(t[-1], [
        {"path": "", "property": "position", "keys": keys(t, fall)},
        {"path": "", "property": "euler", "keys": keys(t, [[0, 0, 0], [0, 0, 0], [40, 30, 60], [120, 70, 150],
                                                         [260, 120, 320]])},
        active_curve("Car", [(0, False), (DECOY_DROP, True)])])
    decoy = anim_node("Decoy", CLIPS + "Intro7Decoy", None, [
        _sg().node("Car", None, [display_car("S3", None, [0, -0.9, 0], active=True)], active=False)],
        id="i7Decoy", position=r3(fall[0]))
    # Three cameras in turn: the plane coming in, seen from beside the start; a camera that keeps
    # the falling car in view; the car on the start from ahead once it has landed.
    follow = DROP + 0.2
    eye = [4.5, ROAD + 1.4, 6.5]  # on the road between the gantry's legs, under the plane's path
    ts = [k * 0.25 for k in range(int(follow / 0.25) + 1)]
    looks = [look_euler(eye, path_at(path, tt)) for tt in ts]
    out[CLIPS + "Intro7Cameras"] = clip(follow + 3.5, [
        {"path": "AnimCam", "property": "euler", "keys": keys(ts, looks)},
        active_curve("AnimCam", [(0, True), (follow, False)]),
        active_curve("LookAtCam", [(0, False), (follow, True), (follow + 3.5, False)]),
        active_curve("Cam3", [(0, False), (follow + 3.5, True)])])
    out[CLIPS + "Intro7Shots"] = {"type": "AnimatorController", "fields": {
        "states": [{"name": "Shots", "clip": CLIPS + "Intro7Cameras", "loop": False}], "defaultState": "Shots"}}
    sg = _sg()
    cams = sg.node("Cameras", [sg.comp("Animator", {"controller": CLIPS + "Intro7Shots"})], [
        cam("AnimCam", eye, path[0][1], id="intro7Cam"),
        cam("LookAtCam", [6.5, ROAD + 2.0, 9], [0, ROAD + 8, 0], id="intro7Look", active=False),
        cam("Cam3", [2.6, ROAD + 1.6, 7.0], [0, ROAD + 1.0, 0], id="intro7Cam3", active=False,
            extra=[sg.comp("SmoothFollow", {"lookOnly": True, "followPlayer": True})])], id="i7Cameras")
    pad = sg.node("LandingPad", [
        sg.comp("BoxCollider", {"size": [8, PAD_TOP, 8], "center": [0, PAD_TOP / 2, 0], "isTrigger": True}),
        sg.comp("LandPlayer", {"myStartAnim": {"ref": "i7Cameras"}, "cam2": {"ref": "intro7Look"},
                               "cam3": {"ref": "intro7Cam3"}, "otherFallingCar": {"ref": "i7Decoy"}})],
        id="i7Pad", position=[0, ROAD, 0])
    spots = [{"ref": "i7Spot%d" % c} for c in range(CAR_COUNT)]
    return intro(7, "animCntrl7", {"animCam": {"ref": "intro7Cam"}, "raceCar": spots, "myAnim": {"ref": "i7Plane"},
                                   "myLookAtCam": {"ref": "intro7Look"}, "cam3": {"ref": "intro7Cam3"},
                                   "landingPad": {"ref": "i7Pad"}}, [cams, p, decoy, pad])


# -- intro 6: the car carrier ------------------------------------------------------------------

DECK_TOP = 1.3
APPROACH = 120.0  # m of the start straight the carrier drives before it stops


def intro6(out):
    stop_z = -10.0  # the carrier's origin when it stops: the rear ramp ends 3 m short of the start
    kids = [block("Deck", [0, DECK_TOP - 0.2, -3], [3.4, 0.4, 12], "Deck", collider=True),
            block("RailL", [-1.6, DECK_TOP + 0.2, -3], [0.15, 0.4, 12], "Stripe"),
            block("RailR", [1.6, DECK_TOP + 0.2, -3], [0.15, 0.4, 12], "Stripe"),
            block("Chassis", [0, 0.75, -5], [2.6, 0.5, 17], "HullDark"),
            block("Cab", [0, 2.0, -12], [3.0, 2.6, 2.8], "Cab"),
            block("Screen", [0, 2.6, -13.45], [2.6, 1.0, 0.1], "Glass"),
            block("Ramp", [0, DECK_TOP * 0.5 - 0.05, 5.0], [3.2, 0.15, 4.2], "Plank", collider=True,
                  euler=[math.degrees(math.atan2(DECK_TOP, 4.0)), 0, 0]),
            _sg().node("InCarrier", None, [_sg().node("CarSpot%d" % i, None, None, id="i6Spot%d" % i,
                                                     position=[0, 1.0, 0]) for i in range(CAR_COUNT)],
                       id="i6InCarrier", position=[0, DECK_TOP, -2])]
    kids += wheel_pair(-12, 1.4, 0.55) + wheel_pair(-7, 1.4, 0.55) + wheel_pair(1, 1.4, 0.55)
    # It comes up the start straight from ahead, cab first, over the start line, and stops with its
    # ramp towards the track; the car drives down it the way the race goes.
    t = [0, 6.5, 7.0]
    out[CLIPS + "Intro6Carrier"] = clip(7.0, [{"path": "", "property": "position", "keys": keys(
        t, [[0, ROAD, stop_z + APPROACH], [0, ROAD, stop_z + 4], [0, ROAD, stop_z]])}],
        [(0.0, "fadeOutDirectCam"), (0.05, "placeInCarrier"), (0.3, "fadeInCam"), (7.5, "allowPlayerMove")])
    # The event after the clip's end needs the clip to run on: a longer, held last key.
    out[CLIPS + "Intro6Carrier"]["fields"]["length"] = 7.6
    carrier = anim_node("Carrier", CLIPS + "Intro6Carrier", [
        _sg().comp("H_animCam6"),
        _sg().comp("AudioSource", {"clip": "Sounds/Intros/Intro5EngineDrive", "loop": True, "volume": 0.5})],
        kids, id="i6Carrier", position=[0, ROAD, stop_z + APPROACH])
    # From behind the start, looking up the straight the carrier comes down.
    view = cam("AnimCam", [-6.5, 34.5, -29], [0, 31.2, 12], id="intro6Cam")
    look = cam("LookAtCam", [9, 33, 34], CAR_LOOK, id="intro6Look", active=False)
    return intro(6, "animCntrl6", {"animCam": {"ref": "intro6Cam"}, "lookAtCam": {"ref": "intro6Look"},
                                   "inCarrier": {"ref": "i6InCarrier"},
                                   "raceCar": [{"ref": "i6Spot%d" % c} for c in range(CAR_COUNT)],
                                   "myAnim": {"ref": "i6Carrier"}}, [view, look, carrier])


# -- intro 8: the ice block ------------------------------------------------------------------

ICE_HANG = 55.0  # m above the road the block hangs before it falls: high, but big enough to read


def intro8(out):
    cars, refs = display_cars("i8", [0, -1.3, 0])
    t = [0, 7.0, 9.0, 9.02]
    out[CLIPS + "Intro8Drop"] = clip(12.5, [
        {"path": "", "property": "position", "keys": keys(t, [[0, ROAD + ICE_HANG, 0], [0, ROAD + ICE_HANG, 0], [0, ROAD + 1.3, 0],
                                                             [0, ROAD + 1.3, 0]])},
        {"path": "", "property": "euler", "keys": keys(t, [[0, 0, 0], [0, 30, 0], [0, 0, 0], [0, 0, 0]])},
        active_curve("IceBlock", [(0, True), (9.0, False)]),
        active_curve("Burst", [(0, False), (9.0, True)])])
    chunks = []
    for k in range(14):
        a = k * 2.0 * math.pi / 14
        d = 2.5 + (k % 3) * 1.6
        chunks.append(block("Chunk%d" % k, [math.sin(a) * d, -0.9 + (k % 2) * 0.3, math.cos(a) * d],
                            [0.9 + (k % 3) * 0.3, 0.5 + (k % 2) * 0.4, 0.8], "Ice" if k % 2 else "IceDeep",
                            euler=[k * 23 % 60, k * 41 % 360, k * 17 % 45]))
    drop = anim_node("IceDrop", CLIPS + "Intro8Drop", None, [
        _sg().node("IceBlock", None, [block("Ice", [0, 0, 0], [3.4, 2.8, 6.0], "Ice")]),
        # Inside the block, and left standing in its debris when it bursts.
        _sg().node("Cars", None, cars),
        _sg().node("Burst", None, chunks, active=False)], position=[0, ROAD + ICE_HANG, 0])
    spread = _sg().node("SpreadIce", None, [
        block("Shard%d" % k, [(-1) ** k * (3.0 + (k % 4)), ROAD + 0.25, -6 + k * 1.6], [0.8, 0.4, 0.7], "Ice",
              euler=[0, k * 37 % 360, 0]) for k in range(10)], id="i8Spread", active=False)
    # From just behind the gantry, beside the start: up at the hanging block, down with it as it
    # falls, then in on the debris and the car.
    hang = [0, ROAD + ICE_HANG, 0]
    shots = [(0, 7.0, [5, 32.4, 7], [4.8, 32.4, 6.8], hang, hang),
             (7.0, 9.0, [4.8, 32.4, 6.8], [4.7, 32.4, 6.7], hang, [0, 32, 0]),
             (9.0, 12.5, [4.7, 32.4, 6.7], [3.8, 33.4, 6.6], [0, 31.5, 0], CAR_LOOK)]
    out[CLIPS + "Intro8Camera"] = clip(12.5, camera_path("", shots, 12.5))
    view = anim_node("IntroCam8", CLIPS + "Intro8Camera", [_sg().comp("Camera", {
        "fieldOfView": 55, "nearClip": 0.3, "farClip": 1500, "depth": INTRO_CAM_DEPTH, "clearFlags": "skybox"})],
        position=[5, 32.4, 7])
    return intro(8, "animCntrl8", {"raceCar": refs, "spreadIce": {"ref": "i8Spread"}}, [view, drop, spread])


# -- intro 9: the crane shot ------------------------------------------------------------------

def intro9(out):
    # Down from high ahead to behind the car, then after it as it rolls off (t=12 to 17); the
    # camera keeps looking at the car all the way.
    shots = [(0, 12.0, [36, 62, 70], [-6.5, 34, -12], CAR_LOOK, CAR_LOOK),
             (12.0, 17.2, [-6.5, 34, -12], [-4, 33.5, 22], CAR_LOOK, CAR_LOOK)]
    out[CLIPS + "Intro9Camera"] = clip(17.2, camera_path("", shots, 17.2, step=0.5)[:1])
    cam9 = anim_node("IntroCam9", CLIPS + "Intro9Camera", [_sg().comp("Camera", {
        "fieldOfView": 50, "nearClip": 0.3, "farClip": 1500, "depth": INTRO_CAM_DEPTH, "clearFlags": "skybox"}),
        _sg().comp("SmoothFollow", {"lookOnly": True, "followPlayer": True})],
        id="intro9Cam", position=[36, 62, 70], euler=look_euler([36, 62, 70], CAR_LOOK))
    return intro(9, "animCntrl9", {"startAnimCam": {"ref": "intro9Cam"}}, [cam9])


# -- intro 10: the helicopter lowers the display car onto the line ---------------------------------

def intro10(out):
    cars, refs = display_cars("i10", [0, -5.5, 0])
    t = [0, 8.0, 14.0, 17.5, 19.0, 20.4]
    heli = [[80, ROAD + 45, 120], [20, ROAD + 30, 30], [0, ROAD + 14, 0], [0, ROAD + 6.5, 0], [0, ROAD + 6.5, 0],
            [0, ROAD + 6.5, 0]]
    rotor = [[0, i * 900.0, 0] for i in range(6)]
    out[CLIPS + "Intro10Heli"] = clip(20.5, [
        {"path": "", "property": "position", "keys": keys(t, heli)},
        {"path": "", "property": "euler", "keys": keys(t, [[8, 200, 0], [6, 200, 0], [0, 180, 0], [0, 180, 0],
                                                           [0, 180, 0], [0, 180, 0]])},
        {"path": "Rotor", "property": "euler", "keys": keys(t, rotor)},
        active_curve("Cars", [(0, True), (20.3, False)])])
    heli_node = anim_node("Helicopter", CLIPS + "Intro10Heli", None, [
        block("Body", [0, 0, 0], [2.6, 2.4, 5.0], "Jet"),
        block("Canopy", [0, 0.2, -2.7], [2.2, 1.8, 1.2], "Glass"),
        block("Boom", [0, 0.4, 5.5], [0.6, 0.6, 6.0], "Jet"),
        block("TailFin", [0, 1.4, 8.3], [0.2, 2.0, 1.0], "JetTrim"),
        block("SkidL", [-1.1, -1.5, 0], [0.15, 0.15, 4.4], "HullDark"),
        block("SkidR", [1.1, -1.5, 0], [0.15, 0.15, 4.4], "HullDark"),
        _sg().node("Rotor", None, [block("BladeA", [0, 0, 0], [13, 0.08, 0.5], "Rotor"),
                                   block("BladeB", [0, 0, 0], [0.5, 0.08, 13], "Rotor")], position=[0, 1.5, 0]),
        block("Sling", [0, -3.0, 0], [0.08, 3.6, 0.08], "HullDark"),
        _sg().node("Cars", None, cars)], position=heli[0])
    props = _sg().node("StartPointProps", None, [
        block("ConeL%d" % k, [-6.2, ROAD + 0.4, 4 + k * 4], [0.5, 0.8, 0.5], "Cone") for k in range(4)] + [
        block("ConeR%d" % k, [6.2, ROAD + 0.4, 4 + k * 4], [0.5, 0.8, 0.5], "Cone") for k in range(4)],
        id="i10Props", active=False)
    orbit = []
    # From behind the start, where the helicopter is seen coming in, round to the left side,
    # closing in as the car comes down.
    for k in range(21):
        a = math.radians(170 + k * 6)
        radius = 30 - k * 0.6
        orbit.append([math.sin(a) * radius, ROAD + 12 + 3 * math.sin(k / 20 * math.pi) - 4 * k / 20, math.cos(a) * radius])
    times = [k * 1.0 for k in range(21)]
    looks = [look_euler(e, [0, ROAD + 5 + (1 - k / 20) * 12, 0]) for k, e in enumerate(orbit)]
    out[CLIPS + "Intro10Camera"] = clip(21.0, [{"path": "", "property": "position", "keys": keys(times, orbit)},
                                               {"path": "", "property": "euler", "keys": keys(times, looks)}])
    cam10 = anim_node("IntroCam10", CLIPS + "Intro10Camera", [_sg().comp("Camera", {
        "fieldOfView": 55, "nearClip": 0.3, "farClip": 1500, "depth": INTRO_CAM_DEPTH, "clearFlags": "skybox"})],
        position=orbit[0])
    return intro(10, "animCntrl10", {"raceCar": refs, "startPointProps": {"ref": "i10Props"}}, [cam10, heli_node, props])


def intro_objects(out):
    return [intro1(out), intro2(out), intro3(out), intro4(out), intro5(out), intro6(out), intro7(out), intro8(out),
            intro9(out), intro10(out)]


def part():
    clips = {}
    intros = intro_objects(clips)
    director = _sg().node("CameraHandler", [_sg().comp("CameraHandler", {
        "startAnimCam": [{"ref": "startAnimCam%d" % n} for n in range(1, 11)]})])
    return {"comment": "Generated by tools/scenegen/intros_part.py; edit the generator, not this file.",
            "objects": [director] + intros}


def intro_files():
    clips = {}
    intro_objects(clips)
    out = {"resources/%s.json" % path: c for path, c in clips.items()}
    out.update({"resources/%s.json" % path: m for path, m in _shared_meshes.items()})
    out.update({"resources/%s.json" % path: p for path, p in _display_prefabs.items()})
    sg = _sg()
    for name, colour in INTRO_COLOURS.items():
        out["resources/%s%s.json" % (MAT, name)] = sg.material(
            colour, 0.5, [x * 0.6 for x in colour[:3]] + [1] if name in GLOW else None)
    return out
