"""The program against reference_edits.py, an independent reading of what keys change: the
same key script is played by the program (``Simulation.keys``, ``frognet-batch --keys``)
and by the reference from the state before, and the program's dump afterwards must agree
field by field (floats by their bits); a saved parameter file must be byte for byte what
the reference writes.

Every script is followed by a display key the reference expects to land at the key menu,
so a dialog that asks one question more or less than the reference leaves its trace in
the dump.

FROGNET_REFERENCE_EDITS_RANDOM=N plays N random sessions instead of 40.
"""

import json
import os
import random

import pytest

import frognet
import reference_edits as ref
import reference_model as rm
from conftest import PARAM, STRUC, batch

D4 = "{down}" * 4   # from cell 0 to cell 40, whose kind 2 has SynEq 1/3 and kind 3 1/4


def sentinel(before, after):
    """A display key whose letter the state has neither before nor after the script."""
    return next(k for k, v in ref.DISPLAY_KEYS.items() if v not in (before, after))


def agree(sim, script):
    """Plays the script and a sentinel in both; returns the reference's session."""
    text = sim.to_json()
    trial = ref.State(rm.parse_dump(text))
    before = trial.DispUp
    if not ref.play(trial, script).ended:
        script += sentinel(before, trial.DispUp)
    mine = ref.State(rm.parse_dump(text))
    session = ref.play(mine, script)
    if session.failed_saves:
        # the session goes on after a save that cannot be made; the module then says so
        with pytest.raises(OSError, match="cannot write"):
            sim.keys(script)
    else:
        sim.keys(script)
    program = ref.State(rm.parse_dump(sim.to_json()))
    diff = ref.differences(mine, program)
    assert not diff, f"{script!r}: {len(diff)} fields differ (reference, program): {diff[:8]}"
    return session


@pytest.fixture(scope="module")
def sample_text():
    return frognet.Simulation(struc=STRUC, param=PARAM).to_json()


@pytest.fixture(scope="module")
def crafted_text():
    """The sample 37 generations on, with levels in cell 40 at the edges of a float and
    ones that a product rounded to float would not give back after the division by SynEq,
    states and wavelengths beyond 16 bits, a half-life of -1 and derived factors that
    the half-lives do not give (an editor must make them again, also on an empty answer)."""
    sim = frognet.Simulation(struc=STRUC, param=PARAM)
    sim.run(37)
    d = json.loads(sim.to_json())
    cell = d["cells"][40]
    cell["NtInp1"] = [0.1, 0.7, 0.7535131, 0.3, 1e-40, 3e38, 0.2, -0.0]
    cell["NtInp2"] = [0.1, 0.7, 0.20345524, 0.3, 1e-40, 3e38, 0.2, 0.0]
    cell["AuxInp"] = 0.1
    d["cells"][0].update(State=40000, LastTir=70000)
    d["cells"][99].update(State=2**31 - 1, LastTir=32768)
    p = d["params"]
    p["HL_PRI"][2] = -1
    p["HL_P"][0] = p["HL_T"][1] = p["HL_S"][2] = p["HL_A"] = 0.25
    return json.dumps(d)


def sample(text):
    return frognet.Simulation.from_json(text)


# --- the key menu and the run loop ------------------------------------------------------

MENU = [
    ("display keys", "afcpbm"),
    ("upper-case letters do nothing", "MAFCPHERVNW"),
    ("keys without a meaning", "xz5 {ret}{bs}{tab}{up}{f5}q"),
    ("h under the NT bars does nothing", "bh5{ret}"),
    ("full NT bars take one key", "Bb"),
    ("full NT bars take an extended key whole", "B{up}f"),
    ("neighbour plot waits for nothing", "nc"),
    ("weight plot: arrows browse, a character ends it", "w{up}{left}{right}{down}{f1}xp"),
    ("weight plot ended by RETURN", "w{right}{ret}a"),
    ("Esc ends the program, later keys are not read", "c{esc}bh84{ret}"),
    ("0 runs one generation", "0"),
    ("1 runs ten", "1{wait}"),
    ("2 runs 250", "2{wait}"),
    ("3 runs until a key: the key is taken", "3{wait 6}b"),
    ("a key waiting at the start lets one generation run", "2b"),
    ("the poll after the last generation takes the next key", "01c"),
    ("an extended key ends a run whole", "3{wait 2}{right}a"),
    ("runs add up; Esc during a run only ends the run", "1{wait}0{wait}3{wait 3}{esc}"),
]


