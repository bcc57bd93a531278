"""Generations per second of the sample network, unthrottled, in the web page (headless
Chromium) and in the native batch program, measured in one run on the same machine.

    /usr/bin/python3 bench/web_speed.py [FROGNET_BATCH [SITE_DIR]] [--seconds S]

The page runs "3" (until a key) at ?speed=0 with all its drawing and presentation, the batch
program --generations with all its drawing; each figure is the best of three. Then the cell
update and a whole generation without a screen, the same program (web/update_speed.cpp)
natively (build/frognet-update-speed) and in WebAssembly under node, to show where the time
goes."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, "tests", "web"))
import web_session  # noqa: E402
from machine_name import processor  # noqa: E402


def native_rate(batch, folder, generations):
    out = subprocess.run([batch, "--struc", "struc01.zub", "--param", "param01.zub",
                          "--generations", str(generations)], cwd=folder, check=True,
                         capture_output=True, text=True).stdout
    return float(re.search(r"\(([0-9.]+) generations per second\)", out).group(1))


def page_rate(browser, url, seconds):
    from selenium.webdriver.common.keys import Keys

    browser.open(url)
    browser.type(Keys.RETURN, "x", Keys.RETURN, "x")
    browser.settle()
    browser.type("3")
    time.sleep(0.5)  # past the start of the run
    gen0, t0 = browser.js("return JSON.parse(frognet.state()).Gen"), time.monotonic()
    time.sleep(seconds)
    gen1, t1 = browser.js("return JSON.parse(frognet.state()).Gen"), time.monotonic()
    browser.type("x")
    browser.settle()
    return (gen1 - gen0) / (t1 - t0)


def first_frames(browser, url, times=5):
    """Milliseconds from the start of loading to the first frame and to the first question,
    the best of `times` loads (the browser's cache warm after the first)."""
    frames, questions = [], []
    for _ in range(times):
        browser.open(url)
        t = browser.js("return frognet.timings()")
        frames.append(t["firstFrame"])
        questions.append(t["firstQuestion"])
    return min(frames), min(questions)


def sizes(site, one_file):
    """Bytes of the site's three files and of the one-file page, as they are and gzipped."""
    import gzip

    def both(paths):
        raw = sum(os.path.getsize(p) for p in paths)
        packed = sum(len(gzip.compress(open(p, "rb").read(), 9)) for p in paths)
        return raw, packed

    return both([os.path.join(site, f) for f in ("index.html", "index.js", "index.wasm")]), both([one_file])


def update_speed(native_program, wasm_build):
    """The lines of web/update_speed.cpp, natively and in WebAssembly (built here if need be)."""
    env = dict(os.environ, PATH="/usr/bin:" + os.environ.get("PATH", ""),
               EMSDK_PYTHON="/usr/bin/python3",
               NODE_PATH=os.environ.get("NODE_PATH", "/usr/share/nodejs"))
    subprocess.run(["cmake", "--build", wasm_build, "--target", "update_speed"], check=True,
                   env=env, capture_output=True)
    runs = {"native": [native_program, os.path.join(top, "data")],
            "WebAssembly (node)": ["node", "--no-experimental-fetch",
                                   os.path.join(wasm_build, "update_speed.js")]}
    for name, command in runs.items():
        out = subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout
        print(f"{name}: " + out.strip().replace("\n", "\n    "))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("batch", nargs="?", default=os.path.join(top, "build", "frognet-batch"))
    ap.add_argument("site", nargs="?", default=os.path.join(top, "build-web", "site"))
    ap.add_argument("--seconds", type=float, default=5.0)
    ap.add_argument("--update-speed", default=os.path.join(top, "build", "frognet-update-speed"),
                    help="the native update_speed program")
    a = ap.parse_args()
    a.batch, a.update_speed = os.path.abspath(a.batch), os.path.abspath(a.update_speed)
    missing = web_session.missing_tools()
    if missing:
        sys.exit("web_speed: not installed: " + " ".join(missing))
    work = tempfile.mkdtemp(prefix="frognet-speed-")
    downloads = tempfile.mkdtemp(prefix="frognet-speed-dl-")
    server = web_session.StaticServer(a.site)
    browser = web_session.Browser(downloads)
    try:
        for name in ("struc01.zub", "param01.zub"):
            shutil.copy(os.path.join(top, "data", name), work)
        native, page = [], []
        for _ in range(3):  # in turns, so that both see the same load of the machine
            native.append(native_rate(a.batch, work, 200000))
            page.append(page_rate(browser, server.url("?speed=0"), a.seconds))
        n, p = max(native), max(page)
        print(f"processor: {processor()}")
        print(f"native frognet-batch: {n:,.0f} generations/s (runs: {', '.join(f'{x:,.0f}' for x in native)})")
        print(f"web page, Chromium:   {p:,.0f} generations/s (runs: {', '.join(f'{x:,.0f}' for x in page)})")
        print(f"page / native: {p / n:.2f}")
        one_file = os.path.join(os.path.dirname(os.path.abspath(a.site)), "frognet.html")
        (site_raw, site_gz), (one_raw, one_gz) = sizes(a.site, one_file)
        print(f"site {site_raw / 1e6:.3f} MB ({site_gz / 1e6:.3f} MB gzipped); "
              f"one-file page {one_raw / 1e6:.3f} MB ({one_gz / 1e6:.3f} MB gzipped)")
        frame, question = first_frames(browser, server.url())
        print(f"served from 127.0.0.1: first frame {frame:.0f} ms, first question {question:.0f} ms")
        if os.path.exists(one_file):
            frame, question = first_frames(browser, "file://" + one_file)
            print(f"one-file page from file://: first frame {frame:.0f} ms, first question {question:.0f} ms")
        update_speed(a.update_speed, os.path.join(os.path.dirname(os.path.abspath(a.site)), "wasm"))
    finally:
        browser.quit()
        server.close()
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(downloads, ignore_errors=True)


if __name__ == "__main__":
    main()
