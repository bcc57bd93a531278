"""The text screens around the model against the independent drawing of
reference_dialogs.py, pixel for pixel: the two file dialogs at start-up, the echo of
both files while they are read, the save dialog and the editors' questions as they are
typed. frognet-batch plays each key script without --struc and --param, so that the
dialogs run, and saves a screenshot at every {shot}; the reference plays the same script."""

import os
import re
import shutil

import numpy as np
import pytest
from PIL import Image

from conftest import PARAM, STRUC, batch
from reference_dialogs import Session
from reference_screen import State

PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
           (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
           (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]


def colours(path):
    """A screenshot as colour numbers; a pixel of no palette colour is -1."""
    rgb = np.array(Image.open(path).convert("RGB")).astype(np.int32)
    code = (rgb[:, :, 0] << 16) | (rgb[:, :, 1] << 8) | rgb[:, :, 2]
    out = np.full(code.shape, -1, np.int32)
    for number, (r, g, b) in enumerate(PALETTE):
        out[code == (r << 16) | (g << 8) | b] = number
    return out


def where(got, want):
    wrong = np.argwhere(got != want)
    (y0, x0), (y1, x1) = wrong.min(axis=0), wrong.max(axis=0)
    return (f"{len(wrong)} pixels differ in text rows {y0 // 16 + 1}-{y1 // 16 + 1}, "
            f"columns {x0 // 8 + 1}-{x1 // 8 + 1}")


def play(folder, script, files=None, status=0):
    """Runs the script in `folder` (which gets the sample files and `files`), and returns
    the program's and the reference's screens for every {shot}."""
    shutil.copy(STRUC, folder / "struc01.zub")
    shutil.copy(PARAM, folder / "param01.zub")
    for name, text in (files or {}).items():
        (folder / name).write_bytes(text if isinstance(text, bytes) else text.encode())
    r = batch("--keys", script, cwd=folder)
    assert r.returncode == status, r.stderr
    states = [State((folder / f).read_text())
              for f in re.findall(r"\{state ([^}]*)\}", script)]
    want = Session(str(folder), script, states).run()
    shots = re.findall(r"\{shot ([^}]*)\}", script)
    assert sorted(want) == sorted(shots), "the reference ended before a shot"
    return [(name, colours(folder / name), want[name]) for name in shots]


def check(folder, script, files=None, status=0):
    for name, got, want in play(folder, script, files, status):
        want = want & 15                  # a colour number is shown by its low four bits
        assert np.array_equal(got, want), f"{name}: {where(got, want)}"


class Script:
    """A key script with a {shot} (and at the key menu a {state}) at every key wait."""

    def __init__(self):
        self.text, self.n = "", 0

    def shot(self):
        self.n += 1
        self.text += f"{{shot {self.n}.png}}"

    def keys(self, *keys):
        """Each key, or run of keys, after a shot of the screen that waits for it."""
        for k in keys:
            self.shot()
            self.text += k
        return self

    def typed(self, *answers):
        """Answers typed key by key, with a shot behind every key."""
        for answer in answers:
            for k in re.findall(r"\{[^}]*\}|.", answer):
                self.text += k
                self.shot()
        return self

    def menu(self, *commands):
        """Menu keys (with what their dialogs take), each after the state and a shot."""
        for command in commands:
            self.n += 1
            self.text += f"{{state {self.n}.json}}{{shot {self.n}.png}}" + command
        return self

    def __str__(self):
        self.n += 1
        return self.text + f"{{state {self.n}.json}}{{shot {self.n}.png}}"


def to_menu(struc="{ret}", param="{ret}"):
    """Both dialogs answered and both end messages passed."""
    return Script().keys(struc, "x", param, "x")


SAMPLE_MAP = open(STRUC).read().split(">World--------\n")[1].split("\n\n")[0].split("\n")

# every section of the structure file, repeated ones, values far wider than their
# fields, a colour table with a comment, a stop with text behind it, builder refusals
# that wait for a key, a wrong cell type, and text after the end tag
EVERY_STRUC = "\n".join([
    "a comment line that is longer than fourteen characters",
    ">Eeg0--------- 0 23", ">Eeg1---------", "24", " 35", ">Eeg2--------- 36 53",
    ">Eeg3--------- 54 99", ">Eeg0--------- -12345 12345",
    ">PLEA--------- 54 59", ">PAIN--------- 60 65",
    ">GREY--------- the ramps, 16 values a row",
    " 0 1 9 3 11 2 10 6 14 4 12 5 13 8 7 15", " 0 0 0 0 8 8 8 8 7 7 7 7 15 15 15 15",
    ">NtCol--------", "15 12 10 9 14 11 13 3", "15 7 15 7 15 7 15 7", ">stop---------",
    ">World--------", *(SAMPLE_MAP[:3] + [SAMPLE_MAP[3] + "#####"] + SAMPLE_MAP[4:]),
    ">Type--------- 0 23 2", ">Type--------- 24 35 3", ">Type--------- 36 53 4",
    ">Type--------- 54 59 5", ">Type--------- 60 65 6", ">Type--------- 66 99 7",
    ">Type--------- 10 19 8",
    ">read--------- 48 12 -1", ">read--------- 48 18 -1",
    ">loc_nei------ 36 41 -1 -1 1 0 0", ">loc_nei------ 0 1 3 1 -1 0 0",
    ">loc_nei------ 5 5 3 1 0 0 0", ">loc_nei------ 0 9 3 10 0 0 0",
    ">stop--------- text behind the stop",
    ">rnd_nei------ 66 99 3 -1 0 23", ">rnd_nei------ 36 53 1 -1 24 26",
    ">rnd_nei------ 66 67 40 -1 0 50",
    ">end.---------", "nothing after the end is read", ">Eeg0--------- 1 2", ""])


def rows(values, width):
    return "\n".join(" ".join(values[i:i + width]) for i in range(0, len(values), width))


# every section of the parameter file, values on a tag line, values that widen their
# echo past the line (a REF_PERn row of exactly 80 columns among them), a stop, a value
# that cannot be read and sections given twice
EVERY_PARAM = "\n".join([
    "", ">HL_PRI-------", "10 5 3 3 3 3 5 3", ">HL_TRA------- values on the tag line 1 2",
    " 5 5 5 5 5 5 5 5", ">HL_SEC-------", "20 20 20 20 20 20 300 -32768",
    ">HL_AUX-------", "3", ">NT_TH--------", "1 1 2 2 1.5 1.4 1.6 1.75",
    ">NT_PO--------", "1 -1 0.95 0.35 0.05 0.05 0.6 -327.67", ">stop---------",
    ">FOR----------", rows(["1.0"] * 16 + ["0.2", "10", "2.75", "-123.456", "0.4", "1", "1",
                                          "0.7"] + ["1"] * 40, 8), "",
    ">ACTIVE-------", rows(["0"] * 34 + ["1", "-32768", "12345"] + ["0"] * 27, 8), "",
    ">CAT----------", rows(["0.02"] * 64, 8), "",
    ">ATP----------", "0.1", ">LAC----------", "0.05", ">STI----------", "0.5",
    ">MOTOR_TH-----", "0.915",
    ">stop---------",
    ">REF_PERn-----", rows(["100"] * 5 + ["10"] * 10 + ["1"] * 105, 15),
    ">REF_PERc-----", rows(["0", "0", "0.3", "0.35"] + ["1"] * 116, 15),
    ">HL_AUX-------", "ten", ">LAC----------", "-0.05", ">HL_TRA-------", "4 4 99999 4",
    ">HL_AUX-------", "-32769",
    ">end.---------", ""])

# unreadable values in every kind of structure line, ranges outside the cells, the
# builders' refusals, a short map that runs into the end of the file
DAMAGED_STRUC = "\n".join([
    ">Eeg0--------- 3 x", ">Eeg1---------", ">Eeg2--------- 36 53", ">PLEA--------- 50 120",
    ">PAIN--------- 60 65", ">GREY--------- ", " 0 1 2 x 4", ">Type--------- 0 x 2",
    ">Type--------- 0 99 7", ">Type--------- 0 99999 2", ">Eeg3--------- 70000 5",
    ">Eeg3--------- -5 -32769", ">read--------- 48 12", ">read--------- 48 200 -1",
    ">read--------- 48 12 9", ">rnd_nei------ 0 5 -1 2 10 20", ">rnd_nei------ 0 5 12 2 10 20",
    ">NtCol--------", " ".join(["-32768", "32767", "12345", "143"] * 4),
    ">GREY--------- colours far beyond the palette, shown by their low four bits",
    " ".join(str(v) for v in range(-32768, 32767, 2048)), " ".join(["99999"] * 16),
    ">World--------", "####################", "####################", "##........##",
    ">end.---------", ""])

# reals that are not finite or far beyond the echo's fields
EXTREME_PARAM = "\n".join([
    ">NT_TH--------", "nan -nan inf -inf 1e300 -1e300 21474836.47 -21474836.48",
    ">ATP----------", "inf",
    ">REF_PERn-----", "nan 1e300 -inf 21474836.47 21474836.48 -21474836.48 -21474836.49",
    ">FOR----------", "nan -nan inf -inf 1e300 -1e300", ">end.---------", ""])

# a tag right behind a stop or behind a section's values, a colour table whose comment
# runs past what its tag line takes, values glued to the next tag
EDGE_STRUC = ">stop--------->Eeg0--------- 5 6\n>Eeg1--------- 1 2>Eeg2--------- 3 4\n" + \
    ">GREY---------" + "x" * 300 + " 7 7\n" + " 1" * 32 + "\n>NtCol--------\n" + " 2" * 16 + \
    ">PLEA--------- 54 59\n>end.---------"
# values behind tag lines longer than the 255 characters taken with them, half-lives of
# -1, which the editor's question shows as no value, a tag right behind a stop
EDGE_PARAM = ">ATP----------" + " " * 250 + "0.7 junk\n0.5\n>LAC----------" + " " * 237 + \
    "0.7 junk\n0.5\n>HL_PRI-------\n-1 -1 3\n>HL_AUX-------\n-1\n" + \
    ">stop--------->STI----------\n0.25\n>end.---------"

LONG = "a" * 300
NAME_255 = "b" * 251 + ".zub"
NO_END = {"noend.zub": open(STRUC).read().replace(">end.---------", ""),
          "noendp.zub": open(PARAM).read().replace(">end.---------", "")}

START_UP = [
    ("sample files with RETURN", to_menu(), {}),
    ("every section, long echoes, stops", Script().keys(
        "x", "every.zub{ret}", *"xyzwvutsrp", "x", "everyp.zub{ret}", "x", "y", "z"),
     {"every.zub": EVERY_STRUC, "everyp.zub": EVERY_PARAM}),
    ("missing files, Q asks for a name in the structure dialog", Script().keys(
        "x").typed("no", "x{bs}", "such.zub{ret}").keys("Q").typed(
        "{tab} struc01.zub{tab}more words{ret}").keys("x", "p").typed(
        "nosuch.zub{ret}").keys("x", ".{ret}", "{ret}", "x"), {}),
    ("Esc and Backspace choose typing, and are no part of a name", Script().keys(
        "{esc}", "{ret}", "{bs}{ret}", "x", "{esc}", "{ret}", "{ret}", "x", "{bs}",
        "param01.zub{ret}", "x"), {}),
    ("missing names scroll the dialog, a name typed to the last column", Script().keys(
        *[f"xmissing{i}.zub{{ret}}" for i in range(9)], "x" + "n" * 45, "n", "{bs}", "{bs}",
        "nn", "{ret}", "{ret}", "x", "{ret}", "x"), {}),
    ("typed names of 255 characters and more", Script().keys(
        "x", "a" * 260, " bc", "{bs}" * 4, "{bs}", "{ret}", "Q  ", LONG[:80], LONG[80:],
        "{ret}", "Q{bs}{bs}{ret}", "   {ret}", f"{NAME_255}{{ret}}", "x",
        "x" + "c" * 100 + "{bs}" * 21 + "{ret}", f"x{NAME_255}{{ret}}", "x"),
     {NAME_255: open(STRUC).read()}),
    ("a name of 255 characters typed after blanks", Script().keys(
        f"x  {NAME_255}", "{ret}", "x", f"x   {NAME_255}", "{ret}", "x"),
     {NAME_255: open(STRUC).read()}),
    ("blanks before the name, backspaced", Script().keys("x  {bs}", "b{bs}{bs}").typed(
        "c" * 100, "{bs}" * 21, "{ret}").keys("{ret}", "x", "{ret}", "x"), {}),
    ("q ends the program in the structure dialog",
     Script().keys("Q", "{bs}q{ret}", "q").text, {}),
    ("Q ends the program in the parameter dialog", Script().keys("{ret}", "x", "Q").text, {}),
    ("names beyond ASCII, keys without a character", Script().keys(
        "{up}", "x{ret}", "{left}ñame.zub{ret}", "xcafé.zub{ret}", "{down}", "{right}",
        "x{ret}", "{up}"), {"café.zub": open(STRUC).read()}),
    ("PgDn and arrows at every press any key", Script().keys(
        "xevery.zub{ret}", *["{pgdn}", "{home}", "{up}", "{down}", "{end}"] * 2, "{pgdn}",
        "{up}", "xeveryp.zub{ret}", "{pgdn}", "{pgup}", "{right}"),
     {"every.zub": EVERY_STRUC, "everyp.zub": EVERY_PARAM}),
    ("tags behind values, long tag lines, a stop followed by a tag",
     to_menu("xedge.zub{ret}", "xedgep.zub{ret}").keys("x", "x").menu(
        "h1{ret}").typed("{ret}").menu("h85{ret}").typed("5{ret}"),
     {"edge.zub": open(STRUC).read().replace(">end.---------", EDGE_STRUC),
      "edgep.zub": open(PARAM).read().replace(">end.---------", EDGE_PARAM)}),
    ("CR LF line ends and a byte order mark", to_menu("xcrlf.zub{ret}", "xcrlfp.zub{ret}"),
     {"crlf.zub": b"\xef\xbb\xbf" + open(STRUC, "rb").read().replace(b"\n", b"\r\n"),
      "crlfp.zub": open(PARAM, "rb").read().replace(b"\n", b"\r\n")}),
    ("empty files, devices and folders typed as names", Script().keys(
        "x/dev/null{ret}", "x.{ret}", "xempty.zub{ret}", "x", "x/dev/zero{ret}",
        "xempty.zub{ret}"), {"empty.zub": ""}),
    ("files without an end tag", to_menu("xnoend.zub{ret}", "xnoendp.zub{ret}"), NO_END),
    ("a damaged structure file", Script().keys("xdamaged.zub{ret}", *"abcdefghijkl", "{ret}",
                                               "x"), {"damaged.zub": DAMAGED_STRUC}),
    ("reals beyond the echo's fields", to_menu(param="xextreme.zub{ret}"),
     {"extreme.zub": EXTREME_PARAM}),
]


@pytest.mark.parametrize("script, files", [c[1:] for c in START_UP],
                         ids=[c[0] for c in START_UP])
def test_start_up_dialogs_and_echo(tmp_path, script, files):
    check(tmp_path, str(script), files)


BIG_PARAM = "\n".join([">REF_PERn-----", "1e300 -1e-300", ">CAT----------", "0 -1e200",
                       ">end.---------", ""])

# (case, script, files, exit status: 1 where a save failed)
AT_THE_MENU = [
    ("save dialog: RETURN, a typed name, failures, q and Q", to_menu().menu("v").keys(
        "{ret}").menu("v").keys("x", "nodir/p.zub", "{ret}", "Q").menu("v").keys(
        "x" + LONG, "{ret}").menu("v").keys("x", "nodir/" + "b" * 150 + "{ret}", "q").menu(
        "b", "v").keys("x" + "c" * 200 + "{ret}").menu("v").keys("x.{ret}", "x   " + NAME_255,
                                                           "{ret}"), {}, 1),
    ("parameter editor: typed, backspaced, toggled, refused", to_menu().menu("h").typed(
        "7", "1{bs}", "1{ret}", "12{bs}", "4{ret}").menu(
        "h84{ret}", "h99{ret}", "h{ret}", "h83{ret}").keys("9" * 45, "{ret}").menu(
        "h-1{ret}", "h 5{ret}").typed("0.25{ret}").menu("h85{ret}").typed("{ret}").menu(
        "h").keys(" " * 45, "81{ret}").menu("h84{ret}", "h{tab}{tab}71{ret}").typed(
        "{tab}12{ret}"), {}, 0),
    ("table editors: both questions, refusals, toggles", to_menu().menu("f", "h").typed(
        "2{ret}", "3{ret}", "1.5{ret}").menu("h").typed("{ret}", "{ret}").menu(
        "a", "h4{ret}2{ret}", "c", "h3{ret}3{ret}", "h5{ret}6{ret}").keys("{ret}").menu(
        "p", "h0{ret}14{ret}").keys("x{ret}").menu("h0{ret}15{ret}"), {}, 0),
    ("cell inspector: changes typed, refused, kept", to_menu().menu("e").keys("h").typed(
        "3", "1{ret}", "0.75{ret}").keys("{right}", "h92{ret}").typed("12{bs}", "5{ret}").keys(
        "h91{ret}9{ret}", "h94{ret}-2.5e-1{ret}", "h12{ret}1e39{ret}", "h77{ret}",
        "h93{ret}{ret}", "{down}" * 3 + "{right}" * 6, "h41{ret}", "1{ret}",
        "h32{ret}0.5{ret}", "h", "41{ret}", "{ret}", "h94{ret}", "x{ret}", "{up}", "x").menu(
        "b", "e").keys("{left}", "h2{ret}", "3{ret}", "x"), {}, 0),
    ("warm reset: seeds typed, refused, blank lines passed over", to_menu().menu("r").keys(
        " ").typed("  9", "9999", "{ret}").menu("r").keys(" {ret}", "  123{ret}").menu(
        "b", "r").keys(" ", "9" * 24 + "{ret}").menu("r{ret}", "rq", "r").keys(
        " {bs}" + " " * 260, "12{ret}"), {}, 0),
    ("questions longer than the line", to_menu(param="xbig.zub{ret}").menu(
        "p", "h0{ret}0{ret}").keys("12{bs}", "{ret}").menu("c", "h0{ret}1{ret}").keys(
        "{ret}").menu("m"), {"big.zub": BIG_PARAM}, 0),
]


@pytest.mark.parametrize("script, files, status", [c[1:] for c in AT_THE_MENU],
                         ids=[c[0] for c in AT_THE_MENU])
def test_save_dialog_and_editor_questions(tmp_path, script, files, status):
    check(tmp_path, str(script), files, status)
