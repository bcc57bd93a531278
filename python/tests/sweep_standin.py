"""Run functions for the tests: faults on purpose, and a check of what a worker is sent."""

import os

from frognet import sweep_run


def execute(job, struc_text, param_text):
    """The real run, except that a value of 13 goes to a parameter the module does not
    have (a fault inside the run) and a value of 14 raises outside it (a fault of the task)."""
    values = [v for _, _, v in job["settings"]]
    if 14 in values:
        raise RuntimeError("the task itself broke")
    if 13 in values:
        job = dict(job, settings=[("NO_SUCH_PARAMETER", (), 1.0)])
    return sweep_run.execute(job, struc_text, param_text)


def execute_from_contents(job, struc_text, param_text):
    """The real run, after checking that the worker got the files' contents and no path of
    the client's (a worker on another machine could not open one)."""
    assert isinstance(struc_text, bytes) and isinstance(param_text, bytes)
    assert b">end." in param_text
    for v in job.values():
        assert not (isinstance(v, str) and os.sep in v), v
    return sweep_run.execute(job, struc_text, param_text)
