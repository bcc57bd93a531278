"""The program's start state against an independent second reading of the data files
(reference_files.py): every array, table and global bit for bit, and the readers'
messages line for line, on the sample files, on generated files of every legal form and
on damaged ones, right after loading and after warm resets."""

import json
import random
import warnings

import numpy as np
import pytest

import reference_files as ref_files
from conftest import PARAM, STRUC

import frognet

ARRAYS = ["Type", "State", "LastTir", "SynNum", "AuxInp", "NtInp1", "NtInp2", "SynEq",
          "SynType", "src", "SynWei", "SyNt1", "SyNt2", "NeiSta"]


def bits(values):
    """Floats as their bit patterns, so -0.0, NaN payloads and signs all count."""
    a = np.asarray(values)
    if a.dtype == np.float32:
        return a.view(np.uint32)
    if a.dtype == np.float64:
        return a.view(np.uint64)
    return a


def differences(sim, ref):
    """Everything in which the program's state differs from the reference's."""
    out = []
    for name in ARRAYS:
        a, b = bits(getattr(sim.net, name)), bits(getattr(ref, name))
        if a.shape != b.shape or not np.array_equal(a, b):
            where = np.argwhere(a != b)[:3].tolist() if a.shape == b.shape else "shape"
            out.append(f"{name} differs at {where}")
    if not np.array_equal(np.asarray(sim.world), ref.World):
        out.append(f"World differs at {np.argwhere(np.asarray(sim.world) != ref.World)[:3].tolist()}")
    if np.asarray(sim.generator).tolist() != ref.gen.vec:
        out.append(f"RndVec: program {np.asarray(sim.generator).tolist()} reference {ref.gen.vec}")
    dump = json.loads(sim.to_json())
    expected = {"Gen": ref.Gen, "SEED": ref.gen.seed, "Pox": ref.Pox, "Poy": ref.Poy,
                "Direc": ref.Direc, "pause": ref.pause, "TimePos": ref.TimePos,
                "SCR": ref.SCR, "DispUp": ref.DispUp, "EegB": ref.EegB, "EegE": ref.EegE,
                "PLEAb": ref.PLEAb, "PLEAe": ref.PLEAe, "PAINb": ref.PAINb,
                "PAINe": ref.PAINe, "GREY": ref.GREY, "NtCol": ref.NtCol,
                "WorldModel": ref.world_model_text(), "Left": ref.Left, "Move": ref.Move,
                "Right": ref.Right}
    for key, want in expected.items():
        if dump[key] != want:
            out.append(f"{key}: program {dump[key]!r} reference {want!r}")
    for name, want in ref.params.items():
        kind = np.float64 if isinstance(np.asarray(want).flat[0].item(), float) else np.int64
        got = bits(np.asarray(sim.params[name], dtype=kind))
        if not np.array_equal(got, bits(np.asarray(want, dtype=kind))):
            out.append(f"params {name}: program {np.asarray(sim.params[name]).tolist()} "
                       f"reference {want}")
    return out


def reader_messages(sim):
    """The readers' own messages, without the file name and the batch runner's count of
    lines passed over."""
    return [m.split(": ", 1)[1] for m in sim.messages
            if "(frognet-batch --check " not in m]


def load(struc, param, seed=None):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", frognet.ReaderWarning)
        return frognet.Simulation.from_texts(struc, param, seed=seed)


def compare(struc, param, seed=None):
    sim = load(struc, param, seed)
    ref = ref_files.start(struc, param, seed)
    found = differences(sim, ref)
    if reader_messages(sim) != ref.messages:
        found.append(f"messages: program {reader_messages(sim)} reference {ref.messages}")
    return found


def read(path):
    with open(path, "rb") as f:
        return f.read()


# -- generated files -----------------------------------------------------------------------


def tag(code):
    return (">" + code).ljust(14, "-")


def blank(r, line_break=True):
    choices = [" ", "  ", "\t", " \t ", "\v", "\f"] + (["\n", " \n  "] if line_break else [])
    return r.choice(choices)


