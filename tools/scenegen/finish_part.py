#!/usr/bin/env python3
"""The race scene's finish part "Levels/Finish": the victory cut-scene stage and the respawn tracker.

scenegen.py includes part() in the scene. The stage stands far off every track (the screen fades
out before it shows, and the race camera's far plane never reaches it): a podium with a backdrop,
and, all switched off until a finish shows them, the two cheering characters, the celebration
effects, a display copy of each of the 17 cars (plain shapes in the model's proportions and the
car's body colour, no physics) and three stage cameras. The holder `cutSceneSet` on the stage root
hands these to the finish line of the level, which cannot name scene objects itself.

files() returns the clips and materials the stage uses; scenegen.py writes (and --check compares)
them with the rest of the scene.
"""
import json
import math
import os
import sys


# Off every track: the level sets span x -2000..2100 and z -450..5400, and the race camera sees
# 1200 m, so nothing of the stage is ever drawn during a race.
STAGE = [-4600.0, 0.0, -1800.0]
FLOOR = 0.3  # podium top, stage space
# What the stage cameras look at (stage space): between the character and the car.
FOCUS = [-0.6, 1.1, 0.2]

CLIPS = "Anim/Finish/"
VICTORY_CLIP = CLIPS + "VictoryIdle"
GIRL_IDLE_CLIP = CLIPS + "GirlIdle"
DRIVER_CLIP = CLIPS + "DriverCheer"

MAT = "Materials/Finish/"
MATERIALS = {
    "Skin": ([0.86, 0.66, 0.52, 1], 0.25, None),
    "Hair": ([0.28, 0.16, 0.08, 1], 0.35, None),
    "Dress": ([0.95, 0.30, 0.55, 1], 0.45, None),
    "Boots": ([0.95, 0.95, 0.97, 1], 0.6, None),
    "Suit": ([0.12, 0.36, 0.90, 1], 0.5, None),
    "SuitStripe": ([1.0, 0.80, 0.10, 1], 0.5, None),
    "Cap": ([0.10, 0.10, 0.12, 1], 0.4, None),
    "Podium": ([0.16, 0.17, 0.22, 1], 0.7, None),
    "PodiumEdge": ([1.0, 0.55, 0.10, 1], 0.5, [0.5, 0.27, 0.05, 1]),
    "Backdrop": ([0.07, 0.08, 0.13, 1], 0.3, None),
    "Check": ([0.95, 0.95, 0.95, 1], 0.3, None),
    "Floor": ([0.20, 0.22, 0.26, 1], 0.2, None),
    "Spark": ([1.0, 1.0, 1.0, 0.9], 0.0, [0.8, 0.8, 0.8, 1]),
}

# The car catalogue as far as the display copies need it: the body material a car wears over
# its model's own (-1: the model's own), and the engine part it carries (-1: none).
CAR_BODY = [0, -1, 0, -1, -1, 1, -1, -1, 2, -1, 3, -1, 1, 4, -1, 2, -1]
CAR_ENGINE = [-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, 0, -1, -1, 1, -1, -1, -1]

# Display copies stand side by side on the podium's back half; only the player's shows.
CAR_SPOT = [1.3, FLOOR, -1.2]
CAR_YAW = -28.0
CHAR_SPOT = [-1.7, FLOOR, 0.9]
CHAR_YAW = 12.0


def sg():
    # Imported on use: scenegen imports this module while it loads.
    import scenegen
    return scenegen


def r3(v):
    return [round(x, 3) for x in v]


def mesh_node(name, mesh, mat, position, euler=None, scale=None, active=True):
    t = {"position": r3(position)}
    if euler:
        t["euler"] = r3(euler)
    if scale:
        t["scale"] = r3(scale)
    return sg().node(name, [sg().comp("MeshFilter", {"mesh": mesh}),
                            sg().comp("MeshRenderer", {"materials": [mat]})], active=active, **t)


def cube(name, lo, hi, mat, euler=None):
    """A box spanning lo..hi (each x, y, z)."""
    centre = [(a + b) / 2 for a, b in zip(lo, hi)]
    size = [abs(b - a) for a, b in zip(lo, hi)]
    return mesh_node(name, {"primitive": "box"}, mat, centre, euler, size)


def ball(name, position, radius, mat, scale=None):
    return mesh_node(name, {"primitive": "sphere", "radius": radius, "segments": 16, "rings": 10}, mat, position,
                     scale=scale)


def rod(name, position, radius, length, mat, euler=None, segments=14):
    return mesh_node(name, {"primitive": "cylinder", "radius": radius, "height": length, "segments": segments}, mat,
                     position, euler)


