#!/usr/bin/env python3
"""Synthesises every sound clip of the game into assets/resources/Sounds.

Nothing is sampled or downloaded: each clip is built from wavetable oscillators, filtered noise
and envelopes. Every clip has its own fixed random seed, so a run writes the same files every
time. Output is 16-bit PCM mono; music and ambience use lower sample rates to keep the
repository small.

    python3 tools/soundgen/soundgen.py                 # writes everything
    python3 tools/soundgen/soundgen.py --only Star Nitro
    python3 tools/soundgen/soundgen.py --list

The race tracks must keep the lengths the sound manager's rotation waits for (39.7 s, 42 s,
38 s and 30 s); they are checked before writing.
"""
import argparse
import array
import math
import os
import random
import sys
import wave

TAU = 2.0 * math.pi

EFFECT_RATE = 22050
MUSIC_RATE = 16000
AMBIENCE_RATE = 16000
LONG_FX_RATE = 11025  # engine drones, rotors: little content up high

# The rotation in the sound manager switches tracks after exactly these lengths.
RACE_TRACK_SECONDS = [39.7, 42.0, 38.0, 30.0]


# ---------------------------------------------------------------------------------------------
# Building blocks


class Clip:
    def __init__(self, seconds, rate):
        self.rate = rate
        self.s = [0.0] * int(round(seconds * rate))

    @property
    def seconds(self):
        return len(self.s) / self.rate


def make_table(harmonics, size=2048):
    """One normalised cycle from (harmonic number, amplitude) pairs."""
    t = [0.0] * size
    for n, a in harmonics:
        for i in range(size):
            t[i] += a * math.sin(TAU * n * i / size)
    peak = max(abs(v) for v in t) or 1.0
    return [v / peak for v in t]


SINE = make_table([(1, 1.0)])
PAD = make_table([(n, 1.0 / n ** 1.4) for n in range(1, 9)])
SAW = make_table([(n, 1.0 / n) for n in range(1, 16)])
BASS = make_table([(1, 1.0), (2, 0.5), (3, 0.3), (4, 0.12)])
SQUARE = make_table([(n, 1.0 / n) for n in range(1, 14, 2)])
BRASS = make_table([(1, 1.0), (2, 0.8), (3, 0.6), (4, 0.45), (5, 0.3), (6, 0.2), (7, 0.12)])
EPIANO = make_table([(1, 1.0), (2, 0.25), (3, 0.12), (4, 0.05)])
ENGINE = make_table([(n, (1.0 / n ** 0.7) * (1.3 if n % 2 else 0.8)) for n in range(1, 13)])
ORGAN = make_table([(1, 1.0), (2, 0.6), (4, 0.3), (6, 0.1)])


def midi(m):
    return 440.0 * 2.0 ** ((m - 69) / 12.0)


def tone(c, t0, dur, freq, amp, table=SINE, attack=0.005, decay=None, release=0.02,
         freq_end=None, vib_rate=0.0, vib_depth=0.0):
    """Adds one note: wavetable oscillator with an exponential glide from freq to freq_end,
    optional vibrato, linear attack, exponential decay and a linear release at the end."""
    rate = c.rate
    s = c.s
    i0 = int(t0 * rate)
    n = int(dur * rate)
    if i0 < 0:
        n += i0
        i0 = 0
    n = min(n, len(s) - i0)
    if n <= 0:
        return
    size = len(table)
    a_n = max(1, int(attack * rate))
    r_n = max(1, int(release * rate))
    dk = math.exp(-1.0 / (decay * rate)) if decay else 1.0
    step0 = freq * size / rate
    ratio = (freq_end / freq) if freq_end else 1.0
    glide = freq_end is not None and ratio != 1.0
    vib_w = TAU * vib_rate / rate
    total = int(dur * rate)
    ph = 0.0
    g = amp
    for k in range(n):
        step = step0 * ratio ** (k / total) if glide else step0
        if vib_depth:
            step *= 1.0 + vib_depth * math.sin(vib_w * k)
        ph += step
        e = g
        if k < a_n:
            e *= k / a_n
        rem = total - k
        if rem < r_n:
            e *= rem / r_n
        s[i0 + k] += e * table[int(ph) % size]
        g *= dk


def white(n, rng):
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


def svf(x, rate, cutoff, q=0.7, mode="band"):
    """State-variable filter (trapezoidal form, stable up to Nyquist). `cutoff` is a number or a
    function of time in seconds, read every 32 samples."""
    out = [0.0] * len(x)
    k = 1.0 / q
    ic1 = ic2 = 0.0
    varying = callable(cutoff)
    a1 = a2 = a3 = 0.0

    def coeffs(fc):
        fc = min(max(fc, 10.0), rate * 0.45)
        g = math.tan(math.pi * fc / rate)
        b1 = 1.0 / (1.0 + g * (g + k))
        return b1, g * b1, g * g * b1

    if not varying:
        a1, a2, a3 = coeffs(cutoff)
    low_mode = mode == "low"
    band_mode = mode == "band"
    for i, v0 in enumerate(x):
        if varying and (i & 31) == 0:
            a1, a2, a3 = coeffs(cutoff(i / rate))
        v3 = v0 - ic2
        v1 = a1 * ic1 + a2 * v3
        v2 = ic2 + a2 * ic1 + a3 * v3
        ic1 = 2.0 * v1 - ic1
        ic2 = 2.0 * v2 - ic2
        if low_mode:
            out[i] = v2
        elif band_mode:
            out[i] = v1
        else:
            out[i] = v0 - k * v1 - v2
    return out


def envelope(seg, rate, attack=0.005, decay=None, release=0.02, shape=None):
    """Applies attack / decay / release (and an optional gain function of time) in place."""
    n = len(seg)
    a_n = max(1, int(attack * rate))
    r_n = max(1, int(release * rate))
    dk = math.exp(-1.0 / (decay * rate)) if decay else 1.0
    g = 1.0
    for k in range(n):
        e = g
        if k < a_n:
            e *= k / a_n
        if n - k < r_n:
            e *= (n - k) / r_n
        if shape is not None and (k & 15) == 0:
            sh = shape(k / rate)
        if shape is not None:
            e *= sh
        seg[k] *= e
        g *= dk
    return seg


