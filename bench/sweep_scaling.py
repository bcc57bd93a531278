#!/usr/bin/python3
"""Runs per second of a sweep of 200 runs (the sample files, 5000 generations each, seeds 0 to
199) through frognet-sweep with 1, 2, 4, 8 and all cores, and the same runs as serial
frognet-batch processes; prints a Markdown table.

    bench/sweep_scaling.py --build build [--repeat 3] [--runs 200] [--workers 1,2,4,8,15]

Each figure is the best of --repeat runs. "runs" is the time from the first run handed out to
the last row written, as the sweep itself measures it (taken in full from its summary: the
line frognet-sweep prints rounds it to a tenth of a second); "command" the whole command
with the start and end of the local cluster. The scheduler's overhead per run is what the workers' time holds beyond the runs
themselves: (runs time x workers - the runs' own wall time) / runs, beside one run's time.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def sweep_file(folder, runs, generations):
    path = os.path.join(folder, "bench.toml")
    with open(path, "w") as f:
        f.write(f'struc = "{TOP}/data/struc01.zub"\nparam = "{TOP}/data/param01.zub"\n'
                f"generations = {generations}\nseeds = {{ from = 0, to = {runs - 1} }}\n")
    return path


# What frognet-sweep does (sweep_cli.main), with the summary's figures printed whole.
SWEEP = """
import importlib, json, sys
sweep = importlib.import_module("frognet.sweep")  # the package's name sweep is a function
sweep_file = importlib.import_module("frognet.sweep_file")
toml, out, workers = sys.argv[1], sys.argv[2], int(sys.argv[3])
summary = sweep.run(sweep_file.load(toml), out, workers=workers, stream=None)
assert summary["done"] and not summary["failed"], summary
print(json.dumps({"seconds": summary["seconds"], "done": summary["done"]}))
"""


def one_sweep(build, toml, workers, folder):
    out = os.path.join(folder, f"r{workers}.csv")
    if os.path.exists(out):
        os.remove(out)
    env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))
    start = time.perf_counter()
    p = subprocess.run(["/usr/bin/python3", "-c", SWEEP, toml, out, str(workers)],
                       capture_output=True, text=True, env=env)
    command = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit(f"the sweep failed: {p.stderr}")
    phase = json.loads(p.stdout.splitlines()[-1])["seconds"]
    sys.path.insert(0, os.path.join(build, "python"))
    from frognet import sweep_results
    df = sweep_results.read(out)
    return command, phase, float(df["wall_time_s"].sum()), float(df["wall_time_s"].mean())


def serial_batch(build, runs, generations):
    start = time.perf_counter()
    for seed in range(runs):
        subprocess.run([os.path.join(build, "frognet-batch"), "--struc",
                        f"{TOP}/data/struc01.zub", "--param", f"{TOP}/data/param01.zub",
                        "--generations", str(generations), "--seed", str(seed)],
                       check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    a.add_argument("--build", default=os.path.join(TOP, "build"))
    a.add_argument("--repeat", type=int, default=3)
    a.add_argument("--runs", type=int, default=200)
    a.add_argument("--generations", type=int, default=5000)
    a.add_argument("--workers", default=f"1,2,4,8,{os.cpu_count()}")
    o = a.parse_args()
    build = os.path.abspath(o.build)
    counts = [int(n) for n in o.workers.split(",")]
    with tempfile.TemporaryDirectory() as folder:
        toml = sweep_file(folder, o.runs, o.generations)
        serial = min(serial_batch(build, o.runs, o.generations) for _ in range(o.repeat))
        rows = []
        for n in counts:
            best = min((one_sweep(build, toml, n, folder) for _ in range(o.repeat)),
                       key=lambda r: r[1])
            rows.append((n, *best))
    print(f"{o.runs} runs of {o.generations} generations; best of {o.repeat}; "
          f"{os.cpu_count()} cores\n")
    print("| | runs/s (runs) | runs/s (command) | speed-up over 1 worker | "
          "overhead per run | of a run's time |")
    print("|---|---|---|---|---|---|")
    print(f"| serial frognet-batch | {o.runs / serial:.1f} | | | | |")
    base = rows[0][2] if rows and rows[0][0] == 1 else None
    for n, command, phase, busy, mean in rows:
        overhead = (phase * n - busy) / o.runs
        speed = f"{base / phase:.2f} x" if base else ""
        print(f"| frognet-sweep --workers {n} | {o.runs / phase:.1f} | {o.runs / command:.1f} "
              f"| {speed} | {overhead * 1000:.1f} ms | {100 * overhead / mean:.1f} % |")


if __name__ == "__main__":
    main()
