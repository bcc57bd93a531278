"""The worked example of docs/python.md runs as written, and the figures are made from a
recorder and from the batch program's exports."""

import os
import re
import shutil
import subprocess

import pytest

from conftest import BATCH, PARAM, SANITIZED, SOURCE, STRUC, batch

import frognet
import frognet.plot


def example_code():
    text = open(os.path.join(SOURCE, "docs", "python.md")).read()
    blocks = re.findall(r"```python\n(.*?)```", text, re.S)
    assert blocks, "docs/python.md has its example"
    return "\n".join(blocks)


@pytest.mark.skipif(SANITIZED, reason="10 000 generations and a figure: the normal build runs it")
def test_worked_example_runs_and_makes_its_figure(tmp_path, monkeypatch, capsys):
    shutil.copytree(os.path.join(SOURCE, "data"), tmp_path / "data")
    (tmp_path / "docs").mkdir()
    monkeypatch.chdir(tmp_path)
    exec(compile(example_code(), "docs/python.md", "exec"), {})
    out = capsys.readouterr().out
    assert "fired_percent" in out and "spikes in the second run" in out
    png = tmp_path / "docs" / "python-example.png"
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n" and png.stat().st_size > 20000


def test_frognet_plot_makes_the_page_from_batch_exports(tmp_path):
    r = batch("--struc", STRUC, "--param", PARAM, "--generations", 600,
              "--spikes", tmp_path / "s.csv", "--eeg", tmp_path / "e.csv",
              "--agent", tmp_path / "a.csv", "--state", tmp_path / "s.json")
    assert r.returncode == 0
    plot = os.path.join(os.path.dirname(os.environ.get("FROGNET_BATCH", "")), "frognet-plot")
    if not os.path.exists(plot):
        pytest.skip("frognet-plot is made by the CMake build")
    out = tmp_path / "page.png"
    r = subprocess.run([plot, "--spikes", tmp_path / "s.csv", "--eeg", tmp_path / "e.csv",
                        "--agent", tmp_path / "a.csv", "--state", tmp_path / "s.json",
                        "-o", out], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    assert out.read_bytes()[:4] == b"\x89PNG"
    r = subprocess.run([plot, "--spikes", tmp_path / "none.csv", "--eeg", tmp_path / "e.csv",
                        "--agent", tmp_path / "a.csv", "-o", out], capture_output=True, text=True)
    assert r.returncode == 2 and "none.csv" in r.stderr


def test_the_page_from_the_batch_exports_has_all_four_panels(tmp_path):
    names = {k: tmp_path / f"{k}.csv" for k in ("spikes", "eeg", "agent", "weights")}
    args = ["--struc", STRUC, "--param", PARAM, "--generations", 600]
    for k, f in names.items():
        args += [f"--{k}", f]
    assert batch(*args).returncode == 0
    data = frognet.plot.frames(**names)
    fig = frognet.plot.page(data)
    raster, eeg, path, weights = fig.axes
    assert raster.get_images() and eeg.get_lines() and path.get_lines()
    # A line per growing synapse (and, for so many, their mean), and no "no weights recorded".
    synapses = [ln for ln in weights.get_lines() if ln.get_label() != "mean"]
    assert len(synapses) == len(frognet.Simulation(STRUC, PARAM).growing_synapses()) == 60
    assert not weights.texts


def test_path_is_drawn_in_the_programs_square_colours():
    sim = frognet.Simulation(struc=STRUC, param=PARAM)
    rec = sim.record(variables={"SynWei": sim.growing_synapses()[:2]})
    sim.run(200)
    ax = frognet.plot.path(rec, sim)
    image = ax.get_images()[0].get_array()
    palette = frognet._frognet.PALETTE
    v = int(sim.world[9, 9])
    rgb = palette[frognet._frognet.SQUARE_COLOURS[v]]
    assert [round(c * 255) for c in image[9, 9][:3]] == [rgb >> 16, (rgb >> 8) & 255, rgb & 255]
    fig = frognet.plot.page(rec, sim)
    assert len(fig.axes) == 4
    assert len(frognet.plot.weights(rec).get_lines()) == 2


def test_matplotlib_is_imported_only_for_a_figure():
    import sys
    code = ("import sys, frognet, frognet.plot\n"
            "assert 'matplotlib' not in sys.modules\n"
            "frognet.plot.frames()\n"
            "assert 'matplotlib' not in sys.modules\n")
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr


def test_frognet_plot_draws_exports_without_rows(tmp_path):
    plot = os.path.join(os.path.dirname(os.environ.get("FROGNET_BATCH", "")), "frognet-plot")
    if not os.path.exists(plot):
        pytest.skip("frognet-plot is made by the CMake build")
    for n in (0, 50):
        r = batch("--struc", STRUC, "--param", PARAM, "--generations", n,
                  "--spikes", tmp_path / f"s{n}.csv", "--eeg", tmp_path / f"e{n}.csv",
                  "--agent", tmp_path / f"a{n}.csv", "--state", tmp_path / f"st{n}.json")
        assert r.returncode == 0, r.stderr

    def inputs(n, spikes=None):
        return ["--spikes", tmp_path / (spikes or f"s{n}.csv"), "--eeg", tmp_path / f"e{n}.csv",
                "--agent", tmp_path / f"a{n}.csv", "--state", tmp_path / f"st{n}.json"]

    drawn = [
        ("a run of no generation: every table without rows", inputs(0)),
        ("no cell fired: spikes without rows, the rest with", inputs(50, spikes="s0.csv")),
    ]
    for what, args in drawn:
        out = tmp_path / "page.png"
        r = subprocess.run([plot, *args, "-o", out], capture_output=True, text=True)
        assert r.returncode == 0, (what, r.stderr)
        assert out.read_bytes()[:4] == b"\x89PNG", what
        out.unlink()


def test_frognet_plot_refuses_what_it_cannot_draw_at_once(batch_run_3000, tmp_path):
    # files that are no exports (a device without end, a FIFO nobody writes), a state dump
    # of another shape and a word where a number goes: a message and exit 2, at once
    # (before: /dev/zero filled the memory, the FIFO waited for ever, the rest tracebacks)
    import json
    import threading
    plot = os.path.join(os.path.dirname(os.environ.get("FROGNET_BATCH", "")), "frognet-plot")
    if not os.path.exists(plot):
        pytest.skip("frognet-plot is made by the CMake build")
    d = batch_run_3000
    good = {"--spikes": d / "spikes.csv", "--eeg": d / "eeg.csv", "--agent": d / "agent.csv",
            "--state": d / "state.json"}
    os.mkfifo(tmp_path / "fifo")
    dump = json.loads((d / "state.json").read_text())
    odd_dumps = {"list.json": [1, 2], "short.json": dict(dump, World=dump["World"][:5]),
                 "colours.json": dict(dump, NtCol=[[1, 2]]),
                 "squares.json": dict(dump, World=["9" * 20] * 20)}
    for name, value in odd_dumps.items():
        (tmp_path / name).write_text(json.dumps(value))
    eeg = (d / "eeg.csv").read_text().split("\n")
    eeg[5] = "4,x,0,0,0"
    (tmp_path / "eeg-word.csv").write_text("\n".join(eeg))
    (tmp_path / "no-cell.csv").write_text("gen,neuron\n1,2\n")
    cases = [
        ("--spikes", "/dev/zero", 'cannot read "/dev/zero": a character device, not a regular file'),
        ("--spikes", tmp_path / "fifo", "a FIFO, not a regular file"),
        ("--eeg", tmp_path, "a folder, not a regular file"),
        ("--state", tmp_path / "fifo", "a FIFO, not a regular file"),
        ("--state", tmp_path / "list.json", "not a state dump (no JSON object)"),
        ("--state", tmp_path / "short.json", '"World" is not 20 rows of 20 squares 0-7'),
        ("--state", tmp_path / "squares.json", '"World" is not 20 rows of 20 squares 0-7'),
        ("--state", tmp_path / "colours.json", '"NtCol" is not 2 rows of 8 colours 0-15'),
        ("--state", d / "spikes.csv", "not a state dump (not JSON"),
        ("--eeg", tmp_path / "eeg-word.csv", f"{tmp_path}/eeg-word.csv:6: column \"eeg0\" holds 'x', not a number"),
        ("--spikes", tmp_path / "no-cell.csv", 'no column "cell": not the spikes export'),
    ]
    for option, path, words in cases:
        args = [str(a) for k, v in dict(good, **{option: path}).items() for a in (k, v)]
        ended = []
        t = threading.Thread(target=lambda: ended.append(subprocess.run(
            [plot, *args, "-o", str(tmp_path / "page.png")], capture_output=True, text=True,
            timeout=60)))
        t.start()
        t.join(30)
        if t.is_alive():  # let it go: a writer that comes and goes ends the wait
            os.close(os.open(tmp_path / "fifo", os.O_WRONLY | os.O_NONBLOCK))
            t.join()
        r = ended[0]
        assert r.returncode == 2 and words in r.stderr, (option, path, r.stderr)
        assert r.stderr.startswith("frognet-plot: ") and "Traceback" not in r.stderr, r.stderr
        assert not (tmp_path / "page.png").exists()


# --- The documentation's commands and examples, run as a new user runs them ---------------

BUILD = os.path.dirname(BATCH)
DOCS = ("README.md",) + tuple(sorted(
    "docs/" + f for f in os.listdir(os.path.join(SOURCE, "docs")) if f.endswith(".md")))


def doc(name):
    with open(os.path.join(SOURCE, name), encoding="utf-8") as f:
        return f.read()


def code_blocks(name, language):
    return re.findall(rf"```{language}\n(.*?)```", doc(name), re.S)


def block_starting(name, language, start):
    found = [b for b in code_blocks(name, language) if b.startswith(start)]
    assert len(found) == 1, f"{name} has one {language} block starting {start!r}"
    return found[0]


def top_folder(tmp_path):
    """A folder laid out like the repository's top, where the documented commands are run:
    the sample files, the examples, the scripts, and build/ holding this build's programs."""
    top = tmp_path / "top"
    top.mkdir()
    for sub in ("data", "examples", "scripts"):
        shutil.copytree(os.path.join(SOURCE, sub), top / sub)
    (top / "build").symlink_to(BUILD)
    return top


def help_text(program):
    words = program.split()
    path = os.path.join(BUILD, words[0])
    if not os.path.exists(path):
        pytest.skip(f"{words[0]} is made by the CMake build")
    r = subprocess.run([path, *words[1:], "--help"], capture_output=True, text=True,
                       env=dict(os.environ, MPLBACKEND="Agg"))
    assert r.returncode == 0 and r.stderr == "", (program, r.returncode, r.stderr)
    return r.stdout


# Every option a program's --help names, and where the documentation tells of it. A new
# option must be added here, and so to the documentation, for this test to pass.
OPTIONS = [
    ("frognet", ["--struc", "--param", "--speed", "--version"]),
    ("frognet-batch", ["--struc", "--param", "--seed", "--resume", "--generations", "--keys",
                       "--keys-file", "--state", "--screenshot", "--spikes", "--eeg",
                       "--agent", "--summary", "--check", "--version",
                       "--record", "--record-every", "--record-from", "--record-to",
                       "--record-fps", "--record-max-mb",
                       "--weights", "--weights-every", "--weights-of"]),
    ("frognet-sweep", ["--output", "--workers", "--scheduler", "--retry-failed",
                       "--version"]),
    ("frognet-plot", ["--spikes", "--eeg", "--agent", "--state", "--struc", "--weights",
                      "--eeg-window", "--title", "--output", "--sweep", "--metric", "--x", "--y",
                      "--curves", "--version"]),
    ("frognet-plot --sweep", ["--sweep", "--metric", "--x", "--y", "--where", "--facet",
                              "--curves", "--by", "--output"]),
]


@pytest.mark.parametrize("program,options", OPTIONS, ids=[p for p, _ in OPTIONS])
def test_every_option_in_a_help_text_is_documented(program, options):
    text = help_text(program)
    named = set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text)) - {"--help"}
    assert named == set(options), (program, sorted(named ^ set(options)))
    docs = "\n".join(doc(d) for d in DOCS)
    undocumented = [o for o in options
                    if not re.search(rf"(?<![\w-]){re.escape(o)}(?![\w-])", docs)
                    and not (o == "--output" and "-o " in docs)]
    assert not undocumented, (program, undocumented)


