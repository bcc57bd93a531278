"""Sweeps with a protocol of one's own: a setup, a measure, checkpoints and changes at a
generation, given as functions or by a sweep file's [python] table; the stored sweep of a
dict, the index of the runs' folders, the table's digest."""

import os
import subprocess

import numpy as np
import pytest
from distributed import Client, LocalCluster

import frognet
from frognet import sweep_file, sweep_results
from frognet.sweep import run
from frognet.sweep_file import SweepFileError
from sweep_env import DATA, env, sweep_command

N_C = 100
STRUC, PARAM = f"{DATA}/struc01.zub", f"{DATA}/param01.zub"
PAIN = list(range(60, 66))  # the sample's pain cells, whose outgoing synapses a setup lesions


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address="127.0.0.1:0") as cluster, Client(cluster) as c:
        yield c


def spec(**extra):
    d = {"struc": STRUC, "param": PARAM, "generations": 600, "seeds": [1, 2],
         "parameters": {"ATP": [0.1, 0.11]}}
    d.update(extra)
    return d


# The functions of the study: module functions (the workers import them by name) ...
def lesion_if_low_atp(sim, run):
    if run["ATP"] == 0.1:
        sim.lesion(PAIN)


def mean_growing_weight(sim):
    """The mean weight of the motor cells' synapses, how many synapses can grow, ..."""
    n = sim.net
    motor = [(c, k) for c in range(N_C) if n.Type[c] == 4 for k in range(n.SynNum[c])]
    return {"mean_w": np.float64(np.mean([n.SynWei[c, k] for c, k in motor])),
            "growing": len(sim.growing_synapses()), "frog_x": np.int16(sim.agent["Pox"]),
            "moved": True}


def learning_off(sim):
    sim.params["ACTIVE"][4][2] = 0


def table_figures(df):
    return df.drop(columns=["wall_time_s"]).reset_index(drop=True)


def by_hand(seed, atp, changes, at, generations=600):
    """The same run as a straight loop: the row's figures and measures, by column."""
    sim = frognet.Simulation(struc=STRUC, param=PARAM, seed=seed)
    sim.params["ATP"] = atp
    if atp == 0.1:
        sim.lesion(PAIN)
    row, done = {}, 0
    for g in sorted(set(at) | set(changes)):
        sim.run(g - done)
        done = g
        if g in at:
            row.update({f"{k}@{g}": v for k, v in sim.summary().items() if k != "generations"})
            row.update({f"{k}@{g}": v for k, v in mean_growing_weight(sim).items()})
        if g in changes:
            changes[g](sim)
    sim.run(generations - done)
    row.update(sim.summary())
    row.update(mean_growing_weight(sim))
    return row


def test_setup_measure_and_changes_are_those_of_a_straight_loop(client, tmp_path):
    # ... and a closure over plain values, which travels by value
    power = 0.7

    def more_pain(sim):
        sim.params["NT_PO"][6] = power
    changes = {300: more_pain, 400: learning_off}  # 400 is a checkpoint too: figures first
    df = frognet.sweep(spec(outputs={"state": True}), client=client, progress=False,
                       results=str(tmp_path / "r.csv"), setup=lesion_if_low_atp,
                       measure=mean_growing_weight, at=[200, 400], protocol=changes)
    assert (df["status"] == "ok").all(), list(df["error"])
    cols = list(df.columns)
    names = ["mean_w", "growing", "frog_x", "moved"]
    # after every built-in figure, before the columns of the run's circumstances
    assert cols[cols.index("eeg3_active_percent@400") + 1:cols.index("wall_time_s")] == \
        names + [f"{n}@{g}" for g in (200, 400) for n in names]
    assert df["moved"].tolist() == [1, 1, 1, 1]
    for _, row in df.iterrows():
        expected = by_hand(row["seed"], row["ATP"], changes, [200, 400])
        assert {k: row[k] for k in expected} == expected, (row["seed"], row["ATP"])
    # the lesion and the changes did something: the runs differ from plain ones
    plain = frognet.sweep(spec(), client=client, progress=False, at=[200, 400],
                          measure=mean_growing_weight)
    assert (plain["mean_w@200"] != df["mean_w@200"]).tolist() == [True, True, False, False]
    assert (plain["growing"] != df["growing"]).all()  # no learning from 400 on
    # the checkpoints given as `at` are the sweep's checkpoints: the same as checkpoints
    # in the dict, or as checkpoint_every
    same = frognet.sweep(spec(checkpoint_every=200), client=client, progress=False,
                         at=[200, 400], measure=mean_growing_weight)
    assert table_figures(same).equals(table_figures(plain))


