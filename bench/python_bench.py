#!/usr/bin/python3
"""The Python module against frognet-batch (run with scripts/python.sh or PYTHONPATH set):

  - sim.run(100000) from Python and frognet-batch --generations 100000, same files;
  - the same run with a recorder of spikes and EEG counts;
  - the same run with a recorder of the 60 growing synapses' weights (480 bytes a generation);
  - a recorder's memory after 10^6 generations (spikes, EEG, agent).

Best of --repeat runs each, taken in turns. Usage:
  scripts/python.sh bench/python_bench.py [--batch build/frognet-batch] [--repeat 7]
"""

import argparse
import os
import resource
import subprocess
import time

import frognet

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STRUC = os.path.join(top, "data", "struc01.zub")
PARAM = os.path.join(top, "data", "param01.zub")


def time_batch(batch, n):
    t = time.perf_counter()
    subprocess.run([batch, "--struc", STRUC, "--param", PARAM, "--generations", str(n)],
                   check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - t


def time_python(n, record=False, weights=False):
    t = time.perf_counter()
    sim = frognet.Simulation(struc=STRUC, param=PARAM)
    rec = None  # held: a recorder nobody holds stops recording
    if record:
        rec = sim.record(spikes=True, eeg=True, agent=False)
    if weights:
        rec = sim.record(spikes=False, eeg=False, agent=False,
                         variables={"SynWei": sim.growing_synapses()})
    sim.run(n)
    elapsed = time.perf_counter() - t
    del rec
    return elapsed


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--batch", default=os.path.join(top, "build", "frognet-batch"))
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--generations", type=int, default=100000)
    ap.add_argument("--no-memory", action="store_true", help="leave out the 10^6-generation runs")
    args = ap.parse_args()
    n = args.generations
    best = {"batch": 1e9, "python": 1e9, "python+recorder": 1e9, "python+60 weights": 1e9}
    for _ in range(args.repeat):
        best["batch"] = min(best["batch"], time_batch(args.batch, n))
        best["python"] = min(best["python"], time_python(n))
        best["python+recorder"] = min(best["python+recorder"], time_python(n, record=True))
        best["python+60 weights"] = min(best["python+60 weights"], time_python(n, weights=True))
    for k, v in best.items():
        print(f"{k:>17}: {v:.3f} s for {n} generations ({n / v / 1000:.0f} k generations/s)")
    print(f"python / batch: {best['python'] / best['batch']:.3f}; "
          f"recorder overhead: {100 * (best['python+recorder'] / best['python'] - 1):.1f} %; "
          f"60 weights: {100 * (best['python+60 weights'] / best['python'] - 1):.1f} %")
    if args.no_memory:
        return

    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    sim = frognet.Simulation(struc=STRUC, param=PARAM)
    rec = sim.record(spikes=True, eeg=True, agent=True)
    sim.run(1_000_000)
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"recorder after 10^6 generations: {rec._rec.spike_count} spikes, "
          f"{rec.nbytes / 1e6:.1f} MB of buffers (spikes, EEG, agent); "
          f"peak resident size grew by {(after - before) / 1e3:.1f} MB")
    sim2 = frognet.Simulation(struc=STRUC, param=PARAM)
    rec2 = sim2.record(spikes=True, eeg=False, agent=False)
    sim2.run(1_000_000)
    print(f"spikes only after 10^6 generations: {rec2.nbytes / 1e6:.1f} MB")


if __name__ == "__main__":
    main()
