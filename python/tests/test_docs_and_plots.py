"""The worked example of docs/python.md runs as written, and the figures are made from a
recorder and from the batch program's exports."""

import os
import re
import shutil
import subprocess

import pytest

from conftest import PARAM, SANITIZED, SOURCE, STRUC, batch

import frognet
import frognet.plot


def example_code():
    text = open(os.path.join(SOURCE, "docs", "python.md")).read()
    blocks = re.findall(r"```python\n(.*?)```", text, re.S)
    assert blocks, "docs/python.md has its example"
    return "\n".join(blocks)


@pytest.mark.skipif(SANITIZED, reason="10 000 generations and a figure: the normal build runs it")
def test_worked_example_runs_and_makes_its_figure(tmp_path, monkeypatch, capsys):
    shutil.copytree(os.path.join(SOURCE, "data"), tmp_path / "data")
    (tmp_path / "docs").mkdir()
    monkeypatch.chdir(tmp_path)
    exec(compile(example_code(), "docs/python.md", "exec"), {})
    out = capsys.readouterr().out
    assert "fired_percent" in out and "spikes in the second run" in out
    png = tmp_path / "docs" / "python-example.png"
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n" and png.stat().st_size > 20000


def test_frognet_plot_makes_the_page_from_batch_exports(tmp_path):
    r = batch("--struc", STRUC, "--param", PARAM, "--generations", 600,
              "--spikes", tmp_path / "s.csv", "--eeg", tmp_path / "e.csv",
              "--agent", tmp_path / "a.csv", "--state", tmp_path / "s.json")
    assert r.returncode == 0
    plot = os.path.join(os.path.dirname(os.environ.get("FROGNET_BATCH", "")), "frognet-plot")
    if not os.path.exists(plot):
        pytest.skip("frognet-plot is made by the CMake build")
    out = tmp_path / "page.png"
    r = subprocess.run([plot, "--spikes", tmp_path / "s.csv", "--eeg", tmp_path / "e.csv",
                        "--agent", tmp_path / "a.csv", "--state", tmp_path / "s.json",
                        "-o", out], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    assert out.read_bytes()[:4] == b"\x89PNG"
    r = subprocess.run([plot, "--spikes", tmp_path / "none.csv", "--eeg", tmp_path / "e.csv",
                        "--agent", tmp_path / "a.csv", "-o", out], capture_output=True, text=True)
    assert r.returncode == 2 and "none.csv" in r.stderr


def test_path_is_drawn_in_the_programs_square_colours():
    sim = frognet.Simulation(struc=STRUC, param=PARAM)
    rec = sim.record(variables={"SynWei": sim.growing_synapses()[:2]})
    sim.run(200)
    ax = frognet.plot.path(rec, sim)
    image = ax.get_images()[0].get_array()
    palette = frognet._frognet.PALETTE
    v = int(sim.world[9, 9])
    rgb = palette[frognet._frognet.SQUARE_COLOURS[v]]
    assert [round(c * 255) for c in image[9, 9][:3]] == [rgb >> 16, (rgb >> 8) & 255, rgb & 255]
    fig = frognet.plot.page(rec, sim)
    assert len(fig.axes) == 4
    assert len(frognet.plot.weights(rec).get_lines()) == 2


def test_matplotlib_is_imported_only_for_a_figure():
    import sys
    code = ("import sys, frognet, frognet.plot\n"
            "assert 'matplotlib' not in sys.modules\n"
            "frognet.plot.frames()\n"
            "assert 'matplotlib' not in sys.modules\n")
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr


def test_frognet_plot_draws_exports_without_rows(tmp_path):
    plot = os.path.join(os.path.dirname(os.environ.get("FROGNET_BATCH", "")), "frognet-plot")
    if not os.path.exists(plot):
        pytest.skip("frognet-plot is made by the CMake build")
    for n in (0, 50):
        r = batch("--struc", STRUC, "--param", PARAM, "--generations", n,
                  "--spikes", tmp_path / f"s{n}.csv", "--eeg", tmp_path / f"e{n}.csv",
                  "--agent", tmp_path / f"a{n}.csv", "--state", tmp_path / f"st{n}.json")
        assert r.returncode == 0, r.stderr

    def inputs(n, spikes=None):
        return ["--spikes", tmp_path / (spikes or f"s{n}.csv"), "--eeg", tmp_path / f"e{n}.csv",
                "--agent", tmp_path / f"a{n}.csv", "--state", tmp_path / f"st{n}.json"]

    drawn = [
        ("a run of no generation: every table without rows", inputs(0)),
        ("no cell fired: spikes without rows, the rest with", inputs(50, spikes="s0.csv")),
    ]
    for what, args in drawn:
        out = tmp_path / "page.png"
        r = subprocess.run([plot, *args, "-o", out], capture_output=True, text=True)
        assert r.returncode == 0, (what, r.stderr)
        assert out.read_bytes()[:4] == b"\x89PNG", what
        out.unlink()
