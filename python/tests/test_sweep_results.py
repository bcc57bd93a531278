"""The results file: rows kept across interruptions, and refused when they are another sweep's."""

import os
import re
import threading

import pytest

from frognet import sweep_file, sweep_results
from frognet.sweep_file import SweepFileError

DATA = os.path.join(os.path.dirname(__file__), "..", "..", "data")


def make(values="[0.1, 0.2, 0.3]", seeds="[1, 2]"):
    return sweep_file.load(text=f'struc = "{DATA}/struc01.zub"\nparam = "{DATA}/param01.zub"\n'
                                f'generations = 10\nseeds = {seeds}\n[parameters]\nATP = {values}\n')


def row(n, status="ok"):
    return {"run": n, "status": status, "error": "" if status == "ok" else "ValueError: x, \"y\"",
            "moves": n * 10, "fired_percent": 0.1 + n / 3, "seed": 1 + n % 2, "repetition": 1,
            "ATP": 0.1}


def test_rows_survive_and_a_cut_last_line_is_done_again(tmp_path):
    path = str(tmp_path / "r.csv")
    sweep = make()
    f = sweep_results.ResultsFile(path, sweep)
    assert f.done == set()
    f.open()
    for n in (4, 0, 2):
        f.write(row(n, "failed" if n == 2 else "ok"))
    f.close()
    with open(path, "a") as out:
        out.write("5,0.3,2,1,ok,,10,")  # a crash in the middle of a row
    # the cut row is no run that ended: a reader of the table meanwhile leaves it out too
    assert list(sweep_results.read(path)["run"]) == [0, 2, 4]
    again = sweep_results.ResultsFile(path, sweep)
    assert again.done == {0, 2, 4} and again.failed == 1
    assert open(path).read().endswith("10,"), "nothing is cut before the sweep goes on"
    again.open()
    again.write(row(5))
    again.close()
    df = sweep_results.read(path)
    assert list(df["run"]) == [0, 2, 4, 5]
    assert df.loc[df.run == 2, "error"].item() == "ValueError: x, \"y\""
    assert df.loc[df.run == 4, "fired_percent"].item() == 0.1 + 4 / 3  # exactly, not rounded
    assert list(df.columns) == sweep_results.columns(sweep)
    assert sweep_results.ResultsFile(path, sweep).done == {0, 2, 4, 5}


def test_files_of_another_sweep_or_no_sweep_are_refused(tmp_path):
    path = tmp_path / "r.csv"
    f = sweep_results.ResultsFile(str(path), make())
    f.open()
    f.write(row(0))
    f.close()
    good = path.read_text()
    lines = good.split("\n")
    cases = [
        (make(values="[0.1, 0.2, 0.4]"), good, 1, "results of another sweep"),
        (make(seeds="[1, 3]"), good, 1, "results of another sweep"),
        (make(), "run,moves\n0,1\n", 1, "not a frognet-sweep results file"),
        (make(), good + good.split("\n", 2)[2], 4, "run 0 is in the file twice"),
        (make(), good + "99,1,2\n", 4, "not a row of this sweep"),
        (make(), "\n".join([lines[0], "run,seed"] + lines[2:]), 2, "header does not match"),
        (make(), "\n".join(lines[:2] + ["\u00b2" + lines[2][1:]] + lines[3:]), 3,
         "not a row of this sweep"),  # a digit that is no number
    ]
    for sweep, text, line, words in cases:
        path.write_text(text)
        with pytest.raises(SweepFileError) as e:
            sweep_results.ResultsFile(str(path), sweep)
        assert e.value.line == line and words in str(e.value), str(e.value)
        assert path.read_text() == text, "a refused file is left as it was"
    path.write_text(good.replace(",1,1,ok,", ",\u00b2,1,ok,"))  # seed 1 edited by hand
    assert list(sweep_results.read(str(path))["seed"]) == ["\u00b2"]
    path.write_bytes(b"\xff\xfe\n")
    with pytest.raises(SweepFileError, match="not UTF-8"):
        sweep_results.ResultsFile(str(path), make())


def test_retrying_takes_out_the_failed_rows_only(tmp_path):
    path = str(tmp_path / "r.csv")
    sweep = make()
    f = sweep_results.ResultsFile(path, sweep)
    f.open()
    for n in (3, 1, 0):
        f.write(row(n, "failed" if n != 0 else "ok"))
    f.close()
    with open(path, "a") as out:
        out.write("5,0.3,2,1,ok")  # cut short
    again = sweep_results.ResultsFile(path, sweep, retry_failed=True)
    assert (again.done, again.retried, again.failed) == ({0}, 2, 0)
    again.open()
    again.write(row(3))
    again.close()
    assert list(sweep_results.read(path)["run"]) == [0, 3]
    assert sweep_results.ResultsFile(path, sweep).done == {0, 3}


