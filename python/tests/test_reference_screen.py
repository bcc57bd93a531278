"""The program's screen against the independent drawing in reference_screen.py, pixel for
pixel: generation by generation on the sample, around the key menu's redraws, and on
states crafted to reach the edges of every picture."""

import copy
import json

import numpy as np
import pytest

import frognet
from conftest import sample
from reference_screen import ReferenceScreen, State


class Pair:
    """A simulation and the reference drawing that steps along with it."""

    def __init__(self, sim):
        self.sim = sim
        self.ref = ReferenceScreen()
        self.st = State(sim.to_json())
        self.ref.start(self.st)

    def check(self, label):
        got, want = self.sim.screen(), self.ref.fb
        if not np.array_equal(got, want):
            wrong = np.argwhere(got != want)
            (y0, x0), (y1, x1) = wrong.min(axis=0), wrong.max(axis=0)
            first = [(int(y), int(x), int(got[y, x]), int(want[y, x])) for y, x in wrong[:5]]
            pytest.fail(f"{label}: {len(wrong)} pixels differ in x {x0}-{x1}, y {y0}-{y1}; "
                        f"first (y, x, program, reference): {first}")

    def run(self, n, label="", every=1):
        for _ in range(n):
            self.sim.run(1)
            after = State(self.sim.to_json())
            self.ref.generation(self.st, after)
            self.st = after
            if self.st.gen % every == 0:
                self.check(f"{label} generation {self.st.gen}")
        self.check(f"{label} generation {self.st.gen}")

    def keys(self, script, draw=None, back_at_the_menu=True):
        """Types a key script at the key menu; `draw` is what it draws between the menu's
        redraw before the first key and the one after the last (none when the script
        ends inside a view that waits for its own keys)."""
        self.sim.keys(script)
        after = State(self.sim.to_json())
        self.ref.menu(self.st)
        if draw:
            draw(self.ref, self.st, after)
        if back_at_the_menu:
            self.ref.menu(after)
        self.st = after
        self.check(f"keys {script!r}")


@pytest.fixture(scope="module")
def after_170():
    """The sample after 170 generations, with its snapshot and its reference picture."""
    pair = Pair(sample())
    pair.run(170, every=170)
    return pair, pair.sim.snapshot()


def resumed(after_170):
    pair, snap = after_170
    again = copy.copy(pair)
    again.sim = sample()
    again.sim.restore(snap)
    again.ref = copy.deepcopy(pair.ref)
    return again


@pytest.fixture(scope="module")
def base_dump():
    sim = sample()
    sim.run(120)
    return json.loads(sim.to_json())


def crafted(base_dump, change):
    d = copy.deepcopy(base_dump)
    change(d)
    pair = Pair(frognet.Simulation.from_json(json.dumps(d)))
    pair.check("resumed")
    return pair


# key menu actions and what each draws between the menu's redraws
def full_bars(ref, st, _):
    ref.bars(1, st)
    ref.full_bars_end()
    ref.after_overlay(st)


def neighbours(ref, st, _):
    ref.plot_nei(st)


def weights(moves):
    def draw(ref, st, _):
        ref.plot_wei(st, moves)
        ref.after_overlay(st)
    return draw


def inspector(moves, closed=True):
    def draw(ref, st, _):
        ref.show_cell(st, moves, closed)
        if closed:
            ref.after_overlay(st)
    return draw


def warm_reset(ref, _, after):
    ref.clean_line(1)
    ref.s.write(" [RETURN] default   [SPACE] ask seed   [q] quit")
    ref.after_overlay(after)


def world_again(ref, _, after):
    ref.plot_world(after)


UP, DOWN, LEFT, RIGHT = 72, 80, 75, 77


def test_the_sample_generation_by_generation_through_two_sweeps():
    pair = Pair(sample())
    pair.run(520, "sample")
    assert pair.st.time_pos == 19  # the sweep wrapped twice


def test_the_nt_bars_of_the_upper_display_are_redrawn_when_the_sweep_wraps():
    pair = Pair(sample())
    pair.keys("b")
    pair.run(300, "bars shown", every=10)


@pytest.mark.parametrize("script, draw", [
    ("macfpbm", None),                         # every upper display and its menu line
    ("Bx", full_bars),                         # the full bars until a key, then the map again
    ("n", neighbours),
    ("wx", weights([])),
    ("w{left}{up}{up}{down}{right}{f1}{left}x", weights([LEFT, UP, UP, DOWN, RIGHT, 0, LEFT])),
    ("e{left}{down}{right}{up}{up}{f1}x", inspector([LEFT, DOWN, RIGHT, UP, UP, 0])),
    ("r{ret}", warm_reset),
    ("r 77{ret}", warm_reset),
    ("rq", warm_reset),
    ("h84{ret}", world_again),                 # the colour mode toggled: the map in the other
], ids=lambda v: v if isinstance(v, str) else "")
def test_key_menu_redraws_and_the_run_after_them(after_170, script, draw):
    pair = resumed(after_170)
    pair.check("restored")
    pair.keys(script, draw)
    pair.run(90, f"after {script!r}", every=3)


