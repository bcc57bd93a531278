"""frognet.sweep from Python, on a Dask client the caller made: a DataFrame, failed runs
kept with their error, figures at checkpoints."""

import pytest
from distributed import Client, LocalCluster

import frognet
from frognet import sweep_file, sweep_results
from frognet.sweep import run
from sweep_env import DATA
import sweep_standin

HEAD = f'struc = "{DATA}/struc01.zub"\nparam = "{DATA}/param01.zub"\n'


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address="127.0.0.1:0") as cluster, Client(cluster) as c:
        yield c


def test_failed_runs_are_recorded_and_the_sweep_goes_on(client, tmp_path):
    spec = sweep_file.load(text=HEAD + 'generations = 200\nseeds = [1, 2]\n'
                           '[parameters]\nHL_AUX = [3, 13, 14, 4]\n')
    summary = run(spec, str(tmp_path / "r.csv"), client=client, stream=None,
                        run_function=sweep_standin.execute)
    assert (summary["done"], summary["failed"]) == (8, 4)
    df = sweep_results.read(str(tmp_path / "r.csv"))
    assert list(df["run"]) == list(range(8))
    errors = dict(zip(df["HL_AUX"], df["error"]))
    assert errors[3] == "" and errors[4] == ""
    assert "NO_SUCH_PARAMETER" in errors[13] and errors[14] == "RuntimeError: the task itself broke"
    assert list(df.loc[df["HL_AUX"] == 13, "status"]) == ["failed", "failed"]
    assert df.loc[df["status"] == "ok", "moves"].notna().all()
    # done again on request: the failures come back the same, each run still once
    summary = run(spec, str(tmp_path / "r.csv"), client=client, stream=None,
                  run_function=sweep_standin.execute, retry_failed=True)
    assert (summary["done"], summary["retried"], summary["before"]) == (4, 4, 4)
    again = sweep_results.read(str(tmp_path / "r.csv"))
    assert list(again["run"]) == list(range(8))
    assert again.drop(columns="wall_time_s").equals(df.drop(columns="wall_time_s"))


def test_sweep_returns_a_data_frame_with_checkpoints(client, tmp_path):
    spec = {"struc": f"{DATA}/struc01.zub", "param": f"{DATA}/param01.zub",
            "generations": 3000, "checkpoint_every": 1000, "seeds": ["start-up", 5],
            "parameters": {"ATP": [0.1, 0.11]}}
    df = frognet.sweep(spec, client=client, progress=False)
    assert list(df["run"]) == [0, 1, 2, 3] and (df["status"] == "ok").all()
    assert list(df["seed"]) == ["start-up", 5, "start-up", 5]
    for m in ("moves", "collisions", "grown_synapses"):
        assert (df[f"{m}@1000"] <= df[f"{m}@2000"]).all() and (df[f"{m}@2000"] <= df[m]).all()
    assert "moves@3000" not in df.columns
    # the pieces of a checkpointed run add up to the run done in one go
    whole = frognet.sweep(dict(spec, checkpoint_every=3000), client=client, progress=False)
    cols = [c for c in whole.columns if c != "wall_time_s"]
    assert df[cols].equals(whole[cols])
    sim = frognet.Simulation(struc=f"{DATA}/struc01.zub", param=f"{DATA}/param01.zub", seed=5)
    sim.params["ATP"] = 0.11
    sim.run(3000)
    alone = sim.summary()
    assert {m: df.loc[3, m] for m in alone} == alone


