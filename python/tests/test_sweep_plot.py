"""frognet-plot --sweep: a metric over one swept value (mean and spread over seeds), a heat
map over two, and clear refusals."""

import os
import subprocess

import pytest

from frognet import plot_sweep, sweep_file, sweep_results
from sweep_env import DATA, PYTHON, batch_program, env


def results(tmp_path, parameters, seeds="[1, 2, 3]", failed=(), figures=None, extra=""):
    spec = sweep_file.load(text=f'struc = "{DATA}/struc01.zub"\nparam = "{DATA}/param01.zub"\n'
                                f'generations = 10\nseeds = {seeds}\n{extra}'
                                f'[parameters]\n{parameters}')
    path = str(tmp_path / "r.csv")
    f = sweep_results.ResultsFile(path, spec)
    f.open()
    for r in spec.runs:
        row = {"run": r.number, "seed": r.seed, "repetition": 1, **dict(r.values)}
        if r.number in failed:
            row.update(status="failed", error="RuntimeError: broke")
        elif figures is not None:
            row.update(status="ok", generations=10, **figures(dict(r.values), r.seed))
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


# --- Filters, facets and titles ------------------------------------------------------------

THREE = "ATP = [1, 2]\nLAC = [1, 2]\nSTI = [1, 2]\n"


def by_all_three(values, seed):
    # each condition's runs differ only by the seed: the means are known by hand
    seed = seed if isinstance(seed, int) else 0  # "start-up"
    return {"moves": 100 * values["STI"] + 10 * values["ATP"] + values["LAC"] + seed,
            "collisions": seed}


def test_where_keeps_the_runs_of_a_value_and_the_title_says_so(tmp_path):
    df = sweep_results.read(results(tmp_path, THREE, figures=by_all_three))
    for where in ({"STI": 2}, {"STI": "2"}, {"STI": "2.0"}):
        fig = plot_sweep.figure(df, "moves", where=where)  # ATP and LAC left: a heat map
        ax = fig.axes[0]
        assert [list(r) for r in ax.get_images()[0].get_array()] == \
            [[213.0, 223.0], [214.0, 224.0]]  # rows: LAC 1, 2; columns: ATP 1, 2
        assert ax.get_title() == "moves: 12 runs, 3 seeds, STI = 2"
    assert len(plot_sweep.select(df, {"STI": [1, 2], "seed": 3})) == 8
    assert list(plot_sweep.select(df, {"ATP": 1, "LAC": 2, "STI": 1})["seed"]) == [1, 2, 3]


@pytest.mark.parametrize("x, y, where, title", [
    ("ATP", "LAC", None, "moves: 24 runs, 3 seeds, mean over STI"),
    ("ATP", None, None, "moves: 24 runs, 3 seeds, mean over LAC, STI"),
    ("ATP", "LAC", {"STI": 1}, "moves: 12 runs, 3 seeds, STI = 1"),
    ("ATP", None, {"STI": 1, "LAC": 2}, "moves: 6 runs, 3 seeds, LAC = 2, STI = 1"),
    ("ATP", None, {"STI": 1, "seed": [1, 2]}, "moves: 8 runs, 2 seeds, STI = 1, mean over LAC"),
    ("ATP", "LAC", {"STI": [1, 2]}, "moves: 24 runs, 3 seeds, mean over STI"),
])
def test_mean_over_names_only_the_columns_with_more_than_one_value_left(
        tmp_path, x, y, where, title):
    df = sweep_results.read(results(tmp_path, THREE, figures=by_all_three))
    assert plot_sweep.figure(df, ["moves"], x, y, where=where).axes[0].get_title() == title


def test_a_column_swept_over_one_value_is_named_with_it(tmp_path):
    df = sweep_results.read(results(tmp_path, "ATP = [1, 2, 4]\nLAC = [0.5]\n"))
    fig = plot_sweep.figure(df, ["moves"])  # one column left with values: a curve
    assert fig.axes[0].get_title() == "moves: 9 runs, 3 seeds, LAC = 0.5"


