"""The sweep file: a TOML description of many runs, read, checked and expanded into runs.

    struc = "../data/struc01.zub"          # a path, or a list of paths (swept)
    param = "../data/param01.zub"          # likewise
    generations = 5000
    seeds = ["start-up", 1, 2]             # ranges too: { from = 1, to = 20 }
    repetitions = 1
    combine = "grid"                       # or "zip": swept values side by side
    checkpoint_every = 1000                # optional: figures every K generations

    [parameters]
    ATP = [0.08, 0.1, 0.12]
    "NT_TH[4]" = { from = 1.4, to = 1.6, step = 0.05 }
    "CAT[2][5]" = { from = 0.0, to = 0.2, count = 5 }

    [outputs]                              # files per run, in a folder per run
    state = true
    screenshot = true
    spikes = true
    eeg = true
    weights = true                         # weights.csv, as frognet-batch --weights
    weights_every = 100                    # a row every 100 generations (default 1)
    weights_of = "growing"                 # or "all" used synapses (default growing)
    agent = true
    folder = "runs"                        # relative to the results file's folder

    [python]                               # a protocol of one's own, in a Python file
    file = "study.py"
    setup = "lesion"                       # setup(sim) or setup(sim, run), before the run
    measure = "weights"                    # measure(sim) -> {name: number}, columns
    protocol = { 10000 = "learning_off" }  # f(sim) after 10000 generations

Paths are relative to the sweep file. Every fault is a SweepFileError naming the file, the
line and the key, raised before anything runs.
"""

import errno
import hashlib
import itertools
import json
import math
import os
import re
import stat
import sys
import tomllib
from collections.abc import Sequence
from dataclasses import dataclass, field

from . import _frognet

START_UP = "start-up"  # the state after loading, as the batch program has it without --seed
MAX_SEED = 32767
INT16 = (-32768, 32767)

# The parameter set: name -> (shape, whole numbers), from the module's table of fields.
PARAMETERS = {f["name"]: (tuple(f["shape"]), f["whole"]) for f in _frognet.fields()
              if f["part"] == "param" and not f["derived_from"]}
# Factors worked out from the half-lives whenever those change: swept through them.
DERIVED = {f["name"]: f["derived_from"] for f in _frognet.fields() if f["derived_from"]}

OUTPUT_KINDS = ("state", "screenshot", "spikes", "eeg", "agent", "weights")
OUTPUT_FILES = {"state": "state.json", "screenshot": "screen.png", "spikes": "spikes.csv",
                "weights": "weights.csv",
                "eeg": "eeg.csv", "agent": "agent.csv"}
TOP_KEYS = ("paths_from", "struc", "param", "generations", "seeds", "repetitions", "combine",
            "checkpoint_every", "checkpoints", "parameters", "outputs", "python")
PYTHON_KEYS = ("file", "setup", "measure", "protocol")
ROLES = ("setup", "measure", "protocol")
MAX_GENERATIONS = 1 << 62
MAX_RUNS = 10_000_000
MAX_CHECKPOINTS = 10_000  # a row holds 12 figures for each


MAX_SWEEP_FILE_BYTES = 64 << 20  # far beyond any sweep file, as for the data files
MAX_INPUT_FILE_BYTES = 64 << 20  # the structure and parameter files: frognet-batch's limit

_NOT_REGULAR = ((stat.S_ISFIFO, "a FIFO"), (stat.S_ISCHR, "a character device"),
                (stat.S_ISBLK, "a block device"), (stat.S_ISSOCK, "a socket"))


