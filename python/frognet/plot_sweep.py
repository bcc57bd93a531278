"""frognet-plot --sweep: figures of a sweep's results table.

    frognet-plot --sweep results.csv [--metric moves[,collisions...]] [--x COLUMN]
                 [--y COLUMN] [-o figure.png]

Over one swept value: the metric's mean at each value, with its spread over the seeds and
repetitions (one standard deviation) and every run as a dot. Over two: a heat map of the
means. Without --x the swept values of the table are taken (one: a curve, two: a heat map);
failed runs are left out and counted in the title.
"""

import argparse
import os
import sys

from . import sweep_results

DEFAULT_METRIC = "moves"


def swept_columns(df):
    """The swept values' columns: those between "run" and "seed"."""
    cols = list(df.columns)
    return cols[cols.index("run") + 1:cols.index("seed")]


def _sorted_values(series):
    values = list(dict.fromkeys(series))
    try:
        return sorted(values)
    except TypeError:
        return values


def _label(v):
    return f"{v:g}" if isinstance(v, float) else str(v)


def curve(ax, df, metric, x):
    values = _sorted_values(df[x])
    numeric = all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in values)
    pos = {v: (v if numeric else i) for i, v in enumerate(values)}
    groups = df.groupby(x)[metric]
    means = [groups.get_group(v).mean() for v in values]
    spread = [groups.get_group(v).std(ddof=0) for v in values]
    xs = [pos[v] for v in values]
    ax.scatter([pos[v] for v in df[x]], df[metric], s=10, alpha=0.35, color="grey",
               label="runs", zorder=2)
    ax.errorbar(xs, means, yerr=spread, color="tab:blue", marker="o", capsize=3,
                label="mean ± 1 s.d.", zorder=3)
    if not numeric or len(values) <= 12:
        ax.set_xticks(xs, [_label(v) for v in values], rotation=0 if numeric else 20)
    ax.set_xlabel(x)
    ax.set_ylabel(metric)
    ax.grid(alpha=0.3)
    ax.legend(fontsize="small")


MOST_TICKS = 30  # labelled values on an axis; more get every so many


def _ticks(values):
    """Positions and labels of the ticks over `values`: all of them, or evenly chosen."""
    import numpy as np
    if len(values) <= MOST_TICKS:
        at = list(range(len(values)))
    else:
        at = sorted(set(np.linspace(0, len(values) - 1, 11).round().astype(int).tolist()))
    return at, [_label(values[i]) for i in at]


def heat_map(ax, fig, df, metric, x, y):
    xs, ys = _sorted_values(df[x]), _sorted_values(df[y])
    # the means of all pairs at once, placed by the values' order (not a loop over pairs:
    # 2000 x 2000 values took 24 s)
    means = df.groupby([y, x], sort=False)[metric].mean().unstack(x)
    grid = means.reindex(index=ys, columns=xs).to_numpy(dtype=float)
    import numpy as np
    im = ax.imshow(grid, origin="lower", aspect="auto", cmap="viridis",
                   interpolation="nearest")
    ax.set_xticks(*_ticks(xs), rotation=30 if len(xs) > 8 else 0)
    ax.set_yticks(*_ticks(ys))
    ax.set_xlabel(x)
    ax.set_ylabel(y)
    if grid.size <= 150:
        finite = grid[np.isfinite(grid)]
        mid = (finite.min() + finite.max()) / 2 if finite.size else 0
        for i in range(len(ys)):
            for j in range(len(xs)):
                if np.isfinite(grid[i, j]):
                    ax.text(j, i, f"{grid[i, j]:.3g}", ha="center", va="center", fontsize=7,
                            color="black" if grid[i, j] > mid else "white")
    fig.colorbar(im, ax=ax, label=f"{metric} (mean)")