def test_outputs_are_the_batch_programs_files_to_the_byte(client, tmp_path):
    import subprocess
    from sweep_env import batch_program, with_value
    (tmp_path / "s.toml").write_text(
        HEAD + 'generations = 700\ncheckpoint_every = 300\nseeds = ["start-up", 77]\n'
        '[parameters]\n"HL_PRI[2]" = [3, 7]\n'
        '[outputs]\nstate = true\nscreenshot = true\nspikes = true\neeg = true\n'
        'agent = true\nweights = true\nweights_every = 7\nfolder = "files"\n')
    spec = sweep_file.load(str(tmp_path / "s.toml"))
    summary = run(spec, str(tmp_path / "r.csv"), client=client, stream=None,
                  run_function=sweep_standin.execute_from_contents)
    assert summary["failed"] == 0, summary["rows"]
    df = sweep_results.read(str(tmp_path / "r.csv"))
    param = open(f"{DATA}/param01.zub").read()
    for _, row in df.iterrows():
        edited = tmp_path / f"param-{row['run']}.zub"
        edited.write_text(with_value(param, "HL_PRI", 2, int(row["HL_PRI[2]"])))
        alone = tmp_path / f"alone-{row['run']}"
        alone.mkdir()
        seed = [] if row["seed"] == "start-up" else ["--seed", str(row["seed"])]
        subprocess.run([batch_program(), "--struc", f"{DATA}/struc01.zub", "--param",
                        str(edited), "--generations", "700", "--state", f"{alone}/state.json",
                        "--screenshot", f"{alone}/screen.png", "--spikes", f"{alone}/spikes.csv",
                        "--eeg", f"{alone}/eeg.csv", "--agent", f"{alone}/agent.csv",
                        "--weights", f"{alone}/weights.csv", "--weights-every", "7"] + seed,
                       check=True, capture_output=True, timeout=60)
        assert row["outputs"] == f"files/run-{row['run']:05d}"
        for name in ("state.json", "screen.png", "spikes.csv", "eeg.csv", "agent.csv",
                     "weights.csv"):
            got = (tmp_path / row["outputs"] / name).read_bytes()
            assert got == (alone / name).read_bytes(), (row["run"], name)
    # the half-life matters: HL_PRI[2] 3 and 7 give other runs
    states = {r: (tmp_path / o / "state.json").read_bytes() for r, o in zip(df.run, df.outputs)}
    assert states[0] != states[2]


def test_the_weights_output_follows_the_synapses_each_run_starts_with(client, tmp_path):
    # Learning off (ACTIVE[4][2] 0) leaves no synapse that can grow: the header alone.
    # Every used synapse is the same list in both conditions.
    for which, columns in (("growing", {0: 1, 1: 61}), ("all", {0: 485, 1: 485})):
        (tmp_path / f"{which}.toml").write_text(
            HEAD + 'generations = 400\n[parameters]\n"ACTIVE[4][2]" = [0, 1]\n'
            f'[outputs]\nweights = true\nweights_every = 100\nweights_of = "{which}"\n')
        spec = sweep_file.load(str(tmp_path / f"{which}.toml"))
        results = tmp_path / f"{which}.csv"
        assert run(spec, str(results), client=client, stream=None)["failed"] == 0
        df = sweep_results.read(str(results))
        for _, row in df.iterrows():
            lines = (tmp_path / row["outputs"] / "weights.csv").read_text().splitlines()
            active = int(row["ACTIVE[4][2]"])
            assert len(lines[0].split(",")) == columns[active], (which, active)
            rows = [] if columns[active] == 1 else ["100", "200", "300", "400"]
            assert [l.split(",")[0] for l in lines[1:]] == rows, (which, active)


def test_tasks_hold_every_run_once_and_shrink_to_single_runs(tmp_path):
    import sys
    sweeping = sys.modules["frognet.sweep"]  # the module, beside the function frognet.sweep
    other = tmp_path / "param02.zub"
    other.write_bytes(open(f"{DATA}/param01.zub", "rb").read() + b"\n")
    for generations, runs, workers in ((100, 200, 15), (5000, 200, 1), (100000, 37, 4)):
        spec = sweep_file.load(text=f'struc = "{DATA}/struc01.zub"\nparam = ["{DATA}/param01.zub",'
                                    f' "{other}"]\ngenerations = {generations}\n'
                                    f'seeds = {{ from = 1, to = {runs // 2} }}\n'
                                    f'repetitions = {2 if runs % 2 == 0 else 1}\n')
        n = len(spec.runs)
        sizes = sweeping.task_sizes(spec, n, workers)
        assert sum(sizes) == n and sizes == sorted(sizes, reverse=True) and sizes[-1] == 1
        # No task carries more than about TASK_SECONDS of work.
        per_run = generations * sweeping.SECONDS_PER_GENERATION
        assert max(sizes) <= max(1, int(sweeping.TASK_SECONDS / per_run))
        tasks = list(sweeping._tasks(spec.runs, sizes))
        assert sorted(r.number for t in tasks for r in t) == list(range(n))
        assert all(len({(r.struc, r.param) for r in t}) == 1 for t in tasks)