def test_a_python_file_named_by_the_sweep_file_travels_with_the_tasks(client, tmp_path):
    (tmp_path / "study.py").write_text(
        "import numpy as np\n"
        "PAIN = range(60, 66)\n"
        "def lesion(sim, run):\n"
        "    if run['ATP'] == 0.1:\n"
        "        sim.lesion(PAIN)\n"
        "def weights(sim):\n"
        "    n = sim.net\n"
        "    motor = [(c, k) for c in range(100) if n.Type[c] == 4 for k in range(n.SynNum[c])]\n"
        "    return {'mean_w': np.float64(np.mean([n.SynWei[c, k] for c, k in motor])),\n"
        "            'growing': len(sim.growing_synapses()),\n"
        "            'frog_x': np.int16(sim.agent['Pox']), 'moved': True}\n"
        "def no_learning(sim):\n"
        "    sim.params['ACTIVE'][4][2] = 0\n")
    (tmp_path / "s.toml").write_text(
        f'struc = "{STRUC}"\nparam = "{PARAM}"\ngenerations = 600\nseeds = [1, 2]\n'
        'checkpoints = [200, 400]\n[parameters]\nATP = [0.1, 0.11]\n'
        '[python]\nfile = "study.py"\nsetup = "lesion"\nmeasure = "weights"\n'
        'protocol = { 400 = "no_learning" }\n')
    sweep = sweep_file.load(str(tmp_path / "s.toml"))
    identity = sweep.identity()
    # loaded once here: the workers get the functions by value, not the file
    os.rename(tmp_path / "study.py", tmp_path / "away.py")
    summary = run(sweep, str(tmp_path / "r.csv"), client=client, stream=None)
    assert summary["failed"] == 0
    df = sweep_results.read(str(tmp_path / "r.csv"))
    for _, row in df.iterrows():
        expected = by_hand(row["seed"], row["ATP"], {400: learning_off}, [200, 400])
        assert {k: row[k] for k in expected} == expected
    # another text of the file is another sweep: its rows never join this table
    os.rename(tmp_path / "away.py", tmp_path / "study.py")
    with open(tmp_path / "study.py", "a") as f:
        f.write("# PAIN = [36]\n")
    changed = sweep_file.load(str(tmp_path / "s.toml"))
    assert changed.identity() != identity
    with pytest.raises(SweepFileError, match="results of another sweep"):
        run(changed, str(tmp_path / "r.csv"), client=client, stream=None)
    # as do other functions named, or the same ones at another generation
    text = (tmp_path / "s.toml").read_text()
    for before, after in (('protocol = { 400 = "no_learning" }', 'protocol = { 300 = "no_learning" }'),
                          ('setup = "lesion"\n', '')):
        (tmp_path / "t.toml").write_text(text.replace(before, after))
        assert sweep_file.load(str(tmp_path / "t.toml")).identity() != changed.identity()


