"""Figures of a run: the firing raster, the EEG counts, the frog's path over the world map
in the program's own colours, the growth of recorded weights, and one page with all four.

    import frognet.plot
    fig = frognet.plot.page(rec, sim)          # a Recorder and its Simulation
    fig.savefig("run.png")

``animate(rec, sim)`` makes the raster and the path grow over the run as a matplotlib
animation, shown inline in a notebook (``anim.save("run.mp4")`` or ``.gif`` writes it).

Every function also takes the batch program's CSV exports (``frames(spikes=..., eeg=...,
agent=...)``), and the command ``frognet-plot`` makes the page from them. matplotlib is
imported only when a figure is made.
"""

import argparse
import errno
import json
import os
import stat
import sys

from . import _frognet


def _rgb(colour):
    v = _frognet.PALETTE[colour & 15]
    return ((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0


_NOT_REGULAR = ((stat.S_ISDIR, "a folder"), (stat.S_ISFIFO, "a FIFO"),
                (stat.S_ISCHR, "a character device"), (stat.S_ISBLK, "a block device"),
                (stat.S_ISSOCK, "a socket"))


def _open_regular(path):
    """A file that must be a regular file, opened for reading. Opened without waiting for a
    writer, so that a FIFO nobody writes, a device without end (/dev/zero) or a folder is
    refused at once (OSError "F: a FIFO, not a regular file"), as frognet-batch does."""
    if not isinstance(path, (str, bytes, os.PathLike)):
        return path  # an open file, or a buffer of the caller's
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    try:
        mode = os.fstat(fd).st_mode
        for test, kind in _NOT_REGULAR:
            if test(mode):
                raise OSError(errno.EINVAL, f"{kind}, not a regular file", os.fsdecode(path))
        os.set_blocking(fd, True)
        return os.fdopen(fd, "rb")
    except BaseException:
        os.close(fd)
        raise


# The columns each export must hold as numbers, for the figures drawn from it.
_NUMBERS = {"spikes": ("gen", "cell"), "eeg": ("gen", "eeg0", "eeg1", "eeg2", "eeg3"),
            "agent": ("x", "y")}


def _read_table(path, what, **options):
    import pandas
    f = _open_regular(path)
    try:
        table = pandas.read_csv(f, **options)
    finally:
        if f is not path:
            f.close()
    for column in _NUMBERS.get(what, ()):
        if column not in table.columns:
            raise ValueError(f"{os.fsdecode(path)}: no column \"{column}\": not the "
                             f"{what} export of frognet-batch")
        if len(table) and not pandas.api.types.is_numeric_dtype(table[column]):
            numbers = pandas.to_numeric(table[column], errors="coerce")
            at = int(numbers.isna().to_numpy().argmax())
            raise ValueError(f"{os.fsdecode(path)}:{at + 2}: column \"{column}\" holds "
                             f"{str(table[column].iloc[at])!r}, not a number")
    return table


def frames(spikes=None, eeg=None, agent=None, weights=None):
    """The batch program's CSV exports (and a recorder's variables CSV) as the DataFrames
    ``Recorder.to_pandas()`` gives. A file that is no regular file (a FIFO, a device) is
    refused at once with OSError, a table without the columns the figures need, or with a
    word in one, with ValueError."""
    out = {}
    if spikes:
        out["spikes"] = _read_table(spikes, "spikes")
    if eeg:
        out["eeg"] = _read_table(eeg, "eeg")
    if agent:
        out["agent"] = _read_table(agent, "agent", dtype={"heading": str, "status": str})
    if weights:
        out["variables"] = _read_table(weights, "variables", float_precision="round_trip")
    return out


def _frames_of(source):
    if hasattr(source, "to_pandas"):
        return source.to_pandas()
    if isinstance(source, dict):
        return source
    raise TypeError("a figure is made from a Recorder or from frognet.plot.frames(...)")


def _axes(ax):
    if ax is not None:
        return ax
    from matplotlib.figure import Figure
    return Figure(figsize=(6, 4)).add_subplot()


def _world_of(world):
    """(20 x 20 square values, 4 trace colour numbers) from a Simulation, a state dump (text,
    dict or file name) or an array."""
    import numpy
    if world is None:
        return None, None
    if hasattr(world, "_core"):
        return numpy.array(world.world), world._core.trace_colours()
    if isinstance(world, (str, os.PathLike)) and not str(world).lstrip().startswith("{"):
        with _open_regular(world) as f:
            world = f.read().decode("utf-8", "replace")
    if isinstance(world, str):
        world = json.loads(world)
    if isinstance(world, dict):
        return _dump_world(world)
    return numpy.asarray(world), None


def _dump_world(dump):
    """The map and trace colours of a state dump, checked: a dump of another shape (not
    frognet-batch --state, or edited) is a ValueError naming what is wrong."""
    import numpy
    squares = dump.get("World")
    if not (isinstance(squares, list) and len(squares) == 20
            and all(isinstance(r, str) and len(r) == 20 and all(c in "01234567" for c in r)
                    for r in squares)):
        raise ValueError("the state dump's \"World\" is not 20 rows of 20 squares 0-7")
    colours = dump.get("NtCol")
    if not (isinstance(colours, list) and len(colours) == 2
            and all(isinstance(r, list) and len(r) == 8 for r in colours)
            and all(isinstance(c, int) and not isinstance(c, bool) and 0 <= c <= 15
                    for r in colours for c in r)):
        raise ValueError("the state dump's \"NtCol\" is not 2 rows of 8 colours 0-15")
    row = 1 if dump.get("SCR", 0) else 0
    return numpy.array([[int(ch) for ch in r] for r in squares]), \
        [colours[row][w + 2] for w in range(4)]


def raster(source, ax=None, columns=1000):
    """The firing raster: one row per cell, generation across, dark where the cell fired.
    Longer runs than ``columns`` generations are binned: a column's shade is the share of
    its generations in which the cell fired (darkest: the highest share)."""
    import numpy
    ax = _axes(ax)
    s = _frames_of(source)["spikes"]
    # as whole numbers: an export without rows reads as columns of no type
    gen = s["gen"].to_numpy(dtype="int64")
    cell = s["cell"].to_numpy(dtype="int64")
    first, last = (int(gen.min()), int(gen.max())) if len(gen) else (0, 1)
    span = last - first + 1
    width = max(1, -(-span // columns))  # generations per column
    image = numpy.zeros((100, -(-span // width)))
    inside = (cell >= 0) & (cell < 100)
    numpy.add.at(image, (cell[inside], (gen[inside] - first) // width), 1.0 / width)
    ax.imshow(image, aspect="auto", cmap="Greys", vmin=0, vmax=max(image.max(), 1e-9),
              interpolation="nearest",
              extent=(first - 0.5, first - 0.5 + image.shape[1] * width, 99.5, -0.5))
    ax.set_xlabel("generation")
    ax.set_ylabel("cell")
    binned = f", {width} generations per column" if width > 1 else ""
    ax.set_title(f"firing raster ({len(s)} spikes{binned})")
    return ax


def _window(window):
    """(first, last) generations of a window given as (from, to); None for the whole run."""
    if window is None:
        return None
    try:
        first, last = window
    except (TypeError, ValueError):
        raise ValueError(f"window is (from, to) in generations, not {window!r}") from None
    for v in (first, last):
        if v is not None and (isinstance(v, bool) or not isinstance(v, (int, float))
                              or v != v):
            raise ValueError(f"window is (from, to) in generations, not {window!r}")
    if first is not None and last is not None and last < first:
        raise ValueError(f"window ({first}, {last}) ends before it starts")
    return first, last


def _nice_top(value):
    """The smallest of 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8 x 10^k at or above `value` (a count
    scale's top)."""
    import math
    if not value > 0:
        return 1.0
    k = math.floor(math.log10(value))
    for m in (1, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10):
        if m * 10 ** k >= value * (1 - 1e-12):
            return m * 10 ** k
    return 10.0 ** (k + 1)


EEG_STEP = 1.4  # from one EEG band's zero to the next: a band of 1 and a gap


def eeg(source, ax=None, world=None, window=None):
    """The four EEG counts (firing cells of each range), stacked from eeg0 at the top as the
    program draws its traces, each in its own band with its own count scale (ticks at 0 and
    the band's top). ``window=(from, to)`` draws those generations only (either may be
    None). More generations than 600 are shown as means over windows of generations, each
    band scaled to its means. With the Simulation or dump as ``world``, in the colours of
    the program's traces."""
    import numpy
    ax = _axes(ax)
    e = _frames_of(source)["eeg"]
    _, colours = _world_of(world)
    span = _window(window)
    if span is not None:
        first, last = span
        keep = numpy.ones(len(e), dtype=bool)
        if first is not None:
            keep &= (e["gen"] >= first).to_numpy()
        if last is not None:
            keep &= (e["gen"] <= last).to_numpy()
        e = e[keep]
    n = len(e)
    width = max(1, -(-n // 600))  # samples per point
    gen = e["gen"].to_numpy(dtype=float)
    if width > 1:  # means over whole windows of samples, at the window's middle
        bins = numpy.arange(n) // width
        counts_of = numpy.bincount(bins)
        gen = numpy.bincount(bins, gen) / counts_of
    band, gap = 1.0, EEG_STEP - 1.0
    ticks, labels = [], []
    for k in range(4):
        counts = e[f"eeg{k}"].to_numpy(dtype=float)
        if width > 1:
            counts = numpy.bincount(bins, counts) / counts_of
        top = _nice_top(counts.max() if n else 0)
        base = (3 - k) * (band + gap)
        kw = {"color": _rgb(colours[k])} if colours else {}
        ax.plot(gen, base + counts / top * band, lw=0.8, label=f"eeg{k}", **kw)
        ax.axhline(base, color="grey", lw=0.4, alpha=0.6)
        ticks += [base, base + band]
        labels += ["0", f"{top:g}"]
        ax.text(-0.01, base + band / 2, f"eeg{k}", transform=ax.get_yaxis_transform(),
                ha="right", va="center", rotation=90, fontsize="small",
                color="black")
    ax.set_yticks(ticks, labels, fontsize="x-small")
    ax.set_ylim(-gap, 4 * (band + gap))
    ax.set_ylabel("firing cells (counts)", labelpad=14)
    ax.set_xlabel("generation")
    if span is not None and n:
        ax.set_xlim(gen.min() - 0.5, gen.max() + 0.5)
    ax.set_facecolor("black" if colours else "white")
    mean = f"; means over {width} samples" if width > 1 else ""
    shown = f", generations {int(e['gen'].min())} to {int(e['gen'].max())}" \
        if span is not None and n else (", none in the window" if span is not None else "")
    ax.set_title(f"EEG counts{shown}\n(firing cells per range{mean})")
    return ax


# Where the frog faces: the square ahead is (x + dx, y + dy), row 0 at the top.
_AHEAD = {"n": (0, -1), "e": (1, 0), "s": (0, 1), "w": (-1, 0)}


def rewards_taken(agent, start_world):
    """The rows of the agent table whose move took a reward: a move (status "m") onto a
    rewarding square (2 to 7), which uses one unit of it up, replayed from the map at the
    start. Returns (row numbers, the map at the end of the replay)."""
    import numpy
    squares = numpy.array(start_world, dtype=numpy.int64)
    taken = []
    x, y = agent["x"].to_numpy(), agent["y"].to_numpy()
    for i in numpy.flatnonzero((agent["status"] == "m").to_numpy()):
        if 0 <= x[i] < 20 and 0 <= y[i] < 20 and squares[y[i], x[i]] >= 2:
            squares[y[i], x[i]] -= 1
            taken.append(int(i))
    return taken, squares


def _map_image(squares):
    import numpy
    return numpy.array([[_rgb(_frognet.SQUARE_COLOURS[v] if 0 <= v < 8 else 0) for v in row]
                        for row in squares])


def path(source, world=None, ax=None, when=None, colorbar=True):
    """The frog's path over the world map in the program's colours: the line coloured by
    the generation (a colour bar), collisions marked at the wall they hit, rewards at the
    square where they were taken, ticks at whole squares. The map is the one at the start:
    a Recorder's (it keeps the map of when it started), else ``world`` (a Simulation, a
    state dump or a 20 x 20 array). ``when="start"`` says that ``world`` is the map at the
    start, ``when="end"`` draws ``world`` even for a Recorder; without the map at the start
    no reward is marked (the agent table alone does not tell them)."""
    import numpy
    from matplotlib.collections import LineCollection
    if when not in (None, "start", "end"):
        raise ValueError(f"when is \"start\" or \"end\", not {when!r}")
    ax = _axes(ax)
    a = _frames_of(source)["agent"]
    start = getattr(source, "start_world", None) if when is None else None
    if start is not None:
        squares, shown = start, "the map at the start"
    else:
        squares, _ = _world_of(world)
        if squares is not None and when == "start":
            shown = "the map at the start"
        elif squares is not None:
            shown = "the map at the end" if when == "end" or hasattr(world, "_core") \
                or isinstance(world, (dict, str, os.PathLike)) else "the map given"
        else:
            shown = None
    if squares is not None:
        ax.imshow(_map_image(squares), interpolation="nearest", extent=(-0.5, 19.5, 19.5, -0.5))
    x, y = a["x"].to_numpy(dtype=float), a["y"].to_numpy(dtype=float)
    gen = a["gen"].to_numpy(dtype=float)
    if len(a) > 1:
        moved = numpy.flatnonzero((x[1:] != x[:-1]) | (y[1:] != y[:-1]))
        segments = numpy.stack([numpy.column_stack([x[moved], y[moved]]),
                                numpy.column_stack([x[moved + 1], y[moved + 1]])], axis=1)
        lines = LineCollection(segments, cmap="plasma", lw=2.0, alpha=0.9, zorder=3)
        lines.set_array(gen[moved + 1])
        lines.set_clim(gen[0], max(gen[-1], gen[0] + 1))
        ax.add_collection(lines)
        if colorbar and ax.figure is not None:
            # inside the panel's own space: a page keeps its four panels
            bar = ax.figure.colorbar(lines, cax=ax.inset_axes([1.03, 0.0, 0.045, 1.0]))
            bar.set_label("generation", fontsize="small")
            bar.ax.tick_params(labelsize="x-small")
    if len(a):
        status = a["status"].astype(str).to_numpy()
        hit = numpy.flatnonzero(status == "c")
        if len(hit):
            ahead = numpy.array([_AHEAD.get(h, (0, 0)) for h in a["heading"].astype(str)
                                 .to_numpy()[hit]], dtype=float)
            ax.plot(x[hit] + 0.45 * ahead[:, 0], y[hit] + 0.45 * ahead[:, 1], "X",
                    color="red", mec="white", mew=0.6, ms=8, ls="none", zorder=5,
                    label=f"collision ({len(hit)})")
        if start is not None or when == "start":
            taken, _ = rewards_taken(a, squares)
            if taken:
                ax.plot(x[taken], y[taken], "*", color="gold", mec="black", mew=0.6, ms=11,
                        ls="none", zorder=5, label=f"reward ({len(taken)})")
        ax.plot(x[0], y[0], "o", color=_rgb(10), mec="black", ls="none", zorder=6,
                label="start")
        ax.plot(x[-1], y[-1], "s", color=_rgb(12), mec="black", ls="none", zorder=6,
                label="end")
        ax.legend(loc="upper left", bbox_to_anchor=(0.0, -0.09), ncol=4, fontsize="small",
                  frameon=False, handletextpad=0.3, columnspacing=1.0)
    ax.set_xlim(-0.5, 19.5)
    ax.set_ylim(19.5, -0.5)
    ax.set_xticks(range(0, 20, 2))
    ax.set_yticks(range(0, 20, 2))
    ax.set_xticks(range(20), minor=True)
    ax.set_yticks(range(20), minor=True)
    ax.tick_params(labelsize="small")
    ax.xaxis.tick_top()
    ax.set_aspect("equal")
    span = f", generations {int(gen[0])} to {int(gen[-1])}" if len(a) else ""
    ax.set_title(f"the frog's path{span}" + (f"\nover {shown}" if shown else ""))
    return ax


def weights(source, ax=None):
    """The recorded weights (variables named SynWei[c][k]) over the generations. Up to 8
    synapses: a line and a legend entry each. More: thin lines in one colour per cell, the
    mean over all of them and their range, and a legend that says how many."""
    import numpy
    ax = _axes(ax)
    v = _frames_of(source).get("variables")
    columns = [c for c in (v.columns if v is not None else []) if c.startswith("SynWei")]
    if not columns:
        ax.text(0.5, 0.5, "no weights recorded\n(record variables={'SynWei': ...})",
                ha="center", va="center", transform=ax.transAxes)
    elif len(columns) <= 8:
        for c in columns:
            ax.plot(v["gen"], v[c], lw=0.8, label=c)
        ax.legend(fontsize="x-small")
    else:
        import matplotlib
        cells = {}
        for c in columns:
            cells.setdefault(c[c.index("[") + 1:c.index("]")], []).append(c)
        cmap = matplotlib.colormaps["tab20" if len(cells) > 10 else "tab10"]
        for i, (cell, names) in enumerate(cells.items()):
            for k, c in enumerate(names):
                ax.plot(v["gen"], v[c], lw=0.7, alpha=0.85, color=cmap(i % cmap.N),
                        label=f"cell {cell} ({len(names)})" if k == 0 and len(cells) <= 12
                        else None)
        values = v[columns].to_numpy(dtype=float)
        ax.fill_between(v["gen"], numpy.nanmin(values, axis=1), numpy.nanmax(values, axis=1),
                        color="grey", alpha=0.1, lw=0, label="range (lowest to highest)",
                        zorder=1)
        ax.plot(v["gen"], numpy.nanmean(values, axis=1), color="black", lw=1.8,
                label="mean", zorder=4)
        ax.legend(title=f"{len(columns)} synapses of {len(cells)} cells"
                  + ("" if len(cells) <= 12 else "\n(one colour per cell)"),
                  fontsize="x-small", title_fontsize="x-small",
                  ncol=2 if len(cells) > 6 else 1)
    ax.set_xlabel("generation")
    ax.set_ylabel("weight")
    ax.set_title("weight growth")
    return ax


def page(source, world=None, title=None, eeg_window=None, start_world=None):
    """The four figures on one page (a matplotlib Figure; ``fig.savefig("x.png")``).
    ``eeg_window=(from, to)`` draws those generations of the EEG; ``start_world`` (a map,
    e.g. ``start_map("struc01.zub")``) is the map at the start under the path, for exports
    whose ``world`` is the state at the end."""
    from matplotlib.figure import Figure
    fig = Figure(figsize=(12, 8.5), layout="constrained")
    (a, b), (c, d) = fig.subplots(2, 2)
    raster(source, a)
    eeg(source, b, world=world, window=eeg_window)
    if start_world is not None:
        path(source, start_world, c, when="start")
    else:
        path(source, world, c)
    weights(source, d)
    if title:
        fig.suptitle(title)
    return fig


def start_map(struc):
    """The world map a run starts on, from its structure file (the run's map before its
    first generation, when it was not resumed from a dump): 20 x 20 squares."""
    import warnings
    import numpy
    from . import Simulation
    with _open_regular(struc) as f:
        text = f.read()
    name = os.fsdecode(struc) if isinstance(struc, (str, bytes, os.PathLike)) else "struc"
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        sim = Simulation.from_texts(text, "", struc_name=name, screen=False)
    for w in said:
        if "not a structure file" in str(w.message):
            raise ValueError(str(w.message))
    squares = numpy.array(sim.world, dtype=numpy.int32)
    if not squares.any():
        raise ValueError(f"{name}: no world map in it (not a structure file?)")
    return squares


def _eeg_window(text):
    first, colon, last = text.partition(":")
    try:
        if not colon or not (first.strip() or last.strip()):
            raise ValueError
        window = (int(first) if first.strip() else None, int(last) if last.strip() else None)
    except ValueError:
        raise ValueError(f"--eeg-window takes FROM:TO in generations (e.g. 10000:12000, or "
                         f"10000: to the end), not {text!r}") from None
    return _window(window)


def main(argv=None):
    """frognet-plot: the page of figures from frognet-batch's CSV exports, as a PNG; with
    --sweep, the figures of a sweep's results table."""
    argv = sys.argv[1:] if argv is None else list(argv)
    if "--sweep" in argv:
        from .plot_sweep import main as sweep_main
        return sweep_main(argv)
    ap = argparse.ArgumentParser(
        prog="frognet-plot",
        description="Draws the firing raster, the EEG counts, the frog's path over the world "
                    "map and the weight growth of a run on one page, from the CSV exports of "
                    "frognet-batch (--spikes, --eeg, --agent), its state dump (--state, for "
                    "the map at the end and the trace colours) and its structure file "
                    "(--struc, for the map at the start).",
        epilog="frognet-plot --sweep RESULTS.csv [--metric M] [--x C [--y C]] [-o F.png] "
               "draws a metric of a frognet-sweep results table against one swept value, or "
               "as a heat map over two, and with --curves against the generation "
               "(frognet-plot --sweep --help tells more).")
    ap.add_argument("--spikes", required=True, help="spikes CSV (frognet-batch --spikes)")
    ap.add_argument("--eeg", required=True, help="EEG CSV (frognet-batch --eeg)")
    ap.add_argument("--agent", required=True, help="agent CSV (frognet-batch --agent)")
    ap.add_argument("--state", help="state dump (frognet-batch --state) for the world map")
    ap.add_argument("--struc", help="the structure file the run started from: the path is "
                    "drawn over the map at the start (without it, over the --state map, the "
                    "end)")
    ap.add_argument("--weights", help="variables CSV of a recorder (Recorder.write_csv)")
    ap.add_argument("--eeg-window", metavar="FROM:TO",
                    help="draws these generations of the EEG (FROM: or :TO leave a side open)")
    ap.add_argument("--title", help="title of the page")
    ap.add_argument("-o", "--output", required=True, help="PNG file to write")
    from . import __version__
    ap.add_argument("--version", action="version", version=f"frognet-plot {__version__}")
    args = ap.parse_args(argv)
    try:
        data = frames(args.spikes, args.eeg, args.agent, args.weights)
        world = None
        if args.state:
            with _open_regular(args.state) as f:
                try:
                    world = json.load(f)
                except ValueError as e:  # also bytes that are no UTF-8
                    raise ValueError(f"{args.state}: not a state dump (not JSON: {e})") from None
            if not isinstance(world, dict):
                raise ValueError(f"{args.state}: not a state dump (no JSON object)")
            try:
                _dump_world(world)
            except ValueError as e:
                raise ValueError(f"{args.state}: {e}") from None
        window = None if args.eeg_window is None else _eeg_window(args.eeg_window)
        start = None
        if args.struc:
            start = start_map(args.struc)
        fig = page(data, world, args.title, eeg_window=window, start_world=start)
    except (OSError, ValueError, KeyError) as e:
        print(f"frognet-plot: {_message(e)}", file=sys.stderr)
        return 2
    try:
        fig.savefig(args.output, dpi=100)
    except OSError as e:
        print(f"frognet-plot: cannot write \"{args.output}\": {e.strerror or e}", file=sys.stderr)
        return 2
    return 0


def _message(e):
    if isinstance(e, OSError) and e.filename is not None and e.strerror:
        return f"cannot read \"{e.filename}\": {e.strerror}"
    return str(e)


if __name__ == "__main__":
    sys.exit(main())


def animate(source, world=None, frames=120, interval=50):
    """The raster and the frog's path growing over the recorded generations, as a matplotlib
    animation of ``frames`` steps ``interval`` ms apart. In a notebook it shows inline as the
    cell's result (an HTML player); elsewhere ``.save("run.gif")`` or ``.to_jshtml()``."""
    import numpy
    from matplotlib.animation import FuncAnimation
    from matplotlib.figure import Figure

    class _InlineAnimation(FuncAnimation):
        def _repr_html_(self):
            return self.to_jshtml()

    if isinstance(frames, bool) or not isinstance(frames, int) or frames < 1:
        raise ValueError(f"frames is a whole number 1 or more, not {frames!r}")
    data = _frames_of(source)
    s, a = data["spikes"], data["agent"]
    gen = s["gen"].to_numpy(dtype="int64")
    cell = s["cell"].to_numpy(dtype="int64")
    agen = a["gen"].to_numpy(dtype="int64")
    ends = [int(v.max()) for v in (gen, agen) if len(v)]
    starts = [int(v.min()) for v in (gen, agen) if len(v)]
    first, last = (min(starts), max(ends)) if ends else (0, 1)
    span = last - first + 1
    columns = 600
    width = max(1, -(-span // columns))
    full = numpy.zeros((100, -(-span // width)))
    inside = (cell >= 0) & (cell < 100)
    numpy.add.at(full, (cell[inside], (gen[inside] - first) // width), 1.0 / width)

    fig = Figure(figsize=(11, 4.2), layout="constrained")
    ax_r, ax_p = fig.subplots(1, 2, width_ratios=[1.8, 1])
    shown = numpy.zeros_like(full)
    image = ax_r.imshow(shown, aspect="auto", cmap="Greys", vmin=0, vmax=max(full.max(), 1e-9),
                        interpolation="nearest",
                        extent=(first - 0.5, first - 0.5 + full.shape[1] * width, 99.5, -0.5))
    ax_r.set_xlabel("generation")
    ax_r.set_ylabel("cell")
    ax_r.set_title("firing raster")
    squares = getattr(source, "start_world", None)  # a recorder's map when it started
    if squares is None:
        squares, _ = _world_of(world)
    if squares is not None:
        ax_p.imshow(numpy.array([[_rgb(_frognet.SQUARE_COLOURS[v] if 0 <= v < 8 else 0)
                                  for v in row] for row in squares]),
                    interpolation="nearest", extent=(-0.5, 19.5, 19.5, -0.5))
    (trail,) = ax_p.plot([], [], color=_rgb(15), lw=1.2, alpha=0.8)
    (frog,) = ax_p.plot([], [], "s", color=_rgb(12))
    ax_p.set_xlim(-0.5, 19.5)
    ax_p.set_ylim(19.5, -0.5)
    ax_p.set_aspect("equal")
    ax_p.set_title("the frog's path")
    heading = fig.suptitle("")
    x, y = a["x"].to_numpy(), a["y"].to_numpy()
    steps = numpy.linspace(first, last, frames).round().astype("int64") if frames > 1 else [last]

    def draw(k):
        g = int(steps[k])
        upto = (g - first) // width + 1
        shown[:, :upto] = full[:, :upto]
        shown[:, upto:] = 0
        image.set_data(shown)
        n = int(numpy.searchsorted(agen, g, side="right"))
        trail.set_data(x[:n], y[:n])
        frog.set_data(x[n - 1:n], y[n - 1:n])
        heading.set_text(f"generation {g}")
        return image, trail, frog, heading

    return _InlineAnimation(fig, draw, frames=len(steps), interval=interval, blit=False)
