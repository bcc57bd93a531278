"""A second reading of the exports, the recorders and the run summary.

Everything here is worked out from state dumps alone, one per generation (``sim.to_json()``
after each ``sim.run(1)``, or ``{state F.json}`` after each ``0`` of a key script), plus the
dump the run started from. What a generation's rows hold follows from the model's meaning:

- a cell fired in a generation when its ``State`` is 0 in that generation's dump;
- EEG trace k counts the firing cells among ``EegB[k]``..``EegE[k]`` inside 0-99, at most 30;
- the motor step evaluates only when ``pause`` was 0 before it, and after an action it leaves
  ``pause`` at 45; an evaluation that chose nothing leaves it at 0. Which action it was
  follows from the agent: it stands on another square (a move), it stands on a wall (a
  collision, whatever else was chosen), it faces another way (a turn), or neither (a step
  into a wall, put back: a collision). With ``STI`` 0 or less there is no motor step;
- a reward is a move onto a square whose value was above 1 (the square loses one unit).

The summary's figures are counts over the generations run: the share of cell-generations
that fired, the motor step's results, the rewards, the squares the frog stood on in the
generations run (the square it started them on included; none when none ran), each trace's
share of generations with a count above 0 and, in the last state, the synapses whose weight
has grown above 1.
"""

import json
import math
import struct

import numpy as np

N_C = 100
MAX_TRACE = 30
ACTED_PAUSE = 45

LEFT_OF = {"n": "w", "w": "s", "s": "e", "e": "n"}
RIGHT_OF = {"n": "e", "e": "s", "s": "w", "w": "n"}
STEP = {"n": (0, -1), "e": (1, 0), "s": (0, 1), "w": (-1, 0)}

INT_FIELDS = {"Type", "State", "LastTir", "SynNum", "SynType", "src", "Pox", "Poy", "pause"}
FLOAT_FIELDS = {"AuxInp", "NtInp1", "NtInp2", "SynEq", "SynWei", "SyNt1", "SyNt2"}
DOUBLE_FIELDS = {"Left", "Move", "Right"}
SYN_FIELDS = {"SynType", "src", "SynWei", "SyNt1", "SyNt2"}
UNUSED_SLOT = {"SynType": 0, "src": -1, "SynWei": 1.0, "SyNt1": 0.0, "SyNt2": 0.0}


def _int_or_negative_zero(text):
    return -0.0 if text == "-0" else int(text)


def _value(v):
    if isinstance(v, str):
        return {"inf": math.inf, "-inf": -math.inf, "nan": math.nan, "-nan": -math.nan}[v]
    return v


def parse(text):
    """One dump; a written -0 stays the float -0.0."""
    return json.loads(text, parse_int=_int_or_negative_zero)


# --- what one generation's rows hold ----------------------------------------------------

def fired(dump):
    return [c for c, cell in enumerate(dump["cells"]) if cell["State"] == 0]


def eeg_counts(dump):
    f = set(fired(dump))
    counts = []
    for first, last in zip(dump["EegB"], dump["EegE"]):
        n = sum(1 for c in range(max(first, 0), min(last, N_C - 1) + 1) if c in f)
        counts.append(min(n, MAX_TRACE))
    return counts


def _square(dump, x, y):
    if 0 <= x < 20 and 0 <= y < 20:
        return int(dump["World"][y][x])
    return 0


def status(before, after):
    """The motor step's result in the generation that led from dump `before` to `after`."""
    # the parameters in force during the generation are those of the dump after it (they
    # may have been changed between the two dumps)
    if after["params"]["STI"] <= 0 or before["pause"] != 0:
        return "0"
    if after["pause"] == 0:
        return "0"
    assert after["pause"] == ACTED_PAUSE, (before["Gen"], after["pause"])
    x0, y0, d0 = before["Pox"], before["Poy"], before["Direc"]
    x1, y1, d1 = after["Pox"], after["Poy"], after["Direc"]
    if (x0, y0) != (x1, y1):
        dx, dy = STEP[d0]
        assert (x1, y1) == (x0 + dx, y0 + dy) and d1 == d0
        return "m"
    if _square(after, x1, y1) == 0:
        return "c"
    if d1 == LEFT_OF[d0]:
        return "l"
    if d1 == RIGHT_OF[d0]:
        return "r"
    dx, dy = STEP[d0]
    assert d1 == d0 and _square(before, x0 + dx, y0 + dy) == 0
    return "c"


def rewarded(before, after):
    """Whether the generation's move landed on a rewarding square (which lost a unit)."""
    if status(before, after) != "m":
        return False
    x, y = after["Pox"], after["Poy"]
    was, now = _square(before, x, y), _square(after, x, y)
    assert now == (was - 1 if was > 1 else was)
    return was > 1


# --- variables by name ------------------------------------------------------------------

def parse_name(name):
    """"SynWei[42][3]" -> ("SynWei", (42, 3)); "Left" -> ("Left", ())."""
    field, _, rest = name.partition("[")
    idx = tuple(int(p) for p in ("[" + rest).replace("]", "").split("[")[1:]) if rest else ()
    return field, idx


