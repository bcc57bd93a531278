"""The exports, the recorders and the summary against a reading worked out from state dumps.

Every run here also takes a dump after each generation; reference_exports turns those dumps
into the rows each table must hold and the summary's figures, and the program's tables,
arrays, CSV text and figures must be exactly those (floats to the bit).
"""

import json
import os
import re
import signal
import subprocess
import threading
import warnings

import numpy as np
import pytest

import frognet
import reference_exports as rx
from conftest import BATCH, PARAM, STRUC, batch

with open(STRUC) as f:
    STRUC_TEXT = f.read()
with open(PARAM) as f:
    PARAM_TEXT = f.read()

MAP_START = STRUC_TEXT.index(">World--------\n") + len(">World--------\n")
SAMPLE_MAP = STRUC_TEXT[MAP_START:].split("\n")[:20]


def with_map(rows):
    """The sample structure file with another map (row 0 first)."""
    end = MAP_START + sum(len(r) + 1 for r in SAMPLE_MAP)
    return STRUC_TEXT[:MAP_START] + "\n".join(rows) + "\n" + STRUC_TEXT[end:]


def with_param(tag, values):
    """The sample parameter file with the values under `tag` replaced."""
    head, _, rest = PARAM_TEXT.partition(tag + "\n")
    old, _, tail = rest.partition("\n")
    assert old.strip()
    return head + tag + "\n" + values + "\n" + tail


def edit_rows(changes):
    rows = [list(r) for r in SAMPLE_MAP]
    for (x, y), ch in changes.items():
        rows[y][x] = ch
    return ["".join(r) for r in rows]


# A corridor of full rewarding squares north of the start, ending in a wall: the frog eats,
# then keeps walking into the wall; an eager motor threshold makes it act often.
BUSY_MAP = edit_rows({**{(9, y): "7" for y in range(5, 9)}, (9, 4): "#", (9, 10): "7"})
# The frog starts on a wall, walled in: every evaluation is a collision, a turn included.
WALL_START_MAP = edit_rows({(9, 9): "#", (9, 8): "#", (10, 9): "#", (8, 9): "#", (9, 10): "#"})

# EEG ranges reaching outside the cells, all of them (more than 30 fire at once), and an
# empty one, on a network whose low thresholds make a third of the cells fire.
WIDE_EEG = (STRUC_TEXT.replace(">Eeg0--------- 0 23", ">Eeg0--------- -5 10")
            .replace(">Eeg1--------- 24 35", ">Eeg1--------- 0 99")
            .replace(">Eeg2--------- 36 53", ">Eeg2--------- 95 130")
            .replace(">Eeg3--------- 54 99", ">Eeg3--------- 50 40"))

NETWORKS = {
    "sample": (STRUC_TEXT, PARAM_TEXT, None, 1200),
    "sample seed 77": (STRUC_TEXT, PARAM_TEXT, 77, 500),
    "busy": (with_map(BUSY_MAP), with_param(">MOTOR_TH-----", " 1.0500"), None, 700),
    "wall start": (with_map(WALL_START_MAP), PARAM_TEXT, None, 500),
    "nothing fires": (STRUC_TEXT, with_param(">NT_TH--------", "  900 " * 8), None, 400),
    "motor off": (STRUC_TEXT, with_param(">STI----------", " 0.0000"), None, 400),
    "wide eeg": (WIDE_EEG, with_param(">NT_TH--------", "  0.3 " * 8), None, 400),
}

VARIABLES = ["State[7]", "LastTir[40]", "Type[3]", "SynNum[42]", "AuxInp[60]", "AuxInp[54]",
             "NtInp1[5][2]", "NtInp2[44][1]", "SynEq[44][1]", "SynWei[42][0]", "SyNt1[42][0]",
             "SyNt2[42][1]", "src[42][1]", "SynType[42][1]", "SynWei[99][35]", "src[99][35]",
             "Left", "Move", "Right", "Pox", "Poy", "pause"]


def load(name):
    struc, param, seed, _ = NETWORKS[name]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", frognet.ReaderWarning)  # the ranges outside the cells
        return frognet.Simulation.from_texts(struc, param, seed=seed)


def run_with_dumps(sim, n):
    dumps = []
    for _ in range(n):
        sim.run(1)
        dumps.append(sim.to_json())
    return dumps


def read(path):
    with open(path) as f:
        return f.read()


