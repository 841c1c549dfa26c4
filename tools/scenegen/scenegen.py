#!/usr/bin/env python3
"""Generates the race scene "Levels" apart from its track part.

Writes (Python 3 standard library only; a run writes byte-identical files every time):

    assets/scenes/Levels.json             the scene: its parts, the race controller, light, camera
                                          rig, mode roots, ground, sky and ambient light
    assets/scenes/Levels/Services.json    the long-lived services, first in creation order
    assets/scenes/Levels/Cars.json        the eleven car models (all inactive) and their dressing
    assets/scenes/Levels/UI.json          the race canvas: every panel, read-out and button
    assets/resources/Materials/CarDressing/...   body, wing and effect materials
    assets/resources/UI/Race/...          the few pictures the race canvas draws (PNG)
    assets/resources/UI/Race/Anim/...     the nitro hint pulse (clip and two animator machines)

The track part "Levels/Track" (level builder and markers) comes from tools/levelgen and is
included when it is present.

    python3 tools/scenegen/scenegen.py            # rewrites everything
    python3 tools/scenegen/scenegen.py --check    # exit 1 when the committed files are stale

Layout: canvas units on a 1280 x 720 reference screen; the canvas scales with the screen, half
by width and half by height. One palette for every panel; text at 20 units and up.
"""
import argparse
import importlib
import json
import math
import os
import struct
import sys
import zlib

import hud_part
import records_part

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
ASSETS = os.path.join(ROOT, "assets")

# ---------------------------------------------------------------------------------------------
# Palette (linear 0..1 RGBA).

BACKDROP = [0.02, 0.03, 0.06, 0.72]   # dims the race behind a panel
CARD = [0.09, 0.11, 0.17, 0.97]       # panel cards
CARD_EDGE = [0.20, 0.25, 0.36, 1.0]
STRIP = [0.05, 0.07, 0.11, 0.85]      # read-out strips on the race view
BUTTON = [0.18, 0.23, 0.34, 1.0]      # ordinary buttons
ACCENT = [1.0, 0.55, 0.10, 1.0]       # the main action, marks, stars
NITRO = [0.16, 0.74, 1.0, 1.0]
GOOD = [0.22, 0.74, 0.38, 1.0]
BAD = [0.86, 0.26, 0.22, 1.0]
TEXT = [1.0, 1.0, 1.0, 1.0]
TEXT_DIM = [0.70, 0.76, 0.86, 1.0]
TEXT_DARK = [0.08, 0.09, 0.12, 1.0]
LOADING = [0.03, 0.04, 0.07, 1.0]

# Text alignment values (the engine's order).
UPPER_LEFT, UPPER_CENTER, UPPER_RIGHT, MIDDLE_LEFT, MIDDLE_CENTER, MIDDLE_RIGHT = 0, 1, 2, 3, 4, 5
# Image types and fill methods.
IMAGE_SIMPLE, IMAGE_FILLED = 0, 3
FILL_HORIZONTAL, FILL_RADIAL360 = 0, 4

GM = {"ref": "gm"}
GAME_MANAGER = "GameManager"

# Store pages of the promoted games (settings of the race controller).
PROMO_URLS = {
    "nativeAdUrl": "https://play.google.com/store/apps/details?id=com.skyramp.monstertrucks",
    "ad1Url": "https://play.google.com/store/apps/details?id=com.skyramp.bikestunts",
    "ad2Url": "https://play.google.com/store/apps/details?id=com.skyramp.citydrift",
    "ad3Url": "https://play.google.com/store/apps/details?id=com.skyramp.megaramp",
}

# Where every car stands until its intro or the respawn point moves it: the tracks' shared start
# pose, road centre at 30 m, heading +z.
CAR_START = [0, 31, 0]

# ---------------------------------------------------------------------------------------------
# Scene-data helpers.


def node(name, components=None, children=None, id=None, active=True, tag=None, **transform):
    o = {"name": name}
    if id:
        o["id"] = id
    if tag:
        o["tag"] = tag
    if not active:
        o["active"] = False
    for k in ("position", "euler", "scale", "prefab"):
        if k in transform:
            o[k] = transform[k]
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def comp(type_, fields=None, id=None):
    c = {"type": type_}
    if id:
        c["id"] = id
    if fields:
        c["fields"] = fields
    return c


def rect(anchor=(0.5, 0.5), pos=(0, 0), size=(100, 100), pivot=None, stretch=None):
    """A widget rectangle: pinned to `anchor` (or stretched over `stretch` = (minx, miny, maxx, maxy))."""
    if stretch:
        r = {"anchorMin": [stretch[0], stretch[1]], "anchorMax": [stretch[2], stretch[3]],
             "anchoredPosition": list(pos), "sizeDelta": list(size)}
    else:
        r = {"anchorMin": list(anchor), "anchorMax": list(anchor), "anchoredPosition": list(pos), "sizeDelta": list(size)}
    r["pivot"] = list(pivot if pivot is not None else (anchor if not stretch else (0.5, 0.5)))
    return r


FULL = dict(stretch=(0, 0, 1, 1), size=(0, 0))


def widget_fields(r):
    """Rectangle arguments, or widget fields already built by rect()."""
    if "anchorMin" in r:
        return dict(r)
    return rect(**r) if r else rect(**FULL)


def image(color, raycast=False, sprite=None, **r):
    f = widget_fields(r)
    f["color"] = color
    if sprite:
        f["sprite"] = sprite
        f["preserveAspect"] = True
    f["raycastTarget"] = raycast
    return comp("Image", f)


def label(text, font, color=TEXT, align=MIDDLE_CENTER, bold=False, **r):
    f = widget_fields(r)
    f.update({"text": text, "fontSize": font, "color": color, "alignment": align, "bold": bold, "raycastTarget": False})
    return comp("Text", f)


def text_node(name, text, font, color=TEXT, align=MIDDLE_CENTER, bold=False, id=None, **r):
    return node(name, [label(text, font, color, align, bold, **r)], id=id)


def call(method, arg_type=None, arg=None):
    c = {"target": GM, "component": GAME_MANAGER, "method": method}
    if arg_type:
        c["argType"] = arg_type
        c[{"int": "intArg", "float": "floatArg", "string": "stringArg", "bool": "boolArg"}[arg_type]] = arg
    return c


def button(name, caption, method=None, color=BUTTON, text_color=TEXT, font=26, id=None, active=True, children=None,
           extra=None, sprite=None, **r):
    """A button: a coloured block (or picture) with its caption; `method` binds GameManager.method
    (a list binds several calls); None leaves it unbound."""
    calls = []
    if isinstance(method, str):
        calls = [call(method)]
    elif isinstance(method, list):
        calls = method
    comps = [image(color, raycast=True, sprite=sprite, **r), comp("Button", {"onClick": calls} if calls else None)]
    if extra:
        comps += extra
    kids = list(children or [])
    if caption:
        kids.append(text_node("Caption", caption, font, text_color, bold=True, **FULL))
    return node(name, comps, kids, id=id, active=active)