def mix(c, t0, seg, gain=1.0):
    s = c.s
    i0 = int(t0 * c.rate)
    for k, v in enumerate(seg):
        i = i0 + k
        if i >= len(s):
            break
        if i >= 0:
            s[i] += gain * v


def noise(c, t0, dur, amp, rng, filt=None, attack=0.005, decay=None, release=0.02, shape=None):
    """Adds a noise burst; filt is (mode, cutoff, q) with cutoff a number or a function."""
    n = int(dur * c.rate)
    if n <= 0:
        return
    seg = white(n, rng)
    if filt:
        mode, fc, q = filt
        seg = svf(seg, c.rate, fc, q, mode)
    envelope(seg, c.rate, attack, decay, release, shape)
    mix(c, t0, seg, amp)


def lowpass_inplace(c, fc):
    c.s = svf(c.s, c.rate, fc, 0.707, "low")


def make_loop(c, overlap):
    """Folds the last `overlap` seconds over the start so the clip loops without a seam."""
    m = int(overlap * c.rate)
    n = len(c.s) - m
    head = c.s[:n]
    for i in range(m):
        w = i / m
        head[i] = head[i] * w + c.s[n + i] * (1.0 - w)
    c.s = head


def fade(c, fade_in=0.0, fade_out=0.0):
    n = len(c.s)
    fi = int(fade_in * c.rate)
    fo = int(fade_out * c.rate)
    for i in range(min(fi, n)):
        c.s[i] *= i / fi
    for i in range(min(fo, n)):
        c.s[n - 1 - i] *= i / fo


def normalise(c, peak):
    m = max((abs(v) for v in c.s), default=0.0)
    if m > 0:
        g = peak / m
        c.s = [v * g for v in c.s]


# ---------------------------------------------------------------------------------------------
# Drums and instruments


def kick(c, t, amp):
    tone(c, t, 0.32, 120.0, amp, SINE, attack=0.001, decay=0.11, release=0.03, freq_end=40.0)
    tone(c, t, 0.01, 1800.0, amp * 0.2, SINE, attack=0.0005, decay=0.003)


def snare(c, t, amp, rng):
    noise(c, t, 0.2, amp, rng, ("band", 1900.0, 0.6), attack=0.001, decay=0.06)
    tone(c, t, 0.1, 200.0, amp * 0.5, SINE, attack=0.001, decay=0.04, freq_end=160.0)


def hat(c, t, amp, rng, open_hat=False):
    noise(c, t, 0.25 if open_hat else 0.05, amp, rng, ("high", c.rate * 0.33, 0.8),
          attack=0.0005, decay=0.07 if open_hat else 0.014)


def engine(c, t0, dur, freq_of, amp_of, rng, rough=0.35, brightness=6.0):
    """An engine: harmonic-rich firing tone whose frequency and level follow the given
    functions of time, roughened by noise pulses locked to the firing phase."""
    rate = c.rate
    n = int(dur * rate)
    seg = [0.0] * n
    size = len(ENGINE)
    ph = 0.0
    f = freq_of(0.0)
    a = amp_of(0.0)
    for k in range(n):
        if (k & 31) == 0:
            t = k / rate
            f = freq_of(t)
            a = amp_of(t)
        ph += f * size / rate
        idx = int(ph) % size
        # pulse-shaped roughness: noise that rises with each firing
        pulse = 1.0 - idx / size
        seg[k] = a * (ENGINE[idx] + rough * pulse * pulse * rng.uniform(-1.0, 1.0))
    seg = svf(seg, rate, lambda t: freq_of(t) * brightness, 0.8, "low")
    mix(c, t0, seg)


def formant_voice(c, t0, dur, f0_of, formants_of, amp, rng, breath=0.15, attack=0.03, release=0.15):
    """A sung or shouted vowel: a sawtooth glottal source through two band-pass formants."""
    rate = c.rate
    n = int(dur * rate)
    src = [0.0] * n
    size = len(SAW)
    ph = 0.0
    f = f0_of(0.0)
    for k in range(n):
        if (k & 31) == 0:
            f = f0_of(k / rate)
        ph += f * size / rate
        src[k] = SAW[int(ph) % size] + breath * rng.uniform(-1.0, 1.0)
    f1 = svf(src, rate, lambda t: formants_of(t)[0], 5.0, "band")
    f2 = svf(src, rate, lambda t: formants_of(t)[1], 6.0, "band")
    seg = [a + 0.6 * b for a, b in zip(f1, f2)]
    envelope(seg, rate, attack, None, release)
    mix(c, t0, seg, amp)


def bell(c, t, freq, amp, decay=0.35):
    for ratio, a in ((1.0, 1.0), (2.0, 0.35), (3.01, 0.18), (4.2, 0.08)):
        tone(c, t, decay * 5.0, freq * ratio, amp * a, SINE, attack=0.002, decay=decay / ratio ** 0.5)


def ping(c, t, freq, amp, decay):
    tone(c, t, decay * 6.0, freq, amp, SINE, attack=0.0005, decay=decay)


# ---------------------------------------------------------------------------------------------
# Music


def chord_notes(root, kind):
    return [root + i for i in ((0, 3, 7) if kind == "m" else (0, 4, 7))]


