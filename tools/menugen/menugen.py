#!/usr/bin/env python3
"""Generates the front end's start-up scene "Splash" and main menu scene "MainMenu".

Writes (Python 3 standard library only; a run writes byte-identical files every time):

    assets/scenes/Splash.json            services, the consent panel, the loading screen
    assets/scenes/MainMenu.json          services, the menu with its panels: settings, daily gift
                                         (seven day cards with glows and claimed marks), rate-us
                                         (menu and automatic pop-up, five stars), quit confirmation
    assets/resources/UI/Menu/*.png       the few pictures the menu draws (coin, tick)

The scene helpers (nodes, widgets, cards, PNG pictures) and the palette come from
tools/scenegen/scenegen.py, imported rather than copied.

    python3 tools/menugen/menugen.py            # rewrites everything
    python3 tools/menugen/menugen.py --check    # exit 1 when the committed files are stale

Layout: canvas units on a 1280 x 720 reference screen, scaled with the screen half by width and
half by height, so 1920 x 1080 shows the same picture larger.
"""
import argparse
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scenegen"))
import scenegen as sg  # noqa: E402
from scenegen import (ACCENT, BAD, BUTTON, CARD, FULL, GOOD, LOADING, MIDDLE_CENTER, MIDDLE_LEFT,  # noqa: E402
                      TEXT, TEXT_DARK, TEXT_DIM, comp, image, node, rect, text_node)

TITLE = "SKYRAMP"
TAGLINE = "STUNT RACING IN THE SKY"

# Outside addresses (settings of the scenes' components).
PRIVACY_URL = "https://skyramp.example.org/privacy"
STORE_URL = "https://play.google.com/store/apps/details?id=com.skyramp.stuntracing"
DEVELOPER_URL = "https://play.google.com/store/apps/developer?id=Skyramp+Games"
PROMO_URL = "https://play.google.com/store/apps/details?id=com.skyramp.monstertrucks"

SKY_TOP = [0.05, 0.10, 0.22, 1.0]
SKY_LOW = [0.12, 0.24, 0.44, 1.0]
RAMP = [0.16, 0.30, 0.52, 1.0]
GOLD = [1.0, 0.78, 0.18, 1.0]
GLOW = [1.0, 0.62, 0.12, 1.0]
CLAIMED = [0.10, 0.45, 0.22, 0.92]

DAY_COINS = [500, 1000, 1500, 2000, 3000, 4000, 5000]

COIN = "UI/Menu/Coin"
TICK = "UI/Menu/Tick"
STAR = "UI/Race/Star"  # the race canvas's star picture


def on(target, component, method, arg_type=None, arg=None):
    c = {"target": {"ref": target}, "component": component, "method": method}
    if arg_type:
        c["argType"] = arg_type
        c[{"int": "intArg", "float": "floatArg", "string": "stringArg", "bool": "boolArg"}[arg_type]] = arg
    return c


def menu(method, arg_type=None, arg=None):
    return on("menu", "MenuManager", method, arg_type, arg)


def btn(name, caption, calls, color=BUTTON, text_color=TEXT, font=26, id=None, active=True, **r):
    return sg.button(name, caption, calls if isinstance(calls, list) else [calls], color, text_color, font, id=id,
                     active=active, **r)


def scope(back_calls, first=None):
    fields = {"onBack": back_calls}
    if first:
        fields["firstSelected"] = {"ref": first}
    return comp("FocusScope", fields)


def panel(name, size, kids, id, title, back_calls, first=None):
    """A modal card that holds the keyboard focus while it is open; Escape runs `back_calls`."""
    p = sg.card(name, size, kids, id=id, active=False, title=title)
    p["components"].append(scope(back_calls, first))
    return p


def canvas(name, kids, back_calls, first=None, order=0):
    return node(name, [comp("Canvas", {"scaleMode": 1, "referenceResolution": [1280, 720], "matchMode": 0,
                                       "matchWidthOrHeight": 0.5, "sortingOrder": order}),
                       scope(back_calls, first)], kids)


def services():
    return [{"name": "SoundManager", "prefab": "Services/SoundManager"},
            {"name": "AdServices", "prefab": "Services/AdServices"}]


