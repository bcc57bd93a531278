"""The program against reference_model.py, an independent reading of the model: from every
state dump the reference works out the next generation (or a warm reset), and the program's
own dump of it must agree field by field, floats by their bits. Every comparison runs on both
versions of the cell update: the vector one and the step-by-step one (which the web page runs).

FROGNET_REFERENCE_SCALE=N runs every comparison N times as long (the checks over thousands
of generations were made that way).
"""

import json
import os
import random
import warnings

import numpy as np
import pytest

import frognet
import reference_model as ref
from conftest import PARAM, STRUC

SCALE = int(os.environ.get("FROGNET_REFERENCE_SCALE", "1"))


@pytest.fixture(autouse=True, params=["vector", "step-by-step"])
def cell_update(request):
    target = frognet._frognet._choose_cell_update(request.param)
    assert (target in ("SCALAR", "EMU128")) == (request.param == "step-by-step"), target
    yield request.param
    frognet._frognet._choose_cell_update(os.environ.get("FROGNET_CELL_UPDATE") or "vector")


def follow(sim, generations, resets=None):
    """Runs sim one generation (or one warm reset) at a time beside the reference; fails at
    the first generation in which they part. Returns what the run went through."""
    resets = resets or {}
    seen = {"status": set(), "rewards": 0, "grown": 0, "infinite_weights": 0, "nan_levels": 0}
    text = sim.to_json()
    for step in range(generations):
        mine = ref.Model(ref.parse_dump(text))
        if step in resets:
            ref.warm_reset(mine, resets[step])
            sim.reset(seed=resets[step])
            what = f"warm reset (seed {resets[step]})"
        else:
            world = mine.World.copy()
            seen["status"].add(ref.generation(mine))
            seen["rewards"] += int((mine.World < world).sum())
            sim.run(1)
            what = f"generation {mine.Gen}"
        text = sim.to_json()
        program = ref.Model(ref.parse_dump(text))
        diff = ref.differences(mine, program)
        assert not diff, f"{what}: {len(diff)} fields differ (reference, program): {diff[:8]}"
    w = program.SynWei[program.used]
    seen["grown"] = int((w > 1).sum())
    seen["infinite_weights"] = int(np.isinf(w).sum())
    seen["nan_levels"] = int(np.isnan(program.NtInp1).sum() + np.isnan(program.NtInp2).sum())
    return seen


@pytest.mark.parametrize("seed, generations, resets", [
    (None, 260, {200: None, 230: 4711}),   # the default seed, then both kinds of warm reset
    (77, 150, {}),
])
def test_the_sample_network_agrees(seed, generations, resets):
    sim = frognet.Simulation(struc=STRUC, param=PARAM, seed=seed)
    assert ref.decay_factor_mismatches(ref.Model(ref.parse_dump(sim.to_json()))) == []
    seen = follow(sim, generations * SCALE, resets)
    assert "m" in seen["status"]   # the motor step acted


# --- crafted networks -----------------------------------------------------------------

def param_text(p):
    lines = []
    for tag in ("HL_PRI", "HL_TRA", "HL_SEC", "HL_AUX", "NT_TH", "NT_PO", "FOR", "ACTIVE", "CAT",
                "ATP", "LAC", "STI", "MOTOR_TH", "REF_PERn", "REF_PERc"):
        values = np.ravel(p[tag]).tolist()
        lines += [">" + tag.ljust(13, "-"), " ".join(str(v) for v in values)]
    return "\n".join(lines + [">end.---------", ""])


def struc_text(world, synapse_lines, plea, pain):
    types = [(0, 23, 2), (24, 35, 3), (36, 53, 4), (54, 59, 5), (60, 65, 6), (66, 89, 7)]  # 90-99: 0
    lines = [">Eeg0--------- 0 23", ">Eeg1--------- 24 35", ">Eeg2--------- 36 53",
             ">Eeg3--------- 54 99", f">PLEA--------- {plea[0]} {plea[1]}",
             f">PAIN--------- {pain[0]} {pain[1]}", ">World--------", *world]
    lines += [f">Type--------- {a} {b} {t}" for a, b, t in types]
    return "\n".join(lines + synapse_lines + [">end.---------", ""])


# Walls around, every rewarding value and every random character inside.
WALLED = ["#" * 20] * 2 + ["##" + row + "##" for row in [
    "....+...*..4.567", ".##...r.s.t.u.v.", ".#.w..4#....7...", "..5.*....##..+..",
    "..6...+.........", ".7..4.....w...r.", "....w..4.....#..", "..+..6....*....#",
    "........7.......", ".u..#..+....5...", "...v...........t", "..s.....r..6....",
    "....7....*......", ".+...#......4...", "..w....5.....##.", "....r.......+...",
]] + ["#" * 20] * 2
# No walls at all: the frog walks to the map's edge and runs into what lies beyond it.
OPEN = ["." * 20] * 3 + ["...7....+...*.......", "." * 20, "..........6........."] + ["." * 20] * 14