@pytest.mark.parametrize("args,message", [
    (["--speed"], "frognet: --speed needs a value (see --help)\n"),
    (["--struc"], "frognet: --struc needs a value (see --help)\n"),
    (["--struc", "s.zub", "--param"], "frognet: --param needs a value (see --help)\n"),
    (["--speed", "fast"], "frognet: --speed takes generations per second, 0 to 1000000\n"),
    (["--struc", "s.zub"], "frognet: --struc and --param go together\n"),
    (["--colour"], "frognet: unknown argument \"--colour\" (see --help)\n"),
])
def test_the_window_program_says_what_is_wrong_with_its_arguments(args, message):
    path = os.path.join(BUILD, "frognet")
    if not os.path.exists(path):
        pytest.skip("frognet is made by the CMake build")
    # refused before any display is opened
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    r = subprocess.run([path, *args], capture_output=True, text=True, env=env, timeout=30)
    assert (r.returncode, r.stderr) == (2, message)


def test_the_decisions_give_the_pace_the_window_and_the_page_run_at():
    decisions = doc("docs/decisions.md")
    said = re.search(r"The window and the web page run at (\d+) generations a second unless "
                     r"told otherwise", " ".join(decisions.split()))
    assert said, "the decisions name the pace of the window and the page"
    pace = said.group(1)
    assert f"(default {pace};" in help_text("frognet")
    page = open(os.path.join(SOURCE, "web", "page.js"), encoding="utf-8").read()
    assert f"runs go at {pace} generations a second" in page


