"""Sweeps: many runs of the network on a Dask cluster, one results row per run.

    import frognet
    df = frognet.sweep("examples/tuning.toml")                 # all cores of this machine
    df = frognet.sweep("tuning.toml", client=Client("tcp://head:8786"), results="r.csv")

Each run happens inside a worker through the module, from the input files' contents, which
are sent to every worker once per sweep. Rows are written to the results file as runs end;
running the same sweep into the same file again does only the runs not yet in it.
"""

import contextlib
import errno
import itertools
import os
import secrets
import signal
import sys
import threading
import time

from . import sweep_file, sweep_results
from .sweep_file import OUTPUT_FILES, START_UP, SweepFileError
from .sweep_run import VersionMismatch, build_identity, execute, set_value


class SweepError(Exception):
    """The sweep cannot go on (scheduler out of reach, a worker refused); exit code 1."""


def client_version():
    from . import __version__
    return __version__


def check_values(sweep):
    """Tries every swept value on a Simulation of the first input files, so that a value the
    parameter set refuses (the editors' rules) stops the sweep before any run."""
    import warnings
    from . import Simulation
    if not sweep.settings:
        return
    with open(sweep.strucs[0], "rb") as f, open(sweep.params[0], "rb") as g, \
            warnings.catch_warnings():
        warnings.simplefilter("ignore")
        sim = Simulation.from_texts(f.read(), g.read())

    def try_value(setting, value):
        try:
            set_value(sim.params, setting.name, setting.index, value)
        except (ValueError, TypeError, KeyError, IndexError) as e:
            why = str(e).strip("'\"")
            for prefix in (f"{setting.key}: ", f"{setting.key} = {value}: "):
                why = why[len(prefix):] if why.startswith(prefix) else why
            return f"{value!r} is refused: {why}"
        return None
    sweep_file.check_values(sweep, try_value)


def job_for(sweep, run, version, build):
    return {
        "run": run.number,
        "seed": None if run.seed == START_UP else run.seed,
        "generations": sweep.generations,
        "checkpoints": sweep.checkpoints,
        "settings": [(s.name, s.index, v) for s, v in run.settings(sweep)],
        "outputs": list(sweep.outputs),
        "weights": dict(sweep.weights),  # the weights output's every and of
        "struc_name": os.path.basename(run.struc),
        "param_name": os.path.basename(run.param),
        "version": version,
        "build": build,
        "repetition": run.repetition,
        "values": list(run.values),
        # the functions of one's own, pickled once for the sweep
        "protocol": sweep.user.payload if sweep.user else None,
        "reserved": sweep_results.reserved(sweep),
    }


class Progress:
    """One line on a terminal: runs done of all, runs per second, time left."""

    def __init__(self, total, before, stream):
        self.total, self.before, self.stream = total, before, stream
        self.done = 0
        self.failed = 0
        self.start = time.monotonic()
        self.live = stream is not None and hasattr(stream, "isatty") and stream.isatty()
        self._shown = 0.0
        self._tenth = before * 10 // total if total else 0

    def restart(self):
        self.start = time.monotonic()

    def elapsed(self):
        return time.monotonic() - self.start

    def rate(self):
        elapsed = self.elapsed()
        return self.done / elapsed if elapsed > 0 else 0.0

    def note(self, text):
        if self.stream is None:
            return
        if self.live:
            self.stream.write("\r\033[K")
        self.stream.write(text + "\n")
        self._show(force=True)

    def step(self, ok):
        self.done += 1
        self.failed += 0 if ok else 1
        self._show()

    def _show(self, force=False):
        if not self.live:
            self._log()
            return
        now = time.monotonic()
        if not force and now - self._shown < 0.2 and self.before + self.done < self.total:
            return
        self._shown = now
        finished = self.before + self.done
        frac = finished / self.total if self.total else 1.0
        bar = "#" * int(frac * 30)
        rate = self.rate()
        left = (self.total - finished) / rate if rate > 0 else None
        text = f"\r\033[K[{bar:<30}] {finished}/{self.total} runs"
        if self.done:
            text += f", {rate:.1f} runs/s"
        if left is not None and finished < self.total:
            text += f", {_duration(left)} left"
        if self.failed:
            text += f", {self.failed} failed"
        self.stream.write(text)
        self.stream.flush()

    def _log(self):
        """Off a terminal (a log file): a line at every tenth of the sweep."""
        finished = self.before + self.done
        tenth = finished * 10 // self.total if self.total else 10
        if self.stream is None or tenth == self._tenth or finished == self.total:
            return
        self._tenth = tenth
        rate = self.rate()
        left = (self.total - finished) / rate if rate > 0 else 0
        self.stream.write(f"frognet-sweep: {finished}/{self.total} runs, {rate:.1f} runs/s, "
                          f"{_duration(left)} left\n")
        self.stream.flush()

    def end(self):
        if self.live:
            self.stream.write("\r\033[K")
            self.stream.flush()


