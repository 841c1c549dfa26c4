"""The race scene part "Levels/Highway": everything of the endless highway run (mode 5).

Imported by scenegen.py, which writes part() to assets/scenes/Levels/Highway.json and files() to
the resources: materials, sky materials, icons, animations, and the prefabs under
resources/Highway/<scenery>/ (Chunk00..11, Traffic0..4, Coin), which a run loads for its scenery only. Python 3 standard library only; the output is the same on every run.

    EndlessLanex (id "endlessLanex", inactive: the race controller switches it on in mode 5)
        HighwayManager   Lanex_Manager, HighwayGameFlow, HighwayPlayer, HighwayMoneyMultipliers,
                         Lanex_OptionsHandler
        SpawnPoint       where the car starts, heading +z
        HighwayCamera    the chase camera (tag MainCamera), its speed lines first, the "pos" marker
        NitroSource      the nitro sound (tag "nitroSrc")
        City, Desert, Snow   one scenery each (inactive; the flow switches on the chosen one):
            Sun              its light (Lanex_DirectionalLight_RT)
            Road             HighwayRoad over the scenery's twelve chunk prefabs: road, lane marks,
                             barriers, ground, roadside dressing, coin rows, pickups, climb
                             sections, removable offices
            Traffic          HighwayTraffic over the scenery's traffic mix (car prefabs)
            Planes           EdgePlaneControl movers over the road side
        HighwayCanvas    the HUD, the pause panel and the results panel

The road runs along +z from x = ROAD_X, far from the level tracks, its top at y = 0.
"""
import math

import scenegen as sg

ROAD_X = -1500.0
LANES = 4
LANE_W = 3.6
HALF = LANES * LANE_W / 2          # 7.2: the road's painted edge
BARRIER_X = HALF + 1.0
CHUNK = 40.0
CHUNKS = 12
SPAWN = [ROAD_X + (2 - 1.5) * LANE_W, 0.6, 20.0]   # lane 2, the first lane of the player's side

LM = {"ref": "lanexManager"}


def lane_x(k):
    return (k - (LANES - 1) / 2) * LANE_W


def lcall(method):
    return {"target": LM, "component": "Lanex_Manager", "method": method}


def mat(name):
    return "Materials/Highway/" + name


def box(name, pos, size, material, collider=False, euler=None, id=None, active=True, tag=None):
    comps = [sg.comp("MeshFilter", {"mesh": {"primitive": "box"}}), sg.comp("MeshRenderer", {"materials": [mat(material)]})]
    if collider:
        comps.append(sg.comp("BoxCollider", {"size": [1, 1, 1]}))
    t = {"position": [round(v, 3) for v in pos], "scale": [round(v, 3) for v in size]}
    if euler:
        t["euler"] = euler
    return sg.node(name, comps, id=id, active=active, tag=tag, **t)


def shape(name, mesh, pos, material, euler=None, scale=None, shadows=True):
    comps = [sg.comp("MeshFilter", {"mesh": mesh}),
             sg.comp("MeshRenderer", {"materials": [mat(material)], "castShadows": shadows})]
    t = {"position": [round(v, 3) for v in pos]}
    if euler:
        t["euler"] = euler
    if scale:
        t["scale"] = scale
    return sg.node(name, comps, **t)


class Dice:
    """A small deterministic generator (the output must not depend on Python's own random)."""

    def __init__(self, seed):
        self.s = seed * 2654435761 % 4294967296 or 1

    def next(self):
        self.s = (1103515245 * self.s + 12345) % 2147483648
        return self.s / 2147483648.0

    def range(self, a, b):
        return a + (b - a) * self.next()

    def pick(self, items):
        return items[int(self.next() * len(items)) % len(items)]


# ---------------------------------------------------------------------------------------------
# Sceneries: sky, light, air, ground, dressing and traffic mix.

SCENERIES = [
    {"name": "City", "sky": "sk13", "skyTint": [0.42, 0.60, 0.92, 1], "skyGround": [0.30, 0.30, 0.34, 1],
     "sun": [1.0, 0.95, 0.86, 1], "sunIntensity": 1.1, "sunEuler": [48, -35, 0],
     "ambient": [0.50, 0.53, 0.60, 1], "fog": [0.68, 0.76, 0.88, 1], "fogStart": 140, "fogEnd": 560,
     "ground": [0.30, 0.33, 0.30, 1], "road": [0.16, 0.17, 0.19, 1], "shoulder": [0.52, 0.52, 0.50, 1],
     "traffic": [("Sedan", [0.80, 0.12, 0.12, 1], 4.6, 1.9, 1.45), ("Taxi", [0.98, 0.78, 0.10, 1], 4.7, 1.9, 1.5),
                 ("Hatch", [0.20, 0.45, 0.90, 1], 4.0, 1.8, 1.5), ("Bus", [0.15, 0.65, 0.45, 1], 11.0, 2.5, 3.1),
                 ("Van", [0.92, 0.92, 0.94, 1], 5.2, 2.0, 2.2)]},
    {"name": "Desert", "sky": "sk14", "skyTint": [0.70, 0.66, 0.55, 1], "skyGround": [0.62, 0.48, 0.32, 1],
     "sun": [1.0, 0.86, 0.66, 1], "sunIntensity": 1.3, "sunEuler": [30, 60, 0],
     "ambient": [0.62, 0.55, 0.46, 1], "fog": [0.86, 0.76, 0.60, 1], "fogStart": 160, "fogEnd": 620,
     "ground": [0.80, 0.64, 0.40, 1], "road": [0.22, 0.20, 0.19, 1], "shoulder": [0.70, 0.58, 0.40, 1],
     "traffic": [("Pickup", [0.70, 0.30, 0.15, 1], 5.2, 2.0, 1.8), ("Jeep", [0.35, 0.42, 0.25, 1], 4.4, 1.9, 1.9),
                 ("Truck", [0.85, 0.85, 0.80, 1], 12.0, 2.5, 3.4), ("Sedan", [0.25, 0.25, 0.30, 1], 4.6, 1.9, 1.45),
                 ("Tanker", [0.75, 0.75, 0.78, 1], 10.0, 2.5, 3.0)]},
    {"name": "Snow", "sky": "sk11", "skyTint": [0.72, 0.80, 0.90, 1], "skyGround": [0.85, 0.88, 0.92, 1],
     "sun": [0.86, 0.92, 1.0, 1], "sunIntensity": 0.9, "sunEuler": [24, 140, 0],
     "ambient": [0.62, 0.66, 0.74, 1], "fog": [0.84, 0.88, 0.94, 1], "fogStart": 90, "fogEnd": 420,
     "ground": [0.92, 0.94, 0.97, 1], "road": [0.26, 0.28, 0.31, 1], "shoulder": [0.80, 0.84, 0.88, 1],
     "traffic": [("SUV", [0.10, 0.20, 0.45, 1], 4.9, 2.0, 1.9), ("Plough", [0.95, 0.55, 0.05, 1], 8.5, 2.5, 3.0),
                 ("Sedan", [0.55, 0.08, 0.10, 1], 4.6, 1.9, 1.45), ("Wagon", [0.30, 0.32, 0.34, 1], 4.8, 1.9, 1.6),
                 ("Van", [0.92, 0.92, 0.94, 1], 5.2, 2.0, 2.2)]},
]