@pytest.mark.parametrize("script", [s for _, s in MENU], ids=[i for i, _ in MENU])
def test_key_menu_and_runs(sample_text, script):
    agree(sample(sample_text), script)


# --- the warm reset ---------------------------------------------------------------------

WARM_RESETS = [
    ("RETURN: seed 345, the motor pause restarts", "r{ret}"),
    ("typed seed, the pause stays", "r 4711{ret}"),
    ("seed 0", "r 0{ret}"),
    ("seed 32767", "r 32767{ret}"),
    ("seed 32768 refused", "r 32768{ret}"),
    ("seed -1 refused", "r -1{ret}"),
    ("seed -0 is 0", "r -0{ret}"),
    ("seed beyond 32 bits refused", "r 4294967303{ret}"),
    ("seed with a sign and leading zeros", "r +00012{ret}"),
    ("seed 7.9 is 7", "r 7.9{ret}"),
    ("seed and more on the line", "r 12 34{ret}"),
    ("no number is seed 0", "r abc{ret}"),
    ("blank lines before the seed are passed over", "r {ret}  {ret}{tab}5{ret}"),
    ("backspace edits the seed, and over the prompt does nothing", "r {bs}{bs}59{bs}6{ret}"),
    ("Esc in the seed line is no text", "r {esc}5{ret}"),
    ("q: nothing reset", "rq"),
    ("Q: nothing reset", "rQ"),
    ("Esc: nothing reset", "r{esc}"),
    ("an extended key: nothing reset", "r{up}"),
    ("another letter: nothing reset", "rr"),
    ("both after a run, then a run", "2{wait 30}xr 99{ret}1{wait}r{ret}0"),
    ("RETURN restarts the pause also with the sensor input off", "h83{ret}0{ret}r{ret}1{wait}h83{ret}1{ret}1{wait}"),
]


@pytest.mark.parametrize("script", [s for _, s in WARM_RESETS], ids=[i for i, _ in WARM_RESETS])
def test_warm_reset(sample_text, script):
    sim = sample(sample_text)
    sim.keys("2{wait}")          # a state that a reset visibly changes, pause counted down
    agree(sim, script)


# --- the prompts ------------------------------------------------------------------------

REAL_ANSWERS = [
    ("empty keeps", ""), ("plain", "0.25"), ("negative zero", "-0"), ("negative", "-2.5"),
    ("point first", ".5"), ("point only", "."), ("exponent", "1e-3"), ("signed exponent", "-.5e-1x"),
    ("exponent without digits", "1e"), ("exponent sign only", "1e+"), ("huge", "1e40"),
    ("largest double", "1.7976931348623157e308"), ("beyond a double", "1e999"),
    ("underflow to -0", "-1e-999"), ("subnormal", "1e-320"), ("smallest subnormal", "5e-324"),
    ("inf", "inf"), ("nan", "nan"), ("hex", "0x10"), ("letters", "abc"), ("blanks only", "   "),
    ("tab before", "{tab}2"), ("decimal comma", "1,5"), ("two points", "1.5.5"),
    ("sign twice", "+-3"), ("backspace over the prompt", "{bs}{bs}3"), ("backspaced to empty", "3{bs}"),
    ("backspace inside", "12{bs}5"), ("39 characters", "0." + "0" * 36 + "1"),
    ("the 40th character is not taken", "0." + "0" * 36 + "15"),
    ("a number behind 39 blanks is not taken", " " * 39 + "5"),
    ("backspace after a full line", "1" * 45 + "{bs}{bs}"),
    ("a character beyond ASCII", "\u00bd"),
    ("arrows, Esc and control keys are no text", "1{left}{esc}\x01{f1}5"), ("Esc alone is empty", "{esc}"),
    ("rounded to even", "9007199254740993"),
    ("cut below a tie", "1.00000000000000011102230246251565404236316680908203125"),
    ("the smallest normal, read correctly", "2.2250738585072011e-308"),
]
INT_ANSWERS = [
    ("empty keeps", ""), ("plain", "7"), ("zero", "0"), ("negative zero", "-0"), ("negative", "-3"),
    ("32767", "32767"), ("32768 held", "32768"), ("-32768", "-32768"), ("-32769 held", "-32769"),
    ("beyond 32 bits held, not wrapped", "4294967297"), ("real", "12.7"), ("digits and text", "3x"),
    ("sign and blank", "- 4"), ("plus", "+5"), ("leading zeros", "0007"), ("letters", "x"),
    ("blanks only", "  "), ("backspace over the prompt", "{bs}{bs}{bs}9"), ("backspaced to empty", "9{bs}"),
    ("hex", "0x1A"), ("overlong", "9" * 50),
]


