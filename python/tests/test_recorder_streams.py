"""Recorders: each stream's own `every`, the agent's events kept whatever its `every`, whole
tables as arrays, and recorders that pickle with their data."""

import pickle

import numpy as np
import pytest

from conftest import sample


def agent_rows(rec):
    a = rec.agent
    return list(zip(a["gen"].tolist(), a["x"].tolist(), a["y"].tolist(),
                    a["heading"].tolist(), a["status"].tolist()))


def test_an_agent_stream_with_every_keeps_every_event():
    sim = sample()
    sampled = sim.record(spikes=False, eeg=False, agent=True, every=100)
    every_gen = sim.record(spikes=False, eeg=False, agent=True)
    sim.run(3000)
    everything = agent_rows(every_gen)
    events = [r for r in everything if r[4] != b"0"]
    assert {r[4] for r in events} >= {b"m", b"c"}, "the run has moves and collisions"
    expected = [r for r in everything if r[0] % 100 == 0 or r[4] != b"0"]
    assert agent_rows(sampled) == expected
    assert sim.summary()["collisions"] == sum(r[4] == b"c" for r in agent_rows(sampled))


@pytest.mark.parametrize("every, eeg_step, agent_step, var_step", [
    (1, 1, 1, 1),
    (10, 10, 10, 10),
    ({"variables": 100}, 1, 1, 100),
    ({"eeg": 7, "agent": 50}, 7, 50, 1),
])
def test_each_stream_samples_with_its_own_every(every, eeg_step, agent_step, var_step):
    sim = sample()
    rec = sim.record(spikes=True, eeg=True, agent=True, variables=["State[3]"], every=every)
    spikes_alone = sim.record(spikes=True, eeg=False, agent=False)
    sim.run(700)
    assert rec.every == every
    assert list(rec.eeg[0]) == list(range(eeg_step, 701, eeg_step))
    assert list(rec.variables[0]) == list(range(var_step, 701, var_step))
    gens = rec.agent["gen"]
    assert set(range(agent_step, 701, agent_step)) <= set(gens.tolist())
    for got, want in zip(rec.spikes, spikes_alone.spikes):
        assert np.array_equal(got, want)


@pytest.mark.parametrize("every, error, words", [
    ({"spikes": 10}, ValueError, "spikes are kept in every generation"),
    ({"evg": 10}, ValueError, "not 'evg'"),
    ({"eeg": 0}, ValueError, "1 or more"),
    (0, ValueError, "1 or more"),
    ({"agent": 2.5}, TypeError, "whole number"),
    ({"agent": True}, TypeError, "whole number"),
    ("10", TypeError, "whole number"),
])
def test_a_bad_every_is_refused_by_name(every, error, words):
    sim = sample()
    with pytest.raises(error, match=words):
        sim.record(every=every)


def test_whole_tables_are_arrays_with_the_generation_axis(tmp_path):
    sim = sample()
    rec = sim.record(spikes=False, eeg=False, agent=False,
                     variables=["SynWei", "State", "Left"], every={"variables": 100})
    picked = sim.record(spikes=False, eeg=False, agent=False,
                        variables=["SynWei[5][2]", "State[7]"], every=100)
    sim.run(250)
    sim.run(50)
    arrays = rec.arrays
    assert set(arrays) == {"SynWei", "State"}
    assert arrays["SynWei"].shape == (3, 100, 36) and arrays["SynWei"].dtype == np.float32
    assert arrays["State"].shape == (3, 100)
    assert np.array_equal(arrays["SynWei"][-1], sim.net.SynWei)
    assert np.array_equal(arrays["State"][-1], sim.net.State)
    _, values = picked.variables
    assert np.array_equal(arrays["SynWei"][:, 5, 2], values[:, 0].astype(np.float32))
    assert np.array_equal(arrays["State"][:, 7], values[:, 1])
    names = rec.variable_names
    assert len(names) == 3600 + 100 + 1
    assert names[:2] == ["SynWei[0][0]", "SynWei[0][1]"] and names[3600] == "State[0]"
    rec.write_csv(variables=tmp_path / "v.csv")
    header = (tmp_path / "v.csv").read_text().splitlines()[0].split(",")
    assert header == ["gen"] + names


def test_a_table_asked_for_whole_twice_is_refused():
    with pytest.raises(ValueError, match="twice"):
        sample().record(variables=["State", "State"])


def test_a_pickled_recorder_keeps_its_data_and_writes_the_same_files(tmp_path):
    sim = sample()
    rec = sim.record(spikes=True, eeg=True, agent=True,
                     variables=["State", "SynWei[5][2]", "Left"], every={"variables": 10})
    sim.run(500)
    copy = pickle.loads(pickle.dumps(rec))
    assert not copy.attached and rec.attached
    sim.run(100)  # the copy is detached: it does not grow
    assert copy.variables[0][-1] == 500 and rec.variables[0][-1] == 600
    rec.stop()
    before = pickle.loads(pickle.dumps(rec))  # the original, now up to 600
    for a, b in ((copy, rec), (before, rec)):
        assert a.every == b.every and a.variable_names == b.variable_names
    for got, want in zip(before.spikes, rec.spikes):
        assert np.array_equal(got, want)
    assert np.array_equal(before.arrays["State"], rec.arrays["State"])
    assert agent_rows(before) == agent_rows(rec)
    copy.stop()  # nothing to stop
    names = ("spikes", "eeg", "agent", "variables")
    for who, r in (("a", rec), ("b", before)):
        r.write_csv(**{n: tmp_path / f"{who}_{n}.csv" for n in names})
    for n in names:
        assert (tmp_path / f"a_{n}.csv").read_bytes() == (tmp_path / f"b_{n}.csv").read_bytes()
    copy.clear()
    assert copy.spikes[0].size == 0


@pytest.mark.parametrize("damage, words", [
    (lambda b: b[:-1], "11 buffers"),
    (lambda b: b[:3] + [b[3][:-1]] + b[4:], "cut"),
    (lambda b: b[:4] + [b[4][:-4]] + b[5:], "fit together"),
    (lambda b: b[:2] + [b"\xff" * len(b[2])] + b[3:], "cell"),
])
def test_damaged_pickled_data_is_refused(damage, words):
    sim = sample()
    rec = sim.record(every=10)
    sim.run(200)
    state = rec.__getstate__()
    state["buffers"] = damage(list(state["buffers"]))
    fresh = object.__new__(type(rec))
    with pytest.raises(ValueError, match=words):
        fresh.__setstate__(state)