def test_facets_draw_a_panel_per_value_on_one_colour_scale(tmp_path):
    df = sweep_results.read(results(tmp_path, THREE, figures=by_all_three, failed=(0,)))
    fig = plot_sweep.figure(df, ["moves", "collisions"], "ATP", "LAC", facet="STI")
    panels = [a for a in fig.axes if a.get_images()]
    assert len(panels) == 4  # two metrics x two values of STI, then a colour bar each
    assert [a.get_title().split("\n")[0] for a in panels] == ["STI = 1", "STI = 2"] * 2
    assert panels[0].get_title() == "STI = 1\nmoves: 11 runs, 3 seeds (1 failed, left out)"
    moves = [a.get_images()[0] for a in panels[:2]]
    # run 0 (ATP 1, LAC 1, STI 1, seed 1: 112) failed: that cell is 113.5, of seeds 2 and 3
    assert moves[0].get_clim() == moves[1].get_clim() == (113.5, 224.0)
    assert [list(r) for r in moves[1].get_array()] == [[213.0, 223.0], [214.0, 224.0]]
    colour_bars = [a for a in fig.axes if a not in panels]
    assert len(colour_bars) == 2
    assert colour_bars[0].get_ylabel().startswith("moves: mean of 2 to 3 runs per cell")
    # a curve per panel, on one vertical scale
    fig = plot_sweep.figure(df, "moves", "ATP", facet="LAC", where={"STI": 2})
    assert [a.get_title() for a in fig.axes] == [
        "LAC = 1\nmoves: 6 runs, 3 seeds, STI = 2", "LAC = 2\nmoves: 6 runs, 3 seeds, STI = 2"]
    assert fig.axes[0].get_ylim() == fig.axes[1].get_ylim()


def test_the_heat_map_cell_holds_the_mean_and_standard_error_computed_by_hand(tmp_path):
    import statistics

    def squares(values, seed):  # 1, 4, 9 over the seeds: the spread is not that of 1, 2, 3
        return {"moves": 10 * values["ATP"] + seed * seed + (values["LAC"] == 2) * 0.5,
                "collisions": 0}
    df = sweep_results.read(results(tmp_path, "ATP = [1, 2]\nLAC = [1, 2]\n", figures=squares,
                                    failed=(11,)))
    fig = plot_sweep.figure(df, ["moves"], "ATP", "LAC")
    ax = fig.axes[0]
    texts = {(round(t.get_position()[0]), round(t.get_position()[1])): t.get_text()
             for t in ax.texts}
    for (j, atp), (i, lac) in [((j, a), (i, b)) for j, a in enumerate([1, 2])
                               for i, b in enumerate([1, 2])]:
        runs = df[(df["ATP"] == atp) & (df["LAC"] == lac) & (df["status"] == "ok")]["moves"]
        mean = statistics.mean(runs)
        se = statistics.stdev(runs) / len(runs) ** 0.5
        assert texts[(j, i)] == f"{mean:.1f}\n± {se:.1f}", (atp, lac)
    assert texts[(0, 0)] == "14.7\n± 2.3"  # 11 + 4/3 ... from 11, 14, 19
    assert texts[(1, 1)] == "23.0\n± 1.5"  # run 11 (ATP 2, LAC 2, seed 3) failed: 21.5, 24.5
    label = fig.axes[1].get_ylabel()
    assert label == "moves: mean of 2 to 3 runs per cell;\n± standard error over seeds"


def test_the_curves_legend_says_which_spread_its_error_bars_are(tmp_path):
    df = sweep_results.read(results(tmp_path, "ATP = [1, 2, 4]"))
    labels = plot_sweep.figure(df, "moves", "ATP").axes[0].get_legend_handles_labels()[1]
    assert "mean ± 1 s.d. over seeds (3 runs each)" in labels, labels
    # over the seeds themselves, a point's runs differ only by their repetition
    labels = plot_sweep.figure(df, "moves", "seed").axes[0].get_legend_handles_labels()[1]
    assert "mean ± 1 s.d. over repetitions (3 runs each)" in labels, labels
    one = df[df["ATP"] == 1]
    labels = plot_sweep.figure(one, "moves", "seed").axes[0].get_legend_handles_labels()[1]
    assert "mean ± 1 s.d. over repetitions (1 run each)" in labels, labels


