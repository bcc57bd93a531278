"""tests/notebook_test.py, which runs examples/learning.ipynb for ctest, fails when a reader
would see something wrong: a cell that raises, a figure or a screen that does not show; and
it keeps the pictures that do show."""

import json
import os
import subprocess

import pytest

from conftest import SANITIZED, SOURCE

import frognet

RUNNER = os.path.join(SOURCE, "tests", "notebook_test.py")

try:
    import ipykernel  # noqa: F401
    import nbconvert  # noqa: F401
    HAVE_NBCONVERT = True
except ImportError:
    HAVE_NBCONVERT = False

runs_kernels = pytest.mark.skipif(
    not HAVE_NBCONVERT or SANITIZED,
    reason="needs python3-nbconvert and python3-ipykernel (scripts/deps.sh --test); kernels "
           "of their own, so the normal build runs them")


def notebook(path, *cells):
    path.write_text(json.dumps({
        "cells": [{"cell_type": "code", "execution_count": None, "id": f"c{i}", "metadata": {},
                   "outputs": [], "source": source} for i, source in enumerate(cells)],
        "metadata": {"kernelspec": {"display_name": "Python 3", "language": "python",
                                    "name": "python3"}},
        "nbformat": 4, "nbformat_minor": 5}))
    return path


def run(nb, out, **env):
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(
        os.path.abspath(frognet.__file__))), MPLBACKEND="Agg", **env)
    return subprocess.run(["/usr/bin/python3", RUNNER, str(nb), str(out)], env=env,
                          capture_output=True, text=True, timeout=300)


@runs_kernels
def test_what_a_reader_would_see_wrong_fails_the_run(tmp_path):
    figure = "import matplotlib.pyplot as plt\nfig, ax = plt.subplots()\nax.plot([1, 2])\n"
    cases = [
        ("a cell that raises", ["x = 1", "1 / 0"], "ZeroDivisionError"),
        # Agg draws nothing inline: the figure is made and never seen
        ("a figure that does not show",
         ["import matplotlib\nmatplotlib.use('Agg')", figure], "draws a figure or a screen but shows none"),
        ("a screen-free simulation as the last expression",
         ["import frognet\nsim = frognet.Simulation(screen=False)\nsim"],
         "draws a figure or a screen but shows none"),
    ]
    for what, cells, words in cases:
        r = run(notebook(tmp_path / "bad.ipynb", *cells), tmp_path / "out")
        assert r.returncode == 1 and words in r.stderr, (what, r.returncode, r.stderr)


@runs_kernels
def test_the_pictures_shown_are_kept_and_the_users_kernels_are_not_used(tmp_path):
    nb = notebook(tmp_path / "good.ipynb",
                  "import sys\nprint(sys.executable, 'FROM_USER_STARTUP' in globals())",
                  "import matplotlib.pyplot as plt\nfig, ax = plt.subplots()\nax.plot([1, 2])\nplt.show()",
                  "import frognet\nsim = frognet.Simulation()\nsim.run(10)\nsim")
    # a user's own python3 kernel that does not start, and a start-up file of IPython's
    home = tmp_path / "home"
    kernel = home / ".local" / "share" / "jupyter" / "kernels" / "python3"
    kernel.mkdir(parents=True)
    (kernel / "kernel.json").write_text(json.dumps(
        {"argv": ["/bin/false", "{connection_file}"], "display_name": "broken", "language": "python"}))
    startup = home / ".ipython" / "profile_default" / "startup"
    startup.mkdir(parents=True)
    (startup / "00-mine.py").write_text("FROM_USER_STARTUP = 1\n")
    r = run(nb, tmp_path / "out", HOME=str(home))
    assert r.returncode == 0, r.stderr
    pngs = sorted(p.name for p in (tmp_path / "out").glob("good-*.png"))
    assert pngs == ["good-02.png", "good-03.png"], pngs
    screen = (tmp_path / "out" / "good-03.png").read_bytes()
    assert screen[:8] == b"\x89PNG\r\n\x1a\n"
    assert (int.from_bytes(screen[16:20], "big"), int.from_bytes(screen[20:24], "big")) == (640, 480)
    done = json.loads((tmp_path / "out" / "good.ipynb").read_text())
    assert "".join(done["cells"][0]["outputs"][0]["text"]).strip() == "/usr/bin/python3 False"
    spec = json.loads((tmp_path / "out" / "jupyter" / "kernels" / "python3" / "kernel.json")
                      .read_text())
    assert spec["argv"][0] == "/usr/bin/python3"


def test_the_example_notebook_is_kept_without_outputs():
    """What is in git is the notebook as written: no outputs, counts or editor metadata of
    a session that ran it, the kernel named python3."""
    with open(os.path.join(SOURCE, "examples", "learning.ipynb"), encoding="utf-8") as f:
        nb = json.load(f)
    assert nb["metadata"]["kernelspec"]["name"] == "python3"
    assert set(nb["metadata"]) <= {"kernelspec", "language_info"}, nb["metadata"]
    for cell in nb["cells"]:
        assert cell["metadata"] == {}, cell["id"]
        if cell["cell_type"] == "code":
            assert cell["outputs"] == [] and cell["execution_count"] is None, cell["id"]