def backdrop():
    """The sky behind every front-end screen: a darker top band over a lighter one, and a few
    ramps rising from the bottom edge."""
    kids = [node("Low", [image(SKY_LOW, stretch=(0, 0, 1, 0.45), size=(0, 0))])]
    for i, (x, w, h) in enumerate([(-470, 300, 120), (-170, 220, 70), (180, 260, 100), (470, 320, 150)]):
        kids.append(node("Ramp%d" % i, [image(RAMP, anchor=(0.5, 0), pivot=(0.5, 0), pos=(x, 0), size=(w, h))]))
        kids.append(node("Deck%d" % i, [image([0.26, 0.42, 0.66, 1], anchor=(0.5, 0), pivot=(0.5, 0), pos=(x, h),
                                              size=(w, 8))]))
    return node("Backdrop", [image(SKY_TOP, raycast=False, **FULL)], kids)


def title_block(y=-40, size=112):
    return node("TitleBlock", [comp("Widget", rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, y), size=(900, size + 50)))], [
        text_node("Title", TITLE, size, GOLD, bold=True, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, 0), size=(900, size + 10)),
        text_node("Tagline", TAGLINE, 24, TEXT_DIM, bold=True, anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 0), size=(900, 34)),
    ])


def loading_screen(name, id, active=False):
    return node(name, [image(LOADING, raycast=True, **FULL)], [
        title_block(-150, 96),
        text_node("Caption", "LOADING...", 40, TEXT, bold=True, pos=(0, -40), size=(600, 60)),
        node("Track", [image([0.15, 0.18, 0.26, 1], pos=(0, -100), size=(420, 12))]),
        node("Bar", [image(ACCENT, anchor=(0.5, 0.5), pivot=(0.5, 0.5), pos=(-70, -100), size=(280, 12))]),
    ], id=id, active=active)


# ---------------------------------------------------------------------------------------------
# "Splash"


def splash_scene():
    agree = [on("splash", "splash_handler", "iAgreeBtn")]
    policy_text = ("We use your data to show ads and to count how the game is played. "
                   "Read the privacy policy to see what is collected and why.")
    consent = sg.card("PolicyPanel", (760, 420), [
        text_node("Body", policy_text, 26, TEXT, MIDDLE_CENTER, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -110),
                  size=(640, 150)),
        btn("Privacy", "PRIVACY POLICY", on("splash", "splash_handler", "gotoPrivacy"), BUTTON, font=24,
            anchor=(0.5, 0), pivot=(0.5, 0), pos=(-170, 40), size=(300, 76)),
        btn("Agree", "I AGREE", agree, ACCENT, TEXT_DARK, font=30, id="agreeBtn", anchor=(0.5, 0), pivot=(0.5, 0),
            pos=(170, 40), size=(300, 76)),
    ], id="policyPanel", active=False, title="YOUR PRIVACY", backdrop=False)
    # The consent card sits below the title.
    consent["children"][0]["components"][0]["fields"]["anchoredPosition"] = [0, -70]
    ui = canvas("SplashCanvas", [backdrop(), title_block(), consent, loading_screen("LoadingScreen", "loadingScreen")],
                [], first="agreeBtn")
    controller = node("SplashController", [comp("splash_handler", {
        "loadingwait": 5, "policyData": {"ref": "policyPanel"}, "loadingObj": {"ref": "loadingScreen"},
        "privacyUrl": PRIVACY_URL}, id="splash")])
    return {"comment": "Generated by tools/menugen/menugen.py; edit the generator, not this file.",
            "objects": services() + [controller, ui]}


# ---------------------------------------------------------------------------------------------
# "MainMenu"


def toggle_pair(name, caption, y, on_id, off_id, on_call, off_call):
    """A row: caption left, then the button for the current state (each press switches)."""
    return node(name, [comp("Widget", rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(LEFT, y), size=(440, 60)))], [
        text_node("Caption", caption, 24, TEXT_DIM, MIDDLE_LEFT, True, anchor=(0, 0.5), pivot=(0, 0.5), size=(200, 50)),
        btn("On", "ON", menu(on_call), GOOD, font=24, id=on_id, anchor=(1, 0.5), pivot=(1, 0.5), size=(200, 56)),
        btn("Off", "OFF", menu(off_call), BAD, font=24, id=off_id, active=False, anchor=(1, 0.5), pivot=(1, 0.5),
            size=(200, 56)),
    ])


def scheme_choice(name, caption, method, k, mark_id):
    return node(name, [comp("Widget", rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(LEFT + (k - 1) * 150, -300),
                                          size=(140, 60)))], [
        btn("Button", caption, menu(method), BUTTON, font=20, **rect(size=(140, 60))),
        node("Selected", [image(ACCENT, anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 6), size=(90, 6))], id=mark_id,
             active=False),
    ])