def race_track(seconds, bars, key, progression, style, seed):
    """A gameplay loop of exactly `seconds`, `bars` bars of 4/4 ending on the bar line."""
    rng = random.Random(seed)
    c = Clip(seconds, MUSIC_RATE)
    beat = seconds / (bars * 4)
    pad_bus = Clip(seconds, MUSIC_RATE)
    bass_bus = Clip(seconds, MUSIC_RATE)
    scale = [0, 3, 5, 7, 10]  # minor pentatonic, always fits the chords below
    melody_note = 0
    for bar in range(bars):
        off, kind = progression[bar % len(progression)]
        root = key + off
        tb = bar * 4 * beat
        intro = bar < 2
        breakdown = bar == bars // 2 or bar == bars // 2 + 1
        last = bar == bars - 1
        # pad
        for m in chord_notes(root + 12, kind):
            tone(pad_bus, tb, 4 * beat + 0.05, midi(m), 0.07, PAD, attack=0.08, release=0.25)
        # bass
        if not intro:
            for e in range(8):
                t = tb + e * beat / 2
                if style == "drive":
                    note = root - 12 if e % 2 else None
                    if note is None:
                        continue
                elif style == "rock":
                    note = root - 12 if e not in (3, 7) else root - 5
                elif style == "wave":
                    note = root - 12 + (12 if e % 2 else 0)
                else:  # rush: rolling sixteenths handled below
                    note = root - 12
                tone(bass_bus, t, beat / 2, midi(note), 0.28, BASS, attack=0.003, decay=beat * 0.5,
                     release=0.02)
            if style == "rush":
                for e in range(16):
                    t = tb + e * beat / 4
                    tone(bass_bus, t, beat / 4, midi(root - 12 + (7 if e % 4 == 3 else 0)), 0.16, BASS,
                         attack=0.002, decay=beat * 0.2, release=0.01)
        # drums
        if not intro and not breakdown:
            for b in range(4):
                t = tb + b * beat
                if style in ("drive", "rush") or b in (0, 2) or (style == "rock" and b == 3 and bar % 2):
                    if not (style == "wave" and b == 2):
                        kick(c, t, 0.55)
                if (style == "wave" and b == 2) or (style != "wave" and b in (1, 3)):
                    snare(c, t, 0.35, rng)
            hits = 16 if style == "rush" else 8
            for h in range(hits):
                t = tb + h * 4 * beat / hits
                hat(c, t, 0.12 if h % 2 else 0.08, rng, open_hat=(style == "drive" and h % 2 == 1))
            if bar % 4 == 3:  # fill into the next phrase
                for h in range(4):
                    snare(c, tb + 3 * beat + h * beat / 4, 0.15 + 0.05 * h, rng)
        elif intro and bar == 1:
            for h in range(8):
                hat(c, tb + h * beat / 2, 0.07, rng)
        # lead
        if not intro and not last:
            if style in ("drive", "wave"):
                tones = chord_notes(root + 24, kind) + [root + 36]
                order = tones if style == "drive" else tones + tones[-2:0:-1]
                for h in range(16):
                    m = order[h % len(order)]
                    tone(c, tb + h * beat / 4, beat / 4, midi(m), 0.055, PAD if style == "wave" else SQUARE,
                         attack=0.002, decay=beat * 0.25, release=0.01)
            else:
                steps = 8
                for h in range(steps):
                    if rng.random() < 0.25:
                        continue
                    melody_note = max(-3, min(7, melody_note + rng.choice((-2, -1, -1, 1, 1, 2))))
                    octave, degree = divmod(melody_note, len(scale))
                    m = key + 24 + 12 * octave + scale[degree]
                    dur = beat / 2 * (2 if rng.random() < 0.2 else 1)
                    tone(c, tb + h * beat / 2, dur, midi(m), 0.08, BRASS if style == "rock" else SQUARE,
                         attack=0.01, decay=beat * 0.8, release=0.03, vib_rate=5.5, vib_depth=0.004)
    lowpass_inplace(pad_bus, 2200.0)
    lowpass_inplace(bass_bus, 900.0)
    for i in range(len(c.s)):
        c.s[i] += pad_bus.s[i] + bass_bus.s[i]
    fade(c, 0.02, 0.6)
    normalise(c, 0.8)
    return c


def menu_music():
    rng = random.Random(11)
    bars = 10
    beat = 0.6  # 100 bpm, ten bars: a 24 s loop
    overlap_bars = 1
    seconds = (bars + overlap_bars) * 4 * beat
    c = Clip(seconds, MUSIC_RATE)
    progression = [(0, ""), (9, "m"), (5, ""), (7, "")]
    key = 60  # C
    melody = [12, 11, 7, 9, 7, 4, 5, 7, 9, 12, 14, 12, 7, 9, 11, 7]
    for bar in range(bars + overlap_bars):
        off, kind = progression[bar % len(progression)]
        root = key + off
        tb = bar * 4 * beat
        for m in chord_notes(root - 12, kind):
            tone(c, tb, 4 * beat + 0.3, midi(m), 0.06, PAD, attack=0.3, release=0.4)
        for b in range(4):
            for m in chord_notes(root, kind):
                tone(c, tb + b * beat + 0.3 * beat, beat * 0.7, midi(m), 0.04, EPIANO, attack=0.005,
                     decay=0.35, release=0.05)
            tone(c, tb + b * beat, beat, midi(root - 24 + (7 if b == 2 else 0)), 0.18, BASS, attack=0.005,
                 decay=0.4, release=0.05)
            if b in (0, 2):
                kick(c, tb + b * beat, 0.3)
            else:
                noise(c, tb + b * beat, 0.08, 0.12, rng, ("band", 2500.0, 1.2), attack=0.001, decay=0.02)
            hat(c, tb + b * beat + beat / 2, 0.05, rng)
        for h in range(4):
            m = key + melody[(bar * 4 + h) % len(melody)]
            bell(c, tb + h * beat, midi(m), 0.05, decay=0.4)
    lowpass_inplace(c, 3500.0)
    make_loop(c, overlap_bars * 4 * beat)
    normalise(c, 0.7)
    return c


# ---------------------------------------------------------------------------------------------
# Jingles


