"""The module runs the program's own library: the same files, seed and generations give
frognet-batch's state dump, screenshot and exports, byte for byte."""

import filecmp

import numpy as np
import pandas as pd
import pytest

from conftest import PARAM, STRUC, batch, sample

import frognet


@pytest.mark.parametrize("seed", [None, 1234])
def test_dump_after_5000_generations_equals_batch(tmp_path, seed):
    args = ["--struc", STRUC, "--param", PARAM, "--generations", 5000,
            "--state", tmp_path / "b.json", "--screenshot", tmp_path / "b.png"]
    if seed is not None:
        args += ["--seed", seed]
    assert batch(*args).returncode == 0
    sim = sample(seed)
    sim.run(2000)
    sim.run(3000)  # a run in two calls is the same run
    assert sim.gen == 5000
    assert sim.to_json() == (tmp_path / "b.json").read_text()
    sim.screenshot(tmp_path / "p.png")
    assert filecmp.cmp(tmp_path / "b.png", tmp_path / "p.png", shallow=False)


def test_from_texts_is_the_same_start(tmp_path):
    a = frognet.Simulation.from_texts(open(STRUC, "rb").read(), open(PARAM).read(), seed=9)
    b = sample(9)
    a.run(300)
    b.run(300)
    assert a.to_json() == b.to_json()


def test_recorder_csv_equals_batch_exports(batch_run_3000, tmp_path):
    sim = sample(77)
    rec = sim.record(spikes=True, eeg=True, agent=True)
    sim.run(3000)
    rec.write_csv(spikes=tmp_path / "spikes.csv", eeg=tmp_path / "eeg.csv",
                  agent=tmp_path / "agent.csv")
    for name in ("spikes.csv", "eeg.csv", "agent.csv"):
        assert filecmp.cmp(batch_run_3000 / name, tmp_path / name, shallow=False), name
    # The arrays and frames hold what the files say.
    frames = rec.to_pandas()
    for name in ("spikes", "eeg"):
        expected = pd.read_csv(batch_run_3000 / f"{name}.csv")
        pd.testing.assert_frame_equal(frames[name], expected, check_dtype=False)
    agent = pd.read_csv(batch_run_3000 / "agent.csv", dtype={"heading": str, "status": str})
    pd.testing.assert_frame_equal(frames["agent"], agent, check_dtype=False)
    gen, cell = rec.spikes
    assert len(gen) == len(cell) == rec._rec.spike_count > 1000
    assert np.all(np.diff(gen) >= 0)


def test_sampled_recording_and_variables(tmp_path):
    sim = sample()
    growing = sim.growing_synapses()
    assert growing, "the sample has synapses that can grow"
    rec = sim.record(spikes=False, eeg=True, agent=True, every=10,
                     variables={"SynWei": growing[:4], "State": [0, 99], "Left": None})
    every_gen = sim.record(spikes=False, eeg=True, agent=False)
    sim.run(995)
    gen, counts = rec.eeg
    assert list(gen) == list(range(10, 991, 10))
    all_gen, all_counts = every_gen.eeg
    assert np.array_equal(counts, all_counts[9::10])
    vgen, values = rec.variables
    assert rec.variable_names[:4] == [f"SynWei[{c}][{k}]" for c, k in growing[:4]]
    assert rec.variable_names[4:] == ["State[0]", "State[99]", "Left"]
    # The last sample is generation 990; run on to it in a copy and read the live state.
    assert vgen[-1] == 990
    rec.write_csv(variables=tmp_path / "v.csv")
    table = pd.read_csv(tmp_path / "v.csv", float_precision="round_trip")
    assert list(table.columns) == ["gen"] + rec.variable_names
    # Floats are written with 9 digits (back to the same float), ints and doubles exactly.
    written = table.to_numpy()[:, 1:]
    assert np.array_equal(written[:, :4].astype(np.float32), values[:, :4].astype(np.float32))
    assert np.array_equal(written[:, 4:], values[:, 4:])
    c, k = growing[0]
    check = sample()
    check.run(990)
    assert values[-1, 0] == check.net.SynWei[c, k]
    assert values[-1, 6] == check.agent["Left"]


def test_keys_drive_the_menu_as_batch_does(tmp_path):
    script = "1{wait}e{right}{right}h91{ret}5{ret}x0{wait}w{right}x"
    r = batch("--struc", STRUC, "--param", PARAM, "--keys", script,
              "--state", tmp_path / "b.json", "--screenshot", tmp_path / "b.png")
    assert r.returncode == 0, r.stderr
    sim = sample()
    sim.keys(script)
    assert sim.net.Type[2] == 5
    assert sim.to_json() == (tmp_path / "b.json").read_text()
    sim.screenshot(tmp_path / "p.png")
    assert filecmp.cmp(tmp_path / "b.png", tmp_path / "p.png", shallow=False)


@pytest.fixture(params=["vector", "step-by-step"])
def cell_update(request):
    """The module's cell update for the test, and the same for the batch program it runs."""
    import os
    frognet._frognet._choose_cell_update(request.param)
    yield request.param
    frognet._frognet._choose_cell_update(os.environ.get("FROGNET_CELL_UPDATE") or "vector")


@pytest.mark.parametrize("which, every, seed", [("growing", 1, None), ("growing", 37, 1234),
                                                ("all", 250, 77)])
def test_batch_weights_equal_the_recorders_variables_csv(tmp_path, cell_update, which, every,
                                                         seed):
    import os
    import subprocess
    from conftest import BATCH
    args = [BATCH, "--struc", STRUC, "--param", PARAM, "--generations", "3000",
            "--weights", tmp_path / "b.csv", "--weights-every", str(every), "--weights-of", which]
    if seed is not None:
        args += ["--seed", str(seed)]
    r = subprocess.run(list(map(str, args)), capture_output=True, text=True,
                       env=dict(os.environ, FROGNET_CELL_UPDATE=cell_update))
    assert r.returncode == 0, r.stderr
    sim = sample(seed)
    synapses = sim.growing_synapses() if which == "growing" else sim.used_synapses()
    rec = sim.record(spikes=False, eeg=False, agent=False, variables={"SynWei": synapses},
                     every={"variables": every})
    sim.run(3000)
    rec.write_csv(variables=tmp_path / "p.csv")
    assert filecmp.cmp(tmp_path / "b.csv", tmp_path / "p.csv", shallow=False)
    table = pd.read_csv(tmp_path / "b.csv")
    assert len(table) == 3000 // every
    assert table.shape[1] == 1 + (60 if which == "growing" else 484)
    # Some of them grew in these generations, so the rows say more than the start.
    assert (table.iloc[:, 1:].to_numpy() > 1).any()
