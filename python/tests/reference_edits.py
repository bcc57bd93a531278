"""A second, independent reading of what the user changes by keys.

A key script (the notation of ``frognet-batch --keys``) is played against a state read from
a dump: the key menu and its run loop, the warm reset dialog, the number prompts, the five
parameter editors under "h", the cell inspector with its changes dialog, and the save
dialog with the parameter file writer. What comes out is the state the program should dump
after the same keys, and the bytes of every parameter file the keys save.

The generations a run goes through and the rebuild behind a warm reset are taken from
reference_model.py (another reading, of one generation and of the reset); everything the
keys themselves decide is read here on its own: which key does what, how many questions a
dialog asks, how a typed line becomes a number, what is stored and in which precision,
which derived factors follow, what is refused.

Numbers: parameters are doubles and are stored as the prompt gives them; the per-cell
fields are floats and are rounded with numpy.float32 where they are stored; integer
answers are 16-bit.
"""

import math
import os
import re

import numpy as np

import reference_model as rm

N_C = 100
MNT = 8
R_P_SPAN = 15
F32 = np.float32
FLT_MAX = float(np.finfo(F32).max)
DEFAULT_SEED = 345
DEFAULT_PARAM_FILE = "param01.zub"
LINE_CHARS = 39          # a prompt's answer buffer holds 39 characters and the terminator
WORD_CHARS = 255         # a typed file name
INT_MIN, INT_MAX = -32768, 32767
RUN_LENGTHS = {"0": 1, "1": 10, "2": 250, "3": 2147483647}
DISPLAY_KEYS = {"a": "A", "b": "B", "c": "C", "f": "F", "m": "M", "p": "P"}
RET, ESC, BS, TAB, SPACE = 13, 27, 8, 9, 32

# Extended keys: code 0, then their scan code.
SCAN = {"up": 72, "down": 80, "left": 75, "right": 77, "home": 71, "end": 79, "pgup": 73,
        "pgdn": 81, "ins": 82, "del": 83, **{f"f{i}": 58 + i for i in range(1, 11)}}
NAMED = {"ret": RET, "esc": ESC, "bs": BS, "tab": TAB}


class Ext(int):
    """An extended key, by its scan code."""


class Wait:
    def __init__(self, polls):
        self.polls = polls   # None: every poll until the program next waits for a key


class ScriptEnded(Exception):
    """The keys are used up: the session ends where it stands."""


def parse_script(script):
    """The script's keys in order: ints (character codes), Ext (scan codes) and Wait."""
    items, i = [], 0
    while i < len(script):
        ch = script[i]
        if ch == "{" and script.startswith("{{", i):
            items.append(ord("{"))
            i += 2
        elif ch == "{":
            end = script.index("}", i)
            name, _, arg = script[i + 1:end].partition(" ")
            name = name.lower()
            if name == "wait":
                items.append(Wait(int(arg) if arg else None))
            elif name in NAMED:
                items.append(NAMED[name])
            elif name in SCAN:
                items.append(Ext(SCAN[name]))
            else:
                raise ValueError(f"no key {name!r} in this reading")
            i = end + 1
        else:
            items.append(ord(ch))
            i += 1
    return items


class Keys:
    """The keyboard as a script feeds it: blocking reads, and the run loop's polls."""

    def __init__(self, script):
        self.items = parse_script(script)
        self.pos = 0
        self.skip = 0            # polls still to find nothing
        self.skip_all = False

    def more(self):
        return any(not isinstance(k, Wait) for k in self.items[self.pos:])

    def key(self):
        """Waits for one key (an extended key is taken whole). A wait in the script is
        over once the program waits for a key."""
        self.skip, self.skip_all = 0, False
        while self.pos < len(self.items) and isinstance(self.items[self.pos], Wait):
            self.pos += 1
        if self.pos >= len(self.items):
            raise ScriptEnded
        k = self.items[self.pos]
        self.pos += 1
        return k

    def poll(self):
        """The run loop's test after a generation: True when a key was waiting (it is
        taken). A script used up ends the session after the generation."""
        while True:
            if self.skip_all:
                return False
            if self.skip > 0:
                self.skip -= 1
                return False
            if self.pos >= len(self.items):
                raise ScriptEnded
            k = self.items[self.pos]
            if isinstance(k, Wait):
                self.pos += 1
                if k.polls is None:
                    self.skip_all = True
                else:
                    self.skip = k.polls
                continue
            self.pos += 1
            return True

    def line(self, limit=LINE_CHARS):
        """One typed line, edited: Backspace takes back the last character (and nothing
        when there is none: the prompt stays), a Tab is a blank, characters beyond the
        limit, extended keys and other control keys are not taken. RETURN ends it and is
        not part of it."""
        text = []
        while True:
            k = self.key()
            if isinstance(k, Ext):
                continue
            if k == RET:
                return "".join(text)
            if k == BS:
                if text:
                    text.pop()
                continue
            if k == TAB:
                k = SPACE
            if k < SPACE or k == 127:      # Esc and the other control keys are not text
                continue
            if len(text) < limit:
                text.append(chr(k))

    def word_line(self, limit=WORD_CHARS):
        """A word read as "%s" reads it: blank lines are passed over, the rest of the
        line after the word is used up."""
        while True:
            words = self.line(limit=10**6).replace("\t", " ").split(" ")
            words = [w for w in words if w]
            if words:
                return words[0][:limit]

    def number_line(self):
        """An integer read as "%d" reads it (the warm reset's seed): blank lines are passed
        over; a line that does not begin with a number gives 0. The value is not limited."""
        while True:
            text = self.line(limit=10**6)
            if text.strip(" \t"):
                m = _INT.match(text)
                return int(m.group(1)) if m else 0