@pytest.mark.parametrize("answer", [a for _, a in REAL_ANSWERS], ids=[i for i, _ in REAL_ANSWERS])
@pytest.mark.parametrize("field", ["h81{ret}", "h34{ret}", "fh3{ret}5{ret}", "e" + D4 + "h31{ret}", "eh94{ret}"],
                         ids=["ATP", "NT_TH", "FOR", "inspector level", "inspector aux"])
def test_real_answers(crafted_text, field, answer):
    agree(sample(crafted_text), field + answer + "{ret}" + ("x" if field.startswith("e") else ""))


@pytest.mark.parametrize("answer", [a for _, a in INT_ANSWERS], ids=[i for i, _ in INT_ANSWERS])
@pytest.mark.parametrize("field", ["h1{ret}", "h22{ret}", "h73{ret}", "h85{ret}", "e{left}h93{ret}"],
                         ids=["HL_PRI", "HL_TRA", "HL_SEC", "HL_AUX", "inspector wavelength"])
def test_int_answers(crafted_text, field, answer):
    agree(sample(crafted_text), field + answer + "{ret}" + ("x" if field.startswith("e") else ""))


# --- the parameter editors --------------------------------------------------------------

PARAMS = [
    ("1 and 01 both pick HL_PRI[0]", "h1{ret}4{ret}h01{ret}6{ret}"),
    ("every column of NT 7", "h71{ret}2{ret}h72{ret}3{ret}h73{ret}4{ret}h74{ret}0.5{ret}h75{ret}-0.5{ret}"),
    ("empty answers make the factors again", "h1{ret}{ret}h12{ret}{ret}h23{ret}{ret}h85{ret}{ret}"),
    ("a half-life of -1 kept by an empty answer", "h21{ret}{ret}"),
    ("half-lives 0, negative and 32767", "h11{ret}0{ret}h32{ret}-5{ret}h43{ret}32767{ret}"),
    ("the single values", "h81{ret}0.2{ret}h82{ret}0.05{ret}h83{ret}-1{ret}h85{ret}1{ret}h86{ret}2{ret}"),
    ("84 toggles the colour mode twice, with no question", "h84{ret}h84{ret}h84{ret}"),
    ("a selection with blanks and a tail", "h 84x{ret}h084{ret}"),
    ("empty selection", "h{ret}"),
    ("wrong selections", "h0{ret}h6{ret}h10{ret}h76{ret}h80{ret}h87{ret}h99{ret}h8{ret}h9{ret}"),
    ("negative selections", "h-1{ret}h-11{ret}h-81{ret}h-9{ret}"),
    ("no number selects 0", "hx{ret}"),
    ("a selection held at 32767, not wrapped onto 5", "h65541{ret}"),
    ("a selection beyond 86", "h101{ret}"),
]


@pytest.mark.parametrize("script", [s for _, s in PARAMS], ids=[i for i, _ in PARAMS])
def test_parameter_editor(crafted_text, script):
    agree(sample(crafted_text), script)


TABLES = [
    ("FOR: rows 2 and 7, every column", "fh2{ret}0{ret}1.5{ret}fh7{ret}7{ret}-0{ret}"),
    ("FOR: rows 0 and 1 refused", "fh0{ret}3{ret}fh1{ret}3{ret}"),
    ("FOR: indices outside", "fh8{ret}0{ret}fh2{ret}8{ret}fh2{ret}-1{ret}"),
    ("FOR: an empty first index still asks the second", "fh{ret}3{ret}"),
    ("FOR: an empty value keeps", "fh4{ret}2{ret}{ret}"),
    ("ACTIVE: toggled, twice restores", "ah2{ret}2{ret}ah7{ret}7{ret}ah2{ret}2{ret}"),
    ("ACTIVE: types 0 and 1 refused", "ah1{ret}5{ret}ah5{ret}1{ret}ah0{ret}0{ret}"),
    ("ACTIVE: empty and outside", "ah{ret}{ret}ah8{ret}2{ret}ah2{ret}8{ret}"),
    ("CAT: off the diagonal", "ch0{ret}7{ret}1e40{ret}ch7{ret}0{ret}x{ret}ch2{ret}3{ret}-0.5{ret}"),
    ("CAT: the diagonal refused", "ch3{ret}3{ret}ch0{ret}0{ret}"),
    ("CAT: outside and empty", "ch-1{ret}0{ret}ch0{ret}8{ret}ch{ret}1{ret}"),
    ("REF_PERn: corners", "ph0{ret}0{ret}0.126{ret}ph7{ret}14{ret}-3{ret}"),
    ("REF_PERn: time step 15 and NT 8 refused", "ph7{ret}15{ret}ph8{ret}0{ret}ph0{ret}-1{ret}"),
    ("REF_PERn: empty indices, empty value", "ph{ret}{ret}ph3{ret}14{ret}{ret}"),
]


