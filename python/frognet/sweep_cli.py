"""frognet-sweep: runs a sweep file on Dask and writes one results row per run."""

import argparse
import os
import sys

USAGE = """\
frognet-sweep SWEEP.toml -o RESULTS.csv [--workers N | --scheduler tcp://HOST:PORT]
                     [--retry-failed]

Runs every run of the sweep file on a Dask cluster: by default a local one with one worker
process per core, or the existing cluster whose scheduler is given. Each row is written to
RESULTS.csv as its run ends; running the same command again does only the runs not yet in
the file (with --retry-failed also those that failed); the last line is the table's
digest, the same for the same results. Exit codes: 0 every run done, 1 runs
failed or the cluster could not be used, 2 a bad sweep file, results file or argument,
130 interrupted."""


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        self.exit(2, f"frognet-sweep: {message} (see --help)\n")


def main(argv=None):
    from . import sweep_file
    from .sweep import SweepError, run
    from .sweep_file import SweepFileError
    from .sweep_results import TableWriteError
    p = _Parser(prog="frognet-sweep", usage=USAGE, add_help=True)
    p.add_argument("sweep_file", metavar="SWEEP.toml",
                   help="the sweep file: input files, generations, seeds, parameters")
    p.add_argument("-o", "--output", required=True, metavar="RESULTS.csv",
                   help="the results table, one row per run (the runs already in it are "
                        "not done again)")
    where = p.add_mutually_exclusive_group()
    where.add_argument("--workers", type=int, metavar="N",
                       help="worker processes of the local cluster (default: one per core "
                            "this process may run on)")
    where.add_argument("--scheduler", metavar="tcp://HOST:PORT",
                       help="use the Dask cluster of this scheduler instead of a local one")
    p.add_argument("--retry-failed", action="store_true",
                   help="do the runs that failed before again (their rows are replaced)")
    p.add_argument("--version", action="version", version=f"frognet-sweep {_version()}")
    a = p.parse_args(argv)
    if a.workers is not None and a.workers < 1:
        p.error("--workers takes a number of at least 1")
    _quiet_cluster_logs()
    try:
        spec = sweep_file.load(a.sweep_file)
        summary = run(spec, a.output, scheduler=a.scheduler, workers=a.workers,
                      stream=sys.stderr, retry_failed=a.retry_failed)
    except SweepFileError as e:
        print(f"frognet-sweep: {e}", file=sys.stderr)
        return 2
    except (SweepError, TableWriteError) as e:
        print(f"frognet-sweep: {e}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print(f"frognet-sweep: interrupted; the runs that ended are in {a.output}; "
              "the same command goes on from there", file=sys.stderr)
        return 130
    print(_summary(spec, summary, a.output), file=sys.stderr)
    if summary.get("interrupted"):
        return 130
    from .sweep_results import digest
    print(f"frognet-sweep: results digest: {digest(a.output)}", file=sys.stderr)
    return 1 if summary["failed"] + summary["failed_before"] else 0


def _quiet_cluster_logs():
    """The cluster's own log lines (a lost scheduler: tracebacks of each attempt to reach
    it, of each closed connection) are not for the user: the command says what happened.
    Set once Dask has set up its loggers, which it does when it is first imported."""
    import logging
    import distributed  # noqa: F401  (sets its loggers' levels)
    names = [n for n in logging.root.manager.loggerDict
             if n.split(".")[0] in ("distributed", "tornado", "asyncio")]
    for name in set(names) | {"distributed", "tornado", "asyncio"}:
        logging.getLogger(name).setLevel(logging.CRITICAL + 1)


def _version():
    from . import __version__
    return __version__


def _summary(spec, s, path):
    total, now, before = s["runs"], s["done"], s["before"]
    failed = s["failed"] + s["failed_before"]
    parts = []
    if s.get("interrupted"):
        parts.append(f"interrupted: {before + now} of {total} runs in {path}; the same "
                     "command goes on from there")
    elif now == 0:
        parts.append(f"all {total} runs were already in {path}")
    else:
        secs = s.get("seconds", 0)
        rate = f", {now / secs:.1f} runs/s" if secs > 0 else ""
        line = f"{total} runs in {path}: {now} done now in {secs:.1f} s{rate}"
        if before:
            line += f", {before} from before"
        if s.get("retried"):
            line += f" ({s['retried']} that had failed done again)"
        parts.append(line)
    parts.append(f"{failed} failed" + ("" if not failed else
                                       " (status \"failed\", the error in column \"error\")"))
    if spec.outputs:
        from .sweep import output_folder
        parts.append(f"files of each run in {os.path.relpath(output_folder(spec, path))}/")
    return "frognet-sweep: " + "; ".join(parts)


if __name__ == "__main__":
    sys.exit(main())
