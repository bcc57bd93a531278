"""A second, independent drawing of frognet's 640 x 480 screen, in numpy.

It is written from the description of what each region shows, not from the program's
drawing code, and steps along with a simulation: after every generation it takes the
state dump (`Simulation.to_json()`), draws what that generation draws, and so holds the
picture the program should show. The tests compare it with `Simulation.screen()` pixel
for pixel.

The glyphs are read here straight from the Debian console font, through its Unicode
table, as code page 437 text.
"""

import gzip
import json
import math
import re

import numpy as np

WIDTH, HEIGHT = 640, 480
TEXT_COLOUR = 15
MARKER = 143          # the plots' colour for "off the scale"
FONT = "/usr/share/consolefonts/Uni2-VGA16.psf.gz"

WO_PO_X, WO_PO_Y, WS = 504, 194, 8
WO_COL = (4, 2, 9, 14, 3, 5, 15, 0)
WIDE = 250
TRUNCATE = 30
LEVEL_X = (0, 80, 160, 240, 320, 400, 480, 560)


# ---------------------------------------------------------------- the font

def _load_font(path=FONT):
    """Code page 437 byte -> 16 x 8 bool glyph, through the font's Unicode table."""
    data = gzip.open(path).read()
    assert data[0:2] == b"\x36\x04", "a PSF1 font is expected"
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    bitmaps = np.frombuffer(data, np.uint8, count * height, 4).reshape(count, height)
    glyph_of = {}
    table = np.frombuffer(data, "<u2", offset=4 + count * height)
    g, in_sequence = 0, False
    for u in table:
        if u == 0xFFFF:
            g, in_sequence = g + 1, False
        elif u == 0xFFFE:
            in_sequence = True
        elif not in_sequence:
            glyph_of.setdefault(int(u), g)
    bits = np.unpackbits(bitmaps, axis=1).reshape(count, height, 8).astype(bool)
    glyphs = np.zeros((256, 16, 8), bool)
    for byte in range(32, 256):
        ch = bytes([byte]).decode("cp437")
        if ord(ch) in glyph_of:
            glyphs[byte] = bits[glyph_of[ord(ch)]]
    return glyphs


_GLYPHS = None


def glyphs():
    global _GLYPHS
    if _GLYPHS is None:
        _GLYPHS = _load_font()
    return _GLYPHS


# ---------------------------------------------------------------- printf

def _c_real(value, conv):
    """C's %f family for one double, 'nan' with its sign as glibc writes it."""
    if math.isnan(value):
        body = "-nan" if math.copysign(1.0, value) < 0 else "nan"
        width = conv.split(".")[0].lstrip("%")
        return body.rjust(int(width) if width else 0)
    return conv.replace("l", "") % value


def cprintf(fmt, *values):
    """Formats one C format string with %d %ld %f %lf pieces (widths and precisions)."""
    out, vi, i = [], 0, 0
    while i < len(fmt):
        if fmt[i] != "%":
            out.append(fmt[i])
            i += 1
            continue
        j = i + 1
        while fmt[j] not in "dfs":
            j += 1
        conv = fmt[i:j + 1]
        v = values[vi]
        vi += 1
        if conv.endswith("f"):
            out.append(_c_real(float(v), conv))
        elif conv.endswith("s"):
            out.append(conv.replace("l", "") % v)
        else:
            out.append(conv.replace("l", "") % int(v))
        i = j + 1
    return "".join(out)


# ---------------------------------------------------------------- the surface

