#!/usr/bin/env python3
"""Synthesises the cars' engine loops and the nitro loop into assets/resources/Sounds/Vehicle.

Seven engine loops (idle; low, medium and high revs on throttle; the same three off throttle)
and one nitro hiss, all seamless loops: every tone has a whole number of cycles in the clip and
the noise is cross-faded over the seam. Each clip has a fixed seed, so a run writes the same
files every time. 16-bit PCM mono at 11025 Hz (engine drones have little content up high).

    python3 tools/soundgen/vehicle_sounds.py
    python3 tools/soundgen/vehicle_sounds.py --list
"""
import argparse
import array
import math
import os
import random
import sys
import wave

TAU = 2.0 * math.pi
RATE = 11025
SECONDS = 1.0  # every loop; whole-number frequencies then repeat exactly at the seam

# name: (firing frequency Hz, harmonic count, brightness, roughness, crackle, level)
# Off-throttle loops are the same revs with fewer, softer harmonics and exhaust crackle.
ENGINE_LOOPS = {
    "EngineIdle": (38, 10, 0.55, 0.35, 0.0, 0.75),
    "EngineLowOn": (62, 14, 0.75, 0.30, 0.0, 0.85),
    "EngineMedOn": (96, 16, 0.85, 0.25, 0.0, 0.85),
    "EngineHighOn": (142, 18, 0.95, 0.20, 0.0, 0.80),
    "EngineLowOff": (58, 8, 0.45, 0.35, 0.05, 0.70),
    "EngineMedOff": (90, 9, 0.50, 0.30, 0.08, 0.70),
    "EngineHighOff": (134, 10, 0.55, 0.25, 0.10, 0.65),
}
NITRO = "Nitro"


def engine_loop(name, freq, harmonics, brightness, roughness, crackle, level):
    rnd = random.Random(hash_seed(name))
    n = int(RATE * SECONDS)
    s = [0.0] * n
    # Harmonic stack of the firing frequency; odd harmonics a little stronger, like a V engine.
    for k in range(1, harmonics + 1):
        amp = (1.0 / k ** (1.6 - brightness)) * (1.25 if k % 2 else 0.8)
        phase = rnd.random() * TAU
        f = freq * k
        if f >= RATE / 2:
            break
        for i in range(n):
            s[i] += amp * math.sin(TAU * f * i / RATE + phase)
    # Cylinder-to-cylinder unevenness: a slow wobble at a whole fraction of the firing rate.
    wob = max(1, freq // 4)
    for i in range(n):
        s[i] *= 1.0 + 0.18 * math.sin(TAU * wob * i / RATE)
    # Rumble: low-passed noise gated by the firing pulses.
    fade = int(0.05 * RATE)
    noise = fold(lowpass([rnd.uniform(-1.0, 1.0) for _ in range(n + fade)], 0.08), n)
    for i in range(n):
        pulse = 0.5 + 0.5 * math.cos(TAU * freq * i / RATE)
        s[i] += roughness * 2.2 * noise[i] * pulse ** 3
    # Off-throttle pops.
    if crackle > 0.0:
        pops = int(crackle * 60)
        for _ in range(pops):
            length = int(0.012 * RATE)
            at = rnd.randrange(n - length)
            amp = rnd.uniform(0.4, 1.0)
            for j in range(length):
                s[at + j] += amp * rnd.uniform(-1.0, 1.0) * math.exp(-j / (0.002 * RATE))
    normalise(s, level)
    return s


def nitro_loop():
    rnd = random.Random(hash_seed(NITRO))
    n = int(RATE * SECONDS)
    fade = int(0.08 * RATE)
    raw = [rnd.uniform(-1.0, 1.0) for _ in range(n + fade)]
    # High hiss (white minus its low part) plus a breathy mid band.
    white = fold(raw, n)
    low = fold(lowpass(raw, 0.15), n)
    mid = fold(lowpass(raw, 0.35), n)
    s = [0.0] * n
    for i in range(n):
        hiss = white[i] - mid[i]
        breath = mid[i] - low[i]
        s[i] = 0.8 * hiss + 0.6 * breath
    # A faint whistle riding on it (whole number of cycles).
    for i in range(n):
        s[i] += 0.12 * math.sin(TAU * 1480 * i / RATE) * (0.7 + 0.3 * math.sin(TAU * 6 * i / RATE))
    normalise(s, 0.7)
    return s


def lowpass(x, a):
    out = [0.0] * len(x)
    y = 0.0
    for i, v in enumerate(x):
        y += a * (v - y)
        out[i] = y
    return out


def fold(x, n):
    """Makes noise of n + fade samples loop over n: the extra tail is cross-faded into the head,
    so the sample after the last one continues where the tail would have gone on."""
    fade = len(x) - n
    out = x[:n]
    for j in range(fade):
        t = j / fade
        out[j] = x[j] * t + x[n + j] * (1.0 - t)
    return out


def normalise(s, level):
    peak = max(abs(v) for v in s) or 1.0
    g = level / peak
    for i in range(len(s)):
        s[i] *= g


def hash_seed(name):
    h = 2166136261
    for ch in name.encode():
        h = ((h ^ ch) * 16777619) & 0xFFFFFFFF
    return h


def write_wav(path, samples):
    pcm = array.array("h", (int(max(-1.0, min(1.0, v)) * 32767.0) for v in samples))
    if sys.byteorder != "little":
        pcm.byteswap()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.normpath(os.path.join(here, "..", "..", "assets", "resources", "Sounds", "Vehicle"))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--out", default=default_out, help="folder that receives the clips")
    ap.add_argument("--list", action="store_true", help="print the clip names and exit")
    args = ap.parse_args()
    names = list(ENGINE_LOOPS) + [NITRO]
    if args.list:
        for name in names:
            print("Vehicle/" + name)
        return
    for name, params in ENGINE_LOOPS.items():
        write_wav(os.path.join(args.out, name + ".wav"), engine_loop(name, *params))
    write_wav(os.path.join(args.out, NITRO + ".wav"), nitro_loop())
    print("wrote %d clips to %s" % (len(names), args.out))


if __name__ == "__main__":
    main()