def read_regular_file(path, limit=None):
    """The bytes of a file that must be a regular file. Opened without waiting for a
    writer, so a FIFO, a device or a socket is refused at once (OSError "a FIFO, not a
    regular file"), as a folder is; so is a file of more than `limit` bytes."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    with os.fdopen(fd, "rb") as f:
        mode = os.fstat(fd).st_mode
        if stat.S_ISDIR(mode):
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
        for test, kind in _NOT_REGULAR:
            if test(mode):
                raise OSError(errno.EINVAL, f"{kind}, not a regular file", path)
        if limit is not None and os.fstat(fd).st_size > limit:  # refused unread
            raise OSError(errno.EFBIG, os.strerror(errno.EFBIG), path)
        data = f.read() if limit is None else f.read(limit + 1)
    if limit is not None and len(data) > limit:
        raise OSError(errno.EFBIG, os.strerror(errno.EFBIG), path)
    return data


class SweepFileError(Exception):
    """A sweep file that cannot be run; the message names the file, line and key."""

    def __init__(self, path, line, key, message):
        self.path, self.line, self.key = path, line, key
        where = f"{path}:{line}" if line else str(path)
        super().__init__(f"{where}: {key}: {message}" if key else f"{where}: {message}")


@dataclass(frozen=True)
class Setting:
    """One parameter entry: `NT_TH[3]` is name "NT_TH", index (3,)."""
    key: str
    name: str
    index: tuple
    whole: bool


@dataclass(frozen=True)
class Run:
    """One run of a sweep: its number, the swept values by column, seed and repetition."""
    number: int
    struc: str          # path of the structure file
    param: str          # path of the parameter file
    seed: object        # START_UP or an int
    repetition: int
    values: tuple       # (column, value) of every swept value, in column order

    def settings(self, sweep):
        by_key = dict(self.values)
        return [(s, by_key[s.key]) for s in sweep.settings]


@dataclass
class Sweep:
    path: str
    generations: int
    checkpoint_every: int
    seeds: list
    repetitions: int
    combine: str
    strucs: list                 # paths (one, or the swept list)
    params: list
    settings: list               # Setting per swept parameter, in file order
    values: dict                 # key -> list of values
    outputs: list                # requested OUTPUT_KINDS
    output_folder: str
    # the weights output's settings: weights_every, weights_of
    weights: dict = field(default_factory=lambda: dict(WEIGHTS_SETTINGS))
    names: dict = field(default_factory=dict)         # path -> as the sweep file gives it
    reader: object = None                             # finds keys' lines for messages
    file_hashes: dict = field(default_factory=dict)   # path -> SHA-256 hex
    runs: object = field(default_factory=list)  # a Runs sequence, made by load
    at: list = None              # checkpoints given as a list (else from checkpoint_every)
    doc: dict = None             # the keys as given (a dict sweep's text is made from it)
    base: str = ""               # where the relative paths of `doc` start
    user: object = None          # the Protocol: functions of one's own, or None

    @property
    def protocol_generations(self):
        return sorted(self.user.protocol) if self.user else []

    @property
    def swept_columns(self):
        cols = []
        if len(self.strucs) > 1:
            cols.append("struc")
        if len(self.params) > 1:
            cols.append("param")
        return cols + [s.key for s in self.settings]

    @property
    def checkpoints(self):
        """Generations at which figures are taken before the end of a run."""
        if self.at is not None:
            return list(self.at)
        k = self.checkpoint_every
        if not k:
            return []
        return list(range(k, self.generations, k))

    def identity(self):
        """A hash of everything that decides the rows: runs, generations, checkpoints and
        the contents of the input files. The outputs asked for do not change it.

        The hash of the JSON text {"checkpoints": ..., "generations": ..., "runs": [...]}
        (keys sorted, no spaces), fed to it run by run: a sweep of millions of runs never
        holds the text whole. With functions of one's own the text has a "protocol" too,
        the identity of those functions (see Protocol.identity)."""
        h = hashlib.sha256()
        protocol = f'"protocol":{_json(self.user.identity)},' if self.user else ""
        h.update(f'{{"checkpoints":{_json(self.checkpoints)},"generations":'
                 f'{_json(self.generations)},{protocol}"runs":['.encode())
        for piece in self.runs.texts(self.names, self.file_hashes):
            h.update(piece.encode())
        h.update(b"]}")
        return h.hexdigest()[:16]


def _json(v):
    return json.dumps(v, sort_keys=True, separators=(",", ":"))


class Runs(Sequence):
    """The runs of a sweep, each made when it is asked for: run n of a grid is the point
    n // (seeds x repetitions) of the swept values (the last one changing fastest), then
    its seed and repetition. A sweep of ten million runs holds no list of them."""

    def __init__(self, axes, combine, seeds, repetitions, strucs, params, names):
        self._axes = [(col, vals) for col, vals, _ in axes]
        self._zip = combine == "zip" and bool(axes)
        self._seeds, self._reps = seeds, repetitions
        self._struc, self._param, self._names = strucs[0], params[0], names
        points = len(axes[0][1]) if self._zip else math.prod(len(a[1]) for a in axes)
        self._len = points * len(seeds) * repetitions

    def __len__(self):
        return self._len

    def texts(self, names, hashes):
        """The runs as the JSON text of the sweep's identity, in pieces: run by run
        [number, struc, its SHA-256, param, its SHA-256, seed, repetition, [[column,
        value], ...]], separated by commas. Each swept value's text is made once."""
        per_axis = [[(col, v, f"[{_json(col)},{_json(names[v] if col in ('struc', 'param') else v)}]")
                     for v in vals] for col, vals in self._axes]
        points = zip(*per_axis) if self._zip else itertools.product(*per_axis)
        seeds = [_json(s) for s in self._seeds]
        reps = range(1, self._reps + 1)
        n = 0
        pending = []
        comma = ""  # before every piece but the first
        for point in points:
            cols = {c: v for c, v, _ in point}
            struc, param = cols.get("struc", self._struc), cols.get("param", self._param)
            files = (f"{_json(names[struc])},{_json(hashes[struc])},"
                     f"{_json(names[param])},{_json(hashes[param])}")
            values = "[" + ",".join(t for _, _, t in point) + "]"
            for seed in seeds:
                for rep in reps:
                    pending.append(f"[{n},{files},{seed},{rep},{values}]")
                    n += 1
                    if len(pending) >= 4096:
                        yield comma + ",".join(pending)
                        pending, comma = [], ","
        if pending:
            yield comma + ",".join(pending)

    def __getitem__(self, n):
        if isinstance(n, slice):
            return [self[i] for i in range(*n.indices(self._len))]
        if n < 0:
            n += self._len
        if not 0 <= n < self._len:
            raise IndexError("run number out of range")
        point, rest = divmod(n, len(self._seeds) * self._reps)
        seed, rep = divmod(rest, self._reps)
        if self._zip:
            values = [(col, vals[point]) for col, vals in self._axes]
        else:
            values = []
            for col, vals in reversed(self._axes):
                point, i = divmod(point, len(vals))
                values.append((col, vals[i]))
            values.reverse()
        cols = dict(values)
        shown = tuple((c, self._names[v] if c in ("struc", "param") else v) for c, v in values)
        return Run(n, cols.get("struc", self._struc), cols.get("param", self._param),
                   self._seeds[seed], rep + 1, shown)