PICKUP_COLOURS = {"nitro": [0.15, 0.65, 1.0, 1], "magnet": [0.95, 0.20, 0.25, 1], "timer": [0.25, 0.85, 0.35, 1]}


def material_files():
    out = {}

    def add(name, color, gloss=0.3, emission=None, texture=None):
        f = {"shader": "Standard", "color": color, "floats": {"_Glossiness": gloss}}
        if emission:
            f["colors"] = {"_EmissionColor": emission}
        if texture:
            f["mainTexture"] = texture
        out["resources/Materials/Highway/%s.json" % name] = {"type": "Material", "fields": f}

    for s in SCENERIES:
        n = s["name"]
        add(n + "Ground", s["ground"], 0.05)
        add(n + "Road", s["road"], 0.2)
        add(n + "Shoulder", s["shoulder"], 0.1)
        for i, (kind, colour, _l, _w, _h) in enumerate(s["traffic"]):
            add("%sCar%d" % (n, i), colour, 0.7)
    add("Mark", [0.95, 0.95, 0.92, 1], 0.2)
    add("Barrier", [0.72, 0.74, 0.78, 1], 0.6)
    add("Glass", [0.10, 0.14, 0.20, 1], 0.9)
    add("Light", [1.0, 0.95, 0.8, 1], 0.2, [1.0, 0.9, 0.7, 1])
    add("Tail", [0.8, 0.05, 0.05, 1], 0.2, [0.9, 0.05, 0.05, 1])
    add("Signal", [1.0, 0.6, 0.05, 1], 0.2, [1.0, 0.6, 0.05, 1])
    add("Coin", [1.0, 0.80, 0.15, 1], 0.9, [0.55, 0.40, 0.05, 1])
    add("Explosion", [1.0, 0.55, 0.15, 0.9], 0.0, [1.0, 0.5, 0.1, 1])
    add("Wheel", [0.08, 0.08, 0.09, 1], 0.3)
    for kind, colour in PICKUP_COLOURS.items():
        add("Pickup_" + kind, colour, 0.4, [c * 0.6 for c in colour[:3]] + [1])
        out["resources/Materials/Highway/Icon_%s.json" % kind] = {"type": "Material", "fields": {
            "shader": "Unlit/Transparent", "color": [min(1.0, c * 0.5 + 0.5) for c in colour[:3]] + [1],
            "mainTexture": "UI/Highway/Icon_" + kind}}
    for name, colour in [("Concrete", [0.62, 0.62, 0.64, 1]), ("Brick", [0.58, 0.30, 0.24, 1]),
                         ("Tower", [0.40, 0.48, 0.60, 1]), ("Rock", [0.66, 0.45, 0.30, 1]),
                         ("Cactus", [0.25, 0.50, 0.25, 1]), ("Pine", [0.10, 0.32, 0.20, 1]),
                         ("Trunk", [0.35, 0.24, 0.16, 1]), ("SnowCap", [0.96, 0.97, 1.0, 1]),
                         ("Lamp", [0.30, 0.30, 0.32, 1]), ("Plane", [0.90, 0.92, 0.95, 1]),
                         ("Ramp", [0.95, 0.45, 0.10, 1])]:
        add(name, colour, 0.3)
    add("SpeedLines", [0.9, 0.95, 1.0, 0.5], 0.0, [0.6, 0.8, 1.0, 1])
    return out


# ---------------------------------------------------------------------------------------------
# Pickup icons (white on transparent, drawn on the pickups and the HUD gauges).

def icon_bolt(x, y):
    # A lightning bolt: two slanted bars.
    def inside(px, py):
        upper = -0.1 <= py <= 0.85 and abs(px - (0.12 + (py - 0.4) * 0.55)) < 0.2 and px > -0.45 + py * 0.0
        lower = -0.85 <= py <= 0.1 and abs(px - (-0.12 + (py + 0.4) * 0.55)) < 0.2
        mid = -0.12 <= py <= 0.12 and -0.4 <= px <= 0.4
        return upper or lower or mid
    return sg.coverage(inside, x, y)


def icon_magnet(x, y):
    def inside(px, py):
        r = math.hypot(px, py - 0.1)
        arc = py <= 0.1 and 0.38 <= r <= 0.78
        legs = py > 0.1 and py < 0.8 and (0.38 <= abs(px) <= 0.78)
        return arc or legs
    return sg.coverage(inside, x, y)


def icon_clock(x, y):
    def inside(px, py):
        r = math.hypot(px, py)
        ring = 0.62 <= r <= 0.86
        hand1 = abs(px) < 0.07 and 0 <= py <= 0.5
        hand2 = abs(py) < 0.07 and 0 <= px <= 0.38
        return ring or hand1 or hand2
    return sg.coverage(inside, x, y)


def picture_files():
    return {"resources/UI/Highway/Icon_nitro.png": sg.png(128, 128, icon_bolt),
            "resources/UI/Highway/Icon_magnet.png": sg.png(128, 128, icon_magnet),
            "resources/UI/Highway/Icon_timer.png": sg.png(128, 128, icon_clock)}


SMASH_MACHINE = "UI/Highway/Anim/SmashBanner"
FLASH_MACHINE = "UI/Highway/Anim/PickupFlash"
CLIMB_MACHINE = "Anim/Highway/ClimbTower"
ROLL_SECONDS = 0.9
GAUGE_TOP, GAUGE_STEP = -170, 64
TOWER_POS = [BARRIER_X + 3, 4, 0]