def card(name, size, children, id=None, active=False, title=None, title_color=TEXT, backdrop=True):
    """A modal panel: a full-screen dimming backdrop with a centred card."""
    kids = []
    if title:
        kids.append(text_node("Title", title, 44, title_color, bold=True,
                              anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -26), size=(size[0] - 40, 60)))
    kids += children
    card_node = node("Card", [image(CARD, raycast=True, size=size)],
                     [node("Edge", [image(CARD_EDGE, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, 0), size=(size[0], 6))])] + kids)
    comps = [image(BACKDROP, raycast=True, **FULL)] if backdrop else [comp("Widget", rect(**FULL))]
    return node(name, comps, [card_node], id=id, active=active)


def stat_row(name, caption, value_id, value, y, width=520):
    """A caption on the left and a value on the right, `y` below the card's top."""
    return node(name, [comp("Widget", rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, y), size=(width, 40)))], [
        text_node("Caption", caption, 24, TEXT_DIM, MIDDLE_LEFT, **FULL),
        text_node("Value", value, 28, TEXT, MIDDLE_RIGHT, True, id=value_id, **FULL),
    ])


# ---------------------------------------------------------------------------------------------
# Pictures (PNG, white on transparent; the widgets tint them).


def png(width, height, pixel):
    """`pixel(x, y)` over -1..1 gives the alpha of a white picture, or an (r, g, b, a) colour."""
    def byte(v):
        return max(0, min(255, int(round(v * 255))))

    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            p = pixel((x + 0.5) / width * 2 - 1, 1 - (y + 0.5) / height * 2)
            rows += bytes((255, 255, 255, byte(p))) if isinstance(p, (int, float)) else bytes(byte(v) for v in p)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def coverage(inside, x, y, n=4, px=2.0 / 128):
    """Anti-aliased coverage of `inside` around (x, y) with n x n samples."""
    hits = 0
    for i in range(n):
        for j in range(n):
            if inside(x + (i + 0.5) / n * px - px / 2, y + (j + 0.5) / n * px - px / 2):
                hits += 1
    return hits / (n * n)


def disc(x, y):
    return x * x + y * y <= 0.96 * 0.96


def ring(x, y):
    r = math.hypot(x, y)
    return 0.72 <= r <= 0.96


def wheel(x, y):
    r = math.hypot(x, y)
    if 0.74 <= r <= 0.96 or r <= 0.2:
        return True
    # three spokes: left, right and down
    if r < 0.76 and ((abs(y) < 0.09 and abs(x) > 0.1) or (x * x < 0.09 * 0.09 and y < 0)):
        return True
    return False


STAR_POINTS = [((0.96 if k % 2 == 0 else 0.40) * math.sin(k * math.pi / 5),
                (0.96 if k % 2 == 0 else 0.40) * math.cos(k * math.pi / 5) - 0.06) for k in range(10)]


def star(x, y):
    # A five-pointed star, point up: even-odd test against its ten corners.
    inside = False
    for i in range(10):
        (x1, y1), (x2, y2) = STAR_POINTS[i], STAR_POINTS[(i + 1) % 10]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def arrow_right(x, y):
    return -0.55 <= x <= 0.6 and abs(y) <= (0.6 - x) * 0.78 + 0.0 and abs(y) <= 0.8


def arrow_left(x, y):
    return arrow_right(-x, y)


PICTURES = {
    "UI/Race/Circle": disc,
    "UI/Race/Ring": ring,
    "UI/Race/Wheel": wheel,
    "UI/Race/Star": star,
    "UI/Race/ArrowLeft": arrow_left,
    "UI/Race/ArrowRight": arrow_right,
}


# The position board's racers: entry 0 is the player, the rest are made-up rivals. Each has a
# flag (colour bands, or a disc or cross on a field) and a helmet icon in its own colour.
RED, WHITE, BLUE = (0.80, 0.10, 0.15), (0.96, 0.96, 0.96), (0.05, 0.25, 0.65)
GREEN, ORANGE, YELLOW, BLACK = (0.0, 0.55, 0.30), (1.0, 0.50, 0.10), (1.0, 0.80, 0.0), (0.08, 0.08, 0.08)
RACERS = [
    ("YOU", ("checks", BLACK, WHITE), ACCENT[:3]),
    ("Marco", ("vbands", GREEN, WHITE, RED), (0.20, 0.75, 0.35)),
    ("Yuki", ("disc", WHITE, RED), (0.95, 0.30, 0.35)),
    ("Lena", ("hbands", BLACK, RED, YELLOW), (0.95, 0.80, 0.15)),
    ("Pierre", ("vbands", BLUE, WHITE, RED), (0.25, 0.45, 0.95)),
    ("Sven", ("cross", BLUE, YELLOW), (0.30, 0.80, 0.95)),
    ("Aoife", ("vbands", GREEN, WHITE, ORANGE), (1.0, 0.55, 0.15)),
    ("Daan", ("hbands", RED, WHITE, BLUE), (0.85, 0.40, 0.95)),
    ("Ivan", ("hbands", WHITE, BLUE, RED), (0.70, 0.72, 0.78)),
]
FLAG_PATH = "UI/Race/Flags/Flag%d"
ICON_PATH = "UI/Race/Icons/Icon%d"


def flag(design):
    kind, colours = design[0], design[1:]

    def pixel(x, y):
        if kind == "vbands":
            c = colours[min(2, int((x + 1) / 2 * 3))]
        elif kind == "hbands":
            c = colours[min(2, int((1 - y) / 2 * 3))]
        elif kind == "disc":
            c = colours[1] if coverage(lambda u, v: (u * 1.5) ** 2 + v * v <= 0.36, x, y) >= 0.5 else colours[0]
        elif kind == "cross":
            c = colours[1] if abs(x + 0.25) < 0.14 or abs(y) < 0.2 else colours[0]
        else:  # chequered
            c = colours[(int((x + 1) * 3) + int((y + 1) * 2)) % 2]
        return c + (1.0,)
    return pixel


def helmet(colour, size=64):
    colour = tuple(colour)
    visor = tuple(v * 0.25 for v in colour)

    def pixel(x, y):
        a = coverage(disc, x, y, px=2.0 / size)
        if a == 0:
            return (0, 0, 0, 0)
        c = visor if (-0.10 < y < 0.22 and x > -0.35) else colour
        return c + (a,)
    return pixel


