"""One run of a sweep, as a worker does it: from the input files' contents to a row.

Nothing here touches the client's files: the inputs arrive as bytes and the outputs go back
as bytes, so a worker on another machine needs only frognet itself.
"""

import functools
import os
import tempfile
import time
import traceback

from .sweep_results import METRICS


def set_value(params, name, index, value):
    """params["CAT"][2][5] = value, for name "CAT" and index (2, 5)."""
    if not index:
        params[name] = value
        return
    table = params[name]
    for i in index[:-1]:
        table = table[i]
    table[index[-1]] = value


class VersionMismatch(Exception):
    """This worker's frognet is not the client's; its results would not be comparable."""


@functools.lru_cache(maxsize=None)
def build_identity():
    """This process's frognet build (see sweep_probe.build_identity), worked out once."""
    from .sweep_probe import build_identity as identity
    return identity()


def _figures(summary):
    return {m: summary[m] for m in METRICS}


def execute(job, struc_text, param_text):
    """Runs one job (a dict made by sweep.job_for) and returns its row and output files.

    A fault in the run itself is returned as a failed row, so that the sweep goes on; only a
    version mismatch is raised, as it concerns the worker and not the run."""
    import frognet
    if frognet.__version__ != job["version"]:
        raise VersionMismatch(f"this worker runs frognet {frognet.__version__}, the client "
                              f"{job['version']}")
    build = build_identity()
    if build != job["build"]:
        raise VersionMismatch(f"this worker runs another build of frognet "
                              f"{frognet.__version__} ({build}; the client's is {job['build']})")
    row = {"run": job["run"], "frognet_version": frognet.__version__, "frognet_build": build}
    files = {}
    start = time.perf_counter()
    try:
        sim = frognet.Simulation.from_texts(struc_text, param_text, seed=job["seed"],
                                            struc_name=job["struc_name"],
                                            param_name=job["param_name"],
                                            # drawn only when the screen is an output
                                            screen="screenshot" in job["outputs"])
        row["messages"] = len(sim.messages)
        for name, index, value in job["settings"]:
            set_value(sim.params, name, index, value)
        user = _Protocol(job)
        user.set_up(sim)
        exports = [k for k in ("spikes", "eeg", "agent") if k in job["outputs"]]
        rec = sim.record(spikes="spikes" in exports, eeg="eeg" in exports,
                         agent="agent" in exports) if exports else None
        if "weights" in job["outputs"]:  # the synapses as the run starts
            exports, rec = _with_weights(sim, exports, rec, job.get("weights") or {})
        done = 0
        checkpoints = set(job["checkpoints"])
        for gen in sorted(checkpoints | set(user.protocol)):
            sim.run(gen - done)
            done = gen
            if gen in checkpoints:
                for m, v in _figures(sim.summary()).items():
                    if m != "generations":
                        row[f"{m}@{gen}"] = v
                user.take(sim, row, gen)
            user.change(sim, gen)  # after the checkpoint's figures
        sim.run(job["generations"] - done)
        row.update(_figures(sim.summary()))
        user.take(sim, row, None)
        if user.names:
            row["_measures"] = user.names
        if job["outputs"]:
            files = _outputs(sim, rec, job["outputs"], exports)
        row["status"] = "ok"
        row["error"] = ""
    except Exception as e:  # the run's own fault: recorded, and the sweep goes on
        row["status"] = "failed"
        error = str(e) if isinstance(e, UserFault) else f"{type(e).__name__}: {e}"
        row["error"] = error.replace("\n", " ")
        row["traceback"] = traceback.format_exc()
    row["wall_time_s"] = time.perf_counter() - start
    return row, files


class UserFault(Exception):
    """A function of one's own raised, or gave what a measure may not: the run fails with
    the message, saying which function and where."""


def _arguments(f):
    """How many positional arguments `f` takes, 1 or 2 (sim, and the run's dict)."""
    import inspect
    try:
        sig = inspect.signature(f)
    except (TypeError, ValueError):
        return 1
    n = 0
    for p in sig.parameters.values():
        if p.kind == p.VAR_POSITIONAL:
            return 2
        if p.kind in (p.POSITIONAL_ONLY, p.POSITIONAL_OR_KEYWORD):
            n += 1
    return 2 if n >= 2 else 1


