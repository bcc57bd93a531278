"""frognet-plot --sweep: figures of a sweep's results table.

    frognet-plot --sweep results.csv [--metric moves[,collisions...]] [--x COLUMN]
                 [--y COLUMN] [--where COLUMN=VALUE]... [--facet COLUMN] [-o figure.png]
    frognet-plot --sweep results.csv --curves [--by COLUMN[,COLUMN]] [--metric M] ...

Over one swept value: the metric's mean at each value, with its spread over the seeds and
repetitions (one standard deviation) and every run as a dot. Over two: a heat map of the
means, each cell with its standard error. Without --x the swept values left with more than
one value are taken (one: a curve, two: a heat map). --where keeps the runs of one value of
a column (repeat it for more columns, or for more values of one); --facet draws one panel per
value of a column, the heat maps on one colour scale. --curves draws the metric against the
generation from the checkpoint columns (METRIC@G, and METRIC at the run's end), the mean over
seeds and repetitions with its standard error shaded, one line per value (or combination) of
the --by columns: by default every swept column left with more than one value. Failed runs
are left out and counted in the title.
"""

import argparse
import math
import os
import re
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
    except TypeError:  # seeds: numbers and "start-up"
        return sorted(values, key=lambda v: (isinstance(v, str), v if not isinstance(v, str)
                                             else 0, str(v)))


def _label(v):
    return f"{v:g}" if isinstance(v, float) else str(v)


# --- Choosing the runs: --where ---------------------------------------------------------

def _filter_columns(df):
    return swept_columns(df) + ["seed", "repetition"]


def value_as_held(df, column, text):
    """`text` read as `column` holds its values: a number in a column of numbers, a seed
    as a whole number or "start-up", any other text as it is."""
    import pandas as pd
    if column not in df.columns:
        raise ValueError(f"no column \"{column}\" in the table (there are "
                         f"{', '.join(_filter_columns(df))})")
    held = df[column]
    numbers = pd.api.types.is_numeric_dtype(held) and not pd.api.types.is_bool_dtype(held)
    if numbers or column == "seed":
        try:
            v = float(text)
        except ValueError:
            if numbers:
                raise ValueError(f"{column} holds numbers, not {text!r} (there are "
                                 f"{_values_text(held)})") from None
            return text
        if not math.isfinite(v):
            raise ValueError(f"{column} holds finite numbers, not {text!r}")
        return int(v) if v.is_integer() and (column == "seed" or
                                               pd.api.types.is_integer_dtype(held)) else v
    return text


def _values_text(series, most=20):
    values = _sorted_values(series)
    shown = ", ".join(_label(v) for v in values[:most])
    return shown + (f", ... ({len(values)} values)" if len(values) > most else "")


def _as_list(value):
    return list(value) if isinstance(value, (list, tuple, set, frozenset)) else [value]


def select(df, where=None):
    """The rows of `df` whose columns hold the values of `where`, a dict {column: value}
    (or {column: [values]}: any of them). A value given as text is read as the column holds
    it ("1.5", "start-up"). An unknown column or a value no row holds is a ValueError naming
    what there is."""
    if not where:
        return df
    if not isinstance(where, dict):
        raise TypeError(f"where is a dict {{column: value}}, not {type(where).__name__}")
    keep = None
    for column, wanted in where.items():
        if column not in df.columns:
            raise ValueError(f"where: no column \"{column}\" in the table (there are "
                             f"{', '.join(_filter_columns(df))})")
        values = []
        for v in _as_list(wanted):
            if isinstance(v, str):
                v = value_as_held(df, column, v)
            if not (df[column] == v).any():
                raise ValueError(f"where: {column} has no value {_label(v)} (there are "
                                 f"{_values_text(df[column])})")
            values.append(v)
        rows = df[column].isin(values)
        keep = rows if keep is None else keep & rows
    return df[keep]


def parse_where(items):
    """{column: [text, ...]} from "COLUMN=VALUE" texts, split at the first "=" (a column
    named twice: either value)."""
    out = {}
    for item in items or ():
        column, eq, value = item.partition("=")
        column, value = column.strip(), value.strip()
        if not eq or not column or not value:
            raise ValueError(f"--where takes COLUMN=VALUE, not {item!r}")
        out.setdefault(column, []).append(value)
    return out