def fanfare(notes, beat, final_chord, seed, table=BRASS):
    rng = random.Random(seed)
    seconds = len(notes) * beat + 2.2
    c = Clip(seconds, EFFECT_RATE)
    for i, m in enumerate(notes):
        tone(c, i * beat, beat * 1.1, midi(m), 0.25, table, attack=0.01, decay=0.5, release=0.03)
        if i % 2 == 0:
            snare(c, i * beat, 0.08, rng)
    t_end = len(notes) * beat
    for m in final_chord:
        tone(c, t_end, 2.0, midi(m), 0.2, table, attack=0.02, decay=1.2, release=0.4, vib_rate=5.0,
             vib_depth=0.003)
    kick(c, t_end, 0.3)
    noise(c, t_end, 1.5, 0.1, rng, ("high", 6000.0, 0.7), attack=0.001, decay=0.4)  # cymbal
    lowpass_inplace(c, 7000.0)
    normalise(c, 0.85)
    return c


def fail_jingle(notes, seed, thud):
    rng = random.Random(seed)
    c = Clip(len(notes) * 0.45 + 1.4, EFFECT_RATE)
    for i, m in enumerate(notes):
        last = i == len(notes) - 1
        dur = 1.4 if last else 0.42
        tone(c, i * 0.45, dur, midi(m), 0.3, BRASS, attack=0.03, release=0.2 if last else 0.06,
             freq_end=midi(m - 0.6) if not last else midi(m - 1.5), vib_rate=6.0 if last else 0.0,
             vib_depth=0.012 if last else 0.0)
    if thud:
        kick(c, (len(notes) - 1) * 0.45, 0.4)
        noise(c, (len(notes) - 1) * 0.45, 0.5, 0.1, rng, ("low", 500.0, 0.7), decay=0.15)
    lowpass_inplace(c, 4000.0)
    normalise(c, 0.85)
    return c


def early_win(notes, seed):
    rng = random.Random(seed)
    c = Clip(len(notes) * 0.08 + 1.3, EFFECT_RATE)
    for i, m in enumerate(notes):
        bell(c, i * 0.08, midi(m), 0.12, decay=0.25)
    t_end = len(notes) * 0.08
    for m in (notes[-1], notes[-1] - 5, notes[-1] - 8):
        tone(c, t_end, 1.2, midi(m), 0.12, ORGAN, attack=0.01, decay=0.6, release=0.2)
    for _ in range(10):
        ping(c, t_end + rng.uniform(0.0, 0.6), rng.uniform(3000.0, 6000.0), 0.05, 0.05)
    normalise(c, 0.85)
    return c


# ---------------------------------------------------------------------------------------------
# Effects


def button_click():
    rng = random.Random(1)
    c = Clip(0.07, EFFECT_RATE)
    tone(c, 0.0, 0.06, 2300.0, 0.6, SINE, attack=0.0005, decay=0.008)
    tone(c, 0.0, 0.06, 1100.0, 0.3, SINE, attack=0.0005, decay=0.012)
    noise(c, 0.0, 0.01, 0.4, rng, ("high", 4000.0, 0.7), attack=0.0002, decay=0.002)
    normalise(c, 0.8)
    return c


def nitro():
    rng = random.Random(2)
    c = Clip(1.6, EFFECT_RATE)
    noise(c, 0.0, 1.6, 0.8, rng, ("band", lambda t: 400.0 + 3500.0 * min(1.0, t / 0.5) * math.exp(-max(0.0, t - 0.5) * 1.5), 1.5),
          attack=0.05, release=0.6)
    tone(c, 0.0, 1.5, 55.0, 0.35, SAW, attack=0.05, decay=0.8, release=0.3, freq_end=90.0)
    noise(c, 0.02, 0.3, 0.5, rng, ("low", 800.0, 0.7), attack=0.002, decay=0.08)  # ignition pop
    normalise(c, 0.85)
    return c


def star():
    c = Clip(1.0, EFFECT_RATE)
    bell(c, 0.0, midi(91), 0.35, decay=0.25)  # G6
    bell(c, 0.06, midi(96), 0.25, decay=0.2)  # C7
    ping(c, 0.12, midi(100), 0.1, 0.08)
    normalise(c, 0.8)
    return c


def bars_fill():
    c = Clip(1.3, EFFECT_RATE)
    for i in range(12):
        f = 500.0 * 2.0 ** (i / 6.0)
        tone(c, i * 0.07, 0.06, f, 0.3, SQUARE, attack=0.001, decay=0.02)
    tone(c, 0.0, 0.9, 300.0, 0.12, PAD, attack=0.05, release=0.1, freq_end=1200.0)
    bell(c, 0.84, midi(88), 0.3, decay=0.15)
    lowpass_inplace(c, 6000.0)
    normalise(c, 0.8)
    return c


def plank():
    rng = random.Random(3)
    c = Clip(0.6, EFFECT_RATE)
    for t, a in ((0.0, 1.0), (0.13, 0.45)):
        tone(c, t, 0.3, 210.0, 0.6 * a, SINE, attack=0.001, decay=0.05, freq_end=130.0)
        tone(c, t, 0.15, 620.0, 0.25 * a, SINE, attack=0.001, decay=0.025)
        noise(c, t, 0.12, 0.5 * a, rng, ("band", 950.0, 1.2), attack=0.0005, decay=0.02)
    normalise(c, 0.85)
    return c


def girl_cheer():
    rng = random.Random(4)
    c = Clip(2.6, EFFECT_RATE)
    # crowd bed
    noise(c, 0.0, 2.6, 0.15, rng, ("band", 1200.0, 0.8), attack=0.3, release=1.0)
    # "woo-hoo!": an "oo" sliding up, then "hoo" with a fall
    formant_voice(c, 0.05, 1.0, lambda t: 330.0 + 250.0 * min(1.0, t / 0.6), lambda t: (320.0 + 200 * t, 900.0 + 300 * t),
                  0.7, rng, breath=0.2)
    formant_voice(c, 1.05, 1.3, lambda t: 560.0 - 120.0 * t, lambda t: (450.0, 1000.0), 0.6, rng, breath=0.35,
                  attack=0.08, release=0.6)
    for k in range(3):  # a few more voices in the crowd
        d = rng.uniform(0.1, 0.4)
        base = rng.uniform(280.0, 420.0)
        formant_voice(c, d, 1.8, lambda t, b=base: b + 120.0 * math.sin(t * 3.0), lambda t: (700.0, 1200.0), 0.18,
                      rng, breath=0.4, attack=0.2, release=0.8)
    normalise(c, 0.85)
    return c


