"""frognet-sweep on real Dask clusters: a scheduler and two workers on 127.0.0.1, one of them
killed halfway; a sweep interrupted and resumed; a worker of another version refused."""

import os
import re
import signal
import subprocess
import time

import pandas as pd

from frognet import sweep_results
from sweep_cluster import Cluster, rows_in
from sweep_env import DATA, batch_program, env, sweep_command, with_value

# 40 runs, long enough each (about 0.2 s) that a worker can be killed while runs are going;
# fewer generations in the sanitizer build, which runs some 100 times slower.
GENERATIONS = 600 if os.environ.get("FROGNET_SANITIZED") == "1" else 30000
SWEEP = f"""\
struc = "{DATA}/struc01.zub"
param = "{DATA}/param01.zub"
generations = {GENERATIONS}
seeds = ["start-up", {{ from = 1, to = 9 }}]

[parameters]
ATP = [0.1, 0.12]
"NT_TH[4]" = [1.5, 1.55]

[outputs]
state = true
"""
TIMED = ("wall_time_s",)


def start(args, cwd):
    return subprocess.Popen(sweep_command() + args, cwd=cwd, env=env(),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            start_new_session=True)


def finish(p, timeout=180):
    try:
        out, err = p.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.communicate()
        raise
    return p.returncode, err


def wait_for_rows(path, n, proc, timeout=120):
    deadline = time.monotonic() + timeout
    while rows_in(path) < n:
        assert proc.poll() is None, f"the sweep ended early: {proc.communicate()}"
        assert time.monotonic() < deadline, "no rows came"
        time.sleep(0.005)


def table(path):
    df = sweep_results.read(path)
    assert df["run"].is_unique and list(df["run"]) == list(range(40)), list(df["run"])
    assert (df["status"] == "ok").all(), df[df["status"] != "ok"]["error"].tolist()
    return df.drop(columns=list(TIMED))


def batch(tmp_path, row):
    """The same run alone, by the batch program on an edited parameter file."""
    text = open(f"{DATA}/param01.zub").read()
    text = with_value(text, "ATP", 0, row["ATP"])
    text = with_value(text, "NT_TH", 4, row["NT_TH[4]"])
    param = tmp_path / f"param-{row['run']}.zub"
    param.write_text(text)
    state = tmp_path / f"batch-{row['run']}.json"
    seed = [] if row["seed"] == "start-up" else ["--seed", str(row["seed"])]
    p = subprocess.run([batch_program(), "--struc", f"{DATA}/struc01.zub", "--param",
                        str(param), "--generations", str(GENERATIONS), "--state", str(state)] + seed,
                       capture_output=True, text=True, timeout=60, check=True)
    return p.stdout, state.read_bytes()


def test_a_killed_worker_loses_no_run_and_the_table_is_that_of_a_local_cluster(tmp_path):
    (tmp_path / "s.toml").write_text(SWEEP)
    with Cluster(2, env(), str(tmp_path)) as cluster:
        p = start(["s.toml", "-o", "remote.csv", "--scheduler", cluster.address], tmp_path)
        wait_for_rows(tmp_path / "remote.csv", 20, p)
        cluster.kill(cluster.workers[0])
        assert rows_in(tmp_path / "remote.csv") < 40, "the kill came too late to tell"
        code, err = finish(p)
    assert code == 0, err
    assert "40 runs in remote.csv" in err and "0 failed" in err, err
    remote = table(tmp_path / "remote.csv")

    code, err = finish(start(["s.toml", "-o", "local.csv", "--workers", "3"], tmp_path))
    assert code == 0, err
    local = table(tmp_path / "local.csv")
    pd.testing.assert_frame_equal(remote.drop(columns=["outputs"]),
                                  local.drop(columns=["outputs"]))
    for n in range(40):
        a = (tmp_path / remote["outputs"][n] / "state.json").read_bytes()
        b = (tmp_path / local["outputs"][n] / "state.json").read_bytes()
        assert a == b, f"run {n}: the state dumps differ"

    # A sample of runs done alone by the batch program: the same state to the bit, and
    # the same figures as its summary prints them.
    for n in (0, 13, 27, 39):
        row = remote.loc[n]
        summary, state = batch(tmp_path, row)
        assert (tmp_path / row["outputs"] / "state.json").read_bytes() == state, n
        m = re.search(r"([\d.]+)% of the cells fired per generation; the frog moved (\d+) "
                      r"times?, turned (\d+) times? left and (\d+) times? right, collided (\d+) "
                      r"times? and used up (\d+) rewarding squares?; (\d+) synapses?", summary)
        assert m, summary
        fired, *counts = m.groups()
        assert f"{row['fired_percent']:.1f}" == fired
        assert [row[c] for c in ("moves", "left_turns", "right_turns", "collisions",
                                 "rewards", "grown_synapses")] == [int(c) for c in counts]
        assert row["generations"] == GENERATIONS and row["frognet_version"]


