"""FROGNET_CELL_UPDATE chooses, at import, which version of the cell update the module runs:
the vector one or the step-by-step one (which the web page runs); a name of neither stops
the import with a clear message."""

import os
import subprocess
import sys

import pytest

WITHOUT_VECTORS = ("SCALAR", "EMU128")


def import_with(value):
    env = dict(os.environ)
    env.pop("FROGNET_CELL_UPDATE", None)
    if value is not None:
        env["FROGNET_CELL_UPDATE"] = value
    code = "import frognet; print(frognet._frognet._cell_update_target())"
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env)


@pytest.mark.parametrize("value, step_by_step", [
    (None, False), ("", False), ("vector", False), ("step-by-step", True),
])
def test_the_environment_chooses_the_version(value, step_by_step):
    r = import_with(value)
    assert r.returncode == 0, r.stderr
    assert (r.stdout.strip() in WITHOUT_VECTORS) == step_by_step, r.stdout


def test_a_name_of_neither_version_stops_the_import():
    r = import_with("simd")
    assert r.returncode != 0
    assert 'FROGNET_CELL_UPDATE=simd: the cell update is "vector" or "step-by-step"' in r.stderr


def test_choosing_while_running_and_back():
    import frognet
    core = frognet._frognet
    before = core._cell_update_target()
    try:
        assert core._choose_cell_update("step-by-step") in WITHOUT_VECTORS
        assert core._cell_update_target() in WITHOUT_VECTORS
        with pytest.raises(ValueError, match='"vector" or "step-by-step"'):
            core._choose_cell_update("Vector")
        assert core._cell_update_target() in WITHOUT_VECTORS   # unchanged by the refusal
        assert core._choose_cell_update("vector") not in WITHOUT_VECTORS
    finally:
        core._choose_cell_update(os.environ.get("FROGNET_CELL_UPDATE") or "vector")
    assert core._cell_update_target() == before