def dropdown(name, options, calls, id, x, y, width):
    r = rect(anchor=(0.5, 1), pivot=(0, 1), pos=(x, y), size=(width, 48))
    return node(name, [comp("Dropdown", dict(r, options=options, onValueChanged=calls)),
                       image([0.93, 0.95, 0.98, 1], raycast=True, **r)], id=id)


def check_box(name, caption, id, y, is_on, method, calls=None, extra=None):
    box = rect(anchor=(0, 0.5), pivot=(0, 0.5), size=(44, 44))
    return node(name, [comp("Widget", rect(anchor=(0.5, 1), pivot=(0, 1), pos=(RIGHT_X, y), size=(260, 48)))] + (extra or []), [
        node("Box", [comp("Toggle", dict(box, isOn=is_on, onValueChanged=calls or [menu(method)])),
                     image([0.93, 0.95, 0.98, 1], raycast=True, **box)], id=id),
        text_node("Caption", caption, 22, TEXT, MIDDLE_LEFT, True, anchor=(0, 0.5), pivot=(0, 0.5), pos=(60, 0),
                  size=(200, 44)),
    ])


# The settings card: the game's settings on the left, the window's on the right.
LEFT = -240       # centre of the left column
RIGHT_X = 120     # left edge of the right column


def settings_panel():
    kids = [
        toggle_pair("Music", "MUSIC", -100, "musicOnBtn", "musicOffBtn", "MusicOn", "MusicOff"),
        toggle_pair("Sound", "SOUND", -170, "soundOnBtn", "soundOffBtn", "SoundOn", "SoundOff"),
        text_node("ControlsCaption", "CONTROLS", 22, TEXT_DIM, bold=True, anchor=(0.5, 1), pivot=(0.5, 1),
                  pos=(LEFT, -250), size=(440, 40)),
        scheme_choice("Buttons", "BUTTONS", "ButtonsSelection", 0, "buttonSelected"),
        scheme_choice("Steering", "WHEEL", "SteeringSelection", 1, "steerSelected"),
        scheme_choice("Tilt", "TILT", "tiltSelection", 2, "tiltSelected"),
        text_node("GraphicsCaption", "GRAPHICS", 22, TEXT_DIM, MIDDLE_LEFT, True, anchor=(0.5, 1), pivot=(0, 1),
                  pos=(LEFT - 220, -400), size=(160, 48)),
        dropdown("Quality", ["LOW", "MEDIUM", "HIGH", "ULTRA"], [menu("GfxQualityChanged")], "qualityDropDown",
                 LEFT - 40, -400, 260),
        # The window's own settings, kept in the player settings file.
        text_node("WindowCaption", "WINDOW", 22, TEXT_DIM, bold=True, anchor=(0.5, 1), pivot=(0, 1),
                  pos=(RIGHT_X, -100), size=(300, 40)),
        dropdown("WindowSize", ["1280 x 720", "1600 x 900", "1920 x 1080"], [menu("WindowSizeChanged")],
                 "windowSizeDropDown", RIGHT_X, -150, 300),
        check_box("Fullscreen", "FULLSCREEN", "fullscreenToggle", -220, False, "FullscreenChanged"),
        check_box("Vsync", "VSYNC", "vsyncToggle", -284, True, "VsyncChanged"),
        text_node("VolumeCaption", "VOLUME", 22, TEXT_DIM, MIDDLE_LEFT, True, anchor=(0.5, 1), pivot=(0, 1),
                  pos=(RIGHT_X, -350), size=(300, 36)),
        node("Volume", [comp("Slider", dict(rect(anchor=(0.5, 1), pivot=(0, 1), pos=(RIGHT_X, -396), size=(300, 36)),
                                            minValue=0, maxValue=1, value=1, onValueChanged=[menu("VolumeChanged")]))],
             id="volumeSlider"),
        # The ghost of the best run, a game setting kept in the store (GhostSetting).
        check_box("Ghosts", "GHOST CAR", "ghostToggle", -450, True, None, [on("ghostSetting", "GhostSetting", "changed")],
                  [comp("GhostSetting", {"toggle": {"ref": "ghostToggle"}}, id="ghostSetting")]),
        btn("Close", "CLOSE", menu("CloseSettings"), ACCENT, TEXT_DARK, font=26, id="settingsClose", anchor=(0.5, 0),
            pivot=(0.5, 0), pos=(0, 26), size=(240, 70)),
    ]
    return panel("SettingsPanel", (980, 600), kids, "settingPanel", "SETTINGS", [menu("CloseSettings")], "settingsClose")


