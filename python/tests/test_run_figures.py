"""The figures of one run (frognet.plot): the path over the map at the start with its
rewards and collisions, the EEG's count scales and window, many weights, from a recorder and
from the batch program's exports."""

import os
import pickle
import subprocess

import numpy as np
import pytest

import frognet.plot as fp
from conftest import BATCH, PARAM, STRUC, sample

PLOT = os.path.join(os.path.dirname(BATCH), "frognet-plot")


@pytest.fixture(scope="module")
def run_2000():
    """2000 generations of the sample: 3 rewards taken (at 101, 699 and 1897) and a
    collision (285), recorded with the weights of every growing synapse."""
    sim = sample()
    rec = sim.record(variables={"SynWei": sim.growing_synapses()}, every={"variables": 50})
    sim.run(2000)
    assert sim.summary()["rewards"] == 3 and sim.summary()["collisions"] == 1
    return sim, rec


def marked(ax, what):
    found = [l for l in ax.get_lines() if l.get_label().startswith(what)]
    return (list(found[0].get_xdata()), list(found[0].get_ydata())) if found else ([], [])


def square_colours(squares):
    return fp._map_image(squares)


def test_the_path_is_drawn_over_the_map_at_the_start_with_rewards_and_collisions(run_2000):
    sim, rec = run_2000
    start, end = rec.start_world, np.array(sim.world)
    used = np.argwhere(start != end)
    assert len(used) == 3  # the three squares whose reward was taken
    for source in (rec, pickle.loads(pickle.dumps(rec))):  # a pickle keeps the start map
        ax = fp.path(source, sim)
        image = ax.get_images()[0].get_array()
        assert np.array_equal(image, square_colours(start))
        assert not np.array_equal(image, square_colours(end))
        assert ax.get_title().endswith("over the map at the start")
        rx, ry = marked(ax, "reward (3)")
        assert sorted(zip(ry, rx)) == sorted(map(tuple, used.tolist()))
        cx, cy = marked(ax, "collision (1)")
        # marked at the edge of the square the frog was put back on, towards the wall
        a = rec.to_pandas()["agent"]
        hit = a[a["status"] == "c"].iloc[0]
        dx, dy = fp._AHEAD[hit["heading"]]
        assert (cx[0], cy[0]) == (hit["x"] + 0.45 * dx, hit["y"] + 0.45 * dy)
        assert start[hit["y"] + dy, hit["x"] + dx] == 0
    ax = fp.path(rec, sim, when="end")
    assert np.array_equal(ax.get_images()[0].get_array(), square_colours(end))
    assert marked(ax, "reward") == ([], [])  # the end map does not tell them


def test_the_path_is_coloured_by_generation_with_whole_square_ticks(run_2000):
    sim, rec = run_2000
    ax = fp.path(rec, sim)
    (lines,) = ax.collections
    a = rec.to_pandas()["agent"]
    moved = (a["x"].diff() != 0) | (a["y"].diff() != 0)
    assert list(lines.get_array()) == list(a["gen"][moved.to_numpy() & (a.index > 0)])
    assert lines.get_clim() == (1, 2000)
    (bar,) = ax.child_axes  # the colour bar, in the panel's own space
    assert bar.get_ylabel() == "generation"
    for ticks in (ax.get_xticks(), ax.get_yticks()):
        assert all(t == int(t) for t in ticks) and set(ticks) <= set(range(20))
    ticks = set(ax.get_xticks()) | set(ax.get_xticks(minor=True))
    assert sorted(ticks) == list(range(20))


def test_the_exports_give_the_same_path_with_the_structure_file(run_2000, tmp_path):
    sim, rec = run_2000
    rec.write_csv(spikes=tmp_path / "s.csv", eeg=tmp_path / "e.csv", agent=tmp_path / "a.csv",
                  variables=tmp_path / "w.csv")
    (tmp_path / "s.json").write_text(sim.to_json())
    data = fp.frames(tmp_path / "s.csv", tmp_path / "e.csv", tmp_path / "a.csv")
    assert np.array_equal(fp.start_map(STRUC), rec.start_world)
    ax = fp.path(data, fp.start_map(STRUC), when="start")
    assert marked(ax, "reward (3)") == marked(fp.path(rec, sim), "reward (3)")
    ax = fp.path(data, str(tmp_path / "s.json"))
    assert ax.get_title().endswith("over the map at the end") and marked(ax, "reward") == ([], [])
    if not os.path.exists(PLOT):
        pytest.skip("frognet-plot is made by the CMake build")
    files = ["--spikes", "s.csv", "--eeg", "e.csv", "--agent", "a.csv", "--state", "s.json",
             "--weights", "w.csv"]
    r = subprocess.run([PLOT, *files, "--struc", STRUC, "--eeg-window", "500:900",
                        "-o", "page.png"], cwd=tmp_path, capture_output=True, text=True)
    assert r.returncode == 0 and (tmp_path / "page.png").stat().st_size > 20000, r.stderr
    for args, words in [
        (["--struc", PARAM], f"frognet-plot: {PARAM}: this looks like a parameter file, not a "
                             "structure file"),
        (["--struc", "s.csv"], "frognet-plot: s.csv: no world map in it (not a structure "
                               "file?)\n"),
        (["--struc", "none.zub"], 'frognet-plot: cannot read "none.zub": No such file'),
        (["--eeg-window", "900:500"], "frognet-plot: window (900, 500) ends before it starts\n"),
        (["--eeg-window", "500"], "frognet-plot: --eeg-window takes FROM:TO in generations "
                                  "(e.g. 10000:12000, or 10000: to the end), not '500'\n"),
        (["--eeg-window", "a:b"], "frognet-plot: --eeg-window takes FROM:TO"),
    ]:
        r = subprocess.run([PLOT, *files, *args, "-o", "bad.png"], cwd=tmp_path,
                           capture_output=True, text=True)
        assert r.returncode == 2 and r.stderr.startswith(words), (args, r.stderr)
        assert not (tmp_path / "bad.png").exists()


