"""What a newcomer meets first: the package of a fresh build tree, the sample files of a
build tree and of an install, and what a notebook shows of a simulation and a recorder."""

import glob
import io
import os
import subprocess

import numpy as np
import pytest

from conftest import BATCH, PARAM, SANITIZED, SOURCE, STRUC

import frognet

BUILD = os.path.dirname(BATCH)


def decode_png(data):
    import matplotlib.image
    return np.round(matplotlib.image.imread(io.BytesIO(data), format="png")[:, :, :3] * 255).astype(np.uint8)


# The screen in colour -----------------------------------------------------------------------
def test_palette_is_the_screenshots_colours():
    assert len(frognet.PALETTE) == 16
    assert all(len(c) == 3 and all(0 <= v <= 255 for v in c) for c in frognet.PALETTE)
    assert frognet.PALETTE[0] == (0, 0, 0) and frognet.PALETTE[15] == (255, 255, 255)
    assert len(set(frognet.PALETTE)) == 16


@pytest.mark.parametrize("keys", ["", "b", "n", "e"])
def test_rgb_screen_and_notebook_png_are_the_screenshot(keys, tmp_path):
    """For the run screen and the displays with other colours: screen(rgb=True), the
    notebook's PNG and the screenshot file agree pixel for pixel, and each pixel is the
    palette colour of its number's low four bits."""
    sim = frognet.Simulation(struc=STRUC, param=PARAM)
    sim.run(120)
    if keys:
        sim.keys(keys)
    numbers = sim.screen()
    rgb = sim.screen(rgb=True)
    assert rgb.shape == (480, 640, 3) and rgb.dtype == np.uint8
    expected = np.array(frognet.PALETTE, dtype=np.uint8)[numbers & 15]
    assert np.array_equal(rgb, expected)
    sim.screenshot(tmp_path / "shot.png")
    png = sim._repr_png_()
    assert png == (tmp_path / "shot.png").read_bytes()
    assert np.array_equal(decode_png(png), rgb)
    assert len({tuple(p) for p in rgb.reshape(-1, 3)[::97]}) > 2


def test_marker_above_fifteen_shows_as_its_low_four_bits(tmp_path):
    """Weights beyond the scale of the connectivity plot draw the plots' marker (143): in
    colour it is the screenshot's white, colour 143 & 15."""
    sim = frognet.Simulation(struc=STRUC, param=PARAM)
    sim.run(20)
    with sim.edit() as net:
        net.SynWei[:, :] = 1e9
    sim.keys("n")
    numbers = sim.screen()
    marked = numbers > 15
    assert marked.any() and set(numbers[marked].tolist()) == {143}
    rgb = sim.screen(rgb=True)
    assert (rgb[marked] == frognet.PALETTE[143 & 15]).all()
    assert np.array_equal(decode_png(sim._repr_png_()), rgb)


def test_without_a_screen_the_notebook_shows_text():
    sim = frognet.Simulation(struc=STRUC, param=PARAM, screen=False)
    assert sim._repr_png_() is None
    assert "generation 0" in repr(sim)
    with pytest.raises(RuntimeError, match="screen=False"):
        sim.screen(rgb=True)


def test_recorder_html_summary_counts_what_was_recorded():
    sim = frognet.Simulation(struc=STRUC, param=PARAM)
    rec = sim.record(variables={"SynWei": sim.growing_synapses()[:2]})
    sim.run(50)
    page = rec._repr_html_()
    spikes = len(rec.spikes[0])
    assert spikes > 0
    assert f"<td style=\"text-align:left\">{spikes}</td>" in page
    assert f"<td style=\"text-align:left\">{len(rec.eeg[0])}</td>" in page
    assert "SynWei[" in page and page.count("<tr>") == 6
    empty = frognet.Simulation(struc=STRUC, param=PARAM).record(spikes=False, eeg=False,
                                                                agent=False)
    assert "none" in empty._repr_html_()


# The sample files ---------------------------------------------------------------------------
def test_samples_of_the_build_tree_are_the_repositorys(tmp_path, monkeypatch):
    found = frognet.samples()
    assert set(found) == {"struc", "param"}
    assert os.path.samefile(found["struc"], STRUC) and os.path.samefile(found["param"], PARAM)
    monkeypatch.chdir(tmp_path)  # no data/ here
    assert frognet.Simulation().to_json() == frognet.Simulation(struc=STRUC, param=PARAM).to_json()


@pytest.mark.skipif(SANITIZED, reason="an install of the normal build suffices")
def test_installed_package_finds_its_samples(tmp_path):
    prefix = tmp_path / "prefix"
    r = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix],
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    assert sorted(os.listdir(prefix / "share" / "frognet")) == ["param01.zub", "struc01.zub"]
    site = glob.glob(str(prefix / "lib" / "python3*" / "dist-packages"))
    assert len(site) == 1
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    code = ("import frognet, json\n"
            "s = frognet.Simulation(seed=5)\n"
            "s.run(300)\n"
            "print(json.dumps([frognet.__file__, frognet.samples(), s.to_json()]))\n")
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = site[0]
    r = subprocess.run(["/usr/bin/python3", "-c", code], cwd=elsewhere, env=env,
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    import json
    where, found, dump = json.loads(r.stdout)
    assert where.startswith(site[0])
    share = prefix / "share" / "frognet"
    assert set(found) == {"struc", "param"}
    assert os.path.samefile(found["struc"], share / "struc01.zub")
    assert os.path.samefile(found["param"], share / "param01.zub")
    straight = frognet.Simulation(struc=STRUC, param=PARAM, seed=5)
    straight.run(300)
    assert dump == straight.to_json()


# A fresh build tree -------------------------------------------------------------------------
def test_unbuilt_package_folder_refuses_the_import_with_the_command(tmp_path):
    build = tmp_path / "fresh"
    r = subprocess.run(["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja"],
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    env = dict(os.environ, PYTHONPATH=str(build / "python"))
    r = subprocess.run(["/usr/bin/python3", "-c", "import frognet"], cwd=tmp_path, env=env,
                       capture_output=True, text=True)
    assert r.returncode == 1
    assert r.stderr.strip().splitlines()[-1] == (
        f"ImportError: frognet is not built yet in {build}: run "
        f"cmake --build {build} --target _frognet")
