"""The sweep file: what it expands to, and every fault refused with its line and key."""

import hashlib
import json
import os
import textwrap
import threading

import pytest

from frognet import sweep_file
from frognet.sweep_file import START_UP, SweepFileError

DATA = os.path.join(os.path.dirname(__file__), "..", "..", "data")
HEAD = f'struc = "{DATA}/struc01.zub"\nparam = "{DATA}/param01.zub"\ngenerations = 100\n'


def load(body, head=HEAD):
    return sweep_file.load(text=head + textwrap.dedent(body), base=DATA)


def test_grid_crosses_swept_values_seeds_and_repetitions():
    s = load("""\
        seeds = ["start-up", { from = 7, to = 9 }]
        repetitions = 2
        [parameters]
        ATP = [0.1, 0.2]
        "NT_TH[4]" = { from = 1.4, to = 1.6, step = 0.1 }
        "CAT[2][5]" = 0.5
        """)
    assert len(s.runs) == 2 * 3 * 1 * 4 * 2
    assert [r.number for r in s.runs] == list(range(len(s.runs)))
    assert s.swept_columns == ["ATP", "NT_TH[4]", "CAT[2][5]"]
    assert s.values["NT_TH[4]"] == [1.4, 1.5, 1.6]  # no 1.5000000000000002
    first = s.runs[0]
    assert (first.seed, first.repetition, first.values) == \
        (START_UP, 1, (("ATP", 0.1), ("NT_TH[4]", 1.4), ("CAT[2][5]", 0.5)))
    assert [r.seed for r in s.runs[:8]] == [START_UP, START_UP, 7, 7, 8, 8, 9, 9]
    assert [(st.name, st.index) for st, _ in first.settings(s)] == \
        [("ATP", ()), ("NT_TH", (4,)), ("CAT", (2, 5))]
    assert len({(r.values, r.seed, r.repetition) for r in s.runs}) == len(s.runs)


def test_zip_goes_side_by_side_and_files_can_be_swept(tmp_path):
    other = tmp_path / "param02.zub"
    other.write_bytes(open(f"{DATA}/param01.zub", "rb").read() + b"\n")
    s = sweep_file.load(text=textwrap.dedent(f"""\
        struc = "{DATA}/struc01.zub"
        param = ["{DATA}/param01.zub", "{other}"]
        generations = 10
        combine = "zip"
        seeds = [3]
        [parameters]
        "HL_PRI[0]" = {{ from = 8, to = 12, count = 2 }}
        """), base=str(tmp_path))
    assert s.swept_columns == ["param", "HL_PRI[0]"]
    assert [(r.param, r.values[1][1]) for r in s.runs] == \
        [(os.path.normpath(f"{DATA}/param01.zub"), 8), (str(other), 12)]
    assert isinstance(s.runs[1].values[1][1], int)
    assert len(set(s.file_hashes.values())) == 3


def test_ranges():
    cases = [
        ("{ from = 0, to = 1, count = 5 }", [0.0, 0.25, 0.5, 0.75, 1.0]),
        ("{ from = 1.0, to = 0.0, step = -0.5 }", [1.0, 0.5, 0.0]),
        ("{ from = 0.1, to = 0.35, step = 0.1 }", [0.1, 0.2, 0.3]),
        ("{ from = 2, to = 2, count = 1 }", [2]),
        ("[1, 2.5]", [1, 2.5]),
    ]
    for text, values in cases:
        assert load(f"[parameters]\nATP = {text}\n").values["ATP"] == values, text