def figure(df, metrics, x=None, y=None):
    """A matplotlib figure of `metrics` (names of the table's columns) over x (and y)."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    ok = df[df["status"] == "ok"]
    failed = len(df) - len(ok)
    fig, axes = plt.subplots(1, len(metrics), figsize=(6 * len(metrics), 4.5), squeeze=False)
    for ax, metric in zip(axes[0], metrics):
        if y is None:
            curve(ax, ok, metric, x)
        else:
            heat_map(ax, fig, ok, metric, x, y)
        seeds = ok["seed"].nunique()
        title = f"{metric}: {len(ok)} runs, {seeds} seed{'s' if seeds != 1 else ''}"
        others = [c for c in swept_columns(df) if c not in (x, y)]
        if others:
            title += f", mean over {', '.join(others)} too"
        if failed:
            title += f" ({failed} failed, left out)"
        ax.set_title(title, fontsize="medium")
    fig.tight_layout()
    return fig


def _not_a_number(df, column):
    """(run, text) of the first run whose `column` is no number, or None."""
    import pandas as pd
    if pd.api.types.is_numeric_dtype(df[column]):
        return None
    numbers = pd.to_numeric(df[column], errors="coerce")
    bad = numbers.isna() & df[column].notna()
    if not bad.any():
        return None
    at = bad.to_numpy().argmax()
    return int(df["run"].iloc[at]), str(df[column].iloc[at])


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        self.exit(2, f"frognet-plot: {message} (see --help)\n")


def main(argv=None):
    """The --sweep mode of frognet-plot; `argv` holds the arguments after the program name."""
    argv = sys.argv[1:] if argv is None else list(argv)
    p = _Parser(prog="frognet-plot", description="\n\n".join(__doc__.split("\n\n")[1:3]),
                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--sweep", required=True, metavar="RESULTS.csv",
                   help="the results table frognet-sweep wrote")
    p.add_argument("--metric", default=DEFAULT_METRIC,
                   help="one column or several separated by commas (default: moves)")
    p.add_argument("--x", help="the swept value along the horizontal axis")
    p.add_argument("--y", help="a second swept value: draws a heat map")
    p.add_argument("-o", "--output", metavar="FIGURE.png",
                   help="default: the results file's name with the metric, as PNG")
    if any(arg in ("-h", "--help") for arg in argv):
        # also "frognet-plot --sweep --help", where --sweep has no file yet
        p.print_help()
        return 0
    a = p.parse_args(argv)
    try:
        df = sweep_results.read(a.sweep)
    except (OSError, ValueError, KeyError) as e:
        print(f"frognet-plot: cannot read the results of a sweep from \"{a.sweep}\": {e}",
              file=sys.stderr)
        return 2
    swept = swept_columns(df)
    metrics = [m.strip() for m in a.metric.split(",") if m.strip()]
    choices = [c for c in df.columns if c not in ("run", "status", "error", "frognet_version",
                                                   "struc_sha256", "param_sha256", "outputs")
               and c not in swept and c not in ("seed", "repetition")]
    for m in metrics:
        if m not in choices:
            p.error(f"no metric \"{m}\" in {a.sweep} (there are {', '.join(choices)})")
    import pandas as pd
    ok = df[df["status"] == "ok"]
    for m in metrics:
        word = _not_a_number(ok, m)
        if word is not None:
            print(f"frognet-plot: {a.sweep}: run {word[0]}: \"{m}\" holds {word[1]!r}, not a "
                  "number (a table edited by hand?)", file=sys.stderr)
            return 2
        if not pd.api.types.is_numeric_dtype(df[m]):  # a word in a failed run's row only
            df[m] = pd.to_numeric(df[m], errors="coerce")
    x, y = a.x, a.y
    if x is None:
        if y is not None:
            p.error("--y goes with --x")
        if len(swept) == 1:
            x = swept[0]
        elif len(swept) == 2:
            x, y = swept
        elif not swept:
            x = "seed"
        else:
            p.error(f"{len(swept)} values are swept ({', '.join(swept)}): choose one with --x, "
                    "or two with --x and --y")
    allowed = swept + ["seed", "repetition"]
    for name, v in (("--x", x), ("--y", y)):
        if v is not None and v not in allowed:
            p.error(f"{name}: no swept value \"{v}\" (there are {', '.join(allowed)})")
    if x == y:
        p.error("--x and --y name the same value")
    if not (df["status"] == "ok").any():
        print(f"frognet-plot: no run in {a.sweep} ended well: nothing to draw", file=sys.stderr)
        return 1
    out = a.output or f"{os.path.splitext(a.sweep)[0]}-{'-'.join(metrics)}.png"
    fig = figure(df, metrics, x, y)
    try:
        fig.savefig(out, dpi=110)
    except OSError as e:
        print(f"frognet-plot: cannot write \"{out}\": {e.strerror}", file=sys.stderr)
        return 2
    print(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