def int_text(r, v):
    return r.choice([str(v), "+" + str(v) if v >= 0 else str(v),
                     ("00" + str(v)) if v >= 0 else "-00" + str(-v)])


def real_text(r, v):
    return r.choice([repr(v), f"{v:.4f}", f"{v:e}", f"{v:E}", f"{v:.17g}",
                     f"+{v}" if v >= 0 else repr(v), (f"{v:.3f}".rstrip("0") or ".0")])


def join_lines(r, lines):
    line_end = r.choice(["\n", "\r\n"])
    text = line_end.join(lines)
    if r.random() < 0.6:
        text += line_end
    return text.encode("latin-1")


def valid_struc(r):
    """A structure file with every section and builder, in legal but varied spelling."""
    lines = [r.choice(["", "a comment line longer than fourteen characters", "x"])]
    for code in ["Eeg0", "Eeg1", "Eeg2", "Eeg3", "PLEA", "PAIN"]:
        if r.random() < 0.8:
            b = r.randint(0, 99)
            e = r.randint(b, 99) if r.random() < 0.9 else r.randint(-1, b)
            lines.append(tag(code) + blank(r, False) + int_text(r, b) + blank(r) + int_text(r, e))
    if r.random() < 0.7:
        lines.append(tag("GREY") + r.choice(["", " a comment", " 1 2 3"]))
        for _ in range(2):
            lines.append(" ".join(int_text(r, r.randint(0, 15)) for _ in range(16)))
    if r.random() < 0.7:
        lines.append(tag("NtCol") + r.choice(["", " a comment"]))
        lines.append(" ".join(str(r.randint(0, 15)) for _ in range(16)))
    if r.random() < 0.9:
        lines.append(tag("World"))
        for _ in range(20):
            width = 20 if r.random() < 0.9 else r.randint(21, 90)
            lines.append(r.choice(["", " ", "\t"])
                         + "".join(r.choice("#0.1+2*34567rstuvw") for _ in range(width)))
    for _ in range(r.randint(0, 6)):
        b = r.randint(0, 99)
        lines.append(tag("Type") + f" {b} {r.randint(b, 99)} {r.randint(2, 7)}")
    for _ in range(r.randint(0, 25)):
        kind = r.choice(["read", "loc_nei", "rnd_nei"])
        t = r.randint(-1, 7) if r.random() < 0.9 else -r.randint(1, 30)
        if kind == "read":
            values = [r.randint(0, 99), r.randint(0, 99), t]
        elif kind == "loc_nei":
            first = r.randint(0, 97)
            last = r.randint(first + 1, min(99, first + r.choice([2, 5, 10, 30, 99])))
            size = last - first
            values = [first, last, t] + [r.choice([0, r.randint(-size, size)]) for _ in range(4)]
        else:
            z_b = r.randint(0, 99)
            n_b = r.randint(0, 99)
            n_e = min(99, n_b + r.randint(0, 60))
            values = [z_b, min(99, z_b + r.randint(-1, 20)), r.randint(0, min(8, n_e - n_b + 1)),
                      t, n_b, n_e]
        lines.append(tag(kind) + blank(r, False) + " ".join(map(str, values)))
    if r.random() < 0.1:
        lines.insert(r.randint(1, len(lines)), tag("stop") + " a pause")
    if r.random() < 0.15:
        r.shuffle(lines)
    lines.append(tag("end.") if r.random() < 0.9 else "")
    return join_lines(r, lines)


PARAM_SECTIONS = [("HL_PRI", int, 8), ("HL_TRA", int, 8), ("HL_SEC", int, 8), ("HL_AUX", int, 1),
                  ("NT_TH", float, 8), ("NT_PO", float, 8), ("FOR", float, 64),
                  ("ACTIVE", int, 64), ("CAT", float, 64), ("ATP", float, 1),
                  ("LAC", float, 1), ("STI", float, 1), ("MOTOR_TH", float, 1),
                  ("REF_PERn", float, 120), ("REF_PERc", float, 120)]