def test_the_sweep_figures_help_is_where_the_page_help_sends_you():
    told = re.search(r"\((frognet-plot [^()]*?) --help tells more\)",
                     " ".join(help_text("frognet-plot").split()))
    assert told, "the page's help names the sweep figures' help"
    assert told.group(1) == "frognet-plot --sweep"
    assert "--metric" in help_text("frognet-plot --sweep")


def run_block(block, cwd, timeout=300):
    r = subprocess.run(["bash", "-e", "-c", block], cwd=cwd, capture_output=True, text=True,
                       env=dict(os.environ, MPLBACKEND="Agg"), timeout=timeout)
    assert r.returncode == 0, (block, r.stdout, r.stderr)
    return r


# The shell blocks of the documentation that run in seconds: the block (by its first
# words), and the files it must leave in the top folder.
SHELL_BLOCKS = [
    ("README.md", "build/frognet-batch --struc data/struc01.zub --param data/param01.zub --generations 1000",
     ["state.json", "screen.png", "summary.json", "s.csv", "e.csv", "a.csv", "w.csv", "page.png"]),
    ("docs/batch.md", "build/frognet-batch --struc data/struc01.zub --param data/param01.zub --generations 5000",
     ["s.json", "s.png", "spikes.csv", "eeg.csv", "agent.csv", "weights.csv", "cell1.png"]),
    ("docs/python.md", "build/frognet-batch --struc data/struc01.zub",
     ["s.csv", "e.csv", "a.csv", "w.csv", "s.json", "page.png"]),
    # the sweep and its figure: the second command reads the table the first writes
    ("README.md", "build/frognet-sweep examples/tuning.toml -o tuning.csv",
     ["tuning.csv", "tuning-moves-collisions.png"]),
    ("docs/sweeps.md", "build/frognet-sweep examples/avoid_walls.toml",
     ["walls.csv", "walls-curves.png", "walls-learning.png"]),
]