@pytest.mark.parametrize("pox, poy, direc", [
    (2, 2, "n"), (17, 17, "s"), (2, 17, "w"), (17, 2, "e"), (1, 9, "w"), (18, 18, "e"),
    (0, 0, "n"), (19, 5, "e"), (9, 19, "s")])
def test_the_frog_at_the_edges_and_corners_of_an_open_map(base_dump, pox, poy, direc):
    def open_map(d):
        d["World"], d["WorldModel"] = ["1" * 20] * 20, ["." * 20] * 20
        d["Pox"], d["Poy"], d["Direc"] = pox, poy, direc
        d["params"]["MOTOR_TH"], d["pause"] = 2.0, 0   # a step at every evaluation
        for c in d["cells"]:
            c["LastTir"] = 15
    pair = crafted(base_dump, open_map)
    pair.run(100, every=5)
    pair.keys("Bx", full_bars)


def test_turns_are_drawn_on_ground_and_not_on_a_wall(base_dump):
    for square in "01":
        def turning(d):
            d["World"], d["WorldModel"] = [square * 20] * 20, ["." * 20] * 20
            d["params"]["MOTOR_TH"], d["pause"] = 1.0, 0
            d["params"]["NT_TH"] = [1e9] * 8           # nothing fires: the drives stay
            for i, c in enumerate(d["cells"]):
                c["LastTir"] = 5 if 36 <= i <= 41 else 100 if 42 <= i <= 47 else 15
        pair = crafted(base_dump, turning)
        pair.run(100, f"square {square}", every=5)


def test_moves_use_up_rewarding_squares(base_dump):
    def rewards(d):
        d["World"], d["WorldModel"] = ["7" * 20] * 20, ["." * 20] * 20
        d["Pox"], d["Poy"], d["Direc"] = 9, 12, "n"
        d["params"]["MOTOR_TH"], d["pause"] = 2.0, 0
        for c in d["cells"]:
            c["LastTir"] = 15
    pair = crafted(base_dump, rewards)
    pair.run(200, every=5)
    assert (pair.st.world == 6).sum() >= 3       # squares used up behind the frog


ODD_LEVELS = [-0.5, -0.999, -1.0, -2.0, -1e30, "-inf", "inf", "nan", "-nan", 1e30, 6.39,
              6.4, 100.0, 3.4e38, -0.0, 1e-45, 0.0]
# primary levels whose bar end differs by a pixel between a float and a double product
# with the equipment 1/3
PRODUCT_LEVELS = [0.15381328761577606, 0.23365244269371033, 0.4855027198791504,
                  0.5737386345863342]


def test_nt_bars_of_levels_outside_the_columns(base_dump):
    def odd(d):
        d["DispUp"], d["TimePos"] = "B", 240
        for i in range(100):
            c = d["cells"][i]
            c["NtInp1"] = [ODD_LEVELS[(i + k) % len(ODD_LEVELS)] for k in range(8)]
            c["NtInp2"] = [ODD_LEVELS[(i + 3 * k) % len(ODD_LEVELS)] for k in range(8)]
        for c in d["cells"][90:]:
            c["SynEq"] = [1 / 3] * 8
            c["NtInp1"] = [PRODUCT_LEVELS[k % 4] for k in range(8)]
            c["NtInp2"] = [PRODUCT_LEVELS[(k + 1) % 4] for k in range(8)]
    pair = crafted(base_dump, odd)
    pair.keys("b")
    pair.keys("Bx", full_bars)
    pair.run(12, "bars redrawn at the wrap")


@pytest.mark.parametrize("drives", [
    (5.0, 12.34, 150.0, 0.915), (9.99, 99.9, 99.95, 0.915), (-5.0, -50.0, -500.0, 0.915),
    ("nan", "-nan", "inf", 0.915), ("-inf", 1e300, -1e300, 0.915), (0.0, -0.0, 10.0, 0.915),
    (9.995, 9.9949, 99.94, 0.6667), (1.0, 2.0, 3.0, "nan"), (15, 15, 15, 1e300)])
def test_the_motor_read_out(base_dump, drives):
    def set_drives(d):
        d["Left"], d["Move"], d["Right"], d["params"]["MOTOR_TH"] = drives
        d["pause"] = 10000
        d["Gen"] = 2 ** 40
    crafted(base_dump, set_drives).run(3)


def test_connectivity_plots_of_every_kind_and_36_synapses(base_dump):
    ws = [1.0, 1.0000001, 1.105, 1.1052, 2.0, 4.95, 4.953, 4.9530325, 15.99, 16.0, 16.0001,
          1e30, "inf", 7.389, 2.718281828, 0.5, "nan", 0.0]

    def full(d):
        d["params"]["STI"] = 0.0
        for cell in (0, 42, 99):
            c = d["cells"][cell]
            c["syn"] = [{"SynType": k % 8, "src": (k * 37 + cell) % 100,
                         "SynWei": ws[(k + cell) % len(ws)], "SyNt1": 0.0, "SyNt2": 0.0}
                        for k in range(36)]
            c["SynNum"] = 36
    pair = crafted(base_dump, full)
    pair.keys("n", neighbours)
    pair.keys("w{right}{left}{left}{up}{down}{f1}{down}x",
              weights([RIGHT, LEFT, LEFT, UP, DOWN, 0, DOWN]))
    pair.run(30, "after the plots")