class KeyLines:
    """Finds the line of a key in a TOML text, for messages about what tomllib accepted.

    Tracks [table] headers and `key =` lines; a key inside an inline table or array is
    reported at the line of the key that holds it."""

    _header = re.compile(r'^\s*\[\s*([^\[\]]+?)\s*\]\s*(#.*)?$')
    _key = re.compile(r'^\s*("(?:[^"\\]|\\.)*"|\'[^\']*\'|[A-Za-z0-9_.-]+)\s*=')

    def __init__(self, text):
        self.lines = {}
        table = ()
        depth = 0  # open brackets and braces of a value spanning lines
        for number, line in enumerate(text.splitlines(), start=1):
            if depth == 0:
                m = self._header.match(line)
                if m:
                    table = tuple(self._unquote(p) for p in self._split(m.group(1)))
                    self.lines.setdefault(table, number)
                    continue
                m = self._key.match(line)
                if m:
                    path = table + tuple(self._unquote(p) for p in self._split(m.group(1)))
                    self.lines.setdefault(path, number)
            depth = max(0, depth + self._nesting(line))

    @staticmethod
    def _split(dotted):
        parts, cur, quote = [], "", None
        for ch in dotted:
            if quote:
                cur += ch
                if ch == quote:
                    quote = None
            elif ch in "\"'":
                quote = ch
                cur += ch
            elif ch == ".":
                parts.append(cur.strip())
                cur = ""
            else:
                cur += ch
        parts.append(cur.strip())
        return parts

    @staticmethod
    def _unquote(part):
        if len(part) >= 2 and part[0] == part[-1] and part[0] in "\"'":
            return part[1:-1]
        return part

    @staticmethod
    def _nesting(line):
        depth, quote = 0, None
        for i, ch in enumerate(line):
            if quote:
                if ch == quote and line[i - 1] != "\\":
                    quote = None
            elif ch in "\"'":
                quote = ch
            elif ch == "#":
                break
            elif ch in "[{":
                depth += 1
            elif ch in "]}":
                depth -= 1
        # a table header line is balanced; only values spanning lines stay open
        return depth

    def line(self, *path):
        while path:
            if path in self.lines:
                return self.lines[path]
            path = path[:-1]
        return 0


class _Reader:
    def __init__(self, path, text):
        self.path = path
        self.lines = KeyLines(text)
        self.names = {}  # full path -> the path as the file gives it
        self.hashes = {}  # full path -> the SHA-256 of its contents

    def fail(self, path, message):
        key = ".".join(path) if len(path) < 2 or path[0] not in ("parameters", "outputs") \
            else path[-1] if path[0] == "parameters" else ".".join(path)
        raise SweepFileError(self.path, self.lines.line(*path), key, message)


def _is_int(v):
    return isinstance(v, int) and not isinstance(v, bool)


def _is_number(v):
    return (_is_int(v) or isinstance(v, float)) and not isinstance(v, bool)


def _too_large(v):
    """A whole number beyond the largest float (TOML takes integers of any length)."""
    return _is_int(v) and abs(v) > sys.float_info.max


def _shown(v):
    """A whole number of hundreds of digits, for a message: by its length."""
    return f"a whole number of {math.floor(math.log10(abs(v))) + 1} digits"


def _tidy(v):
    """A value of a float range, rid of the last-digit noise of repeated addition."""
    return float(f"{v:.12g}")


def _range_values(rd, path, d, whole):
    """The values of a range table { from, to, step } or { from, to, count }."""
    known = {"from", "to", "step", "count"}
    for k in d:
        if k not in known:
            rd.fail(path, f"unknown key \"{k}\" in a range (a range has from, to and step or count)")
    if "from" not in d or "to" not in d:
        rd.fail(path, "a range needs \"from\" and \"to\"")
    if ("step" in d) == ("count" in d):
        rd.fail(path, "a range needs either \"step\" or \"count\"")
    lo, hi = d["from"], d["to"]
    for name, v in (("from", lo), ("to", hi), ("step", d.get("step", 1))):
        if _too_large(v):
            rd.fail(path, f"\"{name}\" of a range is too large: {_shown(v)}")
    for name, v in (("from", lo), ("to", hi)):
        if not _is_number(v) or (isinstance(v, float) and not math.isfinite(v)):
            rd.fail(path, f"\"{name}\" of a range must be a number, not {v!r}")
        if whole and not _is_int(v):
            rd.fail(path, f"\"{name}\" must be a whole number here, not {v!r}")
    if "count" in d:
        n = d["count"]
        if not _is_int(n) or n < 1:
            rd.fail(path, f"\"count\" of a range must be a whole number of at least 1, not {n!r}")
        if n > MAX_RUNS:
            rd.fail(path, f"\"count\" {n} is more than {MAX_RUNS} values")
        if n == 1:
            if lo != hi:
                rd.fail(path, "a range of count 1 needs \"from\" equal to \"to\"")
            return [lo]
        vals = [lo + (hi - lo) * i / (n - 1) for i in range(n)]
        if whole:
            if any(v != int(v) for v in vals):
                rd.fail(path, f"{n} values from {lo} to {hi} are not all whole numbers")
            return [int(v) for v in vals]
        return [_tidy(v) for v in vals]
    step = d["step"]
    if not _is_number(step) or (isinstance(step, float) and not math.isfinite(step)) or step == 0:
        rd.fail(path, f"\"step\" of a range must be a number other than 0, not {step!r}")
    if whole and not _is_int(step):
        rd.fail(path, f"\"step\" must be a whole number here, not {step!r}")
    span = (hi - lo) / step
    if span < 0:
        rd.fail(path, f"empty range: from {lo} never reaches {hi} by steps of {step}")
    n = math.floor(span + 1e-9) + 1
    if n > MAX_RUNS:
        rd.fail(path, f"the range has {n} values, more than {MAX_RUNS}")
    if _is_int(lo) and _is_int(step):
        return [lo + i * step for i in range(n)]
    return [_tidy(lo + i * step) for i in range(n)]


def _value_list(rd, path, v, whole, what="value"):
    if isinstance(v, dict):
        return _range_values(rd, path, v, whole)
    items = v if isinstance(v, list) else [v]
    if not items:
        rd.fail(path, "an empty list: give at least one value")
    for x in items:
        if _too_large(x):
            rd.fail(path, f"a {what} must be a finite number, not {_shown(x)}")
        if not _is_number(x) or (isinstance(x, float) and not math.isfinite(x)):
            rd.fail(path, f"a {what} must be a finite number, not {x!r}")
        if whole and not _is_int(x):
            rd.fail(path, f"takes whole numbers, not {x!r}")
    return list(items)


_SETTING = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*)((?:\[\s*-?\d+\s*\])*)$")


