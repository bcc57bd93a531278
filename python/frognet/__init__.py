"""frognet from Python: load a network, run it, read its state as numpy arrays, record what
happens, take snapshots and go back to them, drive the key menu, and plot.

    import frognet
    sim = frognet.Simulation(struc="data/struc01.zub", param="data/param01.zub")
    rec = sim.record(spikes=True, eeg=True, agent=True)
    sim.run(5000)
    print(sim.summary())

Everything runs in the same C++ library as the frognet programs, so a run gives the same
state, bit for bit, as ``frognet-batch`` with the same files, seed and generations.
"""

import contextlib
import operator
import os
import warnings

try:
    from . import _frognet
except ImportError as e:
    raise ImportError(f"frognet: its extension module _frognet does not load ({e}); in a build "
                      "tree, build it with: cmake --build build --target _frognet") from e

__all__ = ["Simulation", "Recorder", "Snapshot", "ReaderWarning", "RecordingWarning",
           "PALETTE", "samples", "__version__"]

__version__ = _frognet.VERSION

N_C = _frognet.N_C
MAX_SYN = _frognet.MAX_SYN
MNT = _frognet.MNT

# The 16 screen colours as (red, green, blue), 0-255 each: the colours of the screenshots,
# recordings and ``Simulation.screen(rgb=True)``.
PALETTE = tuple(((v >> 16) & 255, (v >> 8) & 255, v & 255) for v in _frognet.PALETTE)


def samples():
    """The sample files as {"struc": path, "param": path}: the repository's data/ for the
    package of a build tree, share/frognet/ beside the installed package's prefix. They are
    what ``Simulation()`` loads without file names; ``Simulation(**frognet.samples())``."""
    here = os.path.dirname(os.path.abspath(__file__))
    try:
        with open(os.path.join(here, "samples_dir.txt"), encoding="utf-8") as f:
            folder = f.read().strip()
    except OSError as e:
        raise FileNotFoundError(f"frognet: the package in {here} does not say where its sample "
                                f"files are (samples_dir.txt: {e.strerror})") from None
    folder = os.path.normpath(os.path.join(here, folder))
    return {"struc": os.path.join(folder, "struc01.zub"),
            "param": os.path.join(folder, "param01.zub")}


class RecordingWarning(UserWarning):
    """What a screen recording has to say: it stopped at its size limit, or holds none of
    the generations it was to record."""


class ReaderWarning(UserWarning):
    """A message of the structure or parameter file reader (the batch program prints these
    on standard error)."""


def _as_bytes(text, what):
    if isinstance(text, bytes):
        return text
    if isinstance(text, (bytearray, memoryview)):
        return bytes(text)
    if isinstance(text, str):
        return text.encode("utf-8", "surrogateescape")
    raise TypeError(f"{what} is the file's contents as bytes or str, not {type(text).__name__}")


def _as_path(path, what):
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"{what} is a file name, not {type(path).__name__}")
    path = os.fsdecode(os.fspath(path))
    if "\0" in path:
        # the C library would end the name at the NUL and take another file
        raise ValueError(f"{what}: a file name holds no NUL character, not {path!r}")
    return path


class Snapshot:
    """The whole system at one generation (model, generator, world, agent, display state and
    the screen), as bytes. Restore it with ``Simulation.restore``; it pickles, so it can be
    sent to other processes of the same build."""

    __slots__ = ("data",)

    def __init__(self, data):
        self.data = bytes(data)

    @property
    def gen(self):
        """The generation count stored in the snapshot."""
        return _frognet.snapshot_generation(self.data)

    def __getstate__(self):
        return self.data

    def __setstate__(self, data):
        self.data = data

    def __repr__(self):
        return f"<frognet.Snapshot at generation {self.gen}, {len(self.data)} bytes>"


from .params import Params  # noqa: E402
from .recorder import Recorder, parse_every, parse_variables, variable_specs  # noqa: E402
from .state import NetworkView, StateEdit  # noqa: E402