def variable(dump, name):
    """The value of a variable in a dump, as the program stores it (floats as float32)."""
    field, idx = parse_name(name)
    if not idx:
        v = _value(dump[field])
    else:
        cell = dump["cells"][idx[0]]
        if field in SYN_FIELDS:
            slot = idx[1]
            v = _value(cell["syn"][slot][field]) if slot < cell["SynNum"] else UNUSED_SLOT[field]
        else:
            v = cell[field]
            v = _value(v[idx[1]] if len(idx) > 1 else v)
    return float(np.float32(v)) if field in FLOAT_FIELDS else v


def format_value(field, v):
    if field in INT_FIELDS:
        return str(int(v))
    if field in FLOAT_FIELDS:
        v = float(np.float32(v))
        return _nonfinite(v) or "%.9g" % v
    return _nonfinite(v) or "%.17g" % v


def _nonfinite(v):
    if math.isnan(v):
        return "-nan" if math.copysign(1.0, v) < 0 else "nan"
    if math.isinf(v):
        return "inf" if v > 0 else "-inf"
    return None


# --- a whole run ------------------------------------------------------------------------

class Run:
    """The rows of a run, from the dump it started from and one dump per generation.

    `segments` is a list of (start dump, [dumps of the generations that followed]); a warm
    reset between two runs starts a new segment with the dump taken right after it.
    """

    def __init__(self, segments):
        self.segments = [(parse(s) if isinstance(s, str) else s,
                          [parse(d) if isinstance(d, str) else d for d in ds])
                         for s, ds in segments]

    def generations(self):
        """(before, after) for every generation run, in order."""
        for start, dumps in self.segments:
            before = start
            for after in dumps:
                assert after["Gen"] == before["Gen"] + 1, (before["Gen"], after["Gen"])
                yield before, after
                before = after

    def spikes(self):
        return [(a["Gen"], c) for _, a in self.generations() for c in fired(a)]

    def eeg(self, every=1):
        return [(a["Gen"], *eeg_counts(a)) for _, a in self.generations() if a["Gen"] % every == 0]

    def agent(self, every=1):
        """The sampled generations and, besides, every one in which the agent moved, turned
        or collided: its events are never sampled away."""
        rows = [(a["Gen"], a["Pox"], a["Poy"], a["Direc"], status(b, a))
                for b, a in self.generations()]
        return [r for r in rows if r[0] % every == 0 or r[4] != "0"]

    def variables(self, names, every=1):
        return [(a["Gen"], [variable(a, n) for n in names])
                for _, a in self.generations() if a["Gen"] % every == 0]

    # CSV text, as the exports and Recorder.write_csv write it

    def spikes_csv(self):
        return "gen,cell\n" + "".join("%d,%d\n" % r for r in self.spikes())

    def eeg_csv(self, every=1):
        return "gen,eeg0,eeg1,eeg2,eeg3\n" + "".join("%d,%d,%d,%d,%d\n" % r
                                                     for r in self.eeg(every))

    def agent_csv(self, every=1):
        return "gen,x,y,heading,status\n" + "".join("%d,%d,%d,%s,%s\n" % r
                                                    for r in self.agent(every))

    def variables_csv(self, names, every=1):
        fields = [parse_name(n)[0] for n in names]
        lines = ["gen," + ",".join(names) + "\n"]
        for gen, values in self.variables(names, every):
            lines.append("%d," % gen + ",".join(format_value(f, v)
                                                  for f, v in zip(fields, values)) + "\n")
        return "".join(lines)

    # the summary's figures

    def figures(self):
        """The figures are the run's counters since the last reset: those the last segment's
        start dump holds (none in a dump written before they were), and its generations."""
        start, dumps = self.segments[-1]
        pairs = list(Run([(start, dumps)]).generations())
        n = start.get("generations", 0) + len(pairs)
        statuses = [status(b, a) for b, a in pairs]
        spikes = start.get("firings", 0) + sum(len(fired(a)) for _, a in pairs)
        # where the frog stood after a generation before the dump, and before and after each
        # generation run since
        visited = {(x, y) for y, row in enumerate(start.get("visited", [])) for x, v in enumerate(row)
                   if v == "1"}
        for b, a in pairs:
            visited.update([(b["Pox"], b["Poy"]), (a["Pox"], a["Poy"])])
        active = list(start.get("eeg_active", [0, 0, 0, 0]))
        for _, a in pairs:
            for k, c in enumerate(eeg_counts(a)):
                active[k] += c > 0
        last = dumps[-1] if dumps else start
        grown = sum(_value(s["SynWei"]) > 1.0 for c in last["cells"] for s in c["syn"])
        fig = {
            "generations": n,
            "fired_percent": 100.0 * spikes / (N_C * n) if n else 0.0,
            "moves": start.get("moves", 0) + statuses.count("m"),
            "left_turns": start.get("left_turns", 0) + statuses.count("l"),
            "right_turns": start.get("right_turns", 0) + statuses.count("r"),
            "collisions": start.get("collisions", 0) + statuses.count("c"),
            "rewards": start.get("rewards", 0) + sum(rewarded(b, a) for b, a in pairs),
            "grown_synapses": grown,
            "squares_visited": len(visited),
        }
        for k in range(4):
            fig["eeg%d_active_percent" % k] = 100.0 * active[k] / n if n else 0.0
        return fig


def bits(x):
    return struct.pack("<d", float(x))