class Surface:
    """Framebuffer of colour numbers and the text cursor over it."""

    def __init__(self):
        self.fb = np.zeros((HEIGHT, WIDTH), np.int32)
        self.col, self.row = 1, 1
        self.colour = 15

    # pixels
    def pixel(self, x, y, c):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            self.fb[y, x] = c

    def get(self, x, y):
        return int(self.fb[y, x])

    def line(self, x1, y1, x2, y2):
        """Both ends drawn, one pixel per step along the longer axis; the other coordinate
        is the exact one rounded half up. Clipped at the screen edge."""
        dx, dy = x2 - x1, y2 - y1
        if dy == 0:                        # a long horizontal bar needs no walk
            lo, hi = max(min(x1, x2), 0), min(max(x1, x2), WIDTH - 1)
            if 0 <= y1 < HEIGHT and lo <= hi:
                self.fb[y1, lo:hi + 1] = self.colour
            return
        if abs(dx) >= abs(dy):
            step = 1 if dx > 0 else -1
            for i in range(0, dx + step, step):
                # y1 + i*dy/dx rounded half up: floor((2*i*dy + dx) / (2*dx)) for dx > 0
                num, den = 2 * i * dy + dx, 2 * dx
                if den < 0:
                    num, den = -num, -den
                self.pixel(x1 + i, y1 + num // den, self.colour)
        else:
            step = 1 if dy > 0 else -1
            for i in range(0, dy + step, step):
                num, den = 2 * i * dx + dy, 2 * dy
                if den < 0:
                    num, den = -num, -den
                self.pixel(x1 + num // den, y1 + i, self.colour)

    def fill(self, x, y, size, c):
        for dy in range(size):
            for dx in range(size):
                self.pixel(x + dx, y + dy, c)

    def dot(self, x, y, c):
        """The 2 x 2 dot, left alone when its top-left pixel already has the colour."""
        if self.get(x, y) == c:
            return
        for px, py in ((x, y), (x, y + 1), (x + 1, y), (x + 1, y + 1)):
            self.pixel(px, py, c)

    # text
    def goto(self, col, row):
        if 1 <= col <= 80 and 1 <= row <= 25:
            self.col, self.row = col, row

    def _newline(self):
        self.col = 1
        self.row += 1
        if self.row > 30:
            self.fb[:-16] = self.fb[16:].copy()
            self.fb[-16:] = 0
            self.row = 30

    def write(self, text):
        data = text if isinstance(text, bytes) else text.encode("latin-1")  # one char, one byte
        g = glyphs()
        for b in data:
            if b == 10:
                self._newline()
                continue
            if b == 7:
                continue
            x, y = 8 * (self.col - 1), 16 * (self.row - 1)
            self.fb[y:y + 16, x:x + 8] = np.where(g[b], TEXT_COLOUR, 0)
            self.col += 1
            if self.col > 80:
                self._newline()

    def printf(self, fmt, *values):
        self.write(cprintf(fmt, *values))


# ---------------------------------------------------------------- the state

def _numbers(tree):
    if isinstance(tree, list):
        return [_numbers(v) for v in tree]
    if isinstance(tree, dict):
        return {k: _numbers(v) for k, v in tree.items()}
    if tree == "-nan":
        return -math.nan
    return tree


_NEGATIVE_ZERO = re.compile(r"([:,\[]\s*)-0(?=\s*[,\]}])")
_NOT_FINITE = {'"nan"': "NaN", '"inf"': "Infinity", '"-inf"': "-Infinity"}


def read_dump(text):
    """The dump as Python values. A value that is not finite is written as a string, and a
    negative zero as "-0", which JSON alone would take for the integer 0."""
    if "-0" in text:
        text = _NEGATIVE_ZERO.sub(r"\1-0.0", text)
    for word, literal in _NOT_FINITE.items():
        text = text.replace(word, literal)
    tree = json.loads(text)
    # a negative NaN has no JSON literal: only then is the whole tree walked
    return _numbers(tree) if '"-nan"' in text else tree


def _singles(values):
    """Nested lists of numbers as Python floats holding single-precision values."""
    return np.array(values, np.float32).astype(np.float64).tolist()


class State:
    """The values drawn, read from one state dump."""

    def __init__(self, dump):
        d = read_dump(dump)
        self.raw = d
        self.gen = d["Gen"]
        self.pox, self.poy, self.direc = d["Pox"], d["Poy"], d["Direc"]
        self.left, self.move, self.right = d["Left"], d["Move"], d["Right"]
        self.time_pos = d["TimePos"]
        self.world = np.array([[int(ch) for ch in row] for row in d["World"]])
        self.scr = d["SCR"]
        self.disp_up = d["DispUp"]
        self.eeg_b, self.eeg_e = d["EegB"], d["EegE"]
        self.grey, self.nt_col = d["GREY"], d["NtCol"]
        cells = d["cells"]
        self.type = [c["Type"] for c in cells]
        self.state = [c["State"] for c in cells]
        self.last_tir = [c["LastTir"] for c in cells]
        # the dump's floats carry 9 digits: rounded to single precision they are the
        # stored values again
        self.nt1 = _singles([c["NtInp1"] for c in cells])
        self.nt2 = _singles([c["NtInp2"] for c in cells])
        self.syn_eq = _singles([c["SynEq"] for c in cells])
        self.aux_inp = _singles([c["AuxInp"] for c in cells])
        self._cells = cells
        self._syn = None
        self.p = d["params"]

    @property
    def syn(self):
        """Per cell, its used synapses as (SynType, source, SynWei, SyNt1, SyNt2)."""
        if self._syn is None:
            self._syn = []
            for c in self._cells:
                kinds = [x["SynType"] for x in c["syn"]]
                sources = [x["src"] for x in c["syn"]]
                levels = _singles([[x["SynWei"], x["SyNt1"], x["SyNt2"]] for x in c["syn"]])
                self._syn.append([(t, src, *lv) for t, src, lv in zip(kinds, sources, levels)])
        return self._syn

    def palette(self):
        row = 0 if self.scr == 0 else 1
        return self.grey[row], self.nt_col[row]


# ---------------------------------------------------------------- the drawings

def _trunc(v):
    """A double truncated toward zero into an int, as C's conversion (finite values)."""
    return int(v)


class ReferenceScreen:
    """Draws what the program draws, operation by operation."""

    def __init__(self):
        self.s = Surface()
        self.eeg = None            # [250][4] y of each trace per column, set on first use
        self.wave_pos = None

    @property
    def fb(self):
        return self.s.fb

    # world map and agent
    def plot_world(self, st):
        s = self.s
        for j in range(16):
            for i in range(16):
                s.fill(WO_PO_X + 8 * i, WO_PO_Y + 8 * j, 8, WO_COL[st.world[j + 2][i + 2]])
        self.plot_frog(st)
        grey, _ = st.palette()
        for i in range(16):
            s.fill(WO_PO_X + 8 * i, 330, 8, grey[i])

    @staticmethod
    def in_window(x, y):
        return 2 <= x <= 17 and 2 <= y <= 17

    def plot_frog(self, st):
        # Only the inner 16 x 16 squares are drawn; a frog on the two outer rings is not.
        if not self.in_window(st.pox, st.poy):
            return
        s = self.s
        x0 = WO_PO_X + 8 * st.pox - 16
        y0 = WO_PO_Y + 8 * st.poy - 16
        s.fill(x0, y0, 8, 15)
        eyes = {"n": ((1, 1), (5, 1)), "s": ((1, 5), (5, 5)),
                "e": ((5, 1), (5, 5)), "w": ((1, 1), (1, 5))}[st.direc]
        for ex, ey in eyes:
            s.dot(x0 + ex, y0 + ey, 0)

    def motor_redraw(self, before, after):
        """What the motor step repaints, told by how the agent changed."""
        moved = (before.pox, before.poy) != (after.pox, after.poy)
        turned = before.direc != after.direc
        if moved:
            if self.in_window(before.pox, before.poy):
                self.s.fill(WO_PO_X + 8 * (before.pox - 2), WO_PO_Y + 8 * (before.poy - 2), 8,
                            WO_COL[after.world[before.poy][before.pox]])
            self.plot_frog(after)
        elif turned and after.world[after.poy][after.pox] != 0:
            self.plot_frog(after)

    def show_lmrg(self, st):
        s = self.s
        t = (st.left + st.move + st.right) / 3.0 * st.p["MOTOR_TH"]
        s.goto(70, 22)
        if t < 10.0:
            s.write(" ")
        s.printf("%1.2lf", t)
        s.goto(64, 23)
        for v in (st.left, st.move, st.right):
            if v < 10.0:
                s.write(" ")
            if v > 99.9:
                s.write(" **.*")
            else:
                s.printf(" %3.1lf", v)
        s.goto(67, 25)
        s.printf(" %6ld", st.gen)

    # text lines
    def clean_line(self, which):
        s = self.s
        s.goto(1, which)
        s.write(b" " * 40)
        s.write(b" " * 39 + b"\xfa")
        s.goto(1, which)

    def clean_upside(self):
        for r in range(2, 12):
            self.clean_line(r)
        self.s.goto(1, 2)

    MENU = {
        "M": ("[esc] 0 1 2 3 Bars params For Acti ", " Cat ref-Per cEll Neig Wei Reset saVe cHa"),
        "B": ("[esc] 0 1 2 3 bars paraMs For Acti ", " Cat ref-Per cEll Neig Wei Reset saVe"),
        "F": ("[esc] 0 1 2 3 Bars paraMs for Acti ", " Cat ref-Per cEll Neig Wei Reset saVe cHa"),
        "A": ("[esc] 0 1 2 3 Bars paraMs For acti ", " Cat ref-Per cEll Neig Wei Reset saVe cHa"),
        "C": ("[esc] 0 1 2 3 Bars paraMs For Acti ", " cat ref-Per cEll Neig Wei Reset saVe cHa"),
        "P": ("[esc] 0 1 2 3 Bars paraMs for Acti ", " Cat ref-per cEll Neig Wei Reset saVe cHa"),
    }

    def menu_line(self, st):
        self.clean_line(1)
        self.s.write(" ")
        if st.disp_up in self.MENU:
            first, second = self.MENU[st.disp_up]
            self.s.write(first)
            self.s.write(second)
        else:
            self.s.write("error: DispUp undefined")

    # upper display
    def display_up(self, st):
        d = st.disp_up
        if d == "M":
            self.def_menu(st)
        elif d == "B":
            self.bars(2, st)
        elif d in ("F", "A", "C"):
            self.show_table(8, 8, st)
        elif d == "P":
            self.show_table(15, 8, st)
        else:
            self.s.write("DispUp invalid")

    def def_menu(self, st):
        s, p = self.s, st.p
        self.clean_upside()
        s.goto(1, 2)
        for k in range(8):
            s.printf("\n%d)", k)
            s.printf("   %3d", p["HL_PRI"][k])
            s.printf("      %3d", p["HL_TRA"][k])
            s.printf("      %3d", p["HL_SEC"][k])
            s.printf("     %1.3lf", p["NT_TH"][k])
            # The blank stands in for a minus sign, so a negative zero ("-0.000") gets none.
            if math.copysign(1.0, p["NT_PO"][k]) > 0:
                s.write(" ")
            s.printf("   %1.3f", p["NT_PO"][k])
            if k == 0:
                s.printf("    %1.3lf energy     ", p["ATP"])
            elif k == 1:
                s.printf("    %1.3lf lactic     ", p["LAC"])
            elif k == 2:
                s.printf("    %1.3lf aux inp    ", p["STI"])
            elif k == 3:
                s.write("          color      " if st.scr == 0 else "       black&white   ")
            elif k == 4:
                s.printf("     %3d  \xab-life aux ", p["HL_AUX"])
            elif k == 5:
                s.printf("    %1.3lf motor thre ", p["MOTOR_TH"])
        s.write("\nNT   \xablife    trans    \xabl.s.   thres    power")
        self.menu_line(st)

    TABLES = {
        "F": ("FOR", "syn type", "\n%d) ", " 0.0  ", " %1.3lf", "  [%d] ", " reacting-NT "),
        "A": ("ACTIVE", "cell type", "\n%d) ", "  0  ", " %2d  ", "  [%d]",
              " growth-active synaptic types"),
        "C": ("CAT", "catalizing NT", "\n%d) ", " 0.0  ", " %1.3lf", "  [%d] ", " catalized NT"),
        "P": ("REF_PERn", "y:NT    x:time-step", "\n%d)", " 0.0 ", " %1.2lf", None, ""),
    }

    def show_table(self, x, y, st):
        s = self.s
        name, corner, row_label, zero, entry, column, caption = self.TABLES[st.disp_up]
        table = st.p[name]
        self.clean_upside()
        s.write(corner)
        for i in range(y):
            s.printf(row_label, i)
            for j in range(x):
                v = table[i][j]
                s.write(zero) if v == 0 else s.printf(entry, v)
        s.write("\n  ")
        for j in range(x):
            if column is None:
                s.printf(" [0%d]" if j < 10 else " [%2d]", j)
            else:
                s.printf(column, j)
        s.write(caption)

    # NT bars
    @staticmethod
    def _bar_x(left, level):
        """x of a level in a column, far off the screen for the levels that have none: a
        level at or below -1 (or NaN) lies at the far left, an infinite one at the far right."""
        far = 1 << 20
        v = 1.0 + level
        if not v > 0.0:
            return -far
        x = left + 40.0 * math.log(v)
        return far if x > far else _trunc(x)

    def bars(self, inc, st):
        s = self.s
        if inc > 1:
            self.clean_upside()
        else:
            for r in range(1, 21):
                self.clean_line(r)
        s.colour = 7
        for left in LEVEL_X:
            for k in (2, 3, 5):
                x = left + math.floor(40 * math.log(k))
                s.line(x, 16, x, 26)
        _, nt_col = st.palette()
        for c in range(0, 100, inc):
            y = 16 + 3 * (c // inc)
            for i in range(8):
                s.colour = nt_col[st.type[c]] if i == 0 else nt_col[i]
                p = float(st.nt1[c][i]) * float(st.syn_eq[c][i])
                q = float(st.nt2[c][i]) * float(st.syn_eq[c][i])
                x_end = self._bar_x(LEVEL_X[i], p)
                s.line(LEVEL_X[i], y, x_end, y)
                s.pixel(self._bar_x(LEVEL_X[i], q), y + 1, 15)

    def full_bars_end(self):
        for r in range(1, 21):
            self.clean_line(r)

    # EEG traces and depolarisation strip
    def plot_waves(self, st, wrapped):
        """`wrapped`: the sweep came back from its last column (not just from a reset)."""
        s = self.s
        if self.eeg is None:
            self.wave_pos = [479 - 24 + 8 * w for w in range(4)]
            self.eeg = [list(self.wave_pos) for _ in range(WIDE)]
        t = st.time_pos              # already advanced in the dump
        if wrapped and st.disp_up == "B":
            self.display_up(st)
        wave = []
        for w in range(4):
            n = sum(1 for c in range(max(st.eeg_b[w], 0), min(st.eeg_e[w], 99) + 1)
                    if st.state[c] == 0)
            wave.append(min(n, TRUNCATE))
        _, nt_col = st.palette()
        for w in range(4):
            if t < WIDE - 1:
                s.colour = 0
                s.line(2 * t, self.eeg[t][w], 2 * t + 2, self.eeg[t + 1][w])
            self.eeg[t][w] = self.wave_pos[w] - 2 * wave[w]
            if t > 0:
                s.colour = nt_col[w + 2]
                s.line(2 * t, self.eeg[t][w], 2 * t - 2, self.eeg[t - 1][w])

    def plot_depo(self, st):
        grey, _ = st.palette()
        x = 2 * st.time_pos
        fired = np.array(st.state) == 0
        shade = np.array(grey)[np.clip(st.last_tir, 0, 14)]
        colour = np.where(fired, shade, 0)
        # the cells' dots lie in rows of their own, so drawing them together is drawing
        # them one by one: each is skipped when its top-left pixel has the colour already
        rows = 194 + 2 * np.arange(100)
        todo = self.s.fb[rows, x] != colour
        for dy in (0, 1):
            for dx in (0, 1):
                self.s.fb[rows[todo] + dy, x + dx] = colour[todo]

    # connectivity plots
    def plot_nei(self, st):
        s = self.s
        s.goto(1, 12)
        for _ in range(13):
            s.write("\n" + " " * 50)
        grey, nt_col = st.palette()
        for c in range(100):
            for t, src, *_ in st.syn[c]:
                s.dot(2 * c, 194 + 2 * src, nt_col[t] if 1 <= t <= 7 else MARKER)
        for c in range(100):
            for _, src, w, *_ in st.syn[c]:
                s.dot(200 + 2 * c, 194 + 2 * src, self.weight_shade(w, grey))

    @staticmethod
    def weight_shade(w, grey):
        """Ramp entry 15 for weight 1, one down per tenth of a log unit, the marker from 16.
        A weight below 1 (or NaN), which learning never makes, takes the shade of 1."""
        if not w > 1:
            return grey[15]
        size = 10.0 * math.log(w)
        return MARKER if size >= 16 else grey[15 - _trunc(size)]

    @staticmethod
    def wei_y(w):
        return _trunc(100 + 100 * math.log(w)) if w < 16 else 394

    def plot_wei(self, st, moves, ended=True):
        """The weight plot with `moves` (scan codes 72 80 75 77, or another), then, when
        `ended`, the key that closes it."""
        s = self.s
        for r in range(1, 26):
            self.clean_line(r)
        _, nt_col = st.palette()
        s.colour = 8
        for w in (1, 2, 4, 8, 16):
            y = _trunc(100 + 100 * math.log(w))
            s.line(0, y, 600, y)
        for c in range(100):
            s.dot(6 * c, 0, nt_col[st.type[c]])
            s.dot(6 * c, 394, nt_col[st.type[c]])
            for t, src, w, *_ in st.syn[c]:
                if w > 1:
                    if w < 16:
                        s.pixel(6 * src, self.wei_y(w), nt_col[t])
                    else:
                        s.colour = 8
                        s.line(6 * c, 3, 6 * src, 394)
        cell = 0
        moves = list(moves)
        while True:
            if cell < 0:
                cell += 100
            elif cell >= 100:
                cell -= 100
            s.goto(76, 1)
            s.printf("%3d", cell)
            s.dot(6 * cell, 0, 15)
            s.dot(6 * cell, 394, 15)
            s.colour = 8
            for t, src, w, *_ in st.syn[cell]:
                s.dot(6 * src, 398, nt_col[t])
                if w > 1:
                    s.line(6 * cell, 3, 6 * src, self.wei_y(w))
            if not moves:
                if not ended:
                    return
                break
            code = moves.pop(0)
            s.dot(6 * cell, 0, nt_col[st.type[cell]])
            s.dot(6 * cell, 394, nt_col[st.type[cell]])
            for t, src, w, *_ in st.syn[cell]:
                s.dot(6 * src, 398, 0)
                if w > 1:
                    s.colour = nt_col[t]
                    s.line(6 * cell, 3, 6 * src, self.wei_y(w))
            cell += {72: -10, 80: 10, 75: -1, 77: 1}.get(code, 0)
        for r in range(1, 26):
            self.clean_line(r)

    # cell inspector
    FT = float(np.float32(100.01))

    def _scaled(self, v):
        """A stored value in whole hundredths, as the inspector's synapse rows show it, a
        32-bit long: values past its range are held at its ends, and NaN shows as 0."""
        x = float(v) * self.FT
        if math.isnan(x):
            return 0
        return max(-2 ** 31, min(2 ** 31 - 1, _trunc(x) if math.isfinite(x) else int(math.copysign(2 ** 40, x))))

    def show_cell(self, st, moves, ended=True):
        """The inspector on cell 0, walked by `moves` (scan codes), then, when `ended`,
        closed by a key."""
        s = self.s
        cell = 0
        moves = list(moves)
        while True:
            for r in range(1, 26):
                self.clean_line(r)
            s.goto(1, 1)
            cell = cell + 100 if cell < 0 else cell - 100 if cell >= 100 else cell
            s.printf("cell %2d\xae[cursor]     cHanges    [any key] exit", cell)
            s.printf("\n  type %d     state%3d     w.length%3d",
                     st.type[cell], st.state[cell], st.last_tir[cell])
            s.printf("     syn-num %2d    aux-inp %1.3f", len(st.syn[cell]), st.aux_inp[cell])
            s.write("\n     [0]      [1]      [2]      [3]")
            s.write("      [4]      [5]      [6]      [7]")
            for label, levels in (("\npri ", st.nt1), ("\nsec ", st.nt2)):
                s.write(label)
                for k in range(8):
                    s.printf(" %2.3f   ", levels[cell][k] * st.syn_eq[cell][k])
            for begin in (0, 12, 24):
                if len(st.syn[cell]) > begin:
                    self.show_syn(st.syn[cell][begin:begin + 12])
            if not moves:
                if not ended:
                    return
                break
            cell += {72: -10, 80: 10, 75: -1, 77: 1}.get(moves.pop(0), 0)
        for r in range(1, 26):
            self.clean_line(r)

    def show_syn(self, block):
        s = self.s
        s.write("\n\ntyp")
        for kind, *_ in block:
            s.printf("%6d", kind)
        s.write("\npos")
        for _, src, *_ in block:
            s.printf("%6d", src)
        for label, field in (("\npri", 3), ("\nsec", 4), ("\nwei", 2)):
            s.write(label)
            for x in block:
                s.printf("%6ld", self._scaled(x[field]))

    # the program's sequences
    def start(self, st):
        """Start-up (or a resume): a black screen, the map and the motor read-out."""
        self.plot_world(st)
        self.show_lmrg(st)

    def generation(self, before, after):
        """One generation of the run loop, drawn from the states before and after it."""
        if after.p["STI"] > 0:
            self.motor_redraw(before, after)
        self.show_lmrg(after)
        self.plot_waves(after, before.time_pos == WIDE - 1)
        self.plot_depo(after)

    def menu(self, st):
        """What the key menu draws before it waits for a key."""
        self.menu_line(st)
        self.display_up(st)

    def after_overlay(self, st):
        """The key menu's redraw after the full bars, the cell inspector or the weight plot."""
        self.plot_world(st)
        self.show_lmrg(st)