@pytest.mark.parametrize("script", [s for _, s in TABLES], ids=[i for i, _ in TABLES])
def test_table_editors(crafted_text, script):
    agree(sample(crafted_text), script)


# --- the cell inspector -----------------------------------------------------------------

INSPECTOR = [
    ("opens on cell 0", "eh91{ret}2{ret}x"),
    ("left from 0 is 99", "e{left}h91{ret}3{ret}x"),
    ("up from 0 is 90", "e{up}h91{ret}3{ret}x"),
    ("right past 99 is 0 again", "e{left}{right}{right}h91{ret}6{ret}x"),
    ("down from 95 is 5", "e{up}{up}{up}{up}{up}{left}{left}{left}{left}{left}{down}h91{ret}6{ret}x"),
    ("down eleven times", "e" + "{down}" * 11 + "h91{ret}6{ret}x"),
    ("other extended keys stay", "e{f1}{home}{pgdn}h91{ret}5{ret}x"),
    ("several cells in one visit", "eh92{ret}3{ret}{right}h92{ret}4{ret}{left}{left}h93{ret}9{ret}x"),
    ("empty answers keep state and wavelength beyond 16 bits", "eh92{ret}{ret}h93{ret}{ret}{left}h92{ret}{ret}h93{ret}{ret}x"),
    ("state 5 stays after closing", "e" + D4 + "h92{ret}5{ret}x"),
    ("state 32768 held at 32767", "eh92{ret}32768{ret}x"),
    ("negative state and wavelength refused", "eh92{ret}-1{ret}h93{ret}-4{ret}x"),
    ("type 7 and 0 taken, 8 and -1 refused", "eh91{ret}7{ret}{right}h91{ret}0{ret}h91{ret}8{ret}{right}h91{ret}-1{ret}x"),
    ("empty and no-number type", "eh91{ret}{ret}{right}h91{ret}x{ret}x"),
    ("empty level answers keep every level", "e" + D4 + "h01{ret}{ret}h21{ret}{ret}h22{ret}{ret}h31{ret}{ret}"
                                               "h41{ret}{ret}h51{ret}{ret}h52{ret}{ret}h71{ret}{ret}x"),
    ("levels divided back by SynEq", "e" + D4 + "h21{ret}1{ret}h32{ret}1{ret}h41{ret}0.3{ret}h62{ret}-2{ret}x"),
    ("a level beyond a float refused, one that fits taken", "e" + D4 + "h41{ret}2e38{ret}h51{ret}3e38{ret}"
                                                           "h21{ret}1.2e38{ret}h22{ret}1e-46{ret}x"),
    ("aux input at the float's edge", "eh94{ret}3.4028234e38{ret}{right}h94{ret}3.4028235e38{ret}"
                                      "{right}h94{ret}-1e40{ret}{right}h94{ret}-0{ret}x"),
    ("wrong selections", "eh81{ret}h82{ret}h0{ret}h3{ret}h90{ret}h95{ret}h{ret}h-11{ret}h-9{ret}h13{ret}x"),
    ("a selection with a tail", "eh11x{ret}5{ret}x"),
    ("H closes, only h opens the dialog", "eH"),
    ("RETURN and Esc close", "e{ret}e{esc}"),
]


@pytest.mark.parametrize("script", [s for _, s in INSPECTOR], ids=[i for i, _ in INSPECTOR])
def test_cell_inspector(crafted_text, script):
    agree(sample(crafted_text), script)


# --- edits, then runs -------------------------------------------------------------------