def test_functions_given_as_objects_make_the_identity(tmp_path):
    def ident(**given):
        return sweep_file.attach(sweep_file.load(doc=spec()), **given).identity()
    plain = ident()
    assert ident(at=[]) == plain  # no checkpoints, as before
    assert len({plain, ident(measure=mean_growing_weight), ident(setup=lesion_if_low_atp),
                ident(protocol={300: learning_off}), ident(protocol={301: learning_off}),
                ident(at=[300])}) == 6
    assert ident(measure=mean_growing_weight) == ident(measure=mean_growing_weight)

    def closure(value):
        return lambda sim: {"x": value}
    assert ident(measure=closure(1)) == ident(measure=closure(1)) != ident(measure=closure(2))

    # the same code in another notebook cell (another file name, other lines) after a new
    # start of the kernel is the same sweep; another value of a global it uses is not
    def cell(filename, cells, blank_lines=0):
        namespace = {"np": np}
        source = "\n" * blank_lines + (f"CELLS = {cells}\n"
                                         "def lesion(sim):\n    sim.lesion(CELLS)\n")
        import linecache
        linecache.cache[filename] = (len(source), None, source.splitlines(True), filename)
        exec(compile(source, filename, "exec"), namespace)
        return namespace["lesion"]
    assert ident(setup=cell("/tmp/ipykernel_1/1.py", [60])) == \
        ident(setup=cell("/tmp/ipykernel_2/7.py", [60], 3)) != \
        ident(setup=cell("/tmp/ipykernel_2/8.py", [61]))


@pytest.mark.parametrize("python, message", [
    ('file = "nope.py"\nsetup = "lesion"', r's\.toml:\d+: python\.file: no such file "nope\.py"'),
    ('file = "study.py"\nsetup = "lesoin"',
     r's\.toml:\d+: python\.setup: no function "lesoin" in "study\.py" \(its functions are '
     r'lesion, weights\)'),
    ('file = "study.py"\nmeasure = "PAIN"', r'"PAIN" in "study\.py" is a list, not a function'),
    ('file = "study.py"\nprotocol = { 600 = "lesion" }',
     r'python\.protocol: generation 600 is outside 1 to 599'),
    ('file = "study.py"\nprotocol = { x = "lesion" }', r"'x' is no generation"),
    ('file = "broken.py"', r'python\.file: "broken\.py" line 2: SyntaxError'),
    ('file = "raises.py"', r'python\.file: loading "raises\.py" failed: ZeroDivisionError'),
    ('setup = "lesion"', r'python: missing: file = "study\.py"'),
    ('file = "study.py"\nmesure = "weights"', r'python\.mesure: unknown key'),
])
def test_a_bad_python_table_is_refused_before_any_run(tmp_path, python, message):
    (tmp_path / "study.py").write_text("PAIN = [36]\ndef lesion(sim):\n    sim.lesion(PAIN)\n"
                                       "def weights(sim):\n    return {}\n")
    (tmp_path / "broken.py").write_text("def f(sim):\nreturn 1\n")
    (tmp_path / "raises.py").write_text("x = 1 / 0\n")
    (tmp_path / "s.toml").write_text(f'struc = "{STRUC}"\nparam = "{PARAM}"\n'
                                     f'generations = 600\n[python]\n{python}\n')
    with pytest.raises(SweepFileError, match=message):
        sweep_file.load(str(tmp_path / "s.toml"))