def look_euler(eye, target):
    d = [t - e for e, t in zip(eye, target)]
    yaw = math.degrees(math.atan2(d[0], d[2]))
    pitch = -math.degrees(math.atan2(d[1], math.hypot(d[0], d[2])))
    return [round(pitch, 2), round(yaw, 2), 0.0]


# ---------------------------------------------------------------------------------------------
# Characters. Both face the cameras (+z); the arms hang from shoulder pivots, so a clip turns a
# pivot about z to raise an arm (right arm positive, left arm negative).


def arm(name, x, y, length, sleeve, hand, extra=None):
    kids = [cube("Sleeve", [-0.05, -length, -0.05], [0.05, 0, 0.05], sleeve),
            ball("Hand", [0, -length - 0.05, 0], 0.055, hand)] + (extra or [])
    return sg().node(name, None, kids, position=r3([x, y, 0]))


def girl():
    skin, dress = MAT + "Skin", MAT + "Dress"
    flag = sg().node("Flag", None, [
        rod("Pole", [0, 0.25, 0], 0.012, 0.7, MAT + "Cap"),
        cube("Cloth0", [0.0, 0.42, -0.005], [0.14, 0.56, 0.005], MAT + "Check"),
        cube("Cloth1", [0.14, 0.42, -0.005], [0.28, 0.56, 0.005], MAT + "Cap"),
        cube("Cloth2", [0.0, 0.28, -0.005], [0.14, 0.42, 0.005], MAT + "Cap"),
        cube("Cloth3", [0.14, 0.28, -0.005], [0.28, 0.42, 0.005], MAT + "Check"),
    ], position=[0, -0.58, 0.03])
    body = sg().node("Body", None, [
        mesh_node("Skirt", {"primitive": "cylinder", "radius": 0.2, "height": 0.28, "segments": 16}, dress,
                  [0, 0.02, 0], scale=[1.1, 1, 0.8]),
        cube("Torso", [-0.16, 0.12, -0.09], [0.16, 0.56, 0.09], dress),
        rod("Neck", [0, 0.6, 0], 0.045, 0.1, skin),
        ball("Head", [0, 0.74, 0], 0.13, skin, scale=[1, 1.1, 1]),
        ball("Hair", [0, 0.78, -0.03], 0.14, MAT + "Hair", scale=[1.05, 1.05, 1]),
        cube("Ponytail", [-0.05, 0.5, -0.18], [0.05, 0.78, -0.1], MAT + "Hair"),
        arm("ArmL", -0.2, 0.52, 0.5, skin, skin),
        arm("ArmR", 0.2, 0.52, 0.5, skin, skin, [flag]),
    ], position=[0, 0.95, 0])
    legs = [cube("Leg" + s, [x - 0.055, 0.1, -0.055], [x + 0.055, 0.95, 0.055], skin) for s, x in (("L", -0.09), ("R", 0.09))]
    boots = [cube("Boot" + s, [x - 0.065, 0, -0.07], [x + 0.065, 0.22, 0.1], MAT + "Boots") for s, x in (("L", -0.09), ("R", 0.09))]
    anim = sg().comp("Animation", {"clip": GIRL_IDLE_CLIP, "clips": [GIRL_IDLE_CLIP, VICTORY_CLIP],
                                   "playAutomatically": True})
    return sg().node("WinGirl", [anim], [body] + legs + boots, id="finWinChar1", active=False,
                     position=r3(CHAR_SPOT), euler=[0, CHAR_YAW, 0])


