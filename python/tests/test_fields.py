"""The module's table of fields (frognet._frognet.fields()): what it says of each field is
what the views, the parameter mapping, the recorders and the state dump do with it."""

import json

import numpy as np
import pytest

from frognet import _frognet, params, state, sweep_file

FIELDS = _frognet.fields()


def _dumped_names(dump):
    top = {k for k in dump if k not in ("cells", "params")}
    cell = set(dump["cells"][0]) - {"syn"}
    slot = next(c["syn"][0] for c in dump["cells"] if c["syn"])
    return top, cell, set(slot), set(dump["params"])


@pytest.mark.parametrize("f", FIELDS, ids=[f["name"] for f in FIELDS])
def test_each_field_is_shown_as_the_table_says(sim, f):
    name, shape = f["name"], tuple(f["shape"])
    top, cell, slot, par = _dumped_names(json.loads(sim.to_json()))
    where = {"cell": cell, "synapse": slot, "param": par}.get(f["part"], top)
    assert (name in where) == f["dumped"]
    assert name not in (top | cell | slot | par) - where

    if f["view"]:
        v = sim._core.view(name)
        assert v.shape == shape
        assert v.dtype == np.dtype("int8" if f["stored"] == "char" else f["stored"])
        assert not v.flags.writeable
    else:
        with pytest.raises(KeyError):
            sim._core.view(name)
    assert (name in state.ARRAYS) == (f["view"] and f["part"] in ("cell", "synapse"))

    if f["part"] == "param":
        value = np.asarray(sim.params[name])
        assert value.shape == shape
        assert np.issubdtype(value.dtype, np.integer) == f["whole"]
        assert (name in sweep_file.PARAMETERS) == (f["derived_from"] is None)
    else:
        assert name not in params.NAMES

    # The cell inspector's fields are the ones sim.set_cell changes.
    if f["edit"] in ("whole", "level"):
        assert f["part"] == "cell"
        value = np.asarray(sim._core.view(name))[5].tolist()
        sim.set_cell(5, **{name: value})
        assert np.asarray(sim._core.view(name))[5].tolist() == value
    else:
        with pytest.raises(TypeError, match="set_cell: no field"):
            sim.set_cell(5, **{name: 0})

    index = [0] * len(shape)
    if f["recordable"]:
        assert _frognet.variable(name, index).name == name + "".join("[0]" for _ in index)
    else:
        with pytest.raises(KeyError):
            _frognet.variable(name, index)


@pytest.mark.parametrize("f", [f for f in FIELDS if f["derived_from"]],
                         ids=lambda f: f["name"])
def test_a_factor_follows_its_half_life_and_is_never_set(sim, f):
    name, half_life = f["name"], f["derived_from"]
    index = (3,) if f["shape"] else ()
    before = np.asarray(sim.params[name]).copy()
    if index:
        sim.params[half_life][3] = 5
    else:
        sim.params[half_life] = 5
    after = np.asarray(sim.params[name])
    changed = np.argwhere(after != before).tolist()
    assert changed in ([list(index)], [])  # the element set, or none if it already held 5
    twin = sim.snapshot()
    with pytest.raises(ValueError, match=f"{name} is computed from {half_life}"):
        if index:
            sim.params[name][3] = 0.5
        else:
            sim.params[name] = 0.5
    assert sim.snapshot().data == twin.data
