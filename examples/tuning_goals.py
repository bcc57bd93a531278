#!/usr/bin/python3
"""Reads the results of a sweep of the sample network and shows, for every combination of
the swept values, how many seeds meet each goal the network was tuned for, and which.

    examples/tuning_goals.py RESULTS.csv

The goals are those of tools/behaviour.sh for 5000 generations. Exits 1 when no combination
meets every goal for every seed, 2 when the table cannot be read.
"""

import os
import sys

import pandas as pd

try:
    import frognet  # noqa: F401  installed, or on PYTHONPATH
except ImportError:  # the build tree of this checkout
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build",
                                    "python"))
from frognet import plot_sweep, sweep_results  # noqa: E402

GOALS = {  # column: (lowest, highest)
    "messages": (0, 0),
    "moves": (20, None),
    "left_turns": (5, None),
    "right_turns": (5, None),
    "rewards": (3, None),
    "collisions": (1, None),
    "grown_synapses": (10, None),
    "eeg0_active_percent": (10, None),
    "eeg1_active_percent": (10, None),
    "eeg2_active_percent": (10, None),
    "eeg3_active_percent": (10, None),
    "fired_percent": (5, 60),
    "squares_visited": (15, None),
}


def missed(row):
    out = []
    for col, (lo, hi) in GOALS.items():
        v = row[col]
        if pd.isna(v) or (lo is not None and v < lo) or (hi is not None and v > hi):
            out.append(col)
    return out


def main(path):
    try:
        df = sweep_results.read(path)
    except (OSError, ValueError, KeyError) as e:
        why = e.strerror if isinstance(e, OSError) and e.strerror else e
        print(f"tuning_goals.py: cannot read \"{path}\": {why}", file=sys.stderr)
        return 2
    swept = plot_sweep.swept_columns(df)
    groups = df.groupby(swept, sort=True) if swept else [((), df)]
    best = 0
    for values, runs in groups:
        values = values if isinstance(values, tuple) else (values,)
        label = ", ".join(f"{c} = {v:g}" if isinstance(v, float) else f"{c} = {v}"
                          for c, v in zip(swept, values)) or "the files as they are"
        ok = 0
        lines = []
        for _, row in runs.iterrows():
            if row["status"] != "ok":
                lines.append(f"  seed {row['seed']:>8}: failed: {row['error']}")
                continue
            m = missed(row)
            ok += not m
            lines.append(f"  seed {row['seed']:>8}: moves {row['moves']:4} left "
                         f"{row['left_turns']:3} right {row['right_turns']:3} used "
                         f"{row['rewards']:2} hits {row['collisions']:3} grown "
                         f"{row['grown_synapses']:3} fired {row['fired_percent']:5.1f}% "
                         f"squares {row['squares_visited']:3}  "
                         + ("OK" if not m else "missed: " + " ".join(m)))
        print(f"== {label}: {ok} of {len(runs)} seeds meet every goal")
        print("\n".join(lines))
        best = max(best, ok / len(runs))
    return 0 if best == 1 else 1


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print("usage: examples/tuning_goals.py RESULTS.csv", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