def test_a_sweep_goes_on_in_its_table_when_other_outputs_are_asked_for(tmp_path):
    # The outputs are not part of a sweep's identity: the same sweep asked again with files,
    # or without them, takes up the table it has and does only the runs not yet in it.
    plain = make()
    with_files = sweep_file.load(text=f'struc = "{DATA}/struc01.zub"\nparam = "{DATA}/param01.zub"\n'
                                      'generations = 10\nseeds = [1, 2]\n[parameters]\n'
                                      'ATP = [0.1, 0.2, 0.3]\n[outputs]\nstate = true\n')
    assert with_files.identity() == plain.identity()
    for first, then in ((plain, with_files), (with_files, plain)):
        path = str(tmp_path / f"r-{len(first.outputs)}.csv")
        f = sweep_results.ResultsFile(path, first)
        f.open()
        f.write(dict(row(0), outputs="r-runs/run-00000") if first.outputs else row(0))
        f.close()
        again = sweep_results.ResultsFile(path, then)
        assert again.done == {0}
        again.open()
        again.write(dict(row(1), outputs="r-runs/run-00001") if then.outputs else row(1))
        again.close()
        df = sweep_results.read(path)
        assert list(df["run"]) == [0, 1] and list(df["moves"]) == [0, 10]
        assert "outputs" in df.columns
        got = dict(zip(df["run"], df["outputs"].fillna("")))
        assert got == {0: "r-runs/run-00000" if first.outputs else "",
                       1: "r-runs/run-00001" if then.outputs else ""}
        assert sweep_results.ResultsFile(path, first).done == {0, 1}
        assert sweep_results.ResultsFile(path, then).done == {0, 1}


def test_a_results_file_takes_one_sweep_at_a_time(tmp_path):
    # Two sweeps writing one table would put every run in it twice, and the table would be
    # refused from then on: the second is refused at once, and the first goes on untouched.
    from frognet.sweep import SweepError, run
    from sweep_cluster import free_port
    path = str(tmp_path / "r.csv")
    first = sweep_results.ResultsFile(path, make())
    first.open()
    first.write(row(0))
    before = open(path).read()
    for retry in (False, True):
        with pytest.raises(SweepFileError, match="being written by another frognet-sweep"):
            sweep_results.ResultsFile(path, make(), retry_failed=retry)
    first.write(row(1))
    first.close()
    assert open(path).read().startswith(before) and len(open(path).read()) > len(before)
    after = sweep_results.ResultsFile(path, make())
    assert after.done == {0, 1}
    del after
    # A table that cannot be written is refused before any run, and a sweep that stops
    # before its first run leaves neither a lock nor an empty table behind.
    (tmp_path / "plain").write_text("")
    with pytest.raises(SweepFileError, match="cannot write the results file"):
        sweep_results.ResultsFile(str(tmp_path / "plain" / "r.csv"), make())
    # a folder or a pipe is no table (opening a pipe would wait for a writer for ever)
    os.mkfifo(tmp_path / "pipe")
    for odd in (tmp_path / "pipe", tmp_path):
        refused = []
        t = threading.Thread(target=lambda: refused.append(
            pytest.raises(SweepFileError, sweep_results.ResultsFile, str(odd), make())))
        t.start()
        t.join(10)
        if t.is_alive():  # let it go: a writer that comes and goes ends the wait
            os.close(os.open(tmp_path / "pipe", os.O_WRONLY | os.O_NONBLOCK))
            t.join()
        assert refused and "not a regular file" in str(refused[0].value), odd
    fresh = str(tmp_path / "fresh.csv")
    with pytest.raises(SweepError, match="cannot reach"):
        run(make(), fresh, scheduler=f"tcp://127.0.0.1:{free_port()}", stream=None)
    assert not os.path.exists(fresh)
    with pytest.raises(SweepError, match="cannot reach"):
        run(make(), path, scheduler=f"tcp://127.0.0.1:{free_port()}", stream=None)
    assert sweep_results.ResultsFile(path, make()).done == {0, 1}


