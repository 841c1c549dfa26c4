#!/usr/bin/env python3
"""Generates the surface pictures of the race: roads with their lane markings and kerbs, barrier
stripes, concrete, grass, sand, snow, wood, metal and a painted sky for every track theme.

Python 3 standard library only; every picture comes from seeded noise, so a run writes
byte-identical PNG files every time:

    assets/resources/Textures/Road/<Theme>.png   asphalt (planks in the wood theme) across the
                                                  whole road width: kerbs, edge lines and a dashed
                                                  centre line in the theme's colours
    assets/resources/Textures/<Surface>.png       tinted by their materials: Stripes, Concrete,
                                                  Grass, Sand, Snow, Wood, Metal, Dirt, Paving
    assets/resources/Textures/Sky/<Theme>.png     a panorama: gradient, sun haze and clouds

    python3 tools/texgen/texgen.py            # rewrites them (run from anywhere)
    python3 tools/texgen/texgen.py --check    # exit 1 when the committed pictures are stale

Road pictures run across the road (u, left kerb to right kerb) and along it (v): the level
generator's road materials repeat them every ROAD_REPEAT metres of road, continuously from one
piece to the next.
"""
import argparse
import math
import os
import struct
import sys
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT = os.path.join(ROOT, "assets", "resources", "Textures")
sys.path.insert(0, os.path.join(ROOT, "tools", "levelgen"))
import levelgen  # noqa: E402  (the themes' colours)

ROAD_SIZE = 128          # pixels across and along
ROAD_REPEAT = 14.0       # metres of road per picture along (the road is as wide)
SURFACE_SIZE = 128
SKY_SIZE = (256, 128)


# ---------------------------------------------------------------------------------------------
# PNG

def png(width, height, rows):
    """rows: a list of bytearrays, RGB, top row first."""
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def picture(width, height, shade):
    """shade(x, y) -> (r, g, b) in 0..1."""
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            r, g, b = shade(x, y)
            row += bytes((clamp8(r), clamp8(g), clamp8(b)))
        rows.append(row)
    return png(width, height, rows)


def clamp8(v):
    return max(0, min(255, int(round(v * 255.0))))


# ---------------------------------------------------------------------------------------------
# Seeded, tileable value noise

