"""A Python program may set a locale with a decimal comma (locale.setlocale), which the C
library's number formatting and reading follow. The module's outputs stay those of the "C"
locale byte for byte, "0.5" still reads as 0.5, in the main thread, another thread and a
sweep's workers alike, and the program's own locale is German again after every call."""

import filecmp
import json
import os
import subprocess
import sys

import pytest

from conftest import PARAM, STRUC

import frognet

HERE = os.path.dirname(os.path.abspath(__file__))
GERMAN = "de_DE.UTF-8"


@pytest.fixture(scope="module")
def german_locales(tmp_path_factory):
    """A LOCPATH folder with de_DE.UTF-8, made with localedef (no root needed)."""
    d = tmp_path_factory.mktemp("locales")
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}  # no sanitizer for it
    try:
        made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(d / GERMAN)],
                              capture_output=True, text=True, env=env)
    except FileNotFoundError:
        pytest.skip("no German locale can be made: localedef is missing")
    if not (d / GERMAN / "LC_NUMERIC").is_file():  # it leaves an empty folder on failure
        why = made.stderr.strip() or f"exit status {made.returncode}"
        pytest.skip(f"no German locale can be made (localedef -i de_DE -f UTF-8: {why}); "
                    "its sources come with Debian's locales package")
    return d


@pytest.fixture(scope="module")
def session(german_locales, tmp_path_factory):
    out = tmp_path_factory.mktemp("locale-session")
    env = dict(os.environ, LOCPATH=str(german_locales))
    p = subprocess.run([sys.executable, os.path.join(HERE, "locale_session.py"), str(out),
                        STRUC, PARAM], capture_output=True, text=True, env=env, timeout=300)
    if p.returncode == 77:
        pytest.skip(p.stderr.strip())
    assert p.returncode == 0, p.stderr
    return out, json.loads(p.stdout.splitlines()[-1])


def same_files(a, b):
    names = sorted(os.listdir(a))
    assert names == sorted(os.listdir(b)) and names
    return [n for n in names if not filecmp.cmp(a / n, b / n, shallow=False)]


@pytest.mark.parametrize("where", ["German", "German-thread"])
def test_outputs_in_a_german_locale_equal_those_of_the_c_locale(session, where):
    out, report = session
    assert report["decimal point set"] == ","  # the locale in force does write a comma
    # parameter file, state dumps (also a key script's), recorder exports, parameter screen
    assert same_files(out / "C", out / where) == []
    got = report[where.replace("-", " ")]
    assert got["ATP read"] == 0.5
    assert got["load messages"] == []
    assert got["dump read back"] is True


def test_a_sweep_on_threads_in_a_german_locale_equals_the_c_locale(session):
    out, report = session
    assert report["C sweep"] == report["German sweep"] == "ok "
    assert same_files(out / "C-sweep-runs" / "run-00000",
                      out / "German-sweep-runs" / "run-00000") == []
    c, german = (frognet.sweep_results.read(str(out / f"{n}-sweep.csv")) for n in ("C", "German"))
    figures = [col for col in c.columns if col not in ("wall_time_s", "outputs")]
    assert c[figures].equals(german[figures])


def test_the_programs_locale_is_left_as_it_set_it(session):
    _, report = session
    assert report["locale after"] == GERMAN
    assert report["decimal point after"] == ","
    assert report["formatted after"] == "0,5"
    assert report["German thread"]["decimal point in the thread"] == ","