# --- The titles ------------------------------------------------------------------------

def _what_is_left(ok, drawn):
    """(columns averaged over, "COLUMN = v" texts): the swept columns not drawn, those with
    more than one value left in `ok`, and those with one."""
    over, fixed = [], []
    for c in swept_columns(ok):
        if c in drawn:
            continue
        values = _sorted_values(ok[c])
        if len(values) > 1:
            over.append(c)
        elif values:
            fixed.append(f"{c} = {_label(values[0])}")
    return over, fixed


def _title(metric, ok, drawn, failed, facet=None, what=None):
    seeds = ok["seed"].nunique()
    head = f"{facet[0]} = {_label(facet[1])}\n" if facet else ""
    title = f"{head}{metric}{what or ''}: {len(ok)} runs, {seeds} seed{'s' if seeds != 1 else ''}"
    over, fixed = _what_is_left(ok, drawn)
    if fixed:
        title += ", " + ", ".join(fixed)
    if over:
        title += f", mean over {', '.join(over)}"
    if failed:
        title += f" ({failed} failed, left out)"
    return title


def _wrapped(title, width=60):
    import textwrap
    # "COLUMN = v" and "mean over" stay on one line
    kept = title.replace(" = ", "\xa0=\xa0").replace("mean over ", "mean\xa0over\xa0")
    return "\n".join(textwrap.fill(line, width, break_on_hyphens=False)
                     for line in kept.split("\n")).replace("\xa0", " ")


def _over_what(ok):
    return "seeds and repetitions" if ok["repetition"].nunique() > 1 else "seeds"


def _runs_text(counts):
    low, high = int(min(counts)), int(max(counts))
    return f"{low}" if low == high else f"{low} to {high}"


# --- Mean and standard error --------------------------------------------------------------

def _mean_se(groups):
    """(n, mean, standard error) of each group of a groupby: the standard deviation over the
    runs (n - 1 in the divisor) over the square root of n; NaN for a single run."""
    n = groups.count()
    mean = groups.mean()
    se = groups.std(ddof=1) / n.pow(0.5)
    return n, mean, se


def _decimals(mean, se):
    """Decimals that show the standard error to two significant digits (the mean to the
    same place), or the mean to three where there is no spread."""
    ref = se if math.isfinite(se) and se > 0 else abs(mean)
    if not math.isfinite(ref) or ref == 0:
        return 0
    return min(4, max(0, (1 if ref is se else 2) - math.floor(math.log10(ref))))


def cell_text(mean, se, decimals=None):
    """A heat map cell's text: "mean\\n± s.e." (the mean alone for one run), with the
    `decimals` given (one choice for a whole map) or those of its own spread."""
    d = _decimals(mean, se) if decimals is None else decimals
    if not math.isfinite(se):
        return f"{mean:.{d}f}"
    return f"{mean:.{d}f}\n± {se:.{d}f}"


# --- One panel ----------------------------------------------------------------------------

def curve(ax, df, metric, x):
    """The mean of `metric` at each value of `x` with one standard deviation over the runs
    as error bars, every run as a grey dot."""
    values = _sorted_values(df[x])
    numeric = all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in values)
    pos = {v: (v if numeric else i) for i, v in enumerate(values)}
    groups = df.groupby(x)[metric]
    means = [groups.get_group(v).mean() for v in values]
    spread = [groups.get_group(v).std(ddof=0) for v in values]
    counts = [len(groups.get_group(v)) for v in values]
    xs = [pos[v] for v in values]
    ax.scatter([pos[v] for v in df[x]], df[metric], s=10, alpha=0.35, color="grey",
               label="runs", zorder=2)
    # over what the runs of a point differ: not over the drawn column itself
    over = {"seed": "repetitions", "repetition": "seeds"}.get(x) or _over_what(df)
    many = "run each" if max(counts) == 1 else "runs each"
    ax.errorbar(xs, means, yerr=spread, color="tab:blue", marker="o", capsize=3,
                label=f"mean ± 1 s.d. over {over} ({_runs_text(counts)} {many})",
                zorder=3)
    if not numeric or len(values) <= 12:
        ax.set_xticks(xs, [_label(v) for v in values], rotation=0 if numeric else 20)
    ax.set_xlabel(x)
    ax.set_ylabel(metric)
    ax.grid(alpha=0.3)
    ax.legend(fontsize="small")