def test_an_interrupted_sweep_goes_on_where_it_stopped(tmp_path):
    (tmp_path / "s.toml").write_text(SWEEP)
    results = tmp_path / "r.csv"
    # Ctrl-C on a terminal: SIGINT to the program and its workers
    p = start(["s.toml", "-o", "r.csv", "--workers", "2"], tmp_path)
    wait_for_rows(results, 5, p)
    os.killpg(p.pid, signal.SIGINT)
    code, err = finish(p)
    assert code == 130, err
    assert "the same command goes on from there" in err, err
    first = rows_in(results)
    assert 5 <= first < 40
    # a crash in the middle of writing a row: the cut row's run is done again
    p = start(["s.toml", "-o", "r.csv", "--workers", "2"], tmp_path)
    wait_for_rows(results, first + 3, p)
    os.killpg(p.pid, signal.SIGKILL)
    p.communicate(timeout=30)
    second = rows_in(results)
    with open(results, "a") as f:
        f.write("39,0.12,1.55,9,1,ok,,30")
    code, err = finish(start(["s.toml", "-o", "r.csv", "--workers", "2"], tmp_path))
    assert code == 0, err
    assert f"{40 - second} done now" in err and f"{second} from before" in err, err
    done = table(results)
    code, err = finish(start(["s.toml", "-o", "r.csv"], tmp_path))
    assert code == 0 and "all 40 runs were already in r.csv" in err, err

    code, err = finish(start(["s.toml", "-o", "whole.csv", "--workers", "2"], tmp_path))
    assert code == 0, err
    whole = table(tmp_path / "whole.csv")
    pd.testing.assert_frame_equal(done.drop(columns=["outputs"]),
                                  whole.drop(columns=["outputs"]))


def test_a_worker_of_another_version_is_refused_before_any_run(tmp_path):
    other = tmp_path / "other" / "frognet"
    other.mkdir(parents=True)
    (other / "__init__.py").write_text('__version__ = "0.0.1-other"\n')
    (tmp_path / "s.toml").write_text(SWEEP)
    worker_env = dict(env(), PYTHONPATH=str(tmp_path / "other"))
    with Cluster(0, env(), str(tmp_path)) as cluster:
        cluster.env = worker_env
        cluster.start_worker(0)
        cluster.wait_for_workers(1)
        code, err = finish(start(["s.toml", "-o", "r.csv", "--scheduler", cluster.address],
                                 tmp_path))
    assert code == 1, err
    assert re.search(r"workers refused, this client runs frognet \S+: tcp://127\.0\.0\.1:\d+ "
                     r"runs frognet 0\.0\.1-other", err), err
    assert rows_in(tmp_path / "r.csv") == 0


def test_a_worker_of_another_build_of_the_same_version_is_refused_before_any_run(tmp_path):
    """One worker runs this build, the other a copy of the package whose extension module
    differs by one byte (as a build of another commit would): same version, other figures."""
    import shutil
    import frognet
    other = tmp_path / "other" / "frognet"
    shutil.copytree(os.path.dirname(frognet.__file__), other,
                    ignore=shutil.ignore_patterns("__pycache__"))
    with open(other / os.path.basename(frognet._frognet.__file__), "ab") as f:
        f.write(b"\0")
    (tmp_path / "s.toml").write_text(SWEEP)
    other_env = env()
    other_env["PYTHONPATH"] = os.pathsep.join(
        [str(tmp_path / "other")] + other_env["PYTHONPATH"].split(os.pathsep)[1:])
    with Cluster(1, env(), str(tmp_path)) as cluster:
        cluster.env = other_env
        cluster.start_worker(1)
        cluster.wait_for_workers(2)
        code, err = finish(start(["s.toml", "-o", "r.csv", "--scheduler", cluster.address],
                                 tmp_path))
    assert code == 1, err
    version = re.escape(frognet.__version__)
    m = re.search(rf"workers refused, this client runs frognet {version}: "
                  rf"tcp://127\.0\.0\.1:\d+ runs another build of frognet {version} "
                  r"\((\S+ sha256:[0-9a-f]{16}); this client's is (\S+ sha256:[0-9a-f]{16})\)",
                  err)
    assert m and m.group(1) != m.group(2), err
    assert err.count("runs another build") == 1, err  # the worker of this build is taken
    assert rows_in(tmp_path / "r.csv") == 0


def test_two_sweeps_racing_for_one_new_table_leave_it_to_one(tmp_path):
    """Two commands started at the same instant on one new table and one cluster: one is
    refused and leaves the table to the other; a third started meanwhile is refused too,
    and the table ends with every run once."""
    (tmp_path / "s.toml").write_text(SWEEP)
    results = tmp_path / "r.csv"
    with Cluster(2, env(), str(tmp_path)) as cluster:
        args = ["s.toml", "-o", "r.csv", "--scheduler", cluster.address]
        racers = [start(args, tmp_path) for _ in range(2)]
        ends = {}
        while len(ends) < 1:
            for i, p in enumerate(racers):
                if p.poll() is not None and i not in ends:
                    ends[i] = finish(p)
            time.sleep(0.01)
        (loser, (code, err)), = ends.items()
        assert code == 2 and "being written by another frognet-sweep" in err, err
        winner = racers[1 - loser]
        wait_for_rows(results, 1, winner)
        code, err = finish(start(args, tmp_path))
        assert code == 2 and "being written by another frognet-sweep" in err, err
        code, err = finish(winner)
    assert code == 0 and "40 runs in r.csv" in err, err
    table(results)


def test_a_lost_scheduler_is_told_in_a_line_and_the_sweep_goes_on_later(tmp_path):
    (tmp_path / "s.toml").write_text(SWEEP)
    results = tmp_path / "r.csv"
    with Cluster(2, env(), str(tmp_path)) as cluster:
        p = start(["s.toml", "-o", "r.csv", "--scheduler", cluster.address], tmp_path)
        wait_for_rows(results, 5, p)
        cluster.kill(cluster.scheduler)
        code, err = finish(p, timeout=60)
    assert code == 1, err
    assert (f"frognet-sweep: lost the Dask scheduler at {cluster.address}: out of reach "
            "for 5 s; the runs that ended are in r.csv: the same command goes on from "
            "there") in err, err
    assert "Traceback" not in err and "CommClosedError" not in err, err
    kept = rows_in(results)
    assert 5 <= kept < 40
    code, err = finish(start(["s.toml", "-o", "r.csv", "--workers", "2"], tmp_path))
    assert code == 0 and f"{kept} from before" in err, err
    table(results)