def test_identity_follows_runs_and_file_contents_not_outputs(tmp_path):
    base = load("[parameters]\nATP = [0.1, 0.2]\n").identity()
    assert load("[parameters]\nATP = [0.1, 0.2]\n[outputs]\nstate = true\n").identity() == base
    assert load("[parameters]\nATP = [0.1, 0.3]\n").identity() != base
    assert load("seeds = [1]\n[parameters]\nATP = [0.1, 0.2]\n").identity() != base
    # the identity is the hash of the sweep's description as JSON text, whichever way it is
    # worked out: tables made before go on being taken
    other = tmp_path / "param02.zub"
    other.write_bytes(open(f"{DATA}/param01.zub", "rb").read() + b"\n")
    for body in (f'param = ["{DATA}/param01.zub", "{other}"]\ngenerations = 100\n'
                 'seeds = ["start-up", { from = 1, to = 3 }]\nrepetitions = 2\n'
                 'checkpoint_every = 30\n[parameters]\nATP = [0.1, 0.2]\nHL_AUX = [3, 4, 5]\n'
                 '"NT_TH[4]" = { from = 1.4, to = 1.6, step = 0.05 }\n',
                 f'param = ["{DATA}/param01.zub", "{other}"]\ngenerations = 100\n'
                 'combine = "zip"\nseeds = [5, 6]\n[parameters]\nATP = [0.1, 0.2]\n',
                 f'param = "{DATA}/param01.zub"\ngenerations = 100\n'):
        s = sweep_file.load(text=f'struc = "{DATA}/struc01.zub"\n' + body)
        desc = {"generations": s.generations, "checkpoints": s.checkpoints,
                "runs": [[r.number, s.names[r.struc], s.file_hashes[r.struc],
                          s.names[r.param], s.file_hashes[r.param], r.seed, r.repetition,
                          [[c, v] for c, v in r.values]] for r in s.runs]}
        text = json.dumps(desc, sort_keys=True, separators=(",", ":"))
        assert s.identity() == hashlib.sha256(text.encode()).hexdigest()[:16], body
    changed = tmp_path / "param01.zub"
    changed.write_bytes(open(f"{DATA}/param01.zub", "rb").read().replace(b"0.1000", b"0.1001"))
    head = HEAD.replace(f"{DATA}/param01.zub", str(changed))
    assert load("[parameters]\nATP = [0.1, 0.2]\n", head=head).identity() != base


HUGE = "1" + "0" * 400
BAD = [
    # (body after the three head lines, line, key, words in the message)
    ("colour = 3\n", 4, "colour", "unknown key"),
    ("[parameters]\nATP = [0.1]\nBOGUS = [1]\n", 6, "BOGUS", "unknown parameter"),
    ("[parameters]\n\"NT_TH[8]\" = [1.0]\n", 5, "NT_TH[8]", "outside NT_TH (0 to 7)"),
    ("[parameters]\n\"CAT[2]\" = [1.0]\n", 5, "CAT[2]", "give 2 indices"),
    ("[parameters]\n\"ATP[0]\" = [1.0]\n", 5, "ATP[0]", "single value"),
    ("[parameters]\n\"HL_P[0]\" = [1.0]\n", 5, "HL_P[0]", "sweep HL_PRI"),
    ("[parameters]\n\"HL_PRI[0]\" = [1.5]\n", 5, "HL_PRI[0]", "whole numbers"),
    ("[parameters]\nHL_AUX = [40000]\n", 5, "HL_AUX", "-32768 to 32767"),
    ("[parameters]\nATP = []\n", 5, "ATP", "empty list"),
    ("[parameters]\nATP = { from = 1, to = 0, step = 0.5 }\n", 5, "ATP", "empty range"),
    ("[parameters]\nATP = { from = 0, to = 1, step = 0 }\n", 5, "ATP", "other than 0"),
    ("[parameters]\nATP = { from = 0, to = 1 }\n", 5, "ATP", "either \"step\" or \"count\""),
    ("[parameters]\nATP = { from = 0, to = 1, count = 0 }\n", 5, "ATP", "at least 1"),
    ("[parameters]\nATP = { from = 0, upto = 1, step = 1 }\n", 5, "ATP", "unknown key \"upto\""),
    ("[parameters]\nATP = [\n  0.1,\n  \"x\",\n]\n", 5, "ATP", "finite number"),
    ("[parameters]\nATP = nan\n", 5, "ATP", "finite number"),
    ("seeds = []\n", 4, "seeds", "empty list"),
    ("seeds = [1, 40000]\n", 4, "seeds", "outside 0 to 32767"),
    ("seeds = { from = 5, to = 1 }\n", 4, "seeds", "empty range"),
    ("seeds = [1, 1]\n", 4, "seeds", "given twice"),
    ("seeds = [\"startup\"]\n", 4, "seeds", "\"start-up\""),
    ("repetitions = 0\n", 4, "repetitions", "from 1"),
    ("checkpoint_every = 500\n", 4, "checkpoint_every", "from 1 to 100"),
    ("combine = \"cross\"\n", 4, "combine", "\"grid\""),
    ("combine = \"zip\"\n[parameters]\nATP = [1, 2]\nLAC = [1, 2, 3]\n", 7, "LAC",
     "has 3 values but ATP has 2"),
    ("combine = \"zip\"\nrepetitions = 10000000\nseeds = { from = 0, to = 32767 }\n"
     "[parameters]\nATP = [1, 2]\nLAC = [1, 2]\n", 7, "parameters",
     "655360000000 runs are more than 10000000"),
    ("combine = \"zip\"\nrepetitions = 5000001\nseeds = [1, 2]\n", 6, "seeds",
     "10000002 runs are more than 10000000"),
    ("[outputs]\nstate = true\nmovie = true\n", 6, "outputs.movie", "unknown output"),
    ("[outputs]\nstate = 1\n", 5, "outputs.state", "true or false"),
    ("[outputs]\nweights = true\nweights_every = 0\n", 6, "outputs.weights_every",
     "a whole number from 1 to 4611686018427387904, not 0"),
    ("[outputs]\nweights = true\nweights_every = 2.5\n", 6, "outputs.weights_every",
     "a whole number from 1"),
    ("[outputs]\nweights = true\nweights_of = \"used\"\n", 6, "outputs.weights_of",
     "\"growing\" (the synapses that can grow) or \"all\" (every used one), not 'used'"),
    ("[outputs]\neeg = true\nweights_every = 10\n", 6, "outputs.weights_every",
     "weights_every goes with weights = true"),
    ("[outputs]\nweights = false\nweights_of = \"all\"\n", 6, "outputs.weights_of",
     "weights_of goes with weights = true"),
    # whole numbers of hundreds of digits (TOML takes any length) for a real, a range end,
    # a step or a seed: no float holds them
    (f"[parameters]\nATP = [0.1, {HUGE}]\n", 5, "ATP",
     "a value must be a finite number, not a whole number of 401 digits"),
    (f"[parameters]\nHL_AUX = -{HUGE}\n", 5, "HL_AUX", "not a whole number of 401 digits"),
    (f"[parameters]\nATP = {{ from = 0, to = {HUGE}, step = 1 }}\n", 5, "ATP",
     "\"to\" of a range is too large: a whole number of 401 digits"),
    (f"[parameters]\nATP = {{ from = 0, to = 1, step = {HUGE} }}\n", 5, "ATP",
     "\"step\" of a range is too large"),
    (f"[parameters]\nATP = {{ from = -{HUGE}, to = 1, count = 3 }}\n", 5, "ATP",
     "\"from\" of a range is too large"),
    (f"seeds = {{ from = 0, to = {HUGE} }}\n", 4, "seeds", "\"to\" of a range is too large"),
    (f"[parameters]\nATP = [1{'0' * 5000}]\n", 5, None,
     "not valid TOML: a whole number of more than 4300 digits"),
    ("[parameters]\nATP = [0.1\n", 5, None, "not valid TOML"),
    ("[parameters]\nATP = 0.1\nATP = 0.2\n", 6, None, "not valid TOML"),
]


