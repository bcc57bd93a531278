"""Writing the state from Python: sim.edit(), set_synapse, lesion and a run's callback; and
the run's counters as part of the state."""

import json
import pickle

import numpy as np
import pytest

import frognet
from conftest import PARAM, STRUC, batch

SCREENS = [pytest.param(True, id="screen"), pytest.param(False, id="no-screen")]
LESION_AT = 1500


def pain_cells(sim):
    d = json.loads(sim.to_json())
    return range(d["PAINb"], d["PAINe"] + 1)


def lesioned_dump(text, cells):
    """The dump with the weights of the synapses from `cells` set to 0, as a user edits it."""
    d = json.loads(text)
    for cell in d["cells"]:
        for syn in cell["syn"]:
            if syn["src"] in cells:
                syn["SynWei"] = 0
    return json.dumps(d)


def through_edit(sim, cells):
    sim.run(LESION_AT)
    with sim.edit() as net:
        net.SynWei[net.used() & np.isin(net.src, list(cells))] = 0


def through_lesion(sim, cells):
    sim.run(LESION_AT)
    assert sim.lesion(cells) > 0


def through_callback(sim, cells):
    done = []
    sim.run(LESION_AT, every=LESION_AT, callback=lambda s: done.append(s.lesion(cells)))
    assert len(done) == 1 and done[0] > 0


@pytest.mark.parametrize("screen", SCREENS)
@pytest.mark.parametrize("how", [through_edit, through_lesion, through_callback])
def test_a_lesion_is_the_same_lesion_made_through_the_dump(screen, how):
    """Lesioning the pain cells' outgoing synapses goes on bit for bit as the same lesion
    made in the state dump and resumed: state, figures and spikes."""
    sim = frognet.Simulation(struc=STRUC, param=PARAM, screen=screen)
    cells = pain_cells(sim)
    how(sim, cells)
    ref = frognet.Simulation(struc=STRUC, param=PARAM, screen=screen)
    ref.run(LESION_AT)
    via_dump = frognet.Simulation.from_json(lesioned_dump(ref.to_json(), cells), screen=screen)
    assert via_dump.to_json() == sim.to_json()
    recs = [s.record(spikes=True, eeg=False, agent=True) for s in (sim, via_dump)]
    for s in (sim, via_dump):
        s.run(4000)
    assert sim.to_json() == via_dump.to_json()
    assert sim.summary() == via_dump.summary()
    assert sim.summary()["generations"] == LESION_AT + 4000
    for a, b in zip(recs[0].spikes, recs[1].spikes):
        np.testing.assert_array_equal(a, b)
    for k in recs[0].agent:
        np.testing.assert_array_equal(recs[0].agent[k], recs[1].agent[k])
    # the lesion did change the run
    straight = frognet.Simulation(struc=STRUC, param=PARAM, screen=False)
    straight.run(LESION_AT + 4000)
    assert straight.to_json() != sim.to_json()


def set_array(name, index, value):
    def change(net):
        getattr(net, name)[index] = value
    return change


def set_agent(name, value):
    def change(net):
        setattr(net, name, value)
    return change


REFUSED = [
    (set_array("src", (36, 0), 100), "src[36, 0] = 100 refused"),
    (set_array("src", (36, 0), -1), "src[36, 0] = -1 refused"),
    (set_array("SynType", (36, 1), 8), "SynType[36, 1] = 8 refused"),
    (set_array("SynType", (36, 1), -1), "SynType[36, 1] = -1 refused"),
    (set_array("SynNum", 5, 37), "SynNum[5] = 37 refused"),
    (set_array("SynNum", 5, -1), "SynNum[5] = -1 refused"),
    (set_array("Type", 3, 8), "Type[3] = 8 refused"),
    (set_array("State", 3, -1), "State[3] = -1 refused"),
    (set_array("LastTir", 99, -5), "LastTir[99] = -5 refused"),
    (set_array("World", (9, 4), 8), "World[9, 4] = 8 refused"),
    (set_array("World", (0, 19), -1), "World[0, 19] = -1 refused"),
    (set_agent("Pox", 20), "Pox = 20 refused"),
    (set_agent("Poy", -1), "Poy = -1 refused"),
    (set_agent("Direc", "x"), "Direc = 120 refused"),
    (set_array("RndVec", 0, 8), "RndVec[0] is outside 0-7"),
]