def picture_files():
    out = {}
    for path, shape in PICTURES.items():
        out["resources/" + path + ".png"] = png(128, 128, lambda x, y, s=shape: coverage(s, x, y))
    for i, (_, design, colour) in enumerate(RACERS):
        out["resources/" + FLAG_PATH % i + ".png"] = png(48, 32, flag(design))
        out["resources/" + ICON_PATH % i + ".png"] = png(64, 64, helmet(colour))
    return out


# ---------------------------------------------------------------------------------------------
# Nitro hint: the two arrows beside the nitro button pulse while their flag is set.

PULSE_CLIP = "UI/Race/Anim/NosPulse"
IDLE_CLIP = "UI/Race/Anim/NosIdle"


def hint_machine(param):
    return {"type": "AnimatorController", "fields": {
        "states": [{"name": "Idle", "clip": IDLE_CLIP, "loop": True},
                   {"name": "Pulse", "clip": PULSE_CLIP, "loop": True}],
        "defaultState": "Idle",
        "parameters": [{"name": param, "type": "bool"}],
        "transitions": [
            {"from": "Idle", "to": "Pulse", "conditions": [{"param": param, "mode": "if"}], "duration": 0.05},
            {"from": "Pulse", "to": "Idle", "conditions": [{"param": param, "mode": "ifNot"}], "duration": 0.1}]}}


def anim_files():
    pulse = {"type": "AnimationClip", "fields": {
        "wrapMode": "pingpong", "length": 0.25,
        "curves": [{"path": "", "property": "scale", "keys": [{"t": 0, "value": [1, 1, 1]}, {"t": 0.25, "value": [1.4, 1.4, 1]}]},
                   {"path": "", "property": "Image.color.a", "keys": [{"t": 0, "value": 1}, {"t": 0.25, "value": 0.55}]}]}}
    idle = {"type": "AnimationClip", "fields": {
        "wrapMode": "loop", "length": 1,
        "curves": [{"path": "", "property": "scale", "keys": [{"t": 0, "value": [1, 1, 1]}, {"t": 1, "value": [1, 1, 1]}]},
                   {"path": "", "property": "Image.color.a", "keys": [{"t": 0, "value": 0}, {"t": 1, "value": 0}]}]}}
    return {
        "resources/" + PULSE_CLIP + ".json": pulse,
        "resources/" + IDLE_CLIP + ".json": idle,
        "resources/UI/Race/Anim/NosHintLeft.json": hint_machine("playNosScalingLeft"),
        "resources/UI/Race/Anim/NosHintRight.json": hint_machine("playNosScalingRight"),
    }


# ---------------------------------------------------------------------------------------------
# The race canvas.


def gameplay_panel():
    controls = node("ControlsPanel", [
        comp("Widget", rect(**FULL)),
        comp("VehicleMobileControls", {
            "gasButton": {"ref": "gasBtn"}, "brakeButton": {"ref": "brakeBtn"},
            "leftButton": {"ref": "leftBtn"}, "rightButton": {"ref": "rightBtn"},
            "nitroButton": {"ref": "nitroBtn"}, "steeringWheel": {"ref": "steeringWheel"},
            "steeringButtonsGroup": {"ref": "steeringButtons"}, "steeringWheelGroup": {"ref": "steeringWheelGroup"}}),
    ], [
        # Left hand: steering, by scheme.
        node("SteeringButtons", [comp("Widget", rect(**FULL))], [
            button("Left", None, None, BUTTON, id="leftBtn", sprite=None, anchor=(0, 0), pivot=(0, 0), pos=(36, 36),
                   size=(170, 170), extra=[comp("VehicleButtonInput")],
                   children=[node("Arrow", [image(TEXT, sprite="UI/Race/ArrowLeft", **rect(size=(96, 96)))])]),
            button("Right", None, None, BUTTON, id="rightBtn", anchor=(0, 0), pivot=(0, 0), pos=(226, 36),
                   size=(170, 170), extra=[comp("VehicleButtonInput")],
                   children=[node("Arrow", [image(TEXT, sprite="UI/Race/ArrowRight", **rect(size=(96, 96)))])]),
        ], id="steeringButtons"),
        node("SteeringWheelGroup", [comp("Widget", rect(**FULL))], [
            node("SteeringWheel", [
                comp("VehicleSteeringWheel", dict(rect(anchor=(0, 0), pivot=(0.5, 0.5), pos=(220, 220), size=(300, 300)))),
                image([1, 1, 1, 0.9], raycast=True, sprite="UI/Race/Wheel", anchor=(0, 0), pivot=(0.5, 0.5), pos=(220, 220),
                      size=(300, 300)),
            ], id="steeringWheel"),
        ], id="steeringWheelGroup", active=False),
        # Right hand: pedals and nitro.
        button("Brake", "BRAKE", None, BUTTON, font=26, id="brakeBtn", anchor=(1, 0), pivot=(1, 0), pos=(-236, 36),
               size=(160, 150), extra=[comp("VehicleButtonInput")]),
        button("Gas", "GAS", None, GOOD, font=30, id="gasBtn", anchor=(1, 0), pivot=(1, 0), pos=(-36, 36),
               size=(180, 240), extra=[comp("VehicleButtonInput")]),
        node("NitroGlow", [image([NITRO[0], NITRO[1], NITRO[2], 0.45], sprite="UI/Race/Circle", anchor=(1, 0),
                                 pos=(-206, 372), pivot=(0.5, 0.5), size=(190, 190))], id="nosGlow", active=False),
        button("Nitro", "NOS", None, NITRO, TEXT_DARK, font=30, id="nitroBtn", sprite="UI/Race/Circle", anchor=(1, 0),
               pivot=(0.5, 0.5), pos=(-206, 372), size=(140, 140), extra=[comp("VehicleButtonInput")]),
        node("NosHintLeft", [image(ACCENT, sprite="UI/Race/ArrowRight", anchor=(1, 0), pivot=(0.5, 0.5), pos=(-312, 372),
                                   size=(54, 54)),
                             comp("Animator", {"controller": "UI/Race/Anim/NosHintLeft"})], id="leftNos"),
        node("NosHintRight", [image(ACCENT, sprite="UI/Race/ArrowLeft", anchor=(1, 0), pivot=(0.5, 0.5), pos=(-100, 372),
                                    size=(54, 54)),
                              comp("Animator", {"controller": "UI/Race/Anim/NosHintRight"})], id="rightNos"),
        # Nitro gauge above the nitro button.
        node("NitroGauge", [image(STRIP, anchor=(1, 0), pivot=(0.5, 0.5), pos=(-206, 500), size=(280, 30))], [
            text_node("Caption", "NITRO", 20, NITRO, MIDDLE_LEFT, True, anchor=(0, 0.5), pivot=(0, 0.5), pos=(0, 30),
                      size=(200, 28)),
            node("Fill", [comp("Image", dict(rect(stretch=(0, 0, 1, 1), size=(-8, -8)), color=NITRO, type=IMAGE_FILLED,
                                             fillMethod=FILL_HORIZONTAL, fillAmount=0.0, raycastTarget=False))],
                 id="nitroFiller"),
        ]),
    ], id="controlsPanel")

    hud_components, hud_behind, hud_above = hud_part.race_hud(sys.modules[__name__])
    return node("GameplayPanel", [comp("Widget", rect(**FULL))] + hud_components, hud_behind + [
        # Level label, top centre.
        node("LevelBadge", [image(STRIP, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -18), size=(280, 60))], [
            text_node("LevelNo", "LEVEL 1", 32, TEXT, bold=True, id="levelNo", **FULL)]),
    ] + records_part.hud(sys.modules[__name__]) + [
        # Speed read-out, bottom centre.
        node("SpeedPanel", [image(STRIP, anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 24), size=(240, 118))], [
            text_node("Speed", "0", 58, TEXT, bold=True, id="speedText", anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -6),
                      size=(230, 70)),
            text_node("Unit", "KM/H", 22, TEXT_DIM, bold=True, anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 8), size=(230, 30)),
        ]),
        # Pause and song change, top right.
        button("PauseButton", "II", "gamePause", BUTTON, font=36, anchor=(1, 1), pivot=(1, 1), pos=(-24, -18),
               size=(84, 84)),
        button("ChangeSong", "SONG >", "changeSong", BUTTON, font=20, id="musicChange", anchor=(1, 1), pivot=(1, 1),
               pos=(-124, -18), size=(120, 84)),
        controls,
    ] + hud_above, id="gameplayPanel")


