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


def play(folder, script, files=None):
    """Runs the script in `folder` (which gets the sample files and `files`), and returns
    the program's and the reference's screens for every {shot}."""
    shutil.copy(STRUC, folder / "struc01.zub")
    shutil.copy(PARAM, folder / "param01.zub")
    for name, text in (files or {}).items():
        (folder / name).write_bytes(text if isinstance(text, bytes) else text.encode())
    r = batch("--keys", script, cwd=folder)
    assert r.returncode == 0, r.stderr
    states = [State((folder / f).read_text())
              for f in re.findall(r"\{state ([^}]*)\}", script)]
    want = Session(str(folder), script, states).run()
    shots = re.findall(r"\{shot ([^}]*)\}", script)
    assert sorted(want) == sorted(shots), "the reference ended before a shot"
    return [(name, colours(folder / name), want[name]) for name in shots]


def check(folder, script, files=None):
    for name, got, want in play(folder, script, files):
        assert np.array_equal(got, want), f"{name}: {where(got, want)}"


def shots(keys_between):
    """A script with a {shot} before each of the keys given as a list."""
    return "".join(f"{{shot {i}.png}}{k}" for i, k in enumerate(keys_between)) + \
        f"{{shot {len(keys_between)}.png}}"


MENU = "{state menu.json}{shot menu.png}"

START_UP = [
    ("sample files with RETURN", "{shot s.png}{ret}{shot e.png}x{shot p.png}{ret}{shot f.png}x" + MENU),
]


@pytest.mark.parametrize("script", [s for _, s in START_UP], ids=[n for n, _ in START_UP])
def test_start_up_dialogs_and_echo(tmp_path, script):
    check(tmp_path, script)


SAMPLE_MAP = open(STRUC).read().split(">World--------\n")[1].split("\n\n")[0].split("\n")

# every section of the structure file, repeated ones, values far wider than their
# fields, a colour table with a comment, a stop with text behind it, builder refusals
# that wait for a key, and a wrong cell type
EVERY_STRUC = "\n".join([
    "a comment line that is longer than fourteen characters",
    ">Eeg0--------- 0 23", ">Eeg1---------", "24", " 35", ">Eeg2--------- 36 53",
    ">Eeg3--------- 54 99", ">Eeg0--------- -12345 12345",
    ">PLEA--------- 54 59", ">PAIN--------- 60 65",
    ">GREY--------- the ramps, 16 values a row",
    " 0 1 9 3 11 2 10 6 14 4 12 5 13 8 7 15", " 0 0 0 0 8 8 8 8 7 7 7 7 15 15 15 15",
    ">NtCol--------", "15 12 10 9 14 11 13 3", "15 7 15 7 15 7 15 7",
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


def wide(values, width):
    return "\n".join(" ".join(values[i:i + width]) for i in range(0, len(values), width))


# every section of the parameter file, given twice where it matters, values that widen
# their echo past the line (a REF_PERn row of exactly 80 columns among them), a stop
# and a value that cannot be read
EVERY_PARAM = "\n".join([
    "", ">HL_PRI-------", "10 5 3 3 3 3 5 3", ">HL_TRA------- values on the tag line 1 2",
    " 5 5 5 5 5 5 5 5", ">HL_SEC-------", "20 20 20 20 20 20 300 -32768",
    ">HL_AUX-------", "3", ">NT_TH--------", "1 1 2 2 1.5 1.4 1.6 1.75",
    ">NT_PO--------", "1 -1 0.95 0.35 0.05 0.05 0.6 -327.67",
    ">FOR----------", wide(["1.0"] * 16 + ["0.2", "10", "2.75", "-123.456", "0.4", "1", "1", "0.7"]
                          + ["1"] * 40, 8), "",
    ">ACTIVE-------", wide(["0"] * 34 + ["1", "-32768", "12345"] + ["0"] * 27, 8), "",
    ">CAT----------", wide(["0.02"] * 64, 8), "",
    ">ATP----------", "0.1", ">LAC----------", "0.05", ">STI----------", "0.5",
    ">MOTOR_TH-----", "0.915",
    ">stop---------",
    ">REF_PERn-----", wide(["100", "100", "100", "100", "100"] + ["10"] * 10 + ["1"] * 105, 15),
    ">REF_PERc-----", wide(["0", "0", "0.3", "0.35"] + ["1"] * 116, 15),
    ">HL_AUX-------", "ten", ">LAC----------", "-0.05",
    ">end.---------", ""])