def parse_setting(rd, path, key):
    m = _SETTING.match(key.replace(" ", ""))
    if not m:
        rd.fail(path, "not a parameter: write a name, with table entries by index, "
                      "as in ATP, NT_TH[3] or CAT[2][5]")
    name = m.group(1)
    index = tuple(int(i) for i in re.findall(r"-?\d+", m.group(2)))
    if name in DERIVED:
        rd.fail(path, f"{name} follows from {DERIVED[name]}: sweep {DERIVED[name]} instead")
    if name not in PARAMETERS:
        rd.fail(path, f"unknown parameter \"{name}\" (the parameters are "
                      f"{', '.join(PARAMETERS)})")
    shape, whole = PARAMETERS[name]
    if len(index) != len(shape):
        if not shape:
            rd.fail(path, f"{name} is a single value: write {name} without an index")
        dims = "][".join(str(n) for n in shape)
        rd.fail(path, f"{name} is a table [{dims}]: give {len(shape)} "
                      f"ind{'ex' if len(shape) == 1 else 'ices'}, as in {name}"
                      + "".join("[0]" for _ in shape))
    for i, n in zip(index, shape):
        if not 0 <= i < n:
            rd.fail(path, f"index {i} is outside {name} (0 to {n - 1})")
    canonical = name + "".join(f"[{i}]" for i in index)
    return Setting(canonical, name, index, whole)


def _refuse_wrong_kind(rd, key, shown, data):
    """A structure file given as the parameter file (or the other way round), or a file of
    neither kind, would run every run on the sample's defaults and mark it ok: refused,
    with what the file checker says of it. Other findings are counted in each row."""
    from . import _frognet
    kind, report = _frognet.check_text(data, shown)
    expected, other = ("structure", "parameter") if key == "struc" else ("parameter", "structure")
    if kind == expected:
        return
    if kind == other:
        why = (f"\"{shown}\" is a {other} file, not a {expected} file (struc and param "
               "swapped?)")
    else:
        why = f"\"{shown}\" is no {expected} file: neither kind's tags are in it"
    rd.fail((key,), f"{why}; frognet-batch --check {shown} says:\n{report.rstrip()}")


def _files(rd, doc, key, base):
    if key not in doc:
        rd.fail((key,), f"missing: give the {'structure' if key == 'struc' else 'parameter'} "
                        "file (a path, or a list of paths)")
    v = doc[key]
    items = v if isinstance(v, list) else [v]
    if not items:
        rd.fail((key,), "an empty list: give at least one file")
    paths = []
    for p in items:
        if not isinstance(p, str) or not p:
            rd.fail((key,), f"a file is given by its path, not {p!r}")
        full = os.path.normpath(os.path.join(base, p))
        if os.path.exists(full) and not os.path.isfile(full):
            rd.fail((key,), f"\"{p}\" is not a regular file (a folder, device or pipe; "
                            f"looked for {full})")
        if not os.path.isfile(full):
            rd.fail((key,), f"no such file \"{p}\" (looked for {full})")
        try:
            data = read_regular_file(full, MAX_INPUT_FILE_BYTES)
        except OSError as e:
            rd.fail((key,), f"cannot read \"{p}\": {e.strerror}")
        _refuse_wrong_kind(rd, key, p, data)
        rd.hashes[full] = hashlib.sha256(data).hexdigest()
        paths.append(full)
        rd.names[full] = p
    if len(set(paths)) != len(paths):
        rd.fail((key,), "a file is given twice")
    return paths


def _whole(rd, doc, key, default, lo, hi):
    v = doc.get(key, default)
    if not _is_int(v) or not lo <= v <= hi:
        rd.fail((key,), f"a whole number from {lo} to {hi}, not {v!r}")
    return v


def _seeds(rd, doc):
    if "seeds" not in doc:
        return [START_UP]
    v = doc["seeds"]
    path = ("seeds",)
    if isinstance(v, dict):
        if "count" in v:
            rd.fail(path, "a range of seeds takes \"from\", \"to\" and optionally \"step\"")
        seeds = _range_values(rd, path, {"step": 1, **v}, True)
    else:
        items = v if isinstance(v, list) else [v]
        if not items:
            rd.fail(path, f"an empty list: give at least one seed (\"{START_UP}\" for the "
                          "state after loading)")
        seeds = []
        for s in items:
            if s == START_UP:
                seeds.append(START_UP)
            elif _is_int(s):
                seeds.append(s)
            elif isinstance(s, dict) and "count" not in s:
                seeds += _range_values(rd, path, {"step": 1, **s}, True)
            else:
                rd.fail(path, f"a seed is a whole number from 0 to {MAX_SEED} or "
                              f"\"{START_UP}\", not {s!r}")
    for s in seeds:
        if s != START_UP and not 0 <= s <= MAX_SEED:
            rd.fail(path, f"seed {s} is outside 0 to {MAX_SEED}")
    if len(set(map(str, seeds))) != len(seeds):
        rd.fail(path, "a seed is given twice (use repetitions for repeated runs)")
    return seeds


# The weights output's settings under [outputs], and their defaults: a row in every
# generation, of the synapses that can grow (chosen when the run starts).
WEIGHTS_SETTINGS = {"weights_every": 1, "weights_of": "growing"}
WEIGHTS_OF = ("growing", "all")


