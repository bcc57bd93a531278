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
