"""frognet-plot --sweep: a metric over one swept value (mean and spread over seeds), a heat
map over two, and clear refusals."""

import os
import subprocess

import pytest

from frognet import plot_sweep, sweep_file, sweep_results
from sweep_env import DATA, PYTHON, batch_program, env


def results(tmp_path, parameters, seeds="[1, 2, 3]", failed=()):
    spec = sweep_file.load(text=f'struc = "{DATA}/struc01.zub"\nparam = "{DATA}/param01.zub"\n'
                                f'generations = 10\nseeds = {seeds}\n[parameters]\n{parameters}')
    path = str(tmp_path / "r.csv")
    f = sweep_results.ResultsFile(path, spec)
    f.open()
    for r in spec.runs:
        row = {"run": r.number, "seed": r.seed, "repetition": 1, **dict(r.values)}
        if r.number in failed:
            row.update(status="failed", error="RuntimeError: broke")
        else:
            # moves: 10 x the first swept value + the seed, so the means are known
            row.update(status="ok", moves=10 * r.values[0][1] + r.seed, collisions=r.seed)
        f.write(row)
    f.close()
    return path


def plot_command():
    return os.path.join(os.path.dirname(batch_program()), "frognet-plot")


def plot(args, tmp_path):
    command = plot_command()
    return subprocess.run([PYTHON, command] + args, cwd=tmp_path, env=env(), capture_output=True,
                          text=True, timeout=120)


def test_a_curve_shows_the_means_and_spread_over_seeds(tmp_path):
    path = results(tmp_path, "ATP = [1, 2, 4]", failed=(8,))
    df = sweep_results.read(path)
    fig = plot_sweep.figure(df, ["moves"], "ATP")
    ax = fig.axes[0]
    line = [l for l in ax.get_lines() if l.get_marker() == "o"][0]
    assert list(line.get_xdata()) == [1, 2, 4]
    # ATP 4 lost seed 3 to a failure: its mean is over seeds 1 and 2
    assert list(line.get_ydata()) == [12.0, 22.0, 41.5]
    assert ax.get_title() == "moves: 8 runs, 3 seeds (1 failed, left out)"
    p = plot(["--sweep", "r.csv", "--metric", "moves,collisions"], tmp_path)
    assert p.returncode == 0, p.stderr
    out = tmp_path / "r-moves-collisions.png"
    assert p.stdout.strip() == "r-moves-collisions.png" and out.read_bytes()[:4] == b"\x89PNG"


def test_a_heat_map_holds_the_mean_of_each_pair(tmp_path):
    path = results(tmp_path, '"NT_TH[4]" = [1, 2]\nLAC = [0.5, 0.25, 0.75]\n')
    df = sweep_results.read(path)
    fig = plot_sweep.figure(df, ["moves"], "LAC", "NT_TH[4]")
    image = fig.axes[0].get_images()[0].get_array()
    assert image.shape == (2, 3)  # rows: NT_TH[4] 1, 2; columns: LAC 0.25, 0.5, 0.75
    assert [list(r) for r in image] == [[12.0] * 3, [22.0] * 3]
    assert [t.get_text() for t in fig.axes[0].get_xticklabels()] == ["0.25", "0.5", "0.75"]
    p = plot(["--sweep", "r.csv", "-o", "heat.png"], tmp_path)
    assert p.returncode == 0 and (tmp_path / "heat.png").exists(), p.stderr


@pytest.mark.parametrize("args, words", [
    (["--metric", "speed"], 'no metric "speed" in r.csv'),
    (["--x", "GAIN"], 'no swept value "GAIN"'),
    (["--y", "LAC"], "--y goes with --x"),
    (["--x", "LAC", "--y", "LAC"], "name the same value"),
])
def test_bad_choices_are_refused(tmp_path, args, words):
    results(tmp_path, "ATP = [1, 2]\nLAC = [1, 2]\nSTI = [1, 2]\n")
    p = plot(["--sweep", "r.csv"] + args, tmp_path)
    assert p.returncode == 2 and words in p.stderr, p.stderr