def _outputs(rd, doc, base):
    out = doc.get("outputs", {})
    if not isinstance(out, dict):
        rd.fail(("outputs",), "a table: [outputs] with state, screenshot, spikes, eeg, agent = true")
    kinds = []
    folder = None
    weights = dict(WEIGHTS_SETTINGS)
    for k, v in out.items():
        if k == "folder":
            if not isinstance(v, str) or not v:
                rd.fail(("outputs", k), "the folder for the runs' files is a path")
            folder = v
            continue
        if k == "weights_every":
            if not _is_int(v) or not 1 <= v <= MAX_GENERATIONS:
                rd.fail(("outputs", k), f"a whole number from 1 to {MAX_GENERATIONS}, not {v!r}")
            weights[k] = v
            continue
        if k == "weights_of":
            if v not in WEIGHTS_OF:
                rd.fail(("outputs", k), f"\"growing\" (the synapses that can grow) or \"all\" "
                                        f"(every used one), not {v!r}")
            weights[k] = v
            continue
        if k not in OUTPUT_KINDS:
            rd.fail(("outputs", k), f"unknown output (the outputs are {', '.join(OUTPUT_KINDS)}"
                                    ", and folder, weights_every, weights_of)")
        if not isinstance(v, bool):
            rd.fail(("outputs", k), f"true or false, not {v!r}")
        if v:
            kinds.append(k)
    for k in WEIGHTS_SETTINGS:
        if k in out and "weights" not in kinds:
            rd.fail(("outputs", k), f"{k} goes with weights = true")
    return [k for k in OUTPUT_KINDS if k in kinds], folder, weights


def load(path=None, text=None, base=None, doc=None):
    """Reads a sweep file (by path, by its text, or as the dict tomllib makes of it) and
    expands it into runs. `base` is where relative paths start (default: the file's folder,
    or the working directory for a text or dict)."""
    if text is None and doc is None:
        try:
            raw = read_regular_file(path, MAX_SWEEP_FILE_BYTES)
        except OSError as e:
            raise SweepFileError(path, 0, None, f"cannot read the sweep file: {e.strerror}")
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError:
            raise SweepFileError(path, 0, None, "not UTF-8 text") from None
    shown = path if path is not None else "<sweep>"
    if base is None:
        base = os.path.dirname(os.path.abspath(path)) if path is not None else os.getcwd()
    if doc is None:
        try:
            doc = tomllib.loads(text)
        except ValueError as e:  # also an integer of thousands of digits
            if not isinstance(e, tomllib.TOMLDecodeError):
                most = sys.get_int_max_str_digits()
                m = re.search(r"\d{%d,}" % (most + 1), text)
                line = text.count("\n", 0, m.start()) + 1 if m else 0
                raise SweepFileError(shown, line, None, "not valid TOML: a whole number of "
                                     f"more than {most} digits") from None
            m = re.search(r"\(at line (\d+), column \d+\)", str(e))
            line = int(m.group(1)) if m else len(text.splitlines())
            msg = re.sub(r"\s*\(at (line \d+, column \d+|end of document)\)", "", str(e))
            raise SweepFileError(shown, line, None, f"not valid TOML: {msg}") from None
    else:
        text = ""
    rd = _Reader(shown, text)

    for k in doc:
        if k not in TOP_KEYS:
            rd.fail((k,), f"unknown key (the keys are {', '.join(TOP_KEYS)})")
    if "paths_from" in doc:
        v = doc["paths_from"]
        if not isinstance(v, str) or not v:
            rd.fail(("paths_from",), f"the folder the relative paths start from, not {v!r}")
        base = os.path.normpath(os.path.join(base, v))
        if not os.path.isdir(base):
            rd.fail(("paths_from",), f"no such folder \"{v}\" (looked for {base})")
    strucs = _files(rd, doc, "struc", base)
    params = _files(rd, doc, "param", base)
    if "generations" not in doc:
        rd.fail(("generations",), "missing: how many generations each run goes on")
    generations = _whole(rd, doc, "generations", None, 1, MAX_GENERATIONS)
    repetitions = _whole(rd, doc, "repetitions", 1, 1, MAX_RUNS)
    checkpoint_every = 0
    if "checkpoint_every" in doc:
        checkpoint_every = _whole(rd, doc, "checkpoint_every", None, 1, generations)
        count = (generations - 1) // checkpoint_every  # those before the end of the run
        if count > MAX_CHECKPOINTS:
            rd.fail(("checkpoint_every",),
                    f"{checkpoint_every} makes {count} checkpoints in {generations} "
                    f"generations, more than {MAX_CHECKPOINTS} checkpoints (a run's row holds 12 "
                    "figures for each)")
    at = None
    if "checkpoints" in doc:
        if "checkpoint_every" in doc:
            rd.fail(("checkpoints",), "give checkpoint_every or checkpoints, not both")
        at = checkpoint_list(lambda why: rd.fail(("checkpoints",), why), doc["checkpoints"],
                             generations)
    combine = doc.get("combine", "grid")
    if combine not in ("grid", "zip"):
        rd.fail(("combine",), f"\"grid\" (every combination) or \"zip\" (side by side), "
                              f"not {combine!r}")
    seeds = _seeds(rd, doc)

    table = doc.get("parameters", {})
    if not isinstance(table, dict):
        rd.fail(("parameters",), "a table: [parameters] with NAME = values")
    settings, values = [], {}
    for key, v in table.items():
        p = ("parameters", key)
        s = parse_setting(rd, p, key)
        if s.key in values:
            rd.fail(p, f"{s.key} is given twice")
        vals = _value_list(rd, p, v, s.whole)
        if s.whole and any(not INT16[0] <= x <= INT16[1] for x in vals):
            rd.fail(p, f"{s.name} holds whole numbers from {INT16[0]} to {INT16[1]}")
        settings.append(s)
        values[s.key] = vals
    outputs, folder, weights = _outputs(rd, doc, base)

    user = _python(rd, doc, base, generations) if "python" in doc else None

    sweep = Sweep(shown, generations, checkpoint_every, seeds, repetitions, combine,
                  strucs, params, settings, values, outputs, folder, at=at, doc=doc,
                  base=base, user=user)
    axes = []  # (column, values, key path for messages)
    if len(strucs) > 1:
        axes.append(("struc", strucs, ("struc",)))
    if len(params) > 1:
        axes.append(("param", params, ("param",)))
    for s in settings:
        axes.append((s.key, values[s.key], ("parameters", s.key)))
    if combine == "zip" and axes:
        n = len(axes[0][1])
        for col, vals, p in axes[1:]:
            if len(vals) != n:
                rd.fail(p, f"has {len(vals)} values but {axes[0][0]} has {n}: zipped values "
                           "go side by side and need as many each")
        points = n
    else:
        points = math.prod(len(a[1]) for a in axes)
    # checked before any run is made: zipped values too are repeated for every seed
    total = points * len(seeds) * repetitions
    if total > MAX_RUNS:
        rd.fail(("parameters",) if settings else ("seeds",),
                f"{total} runs are more than {MAX_RUNS}")
    sweep.runs = Runs(axes, combine, seeds, repetitions, strucs, params, rd.names)
    sweep.names = rd.names
    sweep.reader = rd
    sweep.weights = weights
    for p in strucs + params:
        sweep.file_hashes[p] = rd.hashes[p]
    return sweep