def driver_rap():
    rng = random.Random(5)
    beat = 0.3  # 100 bpm, eighths at 0.15 s
    c = Clip(3.3, EFFECT_RATE)
    for b in range(10):
        t = b * beat
        if b % 2 == 0:
            kick(c, t, 0.55)
        else:
            snare(c, t, 0.4, rng)
        hat(c, t + beat / 2, 0.15, rng)
    vowels = [(700.0, 1200.0), (300.0, 2200.0), (500.0, 900.0), (400.0, 2000.0), (650.0, 1100.0)]
    pitch = [150.0, 150.0, 165.0, 140.0, 150.0, 175.0, 150.0, 135.0]
    for s in range(16):
        if s in (7, 15):
            continue
        v = vowels[rng.randrange(len(vowels))]
        t = 0.15 * s + 0.6
        formant_voice(c, t, 0.12, lambda tt, p=pitch[s % 8]: p - 60.0 * tt, lambda tt, vv=v: vv, 0.5, rng,
                      breath=0.5, attack=0.01, release=0.04)
    normalise(c, 0.85)
    return c


def car_hit_ground():
    rng = random.Random(6)
    c = Clip(0.9, EFFECT_RATE)
    tone(c, 0.0, 0.6, 75.0, 0.9, SINE, attack=0.001, decay=0.2, freq_end=38.0)
    noise(c, 0.0, 0.4, 0.6, rng, ("low", 450.0, 0.8), attack=0.001, decay=0.1)
    for f in (1210.0, 1735.0, 2460.0, 3100.0):
        tone(c, rng.uniform(0.0, 0.05), 0.4, f, 0.07, SINE, attack=0.0005, decay=0.07)
    for _ in range(6):  # loose parts rattling
        noise(c, rng.uniform(0.05, 0.4), 0.03, 0.15, rng, ("band", rng.uniform(1500, 3500), 2.0), attack=0.0005,
              decay=0.008)
    normalise(c, 0.85)
    return c


def car_engine_start():
    rng = random.Random(7)
    c = Clip(2.8, EFFECT_RATE)
    # starter motor: a whining buzz chopped by the compression strokes
    noise(c, 0.0, 0.85, 0.35, rng, ("band", 700.0, 2.0), attack=0.01, release=0.05,
          shape=lambda t: 0.5 + 0.5 * math.sin(TAU * 11.0 * t))
    tone(c, 0.0, 0.85, 240.0, 0.12, SAW, attack=0.02, release=0.05, freq_end=300.0)

    def freq(t):
        if t < 0.35:
            return 25.0 + 170.0 * t / 0.35
        return 42.0 + 153.0 * math.exp(-(t - 0.35) * 3.0)

    engine(c, 0.8, 2.0, freq, lambda t: 0.5 * min(1.0, t / 0.05) * (1.0 if t < 1.6 else (2.0 - t) / 0.4), rng)
    normalise(c, 0.85)
    return c


def start_race():
    c = Clip(3.9, EFFECT_RATE)
    for t in (0.0, 1.0, 2.0):
        tone(c, t, 0.25, 660.0, 0.4, SQUARE, attack=0.003, release=0.03)
    tone(c, 3.0, 0.8, 1320.0, 0.45, SQUARE, attack=0.003, decay=0.9, release=0.1)
    lowpass_inplace(c, 5000.0)
    normalise(c, 0.8)
    return c


def lion_roar():
    rng = random.Random(8)
    c = Clip(2.4, EFFECT_RATE)

    def f0(t):
        return 95.0 + 60.0 * math.sin(math.pi * min(1.0, t / 2.0)) - 20.0 * t

    formant_voice(c, 0.0, 2.3, f0, lambda t: (500.0 + 150.0 * math.sin(math.pi * t / 2.3), 1100.0), 0.9, rng,
                  breath=0.9, attack=0.25, release=0.9)
    noise(c, 0.0, 2.3, 0.4, rng, ("band", 380.0, 1.0), attack=0.3, release=1.0,
          shape=lambda t: 0.6 + 0.4 * math.sin(TAU * 28.0 * t))
    normalise(c, 0.9)
    return c


def elephant():
    rng = random.Random(9)
    c = Clip(1.9, EFFECT_RATE)
    tone(c, 0.0, 1.7, 380.0, 0.5, SAW, attack=0.08, release=0.5, freq_end=640.0, vib_rate=7.0, vib_depth=0.02)
    tone(c, 0.0, 1.7, 760.0, 0.2, SAW, attack=0.08, release=0.5, freq_end=1280.0, vib_rate=7.0, vib_depth=0.02)
    noise(c, 0.0, 1.7, 0.15, rng, ("band", 1500.0, 1.0), attack=0.1, release=0.5)
    c.s = svf(c.s, c.rate, 1400.0, 0.9, "band")
    normalise(c, 0.9)
    return c


def rhino():
    rng = random.Random(10)
    c = Clip(1.7, EFFECT_RATE)
    for t, a in ((0.0, 1.0), (0.45, 0.8), (0.8, 1.0)):
        noise(c, t, 0.35, 0.8 * a, rng, ("low", 600.0, 0.9), attack=0.01, decay=0.1)  # snort
        tone(c, t, 0.4, 70.0, 0.5 * a, SAW, attack=0.02, decay=0.15, freq_end=55.0)
    formant_voice(c, 1.0, 0.7, lambda t: 65.0, lambda t: (300.0, 700.0), 0.5, rng, breath=0.8, attack=0.05,
                  release=0.3)
    normalise(c, 0.9)
    return c