@pytest.mark.parametrize("args, words", [
    (["--where", "GAIN=1"], 'frognet-plot: --where: no column "GAIN" in the table (there are '
                            'ATP, LAC, STI, seed, repetition) (see --help)\n'),
    (["--where", "STI=3"], "frognet-plot: --where: STI has no value 3 (there are 1, 2) "
                           "(see --help)\n"),
    (["--where", "STI=high"], "frognet-plot: STI holds numbers, not 'high' (there are 1, 2) "
                              "(see --help)\n"),
    (["--where", "STI"], "frognet-plot: --where takes COLUMN=VALUE, not 'STI' (see --help)\n"),
    (["--facet", "GAIN"], 'frognet-plot: --facet: no column "GAIN" (there are ATP, LAC, STI, '
                          'seed, repetition) (see --help)\n'),
    (["--x", "ATP", "--facet", "ATP"], "frognet-plot: --facet: ATP is already drawn along an "
                                       "axis (see --help)\n"),
    (["--by", "ATP"], "frognet-plot: --by goes with --curves (see --help)\n"),
    (["--curves", "--x", "ATP"], "frognet-plot: --curves draws against the generation: --x and "
                                 "--y are for the figures over swept values (see --help)\n"),
    (["--curves"], 'frognet-plot: r.csv has no checkpoints of "moves" (no column "moves@G"): '
                   "the sweep ran without checkpoint_every\n"),
])
def test_bad_filters_facets_and_curves_are_refused(tmp_path, args, words):
    results(tmp_path, THREE, figures=by_all_three)
    p = plot(["--sweep", "r.csv"] + args, tmp_path)
    assert (p.returncode, p.stderr) == (2, words)
    assert not list(tmp_path.glob("*.png"))


def test_the_command_filters_and_facets(tmp_path):
    results(tmp_path, THREE, figures=by_all_three, seeds='["start-up", 1, 2]')
    p = plot(["--sweep", "r.csv", "--where", "STI=1", "--where", "seed=start-up", "--where",
              "seed=2", "--facet", "LAC", "--metric", "moves,collisions", "-o", "f.png"],
             tmp_path)
    assert (p.returncode, p.stdout) == (0, "f.png\n"), p.stderr
    p = plot(["--sweep", "r.csv", "--where", "seed=7"], tmp_path)
    assert p.returncode == 2 and "seed has no value 7 (there are 1, 2, start-up)" in p.stderr
    # two columns left after the filter: a heat map without --x
    p = plot(["--sweep", "r.csv", "--where", "ATP=2", "-o", "h.png"], tmp_path)
    assert p.returncode == 0 and (tmp_path / "h.png").exists(), p.stderr
    p = plot(["--sweep", "r.csv", "--where", "ATP=2", "--where", "LAC=1", "--where", "STI=1",
              "--where", "seed=1"], tmp_path)  # one run left: drawn over the seed
    assert p.returncode == 0, p.stderr


# --- Learning curves ------------------------------------------------------------------------

def with_checkpoints(values, seed):
    # moves@5 = the seed, moves at the end (10) = 2 x seed + 10 x ATP
    return {"moves@5": seed, "moves": 2 * seed + 10 * values["ATP"],
            "collisions@5": 0, "collisions": values["LAC"]}


def curves_table(tmp_path, failed=()):
    return sweep_results.read(results(tmp_path, "ATP = [1, 2]\nLAC = [1, 2]\n",
                                      figures=with_checkpoints, failed=failed,
                                      extra="checkpoint_every = 5\n"))