def _duration(seconds):
    seconds = int(round(seconds))
    if seconds < 60:
        return f"{seconds} s"
    if seconds < 3600:
        return f"{seconds // 60} min {seconds % 60:02d} s"
    return f"{seconds // 3600} h {seconds // 60 % 60:02d} min"


def _write_atomic(path, data):
    fd, tmp = sweep_results.create_beside(path)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.remove(tmp)
        raise


def output_folder(sweep, results_path):
    if sweep.output_folder:
        base = os.path.dirname(os.path.abspath(results_path)) if results_path else os.getcwd()
        return os.path.join(base, sweep.output_folder)
    if results_path:
        stem = os.path.splitext(os.path.abspath(results_path))[0]
        return stem + "-runs"
    return os.path.join(os.getcwd(), "sweep-runs")


def check_output_folder(sweep, results_path):
    """Refuses, before any run, a folder for the runs' files that cannot be one: a file in
    the way of it or of a folder above it, or a folder that cannot be written."""
    if not sweep.outputs:
        return
    key = ("outputs", "folder") if sweep.output_folder else ("outputs",)
    existing = output_folder(sweep, results_path)
    while not os.path.exists(existing):
        existing = os.path.dirname(existing)
    if not os.path.isdir(existing):
        sweep.reader.fail(key, f"\"{existing}\" is no folder: the runs' files cannot go there")
    if not os.access(existing, os.W_OK | os.X_OK):
        sweep.reader.fail(key, f"cannot write the runs' files in \"{existing}\": "
                               f"{os.strerror(errno.EACCES)}")


def local_cores():
    """The cores this process may run on: all of the machine's, or those taskset or a
    cpuset leaves it. A local cluster's workers all run on these."""
    try:
        return len(os.sched_getaffinity(0)) or 1
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def connect(scheduler=None, workers=None, timeout=5):
    """A Dask client: to the scheduler at `scheduler`, or on a local cluster of `workers`
    processes (default: one per core this process may run on) with one thread each."""
    import logging
    from distributed import Client, LocalCluster
    if scheduler:
        try:
            return Client(scheduler, timeout=timeout), None
        except (OSError, TimeoutError, ValueError) as e:
            raise SweepError(f"cannot reach the Dask scheduler at {scheduler}: {e}") from None
    n = workers or local_cores()
    # The workers are this process's children, in the terminal's process group: Ctrl-C
    # would reach each of them, and each would print its traceback around the one line
    # that matters. They start with the interrupt ignored (an interpreter started so keeps
    # it ignored); the client alone takes Ctrl-C, and stops them.
    with _workers_ignore_interrupt():
        # the scheduler's web server (always started) on a free port of this machine only
        cluster = LocalCluster(n_workers=n, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address="127.0.0.1:0",
                               scheduler_kwargs={"dashboard": False}, silence_logs=logging.ERROR)
    return Client(cluster), cluster


@contextlib.contextmanager
def _workers_ignore_interrupt():
    """SIGINT ignored while the local cluster starts its worker processes, which keep that
    disposition across their exec (a handler of Python's would not survive it). The client
    takes Ctrl-C again once they run."""
    if threading.current_thread() is not threading.main_thread():
        yield  # only the main thread may change signal handlers (and receives them)
        return
    before = signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, before)


