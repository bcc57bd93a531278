"""The worked example of docs/python.md runs as written, and the figures are made from a
recorder and from the batch program's exports."""

import os
import re
import shutil
import subprocess

import pytest

from conftest import BATCH, PARAM, SANITIZED, SOURCE, STRUC, batch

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


# --- The programs' own words about their arguments --------------------------------------

BUILD = os.path.dirname(BATCH)


def help_text(program):
    words = program.split()
    path = os.path.join(BUILD, words[0])
    if not os.path.exists(path):
        pytest.skip(f"{words[0]} is made by the CMake build")
    r = subprocess.run([path, *words[1:], "--help"], capture_output=True, text=True,
                       env=dict(os.environ, MPLBACKEND="Agg"))
    assert r.returncode == 0 and r.stderr == "", (program, r.returncode, r.stderr)
    return r.stdout


@pytest.mark.parametrize("args,message", [
    (["--speed"], "frognet: --speed needs a value (see --help)\n"),
    (["--struc"], "frognet: --struc needs a value (see --help)\n"),
    (["--struc", "s.zub", "--param"], "frognet: --param needs a value (see --help)\n"),
    (["--speed", "fast"], "frognet: --speed takes generations per second, 0 to 1000000\n"),
    (["--struc", "s.zub"], "frognet: --struc and --param go together\n"),
    (["--colour"], "frognet: unknown argument \"--colour\" (see --help)\n"),
])
def test_the_window_program_says_what_is_wrong_with_its_arguments(args, message):
    path = os.path.join(BUILD, "frognet")
    if not os.path.exists(path):
        pytest.skip("frognet is made by the CMake build")
    # refused before any display is opened
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    r = subprocess.run([path, *args], capture_output=True, text=True, env=env, timeout=30)
    assert (r.returncode, r.stderr) == (2, message)


def test_the_sweep_figures_help_is_where_the_page_help_sends_you():
    told = re.search(r"\((frognet-plot [^()]*?) --help tells more\)",
                     " ".join(help_text("frognet-plot").split()))
    assert told, "the page's help names the sweep figures' help"
    assert told.group(1) == "frognet-plot --sweep"
    assert "--metric" in help_text("frognet-plot --sweep")