def same_figures(got, want):
    """The summary's figures, floats compared by their bits."""
    assert set(got) == set(want)
    for k, v in want.items():
        assert type(got[k]) is type(v) or isinstance(v, float), k
        assert rx.bits(got[k]) == rx.bits(v), (k, got[k], v)


def batch_figures(summary):
    f = dict(summary["figures"])
    for k, v in enumerate(f.pop("eeg_active_percent")):
        f["eeg%d_active_percent" % k] = float(v)
    f["fired_percent"] = float(f["fired_percent"])
    return f


def same_batch_figures(summary, want):
    """The --summary file's figures read back as the very doubles (17 digits)."""
    same_figures(batch_figures(summary), want)


@pytest.fixture(scope="module")
def followed():
    """Each network run in Python with a dump per generation and recorders of every 1 and 3."""
    out = {}
    for name in NETWORKS:
        sim = load(name)
        start = sim.to_json()
        recs = {every: sim.record(spikes=True, eeg=True, agent=True, variables=VARIABLES,
                                  every=every) for every in (1, 3)}
        dumps = run_with_dumps(sim, NETWORKS[name][3])
        out[name] = (sim, recs, rx.Run([(start, dumps)]))
    return out


def test_the_networks_do_what_they_are_for(followed):
    """The crafted networks reach the cases they stand for (else the rows prove little)."""
    fig = {name: run.figures() for name, (_, _, run) in followed.items()}
    assert fig["busy"]["moves"] > 0 and fig["busy"]["collisions"] > 0
    assert fig["busy"]["rewards"] >= 4 and fig["busy"]["left_turns"] + fig["busy"]["right_turns"] > 0
    assert fig["sample"]["left_turns"] > 0 and fig["sample"]["right_turns"] > 0
    assert fig["wall start"]["collisions"] > 3 and fig["wall start"]["moves"] == 0
    assert fig["nothing fires"]["fired_percent"] == 0.0
    assert fig["motor off"]["moves"] + fig["motor off"]["collisions"] == 0
    assert max(r[2] for r in followed["wide eeg"][2].eeg()) == 30


@pytest.mark.parametrize("name", NETWORKS)
@pytest.mark.parametrize("every", [1, 3])
def test_recorder_arrays_and_csv(followed, tmp_path, name, every):
    sim, recs, run = followed[name]
    rec = recs[every]
    gen, cell = rec.spikes
    assert list(zip(gen.tolist(), cell.tolist())) == run.spikes()  # every generation
    eeg = run.eeg(every)
    g, counts = rec.eeg
    assert g.tolist() == [r[0] for r in eeg]
    assert counts.tolist() == [list(r[1:]) for r in eeg]
    agent = run.agent(every)
    a = rec.agent
    assert list(zip(a["gen"].tolist(), a["x"].tolist(), a["y"].tolist(),
                    [h.decode() for h in a["heading"]], [s.decode() for s in a["status"]])) == agent
    vg, values = rec.variables
    want = run.variables(VARIABLES, every)
    assert vg.tolist() == [r[0] for r in want]
    assert values.dtype == np.float64
    assert [[rx.bits(v) for v in row] for row in values.tolist()] == \
        [[rx.bits(v) for v in r[1]] for r in want]
    rec.write_csv(spikes=tmp_path / "s.csv", eeg=tmp_path / "e.csv", agent=tmp_path / "a.csv",
                  variables=tmp_path / "v.csv")
    assert read(tmp_path / "s.csv") == run.spikes_csv()
    assert read(tmp_path / "e.csv") == run.eeg_csv(every)
    assert read(tmp_path / "a.csv") == run.agent_csv(every)
    assert read(tmp_path / "v.csv") == run.variables_csv(VARIABLES, every)


@pytest.mark.parametrize("name", NETWORKS)
def test_python_summary(followed, name):
    sim, _, run = followed[name]
    same_figures(sim.summary(), run.figures())