@pytest.mark.skipif(SANITIZED, reason="5000 generations and figures: the normal build runs them")
@pytest.mark.parametrize("name,start,files", SHELL_BLOCKS, ids=[n for n, _, _ in SHELL_BLOCKS])
def test_documented_commands_run_and_write_what_they_name(tmp_path, name, start, files):
    if not os.path.exists(os.path.join(BUILD, "frognet-plot")):
        pytest.skip("frognet-plot is made by the CMake build")
    top = top_folder(tmp_path)
    run_block(block_starting(name, "sh", start), top)
    for f in files:
        assert (top / f).stat().st_size > 0, f


def test_the_readme_python_line_imports_the_built_package(tmp_path):
    """scripts/python.sh as the README shows it, in a top folder whose build/ is this build:
    the package of the build tree, its sample files where the repository keeps them."""
    top = top_folder(tmp_path)
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    r = subprocess.run(["bash", "-e", "-c", block_starting("README.md", "sh", "scripts/python.sh")],
                       cwd=top, env=env, capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    version, found = r.stdout.rstrip("\n").split(" ", 1)
    assert version == frognet.__version__
    assert found == repr(frognet.samples())


@pytest.mark.skipif(SANITIZED, reason="5000 generations and a figure: the normal build runs it")
def test_the_readme_python_example_runs(tmp_path, monkeypatch):
    top = top_folder(tmp_path)
    monkeypatch.chdir(top)
    code = block_starting("README.md", "python", "import frognet")
    scope = {}
    exec(compile(code, "README.md", "exec"), scope)
    assert (top / "run.png").read_bytes()[:4] == b"\x89PNG"
    assert scope["sim"].gen == 0 and scope["weights"].dtype.name == "float32"


def test_the_check_example_is_what_the_checker_prints(tmp_path):
    """The sample parameter file with a value that is no number and a tag with a typo, as
    the batch page's example shows them."""
    text = doc("docs/batch.md")
    block = re.search(r"```\n\$ build/frognet-batch --check param01.zub\n(.*?)```", text, re.S)
    assert block, "docs/batch.md shows a --check"
    lines = open(PARAM).read().split("\n")
    aux = lines.index(">HL_AUX-------")
    lines[aux + 1] = "    ten"
    lines[lines.index(">NT_TH--------")] = ">NT_TH-------"
    (tmp_path / "param01.zub").write_text("\n".join(lines))
    r = batch("--check", "param01.zub", cwd=tmp_path)
    assert (r.returncode, r.stdout, r.stderr) == (1, block.group(1), "")
    run = batch("--struc", STRUC, "--param", "param01.zub", "--generations", 1, cwd=tmp_path)
    told = re.search(r"prints one line on standard error for each file with findings, `([^`]*)`",
                     " ".join(text.split()))
    assert run.returncode == 0 and run.stderr == told.group(1) + "\n", run.stderr


def test_the_sweep_file_sample_is_one_sweep_files_take(tmp_path):
    from frognet import sweep_file
    top = top_folder(tmp_path)
    # the sample sweeps a second parameter file of the user's own
    shutil.copy(PARAM, top / "data" / "param02.zub")
    (top / "examples" / "all.toml").write_text(block_starting("docs/sweeps.md", "toml", "struc ="))
    s = sweep_file.load(str(top / "examples" / "all.toml"))
    assert s.swept_columns == ["param", "ATP", "NT_TH[4]", "CAT[2][5]"]
    assert s.values["NT_TH[4]"] == [1.4, 1.45, 1.5, 1.55, 1.6]
    assert s.values["CAT[2][5]"] == [0.0, 0.05, 0.1, 0.15, 0.2]
    assert s.checkpoints == [1000, 2000, 3000, 4000]
    assert sorted(s.outputs) == ["agent", "eeg", "screenshot", "spikes", "state", "weights"]
    assert s.weights == {"weights_every": 100, "weights_of": "growing"}
    assert len(s.runs) == 2 * 10 * 3 * 5 * 5


def test_the_sweeps_page_names_the_tuning_sweep_as_the_results_table_does():
    from frognet import sweep_file
    header = re.search(r"`(# frognet-sweep results; sweep ([0-9a-f]{16}); from "
                       r"examples/tuning.toml; (\d+) runs)`", " ".join(doc("docs/sweeps.md").split()))
    assert header, "docs/sweeps.md shows the results table's first line"
    cwd = os.getcwd()
    try:
        os.chdir(SOURCE)
        s = sweep_file.load("examples/tuning.toml")
    finally:
        os.chdir(cwd)
    assert (header.group(2), int(header.group(3))) == (s.identity(), len(s.runs))


@pytest.mark.skipif(SANITIZED, reason="150 runs on a local cluster: the normal build runs them")
def test_the_tuning_sweep_runs_and_its_figures_are_drawn(tmp_path):
    if not os.path.exists(os.path.join(BUILD, "frognet-sweep")):
        pytest.skip("frognet-sweep is made by the CMake build")
    top = top_folder(tmp_path)
    block = block_starting("docs/sweeps.md", "sh", "build/frognet-sweep examples/tuning.toml")
    # tuning_goals.py exits 1 when no pair of values meets every goal for every seed
    lines = [line.split("#")[0].rstrip() + (" || test $? = 1" if "tuning_goals" in line else "")
             for line in block.splitlines()]
    r = run_block("\n".join(lines), top)
    assert (top / "tuning-moves-collisions.png").read_bytes()[:4] == b"\x89PNG"
    first = (top / "tuning.csv").read_text().split("\n")[0]
    assert f"`{first}`" in " ".join(doc("docs/sweeps.md").split()), first
    # the figure's text: the sample's values meet every goal with nine of the ten seeds
    assert "== NT_TH[4] = 1.5, NT_PO[6] = 0.6: 9 of 10 seeds meet every goal" in r.stdout


@pytest.mark.parametrize("args,message", [
    ([], "usage: examples/tuning_goals.py RESULTS.csv"),
    (["absent.csv"], "tuning_goals.py: cannot read \"absent.csv\": No such file or directory"),
    (["plain.csv"], "tuning_goals.py: cannot read \"plain.csv\": "),
])
def test_the_goals_example_tells_a_bad_table_from_missed_goals(tmp_path, args, message):
    """Exit status 1 means goals were missed; a table that cannot be read is another
    matter (2), said in one line."""
    (tmp_path / "plain.csv").write_text("a,b\n1,2\n")
    r = subprocess.run(["/usr/bin/python3", os.path.join(SOURCE, "examples", "tuning_goals.py"),
                        *args], cwd=tmp_path, capture_output=True, text=True,
                       env=dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(
                           os.path.abspath(frognet.__file__)))))
    assert r.returncode == 2 and r.stdout == "", (r.returncode, r.stderr)
    assert r.stderr.startswith(message) and r.stderr.count("\n") == 1, r.stderr