def all_kinds_wiring(rng):
    """All 36 slots of every cell used, by synapses of all eight kinds; cells 0-49 also
    listen to themselves and twice to one cell."""
    lines = []
    for c in range(50):
        lines += [f">read--------- {c} {c} {rng.randrange(8)}", f">read--------- {c} {(c + 7) % 100} 3",
                  f">read--------- {c} {(c + 7) % 100} 5"]
        lines += [f">rnd_nei------ {c} {c} 4 {k} 0 99" for k in range(1, 8)]
        lines.append(f">rnd_nei------ {c} {c} 5 0 0 99")
    lines += [f">rnd_nei------ 50 99 4 {k} 0 99" for k in range(1, 8)]
    return lines + [">rnd_nei------ 50 99 8 0 0 99"]


def growing_network(rng):
    """Every kind growing at moderate values, with half-lives of 0, 1, negative and 32767,
    negative powers and catalysis, a State-dependent delivery."""
    p = {
        "HL_PRI": [10, 0, 1, 3, 32767, 5, -4, 2], "HL_TRA": [5, 1, 0, 7, 3, 2, 30000, -1],
        "HL_SEC": [20, 3, 1, 4, 50, 8, 300, 2], "HL_AUX": 2,
        "NT_TH": [1.0, 0.5, 1.2, 1.5, 0.9, 1.4, 1.6, 0.0],
        "NT_PO": [1.0, -1.0, 0.9, 0.35, -0.5, 0.25, 0.6, 1.5],
        "FOR": [[rng.choice([0.5, 1.0, 2.0, 3.5, 7.0]) for _ in range(8)] for _ in range(8)],
        "ACTIVE": [[1] * 8] * 8,
        "CAT": [[0.02 if s == t else rng.choice([0.0, 0.0, 0.0, 0.001, 0.003, -0.01])
                 for t in range(8)] for s in range(8)],
        "ATP": 0.15, "LAC": 0.07, "STI": 0.6, "MOTOR_TH": 1.05,
        "REF_PERn": [[round(rng.uniform(0, 1.5), 2) for _ in range(15)] for _ in range(8)],
        "REF_PERc": [[0, 0, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1, 1, 1.1, 1.2, 1.3, 1.4]] + [[1.0] * 15] * 7,
    }
    return struc_text(WALLED, all_kinds_wiring(rng), (54, 59), (60, 65)), param_text(p)


def overflowing_network(rng):
    """Growth products beyond the double range: weights become infinite, levels NaN; every
    cell is a pain cell and the frog walks off an open map."""
    p = {
        "HL_PRI": [10, 0, 1, 3, 32767, 5, 20, 2], "HL_TRA": [5, 1, 0, 7, 3, 2, 30000, 4],
        "HL_SEC": [20, 3, 100, 5, 50, 8, 300, 2], "HL_AUX": 2,
        "NT_TH": [1.0, 0.5, 1.2, 1.5, 0.9, 1.4, 1.6, 0.0],
        "NT_PO": [1.0, -1.0, 0.9, 0.35, -0.5, 0.25, 0.6, 1.5],
        "FOR": [[rng.choice([10.0, 1e3, 1e8, 1e40]) for _ in range(8)] for _ in range(8)],
        "ACTIVE": [[1] * 8] * 8,
        "CAT": [[0.01 if s == t else rng.choice([0.0, 0.0, 0.0, 1e-4, -1e-3]) for t in range(8)]
                for s in range(8)],
        "ATP": 5.0, "LAC": 0.5, "STI": 2.0, "MOTOR_TH": 1.3,
        "REF_PERn": [[rng.choice([1.0, 2.0, 1e20]) for _ in range(15)] for _ in range(8)],
        "REF_PERc": [[0, 0, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1, 1, 1.1, 1.2, 1.3, 1.4]] + [[1.0] * 15] * 7,
    }
    return struc_text(OPEN, all_kinds_wiring(rng), (90, 99), (0, 99)), param_text(p)


def crafted(build, seed):
    """The network, with the motor step's first wait over so that the frog acts at once."""
    struc, param = build(random.Random(seed))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", frognet.ReaderWarning)   # the 37th synapses refused
        dump = json.loads(frognet.Simulation.from_texts(struc, param).to_json())
    dump["pause"] = 0
    return frognet.Simulation.from_json(json.dumps(dump))


def test_a_network_growing_on_every_kind_agrees():
    sim = crafted(growing_network, 1)
    seen = follow(sim, 130 * SCALE, {90 * SCALE: 123})
    assert seen["grown"] > 1000
    assert seen["rewards"] > 0