@pytest.mark.parametrize("name", ["sample", "busy", "wall start", "nothing fires", "wide eeg"])
def test_batch_exports_and_summary(followed, tmp_path, name):
    struc, param, seed, n = NETWORKS[name]
    (tmp_path / "s.zub").write_text(struc)
    (tmp_path / "p.zub").write_text(param)
    args = ["--struc", tmp_path / "s.zub", "--param", tmp_path / "p.zub", "--generations", n,
            "--spikes", tmp_path / "s.csv", "--eeg", tmp_path / "e.csv",
            "--agent", tmp_path / "a.csv", "--summary", tmp_path / "sum.json",
            "--state", tmp_path / "end.json"]
    if seed is not None:
        args += ["--seed", seed]
    r = batch(*args)
    assert r.returncode == 0, r.stderr
    _, _, run = followed[name]
    assert read(tmp_path / "end.json") == followed[name][0].to_json()
    assert read(tmp_path / "s.csv") == run.spikes_csv()
    assert read(tmp_path / "e.csv") == run.eeg_csv()
    assert read(tmp_path / "a.csv") == run.agent_csv()
    summary = json.loads(read(tmp_path / "sum.json"))
    assert summary["generations_done"] == n
    same_batch_figures(summary, run.figures())


def dump_script(tmp_path, prefix, n):
    """Key script text for n single generations, each followed by a dump; the dump names."""
    names = [tmp_path / ("%s%04d.json" % (prefix, i)) for i in range(n)]
    return "".join("0{wait}{state %s}" % p for p in names), names


def test_warm_resets_inside_a_key_script(tmp_path):
    """Rows across a warm reset with the default seed and one with a typed seed, in the
    batch program and in Python's sim.keys: each reset starts again at generation 1."""
    parts, names = [], []
    resets = ["", "r{ret}", "r 77{ret}", "r{ret}"]
    for k, reset in enumerate(resets):
        script, ds = dump_script(tmp_path, "seg%d_" % k, 90)
        start = tmp_path / ("start%d.json" % k)
        parts.append(reset + "{state %s}" % start + script)
        names.append((start, ds))
    script = "".join(parts)
    r = batch("--struc", STRUC, "--param", PARAM, "--keys", script, "--seed", 5,
              "--spikes", tmp_path / "s.csv", "--eeg", tmp_path / "e.csv",
              "--agent", tmp_path / "a.csv", "--summary", tmp_path / "sum.json")
    assert r.returncode == 0, r.stderr
    run = rx.Run([(read(s), [read(d) for d in ds]) for s, ds in names])
    assert [b["Gen"] for b, _ in run.generations()].count(0) == len(resets)
    assert read(tmp_path / "s.csv") == run.spikes_csv()
    assert read(tmp_path / "e.csv") == run.eeg_csv()
    assert read(tmp_path / "a.csv") == run.agent_csv()
    summary = json.loads(read(tmp_path / "sum.json"))
    assert summary["generations_done"] == 4 * 90
    same_batch_figures(summary, run.figures())

    sim = frognet.Simulation(struc=STRUC, param=PARAM, seed=5)
    rec = sim.record(spikes=True, eeg=True, agent=True, every=2)
    sim.keys(script)
    rec.write_csv(spikes=tmp_path / "ps.csv", eeg=tmp_path / "pe.csv", agent=tmp_path / "pa.csv")
    assert read(tmp_path / "ps.csv") == run.spikes_csv()
    assert read(tmp_path / "pe.csv") == run.eeg_csv(2)
    assert read(tmp_path / "pa.csv") == run.agent_csv(2)
    same_figures(sim.summary(), run.figures())


@pytest.mark.parametrize("script,runs", [
    ("", 0),               # nothing run: no rows, no square visited
    ("3{wait 5}x", 6),     # a long run ended by the key found after its sixth generation
    ("3x", 1),             # a key already waiting lets one generation run
    ("1{wait}", 10),       # a run that ends by itself
    ("2{wait 3}0", 4),
    ("0", 1),
])
def test_runs_ended_by_keys(tmp_path, script, runs):
    """A run ended by a key keeps every generation it ran, the last one included, once."""
    follow, ds = dump_script(tmp_path, "d", runs)
    r = batch("--struc", STRUC, "--param", PARAM, "--keys", "{state %s}" % (tmp_path / "0.json")
              + follow)
    assert r.returncode == 0, r.stderr
    run = rx.Run([(read(tmp_path / "0.json"), [read(d) for d in ds])])
    r = batch("--struc", STRUC, "--param", PARAM, "--keys", script,
              "--spikes", tmp_path / "s.csv", "--eeg", tmp_path / "e.csv",
              "--agent", tmp_path / "a.csv", "--summary", tmp_path / "sum.json",
              "--state", tmp_path / "end.json")
    assert r.returncode == 0, r.stderr
    assert read(tmp_path / "end.json") == read(ds[-1] if ds else tmp_path / "0.json")
    assert read(tmp_path / "s.csv") == run.spikes_csv()
    assert read(tmp_path / "e.csv") == run.eeg_csv()
    assert read(tmp_path / "a.csv") == run.agent_csv()
    summary = json.loads(read(tmp_path / "sum.json"))
    assert summary["generations_done"] == runs
    same_batch_figures(summary, run.figures())