def day_card(i):
    x = (i - 3) * 124
    big = i == 6
    return node("Day%d" % (i + 1), [comp("Widget", rect(anchor=(0.5, 0.5), pos=(x, 30), size=(112, 170)))], [
        node("Glow", [image(GLOW, **rect(size=(124, 182)))], id="dayGlow%d" % i, active=False),
        node("Face", [image([0.16, 0.20, 0.30, 1] if not big else [0.24, 0.18, 0.34, 1], **rect(size=(112, 170)))], [
            text_node("Day", "DAY %d" % (i + 1), 22, TEXT, bold=True, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -8),
                      size=(110, 30)),
            node("Coin", [image(GOLD, sprite=COIN, pos=(0, 6), size=(56, 56))]),
            text_node("Amount", "{:,}".format(DAY_COINS[i]), 24, GOLD, bold=True, anchor=(0.5, 0), pivot=(0.5, 0),
                      pos=(0, 8), size=(110, 30)),
        ]),
        node("Claimed", [image(CLAIMED, **rect(size=(112, 170)))], [
            node("Tick", [image(TEXT, sprite=TICK, pos=(0, 12), size=(64, 64))]),
            text_node("Caption", "CLAIMED", 18, TEXT, bold=True, anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 10),
                      size=(110, 26)),
        ], id="dayClaimed%d" % i, active=False),
    ])


def daily_gift_panel():
    reward = "DailyBaseStartReward"
    kids = [day_card(i) for i in range(7)] + [
        text_node("Hint", "Come back every day: the seventh day pays the most.", 22, TEXT_DIM, anchor=(0.5, 0.5),
                  pos=(0, -84), size=(800, 32)),
        btn("Claim", "CLAIM", on("daily", reward, "ClaimDailyRewardBtn"), ACCENT, TEXT_DARK, font=28, id="claimBtn",
            anchor=(0.5, 0), pivot=(0.5, 0), pos=(-150, 28), size=(260, 72)),
        btn("Double", "2X BY VIDEO", on("daily", reward, "watchVideo"), GOOD, font=24, anchor=(0.5, 0),
            pivot=(0.5, 0), pos=(150, 28), size=(260, 72)),
        btn("Cross", "X", on("daily", reward, "HideDailyRewardPanelsBtnFtn"), BAD, font=28, id="dailyCross",
            anchor=(1, 1), pivot=(1, 1), pos=(-16, -16), size=(60, 60)),
    ]
    return panel("DailyGiftPanel", (940, 470), kids, "dailyGift", "DAILY GIFT",
                 [on("daily", reward, "HideDailyRewardPanelsBtnFtn")], "claimBtn")


def rate_panel(name, id, rate_id, close_calls, after_submit=()):
    # Each star stands on a slightly larger grey one, so an unlit (black) star still shows.
    stars = [node("Slot%d" % i, [image([0.45, 0.50, 0.62, 1], sprite=STAR, pos=((i - 2) * 96, 20), size=(90, 90))], [
        node("Star", [image([0, 0, 0, 1], sprite=STAR, raycast=True, size=(78, 78)),
                      comp("Button", {"onClick": [on(rate_id, "RateUs", "starClick", "int", i)]})],
             id="%sStar%d" % (rate_id, i))]) for i in range(5)]
    kids = stars + [
        text_node("Body", "How do you like " + TITLE + "?", 28, TEXT, id=rate_id + "Body", anchor=(0.5, 1),
                  pivot=(0.5, 1), pos=(0, -92), size=(640, 50)),
        btn("Submit", "SUBMIT", [on(rate_id, "RateUs", "submitRateUsBtn")] + list(after_submit), ACCENT, TEXT_DARK, font=28,
            id=rate_id + "Submit", anchor=(0.5, 0), pivot=(0.5, 0), pos=(-140, 30), size=(240, 72)),
        btn("Later", "LATER", close_calls, BUTTON, font=26, anchor=(0.5, 0), pivot=(0.5, 0), pos=(140, 30),
            size=(240, 72)),
    ]
    p = panel(name, (720, 420), kids, id, "RATE US", close_calls, rate_id + "Star4")
    # The submit button's caption is the one the rating changes.
    p["children"][0]["children"][-2]["children"][-1]["id"] = rate_id + "BtnText"
    p["components"].append(comp("RateUs", {
        "star": [{"ref": "%sStar%d" % (rate_id, i)} for i in range(5)],
        "rateUsBodyText": {"ref": rate_id + "Body"}, "rateUsBtnText": {"ref": rate_id + "BtnText"},
        "storeUrl": STORE_URL}, id=rate_id))
    return p