def test_bad_arguments_are_refused_before_any_run(tmp_path):
    import threading
    lock = threading.Lock()
    cases = [
        (dict(at=[200, 700]), r"at: checkpoint 700 is outside 1 to 599"),
        (dict(at=[200, 200]), r"at: a checkpoint is given twice"),
        (dict(at=300), r"at: a list of generations"),
        (dict(protocol={0: learning_off}), r"protocol: generation 0 is outside 1 to 599"),
        (dict(protocol={300: "learning_off"}), r"protocol: generation 300: a function"),
        (dict(setup=3), r"setup: a function of the simulation, not int"),
        (dict(measure=lambda sim: {"n": lock.locked()}),
         r"measure: a function given cannot be sent to the workers \(TypeError: cannot "
         r"pickle '_thread.lock' object\); what a function refers to must pickle"),
    ]
    for given, message in cases:
        with pytest.raises(SweepFileError, match=message):
            frognet.sweep(spec(), progress=False, **given)
    # `at` and the sweep's own checkpoints: once, or the same
    with pytest.raises(SweepFileError, match=r"at: \[300\] are not the sweep's checkpoints "
                                             r"\(\[200, 400\]\)"):
        frognet.sweep(spec(checkpoint_every=200), progress=False, at=[300])
    (tmp_path / "study.py").write_text("def s(sim):\n    pass\n")
    with pytest.raises(SweepFileError, match="setup: given twice"):
        frognet.sweep(spec(python={"file": str(tmp_path / "study.py"), "setup": "s"}),
                      progress=False, setup=lesion_if_low_atp)


def faulty_measure(sim, run):
    if run["seed"] == 2:
        return {"mean_w": "high"}
    return {"mean_w": 1.5}


@pytest.mark.parametrize("given, error", [
    (dict(measure=faulty_measure),
     'measure at generation 300: "mean_w" is str \'high\', not a number (int, float, bool or a numpy scalar)'),
    (dict(measure=lambda sim, run: {"moves" if run["seed"] == 2 else "mean_w": 1.5}),
     'measure at generation 300: "moves" is already a column of the table: name it otherwise'),
    (dict(measure=lambda sim, run: {"mean_w": 1.5} if run["seed"] == 1 else [1.5]),
     "measure at generation 300: gave list [1.5], not a dict of name -> number"),
    (dict(measure=lambda sim, run: {"mean_w": 1.5, **({"w@2": 1} if run["seed"] == 2 else {})}),
     'measure at generation 300: "w@2": a name holds no "@"'),
    (dict(measure=lambda sim, run: {"mean_w": 1.5 if run["seed"] == 1 else 1 / 0}),
     "measure at generation 300: ZeroDivisionError: division by zero"),
    (dict(measure=lambda sim: {"mean_w": 1.5},
          setup=lambda sim, run: sim.lesion(100 if run["seed"] == 2 else 1)),
     "setup: IndexError: cell 100 is outside 0-99"),
    (dict(measure=lambda sim: {"mean_w": 1.5},
          protocol={450: lambda sim: sim.set_synapse(36, 0, src=100) if sim.seed else None}),
     "protocol at generation 450: ValueError: "),
])
def test_a_fault_of_ones_own_fails_that_run_and_the_sweep_goes_on(client, tmp_path, given,
                                                                   error):
    df = frognet.sweep(spec(generations=600, parameters={}), client=client, progress=False,
                       results=str(tmp_path / "r.csv"), at=[300], **given)
    if "protocol" in given:  # every run's seed is set (1 and 2): both fail
        assert list(df["status"]) == ["failed", "failed"]
        assert all(e.startswith(error) for e in df["error"]), list(df["error"])
        return
    assert list(df["status"]) == ["ok", "failed"], list(df["error"])
    assert df["error"][1].startswith(error), df["error"][1]
    assert df["mean_w"][0] == 1.5 and np.isnan(df["mean_w"][1])
    assert df["moves"][0] > 0 and np.isnan(df["moves"][1])
    # the digest of the file and of its DataFrame agree on failed rows' empty cells too
    assert sweep_results.digest(str(tmp_path / "r.csv")) == sweep_results.digest(df)