def control_scheme_choice(name, caption, method, x, element):
    """One control-scheme button with its highlight frame (behind) and selector mark (below the caption)."""
    return node(name, [comp("Widget", rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(x, -270), size=(210, 72)))], [
        node("Highlight", [image(ACCENT, **rect(size=(222, 84)))], id="cntrlHighlight%d" % element, active=False),
        button("Button", caption, method, BUTTON, font=24, **rect(size=(210, 72))),
        node("Selected", [image(ACCENT, anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 8), size=(120, 6))],
             id="cntrlSel%d" % element, active=False),
    ])


def pause_panel():
    kids = [
        node("Coins", [comp("Widget", rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -88), size=(400, 36)))], [
            text_node("Caption", "COINS", 22, TEXT_DIM, MIDDLE_LEFT, True, **FULL),
            text_node("Value", "0", 28, ACCENT, MIDDLE_RIGHT, True, id="pauseCoins", **FULL),
        ]),
        # Audio switches: each button shows the state the player can switch away from.
        button("MusicOn", "MUSIC: ON", "MusicOn", GOOD, font=24, id="musicOnBtn", anchor=(0.5, 1), pivot=(0.5, 1),
               pos=(-150, -146), size=(270, 66)),
        button("MusicOff", "MUSIC: OFF", "MusicOff", BAD, font=24, id="musicOffBtn", active=False, anchor=(0.5, 1),
               pivot=(0.5, 1), pos=(-150, -146), size=(270, 66)),
        button("SoundOn", "SOUND: ON", "SoundOn", GOOD, font=24, id="soundOnBtn", anchor=(0.5, 1), pivot=(0.5, 1),
               pos=(150, -146), size=(270, 66)),
        button("SoundOff", "SOUND: OFF", "SoundOff", BAD, font=24, id="soundOffBtn", active=False, anchor=(0.5, 1),
               pivot=(0.5, 1), pos=(150, -146), size=(270, 66)),
        text_node("ControlsCaption", "CONTROLS", 22, TEXT_DIM, bold=True, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -230),
                  size=(400, 32)),
        control_scheme_choice("Buttons", "BUTTONS", "ButtonsSelected", -240, 0),
        control_scheme_choice("SteeringWheel", "WHEEL", "SteerSelected", 0, 1),
        control_scheme_choice("Tilt", "TILT", "TiltSelected", 240, 2),
        text_node("GraphicsCaption", "GRAPHICS", 22, TEXT_DIM, MIDDLE_LEFT, True, anchor=(0.5, 1), pivot=(0, 1),
                  pos=(-330, -384), size=(220, 60)),
        # The drop-down draws its own caption; its object is scaled up so the caption reads well.
        node("Quality", [comp("Dropdown", dict(rect(anchor=(0.5, 1), pivot=(0, 1), pos=(-60, -384), size=(260, 40)),
                                               options=["LOW", "MEDIUM", "HIGH", "ULTRA"],
                                               onValueChanged=[call("GfxQualityChanged")])),
                         image([0.93, 0.95, 0.98, 1], raycast=True,
                               **rect(anchor=(0.5, 1), pivot=(0, 1), pos=(-60, -384), size=(260, 40)))],
             id="qualityDropDown", scale=[1.5, 1.5, 1]),
        # The ways out of the race: back to level selection, or the same level again.
        button("Menu", "MENU", "MainMenu_Pause", BUTTON, font=28, id="pauseMenuBtn", anchor=(0.5, 0), pivot=(0.5, 0),
               pos=(-260, 34), size=(240, 76)),
        button("Restart", "RESTART", "Restart_Pause", BUTTON, font=28, id="pauseRestartBtn", anchor=(0.5, 0),
               pivot=(0.5, 0), pos=(0, 34), size=(240, 76)),
        button("Resume", "RESUME", "Resume", ACCENT, TEXT_DARK, font=30, id="resumeBtn", anchor=(0.5, 0), pivot=(0.5, 0),
               pos=(260, 34), size=(240, 76)),
    ]
    panel = card("PausePanel", (860, 580), kids, id="pausePanel", title="PAUSED")
    # Cross-promotion strip under the card.
    promo = node("MoreGames", [image(STRIP, anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 14), size=(640, 92))], [
        text_node("Caption", "MORE GAMES", 22, TEXT_DIM, MIDDLE_LEFT, True, anchor=(0, 0.5), pivot=(0, 0.5), pos=(20, 0),
                  size=(180, 40)),
    ] + [
        button("Icon%d" % i, letter, method, color, TEXT_DARK, font=30, anchor=(0, 0.5), pivot=(0, 0.5),
               pos=(210 + i * 104, 0), size=(76, 76))
        for i, (letter, method, color) in enumerate([
            ("M", "iconNativeAd", [0.95, 0.78, 0.20, 1]), ("B", "iconAD1", [0.40, 0.80, 0.95, 1]),
            ("D", "iconAD2", [0.85, 0.45, 0.95, 1]), ("R", "iconAD3", [0.50, 0.90, 0.45, 1])])
    ], id="crossPromo")
    panel["children"].append(promo)
    # The card sits a little higher to leave the strip its room.
    panel["children"][0]["components"][0]["fields"]["anchoredPosition"] = [0, 46]
    return panel