def test_a_sweep_of_ten_million_runs_makes_each_run_when_asked():
    # 305 values and 32768 seeds: 9,994,240 runs, within the limit (before: a list of them
    # all, 33 s and 7 GB to read the sweep file)
    s = load("seeds = { from = 0, to = 32767 }\n[parameters]\n"
             "ATP = { from = 0.0, to = 0.304, count = 305 }\n")
    assert len(s.runs) == 9_994_240
    last = s.runs[-1]
    assert (last.number, last.seed, last.repetition, last.values) == \
        (9_994_239, 32767, 1, (("ATP", 0.304),))
    middle = s.runs[32768 * 152 + 77]
    assert (middle.seed, middle.values) == (77, (("ATP", 0.152),))
    with pytest.raises(IndexError):
        s.runs[9_994_240]


def test_faults_are_refused_with_line_and_key():
    for body, line, key, words in BAD:
        with pytest.raises(SweepFileError) as e:
            load(body)
        assert (e.value.line, e.value.key) == (line, key), body
        assert words in str(e.value), (body, str(e.value))
        assert str(e.value).startswith(f"<sweep>:{line}: "), str(e.value)


def test_missing_and_bad_files_are_refused(tmp_path):
    cases = [
        ('struc = "nowhere.zub"\nparam = "param01.zub"\ngenerations = 1\n', 1, "struc",
         "no such file \"nowhere.zub\""),
        ('struc = "struc01.zub"\nparam = ["param01.zub", "gone.zub"]\ngenerations = 1\n', 2,
         "param", "no such file \"gone.zub\""),
        ('struc = "struc01.zub"\ngenerations = 1\n', 0, "param", "missing"),
        ('struc = "struc01.zub"\nparam = "param01.zub"\n', 0, "generations", "missing"),
        ('struc = 5\nparam = "param01.zub"\ngenerations = 1\n', 1, "struc", "by its path"),
        # what is there but is no file to read, or cannot be read
        (f'struc = "{tmp_path}"\nparam = "param01.zub"\ngenerations = 1\n', 1, "struc",
         "is not a regular file"),
        ('struc = "struc01.zub"\nparam = "/dev/zero"\ngenerations = 1\n', 2, "param",
         "is not a regular file"),
        ('struc = "/proc/self/mem"\nparam = "param01.zub"\ngenerations = 1\n', 1, "struc",
         "cannot read \"/proc/self/mem\": Input/output error"),
        # larger than frognet-batch reads (64 MiB): refused unread (before: read whole,
        # and its runs done)
        (f'struc = "struc01.zub"\nparam = "{tmp_path}/huge.zub"\ngenerations = 1\n', 2,
         "param", f"cannot read \"{tmp_path}/huge.zub\": File too large"),
    ]
    with open(tmp_path / "huge.zub", "wb") as f:
        f.truncate((64 << 20) + 1)
    for text, line, key, words in cases:
        with pytest.raises(SweepFileError) as e:
            sweep_file.load(text=text, base=DATA)
        assert (e.value.line, e.value.key) == (line, key), text
        assert words in str(e.value), str(e.value)
    with pytest.raises(SweepFileError, match="cannot read the sweep file"):
        sweep_file.load(str(tmp_path / "absent.toml"))
    # a sweep file that is no regular file is refused at once: a FIFO without a writer
    # would wait for ever, /dev/zero fill the memory
    os.mkfifo(tmp_path / "pipe")
    for odd, why in ((tmp_path / "pipe", "a FIFO"), ("/dev/zero", "a character device")):
        refused = []
        t = threading.Thread(target=lambda: refused.append(
            pytest.raises(SweepFileError, sweep_file.load, str(odd))))
        t.start()
        t.join(20)
        if t.is_alive():  # let it go: a writer that comes and goes ends the wait
            os.close(os.open(tmp_path / "pipe", os.O_WRONLY | os.O_NONBLOCK))
            t.join()
        assert refused, f"{odd}: waited"
        assert f"cannot read the sweep file: {why}, not a regular file" in str(refused[0].value)
    bad = tmp_path / "bad.toml"
    bad.write_bytes(b"\xff\xfe")
    with pytest.raises(SweepFileError, match="not UTF-8"):
        sweep_file.load(str(bad))