def anim_files():
    idle = {"type": "AnimationClip", "fields": {"wrapMode": "loop", "length": 1, "curves": [
        {"path": "", "property": "Text.color.a", "keys": [{"t": 0, "value": 0}, {"t": 1, "value": 0}]}]}}
    pop = {"type": "AnimationClip", "fields": {"wrapMode": "once", "length": 1.2, "curves": [
        {"path": "", "property": "scale", "keys": [{"t": 0, "value": [0.6, 0.6, 1]}, {"t": 0.2, "value": [1.2, 1.2, 1]},
                                                  {"t": 1.2, "value": [1, 1, 1]}]},
        {"path": "", "property": "Text.color.a", "keys": [{"t": 0, "value": 1}, {"t": 0.8, "value": 1},
                                                         {"t": 1.2, "value": 0}]}]}}
    # The climb tower rises out of the ground while the car is carried on.
    rise = {"type": "AnimationClip", "fields": {"wrapMode": "once", "length": 4.5, "curves": [
        {"path": "", "property": "position", "keys": [{"t": 0, "value": TOWER_POS},
                                                     {"t": 4.5, "value": [TOWER_POS[0], TOWER_POS[1] + 8, 0]}]}]}}
    # The pickup flash: a tint over the screen that fades as it comes on.
    flash = {"type": "AnimationClip", "fields": {"wrapMode": "clampForever", "length": 0.6, "curves": [
        {"path": "", "property": "Image.color.a", "keys": [{"t": 0, "value": 0.3}, {"t": 0.6, "value": 0}]}]}}
    # The rotating vehicle's barrel roll to the left (on the pivot rigged on the player's car); its
    # end sets the wheels turning again.
    roll = {"type": "AnimationClip", "fields": {"wrapMode": "once", "length": ROLL_SECONDS, "curves": [
        {"path": "", "property": "euler", "keys": [{"t": round(ROLL_SECONDS * k / 4, 3), "value": [0, 0, 90 * k]}
                                                  for k in range(5)]}],
        "events": [{"time": ROLL_SECONDS, "function": "ConditionFalse"}]}}
    return {
        "resources/Anim/Highway/RollLeft.json": roll,
        "resources/UI/Highway/Anim/Flash.json": flash,
        "resources/" + FLASH_MACHINE + ".json": {"type": "AnimatorController", "fields": {
            "states": [{"name": "Flash", "clip": "UI/Highway/Anim/Flash", "loop": False}], "defaultState": "Flash"}},
        "resources/UI/Highway/Anim/SmashIdle.json": idle,
        "resources/UI/Highway/Anim/SmashPop.json": pop,
        "resources/" + SMASH_MACHINE + ".json": {"type": "AnimatorController", "fields": {
            "states": [{"name": "Idle", "clip": "UI/Highway/Anim/SmashIdle", "loop": True},
                       {"name": "TextAnim", "clip": "UI/Highway/Anim/SmashPop", "loop": False}],
            "defaultState": "Idle"}},
        "resources/Anim/Highway/ClimbRise.json": rise,
        "resources/" + CLIMB_MACHINE + ".json": {"type": "AnimatorController", "fields": {
            "states": [{"name": "Rise", "clip": "Anim/Highway/ClimbRise", "loop": False}], "defaultState": "Rise"}},
    }


def prefabs():
    out = {}
    for s in SCENERIES:
        n = s["name"]
        doc = lambda o: {"comment": "Generated by tools/scenegen/scenegen.py (highway_part.py).", "object": o}
        out["resources/%s.json" % prefab_path(n, "Coin")] = doc(coin_template(n))
        for k in range(CHUNKS):
            out["resources/%s.json" % prefab_path(n, "Chunk%02d" % k)] = doc(chunk_template(s, k))
        for i in range(len(s["traffic"])):
            out["resources/%s.json" % prefab_path(n, "Traffic%d" % i)] = doc(traffic_car(s, i))
    return out


def files():
    out = material_files()
    out.update(prefabs())
    out.update(picture_files())
    out.update(anim_files())
    return out


# ---------------------------------------------------------------------------------------------
# Road chunks.

def prefab_path(n, what):
    return "Highway/%s/%s" % (n, what)


def coin_template(n):
    return sg.node("Coin", [
        sg.comp("SphereCollider", {"isTrigger": True, "radius": 1.1}),
        sg.comp("AudioSource", {"clip": "Sounds/Effects/Star", "playOnAwake": False, "volume": 0.6}),
        sg.comp("CoinPickUp", {"obj": {"ref": "%sCoinVis" % n}, "CoinParticles": {"ref": "%sCoinBurst" % n}}),
    ], [
        sg.node("Visual", [sg.comp("MeshFilter", {"mesh": {"primitive": "cylinder", "radius": 0.55, "height": 0.14,
                                                          "segments": 20}}),
                           sg.comp("MeshRenderer", {"materials": [mat("Coin")], "castShadows": False})],
                id="%sCoinVis" % n, position=[0, 1.0, 0], euler=[90, 0, 0]),
        sg.node("Burst", [sg.comp("ParticleSystem", {"playOnAwake": True, "loop": False, "emissionRate": 0, "burstCount": 14,
                                                     "startLifetime": 0.35, "startSpeed": 5, "startSize": 0.18,
                                                     "startColor": [1.0, 0.85, 0.2, 1], "maxParticles": 20,
                                                     "shapeAngle": 60, "shapeRadius": 0.2}),
                          sg.comp("ParticleSystemRenderer", {"materials": [mat("Coin")]})],
                id="%sCoinBurst" % n, active=False, position=[0, 1.0, 0], euler=[-90, 0, 0]),
    ])


def coin_row(n, chunk, lane, z):
    # The row runs back from its marker (negative local z): 10 coins over 30 m.
    return sg.node("CoinRow", [sg.comp("coinsInst", {"coinObj": {"prefab": prefab_path(n, "Coin")}, "coinPosIs": [0, 0.3, 0]})],
                   position=[lane_x(lane), 0, z], id="%sCoinRow%d" % (n, chunk))


def pickup(kind, lane, z):
    return sg.node("Pickup_" + kind, [sg.comp("BoxCollider", {"isTrigger": True, "size": [2.2, 2.4, 2.2], "center": [0, 1.2, 0]})], [
        shape("Body", {"primitive": "box"}, [0, 1.2, 0], "Pickup_" + kind, euler=[0, 45, 0], scale=[1.1, 1.1, 1.1]),
        # The icon faces the car coming up the road (and a second one the other way).
        shape("Icon", {"primitive": "quad", "size": [1.5, 1.5, 1]}, [0, 2.6, 0], "Icon_" + kind, shadows=False),
        shape("IconBack", {"primitive": "quad", "size": [1.5, 1.5, 1]}, [0, 2.6, 0], "Icon_" + kind, euler=[0, 180, 0],
              shadows=False),
    ], tag=kind, position=[lane_x(lane), 0, z])


def climb(n, chunk, z):
    # A climb section: a ramp block on the shoulder whose trigger tips gravity forward for a few
    # seconds (the car is carried on at speed), the block sliding up by its animation meanwhile.
    return sg.node("Climb", [sg.comp("BoxCollider", {"isTrigger": True, "size": [2 * HALF, 3, 2], "center": [0, 1.5, 0]}),
                             sg.comp("handleClimb", {"myAnimator": {"ref": "%sClimbTower%d" % (n, chunk)},
                                                     "newGravityDirection": [0, -9.8, 4.0]})], [
        sg.node("Tower", [sg.comp("MeshFilter", {"mesh": {"primitive": "box"}}),
                          sg.comp("MeshRenderer", {"materials": [mat("Ramp")]}),
                          dict(sg.comp("Animator", {"controller": CLIMB_MACHINE}), enabled=False)],
                id="%sClimbTower%d" % (n, chunk), position=TOWER_POS, scale=[2, 8, 2]),
        box("Arrow", [0, 0.02, 3], [2.4, 0.03, 2.4], "Ramp", euler=[0, 45, 0]),
    ], position=[0, 0, z])


