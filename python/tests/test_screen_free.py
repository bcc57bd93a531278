"""Simulations without a screen take only the model's steps: everything they give (dumps,
figures, recordings, snapshots' states, sweep rows) is that of the same run drawn."""
import pickle

import numpy as np
import pytest

import frognet
from conftest import PARAM, STRUC


def pair(seed=None):
    return (frognet.Simulation(STRUC, PARAM, seed=seed),
            frognet.Simulation(STRUC, PARAM, seed=seed, screen=False))


def same(drawn, free):
    assert drawn.to_json() == free.to_json()
    assert drawn.summary() == free.summary()


@pytest.mark.parametrize("seed, steps", [
    (None, [2500]),
    (31, [700, 1, 1300]),         # runs of any length in a row
    (5, [400, "reset", 900]),     # the warm reset with RETURN's default seed
    (6, [400, "reset 77", 900]),  # and with a typed seed
])
def test_runs_resets_and_recordings_are_those_of_the_drawn_run(seed, steps, tmp_path):
    drawn, free = pair(seed)
    assert drawn.has_screen and not free.has_screen
    recs = [s.record(variables={"SynWei": s.growing_synapses()[:20]}) for s in (drawn, free)]
    for step in steps:
        for s in (drawn, free):
            if step == "reset":
                s.reset()
            elif isinstance(step, str):
                s.reset(int(step.split()[1]))
            else:
                s.run(step)
    same(drawn, free)
    assert drawn.summary()["moves"] > 0
    assert len(recs[0].spikes[0]) > 0
    paths = []
    for i, r in enumerate(recs):
        d = tmp_path / str(i)
        d.mkdir()
        r.write_csv(spikes=d / "s.csv", eeg=d / "e.csv", agent=d / "a.csv", variables=d / "v.csv")
        paths.append(d)
    for f in ("s.csv", "e.csv", "a.csv", "v.csv"):
        assert (paths[0] / f).read_bytes() == (paths[1] / f).read_bytes(), f


def test_resumed_pickled_and_restored_without_a_screen_go_on_alike():
    drawn, free = pair(12)
    for s in (drawn, free):
        s.run(600)
    resumed = frognet.Simulation.from_json(free.to_json(), screen=False)
    copy = pickle.loads(pickle.dumps(free))
    assert not resumed.has_screen and not copy.has_screen
    snap = free.snapshot()
    free.run(900)
    drawn.run(900)
    same(drawn, free)
    for other in (resumed, copy):
        other.run(900)
        assert other.to_json() == drawn.to_json()
    free.restore(snap)
    free.run(900)
    assert free.to_json() == drawn.to_json()


@pytest.mark.parametrize("call", [lambda s: s.screen(), lambda s: s.screenshot("x.png"),
                                  lambda s: s.keys("0")])
def test_what_needs_a_screen_says_so(call, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    _, free = pair()
    with pytest.raises(RuntimeError, match="no screen .*screen=False"):
        call(free)
    assert not (tmp_path / "x.png").exists()


def test_a_sweep_run_draws_only_for_a_screenshot():
    from frognet import sweep_run
    struc, param = open(STRUC, "rb").read(), open(PARAM, "rb").read()
    job = {"run": 0, "version": frognet.__version__, "build": sweep_run.build_identity(),
           "seed": 9, "struc_name": "s",
           "param_name": "p", "settings": [], "checkpoints": [300], "generations": 900}
    rows = []
    for outputs in ([], ["screenshot", "state"]):
        row, files = sweep_run.execute(dict(job, outputs=outputs), struc, param)
        assert row["status"] == "ok", row.get("error")
        rows.append({k: v for k, v in row.items() if k != "wall_time_s"})
    assert rows[0] == rows[1]
    assert np.isfinite(rows[0]["fired_percent"])
