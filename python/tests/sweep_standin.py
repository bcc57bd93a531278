"""Run functions that break on purpose, for the tests of failed runs."""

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