EDITS_THEN_RUNS = [
    ("half-lives", "h1{ret}1{ret}h12{ret}0{ret}h23{ret}-3{ret}h85{ret}1{ret}1{wait}"),
    ("thresholds and powers", "h44{ret}0.2{ret}h05{ret}2{ret}h25{ret}-1{ret}1{wait}"),
    ("growth switched on, formation raised", "fh4{ret}2{ret}50{ret}ah4{ret}4{ret}ah2{ret}4{ret}2{wait}"),
    ("catalysis", "ch2{ret}3{ret}0.9{ret}ch3{ret}2{ret}-0.5{ret}1{wait}"),
    ("refractory table", "ph2{ret}14{ret}5{ret}ph0{ret}3{ret}0{ret}1{wait}"),
    ("sensor input off, then on", "h83{ret}0{ret}1{wait}h83{ret}0.5{ret}1{wait}"),
    ("motor threshold", "h86{ret}3{ret}2{wait}"),
    ("one cell changed", "e" + D4 + "h91{ret}7{ret}h21{ret}50{ret}h32{ret}9{ret}h92{ret}0{ret}h93{ret}1{ret}h94{ret}3{ret}x2{wait}"),
    ("a reset between", "h81{ret}0.3{ret}r 5{ret}1{wait}r{ret}1{wait}"),
]


@pytest.mark.parametrize("script", [s for _, s in EDITS_THEN_RUNS], ids=[i for i, _ in EDITS_THEN_RUNS])
def test_edits_take_effect_in_the_next_generation(sample_text, script):
    sim = sample(sample_text)
    sim.keys("2{wait}")
    agree(sim, script)


# --- the save dialog and the writer -----------------------------------------------------

def odd_params(text):
    """Reals the writer must spell out: NaN of both signs, infinities, -0, a 301-digit
    number, roundings at the last decimal, the 16-bit ends."""
    d = json.loads(text)
    p = d["params"]
    p["CAT"][0][1:5] = ["nan", "-nan", "inf", "-inf"]
    p["NT_TH"][0], p["REF_PERn"][0][0], p["REF_PERn"][0][1] = 0.12346, 0.126, 0.125
    p["ATP"], p["LAC"], p["STI"] = 1e300, -0.00004, 5e-324
    p["HL_PRI"][0], p["HL_SEC"][7], p["HL_AUX"] = -32768, 32767, -1
    p["REF_PERc"][7][14] = -123456.785
    p["ACTIVE"][7][7] = 5
    return json.dumps(d).replace('"LAC": -4e-05', '"LAC": -0')


SAVES = [
    ("typed name", "vx{name}{ret}"),
    ("typed name with blanks around and words after", "vx  {name}  junk more{ret}"),
    ("Esc asks for a name; blank lines are passed over", "v{esc}{ret}  {ret}{name}{ret}"),
    ("after edits", "h81{ret}-0{ret}h74{ret}0.00005{ret}ph7{ret}14{ret}0.005{ret}ah3{ret}3{ret}vx{name}{ret}"),
    ("q and Q save nothing", "vqvQ"),
    ("backspace and Esc in the name", "vx{name}X{bs}{esc}{ret}"),
    ("a folder that is missing: asked again", "vx{folder}/missing/p.zub{ret}x{name}{ret}"),
    ("a folder as the name: asked again, then q", "vx{folder}{ret}q"),
    ("a name of 300 characters is its first 255", "vx{long}{ret}"),
]


@pytest.mark.parametrize("script", [s for _, s in SAVES], ids=[i for i, _ in SAVES])
@pytest.mark.parametrize("params", ["sample", "odd"])
def test_saved_parameter_file(sample_text, tmp_path, script, params):
    name = str(tmp_path / "saved.zub")
    deep = tmp_path / ("d" * 120)
    deep.mkdir()
    long = str(deep) + "/" + "x" * (300 - len(str(deep)) - 1)
    text = sample_text if params == "sample" else odd_params(sample_text)
    script = script.replace("{name}", name).replace("{folder}", str(tmp_path)).replace("{long}", long)
    session = agree(sample(text), script)
    files = sorted(str(p) for p in tmp_path.rglob("*") if p.is_file())
    assert files == sorted(session.saved)
    for path, data in session.saved.items():
        assert open(path, "rb").read() == data


