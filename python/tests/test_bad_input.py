"""Bad arguments give a clear exception naming what was wrong, and change nothing."""

import os

import pytest

from conftest import PARAM, STRUC, batch, sample

import frognet


def test_unopenable_files_are_named(tmp_path):
    for struc, param, named in [(tmp_path / "none.zub", PARAM, "none.zub"),
                                (STRUC, tmp_path / "gone.zub", "gone.zub"),
                                (tmp_path, PARAM, str(tmp_path))]:
        with pytest.raises(OSError) as e:
            frognet.Simulation(struc=struc, param=param)
        assert named in str(e.value)


def test_reader_messages_are_warnings_and_kept(tmp_path):
    struc = open(STRUC).read().replace(">Eeg0--------- 0 23", ">Eeg0--------- 0 123")
    struc = struc[:struc.index(">end.")]
    (tmp_path / "s.zub").write_text(struc)
    with pytest.warns(frognet.ReaderWarning) as caught:
        sim = frognet.Simulation(struc=tmp_path / "s.zub", param=PARAM)
    assert len(sim.messages) >= 2
    assert [str(w.message) for w in caught] == sim.messages
    # The batch program prints the same lines on standard error, each headed by the
    # program's name: the readers' messages and the notice naming the file checker.
    assert "passed over (frognet-batch --check" in sim.messages[-1]
    r = batch("--struc", tmp_path / "s.zub", "--param", PARAM, "--generations", 1)
    assert r.stderr.splitlines() == ["frognet-batch: " + m for m in sim.messages]
    with pytest.warns(frognet.ReaderWarning):
        from_texts = frognet.Simulation.from_texts(struc, open(PARAM, "rb").read(),
                                                   struc_name=str(tmp_path / "s.zub"))
    assert from_texts.messages == sim.messages


CALLS = [
    (lambda s: frognet.Simulation(struc=3), TypeError),
    (lambda s: frognet.Simulation.from_texts(3, b""), TypeError),
    (lambda s: frognet.Simulation(struc=STRUC, param=PARAM, seed=-1), ValueError),
    (lambda s: frognet.Simulation(struc=STRUC, param=PARAM, seed=32768), ValueError),
    (lambda s: frognet.Simulation(struc=STRUC, param=PARAM, seed="1"), TypeError),
    (lambda s: s.run(-1), ValueError),
    (lambda s: s.run("10"), TypeError),
    (lambda s: s.run(2.5), TypeError),
    (lambda s: s.keys("{nokey}"), ValueError),
    (lambda s: s.keys(b"0"), TypeError),
    (lambda s: s.keys("{shot /no/such/dir/x.png}"), OSError),
    (lambda s: s.keys("vx{bs}/no/such/dir/p.zub{ret}"), OSError),  # a save that failed
    (lambda s: s.record(every=0), ValueError),
    (lambda s: s.record(every=1.5), TypeError),
    (lambda s: s.record(variables=["Nope[1]"]), KeyError),
    (lambda s: s.record(variables=["SynWei[100][0]"]), IndexError),
    (lambda s: s.record(variables=["SynWei[3]"]), IndexError),
    (lambda s: s.record(variables=["NtInp1[3][8]"]), IndexError),
    (lambda s: s.record(variables=["State 3"]), ValueError),
    (lambda s: s.record(variables=[3]), TypeError),
    (lambda s: s.screenshot("/no/such/dir/x.png"), OSError),
    (lambda s: s.save_params("/no/such/dir/p.zub"), OSError),
    (lambda s: s.net.NoSuchArray, AttributeError),
    (lambda s: s.params[3], TypeError),
    (lambda s: s.params["NT_TH"]["a"], TypeError),
    (lambda s: s.params["NT_TH"][1, 2], IndexError),
    (lambda s: frognet.Simulation.from_json(3), TypeError),
]


@pytest.mark.parametrize("call,error", CALLS)
def test_bad_calls_raise_and_change_nothing(call, error):
    sim = sample()
    sim.run(5)
    before = sim.to_json()
    with pytest.raises(error) as e:
        call(sim)
    assert str(e.value)
    assert sim.to_json() == before


def test_recorder_files_that_cannot_be_written(tmp_path):
    sim = sample()
    rec = sim.record()
    sim.run(10)
    with pytest.raises(OSError, match="no/such"):
        rec.write_csv(eeg=tmp_path / "no" / "such" / "eeg.csv")


def test_save_params_writes_what_key_v_writes(tmp_path, monkeypatch):
    sim = sample()
    sim.params["ATP"] = 0.625
    sim.save_params(tmp_path / "p.zub")
    by_key = sample()
    by_key.params["ATP"] = 0.625
    monkeypatch.chdir(tmp_path)
    by_key.keys("vx{bs}k.zub{ret}")
    again = frognet.Simulation(struc=STRUC, param=tmp_path / "p.zub")
    assert again.params["ATP"] == 0.625
    assert (tmp_path / "p.zub").read_bytes() == (tmp_path / "k.zub").read_bytes()


# Calls that write or read a file named with a NUL character: the C library would stop the
# name at the NUL, and open or write another file than the one named.
NUL_CALLS = [
    ("structure file", lambda s, p: frognet.Simulation(struc=STRUC + "\0.png", param=PARAM)),
    ("parameter file", lambda s, p: frognet.Simulation(struc=STRUC, param=PARAM + "\0x")),
    ("screenshot", lambda s, p: s.screenshot(p + "\0.png")),
    ("screenshot, bytes", lambda s, p: s.screenshot(p.encode() + b"\0.png")),
    ("parameter save", lambda s, p: s.save_params(p + "\0.zub")),
    ("spikes export", lambda s, p: s.record().write_csv(spikes=p + "\0.csv")),
    ("variables export", lambda s, p: s.record().write_csv(variables=p + "\0.csv")),
]


