"""Where the sweep tests find the package, the sample files and the programs."""

import os

PYTHON = "/usr/bin/python3"
HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.normpath(os.path.join(HERE, "..", "..", "data"))


def env(**extra):
    """The environment for programs the tests start: the package as this test imports it,
    and the test folder (for the stand-in run function)."""
    import frognet
    package = os.path.dirname(os.path.dirname(os.path.abspath(frognet.__file__)))
    e = dict(os.environ, PYTHONPATH=os.pathsep.join([package, HERE]), **extra)
    e.pop("PYTHONSTARTUP", None)
    return e


def sweep_command():
    return [PYTHON, "-m", "frognet.sweep_cli"]