def ice_block():
    rng = random.Random(12)
    c = Clip(1.4, EFFECT_RATE)
    noise(c, 0.0, 0.2, 0.8, rng, ("high", 3000.0, 0.7), attack=0.0003, decay=0.03)  # crack
    for f in (2480.0, 3690.0, 5120.0, 6300.0):
        ping(c, rng.uniform(0.0, 0.03), f, 0.12, 0.12)
    noise(c, 0.05, 1.2, 0.35, rng, ("low", 350.0, 0.8), attack=0.05, release=0.5)  # sliding rumble
    for _ in range(5):
        ping(c, rng.uniform(0.3, 1.0), rng.uniform(2500.0, 5000.0), 0.06, 0.04)
    normalise(c, 0.85)
    return c


def small_ice():
    rng = random.Random(13)
    c = Clip(0.6, EFFECT_RATE)
    noise(c, 0.0, 0.08, 0.5, rng, ("high", 4000.0, 0.7), attack=0.0003, decay=0.01)
    for _ in range(7):
        ping(c, rng.uniform(0.0, 0.25), rng.uniform(3000.0, 7000.0), 0.15, rng.uniform(0.03, 0.08))
    normalise(c, 0.8)
    return c


def big_ice():
    rng = random.Random(14)
    c = Clip(2.2, EFFECT_RATE)
    tone(c, 0.0, 1.8, 60.0, 0.9, SINE, attack=0.002, decay=0.5, freq_end=35.0)
    noise(c, 0.0, 0.8, 0.7, rng, ("low", 700.0, 0.7), attack=0.001, decay=0.2)
    noise(c, 0.0, 1.4, 0.5, rng, ("high", 3500.0, 0.7), attack=0.001, decay=0.35)  # shatter
    for _ in range(20):
        ping(c, rng.uniform(0.0, 1.2), rng.uniform(2500.0, 7500.0), 0.08, rng.uniform(0.03, 0.1))
    normalise(c, 0.9)
    return c


# ---------------------------------------------------------------------------------------------
# Intro sounds (indexed by intro number; 1 is also the crash)


def intro_flyover():
    rng = random.Random(20)
    c = Clip(11.5, LONG_FX_RATE)
    noise(c, 0.0, 11.5, 0.5, rng, ("band", lambda t: 300.0 + 900.0 * (0.5 + 0.5 * math.sin(TAU * t / 5.5)), 1.2),
          attack=1.0, release=2.0)
    for m, a in ((45, 0.08), (52, 0.06), (57, 0.05), (61, 0.04)):
        tone(c, 0.0, 11.5, midi(m), a, PAD, attack=3.0, release=3.0)
    lowpass_inplace(c, 3000.0)
    normalise(c, 0.75)
    return c


def crash():
    rng = random.Random(21)
    c = Clip(2.5, EFFECT_RATE)
    tone(c, 0.0, 1.0, 55.0, 0.9, SINE, attack=0.001, decay=0.3, freq_end=32.0)
    noise(c, 0.0, 0.9, 0.9, rng, None, attack=0.0005, decay=0.18)
    for f, d in ((410.0, 0.5), (733.0, 0.4), (1127.0, 0.35), (1690.0, 0.3), (2305.0, 0.25)):
        tone(c, rng.uniform(0.0, 0.04), 2.0, f, 0.12, SINE, attack=0.001, decay=d)
    noise(c, 0.03, 1.0, 0.4, rng, ("high", 4000.0, 0.7), attack=0.001, decay=0.25)  # glass
    for _ in range(25):  # debris
        t = rng.uniform(0.15, 1.8)
        noise(c, t, 0.04, rng.uniform(0.05, 0.2) * (1.9 - t), rng, ("band", rng.uniform(800.0, 4000.0), 2.5),
              attack=0.0005, decay=0.01)
        if rng.random() < 0.4:
            ping(c, t, rng.uniform(2500.0, 6000.0), 0.05, 0.04)
    normalise(c, 0.9)
    return c


def intro_engine_rev():
    rng = random.Random(22)
    c = Clip(9.5, LONG_FX_RATE)

    def freq(t):
        f = 40.0
        for peak, height in ((1.5, 90.0), (3.5, 120.0)):
            f += height * math.exp(-((t - peak) / 0.35) ** 2)
        if t > 5.5:
            f += 110.0 * min(1.0, (t - 5.5) / 2.5)
        return f

    engine(c, 0.0, 9.5, freq, lambda t: 0.4 * min(1.0, t / 0.3) * (1.0 if t < 8.5 else max(0.0, 9.5 - t)), rng)
    normalise(c, 0.8)
    return c


def intro_skid():
    rng = random.Random(23)
    c = Clip(7.5, LONG_FX_RATE)
    engine(c, 0.0, 7.5, lambda t: 110.0 + 15.0 * math.sin(t * 1.7), lambda t: 0.25 * min(1.0, t / 0.3), rng)
    noise(c, 0.2, 7.0, 0.7, rng, ("band", lambda t: 1700.0 + 350.0 * math.sin(t * 2.3), 6.0), attack=0.3,
          release=0.8, shape=lambda t: 0.75 + 0.25 * math.sin(t * 5.1))
    tone(c, 0.2, 7.0, 1750.0, 0.08, SINE, attack=0.3, release=0.8, vib_rate=9.0, vib_depth=0.03)
    normalise(c, 0.8)
    return c


def intro_propeller():
    rng = random.Random(24)
    c = Clip(13.0, LONG_FX_RATE)

    def blade(t):  # approaching: a slight doppler fall as it passes overhead at 7 s
        return 82.0 + 6.0 * math.tanh((7.0 - t) / 1.5)

    def level(t):
        return 0.15 + 0.35 * math.exp(-((t - 7.0) / 3.0) ** 2) + 0.1 * min(1.0, t / 12.0)

    engine(c, 0.0, 13.0, blade, lambda t: level(t) * min(1.0, t / 0.5) * min(1.0, (13.0 - t) / 1.0), rng,
           rough=0.6, brightness=10.0)
    noise(c, 0.0, 13.0, 0.2, rng, ("band", 600.0, 0.8), attack=1.0, release=1.0, shape=level)
    normalise(c, 0.8)
    return c