def check_workers(client, version, build, wait=60):
    """Refuses the sweep when a worker's frognet is not the client's: another version,
    another build of the same version (see sweep_probe.build_identity), or none."""
    try:
        client.wait_for_workers(1, timeout=wait)
    except (TimeoutError, OSError):
        raise SweepError(f"no Dask worker joined the scheduler within {wait} s") from None
    import cloudpickle
    from . import sweep_probe
    cloudpickle.register_pickle_by_value(sweep_probe)
    answers = client.run(sweep_probe.worker_build, on_error="return")
    wrong = []
    for address, answer in sorted(answers.items()):
        if isinstance(answer, BaseException):
            wrong.append(f"{address} cannot load frognet ({type(answer).__name__}: {answer})")
            continue
        v, b = answer
        if v != version:
            wrong.append(f"{address} runs frognet {v}")
        elif b != build:
            wrong.append(f"{address} runs another build of frognet {v} ({b}; this "
                         f"client's is {build})")
    if wrong:
        raise SweepError(f"workers refused, this client runs frognet {version}: "
                         + "; ".join(wrong))
    return len(answers)


def run(sweep, results_path=None, client=None, scheduler=None, workers=None,
        stream=sys.stderr, run_function=execute, retry_failed=False, store=False):
    """Does the runs of `sweep` not yet in the results file (with `retry_failed`, also those
    that failed before). Returns a summary dict.

    The results file is checked (and refused) before any worker starts; `stream` receives
    the progress line and notes (None: quiet). With `store` (a sweep given as a dict) its
    TOML text goes beside the results file (stored_path) once the table is taken."""
    check_values(sweep)
    check_output_folder(sweep, results_path)
    results = sweep_results.ResultsFile(results_path, sweep, retry_failed) \
        if results_path else None
    with_files = []  # runs whose files were written, without a results file
    try:
        if store and results_path:
            store_sweep(sweep, results_path, stream)
        return _run(sweep, results, client, scheduler, workers, stream, run_function,
                    with_files)
    finally:
        if results:
            results.close()
        if sweep.outputs:
            write_index(sweep, results_path, with_files)


def stored_path(results_path):
    """Where a sweep given as a dict is stored beside its table: r.csv -> r.toml."""
    return os.path.splitext(os.fspath(results_path))[0] + ".toml"


def store_sweep(sweep, results_path, stream=None):
    """Writes the sweep's TOML text beside its table (stored_path), replacing one stored
    there before (it is the same sweep: the table took it); a file of another kind there,
    a sweep file of one's own, is left as it is."""
    path = stored_path(results_path)
    folder = os.path.dirname(os.path.abspath(path))
    try:
        text = sweep_file.toml_text(sweep, folder, os.path.basename(os.fspath(results_path)),
                                    os.path.basename(path))
    except TypeError as e:  # a value of the dict that TOML cannot hold
        if stream is not None:
            stream.write(f"frognet.sweep: the sweep is not stored in \"{path}\": {e}\n")
        return None
    if os.path.lexists(path):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                first = f.readline()
        except OSError:
            first = ""
        if not first.startswith(sweep_file.STORED_MARK):
            if stream is not None:
                stream.write(f"frognet.sweep: \"{path}\" is not a sweep stored by "
                             "frognet.sweep: left as it is, and this sweep not stored\n")
            return None
        if first and open(path, "rb").read() == text.encode("utf-8"):
            return path
    try:
        _write_atomic(path, text.encode("utf-8"))
    except OSError as e:  # the runs go on: their rows are what matters
        if stream is not None:
            stream.write(f"frognet.sweep: cannot store the sweep in \"{path}\": "
                         f"{e.strerror or e}\n")
        return None
    return path


INDEX_FILE = "index.csv"