def hash01(ix, iy, seed):
    h = (ix * 374761393 + iy * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def value_noise(x, y, period, seed):
    """Smooth noise in 0..1 that repeats every `period` cells."""
    ix, iy = int(math.floor(x)), int(math.floor(y))
    fx, fy = x - ix, y - iy
    sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    a = hash01(ix % period, iy % period, seed)
    b = hash01((ix + 1) % period, iy % period, seed)
    c = hash01(ix % period, (iy + 1) % period, seed)
    d = hash01((ix + 1) % period, (iy + 1) % period, seed)
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy


def fbm(u, v, base, octaves, seed):
    """Fractal noise over the unit square (tileable), 0..1."""
    total, amp, norm, cells = 0.0, 1.0, 0.0, base
    for o in range(octaves):
        total += value_noise(u * cells, v * cells, cells, seed + o) * amp
        norm += amp
        amp *= 0.5
        cells *= 2
    return total / norm


def mix(a, b, t):
    return [a[i] + (b[i] - a[i]) * t for i in range(3)]


# ---------------------------------------------------------------------------------------------
# Roads

def road(theme):
    pal = levelgen.PALETTES[theme]
    base, line, kerb = pal["road"][:3], pal["line"][:3], pal["kerb"][:3]
    wood = theme == "Wood"
    n = ROAD_SIZE
    kerb_w, edge0, edge1, centre_w = 0.035, 0.06, 0.075, 0.012
    seed = sum(map(ord, theme))

    def shade(x, y):
        u, v = (x + 0.5) / n, (y + 0.5) / n
        grain = fbm(u, v, 16, 3, seed)
        if wood:
            plank = int(u * 10)
            c = [ch * (0.82 + 0.3 * hash01(plank, int(v * 3 + plank * 0.37), seed)) for ch in base]
            c = [ch * (0.88 + 0.2 * value_noise(u * 64, v * 4, 64, seed + 3)) for ch in c]
            if (u * 10) % 1.0 < 0.06:
                c = [ch * 0.45 for ch in c]   # the gap between planks
        else:
            c = [ch * (0.86 + 0.28 * grain) for ch in base]
            # Darker tyre tracks down the middle of each lane.
            for lane in (0.28, 0.72):
                c = [ch * (1.0 - 0.1 * max(0.0, 1.0 - abs(u - lane) / 0.08)) for ch in c]
        d = min(u, 1.0 - u)
        if d < kerb_w:
            stripe = int(v * 8) % 2 == 0
            c = kerb if stripe else [0.95, 0.95, 0.95]
            c = [ch * (0.9 + 0.1 * grain) for ch in c]
        elif edge0 < d < edge1 or (abs(u - 0.5) < centre_w and v % 0.5 < 0.3):
            c = [ch * (0.9 + 0.1 * grain) for ch in line]
        return c
    return picture(n, n, shade)


# ---------------------------------------------------------------------------------------------
# Surfaces tinted by their materials (kept near white so the material colour shows)

def surface(kind):
    n = SURFACE_SIZE
    seed = sum(map(ord, kind))

    def shade(x, y):
        u, v = (x + 0.5) / n, (y + 0.5) / n
        if kind == "Stripes":
            # Diagonal warning stripes: the material colour and a dark band.
            t = ((u + v) * 4.0) % 1.0
            k = 1.0 if t < 0.5 else 0.22
            return [k * (0.92 + 0.08 * fbm(u, v, 8, 2, seed))] * 3
        if kind == "Concrete":
            k = 0.78 + 0.22 * fbm(u, v, 8, 4, seed)
            if hash01(x, y, seed) > 0.985:
                k *= 0.8   # pits
            return [k, k, k * 0.98]
        if kind == "Grass":
            k = 0.7 + 0.3 * fbm(u, v, 8, 4, seed)
            blade = hash01(x, y, seed + 9)
            k *= 0.85 + 0.3 * blade
            return [k * 0.95, k, k * 0.85]
        if kind == "Sand":
            ripple = 0.5 + 0.5 * math.sin((v * 6 + 0.15 * math.sin(u * 2 * math.pi)) * 2 * math.pi)
            k = 0.82 + 0.1 * ripple + 0.08 * hash01(x, y, seed)
            return [k, k * 0.97, k * 0.92]
        if kind == "Snow":
            k = 0.9 + 0.1 * fbm(u, v, 4, 3, seed)
            if hash01(x, y, seed) > 0.99:
                k = 1.0   # glints
            return [k * 0.97, k * 0.98, k]
        if kind == "Dirt":
            k = 0.6 + 0.4 * fbm(u, v, 8, 4, seed)
            return [k, k * 0.93, k * 0.85]
        if kind == "Paving":
            k = 0.8 + 0.15 * fbm(u, v, 8, 3, seed)
            if (u * 8) % 1.0 < 0.05 or (v * 8) % 1.0 < 0.05:
                k *= 0.6   # joints between slabs
            return [k, k, k]
        if kind == "Wood":
            ring = 0.5 + 0.5 * math.sin((u * 24 + 3 * fbm(u, v, 4, 3, seed)) * 2 * math.pi)
            k = 0.7 + 0.3 * ring
            return [k, k * 0.85, k * 0.7]
        if kind == "Metal":
            k = 0.75 + 0.2 * value_noise(u * 128, v * 2, 128, seed) + 0.05 * fbm(u, v, 4, 2, seed)
            return [k, k, k * 1.02]
        raise ValueError(kind)
    return picture(n, n, shade)


SURFACES = ["Stripes", "Concrete", "Grass", "Sand", "Snow", "Dirt", "Paving", "Wood", "Metal"]

# ---------------------------------------------------------------------------------------------
# Skies: an equirectangular panorama (u round the horizon, v from the zenith down)

SKIES = {
    "Classic": ([0.30, 0.52, 0.86], [0.78, 0.86, 0.95], 0.55),
    "Jungle": ([0.28, 0.55, 0.78], [0.80, 0.90, 0.85], 0.7),
    "Halloween": ([0.10, 0.05, 0.18], [0.85, 0.40, 0.15], 0.35),
    "Winter": ([0.55, 0.66, 0.80], [0.90, 0.93, 0.97], 0.8),
    "City": ([0.35, 0.50, 0.72], [0.85, 0.82, 0.78], 0.5),
    "Plain": ([0.25, 0.50, 0.90], [0.80, 0.90, 1.00], 0.45),
    "Wood": ([0.35, 0.55, 0.80], [0.92, 0.85, 0.70], 0.6),
    "Night": ([0.02, 0.02, 0.08], [0.15, 0.10, 0.30], 0.25),
    "Desert": ([0.35, 0.55, 0.85], [0.98, 0.85, 0.62], 0.2),
}


def sky_horizon(theme):
    """The colour the sky has at the horizon (the race's fog takes it)."""
    return SKIES[theme][1]


def sky(theme):
    top, horizon, cloudiness = SKIES[theme]
    w, h = SKY_SIZE
    seed = sum(map(ord, theme)) + 7
    night = theme in ("Night", "Halloween")

    def shade(x, y):
        u, v = (x + 0.5) / w, (y + 0.5) / h
        elev = 1.0 - 2.0 * v                  # 1 up, 0 horizon, -1 down
        if elev <= 0.0:
            return [c * (0.85 + 0.15 * (1.0 + elev)) for c in horizon]
        c = mix(horizon, top, elev ** 0.55)
        # Clouds: noise squashed towards the horizon, thinned overhead.
        n = fbm(u, elev ** 0.7 * 0.5, 8, 4, seed)
        k = max(0.0, (n - (1.0 - cloudiness * 0.6)) * 3.0) * min(1.0, elev * 6.0) * (1.0 - elev * 0.5)
        cloud = [0.55, 0.5, 0.6] if night else [1.0, 1.0, 1.0]
        c = mix(c, cloud, min(0.85, k))
        if night and hash01(x, y, seed) > 0.996 and elev > 0.15:
            c = [0.9, 0.9, 1.0]               # stars
        return c
    return picture(w, h, shade)


# ---------------------------------------------------------------------------------------------

def build():
    files = {}
    for theme in sorted(levelgen.PALETTES):
        files[os.path.join(OUT, "Road", theme + ".png")] = road(theme)
        files[os.path.join(OUT, "Sky", theme + ".png")] = sky(theme)
    for kind in SURFACES:
        files[os.path.join(OUT, kind + ".png")] = surface(kind)
    return files


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", action="store_true", help="compare with the files on disk, write nothing")
    args = ap.parse_args()
    files = build()
    stale = []
    for path, data in sorted(files.items()):
        old = None
        if os.path.exists(path):
            with open(path, "rb") as f:
                old = f.read()
        if old != data:
            stale.append(path)
            if not args.check:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
    orphans = [os.path.join(d, n) for d, _, names in os.walk(OUT) for n in names if os.path.join(d, n) not in files]
    if args.check:
        for p in stale:
            print("stale:", os.path.relpath(p, ROOT))
        for p in orphans:
            print("not generated any more:", os.path.relpath(p, ROOT))
        return 1 if stale or orphans else 0
    for p in orphans:
        os.remove(p)
    print("%d pictures, %d written, %d removed" % (len(files), len(stale), len(orphans)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