# --- the prompts ------------------------------------------------------------------------

BLANKS = "[ \t\n\v\f\r]*"     # what C counts as white space, and no more
_REAL = re.compile(BLANKS + r"([+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)")
_INT = re.compile(BLANKS + r"([+-]?[0-9]+)")


def read_real(text):
    """"%lf" on an answer: a sign, digits with a point, an exponent; what follows does not
    count. No number, infinity, NaN and a real beyond a double give 0."""
    m = _REAL.match(text)
    if not m:
        return 0.0
    v = float(m.group(1))
    return v if math.isfinite(v) else 0.0


def read_int(text):
    """"%d" on an answer, held at the 16-bit ends."""
    m = _INT.match(text)
    if not m:
        return 0
    return min(max(int(m.group(1)), INT_MIN), INT_MAX)


def ask_double(keys, old):
    line = keys.line()
    return old if line == "" else read_real(line)


def ask_int(keys, old):
    line = keys.line()
    return old if line == "" else read_int(line)


def c_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def c_rem(a, b):
    return a - b * c_div(a, b)


def half_life(generations):
    """The factor whose generations-th power is one half, by 20 halvings of (0, 1)."""
    if generations < 1:
        return 0.0
    hi, lo = 1.0, 0.0
    for _ in range(20):
        mid = (hi + lo) / 2.0
        power = math.pow(mid, generations)
        if power < 0.5:
            lo = mid
        if power > 0.5:
            hi = mid
    return mid


# --- the state --------------------------------------------------------------------------

INT_PARAMS = ("HL_PRI", "HL_TRA", "HL_SEC", "HL_AUX", "ACTIVE")
DISPLAY_FIELDS = ("EegB", "EegE", "PLEAb", "PLEAe", "PAINb", "PAINe", "GREY", "NtCol", "WorldModel")


class State(rm.Model):
    """A dump's state: the model fields of reference_model's reading, the whole parameter
    set and the display tables."""

    def __init__(self, dump):
        super().__init__(dump)
        self.par["HL_AUX"] = int(dump["params"]["HL_AUX"])
        self.param_names = list(dump["params"])
        self.SCR = dump["SCR"]
        self.DispUp = dump["DispUp"]
        self.display = {k: dump[k] for k in DISPLAY_FIELDS}


def differences(mine, program):
    """Every field in which two states part, floats by their bits: [(name, mine, program's)]."""
    out = rm.differences(mine, program, nan_sign=True)
    for name in mine.param_names:
        a, b = np.ravel(mine.par[name]), np.ravel(program.par[name])
        for i, (x, y) in enumerate(zip(a, b)):
            same = int(x) == int(y) if name in INT_PARAMS else rm._bits(x) == rm._bits(y)
            if not same:
                out.append((f"{name}[{i}]" if a.size > 1 else name, x.item(), y.item()))
    for k in ("SCR", "DispUp"):
        if getattr(mine, k) != getattr(program, k):
            out.append((k, getattr(mine, k), getattr(program, k)))
    out += [(k, v, program.display[k]) for k, v in mine.display.items() if v != program.display[k]]
    return out


# --- the parameter file writer ----------------------------------------------------------

TAGS = ["HL_PRI", "HL_TRA", "HL_SEC", "HL_AUX", "NT_TH", "NT_PO", "FOR", "ACTIVE", "CAT",
        "ATP", "LAC", "STI", "MOTOR_TH", "REF_PERn", "REF_PERc"]
END_TAG = ">end.---------"


def tag(name):
    return (">" + name).ljust(14, "-")


def c_fixed(value, decimals):
    """C's "%1.Nlf": as Python's fixed notation, with C's words for what is no number."""
    v = float(value)
    if math.isnan(v):
        return "-nan" if math.copysign(1.0, v) < 0 else "nan"
    if math.isinf(v):
        return "-inf" if v < 0 else "inf"
    return f"{v:.{decimals}f}"