def write_index(sweep, results_path, with_files=()):
    """The index of the runs' folders (index.csv in the folder of the runs' folders): run,
    folder, seed, repetition and the swept values, in run order, for every run whose files
    are there. With a results table, made from the table (so it holds the runs of earlier
    sweeps on it too); written anew at the end of each sweep, its temporary renamed over it."""
    folder = output_folder(sweep, results_path)
    if results_path:
        try:
            numbers = sweep_results.runs_with_files(results_path)
        except OSError:
            return
    else:
        numbers = sorted(with_files)
    if not numbers and not os.path.isdir(folder):
        return
    cols = ["run", "folder", "seed", "repetition"] + sweep.swept_columns
    lines = [sweep_results._line(cols)]
    for n in numbers:
        r = sweep.runs[n]
        values = dict(r.values)
        lines.append(sweep_results._line([n, f"run-{n:05d}", r.seed, r.repetition]
                                         + [values[c] for c in sweep.swept_columns]))
    try:
        os.makedirs(folder, exist_ok=True)
        _write_atomic(os.path.join(folder, INDEX_FILE), "".join(lines).encode("utf-8"))
    except OSError:
        pass  # the runs' files are there; the index is made again by the next sweep


def _run(sweep, results, client, scheduler, workers, stream, run_function, with_files):
    """The sweep's runs go out as tasks, a bounded number at a time, made as they are
    handed out; a row goes to the table as it comes and is kept only without a table (for
    the DataFrame of frognet.sweep), so the client's memory does not grow with the runs."""
    results_path = results.path if results else None
    done_before = results.done if results else set()
    before = len(done_before)
    summary = {"runs": len(sweep.runs), "before": before, "done": 0, "failed": 0,
               "failed_before": results.failed if results else 0,
               "retried": results.retried if results else 0, "rows": [],
               "measures": list(results.measures) if results else []}
    left = len(sweep.runs) - before
    if not left:
        return summary
    pending = (r for r in sweep.runs if r.number not in done_before)
    # one read of each input file (the sweep file's reader checked their size)
    inputs = {path: sweep_file.read_regular_file(path, sweep_file.MAX_INPUT_FILE_BYTES)
              for path in dict.fromkeys(sweep.strucs + sweep.params)}
    own_cluster = None
    if client is None:
        client, own_cluster = connect(scheduler, workers)
    progress = Progress(len(sweep.runs), before, stream)
    in_flight = {}  # future -> its runs
    try:
        version = client_version()
        build = build_identity()
        check_workers(client, version, build)
        if results:
            results.open()
        folder = output_folder(sweep, results_path) if sweep.outputs else None
        # Each file's contents travel once, to every worker, not once per run.
        shared = {p: client.scatter(data, broadcast=True, hash=False)
                  for p, data in inputs.items()}
        del inputs
        from distributed import as_completed
        # keys of this sweep and this call: a task of an earlier call is never taken for one
        tag = f"{sweep.identity()}-{secrets.token_hex(4)}"
        workers_now = _worker_count(client)
        tasks = _tasks(pending, task_sizes(sweep, left, workers_now))
        # tasks handed out at a time: enough that no worker waits for the next, few
        # enough that the runs out there (up to TASK_RUNS a task) take little memory
        window = max(16, 4 * workers_now)
        finished = as_completed(with_results=True, raise_errors=False)

        def hand_out(n):
            groups = list(itertools.islice(tasks, n))
            if not groups:
                return
            # one call for many tasks: Dask's cost per call is far above its cost per task
            futures = client.map(
                execute_many, [run_function] * len(groups),
                [_task_of(sweep, g, version, build) for g in groups],
                [shared[g[0].struc] for g in groups], [shared[g[0].param] for g in groups],
                key=[f"frognet-runs-{tag}-{g[0].number}" for g in groups],
                pure=False)
            for f, g in zip(futures, groups):
                in_flight[f] = g
                finished.add(f)

        hand_out(window)
        progress.restart()
        # results gathered as tasks end, in the background, not by a round trip each
        for future, answer in finished:
            group = in_flight.pop(future)
            if future.status == "cancelled" and _lost(client):
                raise _lost_scheduler(client, results_path)
            if future.status in ("error", "cancelled"):
                err = answer[1] if isinstance(answer, tuple) else answer
                if isinstance(err, VersionMismatch):
                    raise SweepError(f"a worker was refused: {err}")
                error = f"{type(err).__name__}: {err}".replace("\n", " ")
                answers = [({"run": r.number, "status": "failed", "error": error,
                             "frognet_version": version, "frognet_build": build}, {})
                           for r in group]
            else:
                answers = answer
            future.release()
            if len(in_flight) <= window // 2:
                hand_out(window - len(in_flight))
            for r, (row, files) in zip(group, answers):
                row.pop("traceback", None)
                measures = row.pop("_measures", ())
                for m in measures:
                    if m not in summary["measures"]:
                        summary["measures"].append(m)
                row.update(_described(sweep, r))
                if folder:
                    # what a killed sweep left of this run's files
                    sweep_results.remove_stray_temporaries(
                        os.path.join(folder, f"run-{r.number:05d}"))
                if files:
                    try:
                        row["outputs"] = _save_outputs(folder, r.number, files, results_path)
                        if not results:
                            with_files.append(r.number)
                    except OSError as e:  # this run's files are lost: it is done again
                        row.update(status="failed", error=f"cannot write the run's files: {e}")
                if results:
                    results.write(row, measures)
                else:
                    summary["rows"].append(row)
                summary["done"] += 1
                ok = row["status"] == "ok"
                if not ok:
                    summary["failed"] += 1
                    progress.note(f"run {r.number} failed: {row['error']}")
                progress.step(ok)
        summary["seconds"] = progress.elapsed()
    except KeyboardInterrupt:
        summary["interrupted"] = True
        _cancel(client, in_flight)
    except Exception as e:
        _cancel(client, in_flight)  # a client of the caller's goes on serving others
        if not isinstance(e, SweepError) and _lost(client):
            raise _lost_scheduler(client, results_path) from None
        raise
    finally:
        progress.end()
        if own_cluster is not None:
            client.close()
            own_cluster.close()
    summary.setdefault("seconds", progress.elapsed())
    return summary


