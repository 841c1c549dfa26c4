#!/usr/bin/env python3
"""Generates the sky materials of the race and the highway, with their painted panoramas.

Python 3 standard library only; every picture comes from seeded noise, so a run writes
byte-identical files every time:

    assets/resources/SkyBox/<sky>.json            a panoramic sky material; "_FogColor" is the air
                                                  that goes with it (the horizon's colour)
    assets/resources/SkyBox/Textures/<sky>.png    its panorama: u round the horizon (u = 0.5
                                                  looks along +z), v from the zenith down
    assets/resources/SkyBox/Flare.json, Textures/Flare.png   the sun flare sprite of mode 1

    python3 tools/skygen/skygen.py            # rewrites them (run from anywhere)
    python3 tools/skygen/skygen.py --check    # exit 1 when the committed files are stale

The race scene's sky lists (mode 1's five skies with their flares, the twenty skies and ambient
colours by level index of modes 2 to 4) are read from MODE1 and LEVELS by
tools/scenegen/world_part.py. Modes 2 and 3 share the level-indexed list but not their track
themes, so each entry suits both themes at its index (levelgen's MODE2_THEMES and MODE3_THEMES).
"""
import argparse
import json
import math
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "assets", "resources", "SkyBox")
sys.path.insert(0, os.path.join(ROOT, "tools", "texgen"))
import texgen  # noqa: E402  (PNG writer, seeded tileable noise)

SIZE = (512, 256)
FLARE_SIZE = 64


def sky(name, top, horizon, below, clouds=0.0, cloud=(1.0, 1.0, 1.0), sun=None, moon=None, stars=0.0,
        glow=None, aurora=None, cirrus=0.0, ambient=None, seed=0):
    """One sky. sun/moon: (azimuth degrees from +z towards +x, elevation degrees, colour, size);
    glow: (colour, height 0..1) a band above the horizon; aurora: a colour; ambient: the light a
    level under this sky gets."""
    return dict(name=name, top=top, horizon=horizon, below=below, clouds=clouds, cloud=list(cloud), sun=sun,
                moon=moon, stars=stars, glow=glow, aurora=aurora, cirrus=cirrus, ambient=ambient, seed=seed)


# Mode 1: the classic daylight track, five moods with the sun in front of the start.
MODE1 = [
    sky("M1_ClearNoon", [0.18, 0.42, 0.86], [0.74, 0.86, 0.97], [0.55, 0.62, 0.66], clouds=0.25,
        sun=(20, 38, [1.0, 0.97, 0.88], 1.0), seed=1),
    sky("M1_Morning", [0.36, 0.55, 0.84], [0.98, 0.80, 0.66], [0.60, 0.55, 0.55], clouds=0.35,
        cloud=(1.0, 0.90, 0.85), sun=(-35, 12, [1.0, 0.85, 0.62], 1.3), glow=([1.0, 0.70, 0.45], 0.25), seed=2),
    sky("M1_Cumulus", [0.22, 0.48, 0.90], [0.80, 0.89, 0.98], [0.55, 0.62, 0.66], clouds=0.8,
        sun=(45, 30, [1.0, 0.96, 0.86], 1.0), seed=3),
    sky("M1_Golden", [0.28, 0.44, 0.78], [1.0, 0.78, 0.45], [0.62, 0.52, 0.42], clouds=0.4,
        cloud=(1.0, 0.86, 0.66), sun=(10, 16, [1.0, 0.80, 0.50], 1.4), glow=([1.0, 0.62, 0.25], 0.3), seed=4),
    sky("M1_Hazy", [0.45, 0.62, 0.86], [0.88, 0.91, 0.94], [0.66, 0.68, 0.70], clouds=0.15, cirrus=0.6,
        sun=(-15, 45, [1.0, 0.98, 0.92], 1.8), seed=5),
]