def office(n, chunk, side, z, dice):
    h = round(dice.range(18, 34), 1)
    x = side * (BARRIER_X + 14)
    return sg.node("OfficeGate", [sg.comp("BoxCollider", {"isTrigger": True, "size": [2 * HALF, 3, 1], "center": [0, 1.5, 0]}),
                                  sg.comp("disableOffice", {"office": {"ref": "%sOffice%d" % (n, chunk)}})], [
        sg.node("Office", None, [box("Block", [0, h / 2, 0], [12, h, 10], "Tower"),
                                 box("Roof", [0, h + 0.5, 0], [12.4, 1, 10.4], "Concrete")],
                id="%sOffice%d" % (n, chunk), position=[x - 0.0, 0, 10]),
    ], position=[0, 0, z])


def dressing(s, dice):
    n = s["name"]
    out = []
    for side in (-1, 1):
        z = dice.range(2, 10)
        while z < CHUNK - 2:
            x = side * dice.range(BARRIER_X + 6, BARRIER_X + 40)
            if n == "City":
                h = round(dice.range(10, 42), 1)
                w = round(dice.range(8, 16), 1)
                out.append(box("Building", [x, h / 2, z], [w, h, w], dice.pick(["Concrete", "Brick", "Tower"])))
                z += w + dice.range(4, 10)
            elif n == "Desert":
                if dice.next() < 0.5:
                    out.append(shape("Rock", {"primitive": "sphere", "radius": 1, "segments": 10, "rings": 6},
                                     [x, 0.6, z], "Rock", scale=[round(dice.range(2, 6), 1), round(dice.range(1, 3), 1),
                                                                  round(dice.range(2, 5), 1)]))
                else:
                    h = round(dice.range(3, 6), 1)
                    out.append(shape("Cactus", {"primitive": "cylinder", "radius": 0.35, "height": h, "segments": 8},
                                     [x, h / 2, z], "Cactus"))
                z += dice.range(8, 16)
            else:
                h = round(dice.range(5, 11), 1)
                out.append(sg.node("Pine", None, [
                    shape("Trunk", {"primitive": "cylinder", "radius": 0.3, "height": h * 0.4, "segments": 6},
                          [0, h * 0.2, 0], "Trunk"),
                    shape("Crown", {"primitive": "capsule", "radius": h * 0.18, "height": h * 0.8, "segments": 8, "rings": 3},
                          [0, h * 0.62, 0], "Pine"),
                    shape("Snow", {"primitive": "sphere", "radius": h * 0.1, "segments": 8, "rings": 4},
                          [0, h * 0.98, 0], "SnowCap"),
                ], position=[round(x, 2), 0, round(z, 2)]))
                z += dice.range(5, 11)
    # Street lamps (city) or marker posts along the barriers.
    for side in (-1, 1):
        for z in (8, 28):
            if n == "City":
                out.append(sg.node("Lamp", None, [box("Pole", [0, 3.5, 0], [0.2, 7, 0.2], "Lamp"),
                                                   box("Head", [-side * 0.8, 7, 0], [1.8, 0.2, 0.5], "Light")],
                                   position=[side * (BARRIER_X + 0.8), 0, z]))
            else:
                out.append(box("Post", [side * (BARRIER_X + 0.6), 0.6, z], [0.15, 1.2, 0.15], "Light"))
    return out


def chunk_template(s, k):
    """Chunk k of scenery s: the same road everywhere, with its own dressing and what lies on it."""
    n = s["name"]
    dice = Dice(k * 31 + len(n) * 7)
    kids = [
        box("Ground", [0, -0.55, CHUNK / 2], [420, 1, CHUNK], n + "Ground"),
        box("Road", [0, -0.2, CHUNK / 2], [2 * BARRIER_X, 0.4, CHUNK], n + "Road", collider=True),
        box("ShoulderL", [-(HALF + 0.5), 0.005, CHUNK / 2], [1.0, 0.01, CHUNK], n + "Shoulder"),
        box("ShoulderR", [HALF + 0.5, 0.005, CHUNK / 2], [1.0, 0.01, CHUNK], n + "Shoulder"),
        box("EdgeL", [-HALF, 0.01, CHUNK / 2], [0.18, 0.02, CHUNK], "Mark"),
        box("EdgeR", [HALF, 0.01, CHUNK / 2], [0.18, 0.02, CHUNK], "Mark"),
        box("BarrierL", [-BARRIER_X, 0.45, CHUNK / 2], [0.4, 0.9, CHUNK], "Barrier", collider=True),
        box("BarrierR", [BARRIER_X, 0.45, CHUNK / 2], [0.4, 0.9, CHUNK], "Barrier", collider=True),
    ]
    for i in range(1, LANES):
        x = (i - LANES / 2) * LANE_W
        for z in range(0, int(CHUNK), 10):
            kids.append(box("Dash", [x, 0.01, z + 2], [0.15, 0.02, 4], "Mark"))
    kids += dressing(s, dice)
    # What lies on the road: the pattern repeats every CHUNKS chunks.
    lane = k % LANES
    if k in (1, 5, 9):
        kids.append(coin_row(n, k, lane, CHUNK - 4))
    if k in (3, 10):
        kids.append(coin_row(n, k, (lane + 2) % LANES, CHUNK - 4))
    if k == 2:
        kids.append(pickup("nitro", (lane + 1) % LANES, 20))
    if k == 6:
        kids.append(pickup("magnet", (lane + 1) % LANES, 20))
    if k == 8:
        kids.append(pickup("timer", (lane + 3) % LANES, 20))
    if k == 11:
        kids.append(pickup("timer", 1, 12))
        kids.append(pickup("nitro", 3, 28))
    if k == 4:
        kids.append(climb(n, k, 10))
    if k == 7:
        kids.append(office(n, k, -1 if n != "Desert" else 1, 6, dice))
    return sg.node("Chunk%02d" % k, None, kids)


# ---------------------------------------------------------------------------------------------
# Traffic.

