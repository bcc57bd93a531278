import os
import subprocess
import warnings

import pytest

SOURCE = os.environ.get("FROGNET_SOURCE_DIR",
                        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
BATCH = os.path.abspath(os.environ.get("FROGNET_BATCH", os.path.join(SOURCE, "build", "frognet-batch")))
STRUC = os.path.join(SOURCE, "data", "struc01.zub")
PARAM = os.path.join(SOURCE, "data", "param01.zub")
SANITIZED = os.environ.get("FROGNET_SANITIZED") == "1"

import frognet  # noqa: E402  (PYTHONPATH names the build's package)


def batch(*args, cwd=None):
    """Runs frognet-batch; returns the completed process (exit status checked by callers)."""
    return subprocess.run([BATCH, *map(str, args)], cwd=cwd, capture_output=True, text=True)


def sample(seed=None):
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # the sample files load without a message
        return frognet.Simulation(struc=STRUC, param=PARAM, seed=seed)


@pytest.fixture
def sim():
    return sample()


@pytest.fixture(scope="session")
def batch_run_3000(tmp_path_factory):
    """frognet-batch's exports and dumps of 3000 generations of the sample, seed 77."""
    d = tmp_path_factory.mktemp("batch3000")
    r = batch("--struc", STRUC, "--param", PARAM, "--seed", 77, "--generations", 3000,
              "--spikes", d / "spikes.csv", "--eeg", d / "eeg.csv", "--agent", d / "agent.csv",
              "--state", d / "state.json", "--screenshot", d / "screen.png")
    assert r.returncode == 0, r.stderr
    return d