def valid_param(r):
    """A parameter file with values at the ends of their ranges and in every spelling."""
    lines = [""]
    sections = list(PARAM_SECTIONS)
    if r.random() < 0.3:
        r.shuffle(sections)
    for code, kind, count in sections:
        if r.random() < 0.1:
            continue
        lines.append(tag(code) + r.choice(["", "", " a comment 1 2", "   "]))
        text = ""
        for _ in range(count):
            if kind is int:
                text += int_text(r, r.choice([r.randint(-5, 200), -32768, 32767, 0, 1]))
            else:
                text += real_text(r, r.choice([round(r.uniform(-2, 5), r.randint(0, 6)), 0.0,
                                               -0.0, 1e-300, 5e-324, 1.7e308, 123456.789]))
            text += r.choice([" ", "  ", "\t", "\n", " \n"])
        lines.append(text)
    if r.random() < 0.1:
        lines.insert(r.randint(1, len(lines)), tag("stop"))
    if r.random() < 0.9:
        lines.append(tag("end."))
    return join_lines(r, lines)


ODD_NUMBERS = [b" nan ", b" inf ", b" -inf ", b" 1e999 ", b" 99999 ", b" -40000 ", b" 1e-400 ",
               b" 0x1p3 ", b" 0x10 ", b" 1e ", b" 1e+ ", b" - ", b" + ", b" .", b" 12.7 ",
               b" -0 ", b" NaN(abc) ", b" Infinity ", b" 5e5000 "]


def damaged(r, data):
    """A file with some of the damage files meet: cut short, noise, lines lost, odd
    numbers, overlong lines, numbers outside the tables, stray bytes, glued tags."""
    s = bytearray(data)
    for _ in range(r.randint(1, 4)):
        at = r.randrange(len(s) + 1)
        damage = r.randrange(9)
        if damage == 0:
            del s[at:]
        elif damage == 1:
            s[at:at] = bytes(r.randrange(256) for _ in range(r.randint(1, 8)))
        elif damage == 2:
            lines = bytes(s).split(b"\n")
            del lines[r.randrange(len(lines))]
            s = bytearray(b"\n".join(lines))
        elif damage == 3:
            s[at:at] = r.choice(ODD_NUMBERS)
        elif damage == 4:
            s[at:at] = b"x" * r.choice([200, 255, 256, 300, 1000])
        elif damage == 5:
            name = r.choice([b"read", b"loc_nei", b"rnd_nei", b"Type", b"PLEA", b"PAIN", b"Eeg2"])
            values = b" ".join(str(r.choice([-1, 0, 99, 100, 150, -32768, 32767,
                                             r.randint(-200, 200)])).encode() for _ in range(7))
            s[at:at] = b">" + name.ljust(13, b"-") + b" " + values + b"\n"
        elif damage == 6:
            s[at:at] = r.choice([b"\r", b">", b"\r\r\n", b"\x00", b"\xef\xbb\xbf"])
        elif damage == 7 and s:
            i, j = r.randrange(len(s)), r.randrange(len(s))
            s[i], s[j] = s[j], s[i]
        else:
            s[at:at] = b"abc" + r.choice([b">ATP----------", b">Type---------",
                                          b">end.---------"]) + b" 3 4 5"
    return bytes(s)


def generated(count, first, damage=None):
    for case in range(first, first + count):
        r = random.Random(case)
        struc, param = valid_struc(r), valid_param(r)
        if damage == "struc":
            struc = damaged(r, struc)
        elif damage == "param":
            param = damaged(r, param)
        yield case, struc, param, r.choice([None, None, 0, r.randint(0, 32767)])


# -- the comparisons -----------------------------------------------------------------------