def traffic_car(s, i):
    n = s["name"]
    kind, colour, length, width, height = s["traffic"][i]
    cid = "%sTraffic%d" % (n, i)
    body_h = height * 0.55
    kids = [
        box("Body", [0, 0.35 + body_h / 2, 0], [width, body_h, length], "%sCar%d" % (n, i)),
        box("Cabin", [0, 0.35 + body_h + (height - body_h - 0.35) / 2, -length * 0.05],
            [width * 0.9, height - body_h - 0.35, length * (0.9 if length > 7 else 0.5)], "Glass"),
        box("HeadL", [-width * 0.32, 0.7, length / 2], [0.4, 0.18, 0.05], "Light"),
        box("HeadR", [width * 0.32, 0.7, length / 2], [0.4, 0.18, 0.05], "Light"),
        box("TailL", [-width * 0.36, 0.75, -length / 2], [0.35, 0.18, 0.05], "Tail"),
        box("TailR", [width * 0.36, 0.75, -length / 2], [0.35, 0.18, 0.05], "Tail"),
        box("SignalL", [-width / 2 - 0.02, 0.8, length / 2 - 0.3], [0.06, 0.2, 0.3], "Signal", id=cid + "SigL", active=False),
        box("SignalR", [width / 2 + 0.02, 0.8, length / 2 - 0.3], [0.06, 0.2, 0.3], "Signal", id=cid + "SigR", active=False),
    ]
    for wx in (-1, 1):
        for wz in (-1, 1):
            kids.append(shape("Wheel", {"primitive": "cylinder", "radius": 0.36, "height": 0.3, "segments": 12},
                              [wx * (width / 2 - 0.1), 0.36, wz * (length / 2 - 0.9)], "Wheel", euler=[0, 0, 90]))
    kids.append(sg.node("Smash", [
        sg.comp("BoxCollider", {"isTrigger": True, "size": [width + 0.6, height, length + 1.2], "center": [0, height / 2, 0]}),
        sg.comp("OnCollision", {"rb": {"ref": cid}, "contrl": {"ref": cid}, "Explosion": {"ref": cid + "Boom"}}),
    ]))
    kids.append(sg.node("Explosion", [
        sg.comp("ParticleSystem", {"playOnAwake": True, "loop": True, "emissionRate": 80, "startLifetime": 0.4,
                                   "startSpeed": 6, "startSize": 0.9, "startColor": [1.0, 0.6, 0.15, 1],
                                   "colorOverLifetime": True, "endColor": [0.3, 0.3, 0.3, 0], "maxParticles": 40,
                                   "shapeAngle": 80, "shapeRadius": 0.8}),
        sg.comp("ParticleSystemRenderer", {"materials": [mat("Explosion")]})],
        id=cid + "Boom", active=False, position=[0, height / 2, 0], euler=[-90, 0, 0]))
    return sg.node(kind, [
        sg.comp("Rigidbody", {"mass": 1200, "isKinematic": True, "useGravity": False}),
        sg.comp("BoxCollider", {"size": [width, height - 0.3, length], "center": [0, 0.3 + (height - 0.3) / 2, 0]}),
        sg.comp("HighwayTrafficCar", {"leftSignal": {"ref": cid + "SigL"}, "rightSignal": {"ref": cid + "SigR"},
                                      "length": length, "safeGap": 14 + length}),
    ], kids, id=cid, tag="traffic")


def planes(s):
    # Planes flying over the road side, along +z (they keep pace with the traffic).
    n = s["name"]
    out = []
    for i, (x, y, z) in enumerate([(-60, 70, 200), (80, 90, 420)]):
        pid = "%sPlane%d" % (n, i)
        out.append(sg.node("Plane%d" % i, [sg.comp("EdgePlaneControl", {"plane": {"ref": pid}, "speed": 40})], [
            sg.node("Craft", None, [
                shape("Fuselage", {"primitive": "capsule", "radius": 1.2, "height": 14, "segments": 10, "rings": 3},
                      [0, 0, 0], "Plane", euler=[90, 0, 0]),
                box("Wing", [0, 0, 0.5], [18, 0.3, 2.4], "Plane"),
                box("Tail", [0, 1.6, -6], [0.3, 3, 1.8], "Plane"),
            ], id=pid, position=[x, y, z]),
        ]))
    return out


def scenery(s, index):
    n = s["name"]
    # The chunks and cars are prefabs (prefabs()), loaded only when their scenery is driven.
    road = sg.node("Road", [sg.comp("HighwayRoad", {
        "chunkPrefabs": [prefab_path(n, "Chunk%02d" % k) for k in range(CHUNKS)], "chunkLength": CHUNK,
        "chunkCount": CHUNKS, "behind": 2, "lanes": LANES, "laneWidth": LANE_W})], position=[ROAD_X, 0, 0])
    traffic = sg.node("Traffic", [sg.comp("HighwayTraffic", {
        "carPrefabs": [prefab_path(n, "Traffic%d" % i) for i in range(len(s["traffic"]))], "poolSize": 14})])
    sun = sg.node("Sun", [sg.comp("Light", {"type": "directional", "color": s["sun"], "intensity": s["sunIntensity"],
                                             "shadows": "soft", "shadowStrength": 0.7}),
                          sg.comp("Lanex_DirectionalLight_RT")], euler=s["sunEuler"])
    air = sg.comp("HighwayScenery", {"ambientLight": s["ambient"], "fogColor": s["fog"], "fogStart": s["fogStart"],
                                     "fogEnd": s["fogEnd"]})
    return sg.node(n, [air], [sun, road, traffic, sg.node("Planes", None, planes(s), position=[ROAD_X, 0, 0])],
                   id="scenery%d" % index, active=False)


# ---------------------------------------------------------------------------------------------
# The canvas: HUD, pause panel, results panel.