def driver():
    suit, skin = MAT + "Suit", MAT + "Skin"
    helmet = sg().node("Helmet", None, [
        ball("Shell", [0, 0, 0], 0.15, "Materials/Cars/Helmet"),
        cube("Visor", [-0.1, -0.03, 0.1], [0.1, 0.04, 0.15], "Materials/Cars/Glass"),
    ], position=[0, -0.62, 0.12])
    body = sg().node("Body", None, [
        cube("Torso", [-0.2, 0.0, -0.12], [0.2, 0.62, 0.12], suit),
        cube("Stripe", [-0.205, 0.3, -0.125], [0.205, 0.36, 0.125], MAT + "SuitStripe"),
        rod("Neck", [0, 0.66, 0], 0.05, 0.1, skin),
        ball("Head", [0, 0.82, 0], 0.14, skin, scale=[1, 1.08, 1]),
        cube("Cap", [-0.15, 0.88, -0.15], [0.15, 0.98, 0.15], MAT + "Cap"),
        cube("Peak", [-0.12, 0.88, 0.12], [0.12, 0.9, 0.26], MAT + "Cap"),
        arm("ArmL", -0.25, 0.58, 0.55, suit, skin, [helmet]),
        arm("ArmR", 0.25, 0.58, 0.55, suit, skin),
    ], position=[0, 0.92, 0])
    legs = [cube("Leg" + s, [x - 0.075, 0.08, -0.075], [x + 0.075, 0.94, 0.075], suit) for s, x in (("L", -0.1), ("R", 0.1))]
    shoes = [cube("Shoe" + s, [x - 0.08, 0, -0.08], [x + 0.08, 0.1, 0.14], MAT + "Cap") for s, x in (("L", -0.1), ("R", 0.1))]
    anim = sg().comp("Animation", {"clip": DRIVER_CLIP, "clips": [DRIVER_CLIP], "playAutomatically": True})
    return sg().node("WinDriver", [anim], [body] + legs + shoes, id="finWinChar2", active=False,
                     position=r3(CHAR_SPOT), euler=[0, CHAR_YAW, 0])


def clip(length, curves, wrap="loop"):
    return {"type": "AnimationClip", "fields": {"wrapMode": wrap, "length": length, "curves": curves}}


def keys(times, values):
    return [{"t": t, "value": v} for t, v in zip(times, values)]


def clip_files():
    t4 = [0, 0.5, 1.0, 1.5, 2.0]
    girl_idle = clip(2.0, [
        {"path": "Body", "property": "euler", "keys": keys(t4, [[0, 0, 0], [0, 0, 2.5], [0, 0, 0], [0, 0, -2.5], [0, 0, 0]])},
        {"path": "Body/ArmL", "property": "euler", "keys": keys(t4, [[0, 0, -10], [0, 0, -14], [0, 0, -10], [0, 0, -7], [0, 0, -10]])},
        {"path": "Body/ArmR", "property": "euler", "keys": keys(t4, [[0, 0, 10], [0, 0, 7], [0, 0, 10], [0, 0, 14], [0, 0, 10]])},
    ])
    t3 = [0, 0.25, 0.5, 0.75, 1.0]
    victory = clip(1.0, [
        {"path": "Body", "property": "position.y", "keys": keys(t3, [0.95, 1.0, 0.95, 1.0, 0.95])},
        {"path": "Body/ArmL", "property": "euler", "keys": keys(t3, [[0, 0, -150], [0, 0, -165], [0, 0, -150], [0, 0, -165], [0, 0, -150]])},
        {"path": "Body/ArmR", "property": "euler", "keys": keys(t3, [[0, 0, 140], [0, 0, 175], [0, 0, 140], [0, 0, 175], [0, 0, 140]])},
    ])
    t2 = [0, 0.3, 0.6, 0.9, 1.2]
    cheer = clip(1.2, [
        {"path": "Body", "property": "position.y", "keys": keys(t2, [0.92, 0.96, 0.92, 0.96, 0.92])},
        {"path": "Body/ArmR", "property": "euler", "keys": keys(t2, [[0, 0, 120], [0, 0, 172], [0, 0, 120], [0, 0, 172], [0, 0, 120]])},
        {"path": "Body/ArmL", "property": "euler", "keys": keys(t2, [[-30, 0, -20], [-35, 0, -24], [-30, 0, -20], [-35, 0, -24], [-30, 0, -20]])},
    ])
    return {
        "resources/" + GIRL_IDLE_CLIP + ".json": girl_idle,
        "resources/" + VICTORY_CLIP + ".json": victory,
        "resources/" + DRIVER_CLIP + ".json": cheer,
    }


def material_files():
    return {"resources/" + MAT + name + ".json": sg().material(color, gloss, emission)
            for name, (color, gloss, emission) in sorted(MATERIALS.items())}


def files():
    out = clip_files()
    out.update(material_files())
    return out


# ---------------------------------------------------------------------------------------------
# Display cars.


def car_prefab(model):
    path = os.path.join(sg().ASSETS, "resources", "Cars", model + ".json")
    try:
        with open(path) as f:
            return json.load(f)["object"]
    except (OSError, KeyError, ValueError) as e:
        sys.exit("finish_part: cannot read %s (%s)" % (path, e))


def child(o, name):
    return next((c for c in o.get("children", []) if c.get("name") == name), None)


def mesh_of(o):
    return next((c["fields"]["mesh"] for c in o.get("components", []) if c["type"] == "MeshFilter"), None)


