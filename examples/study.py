#!/usr/bin/python3
"""Does the sample network learn to avoid walls, and how does that depend on the power of
pain and the motor threshold?

A sweep of the sample files over the pain power NT_PO[6] (6 values), the motor cells'
threshold NT_TH[4] (5 values) and the motor cells' learning ACTIVE[4][2] (off, on), 20 seeds
each: 1,200 runs of 20,000 generations, with the figures taken every 2,000 generations and,
as a measure of our own, the mean weight of the motor cells' sight synapses (the only ones
that can grow). Then the module's own figures of it:

  study-curves.png   learning curves: collisions in each window of 2,000 generations and the
                     sight weight against the generation, at the sample's motor threshold
  study-heatmap.png  collisions and grown synapses over the two parameters with learning on,
                     each square's standard error written in it
  study-path.png     the path of a run without and with learning (the sample's values,
                     seed 1), coloured by time

Usage (from the repository's top, with the module built):

  scripts/python.sh examples/study.py [-o FOLDER] [--results study.csv] [--workers N]
                                      [--seeds N] [--generations N]

The table goes to FOLDER/study.csv (or --results); a sweep cut short goes on from there
when run again (a table of another sweep, also one made before this file was edited, is
refused: name another one). --seeds and --generations make a smaller study of the same shape.
"""

import argparse
import os
import sys
import time

import frognet
import frognet.plot
import frognet.plot_sweep
from frognet.sweep import SweepError
from frognet.sweep_file import SweepFileError

PAIN_POWERS = [0.0, 0.2, 0.4, 0.6, 0.8, 1.0]         # NT_PO[6]; the sample has 0.6
MOTOR_THRESHOLDS = [1.4, 1.45, 1.5, 1.55, 1.6]       # NT_TH[4]; the sample has 1.5
SAMPLE = {"NT_PO[6]": 0.6, "NT_TH[4]": 1.5}
MOTOR_CELLS = slice(36, 54)                          # turn left, move forward, turn right
SIGHT = 2                                            # the synapse kind of the retina cells


def sight_weight(sim):
    """The mean weight of the motor cells' used sight synapses."""
    net = sim.net
    sight = (net.SynType[MOTOR_CELLS] == SIGHT) & net.used()[MOTOR_CELLS]
    return {"sight_weight": float(net.SynWei[MOTOR_CELLS][sight].mean())}


def spec(seeds, generations):
    samples = frognet.samples()
    return {"struc": samples["struc"], "param": samples["param"],
            "generations": generations, "seeds": [{"from": 1, "to": seeds}],
            "parameters": {"NT_PO[6]": PAIN_POWERS, "NT_TH[4]": MOTOR_THRESHOLDS,
                           "ACTIVE[4][2]": [0, 1]}}


def checkpoints(generations, every):
    return list(range(every, generations, every))


def add_windows(df, metric, name, at, generations):
    """`name@G`: the count of `metric` in the window of generations that ends at G (the
    checkpoint columns count from the start of the run)."""
    df = df.copy()
    before = 0
    for g in at + [generations]:
        column = metric if g == generations else f"{metric}@{g}"
        df[name if g == generations else f"{name}@{g}"] = df[column] - before
        before = df[column]
    return df


def curves_figure(df, every):
    from matplotlib.figure import Figure
    fig = Figure(figsize=(13, 8), layout="constrained")
    (a, b), (c, d) = fig.subplots(2, 2)
    sample = dict(SAMPLE)
    frognet.plot_sweep.learning_curves(df, "window_collisions", by="ACTIVE[4][2]",
                                       where=sample, ax=a)
    a.set_title("the sample's values (NT_PO[6] = 0.6, NT_TH[4] = 1.5): learning off (0) and on (1)",
                fontsize="medium")
    frognet.plot_sweep.learning_curves(df, "sight_weight", by="ACTIVE[4][2]", where=sample, ax=b)
    b.set_title("the same runs: mean weight of the motor cells' sight synapses",
                fontsize="medium")
    on = {"NT_TH[4]": SAMPLE["NT_TH[4]"], "ACTIVE[4][2]": 1}
    frognet.plot_sweep.learning_curves(df, "window_collisions", by="NT_PO[6]", where=on, ax=c)
    c.set_title("learning on, NT_TH[4] = 1.5: one line per pain power NT_PO[6]",
                fontsize="medium")
    frognet.plot_sweep.learning_curves(df, "sight_weight", by="NT_PO[6]", where=on, ax=d)
    d.set_title("the same runs: sight weight", fontsize="medium")
    for ax in (a, c):
        ax.set_ylabel(f"collisions in the last {every:,} generations")
    for ax in (b, d):
        ax.set_ylabel("mean sight weight")
    return fig


