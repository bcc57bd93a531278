"""Recorders: what a run does, kept in growing numpy-ready buffers of plain numbers.

    rec = sim.record(spikes=True, eeg=True, agent=True,
                     variables={"SynWei": sim.growing_synapses()}, every=10)
    sim.run(5000)
    gen, cell = rec.spikes          # one entry per spike
    whole = sim.record(variables=["SynWei", "State"], every={"variables": 100})
    sim.run(1000)
    whole.arrays["SynWei"]          # (T, 100, 36), T = whole.variables[0].size
    rec.write_csv(spikes="spikes.csv", eeg="eeg.csv", agent="agent.csv")
    frames = rec.to_pandas()        # DataFrames "spikes", "eeg", "agent", "variables"

The CSV files have the batch program's columns and bytes (``frognet-batch --spikes --eeg
--agent`` for the same run); the arrays hold the same numbers.
"""

import os
import re

import numpy as np

from . import _frognet

_NAME = re.compile(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s*((?:\[\s*-?\d+\s*\]\s*)*)$")


def _parse_name(text):
    m = _NAME.match(text)
    if not m:
        raise ValueError(f"a variable is written like 'SynWei[42][3]', not {text!r}")
    return m.group(1), [int(i) for i in re.findall(r"-?\d+", m.group(2))]


def _index_list(index, name):
    if isinstance(index, bool):
        raise TypeError(f"{name}: an index is a whole number, not bool")
    if hasattr(index, "__index__"):
        return [index.__index__()]
    if isinstance(index, (tuple, list)):
        return [_index_list(i, name)[0] for i in index]
    raise TypeError(f"{name}: an index is a whole number or a tuple, not {type(index).__name__}")


def parse_variables(variables):
    """[(table, [indices])] from None, "SynWei[1][2]", a list of such names or of
    (table, index...) tuples, or a dict {table: [index, ...]}."""
    if variables is None:
        return []
    if isinstance(variables, str):
        variables = [variables]
    out = []
    if isinstance(variables, dict):
        for name, indices in variables.items():
            if not isinstance(name, str):
                raise TypeError(f"a variable table is named by a str, not {type(name).__name__}")
            if indices is None or indices == ():
                out.append((name, []))
                continue
            for index in indices:
                out.append((name, _index_list(index, name)))
        return out
    for item in variables:
        if isinstance(item, str):
            out.append(_parse_name(item))
        elif isinstance(item, tuple) and item and isinstance(item[0], str):
            out.append((item[0], _index_list(list(item[1:]), item[0])))
        else:
            raise TypeError(f"a variable is a name like 'State[3]' or a tuple ('State', 3), "
                            f"not {item!r}")
    return out


# The streams an `every` dict can name; spikes are events, kept in every generation.
EVERY_STREAMS = ("eeg", "agent", "variables", "gif")


def _whole_number(value, name, low=True):
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} is a whole number, not {type(value).__name__}")
    if low and value < 1:
        raise ValueError(f"{name} is 1 or more, not {value}")
    return value


def parse_every(every):
    """{stream: n} for the streams of EVERY_STREAMS from an int (the same for all) or a dict
    naming some of them (the others 1)."""
    if isinstance(every, dict):
        out = dict.fromkeys(EVERY_STREAMS, 1)
        for key, value in every.items():
            if key == "spikes":
                raise ValueError("spikes are kept in every generation; every names "
                                 + ", ".join(EVERY_STREAMS))
            if key not in out:
                raise ValueError(f"every names a stream of {', '.join(EVERY_STREAMS)}, "
                                 f"not {key!r}")
            out[key] = _whole_number(value, f"every[{key!r}]")
        return out
    # An int below 1 is refused where it is used, with the messages it has always had.
    return dict.fromkeys(EVERY_STREAMS, _whole_number(every, "every", low=False))


def _fields_by_name():
    return {f["name"]: f for f in _frognet.fields()}


def variable_specs(variables):
    """(specs, arrays): the recorded variables (one per element, whole arrays spread out in
    index order) and {table: (first column, shape, dtype)} for the tables asked for whole
    (a table name without indices, for a table that has them)."""
    fields = None
    specs, arrays = [], {}
    for name, index in parse_variables(variables):
        if not index:
            fields = fields or _fields_by_name()
            f = fields.get(name)
            if f is not None and f["recordable"] and f["shape"]:
                if name in arrays:
                    raise ValueError(f"{name} is asked for whole twice")
                shape = tuple(f["shape"])
                arrays[name] = (len(specs), shape, np.dtype(f["stored"]))
                specs.extend(_frognet.variable(name, list(i)) for i in np.ndindex(*shape))
                continue
        specs.append(_frognet.variable(name, index))
    return specs, arrays