def materials_of(o):
    return next((c["fields"]["materials"] for c in o.get("components", []) if c["type"] == "MeshRenderer"), None)


def bounds(o):
    v = mesh_of(o)["vertices"]
    return [min(p[i] for p in v) for i in range(3)], [max(p[i] for p in v) for i in range(3)]


def plain_copy(o):
    """A visual part of the car that is a plain shape already: mesh and materials only."""
    t = {k: o[k] for k in ("position", "euler", "scale") if k in o}
    return sg().node(o["name"], [sg().comp("MeshFilter", {"mesh": mesh_of(o)}),
                                 sg().comp("MeshRenderer", {"materials": materials_of(o)})], **t)


def display_car(car):
    model = sg().CAR_MODELS[car].upper()
    prefab = car_prefab(model)
    chassis = child(prefab, "Chassis")
    body_part = child(chassis, "BodyRenderer")
    body = sg().BODY_MATERIALS[CAR_BODY[car]] if CAR_BODY[car] >= 0 else materials_of(body_part)[0]
    (bx0, by0, bz0), (bx1, by1, bz1) = bounds(body_part)
    (gx0, gy0, gz0), (gx1, gy1, gz1) = bounds(child(chassis, "Glass"))
    carbon, glass = "Materials/Cars/Carbon", "Materials/Cars/Glass"
    if model.startswith("F"):
        (tx0, _, tz0), (tx1, ty1, tz1) = bounds(child(chassis, "Trim"))
        shell = [
            cube("Tub", [-0.3, by0, bz0 + 0.3], [0.3, 0.7, bz1 - 0.45], body),
            cube("Nose", [-0.18, by0 + 0.05, bz1 - 0.45], [0.18, 0.5, bz1], body),
            cube("Sidepods", [bx0, by0, -1.2], [bx1, 0.6, 0.5], body),
            cube("Cover", [-0.26, 0.6, bz0 + 0.35], [0.26, by1, 0.3], body),
            cube("FrontWing", [tx0, by0, tz1 - 0.3], [tx1, by0 + 0.07, tz1], carbon),
            cube("RearWing", [-0.8, ty1 - 0.14, tz0], [0.8, ty1, tz0 + 0.36], carbon),
            cube("EndPlateL", [-0.82, ty1 - 0.5, tz0], [-0.78, ty1, tz0 + 0.4], carbon),
            cube("EndPlateR", [0.78, ty1 - 0.5, tz0], [0.82, ty1, tz0 + 0.4], carbon),
            cube("Visor", [gx0, gy0, gz0], [gx1, gy1, gz1], glass),
        ]
    else:
        shell = [
            cube("Lower", [bx0, by0, bz0], [bx1, gy0, bz1], body),
            cube("Cabin", [gx0, gy0, gz0], [gx1, by1 - 0.06, gz1], glass),
            cube("Roof", [gx0 + 0.04, by1 - 0.06, gz0 + 0.15], [gx1 - 0.04, by1, gz1 - 0.1], body),
            cube("Bumper", [bx0 + 0.06, by0, bz1 - 0.02], [bx1 - 0.06, by0 + 0.14, bz1 + 0.03], carbon),
        ]
    shell += [plain_copy(o) for o in chassis.get("children", []) if mesh_of(o) and mesh_of(o).get("primitive") != "custom"]
    wheels = []
    for w in child(prefab, "Wheels").get("children", []):
        m = w["children"][0]
        at = [a + b for a, b in zip(w.get("position", [0, 0, 0]), m.get("position", [0, 0, 0]))]
        wheels.append(sg().node(w["name"], None, [plain_copy(o) for o in m.get("children", [])], position=r3(at)))
    engine = []
    if CAR_ENGINE[car] == 0:
        engine = [cube("Blower", [-0.23, 0.83, -0.85], [0.23, 1.13, -0.25], "Materials/Cars/Chrome")]
    elif CAR_ENGINE[car] == 1:
        engine = [rod("Stack%d" % k, [(k - 1.5) * 0.18, 1.0, -0.95], 0.06, 0.36, "Materials/Cars/Chrome") for k in range(4)]
    elif CAR_ENGINE[car] == 2:
        engine = [cube("Scoop", [-0.17, 0.87, -0.7], [0.17, 1.23, 0.1], carbon)]
    return sg().node("Car%02d" % car, None, shell + wheels + engine, id="finCar%d" % car, active=False,
                     position=r3(CAR_SPOT), euler=[0, CAR_YAW, 0])


# ---------------------------------------------------------------------------------------------
# The stage.