def test_links_planted_at_the_sweeps_temporary_names_are_not_followed(client, tmp_path):
    # Another user who can write in the folder of the table or of the runs' files plants
    # links where a sweep writes before it renames: the files they point at stay as they were.
    spec = sweep_file.load(text=HEAD + 'generations = 50\nseeds = [1]\n[parameters]\n'
                           'HL_AUX = [3, 13]\n[outputs]\nstate = true\n')
    results = tmp_path / "r.csv"
    victims = {name: tmp_path / f"victim-{name}" for name in ("state", "table")}
    for v in victims.values():
        v.write_text("precious\n")
    (tmp_path / "r-runs" / "run-00000").mkdir(parents=True)
    (tmp_path / "r-runs" / "run-00000" / "state.json.part").symlink_to(victims["state"])
    (tmp_path / "r.csv.part").symlink_to(victims["table"])
    first = run(spec, str(results), client=client, stream=None,
                run_function=sweep_standin.execute)
    again = run(spec, str(results), client=client, stream=None,
                run_function=sweep_standin.execute, retry_failed=True)
    assert (first["failed"], again["retried"]) == (1, 1)
    for name, v in victims.items():
        assert v.read_text() == "precious\n", name
    state = tmp_path / "r-runs" / "run-00000" / "state.json"
    assert not state.is_symlink() and state.read_text().startswith("{")
    assert not results.is_symlink()
    assert list(sweep_results.read(str(results))["run"]) == [0, 1]


def test_a_run_whose_files_cannot_be_written_fails_and_the_sweep_goes_on(client, tmp_path):
    spec = sweep_file.load(text=HEAD + 'generations = 50\nseeds = [1, 2, 3]\n'
                           '[outputs]\nstate = true\n')
    (tmp_path / "r-runs" / "run-00001" / "state.json").mkdir(parents=True)  # in the way
    summary = run(spec, str(tmp_path / "r.csv"), client=client, stream=None)
    assert (summary["done"], summary["failed"]) == (3, 1)
    df = sweep_results.read(str(tmp_path / "r.csv"))
    assert list(df["status"]) == ["ok", "failed", "ok"]
    error = df["error"][1]
    assert error.startswith("cannot write the run's files: ") and "state.json" in error
    assert df["outputs"].fillna("").tolist() == ["r-runs/run-00000", "", "r-runs/run-00002"]
    (tmp_path / "r-runs" / "run-00001" / "state.json").rmdir()
    again = run(spec, str(tmp_path / "r.csv"), client=client, stream=None, retry_failed=True)
    assert (again["done"], again["failed"]) == (1, 0)
    assert (tmp_path / "r-runs" / "run-00001" / "state.json").read_text().startswith("{")


def test_the_local_cluster_has_one_worker_per_core_the_sweep_may_run_on():
    """Started under taskset (or in a cpuset), the sweep's own cluster takes the cores it
    may use, not every core of the machine."""
    import os
    import subprocess
    import sys
    from sweep_env import env
    cores = sorted(os.sched_getaffinity(0))
    if len(cores) < 3:
        pytest.skip("needs three cores to tell two from all")
    code = ("import os\n"
            f"os.sched_setaffinity(0, {set(cores[:2])!r})\n"
            "from frognet.sweep import connect\n"
            "client, cluster = connect()\n"
            "print(len(client.scheduler_info()['workers']))\n"
            "client.close(); cluster.close()\n")
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env(),
                       timeout=120)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ["2"]


def test_temporaries_of_a_killed_sweep_are_removed_by_the_next_unless_held(client, tmp_path):
    # A sweep killed while it wrote a run's files or rewrote its table leaves hidden
    # temporary files; the next sweep on the table removes those whose lock it can take,
    # as frognet-batch does: never one another process is writing, nor another file.
    import fcntl
    spec = sweep_file.load(text=HEAD + 'generations = 50\nseeds = [1, 2]\n'
                           '[outputs]\nstate = true\n')
    runs = tmp_path / "r-runs"
    for n in (0, 1):
        (runs / f"run-0000{n}").mkdir(parents=True)
    strays = [runs / "run-00000" / ".state.json.0123456789ab.part",
              runs / "run-00001" / ".spikes.csv.ba9876543210.part",
              tmp_path / ".r.csv.00000000ffff.part"]
    held = runs / "run-00001" / ".state.json.aaaaaaaaaaaa.part"
    others = [runs / "run-00000" / "notes.txt", runs / "run-00000" / ".state.json.x.part",
              tmp_path / ".other.csv.00000000ffff.part"]
    for p in strays + [held] + others:
        p.write_text("left\n")
    with open(held, "rb") as h:
        fcntl.flock(h.fileno(), fcntl.LOCK_EX)  # still being written by another sweep
        summary = run(spec, str(tmp_path / "r.csv"), client=client, stream=None)
        assert (summary["done"], summary["failed"]) == (2, 0)
        assert [p for p in strays if p.exists()] == []
        assert held.exists() and all(p.exists() for p in others)
    assert (runs / "run-00001" / "state.json").read_text().startswith("{")
