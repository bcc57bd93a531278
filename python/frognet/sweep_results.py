"""The results table of a sweep: a CSV file with one row per run, written as runs end.

The first line is a comment naming the sweep it belongs to:

    # frognet-sweep results; sweep 1f0c...; from examples/tuning.toml; 200 runs

The sweep's identity is a hash of the runs it expands to and of its input files' contents,
so a file made by another sweep (or by the same file over other inputs) is refused rather
than mixed. The second line is the header; every further line is a run, in the order the
runs ended. A line cut short by a crash is dropped when the sweep is run again, and its run
done once more.
"""

import csv
import fcntl
import io
import os
import re
import secrets
import stat

from .sweep_file import SweepFileError

METRICS = ("generations", "fired_percent", "moves", "left_turns", "right_turns",
           "collisions", "rewards", "grown_synapses", "squares_visited",
           "eeg0_active_percent", "eeg1_active_percent", "eeg2_active_percent",
           "eeg3_active_percent")
_MARK = "# frognet-sweep results; sweep "
_IDENTITY = re.compile(r"^# frognet-sweep results; sweep ([0-9a-f]+);")


def columns(sweep, measures=()):
    """The table's columns; `measures` are the names a measure of one's own gave, which
    come after the built-in figures: NAME at the end, then NAME@G at each checkpoint."""
    cols = ["run"] + sweep.swept_columns + ["seed", "repetition", "status", "error"]
    cols += list(METRICS) + ["messages"]
    for g in sweep.checkpoints:
        cols += [f"{m}@{g}" for m in METRICS if m != "generations"]
    cols += list(measures)
    for g in sweep.checkpoints:
        cols += [f"{m}@{g}" for m in measures]
    cols += ["wall_time_s", "frognet_version", "frognet_build", "struc_sha256", "param_sha256"]
    if sweep.outputs:
        cols.append("outputs")
    return cols


def reserved(sweep):
    """The columns a measure's name may not take (those without "@"; a name holds none)."""
    cols = ["run"] + sweep.swept_columns + ["seed", "repetition", "status", "error"]
    return cols + list(METRICS) + ["messages", "wall_time_s", "frognet_version",
                                   "frognet_build", "struc_sha256", "param_sha256", "outputs"]


