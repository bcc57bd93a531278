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


def columns(sweep):
    cols = ["run"] + sweep.swept_columns + ["seed", "repetition", "status", "error"]
    cols += list(METRICS) + ["messages"]
    for g in sweep.checkpoints:
        cols += [f"{m}@{g}" for m in METRICS if m != "generations"]
    cols += ["wall_time_s", "frognet_version", "frognet_build", "struc_sha256", "param_sha256"]
    if sweep.outputs:
        cols.append("outputs")
    return cols


def create_beside(path):
    """A new file in the folder of `path`, under a random hidden name, for writing what
    then takes `path`'s place: made with O_EXCL, so a link planted at the name is neither
    followed nor replaced. Returns its descriptor and name."""
    folder, name = os.path.split(os.path.abspath(path))
    while True:
        tmp = os.path.join(folder, f".{name}.{secrets.token_hex(6)}.part")
        try:
            return os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666), tmp
        except FileExistsError:
            continue


def _same_file(fd, path):
    """Whether `path` names the open file `fd` (and not a file put in its place since)."""
    try:
        named = os.stat(path)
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


class ResultsFile:
    """Opens (or starts) the results file of a sweep; `done` holds the runs already in it.
    With `retry_failed` the rows of failed runs are taken out when the file is opened, so
    that those runs are done again."""

    def __init__(self, path, sweep, retry_failed=False):
        self.path = path
        self.retry_failed = retry_failed
        self.retried = 0
        self.columns = columns(sweep)
        self.identity = sweep.identity()
        self.done = set()
        self.failed = 0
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
                self._lock, self._created = lock, created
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
        try:
            with open(self.path, "rb") as f:
                raw = f.read()
        except FileNotFoundError:
            return
        except OSError as e:
            self._refuse(0, f"cannot read the results file: {e.strerror}")
        if not raw:
            return
        complete = raw.rfind(b"\n") + 1  # a last line without its end was cut short
        try:
            text = raw[:complete].decode("utf-8")
            first = raw.split(b"\n", 1)[0].decode("utf-8")
        except UnicodeDecodeError:
            self._refuse(0, "not a frognet-sweep results file (not UTF-8 text)")
        m = _IDENTITY.match(first)
        if not m:
            self._refuse(1, "not a frognet-sweep results file; name another file with -o")
        if m.group(1) != self.identity:
            self._refuse(1, f"results of another sweep ({m.group(1)}; this one is "
                            f"{self.identity}): the sweep file, or an input file, has "
                            "changed since; name another file with -o")
        body = text.split("\n")[1:-1]
        header = next(csv.reader([body[0]])) if body else self.columns
        widen = self._take_header(header)
        status_at = self.columns.index("status")
        build_at = header.index("frognet_build")
        from .sweep_run import build_identity
        build = build_identity()
        self._kept = text.split("\n")[:2]
        for i, row in enumerate(csv.reader(io.StringIO("\n".join(body[1:]) + "\n")), start=3):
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
                continue
            self.done.add(n)
            self._kept.append(body[i - 2])
            if row[status_at] != "ok":
                self.failed += 1
        if widen:
            # the rows so far get an empty "outputs": they were run without files
            self._kept = (self._kept[:1] + [self._kept[1] + ",outputs"]
                          + [line + "," for line in self._kept[2:]])
            self._rewrite = True
        self._has_header = bool(body)
        self._complete = complete
        self._cut = complete != len(raw)

    def _take_header(self, header):
        """Checks the file's header against this sweep's columns. The outputs are not part
        of the sweep, so a table made with files and one made without both go on: True when
        the file's rows are to get the "outputs" column they lack."""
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
        if self.retried or self._rewrite:
            fd, tmp = create_beside(self.path)
            f = os.fdopen(fd, "w", encoding="utf-8", newline="")
            try:
                # the new table is held before it takes the old one's place
                fcntl.flock(f.fileno(), fcntl.LOCK_EX)
                f.write("\n".join(self._kept) + "\n")
                f.flush()
                os.fsync(f.fileno())
                os.replace(tmp, self.path)
            except BaseException:
                f.close()
                if os.path.exists(tmp):
                    os.remove(tmp)
                raise
            self._lock.close()
            self._lock = f
        elif self._cut:
            with open(self.path, "r+b") as f:
                f.truncate(self._complete)
        new = not os.path.exists(self.path) or os.path.getsize(self.path) == 0
        folder = os.path.dirname(os.path.abspath(self.path))
        os.makedirs(folder, exist_ok=True)
        self._file = open(self.path, "a", encoding="utf-8", newline="")
        if new:
            self._file.write(self._header)
            self._file.write(_line(self.columns))
            self._file.flush()
        elif not self._has_header:
            self._file.write(_line(self.columns))
            self._file.flush()

    def write(self, row):
        """Appends one run's row and flushes it, so that it survives a crash of this process."""
        values = [row.get(c, "") for c in self.columns]
        self._file.write(_line(values))
        self._file.flush()
        self.done.add(row["run"])
        if row.get("status") != "ok":
            self.failed += 1

    def close(self):
        if self._file:
            self._file.flush()
            os.fsync(self._file.fileno())
            self._file.close()
            self._file = None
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