def intro_engine_drive():
    rng = random.Random(25)
    c = Clip(15.0, LONG_FX_RATE)

    def freq(t):
        f = 38.0 + 3.0 * math.sin(t * 0.9)
        if t > 11.0:
            f += 140.0 * min(1.0, (t - 11.0) / 3.0)
        return f

    engine(c, 0.0, 15.0, freq, lambda t: 0.3 * min(1.0, t / 0.5) * (1.5 if t > 11.0 else 1.0) * min(1.0, (15.0 - t) / 0.8),
           rng)
    normalise(c, 0.8)
    return c


def intro_helicopter():
    rng = random.Random(26)
    c = Clip(21.0, LONG_FX_RATE)
    t = 0.0
    while t < 20.8:  # rotor thumps
        level = min(1.0, (t + 0.5) / 4.0) * min(1.0, (21.0 - t) / 2.0)
        noise(c, t, 0.12, 0.8 * level, rng, ("low", 300.0, 1.0), attack=0.004, decay=0.035)
        t += 1.0 / 5.5
    tone(c, 0.0, 21.0, 880.0, 0.04, SAW, attack=3.0, release=2.0, vib_rate=0.3, vib_depth=0.01)  # turbine
    noise(c, 0.0, 21.0, 0.12, rng, ("band", 1500.0, 0.8), attack=3.0, release=2.0)
    lowpass_inplace(c, 4000.0)
    normalise(c, 0.8)
    return c


# ---------------------------------------------------------------------------------------------
# Ambience loops


def ambience_jungle():
    rng = random.Random(30)
    seconds, overlap = 12.0, 1.0
    c = Clip(seconds + overlap, AMBIENCE_RATE)
    noise(c, 0.0, c.seconds, 0.12, rng, ("band", 2600.0, 1.5), attack=0.01, release=0.01)
    # cicadas: a high tone chopped fast, swelling slowly
    noise(c, 0.0, c.seconds, 0.25, rng, ("band", 4300.0, 8.0), attack=0.01, release=0.01,
          shape=lambda t: (0.5 + 0.5 * math.sin(TAU * 42.0 * t)) * (0.4 + 0.6 * math.sin(TAU * t / 6.5) ** 2))
    t = 0.3
    while t < c.seconds - 1.0:  # birds: quick rising chirps in groups
        f = rng.uniform(1800.0, 3200.0)
        for k in range(rng.randint(2, 5)):
            tone(c, t + k * 0.11, 0.08, f, 0.25, SINE, attack=0.005, release=0.03, freq_end=f * rng.uniform(1.3, 1.7))
        if rng.random() < 0.3:  # a longer whistled call
            tone(c, t + 0.7, 0.45, f * 0.7, 0.2, SINE, attack=0.03, release=0.15, freq_end=f * 0.5, vib_rate=12.0,
                 vib_depth=0.03)
        t += rng.uniform(0.7, 1.8)
    for k in range(6):  # frogs
        tt = rng.uniform(0.5, seconds)
        for r in range(3):
            tone(c, tt + r * 0.09, 0.06, 140.0, 0.15, SAW, attack=0.005, decay=0.03)
    lowpass_inplace(c, 6000.0)
    make_loop(c, overlap)
    normalise(c, 0.6)
    return c


def wind(c, rng, base, span, q, amp, period):
    noise(c, 0.0, c.seconds, amp, rng,
          ("band", lambda t: base + span * (0.5 + 0.5 * math.sin(TAU * t / period) * math.sin(TAU * t / (period * 0.37))), q),
          attack=0.01, release=0.01, shape=lambda t: 0.6 + 0.4 * math.sin(TAU * t / period + 1.0))


def ambience_halloween():
    rng = random.Random(31)
    seconds, overlap = 14.0, 2.0
    c = Clip(seconds + overlap, AMBIENCE_RATE)
    wind(c, rng, 250.0, 500.0, 3.0, 0.6, 7.0)
    tone(c, 0.0, c.seconds, 55.0, 0.12, PAD, attack=0.01, release=0.01)
    tone(c, 0.0, c.seconds, 58.3, 0.1, PAD, attack=0.01, release=0.01)  # beating against the first
    for t in (3.0, 10.0):  # an owl: hoo, hoo-hoo
        for k, d in ((0.0, 0.35), (0.6, 0.2), (0.85, 0.45)):
            tone(c, t + k, d, 390.0, 0.2, SINE, attack=0.06, release=0.12, freq_end=350.0)
    tone(c, 6.5, 1.2, 180.0, 0.05, SAW, attack=0.2, release=0.3, freq_end=240.0, vib_rate=18.0, vib_depth=0.05)  # creak
    make_loop(c, overlap)
    normalise(c, 0.6)
    return c


def ambience_winter():
    rng = random.Random(32)
    seconds, overlap = 14.0, 2.0
    c = Clip(seconds + overlap, AMBIENCE_RATE)
    wind(c, rng, 500.0, 1100.0, 6.0, 0.8, 5.0)  # whistling howl
    noise(c, 0.0, c.seconds, 0.25, rng, ("low", 1200.0, 0.7), attack=0.01, release=0.01,
          shape=lambda t: 0.6 + 0.4 * math.sin(TAU * t / 3.3))  # hiss of blown snow
    make_loop(c, overlap)
    normalise(c, 0.6)
    return c


