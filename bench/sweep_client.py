#!/usr/bin/python3
"""What the sweep's client costs, beside the runs: the time and memory to read a sweep file of
9,994,240 runs and work out its identity, the client's memory per finished run, and the time of
a heat map of 2,000 x 2,000 swept values.

    PYTHONPATH=build/python bench/sweep_client.py [--runs 20000] [--workers 4]

The memory per run is the growth of the client's peak resident size from a sweep of N/4 runs
to one of N runs (runs of one generation, so that the client's work is all there is), divided
by the 0.75 N runs between; both sweeps hold more runs than the client hands out at a time.
"""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEAD = f'struc = "{TOP}/data/struc01.zub"\nparam = "{TOP}/data/param01.zub"\n'

CLIENT = """
import resource, sys
from frognet import sweep_file
from frognet.sweep import run
spec = sweep_file.load(text=sys.argv[1])
summary = run(spec, sys.argv[2], workers=int(sys.argv[3]), stream=None)
assert summary["failed"] == 0
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def peak_kib(runs, workers, folder):
    text = HEAD + f"generations = 1\nseeds = {{ from = 0, to = 99 }}\nrepetitions = {runs // 100}\n"
    table = os.path.join(folder, f"r{runs}.csv")
    out = subprocess.run([sys.executable, "-c", CLIENT, text, table, str(workers)],
                         capture_output=True, text=True, check=True)
    return int(out.stdout.split()[-1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=100000)
    ap.add_argument("--workers", type=int, default=4)
    o = ap.parse_args()
    from frognet import sweep_file
    start = time.perf_counter()
    big = sweep_file.load(text=HEAD + "generations = 100\nseeds = { from = 0, to = 32767 }\n"
                               "[parameters]\nATP = { from = 0.0, to = 0.304, count = 305 }\n")
    loaded = time.perf_counter() - start
    start = time.perf_counter()
    big.identity()
    identity = time.perf_counter() - start
    rss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"sweep file of {len(big.runs)} runs: read in {loaded:.3f} s, identity in "
          f"{identity:.1f} s, peak resident size {rss:.0f} MiB")

    with tempfile.TemporaryDirectory() as folder:
        small, large = peak_kib(o.runs // 4, o.workers, folder), peak_kib(o.runs, o.workers, folder)
    per_run = (large - small) * 1024 / (o.runs - o.runs // 4)
    print(f"client peak resident size: {small / 1024:.0f} MiB for {o.runs // 4} runs, "
          f"{large / 1024:.0f} MiB for {o.runs}: {per_run:.0f} bytes per finished run")

    import numpy as np
    import pandas as pd
    from frognet import plot_sweep
    n = 2000
    x, y = np.meshgrid(np.arange(n) * 0.001, np.arange(n))
    df = pd.DataFrame({"run": np.arange(n * n), "ATP": x.ravel(), "HL_AUX": y.ravel(),
                       "seed": 1, "status": "ok", "moves": (x + y).ravel()})
    start = time.perf_counter()
    fig = plot_sweep.figure(df, ["moves"], "ATP", "HL_AUX")
    made = time.perf_counter() - start
    start = time.perf_counter()
    fig.savefig(os.devnull, format="png", dpi=110)
    print(f"heat map of {n} x {n} values: made in {made:.2f} s, drawn in "
          f"{time.perf_counter() - start:.2f} s")


if __name__ == "__main__":
    main()