class _Protocol:
    """The functions of one's own of a job (pickled by the client), as one run calls them:
    setup once before the first generation, the protocol's changes, the measure."""

    def __init__(self, job):
        payload = job.get("protocol")
        functions = {}
        if payload:
            import cloudpickle
            # each run unpickles its own copy: what one run's functions keep does not
            # reach another run done by the same worker
            functions = cloudpickle.loads(payload)
        self.setup = functions.get("setup")
        self.measure = functions.get("measure")
        self.protocol = functions.get("protocol") or {}
        self.reserved = set(job.get("reserved", ()))
        self.names = []
        self.run = {"run": job["run"], "seed": "start-up" if job["seed"] is None
                    else job["seed"], "repetition": job.get("repetition")}
        self.run.update(job.get("values", ()))

    def _call(self, f, sim, where, edit):
        try:
            args = (sim, dict(self.run)) if _arguments(f) == 2 else (sim,)
            if edit:
                with sim.edit():
                    return f(*args)
            return f(*args)
        except Exception as e:
            raise UserFault(f"{where}: {type(e).__name__}: {e}") from e

    def set_up(self, sim):
        if self.setup is not None:
            self._call(self.setup, sim, "setup", edit=True)

    def change(self, sim, gen):
        f = self.protocol.get(gen)
        if f is not None:
            self._call(f, sim, f"protocol at generation {gen}", edit=True)

    def take(self, sim, row, gen):
        """The measure's numbers into the row: NAME at the end (gen None), NAME@G at a
        checkpoint."""
        if self.measure is None:
            return
        where = "measure" + ("" if gen is None else f" at generation {gen}")
        got = self._call(self.measure, sim, where, edit=False)
        if not isinstance(got, dict):
            raise UserFault(f"{where}: gave {type(got).__name__} {_short(got)}, not a dict of "
                            "name -> number")
        for name, value in got.items():
            if not isinstance(name, str) or not name:
                raise UserFault(f"{where}: a name is a non-empty str, not {_short(name)}")
            if "@" in name or any(ch in name for ch in "\n\r"):
                raise UserFault(f"{where}: \"{name}\": a name holds no \"@\" (the "
                                "columns at the checkpoints are NAME@G) and no line break")
            if name in self.reserved:
                raise UserFault(f"{where}: \"{name}\" is already a column of the table: "
                                "name it otherwise")
            number = _number(value)
            if number is None:
                raise UserFault(f"{where}: \"{name}\" is {type(value).__name__} "
                                f"{_short(value)}, not a number (int, float, bool or a numpy "
                                "scalar)")
            if name not in self.names:
                self.names.append(name)
            row[name if gen is None else f"{name}@{gen}"] = number


def _short(v):
    text = repr(v)
    return text if len(text) <= 60 else text[:57] + "..."


def _number(v):
    """A measure's value as the table holds it: int or float (a bool as 0 or 1), or None
    for what is no number."""
    import numbers
    if isinstance(v, bool) or type(v).__name__ == "bool_":
        return int(v)
    if isinstance(v, numbers.Integral):
        return int(v)
    if isinstance(v, numbers.Real):
        return float(v)
    return None


def _outputs(sim, rec, outputs, exports):
    from .sweep_file import OUTPUT_FILES
    files = {}
    with tempfile.TemporaryDirectory(prefix="frognet-run-") as tmp:
        paths = {k: os.path.join(tmp, OUTPUT_FILES[k]) for k in outputs}
        if "state" in outputs:
            files[OUTPUT_FILES["state"]] = sim.to_json().encode()
        if "screenshot" in outputs:
            sim.screenshot(paths["screenshot"])
        if exports:
            rec.write_csv(**{("variables" if k == "weights" else k): paths[k] for k in exports})
        for k in outputs:
            if k != "state":
                with open(paths[k], "rb") as f:
                    files[OUTPUT_FILES[k]] = f.read()
    return files


def _with_weights(sim, exports, rec, weights):
    """The exports and their recorder with the weights output: the synapses chosen now,
    after the run's parameter values are set, those that can grow or every used one
    (weights_of), a row every weights_every generations."""
    if rec is not None:
        rec.stop()  # made anew with the weights, before any generation
    which = weights.get("weights_of", "growing")
    synapses = sim.used_synapses() if which == "all" else sim.growing_synapses()
    rec = sim.record(spikes="spikes" in exports, eeg="eeg" in exports,
                     agent="agent" in exports, variables={"SynWei": synapses},
                     every={"variables": weights.get("weights_every", 1)})
    return exports + ["weights"], rec
