"""Race read-outs beyond the level and the speed, for scenegen.py's gameplay panel.

    race_hud(sg) -> (components, behind, above): components for the gameplay panel itself, widgets
    drawn behind the other read-outs (the respawn veil) and widgets drawn above them:

    RacePositionHud   "2/4" top left while rivals race (mode 4), hidden otherwise
    RespawnNotice     a dark veil that fades out and a short "CHECKPOINT" notice when the car is
                      put back on its checkpoint
    SpeedFeel         speed lines and a slight tremble of the view past a speed
"""


def race_hud(sg):
    components = [
        sg.comp("RacePositionHud", {"positionText": {"ref": "racePositionText"}, "panel": {"ref": "racePositionPanel"}}),
        sg.comp("RespawnNotice", {"veil": {"ref": "respawnVeil"}, "notice": {"ref": "respawnNotice"}}),
        sg.comp("SpeedFeel"),
    ]
    behind = [
        sg.node("RespawnVeil", [sg.image([0.0, 0.0, 0.0, 1.0], **sg.FULL), sg.comp("CanvasGroup", {"alpha": 0.0}, id="respawnVeil")]),
    ]
    above = [
        sg.node("RacePosition", [sg.image(sg.STRIP, anchor=(0, 1), pivot=(0, 1), pos=(24, -18), size=(170, 96))], [
            sg.text_node("Caption", "POS", 20, sg.TEXT_DIM, bold=True, anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -4),
                         size=(160, 26)),
            sg.text_node("Value", "1/4", 48, sg.TEXT, bold=True, id="racePositionText", anchor=(0.5, 0), pivot=(0.5, 0),
                         pos=(0, 4), size=(160, 62)),
        ], id="racePositionPanel", active=False),
        sg.node("RespawnNotice", [sg.image(sg.STRIP, anchor=(0.5, 0.5), pivot=(0.5, 0.5), pos=(0, 120), size=(360, 70)),
                                  sg.comp("CanvasGroup", {"alpha": 0.0}, id="respawnNotice")], [
            sg.text_node("Text", "CHECKPOINT", 38, sg.ACCENT, bold=True, **sg.FULL),
        ]),
    ]
    return components, behind, above