def emitter(name, position, euler, fields, material=MAT + "Spark"):
    return sg().node(name, [sg().comp("ParticleSystem", fields),
                            sg().comp("ParticleSystemRenderer", {"materials": [material], "castShadows": False})],
                     position=r3(position), euler=r3(euler))


CONFETTI = [[1.0, 0.25, 0.3, 1], [0.25, 0.8, 1.0, 1], [1.0, 0.85, 0.2, 1], [0.45, 1.0, 0.45, 1]]


def celebration():
    confetti = [emitter("Confetti%d" % i, [(-3.0 + 2.0 * i), 5.5, 0.4], [90, 0, 0], {
        "playOnAwake": True, "loop": True, "emissionRate": 40, "startLifetime": 3.0, "startSpeed": 1.5,
        "startSize": 0.09, "startColor": c, "colorOverLifetime": True, "endColor": c[:3] + [0.0],
        "gravityModifier": 0.12, "maxParticles": 150, "shape": "sphere", "shapeRadius": 1.4, "randomSeed": 11 + i})
        for i, c in enumerate(CONFETTI)]
    fountains = [emitter("Sparks" + s, [x, FLOOR, -0.4], [-90, 0, 0], {
        "playOnAwake": True, "loop": True, "emissionRate": 70, "startLifetime": 0.9, "startSpeed": 6.5,
        "startSize": 0.07, "startColor": [1.0, 0.8, 0.35, 1], "colorOverLifetime": True, "endColor": [1.0, 0.35, 0.1, 0.0],
        "endSizeFactor": 0.4, "gravityModifier": 0.6, "maxParticles": 120, "shapeAngle": 10, "shapeRadius": 0.1,
        "randomSeed": 21 + k}) for k, (s, x) in enumerate((("L", -4.2), ("R", 4.2)))]
    return sg().node("Celebration", None, confetti + fountains, id="finParticles", active=False)


def stage_cameras():
    eyes = [[-0.4, 1.8, 6.8], [-4.9, 1.5, 4.8], [4.4, 2.4, 5.4]]
    return [sg().node("StageCam%d" % i, [sg().comp("Camera", {"fieldOfView": 45, "nearClip": 0.3, "farClip": 300,
                                                              "depth": 2, "clearFlags": "skybox"})],
                      id="finCam%d" % i, active=False, position=eye, euler=look_euler(eye, FOCUS))
            for i, eye in enumerate(eyes)]


def scenery():
    podium = [
        mesh_node("Floor", {"primitive": "plane", "size": [60, 1, 60]}, MAT + "Floor", [0, 0, 0]),
        rod("Podium", [0, FLOOR / 2, 0], 6.0, FLOOR, MAT + "Podium", segments=40),
        rod("PodiumEdge", [0, FLOOR / 2, 0], 6.06, FLOOR * 0.6, MAT + "PodiumEdge", segments=40),
        cube("Backdrop", [-8, 0, -5.6], [8, 6.5, -5.2], MAT + "Backdrop"),
    ]
    # A chequered band across the backdrop.
    band = [cube("Check%02d" % k, [-8 + k * 0.8, 5.2 + (k % 2) * 0.4, -5.16], [-7.2 + k * 0.8, 5.6 + (k % 2) * 0.4, -5.12],
                 MAT + "Check") for k in range(20)]
    light = sg().node("StageLight", [sg().comp("Light", {"type": "point", "color": [1.0, 0.92, 0.8, 1], "intensity": 1.4,
                                                         "range": 18})], position=[0, 5.5, 4.0])
    return sg().node("Scenery", None, podium + band + [light])


def part():
    cars = [display_car(c) for c in range(len(CAR_BODY))]
    cameras = stage_cameras()
    holder = sg().comp("cutSceneSet", {
        "particleEffects": {"ref": "finParticles"},
        "winChar1": {"ref": "finWinChar1"},
        "winChar2": {"ref": "finWinChar2"},
        "girlAnimClip": [GIRL_IDLE_CLIP],
        "cutScenePlayer": [{"ref": "finCar%d" % c} for c in range(len(cars))],
        "cutSceneCamera": [{"ref": "finCam%d" % i} for i in range(len(cameras))],
    })
    stage = sg().node("FinishStage", [holder], [scenery(), girl(), driver(), celebration()] + cars + cameras,
                      id="finishStage", position=STAGE)
    return {"comment": "Generated by tools/scenegen/finish_part.py through tools/scenegen/scenegen.py; edit the "
                       "generator, not this file.",
            "objects": [stage, sg().node("SpawnAt", [sg().comp("spawnAt")], id="spawnAt")]}