def test_the_reference_itself_holds_the_worked_examples():
    g = ref_files.Generator(345)
    assert [g.rnd(13) for _ in range(10)] == [7, 1, 2, 2, 4, 8, 2, 4, 0, 11]
    assert ref_files.half_life(1) == 0.5
    assert ref_files.half_life(2) == 0.7071065902709961
    assert ref_files.half_life(10) == 0.9330339431762695
    assert ref_files.half_life(0) == 0.0
    start = ref_files.start(b">end.---------\n", b"")
    assert start.State[:10].tolist() == [9, 3, 4, 4, 6, 10, 4, 6, 2, 13]


def test_a_difference_of_one_bit_is_found():
    struc, param = read(STRUC), read(PARAM)
    sim = load(struc, param)
    ref = ref_files.start(struc, param)
    assert differences(sim, ref) == []
    ref.SynWei.view(np.uint32)[5, 35] ^= 1
    ref.params["CAT"][1][1] = -ref.params["CAT"][1][1] if ref.params["CAT"][1][1] else -0.0
    ref.NeiSta[3, 4] ^= 1
    found = " ".join(differences(sim, ref))
    assert "SynWei" in found and "CAT" in found and "NeiSta" in found


@pytest.mark.parametrize("seed", [None, 0, 1, 345, 4000, 32767])
def test_sample_files_start_alike(seed):
    assert compare(read(STRUC), read(PARAM), seed) == []


@pytest.mark.parametrize("damage", [None, "struc", "param"])
def test_generated_files_start_alike(damage):
    first = {None: 0, "struc": 1000, "param": 2000}[damage]
    failures = {case: found for case, struc, param, seed in generated(40, first, damage)
                if (found := compare(struc, param, seed))}
    assert failures == {}


S = b">end.---------\n"
P = read(PARAM)
REPEATED_READS = b"".join(b">read--------- 3 %d 2\n" % i for i in range(10, 45))

