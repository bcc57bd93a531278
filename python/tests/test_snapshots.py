"""Snapshots, pickling and state dumps: going back or going on gives the same run."""

import filecmp
import json
import pickle
import re

import pytest

from conftest import STRUC, PARAM, batch, sample

import frognet


def test_restore_then_run_equals_running_on(tmp_path):
    sim = sample(21)
    sim.run(700)
    snap = sim.snapshot()
    assert snap.gen == 700
    sim.run(1000)
    straight_dump = sim.to_json()
    straight_screen = sim.screen()
    sim.params["ATP"] = 0.3          # a different path in between ...
    sim.run(500)
    sim.restore(snap)                # ... and back
    assert sim.gen == 700
    sim.run(1000)
    assert sim.to_json() == straight_dump
    assert (sim.screen() == straight_screen).all()  # the drawing goes on bit for bit too


def test_snapshot_and_simulation_pickle(tmp_path):
    sim = sample()
    sim.run(300)
    snap = pickle.loads(pickle.dumps(sim.snapshot()))
    copy = pickle.loads(pickle.dumps(sim))
    sim.run(1000)
    copy.run(1000)
    other = sample()
    other.restore(snap)
    other.run(1000)
    assert copy.to_json() == sim.to_json() == other.to_json()


def test_from_json_and_resume_go_on_bit_for_bit(tmp_path):
    full = sample(5)
    full.run(3000)
    half = sample(5)
    half.run(1800)
    (tmp_path / "half.json").write_text(half.to_json())
    resumed = frognet.Simulation.from_json(half.to_json())
    assert resumed.to_json() == half.to_json()  # read back exactly
    resumed.run(1200)
    assert resumed.to_json() == full.to_json()
    # frognet-batch --resume agrees with from_json, in the dump and on the screen.
    r = batch("--resume", tmp_path / "half.json", "--generations", 1200,
              "--state", tmp_path / "r.json", "--screenshot", tmp_path / "r.png")
    assert r.returncode == 0, r.stderr
    assert (tmp_path / "r.json").read_text() == full.to_json()
    resumed.screenshot(tmp_path / "p.png")
    assert filecmp.cmp(tmp_path / "r.png", tmp_path / "p.png", shallow=False)
    from_file = frognet.Simulation.from_json(tmp_path / "half.json")
    assert from_file.gen == 1800


def test_dump_with_non_finite_values_reads_back(tmp_path):
    sim = sample()
    sim.set_cell(4, AuxInp=3.0e38)
    sim.run(50)  # AuxInp decays; levels may grow without bound in other networks
    dump = json.loads(sim.to_json())
    dump["cells"][7]["NtInp1"][2] = "inf"
    dump["cells"][8]["NtInp2"][3] = "nan"
    dump["params"]["LAC"] = "-inf"
    text = json.dumps(dump)
    again = frognet.Simulation.from_json(text)
    back = json.loads(again.to_json())
    assert back["cells"][7]["NtInp1"][2] == "inf" and back["cells"][8]["NtInp2"][3] == "nan"
    assert back["params"]["LAC"] == "-inf"


def test_bad_snapshots_are_refused_and_change_nothing():
    sim = sample()
    sim.run(10)
    good = sim.snapshot().data
    before = sim.to_json()
    other_build = good.replace(frognet._frognet.build_identity().encode(),
                               frognet._frognet.build_identity().replace("frognet", "frogmet").encode())
    cases = [other_build, good[:-1], good + b"x", b"not a snapshot", b""]
    for data in cases:
        with pytest.raises(ValueError) as e:
            sim.restore(frognet.Snapshot(data))
        assert "snapshot" in str(e.value)
    assert "another build" in str(pytest.raises(ValueError, sim.restore, other_build).value)
    with pytest.raises(TypeError):
        sim.restore("snapshot")
    assert sim.to_json() == before


def test_damaged_and_crafted_snapshots_are_refused_and_change_nothing():
    import hashlib
    import struct
    sim = sample()
    sim.run(10)
    good = sim.snapshot().data
    before, screen = sim.to_json(), sim.screen()
    digest_at = good.index(frognet._frognet.build_identity().encode()) + len(frognet._frognet.build_identity())
    state_at = digest_at + 64
    flipped = bytearray(good)
    flipped[state_at + 5000] ^= 4
    # The text cursor's column (the cursor follows the framebuffer, the text grid ends the
    # state) set to 0, with the checksum made to match: as a crafted file would hold it.
    crafted = bytearray(good)
    col_at = len(good) - 80 * 30 - 12
    crafted[col_at:col_at + 4] = struct.pack("<i", 0)
    crafted[digest_at:state_at] = hashlib.sha256(bytes(crafted[state_at:])).hexdigest().encode()
    for data, reason in [(flipped, "snapshot damaged: the state's checksum does not match"),
                         (crafted, "snapshot refused: the screen's text cursor column is outside 1-80")]:
        with pytest.raises(ValueError, match=re.escape("cannot restore: " + reason)):
            sim.restore(bytes(data))
        with pytest.raises(ValueError, match=re.escape(reason)):
            pickle.loads(pickle.dumps(sim)).__setstate__({"snapshot": bytes(data), "messages": []})
        assert frognet.Snapshot(bytes(data)).gen == -1
    assert sim.to_json() == before and (sim.screen() == screen).all()
    assert frognet.Snapshot(good).gen == 10