@pytest.mark.parametrize("change,message", REFUSED)
def test_a_refused_value_names_its_element_and_leaves_the_state_as_it_was(sim, change, message):
    sim.run(300)
    before = sim.to_json()
    snap = sim.snapshot().data
    agent = sim.agent
    with pytest.raises(ValueError, match=message.replace("[", r"\[").replace("]", r"\]")):
        with sim.edit() as net:
            net.SynWei[10, 0] = 5.5  # a good change made in the same block is not made either
            net.State[7] = 1234
            change(net)
    assert sim.to_json() == before
    assert sim.snapshot().data == snap
    assert sim.agent == agent
    assert sim.net.SynWei[10, 0] != 5.5
    # and the run goes on as if no edit had been tried
    other = frognet.Simulation.from_json(before)
    sim.run(500)
    other.run(500)
    assert sim.to_json() == other.to_json()


def test_views_are_writable_in_an_edit_only(sim):
    with pytest.raises(ValueError, match="read-only"):
        sim.net.SynWei[36, 0] = 0
    with pytest.raises(ValueError, match="read-only"):
        sim.world[9, 9] = 0
    before = sim.to_json()
    with sim.edit() as net:
        kept = net.SynWei
        net.SynWei[36, 0] = 0.25
        net.World[9, 9] = 0
        net.State[5] = 0
        net.Pox, net.Poy, net.Direc = 3, 4, "w"
        # the block sees its draft; the dumps show the state until the block ends
        assert sim.net.SynWei[36, 0] == np.float32(0.25)
        assert sim.world[9, 9] == 0
        assert sim.agent["Pox"] == 3
        assert sim.to_json() == before
    assert sim.net.SynWei[36, 0] == np.float32(0.25)
    assert sim.net.State[5] == 0 and sim.world[9, 9] == 0
    assert (sim.agent["Pox"], sim.agent["Poy"], sim.agent["Direc"]) == (3, 4, "w")
    with pytest.raises(ValueError, match="read-only"):
        kept[0, 0] = 3  # an array of the block is read-only after it
    with pytest.raises(ValueError, match="read-only"):
        sim.net.SynWei[36, 0] = 0


def test_a_block_that_raises_changes_nothing(sim):
    before = sim.to_json()
    with pytest.raises(KeyError):
        with sim.edit() as net:
            net.SynWei[:] = 0
            raise KeyError("stop")
    assert sim.to_json() == before


@pytest.mark.parametrize("call", [
    lambda s: s.run(1), lambda s: s.reset(), lambda s: s.restore(s.snapshot()),
    lambda s: s.keys("0"), lambda s: s.reset_summary(),
])
def test_runs_and_restores_wait_for_the_end_of_an_edit(sim, call):
    with sim.edit():
        with pytest.raises(RuntimeError, match="sim.edit"):
            call(sim)
    call(sim)  # and go once it has ended


def test_changed_synapses_rebuild_neista_and_syneq_as_a_load_does(sim):
    """Moving a synapse to another source and kind, and dropping the last slot of a cell:
    NeiSta is marked again as a resume marks it, SynEq counted again, the slot emptied."""
    sim.run(200)
    c = 36
    n = int(sim.net.SynNum[c])
    assert n >= 3
    old_src = int(sim.net.src[c, 0])
    new_src = next(p for p in range(100) if p != c and p not in sim.net.src[c, :n])
    with sim.edit() as net:
        net.src[c, 0] = new_src
        net.SynType[c, 0] = 5
        net.SynNum[c] = n - 1
    assert sim.net.NeiSta[c, new_src] == 5
    if old_src not in sim.net.src[c, :n - 1]:
        assert sim.net.NeiSta[c, old_src] == 0
    assert sim.net.NeiSta[c, c] == 99
    resumed = frognet.Simulation.from_json(sim.to_json())
    np.testing.assert_array_equal(resumed.net.NeiSta, sim.net.NeiSta)
    kinds = list(sim.net.SynType[c, :n - 1])
    for t in range(8):
        want = np.float32(1.0 / kinds.count(t)) if t in kinds else np.float32(1.0)
        assert sim.net.SynEq[c, t] == want
    assert (sim.net.src[c, n - 1], sim.net.SynType[c, n - 1], sim.net.SynWei[c, n - 1]) == (-1, 0, 1.0)
    # cells whose synapses were not touched keep their tables
    np.testing.assert_array_equal(resumed.net.SynEq, sim.net.SynEq)