def test_the_cell_inspector_on_values_that_overflow_its_fields(base_dump):
    odd = [1.0, 0.29, 1e30, "inf", "nan", "-nan", 3.4e38, -5.0, 12.345, 1e-30, 21474836.0,
           21474837.0, -1e10]

    def full(d):
        first, second = d["cells"][0], d["cells"][1]
        first["syn"] = [{"SynType": k % 8, "src": (k * 37) % 100, "SynWei": odd[k % 13],
                         "SyNt1": odd[(k + 3) % 13], "SyNt2": odd[(k + 7) % 13]}
                        for k in range(36)]
        first["SynNum"] = 36
        first["NtInp1"] = ["nan", "-nan", "inf", "-inf", 1e30, -1e30, 0.0005, -0.0]
        first["AuxInp"], first["State"], first["LastTir"] = 1e30, 2 ** 31 - 1, 123456
        second["syn"], second["SynNum"] = first["syn"][:13], 13   # a block of 12 and one of 1
    for script, moves in (("e", []), ("e{right}", [RIGHT])):
        pair = crafted(base_dump, full)
        pair.keys(script, inspector(moves, closed=False), back_at_the_menu=False)
    pair = crafted(base_dump, full)
    pair.keys("e{left}x", inspector([LEFT]))
    pair.run(5)


STRIP_CASES = dict([
    ("firing intervals", lambda d: [c.update(LastTir=v) for c, v in
                                    zip(d["cells"], [0, 1, 13, 14, 15, 2 ** 31 - 1, -1, -5] * 13)]),
    ("silent runs", lambda d: [c.update(State=v) for c, v in
                               zip(d["cells"], [0, 2 ** 31 - 2, 2 ** 31 - 1, 40000] * 25)]),
    ("ranges outside the cells", lambda d: d.update(EegB=[-50, 0, 99, 200], EegE=[150, 99, 0, 300])),
    ("all cells in every range", lambda d: d.update(EegB=[0] * 4, EegE=[99] * 4)),
    ("colour numbers above 15", lambda d: (
        d["GREY"].__setitem__(0, [143, 16, 255, 31] + list(range(12))),
        d["NtCol"].__setitem__(0, [15, 143, 200, 16, 17, 18, 19, 20]))),
    ("black and white", lambda d: d.update(SCR=1)),
])


@pytest.mark.parametrize("name", list(STRIP_CASES))
def test_strip_traces_and_ramps_of_crafted_states(base_dump, name):
    pair = crafted(base_dump, STRIP_CASES[name])
    pair.run(150, name, every=3)
    pair.keys("n", neighbours)


def test_texts_of_the_upper_display_that_overflow_their_fields(base_dump):
    def odd(d):
        p = d["params"]
        p["NT_TH"] = [1e20, -1e5, 12345.678, -0.0, 9.9995, 0.0005, 1.0, 2.0]
        p["NT_PO"] = [-0.0, 0.0, -1.0, 10.5, -10.5, 1e-300, -1e-300, 99.9999]
        p["HL_PRI"] = [32767, -32768, 0, 999, 1000, -1, 5, 3]
        p["HL_AUX"], p["ATP"], p["LAC"], p["STI"], p["MOTOR_TH"] = -32768, 1e10, -0.0, -1.0, 123.4567
        p["FOR"] = [[-0.0, 0.0001, -5.0, 1e10, 0.0, 1.0, 0.0005, -0.0005]] * 8
        p["ACTIVE"] = [[0, 1, -1, 99, 100, -32768, 32767, 5]] * 8
        p["CAT"] = [[0.0, 12.5, -1e-9, 1e-9, 3.14159, 0.9995, 0.0, 2.0]] * 8
        p["REF_PERn"] = [[0.0, -0.0, 0.004, 0.005, 1.0, 10.0, -1.0, 100.0, 1e5, 0.5, 0.25,
                          0.125, 0.0625, 0.999, 0.0]] * 8
    pair = crafted(base_dump, odd)
    for key in "mafcpm":
        pair.keys(key)
    pair.run(3)


def test_numbers_so_long_that_the_text_scrolls_the_screen(base_dump):
    def huge(d):
        d["params"]["NT_TH"] = [1e300] * 8
        d["params"]["REF_PERn"] = [[1e300] * 15] * 8
    pair = crafted(base_dump, huge)
    pair.keys("p")
    pair.keys("m")
    pair.run(3)


def test_an_unknown_upper_display(base_dump):
    pair = crafted(base_dump, lambda d: d.update(DispUp="Z"))
    pair.keys("x")
    pair.run(3)


@pytest.mark.parametrize("time_pos", [-1, 0, 248, 249])
def test_the_sweep_resumed_at_any_column_with_the_bars_shown(base_dump, time_pos):
    pair = crafted(base_dump, lambda d: d.update(TimePos=time_pos, DispUp="B"))
    pair.run(5)