def test_learning_curves_are_the_mean_and_standard_error_at_each_checkpoint(tmp_path):
    df = curves_table(tmp_path, failed=(0,))  # run 0: ATP 1, LAC 1, seed 1
    t = plot_sweep.learning_table(df, "moves", by="ATP")
    assert list(t["ATP"]) == [1, 1, 2, 2] and list(t["generation"]) == [5, 10, 5, 10]
    assert list(t["n"]) == [5, 5, 6, 6]
    # ATP 1: seeds 2, 3 (LAC 1) and 1, 2, 3 (LAC 2)
    at5 = [2, 3, 1, 2, 3]
    mean = sum(at5) / 5
    se = (sum((v - mean) ** 2 for v in at5) / 4) ** 0.5 / 5 ** 0.5
    assert t["mean"][0] == pytest.approx(mean, abs=1e-12)
    assert t["se"][0] == pytest.approx(se, abs=1e-12)
    assert t["mean"][1] == pytest.approx(2 * mean + 10, abs=1e-12)
    assert t["se"][1] == pytest.approx(2 * se, abs=1e-12)
    import statistics
    at10 = [22, 24, 26] * 2  # ATP 2 at the end: 2 x seed + 20, for LAC 1 and 2
    assert t["mean"][3] == pytest.approx(24.0, abs=1e-12)
    assert t["se"][3] == pytest.approx(statistics.stdev(at10) / 6 ** 0.5, abs=1e-12)
    ax = plot_sweep.learning_curves(df, "moves", by="ATP")
    lines = [l for l in ax.get_lines() if l.get_label() in ("1", "2")]
    assert [list(l.get_xdata()) for l in lines] == [[5, 10], [5, 10]]
    assert list(lines[1].get_ydata()) == pytest.approx([2.0, 24.0])
    assert len(ax.collections) == 2  # a shaded band per line
    legend = ax.get_legend().get_title().get_text()
    assert legend == "ATP\nmean of 5 to 6 runs\n± s.e. over seeds (shaded)"
    assert ax.get_title().replace("\n", " ") == (  # wrapped to the panel
        "moves against generation: 11 runs, 3 seeds, mean over LAC (1 failed, left out)")


def test_learning_curves_take_a_line_per_condition_by_default(tmp_path):
    df = curves_table(tmp_path)
    t = plot_sweep.learning_table(df, "collisions")
    assert list(t.columns) == ["ATP", "LAC", "generation", "n", "mean", "se"]
    assert len(t) == 8 and set(t["n"]) == {3}
    ax = plot_sweep.learning_curves(df, "collisions", where={"LAC": 2})
    assert [l.get_label() for l in ax.get_lines()] == ["1", "2"]  # LAC has one value left
    assert ax.get_title().replace("\n", " ") == \
        "collisions against generation: 6 runs, 3 seeds, LAC = 2"
    ax = plot_sweep.learning_curves(df, "collisions", by=["ATP", "LAC"])
    assert [l.get_label() for l in ax.get_lines()] == ["1, 1", "1, 2", "2, 1", "2, 2"]
    with pytest.raises(ValueError, match='no checkpoint columns "fired_percent@G" in the '
                                         'table: those there are are of collisions, moves'):
        plot_sweep.learning_table(df, "fired_percent")
    with pytest.raises(ValueError, match='by: no column "GAIN"'):
        plot_sweep.learning_table(df, "moves", by="GAIN")


def test_the_command_draws_learning_curves(tmp_path):
    curves_table(tmp_path)
    p = plot(["--sweep", "r.csv", "--curves", "--metric", "moves,collisions", "--by", "ATP",
              "--where", "LAC=1"], tmp_path)
    assert (p.returncode, p.stdout) == (0, "r-moves-collisions-curves.png\n"), p.stderr
    p = plot(["--sweep", "r.csv", "--curves", "--facet", "LAC", "-o", "c.png"], tmp_path)
    assert p.returncode == 0 and (tmp_path / "c.png").exists(), p.stderr
    p = plot(["--sweep", "r.csv", "--curves", "--metric", "fired_percent"], tmp_path)
    assert (p.returncode, p.stderr) == (2, 'frognet-plot: r.csv has no checkpoints of '
                                           '"fired_percent" (no column "fired_percent@G"): '
                                           'there are those of collisions, moves\n')
    p = plot(["--sweep", "r.csv", "--curves", "--by", "ATP,GAIN"], tmp_path)
    assert p.returncode == 2 and '--by: no column "GAIN"' in p.stderr, p.stderr
