"""A second, independent reading of frognet's two data files.

From the bytes of a structure file and a parameter file (and a seed for the warm reset
that follows, if any) this builds the whole state the program starts its first generation
from: the thirteen network arrays, NeiSta, the parameter set with its derived factors,
the generator, the world map, the agent and the display tables, together with the readers'
messages as the program reports them (one line each, without the bell and the leading
line breaks and blanks).

It is written on its own, not from the C++ readers, so that the two readings can be
compared bit for bit (test_reference_files.py). Floats that the program stores as float
are rounded here with numpy.float32; everything else is Python's double.
"""

import re

import numpy as np

N_C = 100
MAX_SYN = 36
MNT = 8
R_P_SPAN = 15

STRUC_TAGS = [">Eeg0---------", ">Eeg1---------", ">Eeg2---------", ">Eeg3---------",
              ">PLEA---------", ">PAIN---------", ">GREY---------", ">NtCol--------",
              ">World--------", ">Type---------", ">read---------", ">loc_nei------",
              ">rnd_nei------", ">stop---------", ">end.---------"]

PARAM_TAGS = [">HL_PRI-------", ">HL_TRA-------", ">HL_SEC-------", ">HL_AUX-------",
              ">NT_TH--------", ">NT_PO--------", ">FOR----------", ">ACTIVE-------",
              ">CAT----------", ">ATP----------", ">LAC----------", ">STI----------",
              ">MOTOR_TH-----", ">REF_PERn-----", ">REF_PERc-----", ">stop---------",
              ">end.---------"]

END_TAG = ">end.---------"
DEFAULT_SEED = 345

# Map characters and the square values they stand for; the random ones draw rnd(n).
MAP_FIXED = {"#": 0, "0": 0, ".": 1, "1": 1, "+": 2, "2": 2, "*": 3, "3": 3,
             "4": 4, "5": 5, "6": 6, "7": 7}
MAP_RANDOM = {"r": 3, "s": 4, "t": 5, "u": 6, "v": 7, "w": 8}


def c_div(a, b):
    """Integer division truncating toward zero, as 32-bit C division does."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def c_mod(a, b):
    return a - c_div(a, b) * b


def int32(v):
    return (v + 2**31) % 2**32 - 2**31


class Generator:
    """The additive lagged generator over seven values modulo 4001."""

    def __init__(self, seed=DEFAULT_SEED):
        self.seed = seed
        self.vec = [0] * 8
        self.reseed()

    def reseed(self):
        self.vec = [0] + [self.seed] * 7

    def rnd(self, range_):
        pos = 1 if self.vec[0] > 6 else self.vec[0] + 1
        self.vec[0] = pos
        templ = int32(sum(self.vec[1:8]))
        templ = c_mod(templ, 4001)
        self.vec[pos] = templ
        return c_div(int32(templ * range_), 4001)


def half_life(generations):
    if generations < 1:
        return 0.0
    hi, lo = 1.0, 0.0
    mid = 0.0
    for _ in range(20):
        mid = (hi + lo) / 2.0
        power = mid ** generations
        if power < 0.5:
            lo = mid
        if power > 0.5:
            hi = mid
    return mid


class Text:
    """A data file as the readers walk it: pieces of a line, numbers, words."""

    SPACE = b" \t\n\v\f\r"
    INT = re.compile(rb"[+-]?[0-9]+")
    # A real: a sign, digits with an optional point, an optional exponent with digits.
    REAL = re.compile(rb"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
    # What an attempt at one uses up: a sign, a point, an "e" and its sign behind digits.
    ATTEMPT = re.compile(rb"[+-]?(?:(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]*)?|\.?)")
    LETTER = re.compile(rb"[A-Za-z]")

    def __init__(self, data):
        if data.startswith(b"\xef\xbb\xbf"):
            data = data[3:]
        data = data.replace(b"\r\n", b"\n")
        # a carriage return alone ends a line too
        self.lone_returns = data.count(b"\r")
        self.data = data.replace(b"\r", b"\n")
        self.pos = 0

    def line_end_note(self):
        """The readers' message about carriage returns taken as line ends, or None."""
        n = self.lone_returns
        if n == 0:
            return None
        return (f"\n{n} line end is a carriage return alone (an old Mac file?): taken as a line end"
                if n == 1 else
                f"\n{n} line ends are a carriage return alone (an old Mac file?): taken as line ends")

    def piece(self, most=14):
        """The next `most` bytes, or fewer up to and with a line break; None at the end."""
        if self.pos >= len(self.data):
            return None
        end = self.pos
        limit = min(len(self.data), self.pos + most)
        while end < limit:
            end += 1
            if self.data[end - 1] == 0x0A:
                break
        got = self.data[self.pos:end]
        self.pos = end
        return got

    def next_tag(self, tags):
        """(number, tag) of the next piece that is one of `tags`; None at the end."""
        while True:
            piece = self.piece()
            if piece is None:
                return None
            tag = piece.decode("latin-1")
            if tag in tags:
                return tags.index(tag), tag

    def skip_space(self):
        while self.pos < len(self.data) and self.data[self.pos] in self.SPACE:
            self.pos += 1

    def integer(self):
        """A 16-bit decimal integer, or None (nothing consumed but the blanks)."""
        self.skip_space()
        m = self.INT.match(self.data, self.pos)
        if not m:
            if self.data[self.pos:self.pos + 1] in (b"+", b"-"):
                self.pos += 1    # a sign that no digit follows is used up, as by fscanf
            return None
        value = int(m.group())
        if not -32768 <= value <= 32767:
            return None
        self.pos = m.end()
        return value

    def real(self):
        """A decimal real into a double, or None when unreadable or beyond a double."""
        self.skip_space()
        attempt = self.ATTEMPT.match(self.data, self.pos).end()
        if self.LETTER.match(self.data, attempt):
            return None         # glued to a letter ("0x10", "inf", "nan"): nothing used up
        m = self.REAL.match(self.data, self.pos)
        if not m or attempt > m.end():
            self.pos = attempt  # as fscanf, what could still have begun a real is used up
            return None
        value = float(m.group().decode())
        if value in (float("inf"), float("-inf")):
            return None
        self.pos = m.end()
        return value

    def word(self):
        self.skip_space()
        start = self.pos
        while self.pos < len(self.data) and self.data[self.pos] not in self.SPACE:
            self.pos += 1
        return self.data[start:self.pos] if self.pos > start else None