def test_return_saves_under_the_default_name(sample_text, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    session = agree(sample(odd_params(sample_text)), "h82{ret}0.07{ret}v{ret}")
    assert (tmp_path / ref.DEFAULT_PARAM_FILE).read_bytes() == session.saved[ref.DEFAULT_PARAM_FILE]


# --- the batch program ------------------------------------------------------------------

@pytest.mark.parametrize("start", ["sample files", "resumed crafted dump"])
def test_batch_key_scripts_agree(sample_text, crafted_text, tmp_path, start):
    """frognet-batch --keys with dumps taken in the script: each dump is the reference's
    state at that point, the saved files its writer's bytes (RETURN saves in the working
    folder)."""
    if start == "sample files":
        text, args = sample_text, ["--struc", STRUC, "--param", PARAM]
    else:
        text, args = crafted_text, ["--resume", tmp_path / "start.json"]
        (tmp_path / "start.json").write_text(crafted_text)
    steps = ["h34{ret}0.75{ret}ah6{ret}5{ret}", "e" + D4 + "h21{ret}2{ret}{up}h92{ret}3{ret}x",
             "r 321{ret}h2{ret}7{ret}1{wait}", f"vx{tmp_path / 'p.zub'}{{ret}}c", "h85{ret}4{ret}v{ret}"]
    script = "".join(step + f"{{state {tmp_path / f's{i}.json'}}}" for i, step in enumerate(steps))
    r = batch(*args, "--keys", script, cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    mine = ref.State(rm.parse_dump(text))
    session = ref.Session(mine, cwd=tmp_path)
    for i, step in enumerate(steps):
        session.play(step)
        program = ref.State(rm.parse_dump((tmp_path / f"s{i}.json").read_text()))
        diff = ref.differences(mine, program)
        assert not diff, f"after {step!r}: {diff[:8]}"
    assert (tmp_path / "p.zub").read_bytes() == session.saved[str(tmp_path / "p.zub")]
    assert (tmp_path / ref.DEFAULT_PARAM_FILE).read_bytes() == session.saved[ref.DEFAULT_PARAM_FILE]


# --- random sessions --------------------------------------------------------------------

RANDOM_SESSIONS = int(os.environ.get("FROGNET_REFERENCE_EDITS_RANDOM", "40"))
REALS = ["", "0", "-0", "1", "0.5", "-2.5", "1e40", "1e-40", "3e38", "abc", "1e999", ".", "7x",
         " 3", "{bs}{bs}4", "12{bs}", "0.001", "-1e-999", "2e-45", "65.5"]
INTS = ["", "0", "-0", "1", "2", "3", "5", "7", "8", "14", "15", "-1", "32767", "32768", "-40000",
        "x", "9.9", "{bs}6", "4{bs}"]


def random_command(rng):
    answer = lambda choices: rng.choice(choices) + "{ret}"  # noqa: E731
    r = rng.random()
    if r < 0.25:
        return "mh" + answer(["1", "2", "3", "4", "5", "11", "23", "34", "45", "57", "62", "71", "75",
                              "81", "82", "83", "84", "85", "86", "0", "6", "77", "90", "", "-5"]) + answer(REALS + INTS)
    if r < 0.45:
        return rng.choice("facp") + "h" + answer(INTS) + answer(INTS) + answer(REALS)
    if r < 0.7:
        moves = "".join(rng.choice(["{up}", "{down}", "{left}", "{right}", "{f2}"]) for _ in range(rng.randrange(6)))
        edits = "".join("h" + answer(["1", "2", "21", "32", "41", "52", "71", "72", "81", "91", "92", "93",
                                      "94", "95", "", "0"]) + answer(REALS + INTS) + rng.choice(["", "{left}", "{up}"])
                        for _ in range(rng.randrange(1, 4)))
        return "e" + moves + edits + rng.choice(["x", "{ret}", "H", "q"])
    if r < 0.8:
        return rng.choice(["0", "1{wait}", "3{wait 5}x", "2{wait 40}{up}"])
    if r < 0.9:
        return rng.choice(["r{ret}", "r 77{ret}", "r 40000{ret}", "rq", "r abc{ret}", "r -3{ret}"])
    return rng.choice(["B{up}", "w{left}{left}x", "n", "Z", "bh", "{tab}"])


def test_random_edit_sessions(sample_text):
    """Sessions of random commands with answers at the edges, from states some generations
    on. A selection that the editor refuses leaves its value answer to the key menu, where
    its characters are commands; scripts that so end inside a dialog are drawn again."""
    rng = random.Random(2027)
    done = 0
    while done < RANDOM_SESSIONS:
        sim = sample(sample_text)
        sim.run(rng.randrange(60))
        script = "".join(random_command(rng) for _ in range(rng.randrange(1, 12)))
        try:
            ref.play(ref.State(rm.parse_dump(sim.to_json())), script)
        except ref.ScriptEnded:
            continue
        agree(sim, script)
        done += 1
