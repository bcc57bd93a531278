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


def eeg(source, ax=None, world=None):
    """The four EEG counts (firing cells of each range), stacked from eeg0 at the top as the
    program draws its traces; long runs are shown as means over windows of generations.
    With the Simulation or dump as ``world``, in the colours of the program's traces."""
    ax = _axes(ax)
    e = _frames_of(source)["eeg"]
    _, colours = _world_of(world)
    window = max(1, len(e) // 600)
    step = 1.15 * max(1, max(int(e[f"eeg{k}"].max()) if len(e) else 0 for k in range(4)))
    for k in range(4):
        kw = {"color": _rgb(colours[k])} if colours else {}
        counts = e[f"eeg{k}"].rolling(window, min_periods=1).mean() if window > 1 else e[f"eeg{k}"]
        ax.plot(e["gen"], counts + step * (3 - k), lw=0.7, label=f"eeg{k}", **kw)
    ax.set_yticks([step * (3 - k) for k in range(4)], [f"eeg{k}" for k in range(4)])
    ax.set_ylim(-2, 4 * step)
    ax.set_xlabel("generation")
    ax.set_facecolor("black" if colours else "white")
    mean = f", means over {window} generations" if window > 1 else ""
    ax.set_title(f"EEG counts (firing cells per range{mean})")
    return ax


def path(source, world=None, ax=None):
    """The squares the frog stood on, drawn over the world map in the program's colours
    (the map as ``world`` holds it: a Simulation, a state dump or a 20 x 20 array)."""
    import numpy
    ax = _axes(ax)
    a = _frames_of(source)["agent"]
    squares, _ = _world_of(world)
    if squares is not None:
        image = numpy.array([[_rgb(_frognet.SQUARE_COLOURS[v] if 0 <= v < 8 else 0)
                              for v in row] for row in squares])
        ax.imshow(image, interpolation="nearest", extent=(-0.5, 19.5, 19.5, -0.5))
    ax.plot(a["x"], a["y"], color=_rgb(15), lw=1.2, alpha=0.8)
    if len(a):
        ax.plot(a["x"].iloc[0], a["y"].iloc[0], "o", color=_rgb(10), label="start")
        ax.plot(a["x"].iloc[-1], a["y"].iloc[-1], "s", color=_rgb(12), label="end")
        ax.legend(loc="lower right", fontsize="small")
    ax.set_xlim(-0.5, 19.5)
    ax.set_ylim(19.5, -0.5)
    ax.set_aspect("equal")
    ax.set_title("the frog's path")
    return ax


def weights(source, ax=None):
    """The recorded weights (variables named SynWei[c][k]) over the generations."""
    ax = _axes(ax)
    v = _frames_of(source).get("variables")
    columns = [c for c in (v.columns if v is not None else []) if c.startswith("SynWei")]
    for c in columns:
        ax.plot(v["gen"], v[c], lw=0.8, label=c)
    if not columns:
        ax.text(0.5, 0.5, "no weights recorded\n(record variables={'SynWei': ...})",
                ha="center", va="center", transform=ax.transAxes)
    elif len(columns) <= 8:
        ax.legend(fontsize="x-small")
    ax.set_xlabel("generation")
    ax.set_ylabel("weight")
    ax.set_title("weight growth")
    return ax


def page(source, world=None, title=None):
    """The four figures on one page (a matplotlib Figure; ``fig.savefig("x.png")``)."""
    from matplotlib.figure import Figure
    fig = Figure(figsize=(12, 8.5), layout="constrained")
    (a, b), (c, d) = fig.subplots(2, 2)
    raster(source, a)
    eeg(source, b, world=world)
    path(source, world, c)
    weights(source, d)
    if title:
        fig.suptitle(title)
    return fig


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
                    "frognet-batch (--spikes, --eeg, --agent) and its state dump (--state, "
                    "for the map and the trace colours).",
        epilog="frognet-plot --sweep RESULTS.csv [--metric M] [--x C [--y C]] [-o F.png] "
               "draws a metric of a frognet-sweep results table against one swept value, or "
               "as a heat map over two (frognet-plot --sweep --help tells more).")
    ap.add_argument("--spikes", required=True, help="spikes CSV (frognet-batch --spikes)")
    ap.add_argument("--eeg", required=True, help="EEG CSV (frognet-batch --eeg)")
    ap.add_argument("--agent", required=True, help="agent CSV (frognet-batch --agent)")
    ap.add_argument("--state", help="state dump (frognet-batch --state) for the world map")
    ap.add_argument("--weights", help="variables CSV of a recorder (Recorder.write_csv)")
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
        fig = page(data, world, args.title)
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