def test_relative_paths_start_at_the_sweep_file(tmp_path, monkeypatch):
    (tmp_path / "in").mkdir()
    for name in ("struc01.zub", "param01.zub"):
        (tmp_path / "in" / name).write_bytes(open(f"{DATA}/{name}", "rb").read())
    f = tmp_path / "s.toml"
    f.write_text('struc = "in/struc01.zub"\nparam = "in/param01.zub"\ngenerations = 5\n')
    monkeypatch.chdir("/")
    s = sweep_file.load(str(f))
    assert s.runs[0].struc == str(tmp_path / "in" / "struc01.zub")
    assert len(s.runs) == 1 and s.runs[0].seed == START_UP


def test_the_parameter_table_is_the_modules():
    import numpy as np
    from frognet import Simulation
    sim = Simulation(struc=f"{DATA}/struc01.zub", param=f"{DATA}/param01.zub")
    names = [n for n in sim.params if n not in sweep_file.DERIVED]
    assert names == list(sweep_file.PARAMETERS)
    for name, (shape, whole) in sweep_file.PARAMETERS.items():
        value = np.asarray(sim.params[name])
        assert value.shape == shape, name
        assert np.issubdtype(value.dtype, np.integer) == whole, name


def test_checkpoints_are_limited_to_what_a_row_can_hold():
    # 12 figures a checkpoint in every row: a checkpoint in each of 10^8 generations made
    # columns until the memory ran out
    head = f'struc = "{DATA}/struc01.zub"\nparam = "{DATA}/param01.zub"\n'
    cases = [
        (10001, 1, 10000),
        (10**18, 10**14, 9999),
        (10002, 1, None),
        (10**8, 1, None),
        (2**62, 7, None),
    ]
    for generations, every, checkpoints in cases:
        text = head + f"generations = {generations}\ncheckpoint_every = {every}\n"
        if checkpoints is not None:
            assert len(sweep_file.load(text=text).checkpoints) == checkpoints
            continue
        with pytest.raises(SweepFileError) as e:
            sweep_file.load(text=text)
        assert (e.value.line, e.value.key) == (4, "checkpoint_every"), str(e.value)
        assert "more than 10000 checkpoints" in str(e.value), str(e.value)