def hud():
    strip = sg.STRIP
    kids = [
        # Run numbers, top left.
        sg.node("Run", [sg.image(strip, anchor=(0, 1), pivot=(0, 1), pos=(20, -20), size=(300, 132))], [
            sg.text_node("DistanceCaption", "DISTANCE", 20, sg.TEXT_DIM, sg.MIDDLE_LEFT, True, anchor=(0, 1), pivot=(0, 1),
                         pos=(16, -8), size=(140, 30)),
            sg.node("Distance", [sg.label("0.00 KM", 32, sg.TEXT, sg.MIDDLE_RIGHT, True, anchor=(1, 1), pivot=(1, 1),
                                          pos=(-16, -4), size=(170, 38)),
                                 sg.comp("HighwayCountingText", {"decimals": 2, "suffix": " KM", "seconds": 0.3})],
                    id="hwDistance"),
            sg.text_node("NearCaption", "NEAR MISS", 20, sg.TEXT_DIM, sg.MIDDLE_LEFT, True, anchor=(0, 1), pivot=(0, 1),
                         pos=(16, -50), size=(140, 30)),
            sg.node("NearMiss", [sg.label("0", 32, sg.ACCENT, sg.MIDDLE_RIGHT, True, anchor=(1, 1), pivot=(1, 1),
                                          pos=(-16, -46), size=(170, 38)),
                                 sg.comp("HighwayCountingText", {"seconds": 0.3})], id="hwNearMiss"),
            sg.text_node("Combo", "", 30, sg.NITRO, sg.MIDDLE_RIGHT, True, id="hwCombo", anchor=(1, 1), pivot=(1, 1),
                         pos=(-16, -88), size=(170, 38)),
        ]),
        # Coins and smashed cars, top right (left of the pause button).
        sg.node("Counts", [sg.image(strip, anchor=(1, 1), pivot=(1, 1), pos=(-120, -20), size=(250, 96))], [
            sg.node("CoinDot", [sg.image(sg.ACCENT, sprite="UI/Race/Circle", anchor=(0, 1), pivot=(0, 1), pos=(14, -10),
                                         size=(30, 30))]),
            sg.text_node("Coins", "0", 30, sg.TEXT, sg.MIDDLE_RIGHT, True, id="hwCoins", anchor=(1, 1), pivot=(1, 1),
                         pos=(-16, -6), size=(160, 38)),
            sg.text_node("SmashCaption", "SMASHED", 18, sg.TEXT_DIM, sg.MIDDLE_LEFT, True, anchor=(0, 1), pivot=(0, 1),
                         pos=(14, -54), size=(110, 30)),
            sg.text_node("Smashed", "0", 30, sg.BAD, sg.MIDDLE_RIGHT, True, id="hwSmashed", anchor=(1, 1), pivot=(1, 1),
                         pos=(-16, -50), size=(110, 38)),
        ]),
        sg.button("Pause", "II", [lcall("OnPause")], sg.BUTTON, font=34, id="hwPauseBtn", anchor=(1, 1),
                  pivot=(1, 1), pos=(-20, -20), size=(86, 86)),
        # The rotate button (key R): the car's barrel roll. Above the brake, clear of the touch controls.
        sg.button("Rotate", "ROTATE", [{"target": {"ref": "hwRotateBtn"}, "component": "HighwayRotateButton",
                                        "method": "Rotate"}], sg.NITRO, sg.TEXT_DARK, font=24, id="hwRotateBtn",
                  anchor=(1, 0), pivot=(1, 0), pos=(-206, 176), size=(150, 70),
                  extra=[sg.comp("HighwayRotateButton", {"key": "R", "effect": {"ref": "hwRollPuff"}, "cooldown": 1.2})]),
        # The time-attack clock, top centre under the speed.
        sg.node("Clock", [sg.image(strip, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -132), size=(220, 80))], [
            sg.text_node("Time", "00:45", 50, sg.TEXT, bold=True, id="hwClock", **sg.FULL),
        ], id="hwClockPanel", active=False),
        # Speed, top centre (the car sits at the bottom centre).
        sg.node("Speed", [sg.image(strip, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -20), size=(220, 104))], [
            sg.text_node("Value", "0", 54, sg.TEXT, bold=True, id="hwSpeed", anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -4),
                         size=(210, 64)),
            sg.text_node("Unit", "KM/H", 20, sg.TEXT_DIM, bold=True, anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 6),
                         size=(210, 28)),
        ]),
    ]
    # Pickup gauges, left side: icon, bar, and the flash when taken. The dashboard stacks the
    # shown ones from GAUGE_TOP down, GAUGE_STEP apart, in this order.
    for i, (kind, fill_id, effect_id, shown) in enumerate([("magnet", "hwMagnetFill", "hwMagnetEffect", True),
                                                           ("nitro", "hwNitroFill", "hwNitroEffect", False),
                                                           ("timer", "hwTimeFill", "hwTimerEffect", False)]):
        colour = PICKUP_COLOURS[kind]
        y = GAUGE_TOP - i * GAUGE_STEP
        kids.append(sg.node("Gauge_" + kind, [sg.image(strip, anchor=(0, 1), pivot=(0, 1), pos=(20, y), size=(300, 54))], [
            sg.node("Icon", [sg.image(colour, sprite="UI/Highway/Icon_" + kind, anchor=(0, 0.5), pivot=(0, 0.5), pos=(8, 0),
                                      size=(42, 42))]),
            sg.node("Back", [sg.image([0.2, 0.22, 0.28, 1], anchor=(0, 0.5), pivot=(0, 0.5), pos=(60, 0), size=(224, 16))]),
            sg.node("Fill", [sg.comp("Image", dict(sg.rect(anchor=(0, 0.5), pivot=(0, 0.5), pos=(60, 0), size=(224, 16)),
                                                   color=colour, type=sg.IMAGE_FILLED, fillMethod=sg.FILL_HORIZONTAL,
                                                   fillAmount=0.0, raycastTarget=False))], id=fill_id),
        ], id="hwGauge_" + kind, active=shown))
        kids.append(sg.node("Flash_" + kind, [sg.image([colour[0], colour[1], colour[2], 0.0], **sg.FULL),
                                              sg.comp("Animator", {"controller": FLASH_MACHINE})],
                            id=effect_id, active=False))
    # The smash banner: clear until a smash plays its pop.
    kids.append(sg.node("Smash", [sg.label("SMASHED!", 64, [sg.BAD[0], sg.BAD[1], sg.BAD[2], 0], bold=True,
                                           anchor=(0.5, 0.5), pivot=(0.5, 0.5), pos=(0, 120), size=(600, 90)),
                                  sg.comp("Animator", {"controller": SMASH_MACHINE})], id="hwDestroyTxt"))
    kids.append(controls())
    dash = sg.comp("HighwayDashboard", {
        "speedText": {"ref": "hwSpeed"}, "distanceText": {"ref": "hwDistance"}, "nearMissText": {"ref": "hwNearMiss"},
        "comboText": {"ref": "hwCombo"}, "clockText": {"ref": "hwClock"}, "clockPanel": {"ref": "hwClockPanel"},
        "coinsText": {"ref": "hwCoins"}, "destroyedText": {"ref": "hwSmashed"},
        "timeFill": {"ref": "hwTimeFill"}, "NitroFill": {"ref": "hwNitroFill"}, "MagnetFill": {"ref": "hwMagnetFill"},
        "TimerEffect": {"ref": "hwTimerEffect"}, "NitroEffect": {"ref": "hwNitroEffect"},
        "MagnetEffect": {"ref": "hwMagnetEffect"}, "DestroyTxt": {"ref": "hwDestroyTxt"},
        "gaugeTop": GAUGE_TOP, "gaugeStep": GAUGE_STEP})
    return sg.node("GamePlayPanel", [sg.comp("Widget", sg.rect(**sg.FULL)), dash], kids, id="hwGamePlayPanel", active=False)


