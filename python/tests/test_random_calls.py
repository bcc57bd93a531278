"""Thousands of random changes and recorder choices, good and bad: each either takes effect
or raises one of the documented exceptions, and the state stays one the program can dump,
load back and run (under the sanitizers, nothing reads or writes outside a table)."""

import math
import random

import frognet
from conftest import SANITIZED, sample

NAMES = list(frognet._frognet.param_names()) + ["NOPE", ""]
FIELDS = ["Type", "State", "LastTir", "AuxInp", "NtInp1", "NtInp2", "SynWei"]
TABLES = ["Type", "State", "SynWei", "NtInp1", "src", "Left", "Nope"]
VALUES = [0, 1, -1, 7, 8, 2**31, -2**31 - 1, 32767, 32768, 0.5, -0.0, 1e39, 3.4e38, math.inf,
          -math.inf, math.nan, "1", None, [1.0] * 8, [1] * 7, True]
ERRORS = (ValueError, TypeError, IndexError, KeyError)


def index(rng):
    return rng.choice([0, 1, 7, 8, 14, 15, 35, 36, 99, 100, -1, -9, 2**40])


def test_random_calls_keep_the_state_sound():
    rng = random.Random(12)
    sim = sample()
    accepted = refused = 0
    steps = 600 if SANITIZED else 3000
    for step in range(steps):
        kind = rng.randrange(3)
        try:
            if kind == 0:
                name = rng.choice(NAMES)
                idx = [index(rng) for _ in range(rng.randrange(3))]
                table = sim.params
                if not idx:
                    table[name] = rng.choice(VALUES)
                else:
                    for i in idx[:-1]:
                        table = table[name][i] if table is sim.params else table[i]
                    (table if table is not sim.params else table[name])[idx[-1]] = rng.choice(VALUES)
            elif kind == 1:
                sim.set_cell(index(rng), **{rng.choice(FIELDS): rng.choice(VALUES)})
            else:
                idx = [index(rng) for _ in range(rng.randrange(3))]
                sim.record(variables=[(rng.choice(TABLES), *idx)], every=rng.choice([1, 3]))
            accepted += 1
        except ERRORS:
            refused += 1
        if step % 100 == 0:
            sim.run(5)
    # both kinds of call are frequent: at 3000 steps over 50 accepted and over 500 refused
    assert accepted > steps // 60 and refused > steps // 6
    sim.run(50)
    again = frognet.Simulation.from_json(sim.to_json())
    again.run(50)
    sim.run(50)
    assert again.to_json() == sim.to_json()
