#!/usr/bin/env python3
"""The 17 cars as display models for the garage: one generated prefab per car index.

Each is the car's race model without its physics (body, trim, glass, lights, exhausts and the four
wheels, with the model's own meshes) dressed as the race dresses that car: its body material, its
extra engine part and its nitro flame colour in the tail lights' glow. So cars that share a race
model (0, 10, 12, 13 and 15; 2, 5 and 8) are still distinct models on the stand.

files() returns "resources/Cars/Garage/CarNN.json" for every car; tools/selectgen/selectgen.py
writes (and --check compares) them with the garage scene. Also here: the car names, prices and
stat-bar values the garage shows.
"""
import copy
import json
import os

import finish_part

CAR_COUNT = 17
PREFAB = "Cars/Garage/Car%02d"

NAMES = ["Falcon F1", "Arrow GT", "Viper S", "Bolt RS", "Mamba X", "Tempest S", "Raptor R", "Nova V8",
         "Storm S", "Comet F", "Blaze F1", "Titan RS", "Frost F1", "Inferno F1", "Phantom GT", "Aurora F1",
         "Kraken X"]
# Coins; car 0 is always owned. A level pays 1000, so the last cars take a long career.
PRICES = [0, 2000, 3000, 4000, 5000, 6000, 7500, 9000, 10000, 12000, 14000, 16000, 18000, 21000, 25000, 30000,
          40000]
# The extra engine parts (the race dressing's placements, relative to the car's root).
ENGINE_BONUS = 0.06  # an extra engine part adds this much to the acceleration bar


def sg():
    return finish_part.sg()


def prefab_of(car):
    return finish_part.car_prefab(sg().CAR_MODELS[car].upper())


def controller_of(prefab):
    return next(c["fields"] for c in prefab["components"] if c["type"] == "VehicleController")


def mass_of(prefab):
    return next(c["fields"]["mass"] for c in prefab["components"] if c["type"] == "Rigidbody")


def stat_values():
    """Bar fills 0..1 per car. The models' tuning differs little, so the bars also follow the
    catalogue's order (its price): acceleration from torque per tonne (plus an extra engine part),
    handling from the family (formula cars corner better), top speed from the place in the list."""
    per_tonne = []
    for car in range(CAR_COUNT):
        p = prefab_of(car)
        per_tonne.append(controller_of(p)["engineTorque"] / mass_of(p))
    lo, hi = min(per_tonne), max(per_tonne)
    out = []
    for car in range(CAR_COUNT):
        rank = car / (CAR_COUNT - 1)
        acc = 0.35 + 0.3 * (per_tonne[car] - lo) / (hi - lo) + 0.25 * rank
        acc += ENGINE_BONUS if finish_part.CAR_ENGINE[car] >= 0 else 0.0
        formula = sg().CAR_MODELS[car].startswith("f")
        hand = (0.62 if formula else 0.42) + 0.3 * rank
        speed = 0.5 + 0.48 * rank
        out.append({"carAccValue": round(min(acc, 1.0), 3), "carHandValue": round(min(hand, 1.0), 3),
                    "carTopSpeedValue": round(min(speed, 1.0), 3)})
    return out


def visual(o):
    """A copy of a visual part: transform, mesh and materials, no layer or physics."""
    t = {k: o[k] for k in ("position", "euler", "scale") if k in o}
    comps = [c for c in o.get("components", []) if c["type"] in ("MeshFilter", "MeshRenderer")]
    kids = [visual(c) for c in o.get("children", []) if finish_part.mesh_of(c) or c.get("children")]
    return sg().node(o["name"], copy.deepcopy(comps) or None, kids or None, **t)


def engine_part(kind):
    chrome, carbon = "Materials/Cars/Chrome", "Materials/Cars/Carbon"
    if kind == 0:
        return [finish_part.cube("Blower", [-0.23, 0.83, -0.85], [0.23, 1.13, -0.25], chrome),
                finish_part.cube("BlowerScoop", [-0.15, 1.13, -0.63], [0.15, 1.27, -0.33], carbon)]
    if kind == 1:
        return [finish_part.rod("Stack%d" % k, [(k - 1.5) * 0.18, 1.0, -0.95], 0.06, 0.36, chrome) for k in range(4)]
    if kind == 2:
        return [finish_part.cube("Scoop", [-0.17, 0.87, -0.7], [0.17, 1.23, 0.1], carbon),
                finish_part.cube("ScoopLip", [-0.18, 1.19, 0.05], [0.18, 1.23, 0.11], chrome)]
    return []


def display_model(car):
    prefab = prefab_of(car)
    chassis = finish_part.child(prefab, "Chassis")
    parts = []
    for o in chassis.get("children", []):
        v = visual(o)
        if o["name"] == "BodyRenderer" and finish_part.CAR_BODY[car] >= 0:
            renderer = next(c for c in v["components"] if c["type"] == "MeshRenderer")
            renderer["fields"]["materials"] = [sg().BODY_MATERIALS[finish_part.CAR_BODY[car]]]
        parts.append(v)
    for w in finish_part.child(prefab, "Wheels").get("children", []):
        m = w["children"][0]
        at = [a + b for a, b in zip(w.get("position", [0, 0, 0]), m.get("position", [0, 0, 0]))]
        parts.append(sg().node(w["name"], None, [visual(o) for o in m.get("children", [])], position=finish_part.r3(at)))
    parts += engine_part(finish_part.CAR_ENGINE[car])
    return {"object": sg().node("Car%02d" % car, None, parts)}


def files():
    return {"resources/" + PREFAB % car + ".json": display_model(car) for car in range(CAR_COUNT)}
