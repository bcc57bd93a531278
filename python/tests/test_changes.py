"""Changes from Python follow the program's own rules: what the editors and the cell
inspector refuse raises and changes nothing; what they recompute is recomputed."""

import json
import math

import numpy as np
import pytest

from conftest import sample


def params_of(sim):
    return json.loads(sim.to_json())["params"]


def test_parameter_changes_equal_the_editors():
    by_keys = sample()
    by_keys.keys("h11{ret}12{ret}"          # HL_PRI[1] = 12 (HL_P[1] recomputed)
                 "h72{ret}3{ret}"           # HL_TRA[7] = 3 (HL_T[7] recomputed)
                 "h85{ret}40{ret}"          # HL_AUX = 40 (HL_A recomputed)
                 "h81{ret}0.75{ret}"        # ATP
                 "c h2{ret}5{ret}0.1{ret}"  # CAT[2][5]
                 "fh3{ret}4{ret}0.25{ret}"  # FOR[3][4]
                 "ah3{ret}4{ret}"           # ACTIVE[3][4] toggled
                 "ph1{ret}2{ret}0.5{ret}")  # REF_PERn[1][2]
    sim = sample()
    p = sim.params
    p["HL_PRI"][1] = 12
    p["HL_TRA"][7] = 3
    p["HL_AUX"] = 40
    p["ATP"] = 0.75
    p["CAT"][2][5] = 0.1
    p["FOR"][3, 4] = 0.25
    p["ACTIVE"][3][4] = 1 - p["ACTIVE"][3][4]
    p["REF_PERn"][1][2] = 0.5
    assert params_of(sim) == params_of(by_keys)
    before = sample().params
    assert p["HL_P"][1] != before["HL_P"][1] and p["HL_A"] != before["HL_A"]


def test_whole_rows_and_numpy_values_are_taken():
    sim = sample()
    sim.params["NT_TH"] = np.arange(8) * 0.5
    assert sim.params["NT_TH"].tolist() == [k * 0.5 for k in range(8)]
    sim.params["HL_SEC"][np.int64(2)] = np.int32(9)
    assert sim.params["HL_SEC"][2] == 9
    sim.params["NT_PO"][-1] = np.float32(0.5)
    assert sim.params["NT_PO"][7] == 0.5
    assert np.asarray(sim.params["CAT"]).shape == (8, 8)


REFUSED = [
    # name, index, value, exception
    ("NO_SUCH", (), 1.0, KeyError),
    ("NT_TH", (8,), 1.0, IndexError),
    ("CAT", (2, 8), 1.0, IndexError),
    ("REF_PERn", (0, 15), 1.0, IndexError),
    ("ATP", (0,), 1.0, TypeError),                  # a number, not a table
    ("ATP", (), "0.5", TypeError),
    ("ATP", (), None, TypeError),
    ("HL_PRI", (1,), 2.5, TypeError),
    ("NT_TH", (), [1.0] * 7, ValueError),          # a row of the wrong length
    ("NT_TH", (), [1.0] * 7 + [math.nan], ValueError),  # one bad value: nothing stored
    ("ATP", (), math.inf, ValueError),
    ("HL_PRI", (1,), 40000, ValueError),            # more than a prompt can read
    ("HL_P", (1,), 0.5, ValueError),                # computed from HL_PRI
    ("HL_A", (), 0.5, ValueError),
    ("FOR", (1, 3), 0.5, ValueError),               # the editor takes synapse types 2-7
    ("ACTIVE", (1, 3), 1, ValueError),
    ("ACTIVE", (3, 3), 2, ValueError),
    ("CAT", (4, 4), 0.5, ValueError),               # no NT catalyses itself
    ("REF_PERc", (0, 0), 0.5, ValueError),          # no editor
]


@pytest.mark.parametrize("name,index,value,error", REFUSED)
def test_refused_parameter_changes_change_nothing(name, index, value, error):
    sim = sample()
    before = sim.to_json()
    with pytest.raises(error) as e:
        if not index:
            sim.params[name] = value
        elif len(index) == 1:
            sim.params[name][index[0]] = value
        else:
            sim.params[name][index[0]][index[1]] = value
    assert name.split("[")[0] in str(e.value) or error is TypeError
    assert sim.to_json() == before


REFUSED_CELLS = [
    (3, {"Type": 8}, ValueError),
    (3, {"Type": -1}, ValueError),
    (3, {"State": -1}, ValueError),
    (3, {"LastTir": -5}, ValueError),
    (3, {"AuxInp": 1e39}, ValueError),
    (3, {"NtInp1": {2: math.inf}}, ValueError),
    (3, {"NtInp2": {8: 1.0}}, IndexError),
    (3, {"NtInp1": [0.0] * 7}, ValueError),
    (3, {"Type": 2, "State": -1}, ValueError),    # the good field is not stored either
    (3, {"Type": "2"}, TypeError),
    (3, {"SynWei": 1.0}, TypeError),               # no such field
    (100, {"Type": 1}, IndexError),
    (-1, {"Type": 1}, IndexError),
]


@pytest.mark.parametrize("cell,fields,error", REFUSED_CELLS)
def test_refused_cell_changes_change_nothing(cell, fields, error):
    sim = sample()
    before = sim.to_json()
    with pytest.raises(error):
        sim.set_cell(cell, **fields)
    assert sim.to_json() == before


def test_cell_changes_are_stored_as_given():
    sim = sample()
    sim.set_cell(5, Type=7, State=0, LastTir=3, AuxInp=0.25, NtInp1={1: 0.5},
                 NtInp2=[0.125] * 8)
    n = sim.net
    assert (n.Type[5], n.State[5], n.LastTir[5], n.AuxInp[5]) == (7, 0, 3, 0.25)
    assert n.NtInp1[5, 1] == 0.5 and n.NtInp1[5, 0] == 0.0
    assert n.NtInp2[5].tolist() == [0.125] * 8


def test_views_are_live_read_only_and_keep_their_owner():
    sim = sample()
    weights = sim.net.SynWei
    state = sim.net.State
    world = sim.world
    assert (weights.dtype, weights.shape) == (np.float32, (100, 36))
    assert (state.dtype, world.shape, world.dtype) == (np.int32, (20, 20), np.int8)
    assert sim.net.NtInp1.shape == (100, 8) and sim.net.SynEq.dtype == np.float32
    for a in (weights, state, world, sim.generator, sim.params["CAT"].array()):
        with pytest.raises(ValueError):
            a.flat[0] = 1
    unused = ~sim.net.used()
    assert np.all(sim.net.src[unused] == -1) and np.all(sim.net.SynWei[unused] == 1.0)
    assert np.all(sim.net.SynType[unused] == 0) and np.all(sim.net.SyNt1[unused] == 0)
    first = state.copy()
    sim.run(1)
    assert not np.array_equal(first, state)      # the view follows the live state
    del sim
    assert state.base is not None and state.sum() >= 0  # still valid: the view holds it


def test_warm_reset_follows_the_program():
    sim = sample()
    sim.run(100)
    sim.reset(seed=4711)
    assert (sim.gen, sim.seed) == (0, 4711)
    other = sample(4711)
    assert json.loads(sim.to_json())["cells"] == json.loads(other.to_json())["cells"]
    before = sim.to_json()
    with pytest.raises(ValueError):
        sim.reset(seed=40000)
    assert sim.to_json() == before