def test_the_measure_columns_join_the_table_as_the_first_run_gives_them(tmp_path):
    sweep = sweep_file.attach(sweep_file.load(doc=spec()), at=[300],
                              measure=mean_growing_weight)
    path = str(tmp_path / "r.csv")
    table = sweep_results.ResultsFile(path, sweep)
    table.open()
    table.write({"run": 2, "status": "failed", "error": "measure: boom", "seed": 1})
    table.write({"run": 0, "status": "ok", "error": "", "seed": 1, "moves": 12, "w": 0.5,
                 "w@300": 0.25}, ["w"])
    table.write({"run": 1, "status": "ok", "error": "", "seed": 2, "w": 1.5, "n": 3,
                 "n@300": 2}, ["w", "n"])
    table.close()
    df = sweep_results.read(path)
    cols = list(df.columns)
    assert cols[cols.index("eeg3_active_percent@300") + 1:cols.index("wall_time_s")] == \
        ["w", "n", "w@300", "n@300"]
    assert df["w"].tolist()[:2] == [0.5, 1.5] and np.isnan(df["w"][2])
    assert np.isnan(df["n"][0]) and df["n"][1] == 3 and df["n@300"][1] == 2
    assert df["error"][2] == "measure: boom"
    # a sweep going on in the table takes its columns as they are
    again = sweep_results.ResultsFile(path, sweep)
    assert again.done == {0, 1, 2} and again.measures == ["w", "n"]
    again.open()
    again.write({"run": 3, "status": "ok", "error": "", "seed": 2, "w": 2.5, "n": 4},
                ["w", "n"])
    again.close()
    assert sweep_results.read(path)["n"].tolist()[3] == 4
    assert not [f for f in os.listdir(tmp_path) if f.endswith(".part")]


def test_the_digest_is_the_same_for_any_number_of_workers(client, tmp_path):
    given = dict(setup=lesion_if_low_atp, measure=mean_growing_weight, at=[300])
    two = frognet.sweep(spec(), client=client, progress=False,
                        results=str(tmp_path / "two.csv"), **given)
    one = frognet.sweep(spec(), workers=1, progress=False, **given)
    d = sweep_results.digest(one)
    assert len(d) == 64 and int(d, 16) >= 0
    assert sweep_results.digest(two) == d == sweep_results.digest(str(tmp_path / "two.csv"))
    # rows in another order, other wall times, another build or place: the same results
    other = one.sample(frac=1, random_state=3).copy()
    other["wall_time_s"] = 99.0
    other["frognet_build"] = "elsewhere"
    assert sweep_results.digest(other) == d
    # a figure or a measure changed by its last bit, or a status: other results
    for col in ("moves", "mean_w@300", "ATP", "status"):
        changed = one.copy()
        v = changed.loc[2, col]
        changed.loc[2, col] = (np.nextafter(v, np.inf) if isinstance(v, float)
                               else "failed" if col == "status" else v + 1)
        assert sweep_results.digest(changed) != d, col