def ambience_city():
    rng = random.Random(33)
    seconds, overlap = 16.0, 2.0
    c = Clip(seconds + overlap, AMBIENCE_RATE)
    noise(c, 0.0, c.seconds, 0.5, rng, ("low", 180.0, 0.7), attack=0.01, release=0.01)  # traffic rumble
    t = 0.5
    while t < c.seconds - 3.0:  # cars passing by
        d = rng.uniform(2.5, 4.0)
        f = rng.uniform(45.0, 75.0)
        engine(c, t, d, lambda tt, f=f, d=d: f * (1.0 + 0.06 * math.tanh((d / 2 - tt) * 2.0)),
               lambda tt, d=d: 0.18 * math.sin(math.pi * tt / d) ** 2, rng, rough=0.5, brightness=5.0)
        noise(c, t, d, 0.2, rng, ("band", 900.0, 0.8), attack=0.01, release=0.01,
              shape=lambda tt, d=d: math.sin(math.pi * min(tt, d) / d) ** 2)  # tyres
        t += rng.uniform(1.5, 3.0)
    for t in (5.0, 12.5):  # a distant horn
        for f in (415.0, 523.0):
            tone(c, t, 0.45, f, 0.06, SQUARE, attack=0.01, release=0.05)
    lowpass_inplace(c, 3500.0)
    make_loop(c, overlap)
    normalise(c, 0.6)
    return c


# ---------------------------------------------------------------------------------------------
# The catalogue: resource path under Sounds/ -> builder


def race_tracks():
    layouts = [
        (20, 57, [(0, "m"), (8, ""), (3, ""), (10, "")], "drive"),  # A minor
        (21, 52, [(0, "m"), (8, ""), (3, ""), (10, ""), (0, "m"), (5, "m"), (8, ""), (10, "")], "rock"),  # E minor
        (20, 50, [(0, "m"), (8, ""), (5, "m"), (10, "")], "wave"),  # D minor
        (16, 48, [(0, "m"), (8, ""), (3, ""), (10, "")], "rush"),  # C minor
    ]
    out = {}
    for i, (bars, key, prog, style) in enumerate(layouts):
        secs = RACE_TRACK_SECONDS[i]
        out["Music/RaceTrack%d" % i] = (lambda s=secs, b=bars, k=key, p=prog, st=style, seed=100 + i:
                                        race_track(s, b, k, p, st, seed))
    return out


CATALOGUE = {
    "Music/MenuMusic": menu_music,
    **race_tracks(),
    "Ambience/Jungle": ambience_jungle,
    "Ambience/Halloween": ambience_halloween,
    "Ambience/Winter": ambience_winter,
    "Ambience/City": ambience_city,
    "Jingles/Win0": lambda: fanfare([60, 64, 67, 72], 0.16, [60, 64, 67, 72], 40),
    "Jingles/Win1": lambda: fanfare([67, 72, 76, 79, 76, 79], 0.13, [72, 76, 79, 84], 41),
    "Jingles/Win2": lambda: fanfare([62, 66, 69, 74, 69, 74, 78], 0.12, [62, 66, 69, 74, 78], 42),
    "Jingles/Fail0": lambda: fail_jingle([67, 66, 65, 64], 43, False),
    "Jingles/Fail1": lambda: fail_jingle([72, 68, 65, 60], 44, True),
    "Jingles/EarlyWin0": lambda: early_win([72, 74, 76, 77, 79, 81, 83, 84], 45),
    "Jingles/EarlyWin1": lambda: early_win([67, 71, 74, 79, 83, 86], 46),
    "UI/ButtonClick": button_click,
    "Effects/Nitro": nitro,
    "Effects/Star": star,
    "Effects/Bars": bars_fill,
    "Effects/Plank": plank,
    "Effects/GirlCheer": girl_cheer,
    "Effects/DriverRap": driver_rap,
    "Effects/CarHitGround": car_hit_ground,
    "Effects/CarEngineStart": car_engine_start,
    "Effects/StartRace": start_race,
    "Effects/LionRoar": lion_roar,
    "Effects/ElephantTrumpet": elephant,
    "Effects/RhinoGrunt": rhino,
    "Effects/IceBlock": ice_block,
    "Effects/SmallIceImpact": small_ice,
    "Effects/BigIceImpact": big_ice,
    "Intros/Intro0FlyOver": intro_flyover,
    "Intros/Intro1Crash": crash,
    "Intros/Intro2EngineRev": intro_engine_rev,
    "Intros/Intro3Skid": intro_skid,
    "Intros/Intro4Propeller": intro_propeller,
    "Intros/Intro5EngineDrive": intro_engine_drive,
    "Intros/Intro6Helicopter": intro_helicopter,
}


def write_wav(path, clip):
    pcm = array.array("h", (int(max(-1.0, min(1.0, v)) * 32767.0) for v in clip.s))
    if sys.byteorder != "little":
        pcm.byteswap()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(clip.rate)
        w.writeframes(pcm.tobytes())


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.normpath(os.path.join(here, "..", "..", "assets", "resources", "Sounds"))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--out", default=default_out, help="folder that receives the Sounds tree")
    ap.add_argument("--only", nargs="*", help="names (last path part) to build")
    ap.add_argument("--list", action="store_true", help="print the catalogue and exit")
    args = ap.parse_args()
    if args.list:
        for name in CATALOGUE:
            print(name)
        return 0
    wanted = set(args.only or [])
    unknown = wanted - {n.split("/")[-1] for n in CATALOGUE}
    if unknown:
        print("soundgen: unknown clip name(s): " + ", ".join(sorted(unknown)), file=sys.stderr)
        return 2
    total = 0
    for name, build in CATALOGUE.items():
        if wanted and name.split("/")[-1] not in wanted:
            continue
        clip = build()
        if name.startswith("Music/RaceTrack"):
            expect = RACE_TRACK_SECONDS[int(name[-1])]
            if abs(clip.seconds - expect) > 1e-6:
                print("soundgen: %s is %.4f s, the rotation expects %.1f s" % (name, clip.seconds, expect),
                      file=sys.stderr)
                return 1
        path = os.path.join(args.out, name + ".wav")
        write_wav(path, clip)
        size = os.path.getsize(path)
        total += size
        print("%-28s %6.2f s %5d Hz %8.1f KB" % (name, clip.seconds, clip.rate, size / 1024.0))
    print("total %.2f MB" % (total / 1048576.0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