def test_set_synapse(sim):
    sim.set_synapse(36, 0, SynWei=0.5, SyNt1=2.0, src=3, SynType=2)
    assert (sim.net.SynWei[36, 0], sim.net.SyNt1[36, 0], sim.net.src[36, 0],
            sim.net.SynType[36, 0]) == (0.5, 2.0, 3, 2)
    assert sim.net.NeiSta[36, 3] == 2
    before = sim.to_json()
    for kwargs, error in [({"SynWei": 1.0, "Weight": 1}, TypeError),
                          ({"src": 100}, ValueError), ({"SynType": 9}, ValueError),
                          ({"src": 1.5}, TypeError)]:
        with pytest.raises(error):
            sim.set_synapse(36, 0, **kwargs)
    with pytest.raises(IndexError, match="not used"):
        sim.set_synapse(36, int(sim.net.SynNum[36]), SynWei=0.0)
    with pytest.raises(IndexError):
        sim.set_synapse(100, 0, SynWei=0.0)
    assert sim.to_json() == before


@pytest.mark.parametrize("outgoing,incoming", [(True, False), (False, True), (True, True),
                                               (False, False)])
def test_lesion_sets_the_chosen_weights_to_zero(sim, outgoing, incoming):
    cells = [60, 61, 62]
    used = sim.net.used()
    src = np.array(sim.net.src)
    w = np.array(sim.net.SynWei)
    n = sim.lesion(cells, outgoing=outgoing, incoming=incoming)
    hit = np.zeros_like(used)
    if outgoing:
        hit |= used & np.isin(src, cells)
    if incoming:
        hit[cells] |= used[cells]
    assert n == hit.sum()
    np.testing.assert_array_equal(sim.net.SynWei[hit], 0)
    np.testing.assert_array_equal(sim.net.SynWei[~hit], w[~hit])
    with pytest.raises(IndexError):
        sim.lesion([100])


# A run's callback ---------------------------------------------------------------------

@pytest.mark.parametrize("screen", SCREENS)
def test_a_callback_that_only_looks_leaves_the_run_as_it_was(screen):
    sim = frognet.Simulation(struc=STRUC, param=PARAM, screen=screen)
    ref = frognet.Simulation(struc=STRUC, param=PARAM, screen=screen)
    seen = []
    sim.run(1003, every=100, callback=lambda s: seen.append((s.gen, s.summary()["moves"])))
    ref.run(1003)
    assert [g for g, _ in seen] == list(range(100, 1001, 100))
    assert sim.to_json() == ref.to_json() and sim.summary() == ref.summary()
    if screen:
        np.testing.assert_array_equal(sim.screen(), ref.screen())


def test_a_callback_edits_as_an_edit_block_does():
    """A protocol run through the callback is the same as the run cut into pieces with an
    edit between them."""
    def protocol(s):
        with s.edit() as net:
            net.LastTir[10] = 0
            net.SynWei[36, 0] *= 0.5
        s.set_cell(4, State=0)

    sim = frognet.Simulation(struc=STRUC, param=PARAM, screen=False)
    sim.run(900, every=300, callback=protocol)
    ref = frognet.Simulation(struc=STRUC, param=PARAM, screen=False)
    for _ in range(3):
        ref.run(300)
        protocol(ref)
    assert sim.to_json() == ref.to_json()
    assert sim.summary() == ref.summary()


def test_a_callback_that_raises_or_is_refused_ends_the_run_there():
    sim = frognet.Simulation(struc=STRUC, param=PARAM, screen=False)

    def fails(s):
        s.net.SynWei[0, 0] = 7.0  # written to the draft, dropped with it
        if s.gen == 200:
            raise ZeroDivisionError("stop")

    with pytest.raises(ZeroDivisionError):
        sim.run(1000, every=100, callback=fails)
    assert sim.gen == 200
    assert sim.net.SynWei[0, 0] != 7.0
    ref = frognet.Simulation(struc=STRUC, param=PARAM, screen=False)
    ref.run(200)
    assert sim.to_json() == ref.to_json()

    def refused(s):
        s.net.Type[2] = 9
    with pytest.raises(ValueError, match=r"Type\[2\] = 9 refused"):
        sim.run(1000, every=50, callback=refused)
    assert sim.gen == 250
    ref.run(50)
    assert sim.to_json() == ref.to_json()
    with pytest.raises(RuntimeError, match="sim.edit"):
        sim.run(10, every=5, callback=lambda s: s.run(1))
    with pytest.raises(TypeError):
        sim.run(10, every=5)
    with pytest.raises(ValueError):
        sim.run(10, every=0, callback=lambda s: None)


# The counters in the state ------------------------------------------------------------