def test_three_swept_values_need_a_choice_and_a_missing_table_is_told(tmp_path):
    results(tmp_path, "ATP = [1, 2]\nLAC = [1, 2]\nSTI = [1, 2]\n")
    p = plot(["--sweep", "r.csv"], tmp_path)
    assert p.returncode == 2 and "3 values are swept (ATP, LAC, STI)" in p.stderr, p.stderr
    p = plot(["--sweep", "r.csv", "--x", "STI", "--y", "ATP"], tmp_path)
    assert p.returncode == 0, p.stderr
    p = plot(["--sweep", "absent.csv"], tmp_path)
    assert p.returncode == 2 and 'cannot read the results of a sweep from "absent.csv"' in p.stderr
    p = plot(["--sweep", "/dev/zero"], tmp_path)  # refused at once, not read for ever
    assert p.returncode == 2 and "a character device, not a regular file" in p.stderr, p.stderr
    # a table piped in is read as it comes (frognet-plot --sweep <(ssh host cat r.csv))
    p = subprocess.run(["/bin/bash", "-c", f"{PYTHON} {plot_command()} --sweep <(cat r.csv) "
                        "--x STI --y ATP -o piped.png"], cwd=tmp_path, env=env(),
                       capture_output=True, text=True, timeout=120)
    assert p.returncode == 0 and (tmp_path / "piped.png").exists(), p.stderr


@pytest.mark.parametrize("text", [
    "gen,eeg0,eeg1,eeg2,eeg3\n1,0,0,0,0\n",   # an export of frognet-batch
    "# a comment\nrun,status\n0,ok\n",
    "",
])
def test_a_table_that_is_no_results_table_is_named_so(tmp_path, text):
    (tmp_path / "eeg.csv").write_text(text)
    with pytest.raises(ValueError, match=r"eeg.csv:1: not a frognet-sweep results file"):
        sweep_results.read(str(tmp_path / "eeg.csv"))
    p = plot(["--sweep", "eeg.csv"], tmp_path)
    assert p.returncode == 2 and p.stderr == (
        'frognet-plot: cannot read the results of a sweep from "eeg.csv": '
        'eeg.csv:1: not a frognet-sweep results file\n'), p.stderr


def test_a_heat_map_of_many_values_places_each_mean_at_its_pair():
    # 40 x 50 values, each pair's mean known (moves = 1000 y + x, two seeds around it), a
    # few pairs without an ok run; the values come in shuffled order
    import numpy as np
    import pandas as pd
    rng = np.random.default_rng(5)
    xs, ys = np.arange(50) * 0.01, np.arange(40) * 3
    rows = [(x, y, s) for x in xs for y in ys for s in (1, 2)]
    rows = [rows[i] for i in rng.permutation(len(rows))]
    df = pd.DataFrame({"run": range(len(rows)), "ATP": [r[0] for r in rows],
                       "HL_AUX": [r[1] for r in rows], "seed": [r[2] for r in rows],
                       "status": "ok"})
    df["moves"] = 1000.0 * df["HL_AUX"] + 100 * df["ATP"] + (df["seed"] - 1.5)
    gone = (df["ATP"] == xs[7]) & (df["HL_AUX"] == ys[3])
    df.loc[gone, "status"] = "failed"
    fig = plot_sweep.figure(df, ["moves"], "ATP", "HL_AUX")
    image = np.ma.filled(fig.axes[0].get_images()[0].get_array(), np.nan)
    expected = 1000.0 * ys[:, None] + 100 * xs[None, :]
    expected[3, 7] = np.nan
    np.testing.assert_allclose(image, expected, rtol=0, atol=1e-9)
    labels = [t.get_text() for t in fig.axes[0].get_xticklabels()]
    assert labels[0] == "0" and labels[-1] == "0.49" and len(labels) <= 11


def test_a_word_in_a_figure_column_is_named(tmp_path):
    path = results(tmp_path, "ATP = [1, 2]")
    lines = open(path).read().split("\n")
    header = lines[1].split(",")
    cells = lines[4].split(",")
    cells[header.index("moves")] = "many"
    lines[4] = ",".join(cells)
    open(path, "w").write("\n".join(lines))
    p = plot(["--sweep", "r.csv", "--metric", "collisions,moves"], tmp_path)
    assert p.returncode == 2, p.stderr
    assert p.stderr == ("frognet-plot: r.csv: run 2: \"moves\" holds 'many', not a number "
                        "(a table edited by hand?)\n"), p.stderr
    assert not list(tmp_path.glob("*.png"))