MOST_TICKS = 30  # labelled values on an axis; more get every so many
MOST_SPREAD_TEXTS = 48  # heat map cells that get "mean ± s.e."; up to MOST_TEXTS the mean
MOST_TEXTS = 150


def _ticks(values):
    """Positions and labels of the ticks over `values`: all of them, or evenly chosen."""
    import numpy as np
    if len(values) <= MOST_TICKS:
        at = list(range(len(values)))
    else:
        at = sorted(set(np.linspace(0, len(values) - 1, 11).round().astype(int).tolist()))
    return at, [_label(values[i]) for i in at]


def heat_grids(df, metric, x, y, xs=None, ys=None):
    """(n, mean, s.e.) of `metric` over the pairs of `x` and `y` values, as arrays with a row
    per `y` value and a column per `x` value (NaN where no run is)."""
    xs = _sorted_values(df[x]) if xs is None else xs
    ys = _sorted_values(df[y]) if ys is None else ys
    # all pairs at once, placed by the values' order (not a loop over pairs: 2000 x 2000
    # values took 24 s)
    n, mean, se = _mean_se(df.groupby([y, x], sort=False)[metric])
    return tuple(t.unstack(x).reindex(index=ys, columns=xs).to_numpy(dtype=float)
                 for t in (n, mean, se))


def heat_map(ax, fig, df, metric, x, y, vmin=None, vmax=None, colorbar=True):
    """The heat map of the means of `metric` over `x` and `y`; each cell also holds its
    standard error over the runs where the grid is small enough for text. Returns the
    image (for a colour bar shared by several panels)."""
    import numpy as np
    xs, ys = _sorted_values(df[x]), _sorted_values(df[y])
    n, grid, se = heat_grids(df, metric, x, y, xs, ys)
    im = ax.imshow(grid, origin="lower", aspect="auto", cmap="viridis",
                   interpolation="nearest", vmin=vmin, vmax=vmax)
    ax.set_xticks(*_ticks(xs), rotation=30 if len(xs) > 8 else 0)
    ax.set_yticks(*_ticks(ys))
    ax.set_xlabel(x)
    ax.set_ylabel(y)
    spread = grid.size <= MOST_SPREAD_TEXTS
    if grid.size <= MOST_TEXTS:
        low, high = im.get_clim()
        mid = (low + high) / 2
        # one number of decimals for the whole map: that of the middle standard error
        spreads = se[np.isfinite(se) & (se > 0)] if spread else np.array([])
        means = grid[np.isfinite(grid)]
        decimals = _decimals(float(np.median(means)) if means.size else 0.0,
                             float(np.median(spreads)) if spreads.size else math.nan)
        for i in range(len(ys)):
            for j in range(len(xs)):
                if np.isfinite(grid[i, j]):
                    text = cell_text(grid[i, j], se[i, j] if spread else math.nan, decimals)
                    ax.text(j, i, text, ha="center", va="center",
                            fontsize=9 if grid.size <= 24 else 7,
                            linespacing=1.1, color="black" if grid[i, j] > mid else "white")
    im.frognet_label = _heat_label(metric, df, n, spread and np.isfinite(se).any())
    if colorbar:
        fig.colorbar(im, ax=ax, label=im.frognet_label)
    return im


def _heat_label(metric, df, n, spread):
    import numpy as np
    counts = n[np.isfinite(n)]
    label = f"{metric}: mean of {_runs_text(counts) if counts.size else 0} runs per cell"
    if spread:
        label += f";\n± standard error over {_over_what(df)}"
    return label


# --- Learning curves ------------------------------------------------------------------------

_AT = re.compile(r"^(.*)@(\d+)$")


def checkpoints(df, metric):
    """The generations G of the table's checkpoint columns METRIC@G, in order."""
    found = []
    for c in df.columns:
        m = _AT.match(str(c))
        if m and m.group(1) == metric and df[c].notna().any():
            found.append(int(m.group(2)))
    return sorted(found)


def _checkpoint_metrics(df):
    """The metrics with checkpoint columns that hold values."""
    return sorted({_AT.match(str(c)).group(1) for c in df.columns
                   if _AT.match(str(c)) and df[c].notna().any()})


