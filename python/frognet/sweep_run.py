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
        exports = [k for k in ("spikes", "eeg", "agent") if k in job["outputs"]]
        rec = sim.record(spikes="spikes" in exports, eeg="eeg" in exports,
                         agent="agent" in exports) if exports else None
        if "weights" in job["outputs"]:  # the synapses as the run starts
            exports, rec = _with_weights(sim, exports, rec, job.get("weights") or {})
        done = 0
        for gen in job["checkpoints"]:
            sim.run(gen - done)
            done = gen
            for m, v in _figures(sim.summary()).items():
                if m != "generations":
                    row[f"{m}@{gen}"] = v
        sim.run(job["generations"] - done)
        row.update(_figures(sim.summary()))
        if job["outputs"]:
            files = _outputs(sim, rec, job["outputs"], exports)
        row["status"] = "ok"
        row["error"] = ""
    except Exception as e:  # the run's own fault: recorded, and the sweep goes on
        row["status"] = "failed"
        row["error"] = f"{type(e).__name__}: {e}".replace("\n", " ")
        row["traceback"] = traceback.format_exc()
    row["wall_time_s"] = time.perf_counter() - start
    return row, files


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