# Modes 2 to 4 by level index (mode 1 takes the first ambient colour too). The comment names the
# mode 2 / mode 3 themes at that index.
LEVELS = [
    sky("L00_ForestDay", [0.22, 0.50, 0.80], [0.76, 0.90, 0.86], [0.40, 0.52, 0.42], clouds=0.45,
        sun=(30, 40, [1.0, 0.97, 0.86], 1.0), ambient=[0.52, 0.57, 0.60, 1], seed=10),          # Jungle / Wood
    sky("L01_OrangeDusk", [0.22, 0.12, 0.36], [0.98, 0.52, 0.20], [0.25, 0.14, 0.16], clouds=0.35,
        cloud=(0.55, 0.28, 0.35), sun=(5, 3, [1.0, 0.55, 0.20], 2.2), glow=([1.0, 0.42, 0.12], 0.35),
        ambient=[0.56, 0.40, 0.38, 1], seed=11),                                                # Halloween / Wood
    sky("L02_SnowNight", [0.05, 0.08, 0.18], [0.30, 0.36, 0.50], [0.22, 0.25, 0.32], clouds=0.6,
        cloud=(0.40, 0.44, 0.56), moon=(-40, 35, [0.92, 0.95, 1.0], 1.0), stars=0.5,
        ambient=[0.34, 0.38, 0.52, 1], seed=12),                                                # Winter / Night
    sky("L03_WarmHaze", [0.36, 0.56, 0.82], [0.94, 0.84, 0.66], [0.70, 0.60, 0.46], clouds=0.2, cirrus=0.5,
        sun=(-20, 30, [1.0, 0.92, 0.76], 1.5), ambient=[0.62, 0.56, 0.48, 1], seed=13),          # City / Desert
    sky("L04_ClearBright", [0.10, 0.40, 0.92], [0.70, 0.86, 1.00], [0.50, 0.60, 0.68], clouds=0.2,
        sun=(50, 48, [1.0, 0.98, 0.90], 0.9), ambient=[0.54, 0.60, 0.68, 1], seed=14),           # Plain / Jungle
    sky("L05_Overcast", [0.46, 0.52, 0.60], [0.78, 0.80, 0.82], [0.50, 0.52, 0.54], clouds=1.0,
        cloud=(0.70, 0.72, 0.76), ambient=[0.56, 0.58, 0.62, 1], seed=15),                        # Jungle / City
    sky("L06_MoonNight", [0.02, 0.02, 0.07], [0.16, 0.10, 0.28], [0.06, 0.05, 0.10], clouds=0.25,
        cloud=(0.30, 0.24, 0.40), moon=(15, 28, [1.0, 0.96, 0.82], 1.8), stars=1.0,
        ambient=[0.28, 0.26, 0.40, 1], seed=16),                                                # Halloween / Night
    sky("L07_PaleMorning", [0.50, 0.72, 0.90], [0.98, 0.94, 0.84], [0.78, 0.76, 0.72], clouds=0.3,
        cloud=(1.0, 0.96, 0.92), sun=(-50, 14, [1.0, 0.92, 0.78], 1.4), glow=([1.0, 0.88, 0.70], 0.2),
        ambient=[0.64, 0.64, 0.62, 1], seed=17),                                                # Winter / Desert
    sky("L08_CumulusDay", [0.16, 0.44, 0.88], [0.78, 0.88, 0.98], [0.52, 0.60, 0.64], clouds=0.85,
        sun=(-25, 36, [1.0, 0.96, 0.86], 1.0), ambient=[0.52, 0.57, 0.66, 1], seed=18),          # City / Jungle
    sky("L09_GoldSunset", [0.20, 0.30, 0.62], [1.0, 0.70, 0.32], [0.48, 0.36, 0.30], clouds=0.45,
        cloud=(1.0, 0.66, 0.42), sun=(35, 7, [1.0, 0.70, 0.35], 1.8), glow=([1.0, 0.55, 0.20], 0.35),
        ambient=[0.62, 0.50, 0.42, 1], seed=19),                                                # Plain / City
    sky("L10_MistyGreen", [0.40, 0.58, 0.66], [0.82, 0.88, 0.82], [0.50, 0.56, 0.50], clouds=0.5, cirrus=0.4,
        cloud=(0.90, 0.94, 0.90), sun=(0, 25, [0.96, 0.98, 0.88], 2.0), ambient=[0.52, 0.58, 0.52, 1],
        seed=20),                                                                               # Jungle / Wood
    sky("L11_CrimsonDusk", [0.14, 0.04, 0.20], [0.78, 0.16, 0.14], [0.18, 0.06, 0.08], clouds=0.5,
        cloud=(0.32, 0.10, 0.18), sun=(-30, 2, [1.0, 0.36, 0.16], 2.4), glow=([0.95, 0.25, 0.10], 0.4),
        ambient=[0.50, 0.32, 0.36, 1], seed=21),                                                # Halloween / Wood
    sky("L12_AuroraNight", [0.01, 0.03, 0.08], [0.06, 0.14, 0.20], [0.04, 0.06, 0.08], clouds=0.1,
        cloud=(0.12, 0.18, 0.22), aurora=[0.20, 0.95, 0.55], stars=0.8, ambient=[0.26, 0.36, 0.40, 1],
        seed=22),                                                                               # Winter / Night
    sky("L13_DustAfternoon", [0.52, 0.50, 0.46], [0.90, 0.66, 0.40], [0.62, 0.46, 0.30], clouds=0.3,
        cloud=(0.92, 0.74, 0.52), sun=(40, 26, [1.0, 0.82, 0.55], 2.0), glow=([0.95, 0.62, 0.30], 0.3),
        ambient=[0.64, 0.52, 0.40, 1], seed=23),                                                # City / Desert
    sky("L14_SpringCirrus", [0.20, 0.52, 0.94], [0.82, 0.92, 1.00], [0.56, 0.64, 0.70], clouds=0.1, cirrus=1.0,
        sun=(-45, 42, [1.0, 0.98, 0.92], 1.0), ambient=[0.56, 0.62, 0.70, 1], seed=24),          # Plain / Jungle
    sky("L15_Storm", [0.16, 0.18, 0.24], [0.46, 0.50, 0.54], [0.22, 0.24, 0.26], clouds=1.0,
        cloud=(0.30, 0.32, 0.38), ambient=[0.40, 0.42, 0.48, 1], seed=25),                        # Jungle / City
    sky("L16_StarryPurple", [0.05, 0.01, 0.12], [0.34, 0.12, 0.42], [0.10, 0.04, 0.14], clouds=0.15,
        cloud=(0.36, 0.18, 0.44), moon=(-20, 45, [0.90, 0.86, 1.0], 1.1), stars=1.6,
        ambient=[0.34, 0.26, 0.44, 1], seed=26),                                                # Halloween / Night
    sky("L17_IceNoon", [0.42, 0.66, 0.92], [0.94, 0.97, 1.00], [0.82, 0.86, 0.90], clouds=0.2, cirrus=0.3,
        sun=(25, 55, [1.0, 1.0, 0.96], 2.2), ambient=[0.66, 0.70, 0.76, 1], seed=27),            # Winter / Desert
    sky("L18_TropicEvening", [0.10, 0.40, 0.56], [1.0, 0.74, 0.58], [0.40, 0.36, 0.36], clouds=0.5,
        cloud=(1.0, 0.78, 0.70), sun=(-10, 10, [1.0, 0.76, 0.50], 1.6), glow=([1.0, 0.60, 0.45], 0.3),
        ambient=[0.58, 0.52, 0.50, 1], seed=28),                                                # City / Jungle
    sky("L19_BlueHour", [0.04, 0.08, 0.30], [0.80, 0.50, 0.60], [0.14, 0.12, 0.22], clouds=0.25,
        cloud=(0.40, 0.30, 0.46), stars=0.4, glow=([0.90, 0.48, 0.52], 0.3), ambient=[0.40, 0.38, 0.52, 1],
        seed=29),                                                                               # Plain / City
]