def outcome_buttons(names):
    """A row of buttons at the bottom of a card: (name, caption, GameManager operation or calls, colours)."""
    out = []
    n = len(names)
    for i, (name, caption, method, color, text_color) in enumerate(names):
        x = (i - (n - 1) / 2) * 230
        out.append(button(name, caption, method, color, text_color, font=26, anchor=(0.5, 0), pivot=(0.5, 0), pos=(x, 30),
                          size=(210, 72)))
    return out


def hide(object_id):
    """A bound call that hides the object `object_id`."""
    return {"target": {"ref": object_id}, "component": "GameObject", "method": "SetActive", "argType": "bool",
            "boolArg": False}


def stars(y, size=84):
    return node("Stars", [comp("Widget", rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, y), size=(3 * size + 40, size)))], [
        node("Star%d" % i, [image(ACCENT, sprite="UI/Race/Star", **rect(pos=((i - 1) * (size + 20), 0), size=(size, size)))])
        for i in range(3)])


def outcome_panels():
    fail = card("FailPanel", (720, 410), [
        stat_row("Earned", "COINS EARNED", "earnedCoinsFail", "100", -112),
        stat_row("TopSpeed", "TOP SPEED", "maxSpeedTextFail", "0 KM", -160),
        stat_row("Balance", "BALANCE", "failCoins", "0", -208),
    ] + outcome_buttons([("Restart", "RESTART", "Restart", ACCENT, TEXT_DARK),
                         ("SkipLevel", "SKIP LEVEL", "skipLevel", BUTTON, TEXT),
                         ("Menu", "MENU", "MainMenu", BUTTON, TEXT)]), id="failPanel", title="LEVEL FAILED", title_color=BAD)
    record_rows, record_h = records_part.complete_rows(sys.modules[__name__], -186)
    complete = card("CompletePanel", (720, 470 + record_h), [
        stars(-96),
    ] + record_rows + [
        stat_row("Earned", "COINS EARNED", "earnedCoinsComp", "1000", -200 - record_h),
        stat_row("TopSpeed", "TOP SPEED", "maxSpeedTextComp", "0 KM", -248 - record_h),
        stat_row("Balance", "BALANCE", "winCoins", "0", -296 - record_h),
    ] + outcome_buttons([("Menu", "MENU", "MainMenu", BUTTON, TEXT), ("Restart", "RESTART", "Restart", BUTTON, TEXT),
                         ("Next", "NEXT", "Next", ACCENT, TEXT_DARK)]), id="completePanel", title="LEVEL COMPLETE",
        title_color=GOOD)
    revive = card("RevivePanel", (560, 460), [
        node("Gauge", [image([1, 1, 1, 0.12], sprite="UI/Race/Ring", anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -100),
                             size=(170, 170))], [
            node("Fill", [comp("Image", dict(rect(**FULL), color=ACCENT, sprite="UI/Race/Ring", type=IMAGE_FILLED,
                                             fillMethod=FILL_RADIAL360, fillAmount=1.0, raycastTarget=False))],
                 id="reviveFiller"),
            text_node("Caption", "CONTINUE?", 22, TEXT, bold=True, **FULL),
        ]),
        button("WatchVideo", "WATCH VIDEO", "watchVideo", ACCENT, TEXT_DARK, font=26, anchor=(0.5, 0), pivot=(0.5, 0),
               pos=(0, 108), size=(300, 72)),
        button("NoThanks", "NO THANKS", "noThanks", BUTTON, TEXT_DIM, font=22, id="noThanksBtn", active=False, anchor=(0.5, 0),
               pivot=(0.5, 0), pos=(0, 30), size=(240, 60)),
    ], id="revivePanel", title="REVIVE")

    def banner(name, id, caption, color):
        return node(name, [comp("Widget", rect(**FULL))], [
            node("Strip", [image(STRIP, stretch=(0, 0.5, 1, 0.5), size=(0, 170))]),
            text_node("Caption", caption, 80, color, bold=True, **FULL),
        ], id=id, active=False)

    rows = []
    for i in range(4):
        y = -100 - i * 64
        rows.append(node("Row%d" % i, [comp("Widget", rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, y), size=(460, 56)))], [
            node("Highlight", [image([ACCENT[0], ACCENT[1], ACCENT[2], 0.3], **FULL)], active=False,
                 id="posRow%dHighlight" % i),
            text_node("Place", str(i + 1), 30, ACCENT, MIDDLE_LEFT, True, anchor=(0, 0.5), pivot=(0, 0.5), pos=(16, 0),
                      size=(40, 50)),
            node("Flag", [image([1, 1, 1, 1], sprite=FLAG_PATH % i, anchor=(0, 0.5), pivot=(0, 0.5), pos=(64, 0),
                                size=(48, 32))], id="posRow%dFlag" % i),
            node("Icon", [image([1, 1, 1, 1], sprite=ICON_PATH % i, anchor=(0, 0.5), pivot=(0, 0.5), pos=(124, 0),
                                size=(44, 44))], id="posRow%dIcon" % i),
            text_node("Name", RACERS[i][0], 26, TEXT, MIDDLE_LEFT, True, id="posRow%dName" % i,
                      anchor=(0, 0.5), pivot=(0, 0.5), pos=(184, 0), size=(260, 50)),
        ]))
    positions = card("PositionPanel", (560, 400), rows, id="posPanel", title="RESULTS", backdrop=False)
    # The board fills its rows when it is first shown.
    positions["components"].append(comp("UIPositionStatus", {
        "positionShow": [{"ref": "posRow%dHighlight" % i} for i in range(4)],
        "NameText": [{"ref": "posRow%dName" % i} for i in range(4)],
        "CountryFlagImage": [{"ref": "posRow%dFlag" % i} for i in range(4)],
        "PlayerIconImage": [{"ref": "posRow%dIcon" % i} for i in range(4)],
        "All_Names": [r[0] for r in RACERS],
        "All_Flags": [FLAG_PATH % i for i in range(len(RACERS))],
        "All_Icons": [ICON_PATH % i for i in range(len(RACERS))],
    }))

    rate = card("RateUsPopUp", (600, 380), [
        text_node("Ask", "Enjoying Sky Ramp? Rate it on the store!", 24, TEXT_DIM, anchor=(0.5, 1), pivot=(0.5, 1),
                  pos=(0, -96), size=(540, 40)),
        node("Stars", [comp("Widget", rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -150), size=(400, 64)))], [
            node("Star%d" % i, [image(ACCENT, sprite="UI/Race/Star", **rect(pos=((i - 2) * 76, 0), size=(64, 64)))])
            for i in range(5)]),
    ] + outcome_buttons([("Later", "LATER", [hide("rateUsPopUp")], BUTTON, TEXT),
                         ("Rate", "RATE", [hide("rateUsPopUp")], ACCENT, TEXT_DARK)]), id="rateUsPopUp",
        title="RATE US")
    return [fail, complete, revive, banner("WinAnimPanel", "winAnimPanel", "YOU WIN!", ACCENT),
            banner("FailAnimPanel", "failAnimPanel", "WRECKED!", BAD), positions, rate, gift_cars()]