def check_values(sweep, try_value):
    """Refuses, before any run, a swept value the parameter set would not take.
    `try_value(setting, value)` returns why a value is refused, or None."""
    for s in sweep.settings:
        for v in sweep.values[s.key]:
            why = try_value(s, v)
            if why:
                sweep.reader.fail(("parameters", s.key), why)


def checkpoint_list(fail, at, generations):
    """The checkpoints given as a list of generations: whole numbers from 1 to one less
    than the run's generations (the figures at the end are the columns without "@"),
    each once; returned in order."""
    if isinstance(at, (str, bytes, dict)) or not hasattr(at, "__iter__"):
        fail(f"a list of generations, as in [1000, 5000], not {at!r}")
    at = list(at)
    for g in at:
        if not _is_int(g) and not (hasattr(g, "__index__") and not isinstance(g, bool)):
            fail(f"a checkpoint is a whole number of generations, not {g!r}")
        if not 1 <= int(g) < generations:
            fail(f"checkpoint {int(g)} is outside 1 to {generations - 1} (the figures "
                 f"at the end of the run, generation {generations}, are the columns "
                 "without \"@\")")
    at = [int(g) for g in at]
    if len(set(at)) != len(at):
        fail("a checkpoint is given twice")
    if len(at) > MAX_CHECKPOINTS:
        fail(f"{len(at)} checkpoints are more than {MAX_CHECKPOINTS}")
    return sorted(at)


class Protocol:
    """What a sweep does beyond the built-in figures, with functions of one's own:
    `setup(sim[, run])` before a run's first generation, `measure(sim[, run])` -> a dict of
    numbers at each checkpoint and at the end, `protocol` {G: f} after generation G.

    The functions travel to the workers pickled (cloudpickle), once per task; `payload` is
    those bytes. `identity` enters the sweep's identity: for a sweep file's [python] table
    the SHA-256 of the Python file's text and the names taken from it, for functions given
    as objects a SHA-256 of what decides what they do (see _describe): their source text
    and the values they refer to, but not the file or notebook cell they were defined in,
    so that a sweep goes on in its table after the notebook's kernel started again."""

    def __init__(self, setup=None, measure=None, protocol=None, file=None, names=None,
                 file_hash=None):
        self.setup, self.measure = setup, measure
        self.protocol = dict(protocol or {})
        self.file, self.names = file, names or {}
        self.payload = pickled({"setup": setup, "measure": measure, "protocol": self.protocol})
        if file_hash is not None:
            self.identity = hashlib.sha256(
                _json({"file": file_hash, "names": self.names}).encode()).hexdigest()
        else:
            h = hashlib.sha256()
            for role, f in (("setup", setup), ("measure", measure)):
                h.update(f"{role}:".encode())
                _describe(h, f, set())
            for g, f in sorted(self.protocol.items()):
                h.update(f"protocol {g}:".encode())
                _describe(h, f, set())
            self.identity = h.hexdigest()

    def described(self):
        """Each function given, by role: "setup" -> its name, "protocol" -> {G: name}."""
        out = {}
        for role in ("setup", "measure"):
            f = getattr(self, role)
            if f is not None:
                out[role] = self.names.get(role) or _name(f)
        if self.protocol:
            out["protocol"] = {g: self.names.get("protocol", {}).get(g) or _name(f)
                               for g, f in sorted(self.protocol.items())}
        return out


def _describe(h, f, seen):
    """Feeds `h` with what decides what `f` does: for a Python function its module, name,
    source text (or, without one, its byte code and constants), defaults, closure and the
    globals it names, each a value as below; for another object its pickled bytes. Values:
    a module by its name, a function or class as a function is, anything else its pickled
    bytes (plain values pickle the same in every process)."""
    import inspect
    import types
    if isinstance(f, types.ModuleType):
        h.update(f"module {f.__name__};".encode())
        return
    if isinstance(f, types.FunctionType) and id(f) not in seen:
        seen.add(id(f))
        code = f.__code__
        h.update(f"function {f.__module__}.{f.__qualname__};".encode())
        try:
            h.update(inspect.getsource(f).encode())
        except (OSError, TypeError):
            h.update(code.co_code + repr(code.co_consts).encode())
        for v in (f.__defaults__ or ()) + tuple((f.__kwdefaults__ or {}).values()):
            _describe(h, v, seen)
        for cell in f.__closure__ or ():
            try:
                _describe(h, cell.cell_contents, seen)
            except ValueError:  # a cell not filled yet
                h.update(b"empty cell;")
        for name in sorted(_names(code)):
            if name in f.__globals__:
                h.update(f"global {name}=".encode())
                _describe(h, f.__globals__[name], seen)
        return
    if isinstance(f, types.FunctionType):
        h.update(f"function {f.__qualname__} again;".encode())
        return
    if isinstance(f, type):
        h.update(f"class {f.__module__}.{f.__qualname__};".encode())
        return
    import pickle
    import cloudpickle
    try:
        h.update(hashlib.sha256(cloudpickle.dumps(f, protocol=pickle.DEFAULT_PROTOCOL))
                 .digest())
    except Exception:  # refused later, when the functions are pickled to be sent
        h.update(repr(type(f)).encode())