def param_file_bytes(par):
    """The saved file: each section as a line break, its tag, a line break and its values,
    then the end tag and a line break."""
    out = []
    ints = lambda vs, tail: "".join(f" {int(v):4d}{tail}" for v in vs)  # noqa: E731
    reals = lambda vs, d, tail: "".join(f" {c_fixed(v, d)}{tail}" for v in vs)  # noqa: E731
    for name in TAGS:
        out.append(f"\n{tag(name)}\n")
        v = par[name]
        if name in ("HL_PRI", "HL_TRA", "HL_SEC"):
            out.append(ints(v, " "))
        elif name == "HL_AUX":
            out.append(f" {int(v):4d}")
        elif name in ("NT_TH", "NT_PO"):
            out.append(reals(v, 4, " "))
        elif name in ("FOR", "CAT"):
            out += [reals(row, 4, " ") + "\n" for row in v]
        elif name == "ACTIVE":
            out += [ints(row, " ") + "\n" for row in v]
        elif name in ("REF_PERn", "REF_PERc"):
            out += [reals(row, 2, "") + "\n" for row in v]
        else:
            out.append(f" {c_fixed(v, 4)}")
    out.append(END_TAG + "\n")
    return "".join(out).encode("ascii")


# --- the session ------------------------------------------------------------------------