# The highway's three sceneries (their scene sets the fog; the horizon here matches it).
HIGHWAY = [
    sky("sk13", [0.20, 0.44, 0.86], [0.68, 0.76, 0.88], [0.40, 0.42, 0.46], clouds=0.55,
        sun=(30, 42, [1.0, 0.95, 0.86], 1.0), seed=40),                                         # city
    sky("sk14", [0.30, 0.52, 0.84], [0.86, 0.76, 0.60], [0.66, 0.54, 0.38], clouds=0.1, cirrus=0.5,
        sun=(60, 30, [1.0, 0.86, 0.66], 1.8), glow=([0.98, 0.80, 0.55], 0.25), seed=41),         # desert
    sky("sk11", [0.56, 0.62, 0.70], [0.84, 0.88, 0.94], [0.80, 0.84, 0.88], clouds=0.95,
        cloud=(0.92, 0.93, 0.96), seed=42),                                                     # snow
]


def every_sky():
    return MODE1 + LEVELS + HIGHWAY


def direction(azimuth, elevation):
    """World direction of a point on the panorama (azimuth from +z towards +x)."""
    a, e = math.radians(azimuth), math.radians(elevation)
    return [round(math.sin(a) * math.cos(e), 4), round(math.sin(e), 4), round(math.cos(a) * math.cos(e), 4)]