CRAFTED = {
    # a random line whose synapses are of kind 0 leaves its sources free: the draw ends
    # however few sources the range holds, and may join a pair twice
    "random synapses of kind 0": (b">rnd_nei------ 0 3 10 0 10 12\n>rnd_nei------ 4 6 3 -1 10 12\n"
                                  b">Type--------- 11 11 5\n>rnd_nei------ 7 9 3 -1 10 12\n" + S, P),
    "a read synapse of kind 0 frees the diagonal": (
        b">read--------- 5 5 0\n>rnd_nei------ 5 5 1 2 5 5\n>rnd_nei------ 6 6 1 2 6 6\n" + S, P),
    "a sign glued to the next tag": (b">Eeg0--------- 1 ->Eeg1--------- 4 5\n" + S,
                                     b">HL_PRI-------\n1 ->ATP----------\n5\n>NT_TH--------\n1.5 "
                                     b"+>LAC----------\n6\n>NT_PO--------\n1 -.>STI----------\n7\n"),
    "a number beyond 16 bits glued to the next tag": (
        b">Eeg0--------- 1 99999>Eeg1--------- 4 5\n" + S, b">HL_PRI-------\n1 99999>ATP----------\n5\n"),
    "unreadable reals": (S, b">NT_TH--------\n1e\n2 3\n>NT_PO--------\n1e+ 2\n>CAT----------\n0x 2"
                            b"\n>FOR----------\n0xg 2\n>REF_PERn-----\n1 .>ATP----------\n 4\n"),
    # an exponent without digits uses up its "e" and sign, so a tag glued behind counts
    "exponents without digits before a tag": (
        S, b">NT_TH--------\n1 2 1e>ATP----------\n 4\n>NT_PO--------\n1.5e+>LAC----------\n"
           b" 2\n>CAT----------\n3 -2.E->STI----------\n 6\n>FOR----------\n 5 .5e>end.---------\n"),
    # reals glued to a letter are no reals: not read, nothing used up
    "reals glued to letters": (
        S, b">NT_TH--------\n0x10 2\n>NT_PO--------\n1.5abc 2\n>CAT----------\n1 2 1d0\n"
           b">FOR----------\n-inf\n>ATP----------\nnan>LAC----------\n 3\n"),
    # ranges past the last cell are clipped to the cells that exist
    "ranges clipped to the cells": (
        b">PLEA--------- 90 100\n>PAIN--------- -3 4\n>Type--------- 95 140 4\n"
        b">Type--------- -20 -1 5\n>PAIN--------- 120 130\n>rnd_nei------ 0 9 2 -1 90 99\n" + S, P),
    "reals at and beyond the ends of a double": (
        S, b">NT_TH--------\n1e-400 2 4.9e-324 3e-320 1e-310 1.7976931348623157e308 1e309 3\n"
           b">NT_PO--------\n" + b"1" * 400 + b"e-390 1e-99999999999999999999 0x1p-1074 0x1.8p1 -0.0\n"),
    "infinities and NaNs": (S, b">NT_TH--------\ninf -inf nan -nan INFINITY NaN(12) infinit 5\n"
                               b">NT_PO--------\nnan(012) nan(0x1f) nan(zz) -nan(5) nan() "
                               b"nan(99999999999999999999999) nan(0x7ffffffffffff) 1\n"),
    "integers at their ends and in every spelling": (
        S, b">HL_PRI-------\n007 -007 +0 -0 0000000000000000000000000005 32767 -32768 8\n"
           b">HL_TRA-------\n-32768 32767 32768 4\n>HL_SEC-------\n10.5 3 4\n>HL_AUX-------\n -3\n"),
    "text behind a tag: the parameter file drops 255 characters of it": (
        S, b">ATP----------" + b"x" * 300 + b" 7 8\n>LAC----------" + b"y" * 255 + b"\n 3\n"
           b">STI----------" + b"z" * 254 + b"\n 7\n"),
    "line ends: CR LF, CR CR LF, CR alone": (
        b">Eeg0--------- 1 2\r>Eeg1--------- 4 5\r\n>Eeg2---------\r\r\n 6 7\r\n" + S,
        b">ATP----------\r 5\r>LAC----------\r\r\n 6\r\n>STI----------\r\n 7"),
    "byte order mark, NUL, form feed, vertical tab": (
        b"\xef\xbb\xbf>Eeg0--------- 1\x002\n>Eeg1---------\f4\v5\n" + S,
        b"\xef\xbb\xbf>ATP----------\n 5\x00 >LAC----------\n 7\n>NT_TH--------\n1\f2\v3 4\n"),
    "tags at every place of the 14-character pieces": (
        b"1234567890123>Eeg0--------- 1 2\n12345678901234>Eeg1--------- 3 4\n"
        b"\t>Eeg2--------- 5 6\n>stop--------->Eeg3--------- 7 8\n" + S,
        b"1234567890123>ATP----------\n 5\n12345678901234>LAC----------\n 4\n"
        b">stop--------- 5\n>STI---------- 9\n 6\n>end.---------\n>MOTOR_TH-----\n 3\n"),
    "files without end tag, empty, a tag at the very end": (
        b">Eeg0--------- 1 2\n>World--------\n" + b"w" * 20 + b"\n", b">ATP----------"),
    "map rows long, short, missing, with strange bytes": (
        b">World--------\n" + (b"+" * 79 + b"\n") * 5 + (b"." * 100 + b"\n") * 5
        + (b"\xe9r\x01s" * 5 + b"\n") * 5 + b"..\x00" + b"." * 30 + b"\n...\n" + S
        + b">World--------\n" + b"w" * 20 + b"\n", P),
    "maps and random lines in turn": (
        b">rnd_nei------ 60 70 3 2 0 50\n>World--------\n" + b"rstuvwrstuvwrstuvwrs\n" * 20
        + b">rnd_nei------ 60 70 3 2 0 50\n>World--------\n" + b"w" * 20 * 20
        + b"\n>rnd_nei------ 71 72 3 2 0 50\n" + S, P),
    "pairs and colours partly unreadable or out of range": (
        b">Eeg0--------- 5\n>Eeg1---------\n\n 3 x\n>Eeg2--------- 7 -200\n>Eeg3--------- 40000 3\n"
        b">PLEA--------- 3\n>PAIN--------- -1 100\n>PAIN--------- -327\x0068\n>PAIN--------- 120 x\n>PLEA--------- 50 40\n>PAIN--------- -5 -10\n"
        b">GREY--------- 1 2 3\n 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 x\n"
        b">NtCol--------1 2\n -5 300 32767 -32768 99999 1\n" + S, P),
    "cell types and read synapses at and past their limits": (
        b">Type--------- 0 99 7\n>Type--------- 5 5 2\n>Type--------- -5 -6 3\n>Type--------- 0 0 99999"
        b"\n>Type--------- 0 120 9\n>Type--------- 150 10 4\n>read--------- 5 6 -1\n>read--------- 6 5 -5"
        b"\n>read--------- -4 4 1\n>read--------- 1 200 9\n>read--------- 3 3 +5\n>read--------- 3 3 -0"
        b"\n>read--------- 1 2 9\n>Type---------\n\n\n 1 5 4 >read--------- 1 2 3\n>Type--------- 1 x"
        b">Eeg1--------- 4 5\n" + REPEATED_READS + S, P),
    "neighbourhoods at their limits": (
        b"".join(b">read--------- 3 %d 2\n" % i for i in range(10, 44)) + b">loc_nei------ 0 9 3 1 -1 2 0\n>loc_nei------ 0 1 3 1 -1 0 0\n"
        b">loc_nei------ 10 19 -1 9 -9 5 -5\n>loc_nei------ 20 22 0 1 -1 2 -2\n"
        b">loc_nei------ 5 5 9 1 0 0 0\n>loc_nei------ 0 9 9 10 0 0 0\n>loc_nei------ 0 9 3 10 0 0 0"
        b"\n>loc_nei------ 90 100 3 1 0 0 0\n>loc_nei------ -1 5 3 1 0 0 0\n" + S, P),
    "random lines at their limits": (
        b">Type--------- 0 99 3\n>rnd_nei------ 0 9 9 -1 0 9\n>rnd_nei------ 10 10 36 3 0 99\n"
        b">rnd_nei------ 11 11 37 3 0 99\n>rnd_nei------ 12 12 5 3 20 10\n>rnd_nei------ 5 3 1 3 1 200"
        b"\n>rnd_nei------ 1 200 0 3 1 2\n>rnd_nei------ 1 1 -1 9 1 200\n>rnd_nei------ 1 1 1 9 1 200"
        b"\n>rnd_nei------ 13 14 0 3 20 10\n>rnd_nei------ 0 9 1 2 0 9\n" + S, P),
}