def test_a_dict_sweep_is_stored_beside_its_table_and_frognet_sweep_goes_on(client, tmp_path,
                                                                           monkeypatch):
    monkeypatch.chdir(tmp_path)
    os.mkdir("study")
    (tmp_path / "study" / "study.py").write_text(
        "def weights(sim):\n    return {'w': float(sim.net.SynWei[36:40].mean())}\n")
    given = spec(seeds=[1, 2, 3], outputs={"state": True},
                 python={"file": "study/study.py", "measure": "weights"},
                 parameters={"NT_TH[4]": [1.5, 1.55]})
    os.mkdir("out")
    df = frognet.sweep(given, client=client, progress=False, results="out/r.csv", at=[300])
    stored = (tmp_path / "out" / "r.toml").read_text()
    assert stored.startswith("# frognet-sweep: the sweep of r.csv, written by frognet.sweep")
    assert stored.splitlines()[2] == 'paths_from = ".."'
    assert 'file = "study/study.py"' in stored and "checkpoints = [300]" in stored
    assert '"NT_TH[4]" = [1.5, 1.55]' in stored
    # the stored text is the same sweep
    sweep = sweep_file.attach(sweep_file.load(doc=given), at=[300])
    assert sweep_file.load("out/r.toml").identity() == sweep.identity()
    index = (tmp_path / "out" / "r-runs" / "index.csv").read_text().splitlines()
    assert index[0] == "run,folder,seed,repetition,NT_TH[4]"
    assert index[1:] == [f"{n},run-{n:05d},{s},1,{t}" for n, (t, s) in
                         enumerate((t, s) for t in (1.5, 1.55) for s in (1, 2, 3))]
    # a sweep cut short: its last two rows lost, their folders and the index too
    lines = (tmp_path / "out" / "r.csv").read_text().splitlines(keepends=True)
    kept = lines[:-2]
    (tmp_path / "out" / "r.csv").write_text("".join(kept))
    gone = [int(l.split(",")[0]) for l in lines[-2:]]
    for n in gone:
        os.remove(f"out/r-runs/run-{n:05d}/state.json")
    os.remove("out/r-runs/index.csv")
    p = subprocess.run(sweep_command() + ["out/r.toml", "-o", "out/r.csv", "--workers", "2"],
                       capture_output=True, text=True, env=env())
    assert p.returncode == 0, p.stderr
    assert "6 runs in out/r.csv: 2 done now" in p.stderr
    assert p.stderr.splitlines()[-1] == \
        f"frognet-sweep: results digest: {sweep_results.digest(df)}"
    again = sweep_results.read("out/r.csv")
    assert table_figures(again).equals(table_figures(df))
    assert (tmp_path / "out" / "r-runs" / "index.csv").read_text().splitlines() == index
    assert all(os.path.isfile(f"out/r-runs/run-{n:05d}/state.json") for n in range(6))
    # frognet.sweep with the same dict goes on too, and leaves the stored text as it was
    before = os.stat("out/r.toml").st_mtime_ns
    frognet.sweep(given, client=client, progress=False, results="out/r.csv", at=[300])
    assert os.stat("out/r.toml").st_mtime_ns == before


def test_functions_as_objects_are_named_in_the_stored_text(client, tmp_path, capsys):
    results = str(tmp_path / "r.csv")
    frognet.sweep(spec(seeds=[1]), client=client, results=results, progress=True,
                  setup=lesion_if_low_atp, measure=mean_growing_weight,
                  protocol={300: learning_off})
    err = capsys.readouterr().err.splitlines()
    assert err[-1] == f"results digest: {sweep_results.digest(results)}"
    stored = (tmp_path / "r.toml").read_text()
    for line in ("#   setup: lesion_if_low_atp", "#   measure: mean_growing_weight",
                 "#   protocol at generation 300: learning_off"):
        assert line in stored.splitlines()
    # without them it is another sweep, which frognet-sweep refuses to mix in
    p = subprocess.run(sweep_command() + [str(tmp_path / "r.toml"), "-o", results,
                                          "--workers", "1"],
                       capture_output=True, text=True, env=env())
    assert p.returncode == 2 and "results of another sweep" in p.stderr, p.stderr
    # a sweep file of one's own of that name is never overwritten
    (tmp_path / "r.toml").write_text("# my own\n")
    frognet.sweep(spec(seeds=[1]), client=client, results=results, progress=True,
                  setup=lesion_if_low_atp, measure=mean_growing_weight,
                  protocol={300: learning_off})
    assert (tmp_path / "r.toml").read_text() == "# my own\n"
    assert "is not a sweep stored by frognet.sweep: left as it is" in capsys.readouterr().err