def controls():
    """The touch controls of the run, by the stored scheme: steering buttons or wheel, gas and brake."""
    corner = dict(anchor=(0, 0), pivot=(0, 0))
    return sg.node("ControlsPanel", [
        sg.comp("Widget", sg.rect(**sg.FULL)),
        sg.comp("VehicleMobileControls", {
            "gasButton": {"ref": "hwGasBtn"}, "brakeButton": {"ref": "hwBrakeBtn"},
            "leftButton": {"ref": "hwLeftBtn"}, "rightButton": {"ref": "hwRightBtn"},
            "steeringWheel": {"ref": "hwSteeringWheel"},
            "steeringButtonsGroup": {"ref": "hwSteeringButtons"}, "steeringWheelGroup": {"ref": "hwSteeringWheelGroup"}}),
    ], [
        sg.node("SteeringButtons", [sg.comp("Widget", sg.rect(**sg.FULL))], [
            sg.button("Left", None, None, sg.BUTTON, id="hwLeftBtn", pos=(30, 30), size=(150, 150),
                      extra=[sg.comp("VehicleButtonInput")],
                      children=[sg.node("Arrow", [sg.image(sg.TEXT, sprite="UI/Race/ArrowLeft", **sg.rect(size=(84, 84)))])],
                      **corner),
            sg.button("Right", None, None, sg.BUTTON, id="hwRightBtn", pos=(196, 30), size=(150, 150),
                      extra=[sg.comp("VehicleButtonInput")],
                      children=[sg.node("Arrow", [sg.image(sg.TEXT, sprite="UI/Race/ArrowRight", **sg.rect(size=(84, 84)))])],
                      **corner),
        ], id="hwSteeringButtons"),
        sg.node("SteeringWheelGroup", [sg.comp("Widget", sg.rect(**sg.FULL))], [
            sg.node("SteeringWheel", [
                sg.comp("VehicleSteeringWheel", dict(sg.rect(anchor=(0, 0), pivot=(0.5, 0.5), pos=(190, 190), size=(260, 260)))),
                sg.image([1, 1, 1, 0.9], raycast=True, sprite="UI/Race/Wheel", anchor=(0, 0), pivot=(0.5, 0.5),
                         pos=(190, 190), size=(260, 260)),
            ], id="hwSteeringWheel"),
        ], id="hwSteeringWheelGroup", active=False),
        sg.button("Brake", "BRAKE", None, sg.BUTTON, font=24, id="hwBrakeBtn", anchor=(1, 0), pivot=(1, 0), pos=(-206, 30),
                  size=(150, 130), extra=[sg.comp("VehicleButtonInput")]),
        sg.button("Gas", "GAS", None, sg.GOOD, font=28, id="hwGasBtn", anchor=(1, 0), pivot=(1, 0), pos=(-30, 30),
                  size=(160, 200), extra=[sg.comp("VehicleButtonInput")]),
    ], id="hwControlsPanel")


def scheme_choice(name, caption, method, x, element):
    return sg.node(name, [sg.comp("Widget", sg.rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(x, -262), size=(220, 70)))], [
        sg.button("Select", caption, [lcall(method)], sg.BUTTON, font=24, **sg.FULL),
        sg.node("Sel", [sg.image(sg.ACCENT, anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, -10), size=(220, 6))],
                id="hwCntrlSel%d" % element, active=False),
        sg.node("Highlight", [sg.image(sg.ACCENT, anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, -10), size=(220, 6))],
                id="hwCntrlHighlight%d" % element, active=False),
    ])


def pause_panel():
    top = dict(anchor=(0.5, 1), pivot=(0.5, 1))
    kids = [
        sg.node("Coins", [sg.comp("Widget", sg.rect(pos=(0, -88), size=(400, 36), **top))], [
            sg.text_node("Caption", "COINS", 22, sg.TEXT_DIM, sg.MIDDLE_LEFT, True, **sg.FULL),
            sg.text_node("Value", "0", 28, sg.ACCENT, sg.MIDDLE_RIGHT, True, id="hwPauseCoins", **sg.FULL),
        ]),
        sg.button("MusicOn", "MUSIC: ON", [lcall("MusicOn")], sg.GOOD, font=24, id="hwMusicOnBtn", pos=(-150, -146),
                  size=(270, 66), **top),
        sg.button("MusicOff", "MUSIC: OFF", [lcall("MusicOff")], sg.BAD, font=24, id="hwMusicOffBtn", active=False,
                  pos=(-150, -146), size=(270, 66), **top),
        sg.button("SoundOn", "SOUND: ON", [lcall("SoundOn")], sg.GOOD, font=24, id="hwSoundOnBtn", pos=(150, -146),
                  size=(270, 66), **top),
        sg.button("SoundOff", "SOUND: OFF", [lcall("SoundOff")], sg.BAD, font=24, id="hwSoundOffBtn", active=False,
                  pos=(150, -146), size=(270, 66), **top),
        sg.text_node("ControlsCaption", "CONTROLS", 22, sg.TEXT_DIM, bold=True, pos=(0, -228), size=(400, 30), **top),
        scheme_choice("Buttons", "BUTTONS", "ButtonsSelected", -240, 0),
        scheme_choice("SteeringWheel", "WHEEL", "SteerSelected", 0, 1),
        scheme_choice("Tilt", "TILT", "TiltSelected", 240, 2),
        sg.text_node("GraphicsCaption", "GRAPHICS", 22, sg.TEXT_DIM, sg.MIDDLE_LEFT, True, anchor=(0.5, 1), pivot=(0, 1),
                     pos=(-330, -364), size=(220, 60)),
        sg.node("Quality", [sg.comp("Dropdown", dict(sg.rect(anchor=(0.5, 1), pivot=(0, 1), pos=(-60, -364), size=(260, 40)),
                                                     options=["LOW", "MEDIUM", "HIGH", "ULTRA"],
                                                     onValueChanged=[lcall("GfxQualityChanged")])),
                            sg.image([0.93, 0.95, 0.98, 1], raycast=True,
                                     **sg.rect(anchor=(0.5, 1), pivot=(0, 1), pos=(-60, -364), size=(260, 40)))],
                id="hwQualityDropDown", scale=[1.5, 1.5, 1]),
        sg.button("Menu", "MENU", [lcall("Pause_OnMenu")], sg.BUTTON, font=28, anchor=(0.5, 0), pivot=(0.5, 0), pos=(-260, 34),
                  size=(240, 76)),
        sg.button("Restart", "RESTART", [lcall("Pause_OnRestart")], sg.BUTTON, font=28, anchor=(0.5, 0), pivot=(0.5, 0),
                  pos=(0, 34), size=(240, 76)),
        sg.button("Resume", "RESUME", [lcall("OnResume")], sg.ACCENT, sg.TEXT_DARK, font=30, anchor=(0.5, 0),
                  pivot=(0.5, 0), pos=(260, 34), size=(240, 76)),
    ]
    return sg.card("PausePanel", (860, 560), kids, id="hwPausePanel", title="PAUSED")


def counted(name, value_id, value, y, color=sg.TEXT):
    row = sg.stat_row(name, name.upper().replace("_", " "), value_id, value, y)
    row["children"][1]["components"].append(sg.comp("HighwayCountingText", {"seconds": 0.8}))
    row["children"][1]["components"][0]["fields"]["color"] = color
    return row


