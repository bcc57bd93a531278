"""A second, independent drawing of the text screens around the model: the file dialogs
at start-up, the echo of both files while they are read, the save dialog and the
editors' questions on the top line as they are typed.

It plays a key script as the batch program takes it (characters, {ret}, {esc}, {bs},
{tab}, the cursor keys and {shot NAME}) against its own reading of the dialogs, and keeps
a copy of the screen for every {shot}: the screen as it stands when the program next asks
for a key. The text
surface, the console font and the printf come from reference_screen.py; the files are
walked with the tokenizer of reference_files.py, and the values and the builders'
refusals come from its reading too, so that what the echo shows follows from the bytes.
"""

import math
import os
import re

import numpy as np

import reference_files as rf
from reference_screen import ReferenceScreen, cprintf

FT = float(np.float32(100.01))    # the display scale: a float, so 100.01000213623047
RET, ESC, BS = 13, 27, 8
EXTENDED = 256                    # a key without a character, with its scan code added
STRUC_DEFAULT = "struc01.zub"
PARAM_DEFAULT = "param01.zub"
NAME_MOST = 255                   # a typed file name keeps this many characters
ANSWER_MOST = 39                  # a prompt's answer keeps this many characters


class ScriptUsedUp(Exception):
    """The key script ends while the program waits for a key: the session ends."""


class Quit(Exception):
    """The user quit a file dialog: the program ends."""


def parse_script(script):
    """Key codes (ints) and ("shot", name) items of a key script; {state F} is left out."""
    names = {"ret": RET, "esc": ESC, "bs": BS, "up": EXTENDED + 72, "left": EXTENDED + 75,
             "right": EXTENDED + 77, "down": EXTENDED + 80, "pgup": EXTENDED + 73,
             "pgdn": EXTENDED + 81, "home": EXTENDED + 71, "end": EXTENDED + 79, "tab": 9}
    out, i = [], 0
    while i < len(script):
        ch = script[i]
        if script.startswith("{{", i):
            out.append(ord("{"))
            i += 2
        elif ch == "{":
            end = script.index("}", i)
            word = script[i + 1:end]
            if word.startswith("shot "):
                out.append(("shot", word[5:]))
            elif word.startswith("state "):
                pass                   # a state dump draws nothing
            else:
                out.append(names[word])
            i = end + 1
        else:
            out.append(ch.encode("cp437")[0])
            i += 1
    return out


def trunc(v):
    """A scaled real truncated toward zero into a 32-bit int; a value beyond the int is
    held at its end and NaN gives 0, where C's conversion would be undefined."""
    if math.isnan(v):
        return 0
    if math.isinf(v):
        return 2 ** 31 - 1 if v > 0 else -2 ** 31
    return min(max(int(v), -2 ** 31), 2 ** 31 - 1)