class Session:
    """Plays key scripts against a State. ``saved`` maps each file name saved to its bytes,
    ``ended`` tells that the session is over: Esc at the key menu, or a run that used up
    the keys."""

    def __init__(self, state, cwd="."):
        self.m = state
        self.cwd = cwd         # the program's working folder, for names typed as relative
        self.saved = {}
        self.failed_saves = 0  # names that could not be saved ("can't save file")
        self.ended = False
        self.runs = []     # generations of each run

    def play(self, script):
        """All of the script, which must leave the program at the key menu (or ended)."""
        keys = Keys(script)
        while not self.ended and keys.more():
            self.command(keys, keys.key())

    def command(self, keys, k):
        m = self.m
        if isinstance(k, Ext):
            return
        ch = chr(k)
        if k == ESC:
            self.ended = True
        elif ch in RUN_LENGTHS:
            self.run(keys, RUN_LENGTHS[ch])
        elif ch == "B":
            keys.key()                   # the full NT bars stay until a key
        elif ch in DISPLAY_KEYS:
            m.DispUp = DISPLAY_KEYS[ch]
        elif ch == "h":
            editor = {"M": self.change_params, "F": self.change_for, "A": self.change_acti,
                      "C": self.change_cat, "P": self.change_ref_per}.get(m.DispUp)
            if editor:
                editor(keys)
        elif ch == "e":
            self.show_cell(keys)
        elif ch == "w":
            while isinstance(keys.key(), Ext):   # arrows browse; a character key ends it
                pass
        elif ch == "r":
            self.warm_reset(keys)
        elif ch == "v":
            self.save(keys)
        # "n" draws and returns; every other key does nothing

    def run(self, keys, loops):
        done = 0
        try:
            while done < loops:
                rm.generation(self.m)
                done += 1
                if keys.poll():
                    break
        except ScriptEnded:
            self.ended = True     # the keys ran out during the run: the session ends
        self.runs.append(done)

    # The warm reset: RETURN the default seed (and the motor step's pause starts again),
    # SPACE a typed seed 0-32767 (another is refused, nothing reset), any other key nothing.
    def warm_reset(self, keys):
        m = self.m
        k = keys.key()
        if k == RET:
            m.SEED = DEFAULT_SEED
            rm.reset(m)
            m.pause = 100 - 1    # restarted, and this call counts as the first of the wait
        elif k == SPACE:
            seed = keys.number_line()
            if 0 <= seed <= INT_MAX:
                m.SEED = seed
                rm.reset(m)

    def save(self, keys):
        """RETURN the default name, "q" or "Q" nothing, any other key a typed name; a file
        that cannot be made ("can't save file") asks again."""
        while True:
            k = keys.key()
            if k in (ord("q"), ord("Q")):
                return
            name = DEFAULT_PARAM_FILE if k == RET else keys.word_line()
            if _can_create(os.path.join(self.cwd, name)):
                self.saved[name] = param_file_bytes(self.m.par)
                return
            self.failed_saves += 1

    # --- the parameter editors ----------------------------------------------------------

    def change_params(self, keys):
        p = self.m.par
        which = ask_int(keys, -1)
        nt, column = c_div(which, 10), c_rem(which, 10)
        if 0 <= nt <= 7 and 1 <= column <= 5:
            if column <= 3:
                name = ("HL_PRI", "HL_TRA", "HL_SEC")[column - 1]
                p[name][nt] = ask_int(keys, int(p[name][nt]))
                factor = half_life(int(p[name][nt]))
                if name == "HL_PRI":
                    p["HL_P"][nt] = factor
                elif name == "HL_TRA":
                    p["HL_T"][nt] = 1.0 - factor
                else:
                    p["HL_S"][nt] = factor
            else:
                name = "NT_TH" if column == 4 else "NT_PO"
                p[name][nt] = ask_double(keys, float(p[name][nt]))
        elif which in (81, 82, 83, 86):
            name = {81: "ATP", 82: "LAC", 83: "STI", 86: "MOTOR_TH"}[which]
            p[name] = ask_double(keys, float(p[name]))
        elif which == 84:
            self.m.SCR = 1 if self.m.SCR == 0 else 0
        elif which == 85:
            p["HL_AUX"] = ask_int(keys, p["HL_AUX"])
            p["HL_A"] = half_life(p["HL_AUX"])
        # any other number: "DOES NOT COMPUTE", nothing changed

    def _two_indices(self, keys):
        return ask_int(keys, -1), ask_int(keys, -1)   # both asked, whatever the first is

    def change_for(self, keys):
        i, j = self._two_indices(keys)
        if 2 <= i <= 7 and 0 <= j <= 7:
            f = self.m.par["FOR"]
            f[i][j] = ask_double(keys, float(f[i][j]))

    def change_acti(self, keys):
        i, j = self._two_indices(keys)
        if 2 <= i <= 7 and 2 <= j <= 7:
            a = self.m.par["ACTIVE"]
            a[i][j] = 1 if a[i][j] == 0 else 0

    def change_cat(self, keys):
        i, j = self._two_indices(keys)
        if 0 <= i <= 7 and 0 <= j <= 7 and i != j:
            c = self.m.par["CAT"]
            c[i][j] = ask_double(keys, float(c[i][j]))

    def change_ref_per(self, keys):
        i, j = self._two_indices(keys)
        if 0 <= i <= 7 and 0 <= j <= 14:
            r = self.m.par["REF_PERn"]
            r[i][j] = ask_double(keys, float(r[i][j]))

    # --- the cell inspector -------------------------------------------------------------

    def show_cell(self, keys):
        """Opens on cell 0; arrows step by 10 or 1 round the 100 cells, "h" changes the
        shown cell, any other key closes. The states are held apart while it is open."""
        m = self.m
        state = m.State.copy()
        cell = 0
        moves = {72: -10, 80: 10, 75: -1, 77: 1}
        while True:
            cell = cell + 100 if cell < 0 else cell - 100 if cell >= 100 else cell
            k = keys.key()
            if isinstance(k, Ext):
                cell += moves.get(int(k), 0)
            elif k == ord("h"):
                self.change_cell(keys, cell, state)
            else:
                break
        m.State = state

    def change_cell(self, keys, cell, state):
        m = self.m
        returned = ask_int(keys, -1)
        nt, field = c_div(returned, 10), c_rem(returned, 10)
        if 0 <= nt <= 7 and field in (1, 2):
            levels = m.NtInp1 if field == 1 else m.NtInp2
            eq = float(m.SynEq[cell, nt])
            shown = float(levels[cell, nt]) * eq          # a product of two floats, exact
            v = ask_double(keys, shown) / eq
            if _fits_a_float(v):
                levels[cell, nt] = F32(v)
        elif returned == 91:
            v = ask_int(keys, int(m.Type[cell]))
            if 0 <= v <= 7:
                m.Type[cell] = v
        elif returned == 92:
            v = ask_int(keys, int(state[cell]))
            if v >= 0:
                state[cell] = v
        elif returned == 93:
            v = ask_int(keys, int(m.LastTir[cell]))
            if v >= 0:
                m.LastTir[cell] = v
        elif returned == 94:
            v = ask_double(keys, float(m.AuxInp[cell]))
            if _fits_a_float(v):
                m.AuxInp[cell] = F32(v)
        # any other number: "DOES NOT COMPUTE", nothing changed


def _fits_a_float(v):
    """A level or input beyond the largest float is refused (an empty answer that keeps
    an infinite one changes nothing either way)."""
    return not abs(v) > FLT_MAX


def _can_create(name):
    folder = os.path.dirname(os.path.abspath(name))
    if os.path.isdir(name) or not os.path.isdir(folder):
        return False
    return os.access(folder, os.W_OK) or os.access(name, os.W_OK)


def play(state, script):
    """Plays the script against the state (changed in place); returns the Session."""
    s = Session(state)
    with np.errstate(all="ignore"):
        s.play(script)
    return s