def results_panel():
    rows = [
        counted("Distance", "hwTotalDistance", "0.00KM", -100),
        counted("Best_combo", "hwTotalCombo", "0", -146),
        counted("Coins", "hwTotalCoins", "0.0", -192, sg.ACCENT),
        counted("Smashed", "hwTotalDestroyed", "0.0", -238, sg.BAD),
        sg.stat_row("CoinBalance", "COIN BALANCE", "hwCompleteCoins", "0", -296),
        sg.stat_row("Currency", "HIGHWAY MONEY", "hwCurrency", "0", -342),
        sg.button("Menu", "MENU", [lcall("OnMenu")], sg.BUTTON, font=28, anchor=(0.5, 0), pivot=(0.5, 0), pos=(-140, 30),
                  size=(250, 76)),
        sg.button("Restart", "RESTART", [lcall("OnRestart")], sg.ACCENT, sg.TEXT_DARK, font=30, anchor=(0.5, 0),
                  pivot=(0.5, 0), pos=(140, 30), size=(250, 76)),
    ]
    content = sg.card("Content", (640, 520), rows, id="hwResultsContent", title="RUN OVER", title_color=sg.ACCENT)
    return sg.node("ResultsPanel", [sg.comp("Widget", sg.rect(**sg.FULL)), sg.comp("Lanex_GameOverPanel", {
        "content": {"ref": "hwResultsContent"}, "totalDistance": {"ref": "hwTotalDistance"},
        "totalCombo": {"ref": "hwTotalCombo"}, "totalCoins": {"ref": "hwTotalCoins"},
        "totalDestroyed": {"ref": "hwTotalDestroyed"}, "completeCoins": {"ref": "hwCompleteCoins"},
        "currencyText": {"ref": "hwCurrency"}})], [content], id="hwResultsPanel")


def canvas():
    return sg.node("HighwayCanvas", [sg.comp("Canvas", {"scaleMode": 1, "referenceResolution": [1280, 720], "matchMode": 0,
                                                        "matchWidthOrHeight": 0.5, "sortingOrder": 12})],
                   [hud(), pause_panel(), results_panel()], id="highwayCanvas")


# ---------------------------------------------------------------------------------------------


def manager():
    return sg.node("HighwayManager", [
        sg.comp("Lanex_Manager", {
            "cntrlSel": [{"ref": "hwCntrlSel%d" % i} for i in range(3)],
            "cntrlHighlight": [{"ref": "hwCntrlHighlight%d" % i} for i in range(3)],
            "GamePlayPanel": {"ref": "hwGamePlayPanel"}, "PausePanel": {"ref": "hwPausePanel"},
            "LoadingPanel": {"ref": "loadingPanel"}, "qualityDropDown": {"ref": "hwQualityDropDown"},
            "musicOnBtn": {"ref": "hwMusicOnBtn"}, "musicOffBtn": {"ref": "hwMusicOffBtn"},
            "soundOnBtn": {"ref": "hwSoundOnBtn"}, "soundOffBtn": {"ref": "hwSoundOffBtn"},
            "countDownSound": {"ref": "hwCountDownSound"}, "pauseCoins": {"ref": "hwPauseCoins"},
            "nitroClipEnd": "Sounds/Effects/Bars"}, id="lanexManager"),
        sg.comp("HighwayGameFlow", {"sceneries": [{"ref": "scenery%d" % i} for i in range(len(SCENERIES))],
                                    "gamePlayPanel": {"ref": "hwGamePlayPanel"}, "startWait": 4.0, "startClock": 45.0,
                                    "bonusDistance": 1.0, "bonusSeconds": 10.0, "crashPenalty": 5.0}),
        sg.comp("HighwayPlayer", {"spawnPoint": {"ref": "hwSpawn"}, "topSpeed": 130.0}),
        sg.comp("HighwayMoneyMultipliers", {"distanceMoney": 100, "nearMissMoney": 10, "overspeedMoney": 2}),
        sg.comp("Lanex_OptionsHandler", {"pausedMenu": {"ref": "hwPausePanel"}, "optionsMenu": {"ref": "hwPausePanel"}}),
        sg.comp("AnimatorControllerForRotation"),
    ], [sg.node("CountDownSound", [sg.comp("AudioSource", {"clip": "Sounds/Effects/StartRace", "playOnAwake": True})],
                id="hwCountDownSound", active=False)])


def camera():
    return sg.node("HighwayCamera", [
        sg.comp("Camera", {"fieldOfView": 50, "nearClip": 0.3, "farClip": 900, "clearFlags": "skybox", "depth": 5}),
        sg.comp("HighwayCamera", {"topViewFov": 50}),
        sg.comp("cameraJerks", {"JerkValue": [0.6, 0, 0.3]}),
    ], [
        # The speed lines come first: the nitro shows the main camera's first child.
        sg.node("SpeedLines", [sg.comp("ParticleSystem", {"playOnAwake": True, "loop": True, "emissionRate": 40,
                                                          "startLifetime": 0.35, "startSpeed": 30, "startSize": 0.06,
                                                          "startColor": [0.9, 0.95, 1.0, 0.6], "maxParticles": 40,
                                                          "shapeAngle": 25, "shapeRadius": 3}),
                               sg.comp("ParticleSystemRenderer", {"materials": [mat("SpeedLines")]})],
                active=False, position=[0, 0, 30], euler=[0, 180, 0]),
        sg.node("SmashTarget", None, None, tag="pos", position=[0, 18, 70]),
    ], id="hwCamera", tag="MainCamera", position=[SPAWN[0], 4, SPAWN[2] - 9])


def part():
    root = sg.node("EndlessLanex", None, [
        manager(),
        sg.node("SpawnPoint", None, None, id="hwSpawn", position=SPAWN, euler=[0, 0, 0]),
        camera(),
        sg.node("NitroSource", [sg.comp("AudioSource", {"clip": "Sounds/Effects/Nitro", "loop": True, "playOnAwake": False})],
                tag="nitroSrc"),
        # The rotate button's puff, put where the car is when it plays.
        sg.node("RollPuff", [sg.comp("ParticleSystem", {"playOnAwake": False, "loop": False, "duration": 0.3,
                                                        "emissionRate": 0, "burstCount": 24, "startLifetime": 0.6,
                                                        "startSpeed": 5, "startSize": 0.7, "startColor": [0.85, 0.92, 1.0, 0.8],
                                                        "colorOverLifetime": True, "endColor": [0.85, 0.92, 1.0, 0],
                                                        "endSizeFactor": 2.0, "maxParticles": 24, "shape": "sphere",
                                                        "shapeRadius": 1.2, "simulationSpace": "world"}),
                             sg.comp("ParticleSystemRenderer", {"materials": [mat("SpeedLines")]})],
                id="hwRollPuff"),
    ] + [scenery(s, i) for i, s in enumerate(SCENERIES)] + [canvas()], id="endlessLanex", active=False)
    return {"comment": "Generated by tools/scenegen/scenegen.py (highway_part.py); edit the generator, not this file.",
            "objects": [root]}