def _lost(client):
    """Whether the client has lost its scheduler (it tries to reach it again for a few
    seconds, then closes)."""
    return client.status not in ("running", "newly-created")


def _lost_scheduler(client, results_path):
    where = getattr(client.scheduler, "address", None) or "its address"
    kept = (f"; the runs that ended are in {results_path}: the same command goes on from "
            "there") if results_path else ""
    return SweepError(f"lost the Dask scheduler at {where}: out of reach for {LOST_SECONDS} s"
                      + kept)


LOST_SECONDS = 5  # as long as connect() waits for a scheduler


def _cancel(client, in_flight):
    if in_flight and not _lost(client):
        try:
            client.cancel(list(in_flight))
        except Exception:  # the scheduler went meanwhile: nothing left to cancel
            pass


# A task carries a few runs when runs are short, so that the scheduler's round trip (a few
# milliseconds) stays small beside the work; rows still come back run by run. The tasks
# shrink towards the end of the sweep (guided self-scheduling), so that the last ones are
# single runs and no worker stands idle while another finishes a long task.
SECONDS_PER_GENERATION = 5e-6  # the sample network with drawing, one core (rounded up)
TASK_SECONDS = 0.25
# A task's rows come back together (about 1.5 KB each): at most this many, so that the
# client's memory stays small however short the runs are.
TASK_RUNS = 500