def dump_at_gen(text, gen):
    d = rx.parse(text)
    assert d["Gen"] >= 0
    return text.replace('"Gen":%d,' % d["Gen"], '"Gen":%d,' % gen, 1)


@pytest.mark.parametrize("gen0", [0, 2**31 - 4, 2**32 - 3, 2**63 - 40])
def test_resumed_runs(tmp_path, gen0):
    """A run resumed from a dump (the generation count near 2^31, 2^32, 2^63) numbers its
    rows on from the dump's, in the batch program and in a recorder sampling every 4th."""
    sim = frognet.Simulation(struc=STRUC, param=PARAM)
    sim.run(700)
    start = dump_at_gen(sim.to_json(), gen0)
    (tmp_path / "start.json").write_text(start)
    sim = frognet.Simulation.from_json(start)
    rec = sim.record(spikes=True, eeg=True, agent=True, variables=VARIABLES, every=4)
    dumps = run_with_dumps(sim, 30)
    run = rx.Run([(start, dumps)])
    assert rx.parse(dumps[-1])["Gen"] == gen0 + 30
    rec.write_csv(spikes=tmp_path / "ps.csv", eeg=tmp_path / "pe.csv",
                  agent=tmp_path / "pa.csv", variables=tmp_path / "pv.csv")
    assert read(tmp_path / "ps.csv") == run.spikes_csv()
    assert read(tmp_path / "pe.csv") == run.eeg_csv(4)
    assert read(tmp_path / "pa.csv") == run.agent_csv(4)
    assert read(tmp_path / "pv.csv") == run.variables_csv(VARIABLES, 4)
    assert rec.eeg[0].tolist() == [r[0] for r in run.eeg(4)]
    same_figures(sim.summary(), run.figures())

    r = batch("--resume", tmp_path / "start.json", "--generations", 30,
              "--spikes", tmp_path / "s.csv", "--eeg", tmp_path / "e.csv",
              "--agent", tmp_path / "a.csv", "--summary", tmp_path / "sum.json",
              "--state", tmp_path / "end.json")
    assert r.returncode == 0, r.stderr
    assert read(tmp_path / "end.json") == dumps[-1]
    assert read(tmp_path / "s.csv") == run.spikes_csv()
    assert read(tmp_path / "e.csv") == run.eeg_csv()
    assert read(tmp_path / "a.csv") == run.agent_csv()
    same_batch_figures(json.loads(read(tmp_path / "sum.json")), run.figures())