class Session:
    """The program's screens, driven by a key script, in a working directory.

    `menu_states` are the program's state dumps (reference_screen.State) taken at the
    key menu, one for each time the menu waits for a key, in order; the drawing of the
    map, the motor read-out and the upper display comes from reference_screen."""

    def __init__(self, workdir, script, menu_states=()):
        self.dir = workdir
        self.items = parse_script(script)
        self.pos = 0
        self.shots = {}
        self.ref = ReferenceScreen()
        self.s = self.ref.s
        self.menu_states = list(menu_states)
        self.model = rf.State()       # what the files set, with the builders' refusals
        self.model.say = self.say
        self.held = None

    # -- keys ----------------------------------------------------------------------

    def take_shots(self):
        while self.pos < len(self.items) and isinstance(self.items[self.pos], tuple):
            self.shots[self.items[self.pos][1]] = self.s.fb.copy()
            self.pos += 1

    def key(self):
        self.take_shots()
        if self.pos >= len(self.items):
            raise ScriptUsedUp
        k = self.items[self.pos]
        self.pos += 1
        return k

    def back(self):
        """The cursor one cell back, over the start of a row onto the row above."""
        s = self.s
        if s.col > 1:
            s.col -= 1
        elif s.row > 1:
            s.col, s.row = 80, s.row - 1

    def read_line(self, most, skip_blanks=False):
        """A line typed with echo: characters beyond `most` are neither kept nor shown,
        a backspace takes the last one back and blanks its cell; RETURN ends the line
        and moves nothing. With `skip_blanks` the blanks typed before the first other
        character do not count toward `most` (a backspace takes them back too)."""
        line = []
        while True:
            k = self.key()
            if k == RET:
                return bytes(line)
            if k == 9:
                k = 32                 # a Tab is typed as a blank
            if k == BS:
                if line:
                    line.pop()
                    self.back()
                    # the cell is blanked in place: the cursor neither moves nor scrolls
                    x, y = 8 * (self.s.col - 1), 16 * (self.s.row - 1)
                    self.s.fb[y:y + 16, x:x + 8] = 0
            elif EXTENDED > k >= 32 and \
                    len(bytes(line).lstrip(b" ") if skip_blanks else line) < most:
                line.append(k)
                self.s.write(bytes([k]))

    def read_word(self):
        """The first word of a typed line, at most 255 characters; a line of blanks only
        is passed over and the next line read."""
        while True:
            words = self.read_line(NAME_MOST, skip_blanks=True).split()
            if words:
                return words[0][:NAME_MOST]

    def pause(self, ms):
        pass

    # -- messages of the readers and builders -------------------------------------------

    def say(self, text):
        head, _, values = text.partition(" out of range in loc_nei \n")
        if values:                   # the line of the seven values, each behind a blank
            text = head + " out of range in loc_nei \n" + "".join(" " + v for v in values.split())
        if " in read_nei: " in text:  # these stand one column in
            text = text.replace("\n\a", "\n\a ", 1)
        self.s.write(text)
        if self.held is not None:
            self.held.append(text)
        else:
            self.key()               # every other message waits for a key

    def note(self, text):
        """A note on what the reader made of the file: shown, with no key wait."""
        self.s.write(text)

    # -- file dialogs --------------------------------------------------------------------

    def path(self, name):
        """A typed name is code page 437 text; the file system's names are UTF-8."""
        return os.path.join(self.dir, name.decode("cp437"))

    def opens(self, name):
        path = self.path(name)
        return os.path.isfile(path) and os.access(path, os.R_OK)

    def file_dialog(self, default, load_text, quits):
        s = self.s
        while True:
            s.printf(load_text, default)
            s.write("  [any letter]->type a file name ")
            k = self.key()
            if k == RET:
                name = default.encode()
            elif k in quits:
                raise Quit
            else:
                s.write("\n\nplease type [file name] [RETURN]  ")
                name = self.read_word()
            if self.opens(name):
                with open(self.path(name), "rb") as f:
                    return f.read()
            s.write(b'\n\ncan\'t find data file "' + name + b'"')

    def end_of_data(self):
        self.s.write("\n  END OF DATA press any key")
        self.key()
        for r in range(1, 32):
            self.ref.clean_line(r)

    # -- the structure file ---------------------------------------------------------------

    def struc_file(self):
        data = self.file_dialog(STRUC_DEFAULT, "\n\n[RETURN]->load %s   [q]->quit", (ord("q"),))
        m, s = self.model, self.s
        text = rf.Text(data)
        if text.line_end_note():
            self.note(text.line_end_note())
        counts = {9: 3, 10: 3, 11: 7, 12: 6}
        while True:
            found = text.next_tag(rf.STRUC_TAGS)
            if found is None:
                self.say(f"\n\aend tag {rf.END_TAG} missing: the file ended before it")
                return
            no, tag = found
            s.printf("\n%s", tag)
            if no <= 5:
                self._pair(text, no, tag)
            elif no in (6, 7):
                before = [row[:] for row in (m.GREY if no == 6 else m.NtCol)]
                self._colour_table(text, no)
                table = m.GREY if no == 6 else m.NtCol
                for row in table:
                    s.write("\n")
                    for v in row:
                        s.printf("%4d", v)
                del before
            elif no == 8:
                self.held = []            # the map's messages share one key wait
                m.read_map(text)
                said, self.held = self.held, None
                if said:
                    self.key()
            elif no in counts:
                values = []
                for _ in range(counts[no]):
                    v = text.integer()
                    if v is None:
                        break
                    values.append(v)
                    s.printf(" %3d", v)
                if len(values) < counts[no]:
                    self.say(f"\n\amissing or unreadable value after {tag}: section skipped")
                    continue
                if no == 9:
                    s.write(" ")
                if no == 9:
                    self._types(*values, tag)
                else:
                    (m.read_nei, m.loc_nei, m.rnd_nei)[no - 10](*values)
            elif no == 13:
                s.write("    press any key")
                self.key()
            else:
                self.end_of_data()
                return

    def _pair(self, text, no, tag):
        """Two numbers into a pair of globals, echoed as they then stand; a pleasure or
        pain range reaching outside the cells is echoed as read and then clipped to them
        (refused when it holds none)."""
        m = self.model
        pair = lambda: ((m.EegB[no], m.EegE[no]) if no < 4 else
                        (m.PLEAb, m.PLEAe) if no == 4 else (m.PAINb, m.PAINe))
        before = pair()
        first = text.integer()
        last = text.integer() if first is not None else None
        if first is None:
            self.s.printf(" %3d %3d", *before)
            return
        kept_last = last if last is not None else before[1]
        if no in (4, 5) and first <= kept_last and (first < 0 or kept_last >= rf.N_C):
            self.s.printf(" %3d %3d", first, kept_last)
            if kept_last < 0 or first >= rf.N_C:
                self.say(f"\n\acell range {first} {kept_last} outside 0-99 after {tag}: "
                         "section skipped")
            else:
                kept = max(first, 0), min(kept_last, rf.N_C - 1)
                self.note(f"\n{tag}: the range {first} {kept_last} reaches past the cells "
                          f"0-99: clipped to {kept[0]} {kept[1]}")
                m.store_pair(no, *kept)
            return
        m.store_pair(no, first, last)
        self.s.printf(" %3d %3d", *pair())

    def _colour_table(self, text, no):
        m = self.model
        text.piece(255)
        table = m.GREY if no == 6 else m.NtCol
        width = 16 if no == 6 else 8
        for row in range(2):
            for i in range(width):
                v = text.integer()
                if v is None:
                    return
                table[row][i] = v

    def _types(self, first, last, typ, tag):
        m = self.model
        if not 2 <= typ <= 7:
            self.say(f"\n\awrong cell type: {typ}\n")
        elif first <= last and (last < 0 or first >= rf.N_C):
            self.say(f"\n\acell range {first} {last} outside 0-99 after {tag}: section skipped")
        else:
            if first <= last and (first < 0 or last >= rf.N_C):
                kept = max(first, 0), min(last, rf.N_C - 1)
                self.note(f"\n{tag}: the range {first} {last} reaches past the cells 0-99: "
                          f"clipped to {kept[0]} {kept[1]}")
                first, last = kept
            for c in range(first, last + 1):
                m.Type[c] = typ

    # -- the parameter file ---------------------------------------------------------------

    PER_NT = {0: "HL_PRI", 1: "HL_TRA", 2: "HL_SEC", 4: "NT_TH", 5: "NT_PO"}
    TABLES = {6: "FOR", 7: "ACTIVE", 8: "CAT"}
    SINGLE = {9: "ATP", 10: "LAC", 11: "STI", 12: "MOTOR_TH"}
    REFRACTORY = {13: "REF_PERn", 14: "REF_PERc"}

    def params_load(self):
        self.s.goto(1, 1)
        data = self.file_dialog(PARAM_DEFAULT, "\n\n[RETURN]->load %s   [q]->quit ",
                                (ord("q"), ord("Q")))
        p, s = self.model.params, self.s
        text = rf.Text(data)
        if text.line_end_note():
            self.note(text.line_end_note())
        while True:
            found = text.next_tag(rf.PARAM_TAGS)
            if found is None:
                return                 # no end tag: nothing more is shown
            no, tag = found
            s.printf("\n%s", tag)
            text.piece(255)
            if no in self.PER_NT:
                name = self.PER_NT[no]
                self._read_into(text, p[name], [(i,) for i in range(8)], no >= 4)
                for v in p[name]:
                    s.printf(" %4d ", trunc(v * FT) if no >= 4 else v)
            elif no == 3:
                v = text.integer()
                if v is not None:
                    p["HL_AUX"] = v
                p["HL_A"] = rf.half_life(p["HL_AUX"])
                s.printf(" %4d", p["HL_AUX"])
            elif no in self.TABLES:
                name = self.TABLES[no]
                self._read_into(text, p[name], [(i, j) for i in range(8) for j in range(8)],
                                no != 7)
                for row in p[name]:
                    s.write("\n         ")
                    for v in row:
                        s.printf(" %4d " if no == 7 else " %1.2lf ", v)
            elif no in self.SINGLE:
                name = self.SINGLE[no]
                v = text.real()
                if v is not None:
                    p[name] = v
                s.printf(" %4d ", trunc(p[name] * FT))
            elif no in self.REFRACTORY:
                name = self.REFRACTORY[no]
                self._read_into(text, p[name], [(i, j) for i in range(8) for j in range(15)],
                                True)
                for row in p[name]:
                    s.write("\n")
                    for v in row:
                        s.printf(" %3d", trunc(v * 100.01))
            elif no == 15:
                s.write("    press any key")
                self.key()
            else:
                self.end_of_data()
                return

    @staticmethod
    def _read_into(text, table, places, real):
        read = text.real if real else text.integer
        for place in places:
            v = read()
            if v is None:
                return
            if len(place) == 1:
                table[place[0]] = v
            else:
                table[place[0]][place[1]] = v

    # -- the key menu, the save dialog and the editors ---------------------------------------

    def state(self):
        return self.menu_states[0]

    def menu(self):
        """Draws the menu line and the upper display and waits for a key; carries out
        the keys this drawing knows and returns when the script is used up or Esc."""
        while True:
            st = self.state()
            self.ref.menu(st)
            k = self.key()
            if len(self.menu_states) > 1:
                self.menu_states.pop(0)       # what the key leads to shows in the next one
            if k == ESC:
                return
            if k == ord("e"):
                self.inspector(st)
                self.ref.after_overlay(self.state())
            elif k == ord("r"):
                self.warm_reset()
            elif k == ord("v"):
                self.save_dialog()
            elif k == ord("h"):
                self.change(st)

    def save_dialog(self):
        s = self.s
        s.goto(1, 1)
        while True:
            name = PARAM_DEFAULT.encode()
            self.ref.clean_line(1)
            s.printf("[RETURN]->save as %s   [q]->quit ", PARAM_DEFAULT)
            s.write("  [any letter]->type a file name ")
            k = self.key()
            if k in (ord("q"), ord("Q")):
                return
            if k != RET:
                self.ref.clean_line(1)
                s.write("please type [file name] [RETURN]  ")
                name = self.read_word()
            if self.saves(name):
                self.ref.menu_line(self.state())
                return
            self.ref.clean_line(1)
            s.write(b'can\'t save file "' + name + b'"')
            self.pause(2000)

    def saves(self, name):
        """Whether the file can be written: its folder exists and takes it."""
        path = self.path(name)
        folder = os.path.dirname(path) or "."
        if os.path.isdir(path) or not os.path.isdir(folder):
            return False
        return os.access(path if os.path.exists(path) else folder, os.W_OK)

    # prompts
    def ask_int(self, message, old):
        self.ref.clean_line(1)
        self.s.printf("%s ", message)
        if old != -1:
            self.s.printf("%d  new value? ", old)
        line = self.read_line(ANSWER_MOST)
        self.ref.menu_line(self.state())
        if not line:
            return old
        m = re.match(rb"[ \t\n\v\f\r]*([+-]?[0-9]+)", line)
        return min(max(int(m.group(1)), -32768), 32767) if m else 0

    REAL = re.compile(rb"[ \t\n\v\f\r]*([+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)")

    def ask_double(self, message, old):
        """The answer: `old` for an empty line, 0 for one that holds no finite decimal."""
        self.ref.clean_line(1)
        self.s.write(cprintf("%s %lf -> ", message, old))
        line = self.read_line(ANSWER_MOST)
        self.ref.menu_line(self.state())
        if not line:
            return old
        m = self.REAL.match(line)
        v = float(m.group(1)) if m else 0.0
        return v if math.isfinite(v) else 0.0

    def does_not_compute(self):
        self.ref.clean_line(1)
        self.s.write("DOES NOT COMPUTE")
        self.pause(1000)
        self.ref.menu_line(self.state())

    PARAM_QUESTIONS = {1: ("HL_PRI", "primary NT \xab-life"), 2: ("HL_TRA", "pri->sec transformation"),
                       3: ("HL_SEC", "sec. NT \xablife "), 4: ("NT_TH", "NT ThresHold "),
                       5: ("NT_PO", "NT POwer ")}
    SINGLE_QUESTIONS = {81: ("ATP", "energy (ATP)"), 82: ("LAC", "fatigue (lactic acid)"),
                        83: ("STI", "sensor input"), 85: ("HL_AUX", "auxiliary input half-life"),
                        86: ("MOTOR_TH", "motor threshold")}
    TABLE_QUESTIONS = {
        "F": ("          syn type ?", "          NT ?", "FOR", "chemical activity ",
              lambda i, j: 2 <= i <= 7 and 0 <= j <= 7),
        "A": ("          cell type ?", "          syn type  ?", "ACTIVE", None,
              lambda i, j: 2 <= i <= 7 and 2 <= j <= 7),
        "C": ("          catalizing  sec. NT ?", "          catalized sec. NT ?", "CAT",
              "catalization activity ", lambda i, j: 0 <= i <= 7 and 0 <= j <= 7 and i != j),
        "P": ("          NT ?", "          time step ?", "REF_PERn",
              "NT proportion crossing cleft ", lambda i, j: 0 <= i <= 7 and 0 <= j <= 14),
    }

    def change(self, st):
        """The editor of the table shown: its labels, questions and refusals. What an
        answer changes shows in the next state."""
        p, s = st.p, self.s
        if st.disp_up == "M":
            s.goto(1, 2)
            for k in range(8):
                for c in range(1, 6):
                    s.goto(9 * c, k + 3)
                    s.printf("\xae%d%d", k, c)
            for n in range(81, 87):
                s.goto(67, n - 78)
                s.printf("\xae%d", n)
            self.ref.clean_line(1)
            which = self.ask_int("please type the digits after '\xae' ", -1)
            if 1 <= which <= 75 and 1 <= which % 10 <= 5:
                name, question = self.PARAM_QUESTIONS[which % 10]
                old = p[name][which // 10]
                (self.ask_double if name in ("NT_TH", "NT_PO") else self.ask_int)(question, old)
            elif which in self.SINGLE_QUESTIONS:
                name, question = self.SINGLE_QUESTIONS[which]
                (self.ask_int if name == "HL_AUX" else self.ask_double)(question, p[name])
            elif which == 84:
                self.ref.plot_world(self.state())     # in the colour mode just chosen
            else:
                self.ref.clean_line(1)
                s.write("DOES NOT COMPUTE")
                self.pause(1000)
            self.ref.menu_line(self.state())
        elif st.disp_up in self.TABLE_QUESTIONS:
            first, second, name, question, valid = self.TABLE_QUESTIONS[st.disp_up]
            i = self.ask_int(first, -1)
            j = self.ask_int(second, -1)
            if not valid(i, j):
                self.does_not_compute()
            elif question:
                self.ask_double(question, p[name][i][j])

    def warm_reset(self):
        """The seed dialog; the reset itself shows in the next state."""
        s = self.s
        self.ref.clean_line(1)
        s.write(" [RETURN] default   [SPACE] ask seed   [q] quit")
        if self.key() == 32:
            self.ref.clean_line(1)
            s.write("seed? ")
            while not self.read_line(NAME_MOST, skip_blanks=True).strip():
                pass                   # a line of blanks only is passed over
            # what it says next, on line 1, is written over before the next key
        self.ref.after_overlay(self.state())

    # -- the cell inspector and its changes dialog ------------------------------------------

    def inspector(self, st):
        """The inspector from cell 0: cursor keys move, "h" asks for a change, which is
        carried out on a copy of the cells, any other key closes."""
        s = self.s
        cells = {"type": list(st.type), "state": list(st.state), "last_tir": list(st.last_tir),
                 "aux": list(st.aux_inp), "nt1": [list(r) for r in st.nt1],
                 "nt2": [list(r) for r in st.nt2]}
        eq = st.syn_eq
        cell = 0
        while True:
            for r in range(1, 26):
                self.ref.clean_line(r)
            s.goto(1, 1)
            cell = cell + 100 if cell < 0 else cell - 100 if cell >= 100 else cell
            s.printf("cell %2d\xae[cursor]     cHanges    [any key] exit", cell)
            s.printf("\n  type %d     state%3d     w.length%3d", cells["type"][cell],
                     cells["state"][cell], cells["last_tir"][cell])
            s.printf("     syn-num %2d    aux-inp %1.3f", len(st.syn[cell]), cells["aux"][cell])
            s.write("\n     [0]      [1]      [2]      [3]")
            s.write("      [4]      [5]      [6]      [7]")
            for label, levels in (("\npri ", cells["nt1"]), ("\nsec ", cells["nt2"])):
                s.write(label)
                for k in range(8):
                    s.printf(" %2.3f   ", levels[cell][k] * eq[cell][k])
            for begin in (0, 12, 24):
                if len(st.syn[cell]) > begin:
                    self.ref.show_syn(st.syn[cell][begin:begin + 12])
            k = self.key()
            if k >= EXTENDED:
                cell += {72: -10, 80: 10, 75: -1, 77: 1}.get(k - EXTENDED, 0)
            elif k == ord("h"):
                self.change_cell(cells, eq, cell)
            else:
                for r in range(1, 26):
                    self.ref.clean_line(r)
                return

    @staticmethod
    def single(v):
        """A real stored in single precision, or None where a float cannot hold it."""
        stored = np.float32(v) if abs(v) < 3.5e38 else None
        return float(stored) if stored is not None and np.isfinite(stored) else None

    def change_cell(self, cells, eq, cell):
        s = self.s
        for col, n in ((9, 91), (22, 92), (38, 93), (70, 94)):
            s.goto(col, 2)
            s.printf("\xae%d", n)
        for k in range(8):
            for row, n in ((4, 1), (5, 2)):
                s.goto(11 + 9 * k, row)
                s.printf("\xae%d%d", k, n)
        returned = self.ask_int("type the digits after '\xae' ", -1)
        # what no cell can hold is refused as a wrong selection is
        if 1 <= returned <= 72 and returned % 10 in (1, 2):
            k, levels = returned // 10, cells["nt1" if returned % 10 == 1 else "nt2"]
            old = levels[cell][k] * eq[cell][k]
            v = self.ask_double("primary NT" if returned % 10 == 1 else "secondary NT", old)
            if v != old:            # an empty answer keeps the level as it is
                stored = self.single(v / eq[cell][k])
                if stored is None:
                    return self.does_not_compute()
                levels[cell][k] = stored
        elif returned in (91, 92, 93):
            field, question = {91: ("type", "cell type:"), 92: ("state", "cell state:"),
                               93: ("last_tir", "wavelength:")}[returned]
            v = self.ask_int(question, cells[field][cell])
            if (returned == 91 and not 0 <= v <= 7) or v < 0:
                return self.does_not_compute()
            cells[field][cell] = v
        elif returned == 94:
            stored = self.single(self.ask_double("aux. input:", cells["aux"][cell]))
            if stored is None:
                return self.does_not_compute()
            cells["aux"][cell] = stored
        else:
            self.does_not_compute()

    # -- the whole session ---------------------------------------------------------------

    def run(self):
        try:
            self.struc_file()
            self.params_load()
            if self.menu_states:
                self.ref.start(self.state())
                self.menu()
        except (ScriptUsedUp, Quit):
            pass                      # the program ends: later shots are never taken
        return self.shots