def _refuse_one_file_twice(named):
    """Two tables written to one file would leave only the last: refused before any is
    written, as the batch program refuses two exports naming one file (links followed)."""
    seen = {}
    for what, p in named:
        if not p:
            continue
        try:
            st = os.stat(p)
            key = (st.st_dev, st.st_ino)
        except OSError:
            key = os.path.realpath(p)
        if key in seen:
            raise ValueError(f"{seen[key]} and {what} name the same file \"{p}\"")
        seen[key] = what


class Recorder:
    """What ``Simulation.record`` returns; see the module's description."""

    def __init__(self, sim, core_recording, every=1, arrays=None):
        self._sim_core = sim._core
        self._rec = core_recording
        self._every = every
        self._arrays = dict(arrays or {})
        # the map as it was when recording started (frognet.plot.path draws the path on it)
        self._start_world = np.array(sim.world, dtype=np.int32)
        self._start_gen = int(sim.gen)

    @property
    def every(self):
        """The ``every`` given to ``record`` (an int, or the dict of each stream's)."""
        return self._every

    @property
    def attached(self):
        """False for a recorder that was unpickled: it holds its data and records nothing."""
        return self._sim_core is not None

    @property
    def start_world(self):
        """The 20 x 20 squares of the world when recording started (a copy), or None for a
        recorder pickled before it was kept."""
        return None if self._start_world is None else self._start_world.copy()

    @property
    def start_gen(self):
        """The generation count when recording started (the first recorded is the next)."""
        return self._start_gen

    @property
    def spikes(self):
        """(gen, cell): int64 generations and int32 cells, one entry per spike, in the
        order of the batch program's spikes export."""
        return self._rec.spikes()

    @property
    def eeg(self):
        """(gen, counts): the sampled generations and their four EEG counts (n x 4)."""
        return self._rec.eeg()

    @property
    def agent(self):
        """dict of arrays: gen, x, y, heading (b"n", b"e", b"s", b"w") and status (the motor
        step's result: b"0" nothing, b"m" moved, b"l" / b"r" turned, b"c" collided). The
        generations are those that are multiples of the agent's ``every`` and, besides,
        every generation with a move, a turn or a collision (a reward comes with a move)."""
        gen, xy, heading, status = self._rec.agent()
        return {"gen": gen, "x": xy[:, 0], "y": xy[:, 1], "heading": heading, "status": status}

    @property
    def variable_names(self):
        return list(self._rec.variable_names)

    @property
    def variables(self):
        """(gen, values): the sampled generations and the variables' values (n x m,
        float64, which holds every stored int32, float and double exactly)."""
        return self._rec.variables()

    @property
    def arrays(self):
        """{table: array} for the tables recorded whole (``variables=["SynWei", "State"]``):
        each shaped (T, *table's shape), e.g. (T, 100, 36), in the table's own dtype, with
        T the sampled generations ``variables[0]``. Their columns are also in ``variables``
        (named "SynWei[0][0]" ...), which the CSV export writes."""
        if not self._arrays:
            return {}
        gen, values = self.variables
        out = {}
        for name, (first, shape, dtype) in self._arrays.items():
            size = int(np.prod(shape))
            out[name] = values[:, first:first + size].astype(dtype).reshape((len(gen),) + shape)
        return out

    @property
    def nbytes(self):
        """Memory held by the buffers."""
        return self._rec.nbytes

    def clear(self):
        """Drops what was recorded; recording goes on."""
        self._rec.clear()

    def stop(self):
        """Stops recording; what was recorded stays (a screen recording is written a last
        time)."""
        if self._sim_core is None:
            return
        self._sim_core.stop_recording(self._rec)
        self._stop_gif()

    # Pickling: the data goes with the recorder; an unpickled one holds it, detached from any
    # simulation (it records nothing; write_csv, to_pandas and the arrays work as before).
    def __getstate__(self):
        r = self._rec
        return {"streams": (r.spikes_on, r.eeg_on, r.agent_on),
                "variables": [_parse_name(n) for n in r.variable_names],
                "every": self._every, "every_streams": tuple(r.every),
                "arrays": {k: (first, shape, dtype.str) for k, (first, shape, dtype)
                           in self._arrays.items()},
                "buffers": r.buffers(), "start_world": self._start_world,
                "start_gen": self._start_gen}

    def __setstate__(self, state):
        specs = [_frognet.variable(name, index) for name, index in state["variables"]]
        rec = _frognet.Recording(*state["streams"], specs, tuple(state["every_streams"]))
        rec.set_buffers(list(state["buffers"]))
        self._sim_core = None
        self._rec = rec
        self._every = state["every"]
        self._arrays = {k: (first, tuple(shape), np.dtype(dtype)) for k, (first, shape, dtype)
                        in state["arrays"].items()}
        self._gif = None
        world = state.get("start_world")
        if world is not None:
            world = np.asarray(world)
            if world.shape != (20, 20) or world.dtype.kind not in "iu":
                raise ValueError("pickled recorder damaged: its start map is not 20 x 20 "
                                 "squares")
            world = world.astype(np.int32)
        self._start_world = world
        self._start_gen = state.get("start_gen")

    def write_csv(self, spikes=None, eeg=None, agent=None, variables=None):
        """Writes the exports of the batch program (``--spikes``, ``--eeg``, ``--agent``)
        for the recorded generations, and the variables as gen plus one column each."""
        from . import _as_path
        named = [(what, _as_path(p, what)) for what, p in (
            ("spikes", spikes), ("eeg", eeg), ("agent", agent), ("variables", variables))
            if p is not None]
        _refuse_one_file_twice(named)
        paths = dict(named)
        self._rec.write_csv(*(os.fsencode(paths.get(what, "")) for what in
                              ("spikes", "eeg", "agent", "variables")))

    def to_pandas(self):
        """dict of DataFrames "spikes", "eeg", "agent" and "variables", with the CSV
        exports' columns (heading and status as one-letter str)."""
        try:
            import pandas
        except ImportError as e:  # pragma: no cover - pandas is optional
            raise ImportError("to_pandas() needs pandas (Debian: python3-pandas)") from e
        frames = {}
        gen, cell = self.spikes
        frames["spikes"] = pandas.DataFrame({"gen": gen, "cell": cell})
        gen, counts = self.eeg
        frames["eeg"] = pandas.DataFrame({"gen": gen, **{f"eeg{k}": counts[:, k] for k in range(4)}})
        a = self.agent
        frames["agent"] = pandas.DataFrame({
            "gen": a["gen"], "x": a["x"], "y": a["y"],
            "heading": a["heading"].astype(str), "status": a["status"].astype(str)})
        gen, values = self.variables
        frames["variables"] = pandas.DataFrame(
            {"gen": gen, **{name: values[:, k] for k, name in enumerate(self.variable_names)}})
        return frames

    # The screen recording (Simulation.record(gif=...)) ----------------------------------
    _gif = None
    _start_world = None
    _start_gen = None

    @property
    def gif(self):
        """The file of the screen recording, or None."""
        return None if self._gif is None else os.fsdecode(self._gif.path)

    @property
    def gif_frames(self):
        """The frames in the screen recording so far (0 without one)."""
        return 0 if self._gif is None else self._gif.frames

    def _stop_gif(self):
        if self._gif is not None:
            self._sim_core.stop_gif(self._gif)

    def __repr__(self):
        gen, _ = self.eeg
        return (f"<frognet.Recorder: {self._rec.spike_count} spikes, {len(gen)} samples, "
                f"{self.nbytes / 1e6:.1f} MB>")

    def _repr_html_(self):
        """A short summary for a notebook: what each stream holds so far."""
        import html
        gen, _ = self.eeg
        rows = [("spikes", f"{len(self.spikes[0])}"), ("EEG samples", f"{len(gen)}"),
                ("agent rows", f"{len(self.agent['gen'])}"),
                ("variables", ", ".join(self.variable_names) or "none"),
                ("screen recording", f"{self.gif} ({self.gif_frames} frames)" if self.gif
                 else "none"),
                ("memory", f"{self.nbytes / 1e6:.1f} MB")]
        cells = "".join(f"<tr><th style=\"text-align:left\">{html.escape(k)}</th>"
                        f"<td style=\"text-align:left\">{html.escape(v)}</td></tr>" for k, v in rows)
        return f"<b>frognet.Recorder</b><table>{cells}</table>"