def test_the_documented_protocol_runs_the_same_from_python_and_from_a_sweep_file(client,
                                                                                  tmp_path):
    import re
    import shutil
    top = os.path.normpath(os.path.join(DATA, ".."))
    text = open(os.path.join(top, "docs", "sweeps.md"), encoding="utf-8").read()
    part = text[text.index("## A protocol of one's own"):]
    python = re.search(r"```python\n(.*?)```", part, re.S).group(1)
    toml = re.search(r"```toml\n(.*?)```", part, re.S).group(1)
    os.mkdir(tmp_path / "data")
    for name in ("struc01.zub", "param01.zub"):
        shutil.copy(os.path.join(DATA, name), tmp_path / "data" / name)
    (tmp_path / "study.py").write_text(python)
    (tmp_path / "study.toml").write_text(toml)
    summary = run(sweep_file.load(str(tmp_path / "study.toml")), str(tmp_path / "t.csv"),
                  client=client, stream=None)
    assert summary["failed"] == 0
    from_file = sweep_results.read(str(tmp_path / "t.csv"))
    assert {"motor_weight", "motor_strong@1000", "motor_weight@2000"} <= set(from_file.columns)
    # the same functions given from Python: the same results, to the bit
    namespace = {}
    exec(compile(python, "study", "exec"), namespace)
    cwd = os.getcwd()
    os.chdir(tmp_path)
    try:
        df = frognet.sweep(
            {"struc": "data/struc01.zub", "param": "data/param01.zub", "generations": 3000,
             "seeds": {"from": 1, "to": 4}, "parameters": {"ACTIVE[4][2]": [0, 1]}},
            client=client, progress=False, setup=namespace["lesion"],
            measure=namespace["weights"], at=[1000, 2000],
            protocol={2000: namespace["learning_off"]})
    finally:
        os.chdir(cwd)
    assert sweep_results.digest(df) == sweep_results.digest(from_file)
    # the lesion and switching learning off tell: the motor weights differ between conditions
    assert from_file["motor_weight"].nunique() > 1


@pytest.mark.parametrize("given", [
    dict(seeds=["start-up", {"from": 1, "to": 3}], repetitions=2, combine="zip",
         parameters={"ATP": {"from": 0.08, "to": 0.12, "count": 3},
                     "CAT[2][5]": [1e-05, 0.5, -0.25], "HL_PRI[2]": [3, 7, 9]},
         outputs={"state": True, "folder": "files"}, checkpoint_every=150),
    dict(param=[PARAM, "PARAM2"], seeds=[5], parameters={"NT_TH[4]": {"from": 1.4, "to": 1.6,
                                                                       "step": 0.05}},
         checkpoints=[100, 250]),
])
def test_a_stored_sweep_is_the_same_sweep_wherever_it_lies(tmp_path, monkeypatch, given):
    import shutil
    monkeypatch.chdir(tmp_path)
    shutil.copy(PARAM, tmp_path / "PARAM2")  # a relative path, from the working directory
    sweep = sweep_file.load(doc=spec(**given))
    for folder in (tmp_path, tmp_path / "a" / "b"):
        os.makedirs(folder, exist_ok=True)
        text = sweep_file.toml_text(sweep, str(folder), "r.csv", "r.toml")
        (folder / "r.toml").write_text(text)
        again = sweep_file.load(str(folder / "r.toml"))
        assert again.identity() == sweep.identity(), text
        assert [r.values for r in again.runs] == [r.values for r in sweep.runs]
        assert (again.outputs, again.output_folder) == (sweep.outputs, sweep.output_folder)
        assert ("paths_from" in text) == ("PARAM2" in text and folder != tmp_path)


def test_paths_from_is_a_folder(tmp_path):
    (tmp_path / "s.toml").write_text('paths_from = "nowhere"\nstruc = "struc01.zub"\n'
                                     'param = "param01.zub"\ngenerations = 10\n')
    with pytest.raises(SweepFileError, match=r's\.toml:1: paths_from: no such folder '
                                             r'"nowhere"'):
        sweep_file.load(str(tmp_path / "s.toml"))
    (tmp_path / "s.toml").write_text(f'paths_from = "{DATA}"\nstruc = "struc01.zub"\n'
                                     'param = "param01.zub"\ngenerations = 10\n')
    assert sweep_file.load(str(tmp_path / "s.toml")).strucs == [STRUC]
