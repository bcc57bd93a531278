"""Runs without the GIL: Ctrl-C stops after a whole generation, other threads go on."""

import json
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

from conftest import PARAM, SANITIZED, STRUC, sample

CHILD = textwrap.dedent(f"""
    import signal, sys
    signal.signal(signal.SIGINT, signal.default_int_handler)
    import frognet
    sim = frognet.Simulation(struc={STRUC!r}, param={PARAM!r})
    rec = sim.record()
    print("running", flush=True)
    try:
        sim.run(10**12)
    except KeyboardInterrupt:
        gen, _ = rec.eeg
        print(sim.gen, len(gen), flush=True)
        sys.stdout.write(sim.to_json())
""")


def test_ctrl_c_ends_the_run_after_a_whole_generation():
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE, text=True,
                             env=os.environ.copy())
    assert child.stdout.readline().strip() == "running"
    time.sleep(0.5)
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=120)
    assert child.returncode == 0
    first, dump = out.split("\n", 1)
    gen, recorded = map(int, first.split())
    assert gen > 0 and recorded == gen  # the recorder saw every generation that was run
    again = sample()
    again.run(gen)
    assert dump == again.to_json()


def test_other_threads_run_while_a_simulation_runs():
    sim = sample()
    ticks = []
    running = threading.Event()
    done = threading.Event()

    def count():
        running.set()
        while not done.is_set():
            ticks.append(1)
            time.sleep(0.001)

    t = threading.Thread(target=count)
    t.start()
    running.wait()
    start = len(ticks)
    sim.run(20000 if not SANITIZED else 3000)
    during = len(ticks) - start
    done.set()
    t.join()
    assert during > 5


def test_a_running_simulation_refuses_other_calls():
    sim = sample()
    errors = []
    started = threading.Event()

    def other():
        started.wait()
        time.sleep(0.05)
        for call in (sim.to_json, sim.snapshot, lambda: sim.params.__setitem__("ATP", 1.0),
                     lambda: sim.run(1)):
            try:
                call()
                errors.append(None)
            except RuntimeError as e:
                errors.append(str(e))

    t = threading.Thread(target=other)
    t.start()
    started.set()
    sim.run(200000 if not SANITIZED else 20000)
    t.join()
    assert all(e and "running" in e for e in errors), errors