def create_beside(path):
    """A new file in the folder of `path`, under a random hidden name, for writing what
    then takes `path`'s place: made with O_EXCL, so a link planted at the name is neither
    followed nor replaced, and locked (flock) as long as it is open, so that the clean-up of
    a later sweep (remove_stray_temporaries) leaves it alone. Returns its descriptor and
    name."""
    folder, name = os.path.split(os.path.abspath(path))
    while True:
        tmp = os.path.join(folder, f".{name}.{secrets.token_hex(6)}.part")
        try:
            fd = os.open(tmp, os.O_RDWR | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
        except FileExistsError:
            continue
        fcntl.flock(fd, fcntl.LOCK_EX)
        if _same_file(fd, tmp):
            return fd, tmp
        os.close(fd)  # removed by a clean-up before it was locked: made again


_TEMPORARY = re.compile(r"^\.(.+)\.[0-9a-f]{12}\.part$")


def remove_stray_temporaries(folder, name=None):
    """Removes what killed sweeps left in `folder`: the temporary files of create_beside
    (of the file `name`, or of any) whose lock can be taken, as nobody writes them. A file
    another process still writes (its lock is held), a link or anything but a plain file
    stays."""
    try:
        entries = list(os.scandir(folder))
    except OSError:
        return
    for e in entries:
        m = _TEMPORARY.match(e.name)
        if not m or (name is not None and m.group(1) != name):
            continue
        try:
            fd = os.open(e.path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
        except OSError:
            continue
        try:
            if stat.S_ISREG(os.fstat(fd).st_mode):
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                if _same_file_no_follow(fd, e.path):
                    os.unlink(e.path)
        except OSError:
            pass
        finally:
            os.close(fd)


def _same_file(fd, path):
    """Whether `path` names the open file `fd` (and not a file put in its place since)."""
    try:
        named = os.stat(path)
    except OSError:
        return False
    held = os.fstat(fd)
    return (named.st_dev, named.st_ino) == (held.st_dev, held.st_ino)


def _same_file_no_follow(fd, path):
    try:
        named = os.lstat(path)
    except OSError:
        return False
    held = os.fstat(fd)
    return (named.st_dev, named.st_ino) == (held.st_dev, held.st_ino)


def _text(value):
    """The table is UTF-8 text: a file name's bytes that are no UTF-8 (held by Python as
    lone surrogates) are written as \\xNN."""
    if not isinstance(value, str):
        return value
    try:
        value.encode("utf-8")
        return value
    except UnicodeEncodeError:
        pass
    try:
        return os.fsencode(value).decode("utf-8", "backslashreplace")
    except UnicodeError:
        return value.encode("utf-8", "backslashreplace").decode("utf-8")


def _digits(text):
    """A whole number written in the digits 0-9 (str.isdigit takes "\u00b2" too, which
    int() refuses)."""
    return text.isascii() and text.isdigit()


def _line(values):
    buf = io.StringIO()
    csv.writer(buf, lineterminator="\n").writerow([_text(v) for v in values])
    return buf.getvalue()


class TableWriteError(OSError):
    """The results table cannot be written (a full disk): the sweep stops, its rows so far
    kept. The message names the file and the reason."""

    def __init__(self, path, error):
        super().__init__(error.errno, error.strerror, os.fspath(path))
        self.message = f"cannot write \"{os.fspath(path)}\": {error.strerror or error}"

    def __str__(self):
        return self.message


class RunSet:
    """A set of run numbers below `total`, one byte each: the runs of a table of ten
    million rows take ten megabytes, not the best part of a gigabyte. Compares equal to a
    set of the same numbers."""

    def __init__(self, total):
        self._has = bytearray(total)
        self._count = 0

    def add(self, n):
        if not self._has[n]:
            self._has[n] = 1
            self._count += 1

    def __contains__(self, n):
        return 0 <= n < len(self._has) and self._has[n] == 1

    def __len__(self):
        return self._count

    def __iter__(self):
        start = 0
        for _ in range(self._count):
            start = self._has.index(1, start) + 1
            yield start - 1

    def __eq__(self, other):
        if isinstance(other, (set, frozenset, RunSet)):
            return len(self) == len(other) and all(n in self for n in other)
        return NotImplemented

    def __repr__(self):
        return f"RunSet({sorted(self)})"


class ResultsFile:
    """Opens (or starts) the results file of a sweep; `done` holds the runs already in it.
    With `retry_failed` the rows of failed runs are taken out when the file is opened, so
    that those runs are done again."""

    def __init__(self, path, sweep, retry_failed=False):
        self.path = path
        self.retry_failed = retry_failed
        self.retried = 0
        self._sweep = sweep
        self.measures = []  # the names of the measure's columns, as they came
        self.columns = columns(sweep)
        self.identity = sweep.identity()
        self.done = RunSet(len(sweep.runs))
        self.failed = 0
        self._dropped = set()  # lines of the rows taken out (failed runs to be done again)
        self._widen = False
        self._file = None
        self._complete = 0
        self._cut = False
        self._rewrite = False
        self._has_header = False
        self._header = (_MARK + f"{self.identity}; from {_text(sweep.path)}; "
                        f"{len(sweep.runs)} runs\n")
        self._lock = None
        self._created = False
        self._take_lock()
        try:
            self._read_existing(len(sweep.runs))
        except BaseException:
            self._release()
            raise

    def _take_lock(self):
        """Holds the table for this sweep until close(): a second sweep writing into it
        meanwhile would put every run in it twice.

        The lock is taken on the file the name holds once it is locked: a table that was
        removed (or replaced) between the open and the lock is opened again, so two sweeps
        never hold two files under one name. Only a sweep holding the lock removes the
        empty table it made."""
        if os.path.lexists(self.path) and not os.path.isfile(self.path):
            self._refuse(0, "the results file is not a regular file (a folder, device or pipe)")
        try:
            os.makedirs(os.path.dirname(os.path.abspath(self.path)), exist_ok=True)
        except OSError as e:
            self._refuse(0, f"cannot write the results file: {e.strerror}")
        for _ in range(100):
            try:
                try:
                    fd = os.open(self.path, os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_EXCL
                                 | os.O_CLOEXEC, 0o666)
                    created = True
                except FileExistsError:
                    fd = os.open(self.path, os.O_WRONLY | os.O_APPEND | os.O_NONBLOCK
                                 | os.O_CLOEXEC)
                    created = False
            except FileNotFoundError:
                continue  # removed between the two opens: made again
            except OSError as e:
                self._refuse(0, f"cannot write the results file: {e.strerror}")
            lock = os.fdopen(fd, "ab")
            if not stat.S_ISREG(os.fstat(fd).st_mode):
                lock.close()
                self._refuse(0, "the results file is not a regular file (a folder, device or "
                                "pipe)")
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                lock.close()  # another sweep's table: never removed here
                self._refuse(0, "the results file is being written by another frognet-sweep; "
                                "wait until it ends, or name another file with -o")
            if _same_file(fd, self.path):
                # an empty table is this sweep's to remove at the end too when another
                # one made it at the same instant and was refused
                self._lock = lock
                self._created = created or os.fstat(fd).st_size == 0
                folder, name = os.path.split(os.path.abspath(self.path))
                remove_stray_temporaries(folder, name)  # a table's rewrite cut short
                return
            lock.close()  # the name holds another file by now: take that one
        self._refuse(0, "cannot write the results file: it is removed and made again "
                        "all the time")

    def _release(self):
        if self._lock is None:
            return
        if self._created and os.fstat(self._lock.fileno()).st_size == 0 \
                and _same_file(self._lock.fileno(), self.path):
            # a sweep that stopped before its first run leaves nothing; removed while the
            # lock is held, so a sweep opening it meanwhile sees the name change and retries
            os.remove(self.path)
        self._lock.close()
        self._lock = None

    def _refuse(self, line, message):
        raise SweepFileError(self.path, line, None, message)

    def _read_existing(self, total):
        """Reads the table line by line (a table of millions of rows is never held whole):
        which runs are in it, and where its last whole line ends."""
        try:
            f = open(self.path, "rb")
        except FileNotFoundError:
            return
        except OSError as e:
            self._refuse(0, f"cannot read the results file: {e.strerror}")
        with f:
            self._read_lines(f, total)

    def _read_lines(self, f, total):
        def text(line):
            try:
                return line.decode("utf-8")
            except UnicodeDecodeError:
                self._refuse(0, "not a frognet-sweep results file (not UTF-8 text)")
        first = f.readline()
        if not first:
            return
        m = _IDENTITY.match(text(first))
        if not m:
            self._refuse(1, "not a frognet-sweep results file; name another file with -o")
        if m.group(1) != self.identity:
            self._refuse(1, f"results of another sweep ({m.group(1)}; this one is "
                            f"{self.identity}): the sweep file, or an input file, has "
                            "changed since; name another file with -o")
        # a last line without its end was cut short
        self._complete = len(first) if first.endswith(b"\n") else 0
        second = f.readline() if self._complete else b""
        self._has_header = second.endswith(b"\n")
        header = next(csv.reader([text(second)])) if self._has_header else self.columns
        if self._has_header:
            self._complete += len(second)
        widen = self._take_header(header)
        status_at = self.columns.index("status")
        build_at = header.index("frognet_build")
        from .sweep_run import build_identity
        build = build_identity()
        for i, line in enumerate(f if self._has_header else (), start=3):
            if not line.endswith(b"\n"):
                break
            self._complete += len(line)
            row = next(csv.reader([text(line)]), [])
            if not row:
                continue
            if len(row) != len(header) or not _digits(row[0]) or int(row[0]) >= total:
                self._refuse(i, "not a row of this sweep")
            n = int(row[0])
            if n in self.done:
                self._refuse(i, f"run {n} is in the file twice")
            if row[build_at] and row[build_at] != build:
                self._refuse(i, f"run {n} was done by another build of frognet "
                                f"({row[build_at]}; this one is {build}), whose figures may "
                                "differ: name another file with -o")
            if row[status_at] != "ok" and self.retry_failed:
                self.retried += 1
                self._dropped.add(i)
                continue
            self.done.add(n)
            if row[status_at] != "ok":
                self.failed += 1
        # the rows so far get an empty "outputs" when widened: they were run without files
        self._widen = widen
        self._rewrite = widen or bool(self._dropped)
        self._cut = self._complete != os.fstat(f.fileno()).st_size

    def _take_header(self, header):
        """Checks the file's header against this sweep's columns, with the measure's names
        the header holds (they come after the built-in figures). The outputs are not part
        of the sweep, so a table made with files and one made without both go on: True when
        the file's rows are to get the "outputs" column they lack."""
        base = set(self.columns)
        names = [c for c in header if c not in base and "@" not in c and c != "outputs"]
        if names:
            self.measures = names
            self.columns = columns(self._sweep, names)
        if header == self.columns:
            return False
        if header == self.columns + ["outputs"]:
            self.columns = header  # the new rows leave it empty
            return False
        if header + ["outputs"] == self.columns:
            return True
        self._refuse(2, "the header does not match this sweep's columns")

    def open(self):
        """Opens the file for appending, writing the comment and header when it is new."""
        try:
            self._open()
        except TableWriteError:
            raise
        except OSError as e:
            if self._file:
                self._failed()
            raise TableWriteError(self.path, e) from None

    def _open(self):
        if self._rewrite:
            fd, tmp = create_beside(self.path)
            f = os.fdopen(fd, "wb")
            try:
                # the new table is held (create_beside locks it) before it takes the old
                # one's place
                self._copy_kept(f)
                f.flush()
                os.fsync(f.fileno())
                os.replace(tmp, self.path)
            except BaseException:
                try:
                    f.close()
                except OSError:  # the same fault again (a full disk): said once
                    pass
                if os.path.exists(tmp):
                    os.remove(tmp)
                raise
            self._lock.close()
            self._lock = f
            self._rewrite = False
        elif self._cut:
            with open(self.path, "r+b") as f:
                f.truncate(self._complete)
        new = not os.path.exists(self.path) or os.path.getsize(self.path) == 0
        folder = os.path.dirname(os.path.abspath(self.path))
        os.makedirs(folder, exist_ok=True)
        # unbuffered: each row goes to the file whole or fails, nothing is left to retry
        self._file = open(self.path, "ab", buffering=0)
        if new:
            self._put(self._header + _line(self.columns))
        elif not self._has_header:
            self._put(_line(self.columns))

    def _put(self, text):
        data = memoryview(text.encode("utf-8"))
        while data:
            data = data[self._file.write(data):]

    def _copy_kept(self, out):
        """The table without the rows taken out, each line widened by an empty "outputs"
        when the table gets that column: copied line by line from the table itself."""
        with open(self.path, "rb") as f:
            left = self._complete
            for i, line in enumerate(f, start=1):
                if left <= 0:
                    break
                left -= len(line)
                if i in self._dropped:
                    continue
                if self._widen and i >= 2:
                    line = line[:-1] + (b",outputs\n" if i == 2 else b",\n")
                out.write(line)

    def write(self, row, measures=()):
        """Appends one run's row and flushes it, so that it survives a crash of this process.
        A row that cannot be written whole (a full disk) raises TableWriteError; what got
        into the file of it is a line cut short, dropped when the sweep goes on.

        `measures` are the names the run's measure gave: a name not yet in the table adds
        its columns (see add_measures) before the row is written."""
        new = [m for m in measures if m not in self.measures]
        if new:
            self.add_measures(new)
        values = [row.get(c, "") for c in self.columns]
        try:
            self._put(_line(values))
        except OSError as e:
            self._failed()
            raise TableWriteError(self.path, e) from None
        self.done.add(row["run"])
        if row.get("status") != "ok":
            self.failed += 1

    def add_measures(self, names):
        """Adds the columns of a measure's names: the table is written anew beside itself
        (the rows so far get empty cells there) and takes the old one's place, so that the
        header names every column from the first line on. The runs of a sweep give the
        same names, so this happens once, when the first run with a measure comes back."""
        old = self.columns
        self.measures += list(names)
        new = columns(self._sweep, self.measures)
        if old[-1] == "outputs" and new[-1] != "outputs":
            new.append("outputs")
        at = {c: i for i, c in enumerate(old)}
        try:
            fd, tmp = create_beside(self.path)
        except OSError as e:
            raise TableWriteError(self.path, e) from None
        f = os.fdopen(fd, "wb")
        try:
            with open(self.path, "rb") as src:
                f.write(src.readline())  # the comment naming the sweep
                src.readline()
                f.write(_line(new).encode("utf-8"))
                for line in src:
                    row = next(csv.reader([line.decode("utf-8")]), [])
                    if row:
                        f.write(_line([row[at[c]] if c in at else "" for c in new])
                                .encode("utf-8"))
            f.flush()
            os.fsync(f.fileno())
            os.replace(tmp, self.path)
        except BaseException as e:
            try:
                f.close()
            except OSError:
                pass
            if os.path.exists(tmp):
                os.remove(tmp)
            if isinstance(e, OSError):
                raise TableWriteError(self.path, e) from None
            raise
        self._file.close()
        self._file = open(self.path, "ab", buffering=0)
        self._lock.close()
        self._lock = f  # the new table, locked since it was made
        self.columns = new

    def _failed(self):
        f, self._file = self._file, None
        try:
            f.close()
        except OSError:
            pass

    def close(self):
        try:
            if self._file:
                try:
                    os.fsync(self._file.fileno())
                    self._file.close()
                except OSError as e:
                    self._failed()
                    raise TableWriteError(self.path, e) from None
                self._file = None
        finally:
            self._release()


def read(path):
    """The results table as a pandas DataFrame, in run order."""
    import pandas as pd
    from .sweep_file import read_regular_file
    if stat.S_ISFIFO(os.stat(path).st_mode):  # a pipe a program writes the table into
        with open(path, "rb") as f:
            raw = f.read()
    else:  # a device or a folder is refused at once (/dev/zero would fill the memory)
        raw = read_regular_file(path)
    # Another CSV file (an export, a table of one's own) would otherwise fail on a missing
    # column, with nothing but the column's name to tell why.
    if not raw.startswith(_MARK.encode()):
        raise ValueError(f"{os.fspath(path)}:1: not a frognet-sweep results file")
    # a last line without its end was cut short (a crash, or a row being written): no run
    raw = raw[:raw.rfind(b"\n") + 1]
    # round_trip: the figures read back to the bit, as written
    df = pd.read_csv(io.BytesIO(raw), skiprows=1, float_precision="round_trip",
                     dtype={"seed": str, "status": str, "error": str, "outputs": str})
    df["error"] = df["error"].fillna("")
    df["seed"] = [int(s) if _digits(s) else s for s in df["seed"]]
    return df.sort_values("run").reset_index(drop=True)


def runs_with_files(path):
    """The numbers of the runs whose row in the table names a folder of files, read line by
    line."""
    found = []
    with open(path, "r", encoding="utf-8", newline="") as f:
        if not f.readline().endswith("\n"):
            return found
        header = f.readline()
        if not header.endswith("\n"):
            return found
        header = next(csv.reader([header]))
        if "outputs" not in header:
            return found
        at = header.index("outputs")
        for line in f:
            if not line.endswith("\n"):
                break
            row = next(csv.reader([line]), [])
            if len(row) == len(header) and row[at] and _digits(row[0]):
                found.append(int(row[0]))
    return sorted(found)


# Columns that differ between two tables of the same results: the time a run took, where
# its files lie, the build that did it (the same code built on another machine), and the
# text of an error (a fault of the cluster names workers and addresses; "status" says
# that a run failed).
NOT_DIGESTED = ("wall_time_s", "outputs", "frognet_version", "frognet_build", "error")


def _canonical(v):
    """A cell as the digest takes it: a number by its value (12, 12.0, "12" and numpy's 12
    are the same; a float by its shortest exact text), an empty cell (None, NaN, "") as
    null, a text as itself. A cell read from the file's text and the same cell in a
    DataFrame (where pandas made a number of it) come out the same."""
    t = type(v)
    if t is str:
        if v == "":
            return None
        if v in ("True", "False"):
            return int(v == "True")
        try:
            v = float(v)
        except ValueError:
            return v
        t = float
    if t is float:  # the common cells first: no look-up of the number classes
        if v != v:
            return None
        if v.is_integer() and abs(v) < 2.0 ** 63:
            return int(v)
        return repr(v)
    if t is int:
        return v
    if v is None:
        return None
    import numbers
    if isinstance(v, bool) or type(v).__name__ == "bool_":
        return int(v)
    if isinstance(v, numbers.Integral):
        return int(v)
    if isinstance(v, numbers.Real):
        f = float(v)
        if f != f:
            return None
        if f.is_integer() and abs(f) < 2.0 ** 63:
            return int(f)
        return repr(f)
    try:
        import pandas as pd
        if pd.isna(v):
            return None
    except (TypeError, ValueError):
        pass
    return str(v)


def _digest_lines(h, cols, rows):
    import json
    h.update(json.dumps(cols).encode() + b"\n")
    for values in rows:
        h.update(json.dumps([_canonical(v) for v in values]).encode() + b"\n")
    return h.hexdigest()


def digest(table):
    """The SHA-256 (hex) of a results table's deterministic columns, rows in run order:
    the same for every rerun of the sweep, with any number of workers, on any cluster, and
    wherever the table lies. `table` is a DataFrame (of frognet.sweep or read) or a results
    file's path (read a line at a time: a table of millions of rows is never held whole).
    Left out: the columns of NOT_DIGESTED.

    What is hashed: the JSON list of the column names (sorted), a newline, then for each
    row the JSON list of its values in that column order and a newline; a number as its
    value (a whole number as an integer, another float as its repr), an empty cell null."""
    import hashlib
    if isinstance(table, (str, bytes, os.PathLike)):
        return _digest_file(table)
    cols = sorted(str(c) for c in table.columns if c not in NOT_DIGESTED)
    if "run" in table.columns:
        table = table.sort_values("run", kind="stable")
    return _digest_lines(hashlib.sha256(), cols,
                         zip(*(table[c].tolist() for c in cols)))


def _digest_file(path):
    """digest() of a results file: one pass for where each run's line is, then the lines
    in run order (the file mapped, not read into memory)."""
    import hashlib
    import mmap
    import numpy as np
    with open(path, "rb") as f:
        if not f.read(len(_MARK)) == _MARK.encode():
            raise ValueError(f"{os.fspath(path)}:1: not a frognet-sweep results file")
        data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    with data:
        start = data.find(b"\n") + 1
        end = data.find(b"\n", start) + 1
        if not start or not end:
            raise ValueError(f"{os.fspath(path)}:2: a results file without its header")
        header = next(csv.reader([data[start:end].decode("utf-8")]))
        cols = sorted(c for c in header if c not in NOT_DIGESTED)
        at = [header.index(c) for c in cols]
        run_at = header.index("run")
        runs, offsets = [], []
        pos = end
        while True:
            nl = data.find(b"\n", pos)
            if nl < 0:
                break  # a last line cut short: no run
            row = next(csv.reader([data[pos:nl + 1].decode("utf-8")]), [])
            if row:
                runs.append(int(row[run_at]))
                offsets.append(pos)
            pos = nl + 1
        order = np.argsort(np.array(runs, dtype=np.int64), kind="stable")
        offsets = np.array(offsets, dtype=np.int64)
        del runs

        def rows():
            for i in order:
                o = int(offsets[i])
                line = data[o:data.find(b"\n", o) + 1].decode("utf-8")
                row = next(csv.reader([line]))
                yield [row[j] for j in at]
        return _digest_lines(hashlib.sha256(), cols, rows())
