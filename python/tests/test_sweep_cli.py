"""frognet-sweep on bad input: refused before any run, with the key and line, exit 2; a
scheduler out of reach: a message within seconds, exit 1."""

import os
import subprocess
import time

import pytest

from conftest import SANITIZED
from frognet import sweep_results
from sweep_cluster import free_port
from sweep_env import DATA, env, sweep_command


def sweep(args, cwd, timeout=60):
    start = time.monotonic()
    p = subprocess.run(sweep_command() + args, cwd=cwd, env=env(), capture_output=True,
                       text=True, timeout=timeout)
    return p.returncode, p.stderr, time.monotonic() - start


GOOD = f'struc = "{DATA}/struc01.zub"\nparam = "{DATA}/param01.zub"\ngenerations = 10\n'


def test_bad_sweep_files_are_refused_before_any_run(tmp_path):
    cases = [
        ("colour = 3\n", "s.toml:4: colour: unknown key"),
        ("[parameters]\n\"NT_TH[12]\" = [1, 2]\n", "s.toml:5: NT_TH[12]: index 12 is outside"),
        ("[parameters]\nGAIN = [1, 2]\n", "s.toml:5: GAIN: unknown parameter \"GAIN\""),
        ("[parameters]\nATP = { from = 2, to = 1, step = 1 }\n", "s.toml:5: ATP: empty range"),
        ("[parameters]\nATP = { from = 2, to = }\n", "s.toml:5: not valid TOML"),
        ("seeds = { from = 1 }\n", "s.toml:4: seeds: a range needs \"from\" and \"to\""),
        # values the parameter set itself refuses, found before any run
        ("[parameters]\nATP = 0.1\n\"ACTIVE[4][2]\" = [0, 1, 2]\n",
         "s.toml:6: ACTIVE[4][2]: 2 is refused: ACTIVE is 0 or 1"),
        ("[parameters]\n\"FOR[1][3]\" = 0.5\n",
         "s.toml:5: FOR[1][3]: 0.5 is refused: the editor changes FOR for synapse types 2-7"),
        ("[parameters]\n\"REF_PERc[0][3]\" = 0.5\n",
         "s.toml:5: REF_PERc[0][3]: 0.5 is refused: REF_PERc has no editor"),
    ]
    for extra, message in cases:
        (tmp_path / "s.toml").write_text(GOOD + extra)
        code, err, _ = sweep(["s.toml", "-o", "r.csv"], tmp_path)
        assert code == 2 and f"frognet-sweep: {message}" in err, (extra, err)
        assert not (tmp_path / "r.csv").exists()
    (tmp_path / "s.toml").write_text(GOOD.replace("struc01.zub", "struc99.zub"))
    code, err, _ = sweep(["s.toml", "-o", "r.csv"], tmp_path)
    assert code == 2 and "s.toml:1: struc: no such file" in err, err
    code, err, _ = sweep(["absent.toml", "-o", "r.csv"], tmp_path)
    assert code == 2 and "absent.toml: cannot read the sweep file" in err, err
    # where the runs' files cannot go: a file in the way of their folder
    (tmp_path / "taken").write_text("a file\n")
    (tmp_path / "r-runs").write_text("a file\n")
    state = "[outputs]\nstate = true\n"
    for extra, message in [
        (state + 'folder = "taken"\n', f's.toml:6: outputs.folder: "{tmp_path}/taken" is no folder'),
        (state + 'folder = "taken/runs"\n',
         f's.toml:6: outputs.folder: "{tmp_path}/taken" is no folder'),
        (state, f's.toml:4: outputs: "{tmp_path}/r-runs" is no folder'),
    ]:
        (tmp_path / "s.toml").write_text(GOOD + extra)
        code, err, _ = sweep(["s.toml", "-o", "r.csv"], tmp_path)
        assert code == 2 and f"frognet-sweep: {message}" in err, (extra, err)
        assert not (tmp_path / "r.csv").exists()