def test_two_simulations_in_two_threads_give_their_own_runs():
    results = {}

    def go(seed):
        s = sample(seed)
        s.run(2000)
        results[seed] = s.to_json()

    threads = [threading.Thread(target=go, args=(seed,)) for seed in (3, 4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for seed in (3, 4):
        alone = sample(seed)
        alone.run(2000)
        assert results[seed] == alone.to_json()


def test_progress_line(capsys):
    sim = sample()
    sim.run(5000, progress=True)
    err = capsys.readouterr().err
    assert "100% 5000/5000" in err


RECORDER_READER = textwrap.dedent(f"""
    import json, sys, threading
    import frognet
    sim = frognet.Simulation(struc={STRUC!r}, param={PARAM!r})
    kept = sim.record(variables=["State[3]", "SynWei[42][3]"])
    emptied = sim.record()
    run = threading.Thread(target=sim.run, args=(int(sys.argv[1]),))
    run.start()
    reads = 0
    prefixes_whole = True
    while run.is_alive() or reads == 0:
        gen, cell = kept.spikes
        egen, counts = kept.eeg
        agent = kept.agent
        vgen, values = kept.variables
        kept.nbytes
        prefixes_whole &= (len(gen) == len(cell) and counts.shape == (len(egen), 4)
                           and list(egen) == list(range(1, len(egen) + 1))
                           and len(agent["x"]) == len(agent["gen"]) == len(agent["status"])
                           and values.shape == (len(vgen), 2))
        emptied.write_csv(spikes=sys.argv[2] + "/partial.csv", agent=sys.argv[2] + "/a.csv")
        if reads % 7 == 0:
            emptied.clear()
        reads += 1
    run.join()
    kept.write_csv(spikes=sys.argv[2] + "/spikes.csv", eeg=sys.argv[2] + "/eeg.csv",
                   agent=sys.argv[2] + "/agent.csv")
    print(json.dumps({{"reads": reads, "whole": bool(prefixes_whole), "gen": sim.gen}}))
""")


def test_recorders_read_and_cleared_while_the_run_goes_on_in_a_thread(tmp_path):
    # A recorder is read, written out and emptied from the main thread while a run fills it
    # in another: every read is a whole prefix of the run, and the recorder that was only
    # read ends as that of the same run in one thread.
    n = 100000 if not SANITIZED else 10000
    child = subprocess.run([sys.executable, "-c", RECORDER_READER, str(n), str(tmp_path)],
                           capture_output=True, text=True, timeout=600)
    assert child.returncode == 0, child.stderr[-3000:]
    out = json.loads(child.stdout)
    assert out["whole"] and out["gen"] == n and out["reads"] >= 1
    alone = sample()
    rec = alone.record()
    alone.run(n)
    rec.write_csv(spikes=tmp_path / "s1.csv", eeg=tmp_path / "e1.csv", agent=tmp_path / "a1.csv")
    for mine, theirs in (("spikes.csv", "s1.csv"), ("eeg.csv", "e1.csv"), ("agent.csv", "a1.csv")):
        assert (tmp_path / mine).read_bytes() == (tmp_path / theirs).read_bytes()


DROPPED_RECORDERS = textwrap.dedent(f"""
    import json, resource
    import frognet
    sim = frognet.Simulation(struc={STRUC!r}, param={PARAM!r})
    synapses = sim.growing_synapses()
    def peak():
        return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    rec = sim.record(variables={{"SynWei": synapses}})
    sim.run(2000)
    before = peak()
    for _ in range(20):
        rec = sim.record(variables={{"SynWei": synapses}})  # the one before is dropped
        sim.run(2000)
    print(json.dumps({{"grew": peak() - before, "kept": rec.nbytes,
                      "samples": len(rec.variables[0])}}))
""")


@pytest.mark.skipif(SANITIZED, reason="the sanitizer's allocator holds freed memory back")
def test_a_recorder_nobody_holds_stops_recording():
    # A recorder that the program can no longer reach held on to the run: each kept all it
    # recorded, and every generation went to all of them (20 dropped recorders of the
    # growing weights: above 200 MB, and each generation 20 times the work).
    child = subprocess.run([sys.executable, "-c", DROPPED_RECORDERS], capture_output=True,
                           text=True, timeout=600)
    assert child.returncode == 0, child.stderr[-3000:]
    out = json.loads(child.stdout)
    assert out["samples"] == 2000
    assert out["grew"] < 8 * out["kept"] + 20e6, out


FIRST_USE_IN_THREADS = textwrap.dedent(f"""
    import sys, threading
    import frognet
    sim = frognet.Simulation(struc={STRUC!r}, param={PARAM!r})
    barrier = threading.Barrier(8)
    def first_use(k):
        barrier.wait()
        if k % 2:
            sim.net.SynWei.sum()
        else:
            sim.params.to_dict()
    threads = [threading.Thread(target=first_use, args=(k,)) for k in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print("done")
""")


def runs_to_its_end(program):
    """Runs a Python program in a child process: a hang shows as the timeout, a crash as
    its status; it must print "done"."""
    child = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True,
                           timeout=300)
    assert child.returncode == 0 and child.stdout.strip() == "done", child.stderr[-3000:]


def test_threads_that_use_the_state_arrays_first_at_once_go_on():
    # The state arrays are numpy arrays: when two threads were the first to ask for one at
    # the same time, the one waiting for numpy's interface held the GIL that the other
    # needed to import numpy, and both waited for ever.
    runs_to_its_end(FIRST_USE_IN_THREADS)


RECORDER_AND_GARBAGE = textwrap.dedent(f"""
    import gc, sys, threading, time
    import frognet
    sim = frognet.Simulation(struc={STRUC!r}, param={PARAM!r})
    rec = sim.record(variables=["State[3]"])
    sim.run(200)
    class Cycle:
        def __init__(self):
            self.me = self
        def __del__(self):
            time.sleep(0)  # another thread takes the GIL, as it may in any Python code
    gc.set_threshold(1, 1, 1)
    done = threading.Event()
    def reader():
        for _ in range(2000):
            Cycle()
            rec.spikes, rec.eeg, rec.agent, rec.variables
        done.set()
    def other():
        while not done.is_set():
            rec.nbytes, repr(rec)
            rec.write_csv(spikes="/dev/null")
    threads = [threading.Thread(target=reader), threading.Thread(target=other)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print("done")
""")


def test_a_recorder_read_in_two_threads_while_garbage_is_collected_goes_on():
    # A recorder's table was copied out with its lock held; the garbage collector may run
    # in between (a finaliser, any Python code) and hand the GIL to another thread, which
    # then waited for the lock holding the GIL that the first needed: both for ever.
    runs_to_its_end(RECORDER_AND_GARBAGE)


def test_recorded_variables_outlast_the_growth_of_their_buffer():
    # The values are kept in one buffer that is moved to a larger one as it fills (from 1 MiB
    # on, doubling): every sampled generation must still hold its own values after the moves
    # (160 variables, 1280 bytes a generation: four moves in 8000 generations).
    sim = sample()
    synapses = sim.growing_synapses()
    rec = sim.record(spikes=False, eeg=False, agent=False,
                     variables={"SynWei": synapses, "State": list(range(100))})
    seen = {}
    step = 97
    while sim.gen + step <= 8000:
        sim.run(step)
        seen[sim.gen] = [float(sim.net.SynWei[c, k]) for c, k in synapses] + \
                        [float(s) for s in sim.net.State]
    gen, values = rec.variables
    assert gen.tolist() == list(range(1, sim.gen + 1))
    assert values.shape == (sim.gen, len(synapses) + 100)
    for g, want in seen.items():
        assert values[g - 1].tolist() == want, g
    assert len({tuple(w) for w in seen.values()}) > 10  # the values do change