def eeg_traces(ax):
    return [l for l in ax.get_lines() if l.get_label().startswith("eeg")]


def band_top(ax, k):
    """The count that the tick at the top of trace k's band names."""
    labels = {round(t, 9): l.get_text() for t, l in zip(ax.get_yticks(), ax.get_yticklabels())}
    assert labels[round((3 - k) * fp.EEG_STEP, 9)] == "0"
    return float(labels[round((3 - k) * fp.EEG_STEP + 1, 9)])


def test_the_eeg_window_draws_those_generations_on_count_scales(run_2000):
    sim, rec = run_2000
    ax = fp.eeg(rec, window=(500, 700), world=sim)
    gen, counts = rec.eeg
    for k, line in enumerate(eeg_traces(ax)):
        assert list(line.get_xdata()) == list(range(500, 701))
        base = (3 - k) * fp.EEG_STEP
        top = band_top(ax, k)
        drawn = (line.get_ydata() - base) * top  # back in counts, by the tick labels
        np.testing.assert_allclose(drawn, counts[499:700, k], atol=1e-9)
        assert counts[499:700, k].max() <= top
    assert ax.get_title().startswith("EEG counts, generations 500 to 700")
    assert fp.eeg(rec, window=(1900, None)).get_title().startswith(
        "EEG counts, generations 1900 to 2000")
    for bad, words in [((700, 500), "ends before it starts"), ("500:700", "is \\(from, to\\)"),
                       ((1, "x"), "is \\(from, to\\)")]:
        with pytest.raises(ValueError, match=words):
            fp.eeg(rec, window=bad)


def test_a_long_eeg_shows_its_window_means_filling_their_bands():
    # 20 000 generations: before, four flat lines (the means drawn on the scale of the
    # single highest count)
    sim = sample()
    rec = sim.record(spikes=False, agent=False)
    sim.run(20000)
    ax = fp.eeg(rec)
    assert "means over 34 samples" in ax.get_title()
    gen, counts = rec.eeg
    for k, line in enumerate(eeg_traces(ax)):
        base = (3 - k) * fp.EEG_STEP
        top = band_top(ax, k)
        shown = line.get_ydata() - base
        assert 0.3 < shown.max() <= 1.0, k  # the means reach at least a third of their band
        means = counts[:34 * (20000 // 34), k].reshape(-1, 34).mean(axis=1)
        np.testing.assert_allclose(shown[:len(means)] * top, means, atol=1e-9)


def test_many_weights_stay_readable(run_2000):
    sim, rec = run_2000
    ax = fp.weights(rec)
    thin = [l for l in ax.get_lines() if l.get_linewidth() < 1]
    assert len(thin) == 60
    legend = ax.get_legend()
    assert legend.get_title().get_text() == "60 synapses of 18 cells\n(one colour per cell)"
    mean = [l for l in ax.get_lines() if l.get_label() == "mean"][0]
    gen, values = rec.variables
    np.testing.assert_allclose(mean.get_ydata(), values.mean(axis=1))
    # a few: one line and one legend entry each, as before
    few = sim.record(variables={"SynWei": sim.growing_synapses()[:3]})
    sim.run(10)
    assert [t.get_text() for t in fp.weights(few).get_legend().get_texts()] == \
        [f"SynWei[{c}][{k}]" for c, k in sim.growing_synapses()[:3]]


def test_a_pickled_recorder_keeps_its_start_map_and_a_damaged_one_is_refused(run_2000):
    from frognet.recorder import Recorder
    sim, rec = run_2000
    state = rec.__getstate__()
    kept = Recorder.__new__(Recorder)
    kept.__setstate__(dict(state))
    assert np.array_equal(kept.start_world, rec.start_world) and kept.start_gen == 0
    older = {k: v for k, v in state.items() if k not in ("start_world", "start_gen")}
    kept.__setstate__(older)  # pickled before the start map was kept: the map given is drawn
    assert kept.start_world is None
    assert fp.path(kept, sim).get_title().endswith("over the map at the end")
    with pytest.raises(ValueError, match="start map is not 20 x 20 squares"):
        kept.__setstate__(dict(state, start_world=np.zeros((5, 5), dtype=np.int32)))