@pytest.mark.parametrize("name", CRAFTED)
def test_crafted_files_start_alike(name):
    struc, param = CRAFTED[name]
    for seed in (None, 7):
        assert compare(struc, param, seed) == []


@pytest.mark.parametrize("how", ["return", "typed seed", "sim.reset()", "sim.reset(seed)"])
def test_warm_resets_start_alike(how):
    files = [(read(STRUC), read(PARAM), 77)] + [(s, p, seed) for _, s, p, seed in generated(8, 3000)]
    for number, (struc, param, seed) in enumerate(files):
        sim = load(struc, param, seed)
        ref = ref_files.start(struc, param, seed)
        sim.run(number * 40)              # squares used up, the frog moved, weights grown
        pause = json.loads(sim.to_json())["pause"]
        new_seed = (number * 4099) % 32768
        if how == "return":
            sim.keys("r{ret}")
        elif how == "typed seed":
            sim.keys(f"r {new_seed}{{ret}}")
        elif how == "sim.reset()":
            sim.reset()
        else:
            sim.reset(new_seed)
        if how in ("return", "sim.reset()"):
            ref.warm_reset(ref_files.DEFAULT_SEED)
            ref.pause = 99                # the default path restarts the motor step's wait
        else:
            ref.warm_reset(new_seed)
            ref.pause = pause
        assert differences(sim, ref) == [], (how, number)
