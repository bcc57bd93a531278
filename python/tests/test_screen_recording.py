"""Screen recordings from Python (record(gif=...)): their frames are the screenshots of the
same generations, the same as frognet-batch --record makes; the file is whole after every
run; bad settings are refused before anything is recorded. And the animated figures."""

import numpy as np
import pytest
from PIL import Image, ImageChops

from conftest import PARAM, STRUC, batch, sample

import frognet
import frognet.plot


def gif_frames(path):
    with Image.open(path) as im:
        out = []
        for i in range(im.n_frames):
            im.seek(i)
            out.append(im.convert("RGB"))
    return out


def same(a, b):
    return a.size == b.size and ImageChops.difference(a, b.convert("RGB")).getbbox() is None


def test_frames_are_the_screenshots_and_the_file_is_whole_after_every_run(tmp_path):
    sim = sample()
    rec = sim.record(gif=tmp_path / "run.gif", every=10)
    assert rec.gif == str(tmp_path / "run.gif")
    shots = [tmp_path / "g0.png"]
    sim.screenshot(shots[0])
    for gen in (10, 20, 30):
        sim.run(10)
        shots.append(tmp_path / f"g{gen}.png")
        sim.screenshot(shots[-1])
        frames = gif_frames(tmp_path / "run.gif")  # whole after each run
        assert len(frames) == len(shots) == rec.gif_frames
        for frame, shot in zip(frames, shots):
            assert same(frame, Image.open(shot)), shot.name
    # A key session adds the screens it waits on: the menu before "0" and the one at its end.
    sim.keys(f"0{{wait}}{{shot {tmp_path / 'menu.png'}}}")
    rec.stop()
    frames = gif_frames(tmp_path / "run.gif")
    assert same(frames[-1], Image.open(tmp_path / "menu.png"))
    assert len(frames) == 4 + 2
    sim.run(10)  # stopped: nothing more
    assert len(gif_frames(tmp_path / "run.gif")) == 6


def test_the_same_frames_as_frognet_batch(tmp_path):
    r = batch("--struc", STRUC, "--param", PARAM, "--generations", 40, "--record", tmp_path / "b.gif",
              "--record-every", 4, "--record-fps", 25)
    assert r.returncode == 0, r.stderr
    sim = sample()
    rec = sim.record(gif=tmp_path / "p.gif", every=4, fps=25)
    sim.run(15)
    sim.run(25)
    rec.stop()
    b, p = gif_frames(tmp_path / "b.gif"), gif_frames(tmp_path / "p.gif")
    assert len(b) == len(p) == 11
    assert all(same(x, y) for x, y in zip(b, p))
    assert Image.open(tmp_path / "p.gif").info["duration"] == 40  # ms: 25 frames a second


@pytest.mark.parametrize("kwargs, error, message", [
    ({"gif": "x.png"}, ValueError, "gif names a .gif file"),
    ({"gif": "r.gif", "fps": 0}, ValueError, "fps takes 1 to 50 frames per second"),
    ({"gif": "r.gif", "fps": 51}, ValueError, "fps takes 1 to 50 frames per second"),
    ({"gif": "r.gif", "max_mb": 0}, ValueError, "max_mb takes 1 to 4096 MiB"),
    ({"gif": "r.gif", "fps": 2.5}, TypeError, "fps is a whole number"),
    ({"gif": "r.gif", "every": 0}, ValueError, "every takes a whole number 1 or more"),
    ({"gif": "no/such/dir/r.gif"}, OSError, 'cannot write "no/such/dir/r.gif"'),
    ({"gif": "."}, ValueError, "gif names a .gif file"),
    ({"gif": 5}, TypeError, "gif is a file name"),
])
def test_bad_recordings_are_refused(tmp_path, monkeypatch, kwargs, error, message):
    monkeypatch.chdir(tmp_path)
    sim = sample()
    with pytest.raises(error, match=message):
        sim.record(**kwargs)
    sim.run(5)
    assert list(tmp_path.iterdir()) == []


def test_no_screen_no_recording(tmp_path):
    sim = frognet.Simulation(STRUC, PARAM, screen=False)
    with pytest.raises(RuntimeError, match="screen"):
        sim.record(gif=tmp_path / "r.gif")


def test_the_size_limit_is_said_and_kept(tmp_path):
    sim = sample()
    rec = sim.record(gif=tmp_path / "r.gif", every=1, max_mb=1)
    with pytest.warns(frognet.RecordingWarning, match="reached the limit of 1 MiB"):
        sim.run(12000)
    assert (tmp_path / "r.gif").stat().st_size <= 1 << 20
    assert len(gif_frames(tmp_path / "r.gif")) == rec.gif_frames > 1000
    rec.stop()


def test_animate_grows_the_raster_and_the_path(tmp_path):
    sim = sample()
    rec = sim.record(every=5)
    sim.run(400)
    anim = frognet.plot.animate(rec, sim, frames=8)
    image, trail, frog, heading = anim._func(0)
    assert int(heading.get_text().split()[1]) <= 5  # the first generation recorded
    assert len(trail.get_xdata()) <= 1
    image, trail, frog, heading = anim._func(7)
    assert heading.get_text() == "generation 400"
    gen, _ = rec.spikes
    assert np.isclose(np.asarray(image.get_array()).sum(), len(gen))
    assert len(trail.get_xdata()) == len(rec.agent["gen"])
    html = anim._repr_html_()
    assert "<script" in html and "Animation" in html
    with pytest.raises(ValueError, match="frames is a whole number 1 or more"):
        frognet.plot.animate(rec, sim, frames=0)