# --- Links between the documents -----------------------------------------------------------

# Pages that are linked to before they are written; each must be taken off once it exists.
NOT_YET_WRITTEN = set()


def heading_anchors(name):
    """The anchors a Markdown renderer gives the headings of a document: lower case, the
    characters other than letters, digits, blanks, hyphens and underscores dropped, blanks
    as hyphens."""
    text = re.sub(r"```.*?```", "", doc(name), flags=re.S)
    return {re.sub(r"[^\w\- ]", "", h.strip().lower()).replace(" ", "-")
            for h in re.findall(r"^#+ (.*)$", text, re.M)}


def test_every_link_between_the_documents_reaches_a_file_and_heading():
    broken = []
    for name in DOCS:
        text = re.sub(r"```.*?```", "", doc(name), flags=re.S)
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"[a-z]+:", target):
                continue
            path, _, anchor = target.partition("#")
            where = os.path.normpath(os.path.join(os.path.dirname(name), path)) if path else name
            if where in NOT_YET_WRITTEN:
                continue
            if not os.path.exists(os.path.join(SOURCE, where)):
                broken.append((name, target, "no such file"))
            elif anchor and anchor not in heading_anchors(where):
                broken.append((name, target, "no such heading"))
    assert not broken, broken
    assert not [p for p in NOT_YET_WRITTEN if os.path.exists(os.path.join(SOURCE, p))], \
        "a page of NOT_YET_WRITTEN exists now: take it off the list"


def test_the_input_files_page_quotes_the_samples_as_they_are():
    """Each excerpt of docs/input-files.md stands in one of the sample files, its lines in
    that order (comments of the file may stand between them)."""
    samples = {f: open(os.path.join(SOURCE, "data", f)).read().split("\n")
               for f in ("struc01.zub", "param01.zub")}

    def quoted_in(lines, excerpt):
        i = 0
        for line in lines:
            if i < len(excerpt) and line == excerpt[i]:
                i += 1
        return i == len(excerpt)

    excerpts = re.findall(r"```\n(.*?)```", doc("docs/input-files.md"), re.S)
    assert len(excerpts) >= 8, "docs/input-files.md quotes the samples"
    for block in excerpts:
        excerpt = [line for line in block.split("\n") if line]
        assert any(quoted_in(lines, excerpt) for lines in samples.values()), block