def _names(code):
    """The global names a code object and the code objects inside it use."""
    import types
    names = set(code.co_names)
    for c in code.co_consts:
        if isinstance(c, types.CodeType):
            names |= _names(c)
    return names


def _name(f):
    return getattr(f, "__qualname__", None) or getattr(f, "__name__", None) or repr(f)


class ProtocolError(Exception):
    """A function of one's own that cannot be sent to the workers."""


def pickled(functions):
    """The functions as the workers get them (cloudpickle: functions of a module that the
    workers can import by name, others by value)."""
    import pickle
    import cloudpickle
    try:
        return cloudpickle.dumps(functions, protocol=pickle.DEFAULT_PROTOCOL)
    except Exception as e:
        raise ProtocolError(f"cannot be sent to the workers ({type(e).__name__}: {e}); "
                            "what a function refers to must pickle: plain values, "
                            "numpy arrays, other functions, not open files, clients "
                            "or Simulations") from None


def _protocol_table(fail, protocol, generations, what):
    """{G: f} with G a whole number of generations from 1 to generations - 1 (a TOML key is
    a string of digits)."""
    if not isinstance(protocol, dict):
        fail(f"a table of generation -> {what}, as in {{ 10000 = \"name\" }}, not "
             f"{protocol!r}")
    out = {}
    for key, f in protocol.items():
        g = key
        if isinstance(key, str):
            g = int(key) if key.strip().isascii() and key.strip().isdigit() else None
        if g is None or isinstance(g, bool) or not isinstance(g, int) \
                and not hasattr(g, "__index__"):
            fail(f"{key!r} is no generation: the keys are whole numbers of generations")
        g = int(g)
        if not 1 <= g < generations:
            fail(f"generation {g} is outside 1 to {generations - 1} (a change before the "
                 "first generation is the setup's)")
        if g in out:
            fail(f"generation {g} is given twice")
        out[g] = f
    return out


def _load_module(path, data):
    """The Python file as a module of its own, registered with cloudpickle to travel by
    value: the workers get its functions with the tasks and need no copy of the file."""
    import importlib.util
    import cloudpickle
    name = "frognet_sweep_python_" + hashlib.sha256(os.fsencode(path) + data).hexdigest()[:16]
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    try:
        code = compile(data, path, "exec")
        exec(code, module.__dict__)
    except BaseException:
        del sys.modules[name]
        raise
    cloudpickle.register_pickle_by_value(module)
    return module


def _python(rd, doc, base, generations):
    """The [python] table: a Python file (relative to the sweep file) and the names of its
    functions."""
    table = doc["python"]
    if not isinstance(table, dict):
        rd.fail(("python",), "a table: [python] with file = \"study.py\" and setup, measure "
                             "or protocol naming its functions")
    for k in table:
        if k not in PYTHON_KEYS:
            rd.fail(("python", k), f"unknown key (the keys are {', '.join(PYTHON_KEYS)})")
    if "file" not in table:
        rd.fail(("python",), "missing: file = \"study.py\", the Python file of the functions")
    given = table["file"]
    if not isinstance(given, str) or not given:
        rd.fail(("python", "file"), f"the Python file is given by its path, not {given!r}")
    full = os.path.normpath(os.path.join(base, given))
    if not os.path.isfile(full):
        rd.fail(("python", "file"), f"no such file \"{given}\" (looked for {full})")
    try:
        data = read_regular_file(full, MAX_SWEEP_FILE_BYTES)
    except OSError as e:
        rd.fail(("python", "file"), f"cannot read \"{given}\": {e.strerror}")
    try:
        module = _load_module(full, data)
    except SyntaxError as e:
        rd.fail(("python", "file"), f"\"{given}\" line {e.lineno}: SyntaxError: {e.msg}")
    except BaseException as e:  # what the file does when it is loaded
        if isinstance(e, KeyboardInterrupt):
            raise
        rd.fail(("python", "file"), f"loading \"{given}\" failed: {type(e).__name__}: {e}")
    functions = sorted(k for k, v in vars(module).items()
                       if callable(v) and not k.startswith("_") and not isinstance(v, type)
                       and getattr(v, "__module__", None) == module.__name__)

    def function(path, name):
        if not isinstance(name, str) or not name:
            rd.fail(path, f"the name of a function in \"{given}\", not {name!r}")
        f = getattr(module, name, None)
        if f is None:
            rd.fail(path, f"no function \"{name}\" in \"{given}\" (its functions are "
                          f"{', '.join(functions) or 'none'})")
        if not callable(f):
            rd.fail(path, f"\"{name}\" in \"{given}\" is a {type(f).__name__}, not a function")
        return f

    names, found = {}, {}
    for role in ("setup", "measure"):
        if role in table:
            found[role] = function(("python", role), table[role])
            names[role] = table[role]
    if "protocol" in table:
        gens = _protocol_table(lambda why: rd.fail(("python", "protocol"), why),
                               table["protocol"], generations, "function name")
        found["protocol"] = {g: function(("python", "protocol"), n) for g, n in gens.items()}
        names["protocol"] = gens
    try:
        return Protocol(**found, file=full, names=names,
                        file_hash=hashlib.sha256(data).hexdigest())
    except ProtocolError as e:
        rd.fail(("python",), f"the functions of \"{given}\" {e}")