def task_sizes(sweep, runs, workers):
    """How many runs each task carries, in the order the tasks are handed out."""
    estimate = sweep.generations * SECONDS_PER_GENERATION
    most = max(1, min(TASK_RUNS, int(TASK_SECONDS / estimate))) if estimate > 0 else runs
    sizes = []
    left = runs
    while left > 0:
        size = max(1, min(most, -(-left // (2 * max(1, workers)))))
        sizes.append(size)
        left -= size
    return sizes


def _tasks(runs, sizes):
    """Runs (any iterable, in run order) in tasks of the given sizes, each task of one
    structure and one parameter file, made as they are asked for."""
    sizes = iter(sizes)
    group, size = [], 0
    for r in runs:
        if group and (len(group) >= size or (r.struc, r.param) != (group[0].struc,
                                                                     group[0].param)):
            yield group
            group = []
        if not group:
            size = next(sizes, 1)
        group.append(r)
    if group:
        yield group


def _worker_count(client):
    return max(1, len(client.scheduler_info().get("workers", {})))


def _task_of(sweep, runs, version, build):
    """What a task carries: the job fields its runs share (a task's runs have one structure
    and one parameter file), once, and each run's number, seed and settings."""
    common = job_for(sweep, runs[0], version, build)
    for k in ("run", "seed", "settings", "repetition", "values"):
        del common[k]
    return common, [(r.number, None if r.seed == START_UP else r.seed,
                     [(s.name, s.index, v) for s, v in r.settings(sweep)], r.repetition,
                     list(r.values)) for r in runs]


def execute_many(run_function, task, struc_text, param_text):
    """Does the runs of a task (see _task_of), each as the job job_for makes of it."""
    common, runs = task
    answers = []
    for number, seed, settings, repetition, values in runs:
        job = dict(common, run=number, seed=seed, settings=settings, repetition=repetition,
                   values=values)
        try:
            answers.append(run_function(job, struc_text, param_text))
        except VersionMismatch:
            raise
        except Exception as e:  # one run's fault stays that run's
            answers.append(({"run": job["run"], "status": "failed",
                             "error": f"{type(e).__name__}: {e}".replace("\n", " "),
                             "frognet_version": job["version"],
                             "frognet_build": job["build"]}, {}))
    return answers


def _described(sweep, r):
    d = dict(r.values)
    d.update(seed=r.seed, repetition=r.repetition, struc_sha256=sweep.file_hashes[r.struc],
             param_sha256=sweep.file_hashes[r.param])
    return d


def _save_outputs(folder, number, files, results_path):
    run_dir = os.path.join(folder, f"run-{number:05d}")
    os.makedirs(run_dir, exist_ok=True)
    for name, data in files.items():
        _write_atomic(os.path.join(run_dir, name), data)
    if results_path:
        return os.path.relpath(run_dir, os.path.dirname(os.path.abspath(results_path)))
    return run_dir


def sweep(spec_or_path, client=None, results=None, workers=None, progress=True,
          retry_failed=False, setup=None, measure=None, at=None, protocol=None):
    """Runs a sweep and returns its table as a pandas DataFrame, one row per run.

    `spec_or_path` is a sweep file's path, or its contents as a dict (the same keys; paths
    relative to the working directory). `client` is an existing Dask Client (default: a
    local cluster on every core, or `workers` processes). With `results` the rows also go
    to that CSV file, and a sweep cut short goes on from where it stopped (with
    `retry_failed`, the runs that failed are done again); a dict is stored beside it as a
    sweep file (r.csv -> r.toml) that frognet-sweep runs as the same sweep.

    `setup(sim)` or `setup(sim, run)` is called on each run's Simulation after the swept
    values are set, before the first generation (inside ``sim.edit()``); `measure(sim)`
    returns a dict of name -> number, columns NAME at the end and NAME@G at each checkpoint
    of `at` (a list of generations); `protocol` {G: f} calls ``f(sim)`` after generation
    G (after the checkpoint's figures at a G that is a checkpoint too). The functions go to
    the workers pickled: see docs/sweeps.md for what they may refer to. With `progress`,
    the table's digest (sweep_results.digest) is the last line on standard error."""
    import pandas as pd
    given = isinstance(spec_or_path, dict)
    if given:
        spec = sweep_file.load(doc=spec_or_path)
    else:
        spec = sweep_file.load(os.fspath(spec_or_path))
    sweep_file.attach(spec, setup=setup, measure=measure, at=at, protocol=protocol)
    stream = sys.stderr if progress else None
    summary = run(spec, results, client=client, workers=workers, stream=stream,
                  retry_failed=retry_failed, store=given)
    if summary.get("interrupted"):
        raise KeyboardInterrupt
    if results:
        df = sweep_results.read(results)
    else:
        cols = sweep_results.columns(spec, summary["measures"])
        df = pd.DataFrame([{c: row.get(c) for c in cols} for row in summary["rows"]],
                          columns=cols)
        df = df.sort_values("run").reset_index(drop=True)
    if stream is not None:
        stream.write(f"results digest: {sweep_results.digest(df)}\n")
        stream.flush()
    return df
