"""Surfaces and surroundings of the race tracks, for the level generator (levelgen.py).

surface(theme, key) gives the textured look of a themed track material (the pictures come from
tools/texgen/texgen.py). prefabs() writes the dressing props of every theme, dress() places them
round one level: crowds, lamp posts and billboards close to the track, trees, rocks and buildings
farther out, thinning with distance; every prop stands on the ground, clear of the road's
footprint and of the level's route, and has no collider (nothing drives there).

Each level's dressing is one prefab, Track/Dressing/Mode_<m>/Level_<n>, placed by one marker, so
the race scene's marker list stays short and only the chosen level's props are ever loaded.
"""
import json
import math
import os

ROAD_REPEAT = 14.0      # metres of road per road picture (the picture spans the road's width)

# Ground pictures by theme, with metres per repeat.
GROUND = {"Classic": "Grass", "Jungle": "Grass", "Plain": "Grass", "Wood": "Grass", "Desert": "Sand",
          "Winter": "Snow", "City": "Paving", "Halloween": "Dirt", "Night": "Dirt"}
RAIL = {"Wood": "Wood", "Jungle": "Wood"}   # others: metal


def surface(theme, key):
    """Extra material fields for a themed track material, or None to keep it a plain colour."""
    if key == "road":
        return {"color": [1, 1, 1, 1], "mainTexture": "Textures/Road/" + theme, "floats": {"_AlongUV": ROAD_REPEAT}}
    if key == "ground":
        return {"mainTexture": "Textures/" + GROUND[theme], "floats": {"_WorldUV": 6.0}}
    if key in ("barrier", "ramp", "landing"):
        return {"mainTexture": "Textures/Stripes", "floats": {"_AlongUV": 4.0 if key == "barrier" else 6.0}}
    if key == "rail":
        return {"mainTexture": "Textures/" + RAIL.get(theme, "Metal"), "floats": {"_AlongUV": 4.0}}
    if key == "pillar":
        return {"mainTexture": "Textures/" + ("Wood" if theme == "Wood" else "Concrete"), "textureScale": [2, 8]}
    if key == "loop":
        return {"mainTexture": "Textures/Metal", "textureScale": [1, 24]}
    return None


def road_markings(kids):
    """The road picture paints the lines and kerbs: the marking boxes on top would only flicker."""
    return [k for k in kids if not k["name"].startswith(("CentreLine", "Edge", "Kerb"))]


# ---------------------------------------------------------------------------------------------
# Props

# Per theme: (prefab name, band, weight). Bands: "near" (crowds, lamps, billboards beside the
# track), "mid" and "far". Names without a theme folder are made here; the others are the level
# generator's own scenery props.
DRESSING = {
    "Classic": [("Crowd", "near", 3), ("LampPost", "near", 2), ("Billboard", "near", 1),
                ("Tree", "mid", 5), ("Rock", "mid", 2), ("Tree", "far", 4), ("House", "far", 1)],
    "Jungle": [("Crowd", "near", 2), ("Billboard", "near", 1), ("Palm", "mid", 5), ("Bush", "mid", 3),
               ("Palm", "far", 4), ("Bush", "far", 1)],
    "Halloween": [("LampPost", "near", 2), ("Grave", "near", 3), ("Pumpkin", "mid", 3), ("DeadTree", "mid", 4),
                  ("DeadTree", "far", 3), ("Grave", "far", 1)],
    "Winter": [("Crowd", "near", 2), ("LampPost", "near", 2), ("Pine", "mid", 6), ("Snowman", "mid", 2),
               ("Pine", "far", 5), ("House", "far", 1)],
    "City": [("Crowd", "near", 3), ("LampPost", "near", 3), ("Billboard", "near", 2), ("Block", "mid", 3),
             ("Tower", "mid", 2), ("Tower", "far", 4), ("Block", "far", 2)],
    "Plain": [("Crowd", "near", 2), ("Billboard", "near", 1), ("Bush", "mid", 4), ("Rock", "mid", 3),
              ("Rock", "far", 2), ("House", "far", 2)],
    "Wood": [("Crowd", "near", 2), ("LampPost", "near", 1), ("Pine", "mid", 6), ("LogPile", "mid", 2),
             ("Pine", "far", 6), ("House", "far", 1)],
    "Night": [("LampPost", "near", 4), ("Billboard", "near", 2), ("Crowd", "near", 1), ("Tower", "mid", 3),
              ("Tower", "far", 4)],
    "Desert": [("Billboard", "near", 1), ("Crowd", "near", 1), ("Cactus", "mid", 5), ("Rock", "mid", 3),
               ("Rock", "far", 4), ("Cactus", "far", 2)],
}
BANDS = {"near": (16.0, 40.0), "mid": (40.0, 130.0), "far": (130.0, 320.0)}
# Props per 100 m of track and side, by band: the farther, the thinner.
DENSITY = {"near": 2.4, "mid": 2.0, "far": 1.0}
CLEARANCE = 14.0        # from the centre line (road half width, rails, a margin) to a prop's middle
ROUTE_CLEARANCE = 12.0  # from any waypoint of the route