def gift_popup(car):
    """The card announcing gift car `car`; its button hides it again."""
    family = "formula" if CAR_MODELS[car].startswith("f") else "sports"
    popup_id = "giftCarPopup%d" % car
    return card("GiftCar%d" % car, (600, 360), [
        node("Star", [image(ACCENT, sprite="UI/Race/Star", anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -92), size=(72, 72))]),
        text_node("Won", "You won car No. %d!" % (car + 1), 34, TEXT, bold=True, anchor=(0.5, 1), pivot=(0.5, 1),
                  pos=(0, -172), size=(540, 44)),
        text_node("Garage", "The %s car is in your garage and ready to race." % family, 22, TEXT_DIM, anchor=(0.5, 1),
                  pivot=(0.5, 1), pos=(0, -220), size=(540, 36)),
    ] + outcome_buttons([("Continue", "CONTINUE", [hide(popup_id)], ACCENT, TEXT_DARK)]), id=popup_id,
        title="GIFT CAR!", title_color=ACCENT)


def gift_cars():
    return node("GiftCars", [comp("Widget", rect(**FULL)),
                             comp("GiftCars", {"giftCarPopup": [{"ref": "giftCarPopup%d" % c} for c in range(17)]})],
                [gift_popup(c) for c in range(17)], id="giftCars")


def highway_hud():
    # The highway run's read-out (its own panels come with the highway mode).
    return node("HighwayHud", [comp("Widget", rect(**FULL))], [
        node("SpeedPanel", [image(STRIP, anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 24), size=(240, 118))], [
            text_node("Speed", "0", 58, TEXT, bold=True, id="speedTextLanex", anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -6),
                      size=(230, 70)),
            text_node("Unit", "KM/H", 22, TEXT_DIM, bold=True, anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 8), size=(230, 30)),
        ]),
    ], id="highwayHud", active=False)


def ui_part():
    canvas = node("RaceCanvas", [comp("Canvas", {"scaleMode": 1, "referenceResolution": [1280, 720], "matchMode": 0,
                                                 "matchWidthOrHeight": 0.5, "sortingOrder": 10})], [
        gameplay_panel(),
        highway_hud(),
        button("SkipButton", "SKIP >>", "skipStartAnim", ACCENT, TEXT_DARK, font=26, id="skipButton", anchor=(1, 1),
               pivot=(1, 1), pos=(-24, -120), size=(200, 66)),
        pause_panel(),
    ] + outcome_panels() + [
        node("LoadingPanel", [image(LOADING, raycast=True, **FULL)], [
            text_node("Caption", "LOADING...", 44, TEXT, bold=True, **FULL),
            node("Bar", [image(ACCENT, anchor=(0.5, 0.5), pivot=(0.5, 0.5), pos=(0, -60), size=(320, 8))]),
        ], id="loadingPanel", active=False),
    ], id="raceCanvas")
    return {"comment": "Generated by tools/scenegen/scenegen.py; edit the generator, not this file.",
            "objects": [canvas]}


# ---------------------------------------------------------------------------------------------
# Cars: the eleven models and the dressing they share.

FORMULA = ["F0", "F1", "F2"]
REAR_Z = -1.4          # the rear wing plates sit on the trim behind this (car root space)
WING_THICKNESS = 0.04
SPORTS = ["S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7"]

# carMaterials 0..4: the car set's alternative bodies.
BODY_MATERIALS = ["Materials/Cars/BodyAlt%d" % i for i in range(5)]
WING_COLOURS = [[0.95, 0.35, 0.10, 1], [0.15, 0.85, 0.95, 1], [0.95, 0.90, 0.20, 1], [0.75, 0.30, 0.95, 1]]


def material(color, gloss=0.6, emission=None, shader="Standard"):
    f = {"shader": shader, "color": color, "floats": {"_Glossiness": gloss}}
    if emission:
        f["colors"] = {"_EmissionColor": emission}
    return {"type": "Material", "fields": f}


def material_files():
    out = {}
    for i, c in enumerate(WING_COLOURS):
        out["resources/Materials/CarDressing/Wing%d.json" % i] = material(c, 0.5, [x * 0.5 for x in c[:3]] + [1])
    out["resources/Materials/CarDressing/WingBase.json"] = material([0.12, 0.12, 0.14, 1], 0.7)
    out["resources/Materials/CarDressing/NitroBurst.json"] = material([0.2, 0.6, 1.0, 0.8], 0, [0.1, 0.5, 1.0, 1])
    out["resources/Materials/CarDressing/Ground.json"] = material([0.32, 0.42, 0.28, 1], 0.1)
    return out


def box(name, position, size, mat, id=None, active=True, euler=None):
    t = {"position": position, "scale": size}
    if euler:
        t["euler"] = euler
    return node(name, [comp("MeshFilter", {"mesh": {"primitive": "box"}}), comp("MeshRenderer", {"materials": [mat]})],
                id=id, active=active, **t)


def cylinder(name, position, radius, length, mat, euler, id=None, active=True):
    return node(name, [comp("MeshFilter", {"mesh": {"primitive": "cylinder", "radius": radius, "height": length,
                                                    "segments": 16}}),
                       comp("MeshRenderer", {"materials": [mat]})], id=id, active=active, position=position, euler=euler)


def rear_wing_place(prefab):
    """Where a model's rear wing (or rear spoiler) sits: the top of its trim behind REAR_Z, from the
    car set's own prefab, so the recolourable wing plates lie on it."""
    path = os.path.join(ASSETS, "resources", "Cars", prefab + ".json")
    try:
        with open(path) as f:
            root = json.load(f)["object"]
        chassis = next(c for c in root.get("children", []) if c.get("name") == "Chassis")
        trim = next(c for c in chassis.get("children", []) if c.get("name") == "Trim")
        mesh = next(c for c in trim["components"] if c["type"] == "MeshFilter")["fields"]["mesh"]
        rear = [v for v in mesh["vertices"] if v[2] < REAR_Z]
        top = max(v[1] for v in rear)
        near_top = [v for v in rear if v[1] > top - 0.08]
        half = max(abs(v[0]) for v in near_top)
        z0, z1 = min(v[2] for v in near_top), max(v[2] for v in near_top)
        return {"y": top + WING_THICKNESS / 2, "z": (z0 + z1) / 2, "half": half, "depth": max(z1 - z0, 0.2)}
    except (OSError, KeyError, StopIteration, ValueError) as e:
        sys.exit("scenegen: cannot read the rear of %s (%s)" % (path, e))