def _by_columns(ok, by, drawn=()):
    if by is None:
        return [c for c in swept_columns(ok)
                if c not in drawn and len(set(ok[c])) > 1]
    columns = [by] if isinstance(by, str) else list(by)
    for c in columns:
        if c not in _filter_columns(ok) or c in drawn:
            raise ValueError(f"by: no column \"{c}\" to draw a line per value of (there are "
                             f"{', '.join(c for c in _filter_columns(ok) if c not in drawn)})")
    if len(set(columns)) != len(columns):
        raise ValueError(f"by names a column twice: {', '.join(columns)}")
    return columns


def learning_table(df, metric, by=None, where=None):
    """The learning curves' numbers as a DataFrame: a row per condition (the values of the
    `by` columns) and generation, with `n` (runs), `mean` and `se` (standard error over the
    seeds and repetitions; NaN for one run). The generations are those of the checkpoint
    columns METRIC@G and, for METRIC itself, the run's end (the table's `generations`).
    Failed runs are left out. A table without checkpoints is a ValueError."""
    import pandas as pd
    table = select(df, where)
    ok = table[table["status"] == "ok"]
    at = checkpoints(df, metric)
    if not at:
        have = _checkpoint_metrics(df)
        raise ValueError(
            f"no checkpoint columns \"{metric}@G\" in the table: " +
            (f"those there are are of {', '.join(have)}" if have else
             "the sweep ran without checkpoints (checkpoint_every = N in the sweep file, or "
             "at=[...] in frognet.sweep, records the figures along the run)"))
    columns = _by_columns(ok, by)
    long = []
    for g in at:
        long.append(pd.DataFrame({**{c: ok[c] for c in columns}, "generation": g,
                                  "value": ok[f"{metric}@{g}"]}))
    if metric in ok.columns and "generations" in ok.columns:
        end = ok[~ok["generations"].isin(at)]  # an end that is a checkpoint is there already
        long.append(pd.DataFrame({**{c: end[c] for c in columns},
                                  "generation": end["generations"], "value": end[metric]}))
    long = pd.concat(long, ignore_index=True)
    long["value"] = pd.to_numeric(long["value"], errors="coerce")
    keys = columns + ["generation"]
    n, mean, se = _mean_se(long.groupby(keys, sort=True)["value"])
    out = pd.DataFrame({"n": n, "mean": mean, "se": se}).reset_index()
    if columns:
        order = {c: {v: i for i, v in enumerate(_sorted_values(ok[c]))} for c in columns}
        out = out.sort_values(by=keys, key=lambda s: s.map(order[s.name])
                              if s.name in order else s, kind="stable").reset_index(drop=True)
    return out


def _condition_styles(values_by_column, conditions):
    """A colour and a line style for each condition: one colour per value of the first
    column (in the values' order, a sequential map for numbers), a line style per value of
    a second column with up to four values; else a colour each."""
    import matplotlib
    first = values_by_column[0] if values_by_column else [None]
    numeric = all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in first)
    second = values_by_column[1] if len(values_by_column) == 2 else None
    dashes = ["-", "--", ":", "-."]
    line = None
    if len(values_by_column) == 1 or (second is not None and len(second) <= len(dashes)):
        keyed, key = first, (lambda condition: condition[0])
        if second is not None:
            line = {v: dashes[i] for i, v in enumerate(second)}
    else:
        keyed, key, numeric = conditions, (lambda condition: condition), False
    if numeric and len(keyed) > 1:
        cmap = matplotlib.colormaps["viridis"]
        colours = {v: cmap(0.8 * i / (len(keyed) - 1)) for i, v in enumerate(keyed)}
    else:
        cmap = matplotlib.colormaps["tab10" if len(keyed) <= 10 else "tab20"]
        colours = {v: cmap(i % cmap.N) for i, v in enumerate(keyed)}

    def style(condition):
        return colours[key(condition)], "-" if line is None else line[condition[1]]
    return style


MOST_LINES_INSIDE = 6  # conditions whose legend stays inside the axes


