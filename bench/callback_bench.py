#!/usr/bin/python3
"""The cost of a run's callback, sim.run(n, every=k, callback=f) (run with scripts/python.sh
or PYTHONPATH set):

  - sim.run(n) against the same run with a callback that does nothing, every 1, 10, 100 and
    1000 generations: the cost of one call is the difference divided by the calls;
  - the same with a callback that writes a weight (an edit: the draft taken, checked and
    stored) and one that lesions six cells' outgoing synapses;
  - for comparison, a Python loop of sim.run(1).

Best of --repeat runs each, taken in turns, with and without a screen. Usage:
  scripts/python.sh bench/callback_bench.py [--generations 200000] [--repeat 5]
"""

import argparse
import os
import time

import frognet
from machine_name import processor

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STRUC = os.path.join(top, "data", "struc01.zub")
PARAM = os.path.join(top, "data", "param01.zub")


def nothing(sim):
    pass


def one_weight(sim):
    with sim.edit() as net:
        net.SynWei[36, 0] = net.SynWei[36, 0]


def lesion(sim):
    sim.lesion(range(60, 66))


def timed(screen, n, every=None, callback=None, loop=False):
    sim = frognet.Simulation(struc=STRUC, param=PARAM, screen=screen)
    t = time.perf_counter()
    if loop:
        for _ in range(n):
            sim.run(1)
    elif callback is None:
        sim.run(n)
    else:
        sim.run(n, every=every, callback=callback)
    return time.perf_counter() - t


def instruction_set():
    """As frognet-batch's summary names it (the module is built the same way)."""
    import json
    import subprocess
    import tempfile
    batch = os.path.join(top, "build", "frognet-batch")
    with tempfile.TemporaryDirectory() as d:
        summary = os.path.join(d, "s.json")
        r = subprocess.run([batch, "--struc", STRUC, "--param", PARAM, "--generations", "1",
                            "--summary", summary], capture_output=True)
        if r.returncode != 0:
            return "unknown"
        with open(summary) as f:
            return json.load(f)["instruction_set"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--generations", type=int, default=200000)
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    n = args.generations
    print(f"{processor()}; the cell update's instruction set: {instruction_set()}")
    cases = [("run(n)", {})]
    for k in (1, 10, 100, 1000):
        cases.append((f"nothing every {k}", {"every": k, "callback": nothing}))
    for k in (1, 100):
        cases.append((f"one weight every {k}", {"every": k, "callback": one_weight}))
        cases.append((f"lesion every {k}", {"every": k, "callback": lesion}))
    cases.append(("run(1) loop", {"loop": True}))
    for screen in (False, True):
        best = {name: 1e9 for name, _ in cases}
        for _ in range(args.repeat):
            for name, kw in cases:
                best[name] = min(best[name], timed(screen, n, **kw))
        base = best["run(n)"]
        print(f"screen={screen}: run(n) {1e6 * base / n:.3f} us a generation")
        for name, kw in cases[1:]:
            calls = n // kw["every"] if "every" in kw else n
            per_call = (best[name] - base) / calls
            print(f"  {name:>20}: {1e6 * best[name] / n:.3f} us a generation, "
                  f"{1e6 * per_call:.3f} us a call")


if __name__ == "__main__":
    main()