def test_file_names_that_are_no_utf8_go_into_the_table(tmp_path):
    # A sweep file or results table whose name holds bytes that are no UTF-8 (a Latin-1
    # name): the table's first line names the sweep file and its rows the runs' folders.
    odd = os.fsdecode(b"tuning-\xe9t\xe9")
    sweep_path = tmp_path / f"{odd}.toml"
    sweep_path.write_text(f'struc = "{DATA}/struc01.zub"\nparam = "{DATA}/param01.zub"\n'
                          'generations = 10\nseeds = [1, 2]\n[outputs]\nstate = true\n')
    sweep = sweep_file.load(str(sweep_path))
    path = str(tmp_path / f"{odd}.csv")
    f = sweep_results.ResultsFile(path, sweep)
    f.open()
    f.write(dict(row(0), outputs=f"{odd}-runs/run-00000"))
    f.close()
    text = open(path, "rb").read().decode("utf-8")
    assert text.startswith("# frognet-sweep results; sweep ")
    assert "tuning-\\xe9t\\xe9.toml" in text.split("\n")[0]
    again = sweep_results.ResultsFile(path, sweep)
    assert again.done == {0}
    again.open()
    again.write(dict(row(1), outputs=f"{odd}-runs/run-00001"))
    again.close()
    df = sweep_results.read(path)
    assert list(df["outputs"]) == ["tuning-\\xe9t\\xe9-runs/run-00000",
                                   "tuning-\\xe9t\\xe9-runs/run-00001"]


def test_rows_carry_the_build_and_a_table_of_another_build_is_refused(tmp_path):
    """A run done by another build of the same version (its digest in the row) is not
    mixed with this build's: the worker refuses such a job, and a table holding such rows
    is refused when the sweep goes on in it."""
    import frognet
    from frognet import sweep_run
    from frognet.sweep import job_for
    spec = make()
    build = sweep_run.build_identity()
    assert re.fullmatch(r"\S+ sha256:[0-9a-f]{16}", build), build
    struc = open(f"{DATA}/struc01.zub", "rb").read()
    param = open(f"{DATA}/param01.zub", "rb").read()
    job = dict(job_for(spec, spec.runs[0], frognet.__version__, build), generations=5)
    row, _ = sweep_run.execute(job, struc, param)
    assert row["status"] == "ok" and row["frognet_build"] == build
    with pytest.raises(sweep_run.VersionMismatch, match="another build of frognet"):
        sweep_run.execute(dict(job, build="0123456789ab sha256:0123456789abcdef"), struc, param)

    path = str(tmp_path / "r.csv")
    r = sweep_results.ResultsFile(path, spec)
    r.open()
    r.write(dict(row))
    r.write(dict(row, run=1, frognet_build="0123456789ab sha256:0123456789abcdef"))
    r.close()
    before = open(path, "rb").read()
    with pytest.raises(SweepFileError, match=r"r\.csv:4: run 1 was done by another build "
                                             r"of frognet \(0123456789ab sha256:0123456789abcdef"):
        sweep_results.ResultsFile(path, spec)
    assert open(path, "rb").read() == before


RACER = """
import os, sys, time
from frognet import sweep_file, sweep_results
spec = sweep_file.load(text=sys.argv[3])
start = float(sys.argv[2])
while time.time() < start:
    pass
try:
    table = sweep_results.ResultsFile(sys.argv[1], spec)
except sweep_file.SweepFileError as e:
    print("refused" if "another frognet-sweep" in str(e) else f"failed {e}")
    sys.exit(0)
held = os.fstat(table._lock.fileno()).st_ino
while not os.path.exists(sys.argv[1] + ".release"):  # until the others have tried
    time.sleep(0.01)
try:
    named = os.stat(sys.argv[1]).st_ino
except FileNotFoundError:
    named = None
print("held" if named == held else "held a removed table")
table.close()
"""


def test_sweeps_opening_one_new_table_at_the_same_instant_leave_it_to_one(tmp_path):
    # Six processes open one new table at the same instant, some rounds over: one holds it,
    # the others are refused, and none of them removes the table the one holds (before:
    # a refused one removed the still empty table it had also "made", so the holder's lock
    # was on a removed file and the next sweep took the name too).
    import subprocess
    import sys
    import time
    from sweep_env import env
    text = (f'struc = "{DATA}/struc01.zub"\nparam = "{DATA}/param01.zub"\n'
            'generations = 10\nseeds = [1, 2]\n')
    for round in range(4):
        path = str(tmp_path / f"r{round}.csv")
        start = time.time() + 2.0
        racers = [subprocess.Popen([sys.executable, "-c", RACER, path, str(start), text],
                                   env=env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True) for _ in range(6)]
        deadline = time.monotonic() + 60
        while sum(p.poll() is None for p in racers) > 1 and time.monotonic() < deadline:
            time.sleep(0.01)
        (tmp_path / f"r{round}.csv.release").write_text("")
        ends = [p.communicate(timeout=60) for p in racers]
        answers = sorted(out.strip() for out, _ in ends)
        assert answers == ["held"] + ["refused"] * 5, (round, answers, [e for _, e in ends])
        assert not os.path.exists(path)  # the holder made it, ran nothing and removed it
