"""The web page in headless Chromium against frognet-batch: after the same keys, in a folder
holding the same files, the canvas shows the same pixels as the batch program's screenshot
and frognet.state() is the same text as its state dump.

    browser_test.py FROGNET_BATCH SITE_DIR DATA_DIR [unittest's choice of tests]

Exits 77 (skipped) only when Chromium, its driver or Selenium is not installed, or when the
page was not built because emscripten is not installed."""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_session  # noqa: E402

SKIP = 77
BATCH = SITE = DATA = ONE_FILE = None


def browser_keys(script):
    """A key script of characters and named keys ({ret} {esc} {bs} {tab} {left} {right}
    {up} {down} {home} {end} {pgup} {pgdn} {ins} {del} {f1}..{f10}) as the key presses a
    person makes in the browser."""
    from selenium.webdriver.common.keys import Keys

    named = {"ret": Keys.RETURN, "esc": Keys.ESCAPE, "bs": Keys.BACKSPACE, "tab": Keys.TAB,
             "left": Keys.ARROW_LEFT, "right": Keys.ARROW_RIGHT, "up": Keys.ARROW_UP,
             "down": Keys.ARROW_DOWN, "home": Keys.HOME, "end": Keys.END,
             "pgup": Keys.PAGE_UP, "pgdn": Keys.PAGE_DOWN, "ins": Keys.INSERT,
             "del": Keys.DELETE}
    named.update({f"f{n}": getattr(Keys, f"F{n}") for n in range(1, 11)})
    keys, i = [], 0
    while i < len(script):
        if script[i] == "{":
            end = script.index("}", i)
            keys.append(named[script[i + 1:end]])
            i = end + 1
        else:
            keys.append(script[i])
            i += 1
    return keys


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = web_session.StaticServer(SITE)
        cls.browser = web_session.Browser(tempfile.gettempdir())

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.close()

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="frognet-web-")
        # Each test's downloads in a folder of their own: a second download of a name
        # would be renamed by the browser.
        self.downloads = os.path.join(self.work, "downloads")
        os.mkdir(self.downloads)
        self.browser.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                            {"behavior": "allow", "downloadPath": self.downloads})
        for name in ("struc01.zub", "param01.zub"):
            shutil.copy(os.path.join(DATA, name), self.work)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.work, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def assert_same_screen(self, png, what):
        width, height, want = web_session.read_png_rgb(self.path(png))
        self.assertEqual((width, height), (web_session.W, web_session.H))
        got = self.browser.canvas_rgb()
        if got != want:
            differ = [i // 3 for i in range(0, len(want), 3) if got[i:i + 3] != want[i:i + 3]]
            first = differ[0]
            self.fail(f"{what}: {len(differ)} pixels differ from frognet-batch's screenshot, "
                      f"the first at x {first % web_session.W}, y {first // web_session.W}")

    def assert_same_state(self, dump, what):
        self.assertEqual(self.browser.state(), self.read(dump).decode("utf-8"),
                         f"{what}: frognet.state() differs from frognet-batch's dump")

    def test_session_shows_and_holds_what_the_batch_program_does(self):
        start, inspect = "{ret}x{ret}x1", "e{right}"
        web_session.run_batch(
            BATCH, self.work,
            start + "{wait}{shot run.png}{state run.json}v{ret}"
            + inspect + "{shot cell.png}{state cell.json}x{esc}")
        b = self.browser
        b.open(self.server.url("?speed=0"))
        self.assertEqual(b.js("return document.title"), "frognet")
        # Shown at a whole multiple of its size, pixels kept square and crisp.
        shown = b.js("""const c = document.getElementById('screen');
                        const r = c.getBoundingClientRect(), dpr = window.devicePixelRatio;
                        return [r.width * dpr, r.height * dpr, getComputedStyle(c).imageRendering];""")
        scale = round(shown[0] / web_session.W)
        self.assertGreaterEqual(scale, 2, "a 1400 x 1250 window has room for twice the size")
        self.assertAlmostEqual(shown[0], web_session.W * scale, delta=0.01)
        self.assertAlmostEqual(shown[1], web_session.H * scale, delta=0.01)
        self.assertEqual(shown[2], "pixelated")

        # Both dialogs with RETURN, then 10 generations.
        b.type(*browser_keys(start))
        b.settle()
        self.assertEqual(b.js("return JSON.parse(frognet.state()).Gen"), 10)
        self.assert_same_screen("run.png", "after 10 generations")
        self.assert_same_state("run.json", "after 10 generations")

        # "v" and RETURN save the parameter file: the browser downloads it.
        b.type("v", *browser_keys("{ret}"))
        b.settle()
        saved = os.path.join(self.downloads, "param01.zub")
        b.wait_until(lambda: os.path.exists(saved), "no download of the saved file", 15)
        b.wait_until(lambda: os.path.getsize(saved) == len(self.read("param01.zub")),
                     "the download did not complete", 15)
        with open(saved, "rb") as f:
            self.assertEqual(f.read(), self.read("param01.zub"))
        self.assertEqual(b.js("return frognet.saves()"), ["param01.zub"])

        # The cell inspector, one cell to the right.
        b.type(*browser_keys(inspect))
        b.settle()
        self.assert_same_screen("cell.png", "in the cell inspector after an arrow key")
        self.assert_same_state("cell.json", "in the cell inspector after an arrow key")

        # Another key closes it; Esc at the menu asks, and Esc again ends the program.
        b.type(*browser_keys("x{esc}"))
        b.wait_until(lambda: b.js("return frognet.asking()") == "end the program?",
                     "Esc at the menu did not ask", 15)
        b.type(*browser_keys("{esc}"))
        b.wait_until(lambda: b.js("return frognet.ended()"), "Esc did not end the program", 15)
        self.assertEqual(b.js("return document.title"), "frognet (ended)")
        self.assertFalse(b.js("return frognet.waitingForKey()"))
        self.assert_same_state("cell.json", "after Esc")

    def test_every_menu_key_and_dialog_shows_what_the_batch_program_shows(self):
        # One session through the key menu, each step typed at once and compared when the
        # program next waits: the tables and their editors (a wrong choice waits a second,
        # with keys typed meanwhile), the inspector and its changes, the plots with their
        # arrows, warm resets, keys the menu passes over and editing keys in a prompt.
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys

        # A run key ends its step: a key typed behind it would end the run at a moment
        # that depends on the browser's pace.
        steps = ["{ret}x{ret}x1", "bm", "mh12{ret}5{ret}mh84{ret}", "mh99{ret}f",
                 "fh3{ret}2{ret}0.5{ret}ah3{ret}3{ret}c", "ch1{ret}2{ret}0.25{ret}ph0{ret}14{ret}0.3{ret}bh",
                 "e{left}{down}", "h11{ret}0.75{ret}h92{ret}3{ret}", "h55{ret}", "xn",
                 "w{right}{right}{up}", "xB", "xr 12{bs}3{ret}1",
                 "r{ret}rx{f1}{f5}{f10}{home}{pgdn}{del}{tab}{bs}zZ~", "2", "v"]
        # Then Ctrl+H as Backspace and Ctrl+M as RETURN, as on the PC, in the name asked for.
        ctrl_step = "ax{bs}new.zub{ret}"
        script = "".join(f"{keys}{{wait}}{{shot step{n}.png}}" for n, keys in enumerate(steps))
        web_session.run_batch(BATCH, self.work,
                              script + ctrl_step + "{wait}{shot ctrl.png}{state end.json}")
        b = self.browser
        b.open(self.server.url("?speed=0"))
        for n, keys in enumerate(steps):
            b.type(*browser_keys(keys))
            b.settle()
            self.assert_same_screen(f"step{n}.png", f"after {keys!r}")
        chain = ActionChains(b.driver).send_keys("ax")
        chain.key_down(Keys.CONTROL).send_keys("h").key_up(Keys.CONTROL).send_keys("new.zub")
        chain.key_down(Keys.CONTROL).send_keys("m").key_up(Keys.CONTROL).perform()
        b.settle()
        self.assert_same_screen("ctrl.png", f"after {ctrl_step!r} with Ctrl+H and Ctrl+M")
        self.assert_same_state("end.json", "at the end")

    def test_a_loaded_parameter_file_is_the_one_read(self):
        from selenium.webdriver.common.keys import Keys

        sample = self.read("param01.zub").decode("ascii")
        self.assertIn(">STI----------\n 0.5000", sample)
        with open(self.path("mine.zub"), "w", encoding="ascii") as f:
            f.write(sample.replace(">STI----------\n 0.5000", ">STI----------\n 0.7500"))
        # At the parameter dialog a letter asks for the name, typed and ended by RETURN.
        keys = "{ret}xpmine.zub{ret}x1"
        web_session.run_batch(BATCH, self.work, keys + "{wait}{state loaded.json}")

        b = self.browser

        def drop(name):
            b.js("""
                const files = new DataTransfer();
                files.items.add(new File(['dropped'], arguments[0]));
                document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: files, bubbles: true}));""",
                 name)

        b.open(self.server.url("?speed=0"))
        b.driver.find_element("id", "load").send_keys(self.path("mine.zub"))
        b.wait_until(lambda: "mine.zub" in b.js("return frognet.files()"),
                     "the loaded file did not reach the page's folder", 15)
        # A file dropped on the page lands there too; a name the dialog could not take as
        # typed (a blank, a character beyond ASCII) is made one it can.
        drop("my d\u00e9j\u00e0.zub")
        b.wait_until(lambda: "my_d_j_.zub" in b.js("return frognet.files()"),
                     "the dropped file did not reach the page's folder", 15)
        self.assertIn("as my_d_j_.zub", b.js("return document.getElementById('status').textContent"))
        b.type(*browser_keys(keys))
        b.settle()
        state = b.state()
        self.assertIn('"STI":0.75', state.replace(" ", ""))
        self.assert_same_state("loaded.json", "with the loaded parameter file")
        # Files are read at start-up: the control is off from then on, and a drop is refused.
        self.assertTrue(b.js("return document.getElementById('load').disabled"))
        drop("late.zub")
        b.wait_until(lambda: "read at start-up" in b.js("return document.getElementById('status').textContent"),
                     "no word on a file dropped after start-up", 15)
        self.assertNotIn("late.zub", b.js("return frognet.files()"))

        # Saved under a typed name outside the working folder, the file is offered all the
        # same, with what was loaded in it.
        b.type("v", "a", *"/elsewhere.zub", Keys.RETURN)
        b.settle()
        saved = os.path.join(self.downloads, "elsewhere.zub")
        b.wait_until(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0,
                     "no download of the file saved outside the folder", 15)
        with open(saved, encoding="ascii") as f:
            self.assertIn(">STI----------\n 0.7500", f.read())

    def test_files_that_cannot_be_loaded_are_named_and_the_others_load(self):
        # A folder dropped on the page, or a file of several GB, is a File whose reading the
        # browser refuses (NotReadableError): the files given with it still load, and the
        # page names the one it could not read.
        b = self.browser
        b.open(self.server.url("?speed=0"))
        outcome = b.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            class Unreadable extends File {
              arrayBuffer() { return Promise.reject(new DOMException('The requested file could not be read', 'NotReadableError')); }
            }
            frognet.loadFiles([new File(['a'], 'first.zub'), new Unreadable([''], 'my folder'),
                               new File(['c'], 'last.zub')])
              .then(() => done('done'), (e) => done('failed: ' + e));""")
        self.assertEqual(outcome, "done")
        self.assertEqual(set(b.js("return frognet.files()")),
                         {"struc01.zub", "param01.zub", "first.zub", "last.zub"})
        said = b.js("return document.getElementById('status').textContent")
        self.assertIn("Loaded first.zub (1 bytes), last.zub (1 bytes)", said)
        self.assertIn("Not loaded: my folder, which the browser could not read (NotReadableError)", said)

        # Two files of one load whose names become the same: the first is kept, not
        # replaced unseen by the second.
        outcome = b.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            frognet.loadFiles([new File(['blank'], 'a b.zub'), new File(['under'], 'a_b.zub')])
              .then(() => done(FS.readFile('/frognet/a_b.zub', {encoding: 'utf8'})), (e) => done('failed: ' + e));""")
        self.assertEqual(outcome, "blank")
        said = b.js("return document.getElementById('status').textContent")
        self.assertIn("Loaded a b.zub as a_b.zub (5 bytes)", said)
        self.assertIn("Not loaded: a_b.zub, whose name a b.zub loaded with it takes", said)

    def test_files_loaded_once_the_program_has_ended_are_refused(self):
        # Quitting at either file dialog ends the program before it has started up: there
        # is no dialog left to read a file loaded then.
        b = self.browser
        for quit_keys in ["q", "{ret}xQ"]:
            b.open(self.server.url("?speed=0"))
            b.type(*browser_keys(quit_keys))
            b.wait_until(lambda: b.js("return frognet.ended()"), f"{quit_keys!r} did not end the program", 15)
            self.assertTrue(b.js("return document.getElementById('load').disabled"), quit_keys)
            b.js("""
                const files = new DataTransfer();
                files.items.add(new File(['dropped'], 'late.zub'));
                document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: files, bubbles: true}));""")
            b.wait_until(lambda: "has ended" in b.js("return document.getElementById('status').textContent"),
                         f"after {quit_keys!r}: no word that the program has ended", 15)
            self.assertNotIn("late.zub", b.js("return frognet.files()"), quit_keys)

    def test_damaged_files_loaded_show_what_the_batch_program_shows(self):
        # A structure file cut short with a line of bytes beyond ASCII at its end, and a
        # parameter file with a value that is no number: the dialogs' reports and the state
        # they leave are the batch program's, pixel for pixel and to the bit.
        struc = self.read("struc01.zub")
        param = self.read("param01.zub").decode("ascii")
        self.assertIn(">STI----------\n 0.5000", param)
        with open(self.path("cut.zub"), "wb") as f:
            f.write(struc[:len(struc) // 2] + b"\n garbage \xff\xfe 12\n")
        with open(self.path("odd.zub"), "w", encoding="ascii") as f:
            f.write(param.replace(">STI----------\n 0.5000", ">STI----------\n 0.5Q00"))
        steps = ["acut.zub{ret}", "x", "aodd.zub{ret}", "x1"]
        script = "".join(f"{keys}{{wait}}{{shot step{n}.png}}" for n, keys in enumerate(steps))
        web_session.run_batch(BATCH, self.work, script + "{state loaded.json}")
        b = self.browser
        b.open(self.server.url("?speed=0"))
        b.driver.find_element("id", "load").send_keys(self.path("cut.zub") + "\n" + self.path("odd.zub"))
        b.wait_until(lambda: {"cut.zub", "odd.zub"} <= set(b.js("return frognet.files()")),
                     "the loaded files did not reach the page's folder", 15)
        for n, keys in enumerate(steps):
            b.type(*browser_keys(keys))
            b.settle()
            self.assert_same_screen(f"step{n}.png", f"after {keys!r}")
        self.assert_same_state("loaded.json", "with the damaged files")

    def test_a_save_is_downloaded_under_the_name_typed_with_the_batch_programs_bytes(self):
        # After an edit, the parameter file saved under names with and without an ending:
        # each download bears the name the program saved under and holds its bytes.
        start, edit = "{ret}x{ret}x", "mh12{ret}5{ret}"
        names = ["mine", "new.zub", "param01.zub", "two.dots.txt"]
        web_session.run_batch(BATCH, self.work,
                              start + edit + "".join(f"va{n}{{ret}}" for n in names))
        b = self.browser
        b.open(self.server.url("?speed=0"))
        b.type(*browser_keys(start + edit))
        b.settle()
        for n in names:
            b.type(*browser_keys(f"va{n}{{ret}}"))
            b.settle()
            saved = os.path.join(self.downloads, n)
            want = self.read(n)
            b.wait_until(lambda: os.path.exists(saved) and os.path.getsize(saved) == len(want),
                         f"no download named {n!r} (the folder holds {sorted(os.listdir(self.downloads))})", 15)
            with open(saved, "rb") as f:
                self.assertEqual(f.read(), want, f"the download of {n!r}")
        self.assertEqual(b.js("return frognet.saves()"), names)

    def screen_in_view(self):
        """Where the screen is shown, and how: its box in CSS pixels, the viewport, the
        page's scrolling width, the pixel ratio and whether the pixels are kept crisp."""
        return self.browser.js("""
            window.scrollTo(0, 0);
            const c = document.getElementById('screen'), r = c.getBoundingClientRect();
            const root = document.documentElement;
            return {left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width,
                    viewW: root.clientWidth, viewH: root.clientHeight, scrollW: root.scrollWidth,
                    windowW: window.innerWidth,
                    dpr: window.devicePixelRatio,
                    top_bar: document.getElementById('top').getBoundingClientRect().height,
                    crisp: getComputedStyle(c).imageRendering === 'pixelated'};""")

    def test_the_screen_fills_every_window_without_sideways_scrolling(self):
        # Window width and height in CSS pixels, the display's pixel ratio, "crisp pixels"
        # on or off, and what the screen should come to: whole multiples of 640 x 480
        # display pixels ("whole") where one comes near the largest size that fits, else
        # smoothly scaled ("smooth"). A new pixel ratio alone (the window moved to another
        # display) fits the screen again.
        # (1536 x 864 at 1.25 is a 1920 x 1080 display at 125 %, where the screen came out
        # 512 x 384 when only whole multiples of the display's pixels were taken.)
        cases = [(1920, 1080, 1, False, "whole"), (1536, 864, 1.25, False, "whole"),
                 (1000, 700, 1, False, "smooth"), (1000, 700, 1, True, "whole"),
                 (1536, 864, 1.25, True, "whole"), (1400, 1100, 2, False, "whole"),
                 (640, 400, 1, False, "smooth"), (320, 480, 2, False, "smooth")]
        b = self.browser
        b.open(self.server.url("?speed=0"))
        crisp_on = lambda: b.js("return document.getElementById('crisp-toggle').getAttribute('aria-pressed') === 'true'")  # noqa: E731
        try:
            for width, height, ratio, crisp, kind in cases:
                b.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                         {"width": width, "height": height,
                                          "deviceScaleFactor": ratio, "mobile": False})
                if crisp_on() != crisp:
                    b.js("document.getElementById('crisp-toggle').click()")
                what = f"{width} x {height} at a pixel ratio of {ratio}{' with crisp pixels' if crisp else ''}"

                def settled():
                    v = self.screen_in_view()
                    return v["windowW"] == width and v["dpr"] == ratio and v["crisp"] == (kind == "whole")

                b.wait_until(settled, f"{what}: not shown {kind} ({self.screen_in_view()})", 10)
                v = self.screen_in_view()
                self.assertLessEqual(v["scrollW"], v["viewW"], f"{what}: the page scrolls sideways")
                self.assertGreaterEqual(v["left"], 0, f"{what}: the left of the screen is cut off")
                self.assertLessEqual(v["right"], v["viewW"], f"{what}: the right of the screen is cut off")
                self.assertLessEqual(v["bottom"], v["viewH"] + 0.5, f"{what}: the screen runs below the window")
                largest = min(v["viewW"] - 16, (v["viewH"] - v["top_bar"] - 8) * 4 / 3)
                self.assertGreaterEqual(v["width"], 0.7 * largest, f"{what}: the screen is small ({v})")
                device = v["width"] * ratio
                if kind == "whole":
                    self.assertAlmostEqual(device / 640, round(device / 640), delta=0.01,
                                           msg=f"{what}: not a whole multiple ({device} display pixels)")
        finally:
            if crisp_on():
                b.js("document.getElementById('crisp-toggle').click()")
            b.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_a_page_opened_as_a_file_says_how_to_open_it(self):
        b = self.browser
        b.driver.get("file://" + os.path.join(SITE, "index.html"))
        said = lambda: b.js("return document.getElementById('status').textContent")  # noqa: E731
        b.wait_until(lambda: "through a web server" in said(), "no word on how to open the page", 15)
        # A file loaded then is not taken, and the word stays.
        b.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            frognet.loadFiles([new File(['mine'], 'mine.zub')]).then(done, done);""")
        self.assertIn("through a web server", said())

    def test_a_long_run_stays_the_same_to_the_bit(self):
        # 5000 generations: rare differences of the arithmetic (a logarithm, a rounding)
        # would show by then.
        start, runs = "{ret}x{ret}x", 20
        web_session.run_batch(BATCH, self.work,
                              start + "2{wait}" * runs + "{shot long.png}{state long.json}")
        b = self.browser
        b.open(self.server.url("?speed=0"))
        b.type(*browser_keys(start))
        b.settle()
        for _ in range(runs):
            b.type("2")
            b.settle(60)
        self.assertEqual(b.js("return JSON.parse(frognet.state()).Gen"), 250 * runs)
        self.assert_same_state("long.json", "after 5000 generations")
        self.assert_same_screen("long.png", "after 5000 generations")

    def test_runs_are_paced_keys_stay_with_the_program_and_the_bell_sounds(self):
        from selenium.webdriver.common.keys import Keys

        b = self.browser
        # A speed that is not a number is refused with a note: the run goes at 100 a second.
        b.open(self.server.url("?speed=fast"))
        self.assertIn("not a whole number", b.js("return document.getElementById('status').textContent"))
        b.type(*browser_keys("{ret}x{ret}x2"))
        time.sleep(0.5)
        # 250 generations at 100 a second take 2.5 s on any machine.
        self.assertFalse(b.js("return frognet.waitingForKey()"), "the run ended too soon")
        b.type("x")
        b.settle()
        gen = b.js("return JSON.parse(frognet.state()).Gen")
        self.assertGreater(gen, 0)
        self.assertLess(gen, 250, "the key did not end the run")

        # Keys the browser has uses for (reload, focus, back) go to the program, not to the
        # browser; F5 is an extended key the menu passes over, and the session stays.
        b.js("""window.seenKeys = [];
                window.addEventListener('keydown', (e) => seenKeys.push([e.key, e.defaultPrevented]));""")
        b.type(Keys.F5, Keys.TAB, Keys.BACKSPACE)
        b.settle()
        self.assertEqual(b.js("return seenKeys"),
                         [["F5", True], ["Tab", True], ["Backspace", True]])
        self.assertEqual(b.js("return JSON.parse(frognet.state()).Gen"), gen)

        # A refused seed rings the bell: a short tone.
        b.type(*browser_keys("r -5{ret}"))
        b.wait_until(lambda: b.js("return Module.frognetPage.toneEnd > 0"), "no tone", 10)
        self.assertEqual(b.js("return Module.frognetPage.audio.state"), "running")


    # --- the page for a class: touch, Esc, links, exports, the one-file page -------------

    def test_a_phone_runs_the_sample_by_touch_alone(self):
        # Upright and on its side: the key bar's RETURN, "go on" (a SPACE) at the reader's
        # messages and "1" start the sample network and run 10 generations, the screen and
        # the key bar both in view and the page never wider than the phone.
        web_session.run_batch(BATCH, self.work, "{ret} {ret} 1{wait}{state run.json}")
        b = self.browser
        try:
            for width, height in [(390, 844), (844, 390)]:
                b.phone(width, height)
                b.open(self.server.url("?speed=0"))
                what = f"a {width} x {height} phone"
                self.assertFalse(b.js("return document.getElementById('keybar').hidden"),
                                 f"{what}: the key bar is not shown on a touch screen")
                for label in ["RETURN", "go on", "RETURN", "go on", "1"]:
                    b.wait_until(lambda: b.js("return frognet.waitingForKey()"), f"{what}: no wait before {label!r}")
                    button = b.js("""return [...document.querySelectorAll('#keybar button')]
                                       .find((e) => e.firstChild.textContent === arguments[0]) || null;""", label)
                    self.assertIsNotNone(button, f"{what}: no key {label!r} when asking {b.js('return frognet.asking()')}")
                    box = b.js("const r = arguments[0].getBoundingClientRect(); return [r.width, r.height, r.bottom];", button)
                    self.assertGreaterEqual(min(box[:2]), 44, f"{what}: the key {label!r} is too small for a finger")
                    self.assertLessEqual(box[2], height, f"{what}: the key {label!r} is out of view")
                    b.tap(button)
                b.settle()
                self.assertEqual(b.js("return frognet.waitingFor()"), "menu")
                v = self.screen_in_view()
                self.assertLessEqual(v["scrollW"], v["viewW"], f"{what}: the page scrolls sideways")
                self.assertTrue(v["left"] >= 0 and v["right"] <= v["viewW"] and v["top"] >= 0
                                and v["bottom"] <= v["viewH"], f"{what}: the screen is not all in view ({v})")
                self.assert_same_state("run.json", f"{what}: after 10 generations by touch")
        finally:
            b.desktop()

    def test_the_status_and_waiting_for_follow_the_program(self):
        # Each step's keys, then what the program waits for and a word of the status line.
        steps = [("", "any key", "File dialog"), ("{ret}", "any key", "any key"),
                 ("x", "any key", "File dialog"), ("{ret}x", "menu", "key menu"),
                 ("mh", "number", "number"), ("{ret}", "menu", "key menu"),
                 ("e", "arrows", "Cell inspector"), ("x", "menu", "key menu"),
                 ("w", "arrows", "Weight plot"), ("x", "menu", "key menu"),
                 ("r", "any key", "Reset"), (" ", "number", "seed"), ("7{ret}", "menu", "key menu"),
                 ("v", "any key", "Saving"), ("a", "name", "file name"), ("p.zub{ret}", "menu", "key menu")]
        b = self.browser
        b.open(self.server.url("?speed=0"))
        for keys, waiting_for, said in steps:
            b.type(*browser_keys(keys))
            b.settle()
            self.assertEqual(b.js("return frognet.waitingFor()"), waiting_for, f"after {keys!r}")
            self.assertIn(said, b.js("return document.getElementById('status').textContent"), f"after {keys!r}")
        b.type("3")
        b.wait_until(lambda: b.js("return frognet.waitingFor()") == "running", "no word of the run")
        self.assertIn("Running", b.js("return document.getElementById('status').textContent"))
        b.type("x")
        b.settle()
        self.assertEqual(b.js("return frognet.waitingFor()"), "menu")

    def test_esc_at_the_menu_asks_before_it_ends(self):
        web_session.run_batch(BATCH, self.work, "{ret}x{ret}x1{wait}{shot menu.png}{state menu.json}")
        b = self.browser
        b.open(self.server.url("?speed=0"))
        b.type(*browser_keys("{ret}x{ret}x1"))
        b.settle()
        # Any other key is taken by the question (an arrow too): the program stays as it was.
        for other in ["x", "{left}", "1"]:
            b.type(*browser_keys("{esc}"))
            b.wait_until(lambda: b.js("return frognet.asking()") == "end the program?", "Esc did not ask")
            self.assertIn("End the program?", b.js("return document.getElementById('status').textContent"))
            self.assertFalse(b.js("return frognet.ended()"))
            b.type(*browser_keys(other))
            b.settle()
            self.assertEqual(b.js("return frognet.waitingFor()"), "menu", f"after Esc and {other!r}")
            self.assert_same_screen("menu.png", f"after Esc and {other!r}")
            self.assert_same_state("menu.json", f"after Esc and {other!r}")
        # A reload now asks the browser's question: the session has changed.
        self.assertTrue(b.js("""const e = new Event('beforeunload', {cancelable: true});
                                window.dispatchEvent(e); return e.defaultPrevented;"""))
        b.type(*browser_keys("{esc}{esc}"))
        b.wait_until(lambda: b.js("return frognet.ended()"), "Esc twice did not end the program")
        self.assertFalse(b.js("""const e = new Event('beforeunload', {cancelable: true});
                                 window.dispatchEvent(e); return e.defaultPrevented;"""),
                         "an ended program still asks before the page is left")

    def test_esc_leaves_a_prompt_as_a_blank_answer_does(self):
        # The page's keys, with Esc in a prompt, and the batch program's keys that give the
        # same: the line emptied, then RETURN (a number prompt keeps its value; a seed or
        # a name prompt passes a blank line over and asks on).
        cases = [("{ret}x{ret}xmh12{ret}7{esc}", "{ret}x{ret}xmh12{ret}7{bs}{ret}"),
                 ("{ret}x{ret}xmh1{esc}f", "{ret}x{ret}xmh1{bs}{ret}f"),
                 ("{ret}x{ret}xr 12{esc}5{ret}", "{ret}x{ret}xr 12{bs}{bs}{ret}5{ret}"),
                 ("afoo{esc}struc01.zub{ret}x{ret}x1", "afoo{bs}{bs}{bs}{ret}struc01.zub{ret}x{ret}x1")]
        b = self.browser
        for n, (page_keys, batch_keys) in enumerate(cases):
            web_session.run_batch(BATCH, self.work, batch_keys + f"{{wait}}{{shot esc{n}.png}}{{state esc{n}.json}}")
            b.open(self.server.url("?speed=0"))
            b.type(*browser_keys(page_keys))
            b.settle()
            self.assert_same_screen(f"esc{n}.png", f"after {page_keys!r}")
            self.assert_same_state(f"esc{n}.json", f"after {page_keys!r}")

    def test_a_shared_link_starts_with_its_files_as_the_batch_program_does(self):
        # A parameter file packed into the link (raw deflate, base64url), with and without
        # a seed, and a file of the same site named by the address: no dialogs, and the
        # state of frognet-batch --struc --param [--seed] after the same keys.
        sample = self.read("param01.zub").decode("ascii")
        mine = sample.replace(">STI----------\n 0.5000", ">STI----------\n 0.7500")
        self.assertNotEqual(mine, sample)
        with open(self.path("mine.zub"), "w", encoding="ascii") as f:
            f.write(mine)
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = base64.urlsafe_b64encode(packer.compress(mine.encode()) + packer.flush()).decode().rstrip("=")
        served = os.path.join(SITE, "shared-test-struc.zub")
        shutil.copy(self.path("struc01.zub"), served)
        cases = [("?speed=0#param=" + packed, ["--param", "mine.zub"]),
                 ("?speed=0&seed=77#param=" + packed, ["--param", "mine.zub", "--seed", "77"]),
                 ("?speed=0&seed=5", ["--param", "param01.zub", "--seed", "5"]),
                 ("?speed=0&struc=shared-test-struc.zub", ["--param", "param01.zub"])]
        b = self.browser
        try:
            for n, (query, batch_args) in enumerate(cases):
                done = subprocess.run([BATCH, "--struc", "struc01.zub", *batch_args, "--keys",
                                       f"1{{wait}}{{state s{n}.json}}{{shot s{n}.png}}"],
                                      cwd=self.work, capture_output=True, text=True, timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr)
                b.open(self.server.url(query))
                self.assertEqual(b.js("return frognet.waitingFor()"), "menu", f"{query}: dialogs shown")
                b.type("1")
                b.settle()
                self.assert_same_state(f"s{n}.json", query)
                self.assert_same_screen(f"s{n}.png", query)
        finally:
            os.remove(served)

        # The share button's link carries the parameters now in use: an edit, then the link
        # opened is the batch program started with the file the edit saves.
        web_session.run_batch(BATCH, self.work, "{ret}x{ret}xmh12{ret}5{ret}vashared.zub{ret}")
        done = subprocess.run([BATCH, "--struc", "struc01.zub", "--param", "shared.zub", "--keys",
                               "1{wait}{state shared.json}"], cwd=self.work, capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        b.open(self.server.url("?speed=0"))
        b.type(*browser_keys("{ret}x{ret}xmh12{ret}5{ret}"))
        b.settle()
        link = b.driver.execute_async_script("const done = arguments[arguments.length - 1]; frognet.shareLink().then(done);")
        self.assertIn("#param=", link)
        b.open(link)
        b.type("1")
        b.settle()
        self.assert_same_state("shared.json", "the shared link")

    def test_an_address_the_page_cannot_use_is_named(self):
        # The address, and what the status line says; the program then starts as without
        # the link, at the file dialogs, so nothing is lost.
        cases = [("?seed=99999", 'seed "99999" is not a whole number from 0 to 32767: no seed is used.'),
                 ("?seed=-3", 'seed "-3" is not a whole number'),
                 ("#param=AAAA", "the param file packed in the link is damaged"),
                 ("#struc=not*base64", "the struc file packed in the link is damaged"),
                 ("?struc=http://192.0.2.1/s.zub", "the struc file http://192.0.2.1/s.zub is not on this site"),
                 ("?param=missing.zub&seed=4", "the param file missing.zub could not be fetched (404)")]
        b = self.browser
        said = lambda: b.js("return document.getElementById('status').textContent") or ""  # noqa: E731
        for query, message in cases:
            b.open(self.server.url(query))
            self.assertIn(message, said(), query)
            self.assertEqual(b.js("return frognet.asking()"), "file dialog", query)
            b.type(*browser_keys("{ret}x{ret}x"))
            b.settle()
            self.assertEqual(b.js("return frognet.waitingFor()"), "menu", query)
            self.assertEqual(b.js("return JSON.parse(frognet.state()).SEED"), 345, f"{query}: a seed was used")

    def test_downloads_are_the_samples_as_shipped_and_the_batch_programs_exports(self):
        keys = "{ret}x{ret}x1{wait}2{wait}r{ret}1{wait}"
        done = subprocess.run([BATCH, "--keys", keys, "--spikes", "spikes.csv", "--eeg", "eeg.csv",
                               "--agent", "agent.csv"], cwd=self.work, capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        b = self.browser
        b.open(self.server.url("?speed=0"))
        for part in keys.split("{wait}"):
            b.type(*browser_keys(part))
            b.settle()
        choices = [("sample:struc01.zub", "struc01.zub", os.path.join(DATA, "struc01.zub")),
                   ("sample:param01.zub", "param01.zub", os.path.join(DATA, "param01.zub")),
                   ("export:0", "spikes.csv", self.path("spikes.csv")),
                   ("export:1", "eeg.csv", self.path("eeg.csv")),
                   ("export:2", "agent.csv", self.path("agent.csv"))]
        for value, name, want_path in choices:
            b.js("""const s = document.getElementById('download');
                    s.value = arguments[0]; s.dispatchEvent(new Event('change'));""", value)
            got = os.path.join(self.downloads, name)
            with open(want_path, "rb") as f:
                want = f.read()
            b.wait_until(lambda: os.path.exists(got) and os.path.getsize(got) == len(want),
                         f"no download of {name} ({sorted(os.listdir(self.downloads))})", 15)
            with open(got, "rb") as f:
                self.assertEqual(f.read(), want, f"the download of {name}")
        # The samples as shipped keep their comments, which a save does not.
        with open(os.path.join(self.downloads, "param01.zub"), "rb") as f:
            self.assertGreater(len(f.read()), 4000)

    def test_the_live_plot_counts_what_the_batch_programs_exports_show(self):
        # 1000 generations in four runs: each point of the plot is 100 generations of the
        # batch program's agent export (moves "m", collisions "c") and EEG export (a range
        # with a firing cell), and the rewards add up to its summary's.
        keys = "{ret}x{ret}x" + "2{wait}" * 4
        done = subprocess.run([BATCH, "--keys", keys, "--agent", "agent.csv", "--eeg", "eeg.csv",
                               "--summary", "summary.json"], cwd=self.work, capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        agent = [line.split(",") for line in self.read("agent.csv").decode().splitlines()[1:]]
        eeg = [[int(v) for v in line.split(",")[1:]] for line in self.read("eeg.csv").decode().splitlines()[1:]]
        self.assertEqual((len(agent), len(eeg)), (1000, 1000))
        want = []
        for b0 in range(0, 1000, 100):
            statuses = [row[4] for row in agent[b0:b0 + 100]]
            active = [sum(1 for row in eeg[b0:b0 + 100] if row[k] > 0) for k in range(4)]
            want.append([statuses.count("m"), statuses.count("c")] + active)
        rewards = json.loads(self.read("summary.json"))["figures"]["rewards"]
        b = self.browser
        b.open(self.server.url("?speed=0"))
        for part in keys.split("{wait}"):
            b.type(*browser_keys(part))
            b.settle()
        bins = b.js("return frognet.plotBins()")
        self.assertEqual([[p[0], p[1]] + p[3:] for p in bins], want)
        self.assertEqual(sum(p[2] for p in bins), rewards)
        self.assertGreater(sum(p[0] for p in bins), 0, "the sample frog never moved: a weak check")
        lit = lambda: b.js("""const c = document.getElementById('plot'), d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
                              let lit = 0; for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 200) ++lit;
                              return lit;""")  # noqa: E731
        b.wait_until(lambda: lit() > 100, "nothing drawn on the plot", 5)

    def test_a_hidden_page_pauses_a_run_and_the_speed_changes_at_once(self):
        b = self.browser
        b.open(self.server.url("?speed=0"))
        b.type(*browser_keys("{ret}x{ret}x3"))
        gen = lambda: b.js("return JSON.parse(frognet.state()).Gen")  # noqa: E731
        b.wait_until(lambda: gen() > 100, "the run did not go")
        hide = """Object.defineProperty(document, 'hidden', {value: arguments[0], configurable: true});
                  document.dispatchEvent(new Event('visibilitychange'));"""
        b.js(hide, True)
        time.sleep(0.3)
        held = gen()
        time.sleep(0.5)
        self.assertEqual(gen(), held, "a hidden page went on running")
        self.assertIn("hidden", b.js("return document.getElementById('status').textContent"))
        b.js(hide, False)
        b.wait_until(lambda: gen() > held + 100, "the run did not go on when shown")
        b.type("x")
        b.settle()

        # 250 generations at 1 a second would take minutes: the speed set to 0 (as fast as
        # it goes) during the run ends it within moments, and the field shows it.
        b.open(self.server.url("?speed=1"))
        b.type(*browser_keys("{ret}x{ret}x2"))
        b.wait_until(lambda: gen() >= 1, "the slow run did not start")
        self.assertLess(gen(), 10)
        b.js("const f = document.getElementById('speed'); f.value = '0'; f.dispatchEvent(new Event('input'));")
        b.settle(20)
        self.assertEqual(gen(), 250)
        self.assertEqual(b.js("return document.getElementById('speed-slider').value"), "0")

    def test_the_one_file_page_works_from_a_folder(self):
        # Copied alone into a folder of its own, as onto a USB stick, and opened as a file.
        stick = os.path.join(self.work, "stick")
        os.mkdir(stick)
        shutil.copy(ONE_FILE, stick)
        web_session.run_batch(BATCH, self.work, "{ret}x{ret}x1{wait}{shot run.png}{state run.json}")
        b = self.browser
        b.open("file://" + os.path.join(stick, "frognet.html"))
        self.assertEqual(b.js("return frognet.waitingFor()"), "any key")
        b.type(*browser_keys("{ret}x{ret}x"))
        b.settle()
        self.assertEqual(b.js("return frognet.waitingFor()"), "menu")
        b.type("1")
        b.settle()
        self.assert_same_screen("run.png", "the one-file page after 10 generations")
        self.assert_same_state("run.json", "the one-file page after 10 generations")


def main():
    global BATCH, SITE, DATA, ONE_FILE
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    BATCH, SITE, DATA = (os.path.abspath(a) for a in sys.argv[1:4])
    # scripts/web.sh writes the one-file page beside the site's folder.
    ONE_FILE = os.path.join(os.path.dirname(SITE), "frognet.html")
    missing = web_session.missing_tools()
    if missing:
        print(f"browser_test: skipped, not installed: {' '.join(missing)} (scripts/deps.sh --test)")
        return SKIP
    if not os.path.exists(os.path.join(SITE, "index.html")):
        if not shutil.which("emcc", path="/usr/bin:" + os.environ.get("PATH", "")):
            print("browser_test: skipped, emscripten is not installed (scripts/deps.sh --test)")
            return SKIP
        print(f"browser_test: {SITE}/index.html is missing: build the page with scripts/web.sh")
        return 1
    # Further arguments choose tests, as unittest takes them (-k PATTERN, PageTest.test_...).
    result = unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[4:], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