def test_a_network_overflowing_to_infinity_and_nan_agrees():
    sim = crafted(overflowing_network, 3)
    seen = follow(sim, 120 * SCALE)
    assert seen["infinite_weights"] > 0 and seen["nan_levels"] > 0
    assert "m" in seen["status"]


# --- edited dumps ---------------------------------------------------------------------

def motor_intervals_near_the_top(d):
    for c in range(36, 54):   # the turn groups' sums leave 32 bits; the move group is fast
        d["cells"][c]["LastTir"] = 5 if 42 <= c < 48 else 2**31 - 1 - c
    d["pause"] = 0


def states_about_to_saturate(d):
    for c in range(0, 100, 3):
        d["cells"][c]["State"] = 2**31 - 2


def special_auxiliary_inputs(d):
    for c, v in zip(range(36, 48), ["inf", "-inf", "nan", "-nan", 3.4e38, -3.4e38, 1e-45,
                                    -0.0, 5e-39, 2.0, "nan", "inf"]):
        d["cells"][c]["AuxInp"] = v


def frog_on_a_wall(d):
    x, y = d["Pox"], d["Poy"]
    d["World"][y] = d["World"][y][:x] + "0" + d["World"][y][x + 1:]
    d["pause"] = 0
    d["params"]["MOTOR_TH"] = 0.0


def frog_turning_on_a_wall(d):
    frog_on_a_wall(d)
    d["params"]["MOTOR_TH"] = 1.0
    for c in range(36, 54):   # the left group is the fast one: a turn, then the collision
        d["cells"][c]["LastTir"] = 5 if c < 42 else 20


def frog_at_the_edge_of_a_map_without_walls(d):
    d["World"], d["WorldModel"] = ["1" * 20] * 20, ["." * 20] * 20
    d["Pox"], d["Poy"], d["Direc"], d["pause"] = 0, 1, "w", 0
    d["params"]["MOTOR_TH"] = 1.5


def stimulus_off(d):
    d["params"]["STI"] = -0.0   # no retina, no motor step: the pause does not count down
    d["pause"] = 3


@pytest.fixture(scope="module")
def sample_at_400():
    sim = frognet.Simulation(struc=STRUC, param=PARAM)
    sim.run(400)
    return json.loads(sim.to_json())


@pytest.mark.parametrize("edit, outcomes", [
    (motor_intervals_near_the_top, {"m"}),
    (states_about_to_saturate, set()),
    (special_auxiliary_inputs, set()),
    (frog_on_a_wall, {"c"}),
    (frog_turning_on_a_wall, {"c"}),
    (frog_at_the_edge_of_a_map_without_walls, {"c"}),
    (stimulus_off, {None}),
], ids=lambda v: getattr(v, "__name__", ""))
def test_edited_states_agree(sample_at_400, edit, outcomes):
    d = json.loads(json.dumps(sample_at_400))
    edit(d)
    seen = follow(frognet.Simulation.from_json(json.dumps(d)), 25 * SCALE)
    assert outcomes <= seen["status"]


def test_the_edges_of_gate_threshold_and_breakdown(sample_at_400):
    """One generation on cells placed exactly at the energy gate, exactly at the threshold
    and under a breakdown larger than their level."""
    d = json.loads(json.dumps(sample_at_400))
    p = d["params"]
    p.update(ATP=0.0, STI=0.0)
    p["REF_PERc"][0] = [1.0] * 15
    p["NT_PO"] = [1.0] + [0.0] * 7          # the energy term and AuxInp alone
    p["CAT"][5][6] = 50.0                   # pleasure wipes out pain
    cells = d["cells"]
    # Retina cells, threshold 2.0: (energy level, AuxInp) -> fires?
    edges = {0: (1.0, 1.0, True),           # total input equal to the threshold fires
             1: (0.5, 1.5, False),          # an energy term of exactly 0.5 shuts the gate
             2: (0.50000006, 1.5, True),    # the next float above opens it
             3: (1.0, 0.99999994, False)}
    for c, (energy, aux, _) in edges.items():
        cells[c]["NtInp1"][0], cells[c]["AuxInp"] = energy, aux
    turn_cells = range(36, 42)              # each has pain synapses (kind 6)
    for c in turn_cells:
        cells[c]["NtInp2"][5], cells[c]["NtInp2"][6] = 1.0, 0.5
        for s in cells[c]["syn"]:
            s["SyNt2"] = 0.25
    sim = frognet.Simulation.from_json(json.dumps(d))
    follow(sim, 1)
    after = ref.Model(ref.parse_dump(sim.to_json()))
    assert {c: bool(after.State[c] == 0) for c in edges} == {c: e[2] for c, e in edges.items()}
    for c in turn_cells:
        pain = after.used[c] & (after.SynType[c] == 6)
        assert pain.any() and after.NtInp2[c, 6] == 0 and (after.SyNt2[c][pain] == 0).all()