def car_model(prefab):
    # The rear wing plates, recoloured on the wing levels of mode 2.
    mid = prefab.lower()
    w = rear_wing_place(prefab)
    size = [round(w["half"], 3), WING_THICKNESS, round(w["depth"], 3)]
    wings = [box("Wing" + side, [round(sign * w["half"] / 2, 3), round(w["y"], 3), round(w["z"], 3)], size,
                 "Materials/CarDressing/WingBase", id=mid + "Wing" + side) for side, sign in (("L", -1), ("R", 1))]
    car = node(prefab, None, wings, id=mid, active=False, tag="Player", prefab="Cars/" + prefab, position=CAR_START)
    # The stunt clips and wings of the intros and stunt zones, when their module is there.
    intros = sibling_parts().get("Levels/Intros")
    return intros.car_dressing(car) if intros else car


def particles(name, position, euler, fields, material, id):
    return node(name, [comp("ParticleSystem", fields), comp("ParticleSystemRenderer", {"materials": [material]})],
                id=id, active=False, position=position, euler=euler)


# Nitro flames 0..2: the same jet in three colours (start, end).
FLAME_COLOURS = [([0.55, 0.7, 1.0, 0.9], [1.0, 0.45, 0.1, 0.0]),
                 ([0.3, 0.85, 1.0, 0.9], [0.1, 0.3, 1.0, 0.0]),
                 ([0.95, 0.5, 1.0, 0.9], [0.6, 0.1, 1.0, 0.0])]


def dressing():
    """The shared dressing. Whichever car is activated takes the effects under itself: into the places
    its model keeps for them (NitroFlame, AirLines, TyreDisk_L/R), else at these local placements;
    the engine parts keep these placements (relative to the car's root)."""
    flames = [particles("Flame%d" % i, [0, 0.45, -2.2], [0, 180, 0], {
        "playOnAwake": True, "loop": True, "emissionRate": 90, "startLifetime": 0.22, "startSpeed": 7, "startSize": 0.35,
        "startColor": start, "colorOverLifetime": True, "endColor": end, "endSizeFactor": 0.3, "maxParticles": 60,
        "shapeAngle": 6, "shapeRadius": 0.08}, "Materials/Cars/Flame", "flame%d" % i)
        for i, (start, end) in enumerate(FLAME_COLOURS)]
    air = particles("AirLines", [0, 0.9, 0.5], [0, 180, 0], {
        "playOnAwake": True, "loop": True, "emissionRate": 30, "startLifetime": 0.4, "startSpeed": 25, "startSize": 0.05,
        "startColor": [0.9, 0.95, 1.0, 0.5], "colorOverLifetime": True, "endColor": [0.9, 0.95, 1.0, 0.0],
        "maxParticles": 40, "shapeAngle": 2, "shapeRadius": 1.4}, "Materials/Cars/AirLines", "airLines")
    disks = [node("TyreDisk%d" % i, [comp("MeshFilter", {"mesh": {"primitive": "cylinder", "radius": 0.378, "height": 0.02,
                                                                  "segments": 24}}),
                                     comp("MeshRenderer", {"materials": ["Materials/Cars/TyreDisk"], "castShadows": False})],
                  id="tyreDisk%d" % i, active=False, position=[(-1 if i == 0 else 1) * 1.0, 0.36, -1.4], euler=[0, 0, 90])
             for i in range(2)]
    chrome = "Materials/Cars/Chrome"
    engines = [
        node("EngineBlower", None, [box("Body", [0, 0, 0], [0.46, 0.3, 0.6], chrome),
                                    box("Scoop", [0, 0.2, 0.12], [0.3, 0.14, 0.3], "Materials/Cars/Carbon")],
             id="engine0", active=False, position=[0, 0.98, -0.55]),
        node("EngineStacks", None, [cylinder("Stack%d" % k, [(k - 1.5) * 0.18, 0, 0], 0.06, 0.36, chrome, [0, 0, 0])
                                    for k in range(4)],
             id="engine1", active=False, position=[0, 1.0, -0.95]),
        node("EngineScoop", None, [box("Intake", [0, 0, 0], [0.34, 0.36, 0.8], "Materials/Cars/Carbon"),
                                   box("Lip", [0, 0.17, 0.38], [0.36, 0.04, 0.06], chrome)],
             id="engine2", active=False, position=[0, 1.05, -0.3]),
    ]
    return node("CarProperties", [comp("carProperties", {
        "airLines": {"ref": "airLines"},
        "carMaterials": BODY_MATERIALS,
        "carEngine": [{"ref": "engine%d" % i} for i in range(3)],
        "tyreDiskLines": [{"ref": "tyreDisk%d" % i} for i in range(2)],
        "engineFlame": [{"ref": "flame%d" % i} for i in range(3)]})],
        flames + engines + [air] + disks, id="carProperties")


def cars_part():
    return {"comment": "Generated by tools/scenegen/scenegen.py; edit the generator, not this file.",
            "objects": [node("PlayerCars", None, [car_model(p) for p in FORMULA + SPORTS], id="playerCars"), dressing()]}


# Cars by index: model id of the car table, for the wing lists (a car shares its model's wings).
CAR_MODELS = ["f0", "f1", "s1", "s0", "s3", "s1", "s2", "s6", "s1", "f2", "f0", "s4", "f0", "f0", "s5", "f0", "s7"]


# ---------------------------------------------------------------------------------------------
# Services and the scene file.


def services_part():
    return {"comment": "Generated by tools/scenegen/scenegen.py; the services come first so they are created first.",
            "objects": [{"name": "SoundManager", "prefab": "Services/SoundManager"},
                        {"name": "AdServices", "prefab": "Services/AdServices"}]}