class Simulation:
    """One frognet system with its headless screen.

    ``Simulation(struc=..., param=..., seed=None)`` does what ``frognet-batch --struc --param
    [--seed]`` does (without file names, the sample files of ``samples()``): loads both files
    without dialogs, starts up, and with a seed makes the
    warm reset with that seed. The readers' messages become ``ReaderWarning`` warnings and are
    kept in ``messages``; a file that cannot be opened raises ``OSError`` naming it.

    With ``screen=False`` nothing is ever drawn: runs take only the model's steps, and every
    state, figure, recording and dump is the same, bit for bit, as with a screen. Only
    ``screen()``, ``screenshot()`` and ``keys()`` need one and raise RuntimeError without.
    """

    def __init__(self, struc=None, param=None, seed=None, *, screen=True, _core=None):
        if _core is None:
            if struc is None or param is None:
                found = samples()
                struc = found["struc"] if struc is None else struc
                param = found["param"] if param is None else param
            _core = _frognet.Core.from_files(os.fsencode(_as_path(struc, "struc")),
                                             os.fsencode(_as_path(param, "param")), seed,
                                             screen=bool(screen))
        self._core = _core
        self._recorders = []
        self.messages = [f"{file}: {line}" for file, line in _core.messages]
        for message in self.messages:
            warnings.warn(message, ReaderWarning, stacklevel=3)
        self.params = Params(_core)
        self.net = NetworkView(_core)

    @classmethod
    def from_texts(cls, struc_text, param_text, seed=None, struc_name="struc",
                   param_name="param", screen=True):
        """The same as ``Simulation(...)`` from the files' contents (bytes or str); the names
        only name the files in the messages."""
        core = _frognet.Core.from_texts(_as_bytes(struc_text, "struc_text"),
                                        _as_bytes(param_text, "param_text"), seed,
                                        os.fsencode(str(struc_name)),
                                        os.fsencode(str(param_name)), screen=bool(screen))
        return cls(_core=core)

    @classmethod
    def from_json(cls, dump, screen=True):
        """Goes on from a state dump (``to_json()`` or ``frognet-batch --state``): the dump's
        text, or the name of a file holding it. The run continues bit for bit, as
        ``frognet-batch --resume`` does; the screen starts black with the map and read-out."""
        screen = bool(screen)
        if isinstance(dump, os.PathLike) or (isinstance(dump, str) and not dump.lstrip().startswith("{")):
            # read as --resume reads it: a FIFO, a device or a file beyond 64 MiB is refused
            path = os.fsencode(_as_path(dump, "dump"))
            return cls(_core=_frognet.Core.from_json_file(path, screen=screen))
        if isinstance(dump, bytes):
            dump = dump.decode("utf-8")
        if not isinstance(dump, str):
            raise TypeError(f"from_json takes the dump's text or a file name, not {type(dump).__name__}")
        return cls(_core=_frognet.Core.from_json(dump, screen=screen))

    # Running -------------------------------------------------------------------------
    def run(self, n, progress=False, every=None, callback=None):
        """Runs ``n`` generations with all their drawing (none without a screen), without
        holding the GIL. Ctrl-C
        ends the run after the generation in progress and raises KeyboardInterrupt; the state
        is whole and ``gen`` tells where it stopped.

        With ``callback``, ``callback(sim)`` is called after every ``every`` generations of
        this run (after generation ``every``, ``2 * every``, ... of it), inside an edit: it
        may read everything and change the state as in ``with sim.edit() as net:`` (through
        ``sim.net``, ``sim.world``, ``set_cell``, ``set_synapse``, ``lesion``, ``sim.params``)
        and its changes are checked when it returns. What it raises, or a change refused,
        ends the run there and is raised; the refused change is not made. The generations
        between the calls run in C++ as in a run without a callback."""
        if isinstance(n, bool) or not isinstance(n, int) and not hasattr(n, "__index__"):
            raise TypeError(f"run() takes a whole number of generations, not {type(n).__name__}")
        if callback is None:
            if every is not None:
                raise TypeError("run(): every is given with a callback")
            try:
                self._core.run(int(n), bool(progress))
            finally:
                self._warn_recording_news()
            return
        if not callable(callback):
            raise TypeError(f"run(): callback is a function of the simulation, not {type(callback).__name__}")
        if every is None:
            every = 1
        if isinstance(every, bool) or not isinstance(every, int) and not hasattr(every, "__index__"):
            raise TypeError(f"run(): every is a whole number of generations, not {type(every).__name__}")
        try:
            self._core.run_with_hook(int(n), bool(progress), int(every), lambda _core: callback(self))
        finally:
            self._warn_recording_news()

    # Editing -------------------------------------------------------------------------
    @contextlib.contextmanager
    def edit(self):
        """``with sim.edit() as net:`` -- the state's arrays as writable numpy views
        (``net.SynWei``, ``net.State``, ``net.LastTir``, ``net.NtInp1``, ``net.World``,
        ``net.RndVec``, ... every array of ``sim.net``, ``sim.world`` and ``sim.generator``)
        and the frog's ``net.Pox``, ``net.Poy``, ``net.Direc``.

        The block works on a draft: ``sim.net`` and ``sim.world`` show it inside the block,
        the dumps, snapshots and summary the state as it was. On leaving the block the
        whole numbers are checked: cell types 0-7, states and LastTir 0 or more, SynNum
        0-36, a used slot's source a cell 0-99 and its type 0-7, squares 0-7, the frog on
        the map heading n, e, s or w, the generator's slot 0-7. A value refused raises
        ValueError naming the element (``src[36, 0] = 100 refused: ...``) and the state stays
        exactly as before the block; so it does when the block raises. Otherwise the draft
        becomes the state: slots past SynNum are emptied, and for each cell whose synapses
        (SynNum, the used slots' sources and types) changed, NeiSta's row and SynEq are made
        again as a load makes them, so the run goes on as one resumed from the dump of the
        edited state. The arrays handed out in the block are read-only after it and no
        longer follow the state. An edit inside an edit (or a callback) joins it. Runs,
        resets, restores and key sessions wait until the block ends (RuntimeError)."""
        core = self._core
        if core.editing:
            yield StateEdit(core)
            return
        core.begin_edit()
        try:
            yield StateEdit(core)
        except BaseException:
            core.end_edit(False)
            raise
        core.end_edit(True)

    def set_synapse(self, cell, slot, **fields):
        """Changes one used synapse slot: ``SynWei``, ``SyNt1``, ``SyNt2`` (reals), ``SynType``
        (0-7) and ``src`` (a cell 0-99), e.g. ``sim.set_synapse(36, 0, SynWei=0.0)``. Checked
        as an edit is: a refused value raises and nothing is changed."""
        names = ("SynType", "src", "SynWei", "SyNt1", "SyNt2")
        for key in fields:
            if key not in names:
                raise TypeError(f"set_synapse: no field {key!r}; the fields are {', '.join(names)}")
        cell, slot = operator.index(cell), operator.index(slot)
        if not 0 <= cell < N_C:
            raise IndexError(f"cell {cell} is outside 0-{N_C - 1}")
        with self.edit() as net:
            used = int(net.SynNum[cell])
            if not 0 <= slot < used:
                raise IndexError(f"slot {slot} of cell {cell} is not used (SynNum[{cell}] is {used}); "
                                 "raise SynNum in sim.edit() to add a synapse")
            for key, value in fields.items():
                array = getattr(net, key)
                if array.dtype.kind == "i":
                    value = operator.index(value)
                else:
                    value = float(value)
                array[cell, slot] = value

    def lesion(self, cells, outgoing=True, incoming=False):
        """Sets to 0 the weights of the synapses whose source is one of ``cells``
        (``outgoing``) and of the synapses of those cells (``incoming``), used slots only.
        ``cells``: a cell number, an iterable of them or a range. Returns how many synapses
        were lesioned."""
        import numpy
        if isinstance(cells, (int, numpy.integer)) and not isinstance(cells, bool):
            cells = [int(cells)]
        chosen = [operator.index(c) for c in cells]
        for c in chosen:
            if not 0 <= c < N_C:
                raise IndexError(f"cell {c} is outside 0-{N_C - 1}")
        with self.edit() as net:
            used = net.used()
            hit = numpy.zeros_like(used)
            if outgoing:
                hit |= used & numpy.isin(net.src, chosen)
            if incoming:
                rows = numpy.zeros(N_C, dtype=bool)
                rows[chosen] = True
                hit |= used & rows[:, None]
            net.SynWei[hit] = 0.0
            return int(hit.sum())

    def keys(self, script):
        """Drives the key menu with a key script (the notation of ``frognet-batch --keys``):
        e.g. ``sim.keys("e{right}hx")``. Runs started from the menu are recorded like
        ``run``; the session ends when the script is used up."""
        if not isinstance(script, str):
            raise TypeError(f"keys() takes a key script as str, not {type(script).__name__}")
        # a name that is no UTF-8 (held as lone surrogates) goes as its bytes, which the
        # script reader refuses, as frognet-batch does
        try:
            self._core.keys(script.encode("utf-8", "surrogateescape"))
        finally:
            self._warn_recording_news()

    def reset(self, seed=None):
        """The warm reset (key "r"): RETURN's default seed when ``seed`` is None, else the
        typed seed (0 to 32767; another raises ValueError and nothing is reset)."""
        self._core.warm_reset(seed)

    @property
    def has_screen(self):
        """False for a Simulation made with ``screen=False``, which never draws."""
        return self._core.has_screen

    @property
    def gen(self):
        """``Gen``: generations run since the last reset."""
        return self._core.gen

    # Results -------------------------------------------------------------------------
    def summary(self):
        """The run's figures, counted since the last reset (the start-up, ``reset``, the
        warm reset of key "r") or ``reset_summary()``. They are part of the state: snapshots,
        ``restore``, pickling, ``to_json``/``from_json`` and ``frognet-batch --resume`` carry
        them, so after a restore they are those of a straight run to that generation."""
        return self._core.summary()

    def reset_summary(self):
        self._core.reset_summary()

    def to_json(self):
        """The state dump, the same bytes as ``frognet-batch --state`` writes."""
        return self._core.to_json()

    def screen(self, rgb=False):
        """A copy of the 480 x 640 screen, as colour numbers (0-15; the plots' marker 143).

        ``rgb=True`` gives the screen as a (480, 640, 3) uint8 array in the colours of the
        screenshots (``PALETTE``; a number above 15 shows as its low four bits, as in a
        screenshot), ready for ``matplotlib.pyplot.imshow``."""
        numbers = self._core.screen()
        if not rgb:
            return numbers
        import numpy
        return numpy.array(PALETTE, dtype=numpy.uint8)[numbers & 15]

    def screenshot(self, path):
        """Writes the screen as a PNG, as ``frognet-batch --screenshot`` does."""
        self._core.screenshot(os.fsencode(_as_path(path, "path")))

    def save_params(self, path):
        """Saves the parameter set as key "v" does: the same layout, written safely (a
        temporary file renamed over the old one)."""
        self._core.save_params(os.fsencode(_as_path(path, "path")))

    # State ---------------------------------------------------------------------------
    @property
    def world(self):
        """``World``: the 20 x 20 square values (row y first), a read-only live view."""
        return self._core.view("World")

    @property
    def agent(self):
        """The frog: ``Pox``, ``Poy``, ``Direc``, the motor drives ``Left``, ``Move``,
        ``Right`` and ``pause``."""
        return self._core.agent()

    @property
    def seed(self):
        """``SEED`` of the generator."""
        return self._core.seed

    @property
    def generator(self):
        """``RndVec``: the generator's eight values, a read-only live view."""
        return self._core.view("RndVec")

    def set_cell(self, cell, **fields):
        """Changes a cell as the cell inspector does: ``Type`` (0-7), ``State`` and
        ``LastTir`` (0 or more), ``AuxInp``, and NT levels ``NtInp1`` / ``NtInp2`` (a dict
        ``{NT: level}`` or 8 levels, as stored). What the inspector refuses raises
        ValueError, and then nothing is changed."""
        self._core.set_cell(cell, fields)

    def growing_synapses(self):
        """(cell, slot) of every synapse whose weight can grow: a used slot (slot <
        ``SynNum[cell]``) whose ``ACTIVE[Type[cell]][SynType[cell][slot]]`` is set, in cell,
        then slot order; the synapses ``frognet-batch --weights`` exports."""
        return self._core.synapses(True)

    def used_synapses(self):
        """(cell, slot) of every used synapse slot (slot < ``SynNum[cell]``), in cell, then
        slot order; the synapses ``frognet-batch --weights-of all`` exports."""
        return self._core.synapses(False)

    # Recording -----------------------------------------------------------------------
    def record(self, spikes=True, eeg=True, agent=True, variables=None, every=1, *,
               gif=None, fps=20, max_mb=200):
        """A recorder of the generations run from now on (by ``run`` and ``keys``): spikes,
        the four EEG counts, the agent, and chosen state variables, e.g.
        ``variables=["SynWei[42][3]", "State[7]"]`` or ``{"SynWei": sim.growing_synapses()}``.
        ``variables=["SynWei", "State"]`` records whole tables (``rec.arrays``).
        EEG, agent and variables are sampled in generations that are multiples of ``every``;
        ``every={"variables": 100}`` gives each stream its own (``"eeg"``, ``"agent"``,
        ``"variables"``, ``"gif"``; those left out 1). Spikes are kept in every generation,
        and so are the agent's moves, turns and collisions, whatever its ``every``.

        ``gif="run.gif"`` also records the screen as an animated GIF: the screen now, after
        every generation that is a multiple of ``every`` and at every key a ``keys()`` script
        waits on, played at ``fps`` frames a second (1 to 50). The file is written whole
        after every ``run()`` and ``keys()`` and by ``stop()``; it never grows past
        ``max_mb`` MiB (a ``RecordingWarning`` says when the recording stopped there)."""
        streams = parse_every(every)
        specs, arrays = variable_specs(variables)
        stream = None
        if gif is not None:
            stream = self._record_gif(gif, streams["gif"], fps, max_mb)
        core = self._core.record(bool(spikes), bool(eeg), bool(agent), specs,
                                 (streams["eeg"], streams["agent"], streams["variables"]))
        rec = Recorder(self, core, every, arrays)
        rec._gif = stream
        return rec

    def _record_gif(self, gif, every, fps, max_mb):
        path = _as_path(gif, "gif")
        if not path.lower().endswith(".gif"):
            raise ValueError(f"gif names a .gif file, not {path!r}")
        for name, value in (("fps", fps), ("max_mb", max_mb)):
            if isinstance(value, bool) or not isinstance(value, int):
                raise TypeError(f"{name} is a whole number, not {type(value).__name__}")
        return self._core.record_gif(os.fsencode(path), every, fps, max_mb)

    def _warn_recording_news(self):
        for message in self._core.gif_news():
            warnings.warn(message, RecordingWarning, stacklevel=3)

    # Snapshots -----------------------------------------------------------------------
    def snapshot(self):
        return Snapshot(self._core.snapshot())

    def restore(self, snap):
        """Puts the whole system back as it was at ``snap`` (recorders keep recording)."""
        if isinstance(snap, Snapshot):
            snap = snap.data
        if not isinstance(snap, (bytes, bytearray)):
            raise TypeError(f"restore() takes a Snapshot, not {type(snap).__name__}")
        self._core.restore(bytes(snap))

    def __getstate__(self):
        return {"snapshot": self._core.snapshot(), "messages": self.messages,
                "screen": self._core.has_screen}

    def __setstate__(self, state):
        core = _frognet.Core(screen=state.get("screen", True))
        core.restore(state["snapshot"])
        self._core = core
        self._recorders = []
        self.messages = list(state["messages"])
        self.params = Params(core)
        self.net = NetworkView(core)

    def __repr__(self):
        return f"<frognet.Simulation at generation {self.gen}>"

    def _repr_png_(self):
        """The screenshot's PNG bytes, so that a notebook shows the screen; None (the text
        form is shown instead) for a Simulation without a screen."""
        if not self.has_screen:
            return None
        import tempfile
        with tempfile.TemporaryDirectory(prefix="frognet-") as folder:
            path = os.path.join(folder, "screen.png")
            self.screenshot(path)
            with open(path, "rb") as f:
                return f.read()
from .sweep import sweep  # noqa: E402,F401  (frognet.sweep(...): many runs on Dask)