def heat_map_figure(df):
    fig = frognet.plot_sweep.figure(df, ["collisions", "grown_synapses"], x="NT_PO[6]",
                                    y="NT_TH[4]", where={"ACTIVE[4][2]": 1})
    return fig


def path_figure(generations, seed=1):
    from matplotlib.figure import Figure
    fig = Figure(figsize=(12, 5.8), layout="constrained")
    for ax, learning in zip(fig.subplots(1, 2), (0, 1)):
        sim = frognet.Simulation(seed=seed, screen=False)
        sim.params["NT_PO"][6] = SAMPLE["NT_PO[6]"]
        sim.params["NT_TH"][4] = SAMPLE["NT_TH[4]"]
        sim.params["ACTIVE"][4][2] = learning
        rec = sim.record(spikes=False, eeg=False, agent=True)
        sim.run(generations)
        frognet.plot.path(rec, sim, ax=ax)
        ax.set_title(f"learning {'on' if learning else 'off'}: "
                     f"{sim.summary()['collisions']} collisions", fontsize="medium")
    fig.suptitle(f"the frog's path, seed {seed}, the sample's values, {generations:,} "
                 "generations")
    return fig


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("-o", "--output", default="study", help="the folder of the figures")
    ap.add_argument("--results", help="the results table (default: OUTPUT/study.csv)")
    ap.add_argument("--workers", type=int, help="worker processes (default: one per core)")
    ap.add_argument("--seeds", type=int, default=20, help="seeds 1 to N (default 20)")
    ap.add_argument("--generations", type=int, default=20000)
    ap.add_argument("--every", type=int, default=2000, help="generations between checkpoints")
    args = ap.parse_args(argv)
    for name in ("seeds", "generations", "every", "workers"):
        value = getattr(args, name)
        if value is not None and value < 1:
            ap.error(f"--{name} takes a whole number 1 or more, not {value}")
    if args.every >= args.generations:
        ap.error(f"--every {args.every} leaves no checkpoint in a run of {args.generations} "
                 "generations: the learning curves need at least one")
    os.makedirs(args.output, exist_ok=True)
    results = args.results or os.path.join(args.output, "study.csv")
    at = checkpoints(args.generations, args.every)

    resumed = os.path.exists(results)
    start = time.perf_counter()
    try:
        df = frognet.sweep(spec(args.seeds, args.generations), results=results,
                           workers=args.workers, at=at, measure=sight_weight)
    except (SweepFileError, SweepError, OSError) as e:
        # a table of another sweep, a cluster that cannot start, a folder not writable
        print(f"study.py: {e}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print(f"study.py: interrupted; the runs done are in {results}, the same command "
              "goes on from there", file=sys.stderr)
        return 130
    took = time.perf_counter() - start
    failed = int((df["status"] != "ok").sum())
    print(f"{len(df)} runs ({failed} failed) in {took:.1f} s, the local cluster's start "
          f"included{' (the table held runs already)' if resumed else ''}; table {results}")

    df = add_windows(df[df["status"] == "ok"], "collisions", "window_collisions", at,
                     args.generations)
    means = df.groupby("ACTIVE[4][2]")[["collisions", "grown_synapses", "sight_weight"]]
    print(means.agg(["mean", "sem"]).round(2).to_string())
    at_sample = df[(df["NT_PO[6]"] == SAMPLE["NT_PO[6]"]) & (df["NT_TH[4]"] == SAMPLE["NT_TH[4]"])]
    print(at_sample.groupby("ACTIVE[4][2]")[["collisions", "sight_weight"]]
          .agg(["mean", "sem"]).round(2).to_string())

    figures = {"study-curves.png": curves_figure(df, args.every),
               "study-heatmap.png": heat_map_figure(df),
               "study-path.png": path_figure(args.generations)}
    for name, fig in figures.items():
        path = os.path.join(args.output, name)
        fig.savefig(path, dpi=72)
        print(path)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