BROKEN_DUMPS = [
    (b"not json", "not JSON"),
    ("{}", "Gen is missing"),
    ('{"Gen": "x"}', "Gen is not a whole number"),
    ('{"Gen": 1e999}', "not JSON"),
]


def test_bad_dumps_are_refused(tmp_path):
    for text, reason in BROKEN_DUMPS:
        with pytest.raises(ValueError, match=reason):
            frognet.Simulation.from_json(text)
    dump = json.loads(sample().to_json())
    dump["cells"][40]["syn"].pop()
    with pytest.raises(ValueError, match=r"cells\[40\]\.syn"):
        frognet.Simulation.from_json(json.dumps(dump))
    dump = json.loads(sample().to_json())
    dump["World"][4] = "9" * 20
    with pytest.raises(ValueError, match=r"World\[4\]"):
        frognet.Simulation.from_json(json.dumps(dump))
    (tmp_path / "bad.json").write_text(json.dumps(dump))
    r = batch("--resume", tmp_path / "bad.json", "--generations", 1)
    assert r.returncode == 2 and "World[4]" in r.stderr
    r = batch("--resume", tmp_path / "bad.json", "--struc", STRUC, "--param", PARAM)
    assert r.returncode == 2 and "--resume" in r.stderr
    (tmp_path / "huge.json").write_text(sample().to_json().replace('"Gen":0', '"Gen":1e999'))
    r = batch("--resume", tmp_path / "huge.json", "--generations", 1)
    assert r.returncode == 2 and "not JSON" in r.stderr, (r.returncode, r.stderr)


def test_a_pickled_snapshot_goes_on_in_another_process():
    import subprocess
    import sys
    sim = sample(8)
    sim.run(400)
    blob = pickle.dumps(sim.snapshot())
    child = ("import pickle, sys, frognet\n"
             "sim = frognet.Simulation.__new__(frognet.Simulation)\n"
             "sim.__setstate__({'snapshot': pickle.loads(sys.stdin.buffer.read()).data,"
             " 'messages': []})\n"
             "sim.run(600)\n"
             "sys.stdout.write(sim.to_json())\n")
    r = subprocess.run([sys.executable, "-c", child], input=blob, capture_output=True)
    assert r.returncode == 0, r.stderr
    sim.run(600)
    assert r.stdout.decode() == sim.to_json()


def test_dump_files_that_are_no_regular_files_are_refused_at_once(tmp_path):
    # As --resume refuses them: a file without end would fill the memory, a FIFO without a
    # writer would wait for ever.
    import os
    import threading
    os.mkfifo(tmp_path / "pipe")
    with open(tmp_path / "huge.json", "wb") as f:
        f.truncate(65 << 20)
    cases = [
        (tmp_path / "pipe", "a FIFO, not a regular file"),
        ("/dev/zero", "a character device, not a regular file"),
        (tmp_path, "Is a directory"),
        (str(tmp_path / "huge.json"), "File too large"),
        (tmp_path / "absent.json", "No such file or directory"),
    ]
    for path, reason in cases:
        raised = []

        def load():
            try:
                frognet.Simulation.from_json(path)
            except BaseException as e:  # noqa: B902 - handed to the test's thread
                raised.append(e)

        t = threading.Thread(target=load)
        t.start()
        t.join(20)
        if t.is_alive():  # a writer that comes and goes ends the wait
            os.close(os.open(tmp_path / "pipe", os.O_WRONLY | os.O_NONBLOCK))
            t.join()
            pytest.fail(f"{path}: waited for a writer")
        assert raised and isinstance(raised[0], OSError), (path, raised)
        message = f'cannot open state dump "{path}": {reason}'
        assert str(raised[0]) == message, path
        r = batch("--resume", path, "--generations", 1)
        assert r.returncode == 2 and message in r.stderr, (path, r.stderr)


def test_a_slot_count_beyond_the_table_is_taken_as_the_program_takes_it():
    # A dump may hold a slot count outside 0-36 (damage the program limits itself): the
    # cell update takes it as 36 or 0, and so do the module's views of the synapses.
    import copy
    sim = sample()
    sim.run(30)
    d = json.loads(sim.to_json())
    c = next(c for c, (k, t) in enumerate(zip(d["cells"], sim.net.Type))
             if k["SynNum"] and sim.params["ACTIVE"][int(t)][k["syn"][0]["SynType"]])
    full = d["cells"][c]["syn"] + [copy.deepcopy(d["cells"][c]["syn"][0])
                                   for _ in range(36 - d["cells"][c]["SynNum"])]
    for slots, same_as, syn in ((40, 36, full), (2**31 - 1, 36, full), (-3, 0, [])):
        runs = []
        for n in (slots, same_as):
            d["cells"][c]["SynNum"], d["cells"][c]["syn"] = n, syn
            s = frognet.Simulation.from_json(json.dumps(d))
            growing = s.growing_synapses()
            rec = s.record(variables={"SynWei": growing})
            s.run(50)
            dump = json.loads(s.to_json())
            dump["cells"][c]["SynNum"] = None
            runs.append((growing, rec.variables[1].tolist(), int(s.net.used().sum()), dump))
        assert runs[0] == runs[1], slots