# ---------------------------------------------------------------------------------------------
# Panoramas

def noise_fields():
    """Shared tileable noise over the upper half, computed once: cloud mass, cirrus streaks
    (stretched along the horizon) and curtain rays (stretched upwards)."""
    w, h = SIZE[0], SIZE[1] // 2
    mass, cirrus, rays = [], [], []
    for y in range(h):
        v = (y + 0.5) / h
        mass.append([texgen.fbm((x + 0.5) / w, v * 0.5, 8, 4, 101) for x in range(w)])
        cirrus.append([texgen.value_noise((x + 0.5) / w * 8, v * 48, 8, 202) for x in range(w)])
        rays.append([texgen.value_noise((x + 0.5) / w * 96, v * 3, 96, 303) for x in range(w)])
    return mass, cirrus, rays


def body_light(dots, size):
    """Brightness of a sun or moon seen at cosine `dots` from it: (disc, halo) per column."""
    edge = math.cos(math.radians(1.6 * size))
    sharp, wide = 400.0 / size, 18.0 / size
    return [(1.0 if c > edge else 0.0, c ** sharp * 0.6 + c ** wide * 0.25) if c > 0.0 else (0.0, 0.0)
            for c in dots]


def panorama(s, fields):
    mass, cirrus, rays = fields
    w, h = SIZE
    half = h // 2
    shift = (s["seed"] * 97) % w          # every sky its own stretch of the shared clouds
    top, horizon, below = s["top"], s["horizon"], s["below"]
    bodies = [(direction(b[0], b[1]), b[2], b[3]) for b in (s["sun"], s["moon"]) if b]
    sun = direction(s["sun"][0], s["sun"][1]) if s["sun"] else None
    sun_colour = s["sun"][2] if s["sun"] else None
    cols = [((x + 0.5) / w - 0.5) * 2.0 * math.pi for x in range(w)]
    sin_az, cos_az = [math.sin(a) for a in cols], [math.cos(a) for a in cols]
    cloud_on, cirrus_on = s["clouds"] > 0.0, s["cirrus"] > 0.0
    threshold = 0.78 - s["clouds"] * 0.42
    # Clouds take light from the sun side.
    cloud_lit = [s["cloud"]] * w
    if sun:
        cloud_lit = [[s["cloud"][i] * (0.85 + 0.25 * max(0.0, sin_az[x] * sun[0] + cos_az[x] * sun[2]) * sun_colour[i])
                      for i in range(3)] for x in range(w)]
    rows = []
    for y in range(h):
        v = (y + 0.5) / h
        elev = 1.0 - 2.0 * v                      # 1 up, 0 horizon, -1 down
        if elev <= 0.0:
            c = texgen.mix(horizon, below, min(1.0, (-elev) ** 0.5))
            rows.append(bytearray(bytes((texgen.clamp8(c[0]), texgen.clamp8(c[1]), texgen.clamp8(c[2]))) * w))
            continue
        theta = (0.5 - v) * math.pi               # elevation angle
        ct, st = math.cos(theta), math.sin(theta)
        base = texgen.mix(horizon, top, elev ** 0.5)
        if s["glow"]:
            gc, gh = s["glow"]
            base = texgen.mix(base, gc, max(0.0, 1.0 - elev / gh) ** 2 * 0.8)
        lights = [(body_light([(sin_az[x] * b[0][0] + cos_az[x] * b[0][2]) * ct + st * b[0][1] for x in range(w)], b[2]), b[1])
                  for b in bodies]
        yy = min(half - 1, int(elev ** 0.7 * half))
        mass_row, cirrus_row, rays_row = mass[yy], cirrus[yy], rays[min(half - 1, y)]
        fade = min(1.0, elev * 8.0) * (1.0 - elev * 0.55)
        star_fade = min(1.0, elev * 4.0)
        row = bytearray()
        for x in range(w):
            c = base
            if s["stars"] > 0.0 and elev > 0.08 and texgen.hash01(x, y, s["seed"]) > 1.0 - 0.004 * s["stars"]:
                c = texgen.mix(c, [1.0, 1.0, 1.0], (0.5 + 0.5 * texgen.hash01(y, x, s["seed"] + 5)) * star_fade)
            if s["aurora"]:
                # Curtains: a wavy lower edge, rays fading upwards.
                az = cols[x]
                edge = 0.16 + 0.06 * math.sin(az * 3.0 + 1.3) + 0.03 * math.sin(az * 7.0 + 0.4)
                above = elev - edge
                if -0.02 < above < 0.35:
                    k = (min(1.0, (above + 0.02) / 0.04) * (1.0 - above / 0.35) ** 1.5 *
                         (0.25 + 0.75 * rays_row[(x + shift) % w]))
                    c = [c[i] + s["aurora"][i] * k * 0.9 for i in range(3)]
            for (light, colour) in lights:
                disc, halo = light[x]
                if disc or halo > 0.002:
                    c = [c[i] * (1.0 - disc) + colour[i] * (disc + halo) for i in range(3)]
            k = 0.0
            n = mass_row[(x + shift) % w]
            if cloud_on:
                k = max(0.0, (n - threshold) * 3.2) * fade
            if cirrus_on:
                k += max(0.0, cirrus_row[(x + shift) % w] - 0.55) * 1.6 * s["cirrus"] * fade * n
            if k > 0.0:
                c = texgen.mix(c, cloud_lit[x], min(0.92, k))
            row += bytes((texgen.clamp8(c[0]), texgen.clamp8(c[1]), texgen.clamp8(c[2])))
        rows.append(row)
    return texgen.png(w, h, rows)