def straight(n, seed=None):
    s = frognet.Simulation(struc=STRUC, param=PARAM, seed=seed, screen=False)
    s.run(n)
    return s


@pytest.mark.parametrize("carry", ["restore", "pickle", "json", "snapshot-pickle"])
def test_the_figures_go_with_the_state(carry):
    """After a restore, an unpickling or a resume from a dump, summary() is that of a straight
    run to the same generation, to the bit."""
    sim = straight(6000)
    snap = sim.snapshot()
    if carry == "restore":
        sim.run(9000)
        sim.restore(snap)
        back = sim
    elif carry == "pickle":
        back = pickle.loads(pickle.dumps(sim))
    elif carry == "json":
        back = frognet.Simulation.from_json(sim.to_json(), screen=False)
    else:
        back = frognet.Simulation(struc=STRUC, param=PARAM, screen=False)
        back.restore(pickle.loads(pickle.dumps(snap)))
    assert back.summary() == straight(6000).summary()
    back.run(4000)
    assert back.summary() == straight(10000).summary()


def test_a_reset_clears_the_figures_as_a_fresh_start_does():
    """reset(seed), reset() and the key menu's warm reset: the figures start again from 0 with
    the generation count, as at start-up."""
    fresh = frognet.Simulation(struc=STRUC, param=PARAM, screen=False).summary()
    for screen, how in [(False, lambda s: s.reset(seed=4000)), (False, lambda s: s.reset()),
                        (True, lambda s: s.keys("r{ret}")), (True, lambda s: s.reset(seed=9))]:
        sim = frognet.Simulation(struc=STRUC, param=PARAM, screen=screen)
        sim.run(3000)
        assert sim.summary()["moves"] > 0
        how(sim)
        assert sim.summary() == fresh
        sim.run(2000)
        resumed = frognet.Simulation.from_json(sim.to_json(), screen=False)
        assert sim.summary()["generations"] == sim.gen == 2000
        assert resumed.summary() == sim.summary()


def test_a_dump_written_before_the_counters_resumes_with_them_at_zero():
    sim = straight(700)
    d = json.loads(sim.to_json())
    for key in ("generations", "firings", "moves", "left_turns", "right_turns", "collisions",
                "rewards", "eeg_active", "visited"):
        del d[key]
    old = frognet.Simulation.from_json(json.dumps(d), screen=False)
    assert old.summary()["generations"] == 0 and old.summary()["squares_visited"] == 0
    old.run(10)
    assert old.summary()["generations"] == 10


@pytest.mark.parametrize("key,value,message", [
    ("moves", -1, "moves is negative"),
    ("generations", -5, "generations is negative"),
    ("eeg_active", [1, -2, 3, 4], r"eeg_active\[1\] is negative"),
    ("visited", ["0" * 20] * 3 + ["0" * 19 + "2"] + ["0" * 20] * 16,
     r"visited\[3\] holds a mark other than 0 or 1"),
])
def test_a_dump_with_a_counter_out_of_its_range_is_refused(tmp_path, key, value, message):
    d = json.loads(straight(50).to_json())
    d[key] = value
    with pytest.raises(ValueError, match=message):
        frognet.Simulation.from_json(json.dumps(d))
    (tmp_path / "bad.json").write_text(json.dumps(d))
    r = batch("--resume", tmp_path / "bad.json", "--generations", 1)
    assert r.returncode == 2 and "cannot resume from" in r.stderr
    assert message.replace("\\", "") in r.stderr


def test_batch_resume_carries_the_figures(tmp_path):
    """frognet-batch --resume from a dump at 700 to 1000 reports a straight 1000's figures,
    as summary() does; generations_done is the resumed run's own."""
    assert batch("--struc", STRUC, "--param", PARAM, "--generations", 700,
                 "--state", tmp_path / "s.json").returncode == 0
    r = batch("--resume", tmp_path / "s.json", "--generations", 300, "--summary", tmp_path / "r.json")
    assert r.returncode == 0, r.stderr
    w = batch("--struc", STRUC, "--param", PARAM, "--generations", 1000, "--summary", tmp_path / "w.json")
    assert w.returncode == 0, w.stderr
    resumed, whole = (json.loads((tmp_path / n).read_text()) for n in ("r.json", "w.json"))
    assert resumed["figures"] == whole["figures"]
    assert resumed["generations_done"] == 300
    fig = straight(1000).summary()
    assert whole["figures"]["moves"] == fig["moves"]
    assert whole["figures"]["squares_visited"] == fig["squares_visited"]