@pytest.mark.parametrize("what,call", NUL_CALLS, ids=[c[0] for c in NUL_CALLS])
def test_file_names_with_a_nul_are_refused_and_nothing_is_written(tmp_path, what, call):
    sim = sample()
    sim.run(3)
    cut = str(tmp_path / "cut")
    with pytest.raises(ValueError, match="NUL"):
        call(sim, cut)
    assert not (tmp_path / "cut").exists(), "the name up to the NUL was written"


def test_two_tables_of_a_recorder_never_go_to_one_file(tmp_path):
    sim = sample()
    rec = sim.record(variables=["State[3]"])
    sim.run(20)
    (tmp_path / "old.csv").write_text("kept\n")
    (tmp_path / "link.csv").symlink_to(tmp_path / "old.csv")
    os.link(tmp_path / "old.csv", tmp_path / "hard.csv")
    same = [
        {"spikes": tmp_path / "t.csv", "eeg": tmp_path / "t.csv"},
        {"agent": tmp_path / "t.csv", "variables": str(tmp_path / "." / "t.csv")},
        {"spikes": tmp_path / "old.csv", "agent": tmp_path / "link.csv"},
        {"eeg": tmp_path / "hard.csv", "variables": tmp_path / "old.csv"},
        {"spikes": "/dev/null", "eeg": "/dev/null"},
    ]
    for paths in same:
        with pytest.raises(ValueError, match="name the same file"):
            rec.write_csv(**paths)
        assert not (tmp_path / "t.csv").exists(), paths
        assert (tmp_path / "old.csv").read_text() == "kept\n", paths
    rec.write_csv(spikes=tmp_path / "s.csv", eeg=tmp_path / "e.csv")
    assert (tmp_path / "s.csv").read_text().startswith("gen,cell\n")
    assert (tmp_path / "e.csv").read_text().startswith("gen,eeg0,")


def test_file_names_that_are_no_utf8_are_the_files_of_those_names(tmp_path, monkeypatch):
    # Linux file names are bytes: a Latin-1 name (b"\xe9t\xe9") is a file like any other,
    # given as bytes or as the str Python makes of it (os.fsdecode).
    monkeypatch.chdir(tmp_path)
    latin = b"\xe9t\xe9"
    damaged = open(STRUC, "rb").read().replace(b">Eeg0--------- 0 23", b">Eeg0--------- 0 123")
    (tmp_path / os.fsdecode(latin + b".zub")).write_bytes(damaged)
    sim = sample()
    rec = sim.record()
    sim.run(5)
    open(latin + b".json", "w").write(sim.to_json())
    written = [
        (lambda n: sim.screenshot(n + b".png"), b".png"),
        (lambda n: sim.save_params(os.fsdecode(n + b".par")), b".par"),
        (lambda n: rec.write_csv(spikes=n + b".csv"), b".csv"),
        (lambda n: rec.write_csv(variables=os.fsdecode(n + b".var")), b".var"),
    ]
    for call, suffix in written:
        call(latin)
        assert os.path.getsize(latin + suffix) > 0, suffix
    assert frognet.Simulation(struc=STRUC, param=os.fsdecode(latin + b".par")).params == sim.params
    assert frognet.Simulation.from_json(os.fsdecode(latin + b".json")).to_json() == sim.to_json()
    with pytest.warns(frognet.ReaderWarning):
        loaded = frognet.Simulation(struc=latin + b".zub", param=PARAM)
    assert loaded.messages and os.fsdecode(latin + b".zub") in loaded.messages[0]
    with pytest.warns(frognet.ReaderWarning):
        texts = frognet.Simulation.from_texts(damaged, open(PARAM, "rb").read(),
                                              struc_name=os.fsdecode(latin + b".zub"))
    assert texts.messages == loaded.messages
    for missing in (lambda: frognet.Simulation(struc=latin + b"-x.zub", param=PARAM),
                    lambda: frognet.Simulation.from_json(os.fsdecode(latin + b"-x.json")),
                    lambda: sim.screenshot(b"no-dir/" + latin + b".png")):
        with pytest.raises(OSError) as e:
            missing()
        assert os.fsdecode(latin) in str(e.value)
    # in a key script, as in frognet-batch's, a file name is taken as its bytes, and a key
    # that is no UTF-8 text is refused
    sim.keys(os.fsdecode(b"{shot " + latin + b"-key.png}"))
    assert os.path.getsize(latin + b"-key.png") > 0
    with pytest.raises(ValueError, match="not UTF-8 text at column 1"):
        sim.keys(os.fsdecode(latin))


@pytest.mark.parametrize("set_it", [
    lambda p: p.__setitem__("ATP", 10 ** 400),
    lambda p: p["NT_TH"].__setitem__(4, -10 ** 400),
    lambda p: p["CAT"][2].__setitem__(5, 10 ** 400),
    lambda p: p["FOR"].__setitem__((2, 3), 10 ** 400),
    lambda p: p.__setitem__("NT_PO", [10 ** 400] * 8),
    lambda p: p.__setitem__("HL_AUX", 10 ** 400),
])
def test_a_whole_number_too_large_for_a_float_is_a_value_error(sim, set_it):
    # the docs promise ValueError for a value the parameter set cannot take (before:
    # OverflowError from the conversion to a float, for the reals)
    before = sim.params.to_dict()
    with pytest.raises(ValueError, match="the number is too large"):
        set_it(sim.params)
    assert sim.params.to_dict() == before