def flare():
    """A sun flare on black (drawn added): a soft core, a faint ring and six short rays."""
    n = FLARE_SIZE

    def shade(x, y):
        dx, dy = (x + 0.5) / n * 2 - 1, (y + 0.5) / n * 2 - 1
        r = math.hypot(dx, dy)
        a = math.atan2(dy, dx)
        core = max(0.0, 1.0 - r) ** 3
        ring = max(0.0, 1.0 - abs(r - 0.72) / 0.07) * 0.4
        rays = max(0.0, math.cos(a * 6.0)) ** 16 * max(0.0, 1.0 - r) * 0.7
        k = min(1.0, core + ring + rays)
        return [k, k * 0.94, k * 0.78]
    return texgen.picture(n, n, shade)


def material(s):
    f = {"shader": "Skybox/Panoramic", "mainTexture": "SkyBox/Textures/" + s["name"],
         "colors": {"_Tint": [0.5, 0.5, 0.5, 1], "_FogColor": s["horizon"] + [1],
                    "_SkyTint": s["top"] + [1], "_GroundColor": s["below"] + [1]},
         "floats": {"_Exposure": 1.0, "_Rotation": 0.0}}
    return {"type": "Material", "fields": f}


def encode(value):
    return value if isinstance(value, bytes) else (json.dumps(value, indent=1) + "\n").encode()


def build():
    files = {}
    fields = noise_fields()
    names = set()
    for s in every_sky():
        assert s["name"] not in names, s["name"]
        names.add(s["name"])
        files[os.path.join(OUT, s["name"] + ".json")] = encode(material(s))
        files[os.path.join(OUT, "Textures", s["name"] + ".png")] = panorama(s, fields)
    files[os.path.join(OUT, "Textures", "Flare.png")] = flare()
    files[os.path.join(OUT, "Flare.json")] = encode({"type": "Material", "fields": {
        "shader": "Particles/Additive", "color": [1.0, 0.95, 0.85, 0.9], "mainTexture": "SkyBox/Textures/Flare"}})
    return files


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", action="store_true", help="compare with the files on disk, write nothing")
    args = ap.parse_args()
    sys.path.insert(0, os.path.join(ROOT, "tools", "scenegen"))
    import scenegen  # noqa: E402  (writes or compares files under assets/)
    assets = os.path.join(ROOT, "assets")
    files = {os.path.relpath(path, assets): data for path, data in build().items()}
    status = scenegen.write_files(files, args.check)
    # The folder holds nothing else: a sky no longer generated goes (or fails the check).
    orphans = [os.path.join(d, n) for d, _, names in os.walk(OUT) for n in names
               if os.path.relpath(os.path.join(d, n), assets) not in files]
    for p in orphans:
        if args.check:
            print("not generated any more:", os.path.relpath(p, ROOT), file=sys.stderr)
        else:
            os.remove(p)
    return 1 if args.check and orphans else status


if __name__ == "__main__":
    sys.exit(main())
