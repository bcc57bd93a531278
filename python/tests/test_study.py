"""examples/study.py, the wall-avoidance study, at a small size: it makes its table and its
three figures, its rows are the runs one makes alone, and a table it cannot use is said in
one line."""

import math
import os
import subprocess

import pandas as pd
import pytest

from conftest import SANITIZED, SOURCE, sample

import frognet

STUDY = os.path.join(SOURCE, "examples", "study.py")
SMALL = ["--seeds", "2", "--generations", "4000", "--every", "2000", "--workers", "2"]


def study(*args, cwd):
    env = dict(os.environ, MPLBACKEND="Agg",
               PYTHONPATH=os.path.dirname(os.path.dirname(os.path.abspath(frognet.__file__))))
    return subprocess.run(["/usr/bin/python3", STUDY, *args], cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=600)


@pytest.fixture(scope="module")
def small_study(tmp_path_factory):
    if SANITIZED:
        pytest.skip("a local cluster of its own: the normal build runs it")
    d = tmp_path_factory.mktemp("study")
    r = study("-o", "out", *SMALL, cwd=d)
    assert r.returncode == 0, r.stderr
    return d, r


def test_the_small_study_makes_its_table_and_figures(small_study):
    d, r = small_study
    for name in ("study-curves.png", "study-heatmap.png", "study-path.png"):
        png = d / "out" / name
        assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n" and png.stat().st_size > 10000, name
        assert str(os.path.join("out", name)) in r.stdout
    df = frognet.sweep_results.read(str(d / "out" / "study.csv"))
    assert len(df) == 6 * 5 * 2 * 2 and (df["status"] == "ok").all()
    assert {"sight_weight", "sight_weight@2000", "collisions@2000"} <= set(df.columns)
    # without learning no sight synapse grows: the measure stays at the start weight
    off = df[df["ACTIVE[4][2]"] == 0]
    assert (off["sight_weight"] == 1.0).all() and (off["grown_synapses"] == 0).all()
    assert "120 runs (0 failed)" in r.stdout


def test_a_row_of_the_study_is_the_run_made_alone(small_study):
    """The sample's values with learning on, seed 2: the sweep's figures and measure at the
    checkpoint and at the end are those of a Simulation run straight."""
    d, _ = small_study
    df = frognet.sweep_results.read(str(d / "out" / "study.csv"))
    row = df[(df["NT_PO[6]"] == 0.6) & (df["NT_TH[4]"] == 1.5) & (df["ACTIVE[4][2]"] == 1)
             & (df["seed"].astype(str) == "2")]
    assert len(row) == 1
    row = row.iloc[0]
    sim = sample(seed=2)
    sim.params["NT_PO"][6] = 0.6
    sim.params["NT_TH"][4] = 1.5

    def sight(s):
        n = s.net
        used = (n.SynType[36:54] == 2) & n.used()[36:54]
        return float(n.SynWei[36:54][used].mean())

    sim.run(2000)
    assert (row["collisions@2000"], row["sight_weight@2000"]) == \
        (sim.summary()["collisions"], sight(sim))
    sim.run(2000)
    assert (row["collisions"], row["moves"]) == (sim.summary()["collisions"], sim.summary()["moves"])
    assert row["sight_weight"] == sight(sim) and not math.isnan(row["sight_weight"])


def test_a_table_of_another_sweep_is_refused_in_one_line(tmp_path):
    if SANITIZED:
        pytest.skip("a local cluster of its own: the normal build runs it")
    pd.DataFrame({"a": [1]}).to_csv(tmp_path / "other.csv", index=False)
    r = study("-o", "out", "--results", "other.csv", *SMALL, cwd=tmp_path)
    assert r.returncode == 2 and r.stdout == "", (r.returncode, r.stdout, r.stderr)
    assert r.stderr.startswith("study.py: ") and r.stderr.count("\n") == 1, r.stderr
    assert "Traceback" not in r.stderr


@pytest.mark.parametrize("args,words", [
    (["--seeds", "0"], "--seeds takes a whole number 1 or more, not 0"),
    (["--workers", "0"], "--workers takes a whole number 1 or more, not 0"),
    (["--every", "0"], "--every takes a whole number 1 or more, not 0"),
    # before: the whole sweep ran, and the figures failed with a traceback
    (["--generations", "1000"], "--every 2000 leaves no checkpoint in a run of 1000 generations"),
])
def test_arguments_that_cannot_make_the_study_are_refused_before_any_run(tmp_path, args, words):
    r = study("-o", "out", *args, cwd=tmp_path)
    assert r.returncode == 2 and words in r.stderr and "Traceback" not in r.stderr, r.stderr
    assert not (tmp_path / "out" / "study.csv").exists()