@pytest.mark.parametrize("sig,status,how", [
    (signal.SIGINT, 130, ["--generations", str(10**9)]),
    (signal.SIGTERM, 143, ["--generations", str(10**9)]),
    (signal.SIGINT, 130, ["--keys", "1{wait}3{wait}"]),  # a run of the key session
])
def test_a_signal_keeps_every_generation_once(tmp_path, sig, status, how):
    """SIGINT or SIGTERM ends a long run after a whole generation: its exports, dump and
    summary are those of a run asked for exactly that many generations."""
    outs = ["--spikes", "s.csv", "--eeg", "e.csv", "--agent", "a.csv", "--summary", "sum.json",
            "--state", "end.json"]
    (tmp_path / "cut").mkdir()
    (tmp_path / "whole").mkdir()
    # The EEG table goes to standard output as it is written: once row 20000 is there, the
    # run is well under way (the other exports are files, streamed in blocks).
    cut_outs = [o if o != "e.csv" else "/dev/stdout" for o in outs]
    p = subprocess.Popen([BATCH, "--struc", STRUC, "--param", PARAM, *how, *cut_outs],
                         cwd=tmp_path / "cut", stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    first = [p.stdout.readline()]
    while first[-1] and not first[-1].startswith("20000,"):
        first.append(p.stdout.readline())
    p.send_signal(sig)
    first = "".join(first)
    rest = p.stdout.read()  # (communicate would skip what readline has buffered)
    err = p.stderr.read()
    p.wait(timeout=60)
    assert p.returncode == status, err
    cut = tmp_path / "cut"
    lines = (first + rest).splitlines(True)
    rows = 1 + next((i for i, line in enumerate(lines[1:]) if not re.match(r"\d+,", line)),
                    len(lines) - 1)
    (cut / "e.csv").write_text("".join(lines[:rows]))  # then only the summary's words
    assert not any(re.match(r"\d+,", line) for line in lines[rows:])
    done = rx.parse(read(cut / "end.json"))["Gen"]
    assert 20000 <= done < 10**9
    assert json.loads(read(cut / "sum.json"))["generations_done"] == done
    r = batch("--struc", STRUC, "--param", PARAM, "--generations", done, *outs,
              cwd=tmp_path / "whole")
    assert r.returncode == 0, r.stderr
    for f in ("s.csv", "e.csv", "a.csv", "end.json"):
        assert read(cut / f) == read(tmp_path / "whole" / f), f
    assert read(cut / "a.csv").splitlines()[-1].startswith("%d," % done)
    assert json.loads(read(cut / "sum.json"))["figures"] == \
        json.loads(read(tmp_path / "whole" / "sum.json"))["figures"]


@pytest.mark.parametrize("start_run", [lambda sim: sim.run(10**9),
                                       lambda sim: sim.keys("1{wait}3{wait}e")],
                         ids=["run", "keys"])
def test_python_run_ended_by_ctrl_c_keeps_every_generation_once(start_run):
    """Ctrl-C in sim.run or in a run of sim.keys: the recorders hold exactly the generations
    run, as a run of that many generations records them, and the summary counts the same."""
    sim = frognet.Simulation(struc=STRUC, param=PARAM)
    rec = sim.record(spikes=True, eeg=True, agent=True, variables=["State[3]"], every=7)
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        start_run(sim)
    timer.join()
    done = sim.gen
    ref = frognet.Simulation(struc=STRUC, param=PARAM)
    want = ref.record(spikes=True, eeg=True, agent=True, variables=["State[3]"], every=7)
    ref.run(done)
    for got, exp in [(rec.spikes, want.spikes), (rec.eeg, want.eeg), (rec.variables, want.variables)]:
        for g, e in zip(got, exp):
            np.testing.assert_array_equal(g, e)
    for k in want.agent:
        np.testing.assert_array_equal(rec.agent[k], want.agent[k])
    assert sim.summary() == ref.summary()
    assert sim.to_json() == ref.to_json()


def test_recorders_across_restore_and_python_resets(tmp_path):
    """After a restore or sim.reset the rows start again from that state's generation, and
    the summary counts from that state's counters."""
    sim = frognet.Simulation(struc=STRUC, param=PARAM)
    sim.run(50)
    snap = sim.snapshot()
    s0 = sim.to_json()
    rec = sim.record(spikes=True, eeg=True, agent=True, variables=["State[3]", "Move"], every=2)
    segments = [(s0, run_with_dumps(sim, 150))]
    sim.restore(snap)
    segments.append((s0, run_with_dumps(sim, 60)))
    sim.reset()
    segments.append((sim.to_json(), run_with_dumps(sim, 110)))
    sim.reset(seed=9)
    segments.append((sim.to_json(), run_with_dumps(sim, 81)))
    run = rx.Run(segments)
    rec.write_csv(spikes=tmp_path / "s.csv", eeg=tmp_path / "e.csv", agent=tmp_path / "a.csv",
                  variables=tmp_path / "v.csv")
    assert read(tmp_path / "s.csv") == run.spikes_csv()
    assert read(tmp_path / "e.csv") == run.eeg_csv(2)
    assert read(tmp_path / "a.csv") == run.agent_csv(2)
    assert read(tmp_path / "v.csv") == run.variables_csv(["State[3]", "Move"], 2)
    same_figures(sim.summary(), run.figures())


@pytest.mark.parametrize("script,runs", [("3{wait 5}x", 6), ("3x", 1), ("2{wait 3}0", 4),
                                         ("1{wait}0{wait}", 11)])
def test_python_keys_record_every_generation_once(script, runs):
    sim = frognet.Simulation(struc=STRUC, param=PARAM)
    start = sim.to_json()
    ref = frognet.Simulation(struc=STRUC, param=PARAM)
    run = rx.Run([(start, run_with_dumps(ref, runs))])
    rec = sim.record(spikes=True, eeg=True, agent=True)
    sim.keys(script)
    assert sim.gen == runs
    assert rec.eeg[0].tolist() == [r[0] for r in run.eeg()]
    assert list(zip(*[a.tolist() for a in rec.spikes])) == run.spikes()
    assert [s.decode() for s in rec.agent["status"]] == [r[4] for r in run.agent()]
    same_figures(sim.summary(), run.figures())


def test_generations_then_a_key_script(tmp_path):
    """--generations N with a key script: the N generations, then the script's runs, each
    generation once in the exports (here on standard output, before the summary)."""
    script, ds = dump_script(tmp_path, "k", 40)
    r = batch("--struc", STRUC, "--param", PARAM, "--generations", 0, "--state",
              tmp_path / "0.json")
    assert r.returncode == 0, r.stderr
    ref = frognet.Simulation.from_json(read(tmp_path / "0.json"))
    first = run_with_dumps(ref, 300)
    r = batch("--struc", STRUC, "--param", PARAM, "--generations", 300, "--keys",
              "{state %s}" % (tmp_path / "300.json") + script, "--eeg", "/dev/stdout",
              "--agent", tmp_path / "a.csv", "--summary", tmp_path / "sum.json")
    assert r.returncode == 0, r.stderr
    assert read(tmp_path / "300.json") == first[-1]
    run = rx.Run([(read(tmp_path / "0.json"), first + [read(d) for d in ds])])
    assert r.stdout.startswith(run.eeg_csv())
    assert "\n" not in r.stdout[len(run.eeg_csv()):].rstrip("\n")  # then the summary line
    assert read(tmp_path / "a.csv") == run.agent_csv()
    same_batch_figures(json.loads(read(tmp_path / "sum.json")), run.figures())


def test_variables_csv_writes_every_value_to_read_back(tmp_path):
    """Not finite values, -0, the smallest and largest floats and doubles of many digits."""
    sim = frognet.Simulation(struc=STRUC, param=PARAM)
    sim.run(120)
    d = json.loads(sim.to_json())
    cells = d["cells"]
    cells[60]["AuxInp"], cells[61]["AuxInp"], cells[62]["AuxInp"] = "-nan", "nan", "-inf"
    cells[63]["AuxInp"] = -0.0
    cells[5]["NtInp1"][2], cells[5]["NtInp2"][2] = "inf", 1e-45
    cells[6]["NtInp2"][2] = 3.4028234663852886e38
    d["Left"], d["Move"], d["Right"] = -0.0, 0.1, 1 / 3
    sim = frognet.Simulation.from_json(json.dumps(d, separators=(",", ":")))
    names = ["AuxInp[60]", "AuxInp[61]", "AuxInp[62]", "AuxInp[63]", "NtInp1[5][2]",
             "NtInp2[5][2]", "NtInp2[6][2]", "Left", "Move", "Right"]
    rec = sim.record(spikes=False, eeg=False, agent=False, variables=names)
    start = sim.to_json()
    run = rx.Run([(start, run_with_dumps(sim, 3))])
    text = run.variables_csv(names)
    assert "-nan,nan,-inf,-0,inf," in text and ",-0,0.10000000000000001,0.33333333333333331\n" in text
    rec.write_csv(variables=tmp_path / "v.csv")
    assert read(tmp_path / "v.csv") == text


def test_resumed_session_with_a_warm_reset(tmp_path):
    """--resume with a key script: rows go on from the dump's generation, start again at 1
    after the warm reset, and the summary covers both parts."""
    sim = frognet.Simulation(struc=STRUC, param=PARAM)
    sim.run(2500)  # squares used up, synapses grown
    (tmp_path / "start.json").write_text(sim.to_json())
    first, ds1 = dump_script(tmp_path, "a", 150)
    second, ds2 = dump_script(tmp_path, "b", 150)
    script = first + "r{ret}{state %s}" % (tmp_path / "reset.json") + second
    r = batch("--resume", tmp_path / "start.json", "--keys", script,
              "--spikes", tmp_path / "s.csv", "--eeg", tmp_path / "e.csv",
              "--agent", tmp_path / "a.csv", "--summary", tmp_path / "sum.json")
    assert r.returncode == 0, r.stderr
    run = rx.Run([(read(tmp_path / "start.json"), [read(d) for d in ds1]),
                  (read(tmp_path / "reset.json"), [read(d) for d in ds2])])
    assert read(tmp_path / "s.csv") == run.spikes_csv()
    assert read(tmp_path / "e.csv") == run.eeg_csv()
    assert read(tmp_path / "a.csv") == run.agent_csv()
    same_batch_figures(json.loads(read(tmp_path / "sum.json")), run.figures())


def test_parameters_changed_between_runs():
    """The motor step switched off and on again (STI) and a new motor threshold: the pause
    waits out only the generations with the motor step on."""
    sim = frognet.Simulation(struc=STRUC, param=PARAM)
    start = sim.to_json()
    rec = sim.record(spikes=True, eeg=True, agent=True)
    dumps = run_with_dumps(sim, 250)
    while rx.parse(dumps[-1])["pause"] != 0:  # switched off while the step would evaluate
        dumps += run_with_dumps(sim, 1)
    sim.params["STI"] = 0.0
    dumps += run_with_dumps(sim, 80)
    sim.params["STI"] = 0.5
    sim.params["MOTOR_TH"] = 1.3
    dumps += run_with_dumps(sim, 250)
    run = rx.Run([(start, dumps)])
    assert run.figures()["collisions"] > 3
    assert [s.decode() for s in rec.agent["status"]] == [r[4] for r in run.agent()]
    same_figures(sim.summary(), run.figures())


def test_pandas_tables_are_the_csv_tables(followed):
    pd = pytest.importorskip("pandas")
    import io
    _, recs, run = followed["busy"]
    frames = recs[3].to_pandas()
    for key, text in [("spikes", run.spikes_csv()), ("eeg", run.eeg_csv(3)),
                      ("agent", run.agent_csv(3)), ("variables", run.variables_csv(VARIABLES, 3))]:
        want = pd.read_csv(io.StringIO(text), float_precision="round_trip",
                           dtype={"status": str})
        pd.testing.assert_frame_equal(frames[key].reset_index(drop=True), want,
                                      check_dtype=False)


def test_an_export_that_cannot_be_written_stops_the_run_with_whole_rows(tmp_path):
    """The other exports, the dump and the summary stop at the same generation."""
    r = batch("--struc", STRUC, "--param", PARAM, "--generations", 100000, "--eeg", "/dev/full",
              "--spikes", tmp_path / "s.csv", "--agent", tmp_path / "a.csv",
              "--summary", tmp_path / "sum.json", "--state", tmp_path / "end.json")
    assert r.returncode == 1, r.stderr
    done = rx.parse(read(tmp_path / "end.json"))["Gen"]
    assert 0 < done < 100000
    assert json.loads(read(tmp_path / "sum.json"))["generations_done"] == done
    whole = tmp_path / "whole"
    whole.mkdir()
    r = batch("--struc", STRUC, "--param", PARAM, "--generations", done,
              "--spikes", whole / "s.csv", "--agent", whole / "a.csv")
    assert r.returncode == 0, r.stderr
    assert read(tmp_path / "s.csv") == read(whole / "s.csv")
    assert read(tmp_path / "a.csv") == read(whole / "a.csv")


@pytest.mark.parametrize("script,runs", [("3{wait 5}x1{wait}", 16), ("3x", 1)])
def test_key_runs_across_generation_2_to_the_31(tmp_path, script, runs):
    """Runs of the key session resumed just below 2^31 go on numbering past it."""
    sim = frognet.Simulation(struc=STRUC, param=PARAM)
    sim.run(500)
    start = dump_at_gen(sim.to_json(), 2**31 - 3)
    (tmp_path / "start.json").write_text(start)
    run = rx.Run([(start, run_with_dumps(frognet.Simulation.from_json(start), runs))])
    r = batch("--resume", tmp_path / "start.json", "--keys", script,
              "--spikes", tmp_path / "s.csv", "--eeg", tmp_path / "e.csv",
              "--agent", tmp_path / "a.csv", "--summary", tmp_path / "sum.json")
    assert r.returncode == 0, r.stderr
    assert read(tmp_path / "s.csv") == run.spikes_csv()
    assert read(tmp_path / "e.csv") == run.eeg_csv()
    assert read(tmp_path / "a.csv") == run.agent_csv()
    same_batch_figures(json.loads(read(tmp_path / "sum.json")), run.figures())