def learning_curves(df, metric, by=None, where=None, ax=None, _drawn=(), _ylim=None):
    """The metric against the generation: the mean over seeds and repetitions at each
    checkpoint (and at the end) with its standard error shaded, one line per value (or
    combination of values) of the `by` columns (default: every swept column with more than
    one value after `where`). Returns the Axes."""
    if ax is None:
        from matplotlib.figure import Figure
        ax = Figure(figsize=(7, 4.5), layout="constrained").add_subplot()
    table = select(df, where)
    ok = table[table["status"] == "ok"]
    columns = _by_columns(ok, by, _drawn)
    t = learning_table(table, metric, columns, None)
    values = [_sorted_values(ok[c]) for c in columns]
    conditions = list(dict.fromkeys(tuple(r) for r in t[columns].itertuples(index=False)))
    style = _condition_styles(values, conditions)
    for condition in conditions:
        rows = t
        for c, v in zip(columns, condition):
            rows = rows[rows[c] == v]
        colour, dash = style(condition)
        label = ", ".join(_label(v) for v in condition) if columns else "all runs"
        g, m, se = rows["generation"], rows["mean"], rows["se"].fillna(0)
        ax.plot(g, m, color=colour, ls=dash, lw=1.4, marker="o", ms=2.5, label=label)
        ax.fill_between(g, m - se, m + se, color=colour, alpha=0.18, lw=0)
    ax.set_xlabel("generation")
    ax.set_ylabel(metric)
    ax.grid(alpha=0.3)
    if _ylim is not None:
        ax.set_ylim(*_ylim)
    runs = _runs_text(t["n"]) if len(t) else "0"
    outside = {"loc": "upper left", "bbox_to_anchor": (1.01, 1.0)} \
        if len(conditions) > MOST_LINES_INSIDE else {}
    ax.legend(title=(f"{', '.join(columns)}\n" if columns else "") +
              f"mean of {runs} runs\n± s.e. over {_over_what(ok)} (shaded)", fontsize="small",
              title_fontsize="small", ncol=2 if len(conditions) > 20 else 1, **outside)
    failed = len(table) - len(ok)
    title = _title(metric, ok, list(columns) + list(_drawn), failed,
                   what=" against generation")
    if "generations" not in df.columns:
        title += " (the run's end is not in the table: checkpoints only)"
    ax.set_title(_wrapped(title), fontsize="medium")
    return ax


# --- Whole figures --------------------------------------------------------------------------

MOST_COLUMNS = 4  # panels side by side; more facet values wrap to further rows