def quit_panel():
    kids = [
        text_node("Body", "Leave the sky for now?", 28, TEXT, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -100),
                  size=(560, 50)),
        btn("Yes", "QUIT", menu("YesQuit"), BAD, font=28, id="quitYes", anchor=(0.5, 0), pivot=(0.5, 0), pos=(-140, 30),
            size=(240, 72)),
        btn("No", "STAY", menu("CloseQuit"), ACCENT, TEXT_DARK, font=28, id="quitNo", anchor=(0.5, 0), pivot=(0.5, 0),
            pos=(140, 30), size=(240, 72)),
    ]
    return panel("QuitPanel", (640, 300), kids, "quitPanel", "QUIT", [menu("CloseQuit")], "quitNo")


def menu_panel():
    daily = [menu("openDailyGift"), on("daily", "DailyBaseStartReward", "ShowDailyRewardFromMainMenu")]
    column = [("Play", "PLAY", [menu("playBtnClick")], ACCENT, TEXT_DARK, 40, 96, "playBtn"),
              ("Challenges", "CHALLENGES", [menu("challengesBtnClick")], BUTTON, TEXT, 28, 70, None),
              ("DailyGift", "DAILY GIFT", daily, BUTTON, TEXT, 28, 70, None)]
    kids = []
    y = 40
    for name, caption, calls, color, text_color, font, height, id in column:
        kids.append(btn(name, caption, calls, color, text_color, font, id=id, pos=(0, y), size=(380, height)))
        y -= height / 2 + 16 + 35
    row = [("Settings", "SETTINGS", "OpenSettings"), ("RateUs", "RATE US", "openRateUs"),
           ("Share", "SHARE", "shareURL"), ("MoreGames", "MORE GAMES", "MoreApps")]
    for i, (name, caption, method) in enumerate(row):
        kids.append(btn(name, caption, menu(method), BUTTON, font=22, anchor=(0.5, 0), pivot=(0.5, 0),
                        pos=((i - 1.5) * 200, 40), size=(184, 60)))
    kids += [
        btn("Privacy", "PRIVACY", menu("privacyPolicy"), BUTTON, TEXT_DIM, 18, anchor=(0, 0), pivot=(0, 0), pos=(24, 24),
            size=(140, 44)),
        btn("Quit", "QUIT", menu("OpenQuit"), BAD, font=22, anchor=(1, 0), pivot=(1, 0), pos=(-24, 24), size=(140, 56)),
        # A promoted game, left of the column.
        node("Promo", [image(CARD, raycast=False, anchor=(0, 0.5), pivot=(0, 0.5), pos=(40, -10), size=(200, 200))], [
            text_node("Caption", "HOT GAME", 18, TEXT_DIM, bold=True, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -10),
                      size=(190, 26)),
            btn("Icon", "MONSTER\nTRUCKS", menu("iconNativeAd"), [0.95, 0.45, 0.20, 1], TEXT, 20, anchor=(0.5, 0),
                pivot=(0.5, 0), pos=(0, 16), size=(150, 130)),
        ]),
    ]
    return node("MenuPanel", [comp("Widget", rect(**FULL))], kids, id="menuPanel")


def coin_box():
    return node("CoinBox", [image([0.05, 0.07, 0.12, 0.85], anchor=(1, 1), pivot=(1, 1), pos=(-24, -20), size=(230, 60))], [
        node("Coin", [image(GOLD, sprite=COIN, anchor=(0, 0.5), pivot=(0, 0.5), pos=(10, 0), size=(44, 44))]),
        text_node("Value", "0", 30, TEXT, MIDDLE_LEFT, True, id="coinsValue", anchor=(0, 0.5), pivot=(0, 0.5),
                  pos=(66, 0), size=(156, 50)),
    ])