def game_manager():
    fields = {
        "cntrlSel": [{"ref": "cntrlSel%d" % i} for i in range(3)],
        "cntrlHighlight": [{"ref": "cntrlHighlight%d" % i} for i in range(3)],
        "sportsCar": [{"ref": p.lower()} for p in SPORTS],
        "formulaCar": [{"ref": p.lower()} for p in FORMULA],
        "skipButton": {"ref": "skipButton"},
        "gasBtn": {"ref": "gasBtn"},
        "nosGlow": {"ref": "nosGlow"},
        "musicOnBtn": {"ref": "musicOnBtn"},
        "musicOffBtn": {"ref": "musicOffBtn"},
        "soundOnBtn": {"ref": "soundOnBtn"},
        "soundOffBtn": {"ref": "soundOffBtn"},
        "musicChange": {"ref": "musicChange"},
        "torvan_Camera": {"ref": "torvanCamera"},
        "Opponents": {"ref": "opponents"},
        "EndlessLanex": {"ref": "endlessLanex"},
        "FourModesObjs": [{"ref": "fourModesObjs"}],
        "nitroPickup": nitro_pickup_effect(),
        "nitroOffset_x": 0.0, "nitroOffset_y": 1.2, "nitroOffset_z": 0.0,
        "speedText": {"ref": "speedText"},
        "speedTextLanex": {"ref": "speedTextLanex"},
        "reviveFiller": {"ref": "reviveFiller"},
        "nitroFiller": {"ref": "nitroFiller"},
        "qualityDropDown": {"ref": "qualityDropDown"},
        "leftNos": {"ref": "leftNos"},
        "rightNos": {"ref": "rightNos"},
        "maxBackWheelie": 18.0, "maxSideWheelie": 14.0,
        "formulaHorizLeanLimit": 2.0, "sportsHorizLeanLimit": 4.5,
        "wingsMR_L": [{"ref": "%sWingL" % CAR_MODELS[c]} for c in range(17)],
        "wingsMR_R": [{"ref": "%sWingR" % CAR_MODELS[c]} for c in range(17)],
        "wingsMat": ["Materials/CarDressing/Wing%d" % (c % len(WING_COLOURS)) for c in range(17)],
    }
    for panel in ("gameplayPanel", "pausePanel", "failPanel", "completePanel", "loadingPanel", "revivePanel",
                  "noThanksBtn", "controlsPanel", "winAnimPanel", "failAnimPanel", "posPanel", "rateUsPopUp"):
        fields[panel] = {"ref": panel}
    for t in ("failCoins", "winCoins", "pauseCoins", "earnedCoinsComp", "maxSpeedTextComp", "earnedCoinsFail",
              "maxSpeedTextFail", "levelNo"):
        fields[t] = {"ref": t}
    fields.update(PROMO_URLS)
    return node("GameManager", [comp("GameManager", fields, id="gm")])


def nitro_pickup_effect():
    # The burst shown where a nitro pickup was taken: a template held by the race controller.
    return {"object": node("NitroPickupEffect", None, [
        node("Burst", [comp("MeshFilter", {"mesh": {"primitive": "sphere", "radius": 0.9, "segments": 16, "rings": 8}}),
                       comp("MeshRenderer", {"materials": ["Materials/CarDressing/NitroBurst"], "castShadows": False})]),
    ])}


# Scene parts written by sibling modules of this folder (finish_part.py, opponents_part.py): each
# module has part() returning the part's document, and may have files() returning further files
# it needs (path under assets -> document). A part that is not there yet is left out.
SIBLING_PARTS = [("Levels/Finish", "finish_part"), ("Levels/Opponents", "opponents_part"), ("Levels/Highway", "highway_part"),
                 ("Levels/Intros", "intros_part"), ("Levels/World", "world_part"),
                 ("Levels/Records", "records_part")]


def sibling_parts():
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    found = {}
    for name, module in SIBLING_PARTS:
        try:
            found[name] = importlib.import_module(module)
        except ModuleNotFoundError as e:
            if e.name != module:
                raise
    return found


def scene_file(include_track, siblings):
    parts = (["Levels/Services"] + (["Levels/Track"] if include_track else []) + ["Levels/Cars"] + list(siblings) +
             ["Levels/UI"])
    # The opponents' root comes with the opponents part when it is there.
    opponents_root = [] if "Levels/Opponents" in siblings else [
        node("Opponents", None, None, id="opponents", active=False)]
    highway_root = [] if "Levels/Highway" in siblings else [node("EndlessLanex", None, None, id="endlessLanex", active=False)]
    return {
        "comment": "Generated by tools/scenegen/scenegen.py; edit the generator, not this file.",
        "include": parts,
        "objects": [
            game_manager(),
            node("Sun", [comp("Light", {"type": "directional", "color": [1.0, 0.96, 0.88, 1], "intensity": 1.1,
                                        "shadows": "soft", "shadowStrength": 0.8})], euler=[50, -30, 0]),
            # The race camera rig (rig -> pivot -> camera); it follows the player's car.
            node("Torvan_Camera", id="torvanCamera", position=CAR_START, prefab="Cameras/RaceCameraRig"),
            # The start countdown stands on the car's start point; its cameras are laid out round it.
            {"name": "Countdown", "id": "countdown", "prefab": "UI/Countdown", "position": CAR_START},
            {"name": "FadeImage", "id": "fader", "prefab": "UI/FadeImage"},
        ] + opponents_root + highway_root + [
            node("FourModesObjs", None, None, id="fourModesObjs"),
            node("Ground", [comp("MeshFilter", {"mesh": {"primitive": "plane", "size": [6000, 1, 6000]}}),
                            comp("MeshRenderer", {"materials": ["Materials/CarDressing/Ground"]}),
                            comp("BoxCollider", {"size": [6000, 1, 6000], "center": [0, -0.5, 0]})],
                 position=[0, -60, 0]),
        ],
        "render": {"ambientLight": [0.52, 0.56, 0.66, 1], "fog": True, "fogColor": [0.70, 0.80, 0.92, 1],
                   "fogMode": "linear", "fogStart": 250, "fogEnd": 1100},
    }


# ---------------------------------------------------------------------------------------------


def outputs():
    out = {}
    include_track = os.path.exists(os.path.join(ASSETS, "scenes", "Levels", "Track.json"))
    siblings = sibling_parts()
    out["scenes/Levels.json"] = scene_file(include_track, siblings)
    for name, module in siblings.items():
        out["scenes/" + name + ".json"] = module.part()
        if hasattr(module, "files"):
            out.update(module.files())
    out["scenes/Levels/Services.json"] = services_part()
    out["scenes/Levels/Cars.json"] = cars_part()
    out["scenes/Levels/UI.json"] = ui_part()
    out.update(material_files())
    out.update(anim_files())
    out.update(picture_files())
    return out


def encode(value):
    if isinstance(value, bytes):
        return value
    if isinstance(value, str):
        return value.encode()
    return (json.dumps(value, indent=1, sort_keys=False) + "\n").encode()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="exit 1 when a committed file differs")
    args = ap.parse_args()
    return write_files(outputs(), args.check)


def write_files(files, check):
    """Writes `files` (path under assets -> document, bytes or text) where they differ from the
    committed ones; with `check`, writes nothing and returns 1 when any differs."""
    stale = []
    for rel, value in sorted(files.items()):
        path = os.path.join(ASSETS, rel)
        data = encode(value)
        old = None
        if os.path.exists(path):
            with open(path, "rb") as f:
                old = f.read()
        if old == data:
            continue
        if check:
            stale.append(rel)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        print("wrote assets/" + rel)
    if stale:
        print("stale: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