def test_bad_arguments_exit_2(tmp_path):
    (tmp_path / "s.toml").write_text(GOOD)
    for args in (["s.toml"], ["s.toml", "-o", "r.csv", "--workers", "0"],
                 ["s.toml", "-o", "r.csv", "--workers", "2", "--scheduler", "tcp://x:1"],
                 ["s.toml", "-o", "r.csv", "--cores", "2"]):
        code, err, _ = sweep(args, tmp_path)
        assert code == 2 and err.startswith("frognet-sweep: "), (args, err)


def test_results_file_of_another_sweep_is_refused_untouched(tmp_path):
    (tmp_path / "s.toml").write_text(GOOD + "[parameters]\nATP = [0.1]\n")
    other = "# frognet-sweep results; sweep 0123456789abcdef; from x.toml; 1 runs\nrun\n"
    (tmp_path / "r.csv").write_text(other)
    code, err, _ = sweep(["s.toml", "-o", "r.csv"], tmp_path)
    assert code == 2 and "r.csv:1: results of another sweep" in err, err
    assert (tmp_path / "r.csv").read_text() == other
    (tmp_path / "r.csv").write_text("gen,cell\n1,2\n")
    code, err, _ = sweep(["s.toml", "-o", "r.csv"], tmp_path)
    assert code == 2 and "r.csv:1: not a frognet-sweep results file" in err, err


def test_unreachable_scheduler_is_told_within_seconds(tmp_path):
    (tmp_path / "s.toml").write_text(GOOD)
    code, err, seconds = sweep(["s.toml", "-o", "r.csv", "--scheduler",
                                f"tcp://127.0.0.1:{free_port()}"], tmp_path)
    assert code == 1 and "cannot reach the Dask scheduler at tcp://127.0.0.1:" in err, err
    assert seconds < 20
    assert len(err.strip().splitlines()) == 1, err


def test_a_full_disk_under_the_table_is_told_in_a_line_and_the_rows_so_far_stay(tmp_path):
    # a file system of 16 KiB fills up after some 40 rows of the 100
    folder = tmp_path / "small"
    folder.mkdir()
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", str(folder)],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        pytest.skip(f"no small file system to fill: {mounted.stderr.strip()}")
    try:
        (tmp_path / "s.toml").write_text(GOOD + "seeds = { from = 1, to = 100 }\n")
        code, err, _ = sweep(["s.toml", "-o", "small/t.csv", "--workers", "2"], tmp_path)
        assert code == 1, err
        assert err.strip().endswith('frognet-sweep: cannot write "small/t.csv": '
                                    'No space left on device'), err
        assert "Traceback" not in err, err
        kept = sweep_results.read(str(folder / "t.csv"))
        assert 10 < len(kept) < 100 and kept["run"].is_unique
        assert not [n for n in os.listdir(folder) if n != "t.csv"]  # no temporary left
    finally:
        subprocess.run(["umount", str(folder)], check=True)


def test_ctrl_c_in_a_terminal_says_where_it_stopped_in_one_line(tmp_path):
    """A terminal's Ctrl-C reaches the whole foreground process group: the client and the
    local cluster's workers. The workers ignore it, the client stops them and says in one
    line where the sweep stopped; the same command then does only the runs left."""
    import signal
    # runs long enough to be interrupted in the middle, short enough for the rest to be done
    # again in the sanitizer build too
    long_run = "generations = 40000" if SANITIZED else "generations = 400000"
    (tmp_path / "s.toml").write_text(GOOD.replace("generations = 10", long_run)
                                     + "seeds = { from = 1, to = 24 }\n")
    p = subprocess.Popen(sweep_command() + ["s.toml", "-o", "r.csv", "--workers", "2"],
                         cwd=tmp_path, env=env(), stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and p.poll() is None:
            table = tmp_path / "r.csv"
            if table.exists() and table.read_text().count("\n") >= 3:  # a run's row is in
                break
            time.sleep(0.05)
        assert p.poll() is None, p.communicate()
        os.killpg(p.pid, signal.SIGINT)  # as the terminal sends it
        out, err = p.communicate(timeout=60)
    finally:
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGKILL)
    assert p.returncode == 130 and out == "", (p.returncode, err)
    assert "Traceback" not in err and "KeyboardInterrupt" not in err, err
    told = [line for line in err.splitlines() if "interrupted" in line]
    assert told == [err.splitlines()[-1]], err
    done = len(sweep_results.read(tmp_path / "r.csv"))
    assert 0 < done < 24
    assert told[0].startswith(f"frognet-sweep: interrupted: {done} of 24 runs in r.csv; "
                              "the same command goes on from there"), told
    # the client stopped its workers: soon nothing of the process group is left
    deadline = time.monotonic() + 30
    while True:
        try:
            os.killpg(p.pid, 0)
        except ProcessLookupError:
            break
        assert time.monotonic() < deadline, "a worker outlived the interrupted sweep"
        time.sleep(0.1)
    code, err, _ = sweep(["s.toml", "-o", "r.csv", "--workers", "2"], tmp_path, timeout=180)
    assert code == 0 and f"{24 - done} done now" in err, err