def _panels(n_metrics, facet_values):
    nf = max(1, len(facet_values))
    cols = min(nf, MOST_COLUMNS)
    rows_each = -(-nf // cols)
    return cols, rows_each


def _facet_values(ok, facet, drawn):
    if facet is None:
        return [None]
    if facet not in _filter_columns(ok):
        raise ValueError(f"facet: no column \"{facet}\" (there are "
                         f"{', '.join(_filter_columns(ok))})")
    if facet in drawn:
        raise ValueError(f"facet: {facet} is already drawn along an axis")
    return _sorted_values(ok[facet])


def _grid(metrics, facet_values, width, height):
    from matplotlib.figure import Figure
    if len(facet_values) == 1:  # no facets: the metrics side by side
        fig = Figure(figsize=(width * len(metrics) + 0.8, height), layout="constrained")
        axes = fig.subplots(1, len(metrics), squeeze=False)[0]
        return fig, {(metric, 0): ax for metric, ax in zip(metrics, axes)}
    cols, rows_each = _panels(len(metrics), facet_values)
    fig = Figure(figsize=(width * cols + 0.8, height * rows_each * len(metrics)),
                 layout="constrained")
    axes = fig.subplots(rows_each * len(metrics), cols, squeeze=False)
    placed = {}
    for mi, metric in enumerate(metrics):
        for fi, value in enumerate(facet_values):
            placed[(metric, fi)] = axes[mi * rows_each + fi // cols][fi % cols]
        for fi in range(len(facet_values), rows_each * cols):  # empty places of a last row
            axes[mi * rows_each + fi // cols][fi % cols].set_visible(False)
    return fig, placed


def choose_axes(df, x=None, y=None, facet=None):
    """(x, y) to draw over: those given, or the swept columns with more than one value in
    `df` (one: a curve over it, two: a heat map; none: over the seeds). More is a
    ValueError."""
    if x is not None:
        return x, y
    if y is not None:
        raise ValueError("y goes with x")
    ok = df[df["status"] == "ok"]
    varied = [c for c in swept_columns(df) if c != facet and len(set(ok[c])) > 1]
    if len(varied) == 1:
        return varied[0], None
    if len(varied) == 2:
        return varied[0], varied[1]
    if not varied:
        return "seed", None
    raise ValueError(f"{len(varied)} values are swept ({', '.join(varied)}): choose one with "
                     "--x, or two with --x and --y (or keep one value of some with --where, or "
                     "draw a panel per value of one with --facet)")


def _check_axes(df, x, y, facet):
    allowed = _filter_columns(df)
    for name, v in (("x", x), ("y", y)):
        if v is not None and v not in allowed:
            raise ValueError(f"{name}: no swept value \"{v}\" (there are {', '.join(allowed)})")
    if x is not None and x == y:
        raise ValueError("x and y name the same value")
    if facet is not None and facet in (x, y):
        raise ValueError(f"facet: {facet} is already drawn along an axis")


def figure(df, metrics, x=None, y=None, where=None, facet=None):
    """A matplotlib Figure of `metrics` (names of the table's columns; one name or a list)
    over `x` (a curve) or `x` and `y` (a heat map), of the rows `where` keeps
    ({column: value}), with a panel per value of `facet` (the heat maps of a metric on one
    colour scale). Without `x`, as ``choose_axes`` says."""
    import numpy as np
    metrics = [metrics] if isinstance(metrics, str) else list(metrics)
    table = select(df, where)
    _facet_values(table, facet, ())
    x, y = choose_axes(table, x, y, facet)
    _check_axes(table, x, y, facet)
    ok_all = table[table["status"] == "ok"]
    values = _facet_values(ok_all, facet, (x, y))
    fig, placed = _grid(metrics, values, 6.0 if y is None else 5.2, 4.6)
    for metric in metrics:
        parts = []
        for fi, value in enumerate(values):
            part = table if value is None else table[table[facet] == value]
            parts.append((fi, value, part, part[part["status"] == "ok"]))
        limits = None
        if y is not None:
            grids = [heat_grids(ok, metric, x, y)[1] for _, _, _, ok in parts if len(ok)]
            finite = np.concatenate([g[np.isfinite(g)] for g in grids]) if grids else []
            limits = (finite.min(), finite.max()) if len(finite) else (None, None)
        images = []
        for fi, value, part, ok in parts:
            ax = placed[(metric, fi)]
            if y is None:
                curve(ax, ok, metric, x)
            else:
                images.append((ax, heat_map(ax, fig, ok, metric, x, y, *limits,
                                            colorbar=facet is None)))
            title = _title(metric, ok, (x, y, facet), len(part) - len(ok),
                           facet=None if value is None else (facet, value))
            ax.set_title(_wrapped(title, 48 if y is not None else 60), fontsize="medium")
        if facet is not None and images:
            counts = np.concatenate([heat_grids(ok, metric, x, y)[0].ravel()
                                     for _, _, _, ok in parts if len(ok)])
            label = images[0][1].frognet_label
            label = re.sub(r"mean of [0-9 to]+ runs",
                           f"mean of {_runs_text(counts[np.isfinite(counts)])} runs", label)
            fig.colorbar(images[0][1], ax=[a for a, _ in images], label=label)
        if y is None and facet is not None:
            _share_y([placed[(metric, fi)] for fi in range(len(values))])
    return fig


def _share_y(axes):
    low = min(a.get_ylim()[0] for a in axes)
    high = max(a.get_ylim()[1] for a in axes)
    for a in axes:
        a.set_ylim(low, high)


def learning_figure(df, metrics, by=None, where=None, facet=None):
    """A Figure of learning curves (``learning_curves``) of each metric, with a panel per
    value of `facet` (on one scale)."""
    metrics = [metrics] if isinstance(metrics, str) else list(metrics)
    table = select(df, where)
    ok_all = table[table["status"] == "ok"]
    values = _facet_values(ok_all, facet, () if by is None else
                           ([by] if isinstance(by, str) else list(by)))
    for metric in metrics:
        learning_table(table, metric, by if by is not None else None, None)  # refusals first
    lines = 1
    for c in _by_columns(ok_all, by, () if facet is None else (facet,)):
        lines *= ok_all[c].nunique()
    fig, placed = _grid(metrics, values, 9.0 if lines > MOST_LINES_INSIDE else 6.4, 4.6)
    drawn = () if facet is None else (facet,)
    for metric in metrics:
        axes = []
        for fi, value in enumerate(values):
            part = table if value is None else table[table[facet] == value]
            ax = placed[(metric, fi)]
            learning_curves(part, metric, by, None, ax, _drawn=drawn)
            if value is not None:
                ax.set_title(f"{facet} = {_label(value)}\n" + ax.get_title(), fontsize="medium")
            axes.append(ax)
        if len(axes) > 1:
            _share_y(axes)
    return fig


# --- The command ---------------------------------------------------------------------------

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
    p.add_argument("--where", action="append", metavar="COLUMN=VALUE",
                   help="keeps the runs with this value (repeatable: for more columns, or for "
                        "more values of one)")
    p.add_argument("--facet", metavar="COLUMN", help="one panel per value of this column")
    p.add_argument("--curves", action="store_true",
                   help="learning curves: the metric against the generation, from the "
                        "checkpoint columns")
    p.add_argument("--by", metavar="COLUMN[,COLUMN]",
                   help="with --curves: a line per value (or combination) of these columns "
                        "(default: every swept column with more than one value)")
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
            p.error(f"no metric \"{m}\" in {a.sweep} (there are "
                    f"{', '.join(c for c in choices if '@' not in c)}"
                    f"{', and their checkpoints M@G' if any('@' in c for c in choices) else ''})")
    if a.by is not None and not a.curves:
        p.error("--by goes with --curves")
    if a.curves and (a.x or a.y):
        p.error("--curves draws against the generation: --x and --y are for the figures over "
                "swept values")
    import pandas as pd
    ok = df[df["status"] == "ok"]
    columns = list(metrics)
    if a.curves:
        columns += [f"{m}@{g}" for m in metrics for g in checkpoints(df, m)]
    for m in columns:
        word = _not_a_number(ok, m)
        if word is not None:
            print(f"frognet-plot: {a.sweep}: run {word[0]}: \"{m}\" holds {word[1]!r}, not a "
                  "number (a table edited by hand?)", file=sys.stderr)
            return 2
        if not pd.api.types.is_numeric_dtype(df[m]):  # a word in a failed run's row only
            df[m] = pd.to_numeric(df[m], errors="coerce")
    try:
        where = {c: v for c, v in parse_where(a.where).items()}
        table = select(df, where)
        if a.curves:
            by = None if a.by is None else [c.strip() for c in a.by.split(",") if c.strip()]
            for m in metrics:
                if not checkpoints(df, m):
                    have = _checkpoint_metrics(df)
                    print(f"frognet-plot: {a.sweep} has no checkpoints of \"{m}\" (no column "
                          f"\"{m}@G\"): " + (f"there are those of {', '.join(have)}" if have
                                             else "the sweep ran without checkpoint_every"),
                          file=sys.stderr)
                    return 2
        else:
            _facet_values(table, a.facet, ())
            x, y = choose_axes(table, a.x, a.y, a.facet)
            _check_axes(table, x, y, a.facet)
    except ValueError as e:
        p.error(_cli_words(str(e)))
    if not (table["status"] == "ok").any():
        what = f"{a.sweep} with {', '.join(a.where)}" if a.where else a.sweep
        print(f"frognet-plot: no run in {what} ended well: nothing to draw", file=sys.stderr)
        return 1
    out = a.output or (f"{os.path.splitext(a.sweep)[0]}-{'-'.join(metrics)}"
                       f"{'-curves' if a.curves else ''}.png")
    try:
        if a.curves:
            fig = learning_figure(df, metrics, by, where, a.facet)
        else:
            fig = figure(df, metrics, x, y, where, a.facet)
    except ValueError as e:
        p.error(_cli_words(str(e)))
    try:
        fig.savefig(out, dpi=110)
    except OSError as e:
        print(f"frognet-plot: cannot write \"{out}\": {e.strerror}", file=sys.stderr)
        return 2
    print(out)
    return 0


def _cli_words(message):
    """A message of the functions in the words of the command's options."""
    return re.sub(r"^(where|facet|by|x|y)\b", r"--\1", message) \
        .replace("y goes with x", "--y goes with --x") \
        .replace("x and y name", "--x and --y name")


if __name__ == "__main__":
    sys.exit(main())