_files = {}  # where dress() writes the level prefabs: the generator's file set, given to prefabs()


def prefabs(lg, files):
    """Writes the props made here (crowds, lamp posts, billboards, houses, graves) per theme."""
    global _files
    _files = files
    check_props(lg)
    box = lg.mesh("box")
    cyl = lg.mesh("cylinder", radius=0.5, height=1, segments=10)
    # Heads are a few pixels across from the road: a coarse sphere reads the same.
    sph = lg.mesh("sphere", radius=0.5, segments=8, rings=4)
    shirts = [lg.material("Track/Dressing/Shirt%d" % i, c, files) for i, c in enumerate(lg.SPECTATOR_SHIRTS)]
    skin = lg.material("Track/Dressing/Skin", lg.rgb(0.85, 0.65, 0.5), files)
    steel = lg.material("Track/Dressing/Steel", lg.rgb(0.55, 0.57, 0.6), files, smooth=0.6,
                        extra={"mainTexture": "Textures/Metal"})
    bench = lg.material("Track/Dressing/Stand", lg.rgb(0.7, 0.7, 0.72), files, extra={"mainTexture": "Textures/Concrete"})
    wall = lg.material("Track/Dressing/Wall", lg.rgb(0.85, 0.8, 0.7), files, extra={"mainTexture": "Textures/Concrete"})
    roof = lg.material("Track/Dressing/Roof", lg.rgb(0.55, 0.2, 0.15), files)
    stone = lg.material("Track/Dressing/Stone", lg.rgb(0.55, 0.55, 0.58), files, extra={"mainTexture": "Textures/Concrete"})
    # A unit lattice tower (scaled to its height where it stands): legs and a cross brace.
    lg.prefab("Track/Dressing/Scaffold", {"name": "Scaffold", "children": [
        lg.visual("Core", box, steel, (0, 0.5, 0), (0.9, 1.0, 0.9)),
        lg.visual("LegL", box, steel, (-0.45, 0.5, -0.45), (0.1, 1.0, 0.1)),
        lg.visual("LegR", box, steel, (0.45, 0.5, 0.45), (0.1, 1.0, 0.1))]}, files)
    for theme in sorted(DRESSING):
        pal = lg.PALETTES[theme]
        glow = theme in ("Night", "Halloween")
        lamp = lg.material("Track/Dressing/%s/Lamp" % theme, lg.rgb(1.0, 0.85, 0.5) if theme != "Halloween"
                           else lg.rgb(1.0, 0.5, 0.1), files, glow=True)
        board = lg.material("Track/Dressing/%s/Board" % theme, pal["barrier"], files, glow=glow,
                            extra={"mainTexture": "Textures/Stripes", "textureScale": [1, 0.25]})
        face = lg.material("Track/Dressing/%s/BoardFace" % theme, pal["line"], files, glow=glow)
        base = "Track/Dressing/%s/" % theme
        # A stand of twelve spectators on two steps.
        kids = [lg.visual("Step0", box, bench, (0, 0.5, 0), (10, 1, 2)), lg.visual("Step1", box, bench, (0, 1.5, 1.2), (10, 1, 1.6))]
        for i in range(12):
            row = i // 6
            x = -4.2 + (i % 6) * 1.7 + row * 0.5
            y, z = 1.0 + row, -0.2 + row * 1.2
            kids.append(lg.visual("Body%d" % i, box, shirts[(i * 7 + row) % 4], (x, y + 0.6, z), (0.6, 1.0, 0.4)))
            kids.append(lg.visual("Head%d" % i, sph, skin, (x, y + 1.35, z), (0.45, 0.45, 0.45)))
        lg.prefab(base + "Crowd", {"name": "Crowd", "children": kids}, files)
        lg.prefab(base + "LampPost", {"name": "LampPost", "children": [
            lg.visual("Pole", cyl, steel, (0, 6, 0), (0.35, 12, 0.35)),
            lg.visual("Arm", box, steel, (0, 12, 1.2), (0.25, 0.25, 2.6)),
            lg.visual("Lamp", box, lamp, (0, 11.8, 2.3), (0.8, 0.25, 0.5))]}, files)
        # Tall enough to be seen from the raised road.
        lg.prefab(base + "Billboard", {"name": "Billboard", "children": [
            lg.visual("PostL", cyl, steel, (-5, 14, 0), (0.6, 28, 0.6)),
            lg.visual("PostR", cyl, steel, (5, 14, 0), (0.6, 28, 0.6)),
            lg.visual("Board", box, board, (0, 30, 0), (14, 6, 0.5)),
            lg.visual("Face", box, face, (0, 30, -0.3), (12, 4, 0.1))]}, files)
        lg.prefab(base + "House", {"name": "House", "children": [
            lg.visual("Walls", box, wall, (0, 3, 0), (9, 6, 7)),
            lg.visual("Roof", box, roof, (0, 6.6, 0), (9.6, 1.2, 7.6))]}, files)
        lg.prefab(base + "Grave", {"name": "Grave", "children": [
            lg.visual("Stone", box, stone, (0, 1.0, 0), (1.2, 2.0, 0.35)),
            lg.visual("Top", cyl, stone, (0, 2.0, 0), (1.2, 0.35, 1.2), euler=(90, 0, 0))]}, files)