def attach(sweep, setup=None, measure=None, at=None, protocol=None):
    """Adds the functions and checkpoints given to frognet.sweep to a loaded sweep. What
    the sweep file gives already (its [python] table, its checkpoints) is not given again:
    `at` equal to the file's checkpoints is taken, other ones refused."""
    rd = sweep.reader
    if at is not None:
        at = checkpoint_list(lambda why: rd.fail(("at",), why), at, sweep.generations)
        if (sweep.at is not None or sweep.checkpoint_every) and at != sweep.checkpoints:
            rd.fail(("at",), f"{at} are not the sweep's checkpoints ({sweep.checkpoints}): "
                             "give the checkpoints once")
        sweep.at = at
    given = {k: v for k, v in (("setup", setup), ("measure", measure), ("protocol", protocol))
             if v is not None}
    if not given:
        return sweep
    for role, f in given.items():
        if sweep.user is not None and (getattr(sweep.user, role) if role != "protocol"
                                       else sweep.user.protocol):
            rd.fail((role,), "given twice: in the sweep's [python] table and as an argument")
        if role != "protocol" and not callable(f):
            rd.fail((role,), f"a function of the simulation, not {type(f).__name__}")
    if "protocol" in given:
        given["protocol"] = _protocol_table(lambda why: rd.fail(("protocol",), why),
                                            given["protocol"], sweep.generations, "function")
        for g, f in given["protocol"].items():
            if not callable(f):
                rd.fail(("protocol",), f"generation {g}: a function of the simulation, not "
                                       f"{type(f).__name__}")
    if sweep.user is not None:  # functions of the file, and others as arguments
        old = sweep.user
        merged = {"setup": old.setup, "measure": old.measure, "protocol": old.protocol}
        merged.update(given)
        names = dict(old.names)
        try:
            user = Protocol(**merged, names=names)
        except ProtocolError as e:
            rd.fail(("python",), f"the functions {e}")
        user.file = old.file
        user.identity = hashlib.sha256((old.identity + user.identity).encode()).hexdigest()
        sweep.user = user
        return sweep
    try:
        sweep.user = Protocol(**given)
    except ProtocolError as e:
        rd.fail(tuple(given)[:1], f"a function given {e}")
    return sweep


STORED_MARK = "# frognet-sweep: the sweep of "


def _toml_key(k):
    return k if re.fullmatch(r"[A-Za-z0-9_-]+", k) else _toml_value(k)


def _toml_value(v):
    """A value of the TOML subset a sweep uses: strings, whole numbers, floats, booleans,
    lists and inline tables."""
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, str):
        return json.dumps(v)  # a JSON string is a TOML basic string
    if isinstance(v, int):
        return str(v)
    if isinstance(v, float):
        v = float(v)  # numpy's float64 too, whose repr may name its type
        if math.isnan(v):
            return "nan"
        if math.isinf(v):
            return "inf" if v > 0 else "-inf"
        return repr(v)  # 0.1, 1e-05: both TOML floats, read back to the bit
    if isinstance(v, (list, tuple)):
        return "[" + ", ".join(_toml_value(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{ " + ", ".join(f"{_toml_key(str(k))} = {_toml_value(x)}"
                                for k, x in v.items()) + " }"
    if hasattr(v, "item"):  # a numpy scalar
        return _toml_value(v.item())
    raise TypeError(f"{v!r} ({type(v).__name__}) has no TOML form")


def toml_text(sweep, folder, results_name, name="THIS.toml"):
    """The sweep as the text of a sweep file lying in `folder`, which frognet-sweep runs
    as the same sweep (the same identity): the keys as given, with `paths_from` naming
    where their relative paths start (the names of the input files as given are part of
    the sweep's identity and the table's `struc` and `param` columns), the checkpoints
    given as `at`. Functions given as Python objects have no TOML form: their names are in
    comments, and the file is then another sweep without them."""
    doc = {k: v for k, v in sweep.doc.items() if k != "paths_from"}
    files = [p for k in ("struc", "param")
             for p in (doc[k] if isinstance(doc[k], list) else [doc[k]])]
    if isinstance(doc.get("python"), dict) and isinstance(doc["python"].get("file"), str):
        files.append(doc["python"]["file"])
    start = os.path.relpath(sweep.base, folder)
    if start != "." and not all(os.path.isabs(p) for p in files):
        doc = {"paths_from": start, **doc}
    if sweep.at is not None and "checkpoints" not in doc and "checkpoint_every" not in doc:
        doc["checkpoints"] = list(sweep.at)
    lines = [f"{STORED_MARK}{results_name}, written by frognet.sweep; "
             f"`frognet-sweep {name} -o {results_name}` goes on with it", ""]
    objects = {}
    if sweep.user is not None:
        described = sweep.user.described()
        named = sweep.user.names
        objects = {r: d for r, d in described.items() if r not in named}
        if "protocol" in objects and "protocol" in named:
            objects["protocol"] = {g: n for g, n in objects["protocol"].items()
                                   if g not in named["protocol"]}
    if objects:
        lines.append("# Functions given as Python objects, which a TOML file cannot hold:")
        for role, d in objects.items():
            if role == "protocol":
                for g, n in d.items():
                    lines.append(f"#   protocol at generation {g}: {n}")
            else:
                lines.append(f"#   {role}: {d}")
        lines.append("# Without them this file is another sweep, and frognet-sweep refuses to go")
        lines.append(f"# on in {results_name}: put them in a Python file named by a [python]")
        lines.append("# table to run it from here.")
        lines.append("")
    tables = []
    for k, v in doc.items():
        if isinstance(v, dict) and k in ("parameters", "outputs", "python"):
            tables.append((k, v))
        else:
            lines.append(f"{_toml_key(k)} = {_toml_value(v)}")
    for k, v in tables:
        if k == "python":
            v = dict(v)
            if "protocol" in v and isinstance(v["protocol"], dict):
                v["protocol"] = {str(g): n for g, n in v["protocol"].items()}
        lines += ["", f"[{k}]"] + [f"{_toml_key(str(x))} = {_toml_value(y)}"
                                   for x, y in v.items()]
    return "\n".join(lines) + "\n"