def test_input_files_of_the_wrong_kind_are_refused_with_the_checkers_words(tmp_path):
    """Swapped files, or a file of neither kind, would run every run on the defaults and be
    marked ok: refused before any run, with what frognet-batch --check prints for the file.
    Findings of another sort (a tag with a typo) still run and are counted in each row."""
    import shutil
    for name in ("struc01.zub", "param01.zub"):
        shutil.copy(os.path.join(DATA, name), tmp_path / name)
    (tmp_path / "notes.zub").write_text("a shopping list\nbread\n")
    (tmp_path / "empty.zub").write_text("")
    lines = (tmp_path / "param01.zub").read_text().split("\n")
    lines[lines.index(">NT_TH--------")] = ">NT_TH-------"
    (tmp_path / "typo.zub").write_text("\n".join(lines))
    checker = os.environ.get("FROGNET_BATCH")
    cases = [  # struc, param, the line and key refused, the file the checker is asked about
        ("param01.zub", "struc01.zub", "1: struc",
         '"param01.zub" is a parameter file, not a structure file (struc and param swapped?)',
         "param01.zub"),
        ("struc01.zub", "struc01.zub", "2: param",
         '"struc01.zub" is a structure file, not a parameter file (struc and param swapped?)',
         "struc01.zub"),
        ("struc01.zub", "notes.zub", "2: param",
         '"notes.zub" is no parameter file: neither kind\'s tags are in it', "notes.zub"),
        ("empty.zub", "param01.zub", "1: struc",
         '"empty.zub" is no structure file: neither kind\'s tags are in it', "empty.zub"),
        (["struc01.zub", "param01.zub"], "param01.zub", "1: struc",
         '"param01.zub" is a parameter file, not a structure file (struc and param swapped?)',
         "param01.zub"),
    ]
    for struc, param, where, why, checked in cases:
        (tmp_path / "s.toml").write_text(f"struc = {struc!r}\nparam = {param!r}\n"
                                         "generations = 10\n".replace("'", '"'))
        code, err, _ = sweep(["s.toml", "-o", "r.csv"], tmp_path)
        said = f"frognet-sweep: s.toml:{where}: {why}; frognet-batch --check {checked} says:\n"
        assert code == 2 and err.startswith(said), (struc, param, err)
        assert not (tmp_path / "r.csv").exists()
        if checker:
            check = subprocess.run([checker, "--check", checked], cwd=tmp_path,
                                   capture_output=True, text=True)
            assert err == said + check.stdout, err
    (tmp_path / "s.toml").write_text('struc = "struc01.zub"\nparam = "typo.zub"\n'
                                     "generations = 10\nseeds = [1, 2]\n")
    code, err, _ = sweep(["s.toml", "-o", "r.csv"], tmp_path)
    assert code == 0, err
    rows = sweep_results.read(tmp_path / "r.csv")
    assert list(rows["status"]) == ["ok", "ok"] and (rows["messages"] > 0).all()