OWN = {"Crowd", "LampPost", "Billboard", "House", "Grave"}


def check_props(lg):
    """Every dressing name is a prop made here or one of the theme's own scenery props."""
    for theme, items in DRESSING.items():
        known = OWN | {n for n, _ in lg.SCENERY[theme]}
        for name, _, _ in items:
            if name not in known:
                raise ValueError("dressing of %s names %s, which that theme has no prefab for" % (theme, name))


def prefab_path(theme, name):
    own = OWN
    return ("Track/Dressing/%s/%s" % (theme, name)) if name in own else ("Track/%s/%s" % (theme, name))


def dress(lv, lg):
    """Places the level's dressing (one prefab, one piece of the level)."""
    rng = lg.Rng(0xD7E55000 + lv.mode * 100 + lv.index)  # its own sequence: the track stays as it was
    cell = 20.0
    grid = {}
    for x in lv.samples:
        grid.setdefault((int(math.floor(x.p[0] / cell)), int(math.floor(x.p[2] / cell))), []).append(x.p)
    # (The route runs along the centre line, a little above it: the same clearance keeps props off it.)

    def clear(p, need):
        cx, cz = int(math.floor(p[0] / cell)), int(math.floor(p[2] / cell))
        reach = int(math.ceil(need / cell))
        for i in range(cx - reach, cx + reach + 1):
            for k in range(cz - reach, cz + reach + 1):
                for q in grid.get((i, k), ()):
                    if math.hypot(p[0] - q[0], p[2] - q[2]) < need:
                        return False
        return True

    choices = DRESSING[lv.theme]
    kids = []
    placed = []
    length = lv.samples[-1].s - lv.samples[0].s
    for band, (near, far) in BANDS.items():
        pool = [(n, w) for n, b, w in choices if b == band]
        if not pool:
            continue
        count = int(length / 100.0 * DENSITY[band] * 2)
        for _ in range(count):
            for _try in range(6):
                base = lv.samples[rng.next() % len(lv.samples)]
                side = -1.0 if rng.chance(0.5) else 1.0
                # Closer distances more likely inside each band: the dressing thins outwards.
                t = rng.uniform(0.0, 1.0) ** 1.6
                dist = near + (far - near) * t
                r = lg.flat_dir(base.heading + 90.0)
                p = [base.p[0] + r[0] * side * dist, 0.0, base.p[2] + r[2] * side * dist]
                if not clear(p, max(CLEARANCE, ROUTE_CLEARANCE)):
                    continue
                if any(math.hypot(p[0] - q[0], p[2] - q[2]) < 8.0 for q in placed):
                    continue
                name = rng.weighted(pool)
                if band == "near" and name in ("Crowd", "Billboard"):
                    yaw = base.heading + (90.0 if side > 0 else -90.0)   # facing the track
                else:
                    yaw = rng.uniform(0.0, 360.0)
                # The road runs 30 m and more above the ground: what stands out there is big, and
                # the stands and boards near it are raised to the road's height.
                road_y = base.p[1]
                size = {"near": (0.9, 1.2), "mid": (1.6, 2.6), "far": (2.4, 3.6)}[band]
                scale = [rng.uniform(*size)] * 3
                if name in ("Crowd", "LampPost"):
                    scale = [1.0, 1.0, 1.0]
                if name == "Billboard":
                    scale = [1.0, (road_y + 10.0) / 30.0, 1.0]
                if name in ("Crowd", "LampPost"):
                    # On a scaffold that brings them level with the road.
                    lift = max(0.0, road_y - 2.0)
                    kids.append({"name": "Scaffold", "prefab": "Track/Dressing/Scaffold", "position": lg.vec(p),
                                 "euler": lg.vec([0.0, yaw, 0.0]), "scale": lg.vec([10.0 if name == "Crowd" else 1.2, lift, 3.0 if name == "Crowd" else 1.2])})
                    p = [p[0], lift, p[2]]
                kids.append({"name": name, "prefab": prefab_path(lv.theme, name), "position": lg.vec(p),
                             "euler": lg.vec([0.0, yaw, 0.0]), "scale": lg.vec(scale)})
                placed.append(p)
                break
    path = "Track/Dressing/Mode_%d/Level_%d" % (lv.mode, lv.index + 1)
    # One prop a line: a level has a hundred and more, and only positions differ.
    text = ('{"object": {"name": "Dressing", "comment": "props round the track, no colliders", "children": [\n' +
            ",\n".join(json.dumps(k, separators=(",", ":")) for k in kids) + "\n]}}\n")
    _files[os.path.join(lg.RES, path + ".json")] = text
    lv.add(path, [0.0, 0.0, 0.0], [0.0, 0.0, 0.0], [1.0, 1.0, 1.0], "Dressing")