class State:
    """Everything the start-up sets, laid out as the program's Python views show it."""

    def __init__(self):
        self.Type = np.zeros(N_C, np.int32)
        self.State = np.zeros(N_C, np.int32)
        self.LastTir = np.zeros(N_C, np.int32)
        self.SynNum = np.zeros(N_C, np.int32)
        self.AuxInp = np.zeros(N_C, np.float32)
        self.NtInp1 = np.zeros((N_C, MNT), np.float32)
        self.NtInp2 = np.zeros((N_C, MNT), np.float32)
        self.SynEq = np.ones((N_C, MNT), np.float32)
        self.SynType = np.zeros((N_C, MAX_SYN), np.int32)
        self.src = np.full((N_C, MAX_SYN), -1, np.int32)
        self.SynWei = np.zeros((N_C, MAX_SYN), np.float32)
        self.SyNt1 = np.zeros((N_C, MAX_SYN), np.float32)
        self.SyNt2 = np.zeros((N_C, MAX_SYN), np.float32)
        self.NeiSta = np.zeros((N_C, N_C), np.int8)
        np.fill_diagonal(self.NeiSta, 99)

        self.params = {
            "HL_PRI": [0] * MNT, "HL_TRA": [0] * MNT, "HL_SEC": [0] * MNT, "HL_AUX": 0,
            "HL_P": [0.0] * MNT, "HL_T": [0.0] * MNT, "HL_S": [0.0] * MNT, "HL_A": 0.0,
            "NT_TH": [0.0] * MNT, "NT_PO": [0.0] * MNT,
            "FOR": [[0.0] * MNT for _ in range(MNT)],
            "ACTIVE": [[0] * MNT for _ in range(MNT)],
            "CAT": [[0.0] * MNT for _ in range(MNT)],
            "ATP": 0.0, "LAC": 0.0, "STI": 0.0, "MOTOR_TH": 0.0,
            "REF_PERn": [[0.0] * R_P_SPAN for _ in range(MNT)],
            "REF_PERc": [[0.0] * R_P_SPAN for _ in range(MNT)],
        }
        self.gen = Generator(DEFAULT_SEED)
        self.world_model = [[0] * 20 for _ in range(20)]   # bytes; 0 until a map is read
        self.World = np.zeros((20, 20), np.int8)
        self.Pox = self.Poy = 9
        self.Direc = "n"
        self.Left = self.Move = self.Right = 0.0
        self.Gen = 0
        self.TimePos = -1
        self.pause = 100
        self.SCR = 0
        self.DispUp = "M"
        self.EegB = [0] * 4
        self.EegE = [-1] * 4
        self.PLEAb, self.PLEAe = 0, -1
        self.PAINb, self.PAINe = 0, -1
        self.GREY = [list(range(16)), list(range(15, -1, -1))]
        self.NtCol = [[15] * MNT, [15] * MNT]
        self.messages = []

    # -- messages -------------------------------------------------------------------

    def say(self, text):
        """Messages as printed on the text screen, one entry per non-empty line."""
        for line in text.replace("\a", "").split("\n"):
            line = line.lstrip(" ")
            if line:
                self.messages.append(line)

    # -- world ------------------------------------------------------------------------

    def build_world(self):
        self.gen.reseed()
        for y in range(20):
            for x in range(20):
                ch = chr(self.world_model[y][x])
                if ch in MAP_RANDOM:
                    self.World[y][x] = self.gen.rnd(MAP_RANDOM[ch])
                else:
                    self.World[y][x] = MAP_FIXED.get(ch, 0)

    def read_map(self, text):
        rows = 0
        for y in range(20):
            word = text.word()
            if word is None:
                break
            rows += 1
            row = list(word[:20])
            if len(row) < 20:
                self.say(f"\n\amap row {y} has {len(row)} squares: walls for the rest")
                row += [ord("#")] * (20 - len(row))
            self.world_model[y] = row
        if rows < 20:
            self.say(f"\n\amap ends after {rows} rows: walls for the rest")
            for y in range(rows, 20):
                self.world_model[y] = [ord("#")] * 20
        self.build_world()

    # -- connection builders ----------------------------------------------------------

    def make_synapse(self, c, s, t, count=True):
        k = self.SynNum[c]
        self.src[c][k] = s
        self.SynType[c][k] = t if t >= 0 else self.Type[s]
        self.NeiSta[c][s] = self.SynType[c][k]
        if count:
            self.SynNum[c] += 1

    def read_nei(self, reads, readed, syntype):
        echo = f"{reads} {readed} {syntype}"
        if not (0 <= reads < N_C and 0 <= readed < N_C):
            self.say(f"\n\acell number outside 0-99 in read_nei: {echo}, synapse skipped")
        elif syntype > 7:
            self.say(f"\n\asynapse type {syntype} above 7 in read_nei: {echo}, synapse skipped")
        elif self.SynNum[reads] >= MAX_SYN:
            self.say(f"\n\atoo many synapses on cell {reads} in read_nei: {echo}, synapse skipped")
        else:
            self.make_synapse(reads, readed, syntype)

    @staticmethod
    def wrap(first, last, pos):
        size = last - first + 1
        if pos < first:
            return pos + size
        if pos > last:
            return pos - size
        return pos

    def loc_nei(self, first, last, syn_typ, *nei):
        echo = " ".join(str(v) for v in (first, last, syn_typ) + nei)
        if first < 0 or last >= N_C or first >= last:
            self.say("\n\a out of range in loc_nei \n" + echo)
            return
        if syn_typ > 7:
            self.say(f"\n\a synapse type {syn_typ} above 7 in loc_nei \n" + echo)
            return
        if any(abs(n) > last - first for n in nei):
            self.say("\n\a neighbor distance bigger than target size in loc_nei ")
            return
        for c in range(first, last + 1):
            for n in nei:
                if n == 0:
                    continue
                if self.SynNum[c] + 1 >= MAX_SYN:
                    self.say(f"\n\a too many neighbors on cell {c:2d}")
                    continue
                nei_pos = self.wrap(first, last, c + n)
                if self.NeiSta[c][nei_pos] != 0:
                    self.say(f"\n  occupied cell {c}   neighbor {nei_pos} (press a key)")
                    continue
                self.make_synapse(c, nei_pos, syn_typ)

    def rnd_nei(self, z_b, z_e, s_q, s_t, n_b, n_e):
        echo = f"  {z_b} {z_e} {s_q} {s_t} {n_b} {n_e}"

        def outside(b, e):
            return b <= e and (b < 0 or e >= N_C)

        if s_q < 0:
            self.say("\n\anegative synapse count in rnd_nei, line skipped:" + echo)
            return
        if s_t > 7:
            self.say(f"\n\asynapse type {s_t} above 7 in rnd_nei, line skipped:" + echo)
            return
        if outside(z_b, z_e) or outside(n_b, n_e):
            self.say("\n\acell range outside 0-99 in rnd_nei, line skipped:" + echo)
            return
        target_size = n_e - n_b + 1
        for c in range(z_b, z_e + 1):
            if self.SynNum[c] + s_q > MAX_SYN:
                self.say(f"\n\atoo many synapses in cell:{c} ({self.SynNum[c]})" + echo)
                continue
            # The draw repeats until it meets a source not yet joined to the cell. A
            # synapse of kind 0 leaves its source unjoined, so one such free source lets
            # the draw end for any count; otherwise each slot uses up one free source.
            free = [p for p in range(n_b, n_e + 1) if self.NeiSta[c][p] == 0]
            stays_free = any((s_t if s_t >= 0 else self.Type[p]) == 0 for p in free)
            if s_q > 0 and not stays_free and len(free) < s_q:
                free = len(free)
                self.say(f"\n\anot enough free sources for cell {c} in rnd_nei "
                         f"({free} free, {s_q} wanted), line stopped:" + echo)
                return
            for k in range(self.SynNum[c], self.SynNum[c] + s_q):
                while True:
                    tempi = self.gen.rnd(target_size)
                    if self.NeiSta[c][n_b + tempi] == 0:
                        break
                self.SynNum[c], saved = k, self.SynNum[c]
                self.make_synapse(c, n_b + tempi, s_t, count=False)
                self.SynNum[c] = saved
            self.SynNum[c] += s_q

    # -- the structure file -----------------------------------------------------------

    def read_values(self, text, count, tag):
        values = []
        for _ in range(count):
            v = text.integer()
            if v is None:
                self.say(f"\n\amissing or unreadable value after {tag}: section skipped")
                return None
            values.append(v)
        return values

    def clip(self, first, last, tag):
        """A range reaching past the cells is clipped to them; (first, last), or None when
        it holds none of them (said, and refused)."""
        if not (first <= last and (first < 0 or last >= N_C)):
            return first, last
        if last < 0 or first >= N_C:
            self.say(f"\n\acell range {first} {last} outside 0-99 after {tag}: section skipped")
            return None
        kept = max(first, 0), min(last, N_C - 1)
        self.say(f"\n{tag}: the range {first} {last} reaches past the cells 0-99: "
                 f"clipped to {kept[0]} {kept[1]}")
        return kept

    def read_struc(self, data):
        text = Text(data)
        if text.line_end_note():
            self.say(text.line_end_note())
        while True:
            found = text.next_tag(STRUC_TAGS)
            if found is None:
                self.say(f"\n\aend tag {END_TAG} missing: the file ended before it")
                return
            no, tag = found
            if no <= 5:
                self.read_pair(text, no, tag)
            elif no in (6, 7):
                text.piece(255)
                table = self.GREY if no == 6 else self.NtCol
                width = 16 if no == 6 else 8
                done = False
                for row in range(2):
                    for i in range(width):
                        v = None if done else text.integer()
                        if v is None:
                            done = True
                            break
                        table[row][i] = v
            elif no == 8:
                self.read_map(text)
            elif no == 9:
                values = self.read_values(text, 3, tag)
                if values is None:
                    continue
                first, last, typ = values
                if not 2 <= typ <= 7:
                    self.say(f"\n\awrong cell type: {typ}\n")
                elif (kept := self.clip(first, last, tag)) is not None:
                    for c in range(kept[0], kept[1] + 1):
                        self.Type[c] = typ
            elif no in (10, 11, 12):
                values = self.read_values(text, (3, 7, 6)[no - 10], tag)
                if values is not None:
                    (self.read_nei, self.loc_nei, self.rnd_nei)[no - 10](*values)
            elif no == 14:
                return

    def read_pair(self, text, no, tag):
        first = text.integer()
        if first is None:
            return
        last = text.integer()
        # The pleasure and pain ranges index the cells: a range that would reach outside
        # them, with the last cell read or the one kept, is clipped to them, or refused
        # whole when it holds none.
        if no in (4, 5):
            kept_last = last if last is not None else (self.PLEAe if no == 4 else self.PAINe)
            kept = self.clip(first, kept_last, tag)
            if kept is None:
                return
            first, last = kept
        self.store_pair(no, first, last)

    def store_pair(self, no, first, last):
        if no < 4:
            self.EegB[no] = first
            if last is not None:
                self.EegE[no] = last
        elif no == 4:
            self.PLEAb = first
            if last is not None:
                self.PLEAe = last
        else:
            self.PAINb = first
            if last is not None:
                self.PAINe = last

    # -- the parameter file -----------------------------------------------------------

    PARAM_LAYOUT = [("HL_PRI", "int", (MNT,)), ("HL_TRA", "int", (MNT,)),
                    ("HL_SEC", "int", (MNT,)), ("HL_AUX", "int", ()),
                    ("NT_TH", "real", (MNT,)), ("NT_PO", "real", (MNT,)),
                    ("FOR", "real", (MNT, MNT)), ("ACTIVE", "int", (MNT, MNT)),
                    ("CAT", "real", (MNT, MNT)), ("ATP", "real", ()), ("LAC", "real", ()),
                    ("STI", "real", ()), ("MOTOR_TH", "real", ()),
                    ("REF_PERn", "real", (MNT, R_P_SPAN)),
                    ("REF_PERc", "real", (MNT, R_P_SPAN))]

    def read_param(self, data):
        text = Text(data)
        if text.line_end_note():
            self.say(text.line_end_note())
        while True:
            found = text.next_tag(PARAM_TAGS)
            if found is None:
                return
            no, tag = found
            if no == 16:
                return
            text.piece(255)
            if no == 15:
                continue
            name, kind, shape = self.PARAM_LAYOUT[no]
            read = text.integer if kind == "int" else text.real
            if shape == ():
                v = read()
                if v is not None:
                    self.params[name] = v
            else:
                table = self.params[name]
                cells = [(i, None) for i in range(shape[0])] if len(shape) == 1 else \
                        [(i, j) for i in range(shape[0]) for j in range(shape[1])]
                for i, j in cells:
                    v = read()
                    if v is None:
                        break
                    if j is None:
                        table[i] = v
                    else:
                        table[i][j] = v
            if name == "HL_AUX":
                self.params["HL_A"] = half_life(self.params["HL_AUX"])

    # -- start-up and resets ----------------------------------------------------------

    def reset(self):
        self.build_world()
        self.Left = self.Right = self.Move = 0.0
        self.Gen = 0
        self.Pox = self.Poy = 9
        self.TimePos = -1
        self.Direc = "n"
        self.gen.reseed()
        for i in range(N_C):
            self.State[i] = self.gen.rnd(13) + 2
            self.LastTir[i] = 15
            self.AuxInp[i] = 0.0
            self.NtInp1[i][:] = 0.0
            self.NtInp2[i][:] = 0.0
            self.SynWei[i][:] = 1.0
            self.SyNt1[i][:] = 0.0
            self.SyNt2[i][:] = 0.0

    def warm_reset(self, seed):
        self.gen.seed = seed
        self.reset()

    def hl_factors(self):
        p = self.params
        for t in range(MNT):
            p["HL_P"][t] = half_life(p["HL_PRI"][t])
            p["HL_T"][t] = 1.0 - half_life(p["HL_TRA"][t])
            p["HL_S"][t] = half_life(p["HL_SEC"][t])

    def set_equ(self):
        for c in range(N_C):
            nt = [0] * MNT
            for j in range(self.SynNum[c]):
                nt[self.SynType[c][j]] += 1
            for t in range(MNT):
                if nt[t] > 0:
                    self.SynEq[c][t] = np.float32(1.0 / nt[t])

    def world_model_text(self):
        """The stored map characters as the state dump writes them."""
        return ["".join(chr(ch) if chr(ch) in MAP_FIXED or chr(ch) in MAP_RANDOM else "#"
                        for ch in row) for row in self.world_model]


def start(struc, param, seed=None):
    """The state before the first generation: the files read, reset, factors derived,
    then the warm reset with a typed seed when one is given."""
    s = State()
    s.read_struc(struc)
    s.read_param(param)
    s.reset()
    s.hl_factors()
    s.set_equ()
    if seed is not None:
        s.warm_reset(seed)
    return s