def main_menu_scene():
    ui = canvas("MenuCanvas", [
        backdrop(),
        title_block(-36, 104),
        coin_box(),
        menu_panel(),
        settings_panel(),
        daily_gift_panel(),
        # Opened from the menu it covers the menu panel, so submitting brings the menu back.
        rate_panel("RateUsPanel", "rateUsPanel", "rateMenu", [menu("closeRateUs")],
                   [on("menuPanel", "GameObject", "SetActive", "bool", True)]),
        rate_panel("RateUsPopUp", "rateUsPopUp", "ratePopUp",
                   [on("ratePopUp", "RateUs", "closeRateUsPopUp"), on("rateUsPopUp", "GameObject", "SetActive", "bool", False)]),
        quit_panel(),
        # The overlay holds the keys too (a scope with nothing to focus), so Play is not pressed twice.
        node("LoadingPanel", [image(LOADING, raycast=True, **FULL), scope([])], [
            text_node("Caption", "LOADING...", 44, TEXT, bold=True, **FULL),
            node("Bar", [image(ACCENT, pos=(0, -60), size=(320, 8))]),
        ], id="loadingPanel", active=False),
    ], [menu("OpenQuit")], first="playBtn")
    manager = node("MenuController", [
        comp("MenuManager", {
            "menuPanel": {"ref": "menuPanel"}, "quitPanel": {"ref": "quitPanel"}, "settingPanel": {"ref": "settingPanel"},
            "sondOnBtn": {"ref": "soundOnBtn"}, "SoundOffBtn": {"ref": "soundOffBtn"},
            "musicOnBtn": {"ref": "musicOnBtn"}, "musicOffBtn": {"ref": "musicOffBtn"},
            "buttonSeleted": {"ref": "buttonSelected"}, "steerSelected": {"ref": "steerSelected"},
            "tiltSelected": {"ref": "tiltSelected"}, "dailyGift": {"ref": "dailyGift"},
            "rateUsPanel": {"ref": "rateUsPanel"}, "rateUsPopUp": {"ref": "rateUsPopUp"},
            "loadingPanel": {"ref": "loadingPanel"}, "coinsValue": {"ref": "coinsValue"},
            "qualityDropDown": {"ref": "qualityDropDown"}, "windowSizeDropDown": {"ref": "windowSizeDropDown"},
            "fullscreenToggle": {"ref": "fullscreenToggle"}, "vsyncToggle": {"ref": "vsyncToggle"},
            "volumeSlider": {"ref": "volumeSlider"},
            "storeUrl": STORE_URL, "developerUrl": DEVELOPER_URL, "privacyUrl": PRIVACY_URL, "promoUrl": PROMO_URL,
        }, id="menu"),
        comp("DailyBaseStartReward", {
            "DailyRewardPanel": {"ref": "dailyGift"},
            "DayClaimedImg": [{"ref": "dayClaimed%d" % i} for i in range(7)],
            "DayGlowImg": [{"ref": "dayGlow%d" % i} for i in range(7)],
            "CrossBtnOfDailyRewardObj": {"ref": "dailyCross"},
            "ClaimBtnObj": {"ref": "claimBtn"},
        }, id="daily"),
    ])
    return {"comment": "Generated by tools/menugen/menugen.py; edit the generator, not this file.",
            "objects": services() + [manager, ui]}


# ---------------------------------------------------------------------------------------------
# Pictures


def coin(x, y):
    r = math.hypot(x, y)
    if r > 0.96:
        return (0, 0, 0, 0)
    # A rim and a raised centre in two shades of white (the widget tints them gold).
    shade = 1.0 if (r > 0.8 or r < 0.62) else 0.78
    return (shade, shade, shade, 1.0)


def tick(x, y):
    def near(ax, ay, bx, by, w=0.16):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= w
    return near(-0.65, 0.0, -0.2, -0.5) or near(-0.2, -0.5, 0.7, 0.55)


def picture_files():
    out = {}
    out["resources/" + COIN + ".png"] = sg.png(128, 128, coin)
    out["resources/" + TICK + ".png"] = sg.png(128, 128, lambda x, y: sg.coverage(tick, x, y))
    return out


def outputs():
    out = {"scenes/Splash.json": splash_scene(), "scenes/MainMenu.json": main_menu_scene()}
    out.update(picture_files())
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="exit 1 when a committed file differs")
    return sg.write_files(outputs(), ap.parse_args().check)


if __name__ == "__main__":
    sys.exit(main())
