"""The web page in headless Chromium against frognet-batch: after the same keys, in a folder
holding the same files, the canvas shows the same pixels as the batch program's screenshot
and frognet.state() is the same text as its state dump.

    browser_test.py FROGNET_BATCH SITE_DIR DATA_DIR

Exits 77 (skipped) only when Chromium, its driver or Selenium is not installed, or when the
page was not built because emscripten is not installed."""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_session  # noqa: E402

SKIP = 77
BATCH = SITE = DATA = None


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

        # Another key closes it; Esc ends the program.
        b.type(*browser_keys("x{esc}"))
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

    def test_the_screen_fits_every_window_whole_and_at_a_whole_multiple(self):
        # Window width and height in CSS pixels, the display's pixel ratio, and the multiple
        # of 640 x 480 display pixels that fits. In a window narrower than the screen all
        # of the screen can still be scrolled to; a new pixel ratio alone (the window moved
        # to another display) fits the screen again.
        cases = [(1400, 1250, 1, 2), (520, 420, 1, 1), (700, 560, 1, 1),
                 (1400, 1100, 1.25, 2), (1400, 1100, 1.5, 3), (1300, 1000, 2, 3)]
        b = self.browser
        b.open(self.server.url("?speed=0"))
        try:
            for width, height, ratio, scale in cases:
                b.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                         {"width": width, "height": height,
                                          "deviceScaleFactor": ratio, "mobile": False})
                what = f"{width} x {height} at a pixel ratio of {ratio}"

                def shown():
                    return b.js("""
                        window.scrollTo(0, 0);
                        const c = document.getElementById('screen'), r = c.getBoundingClientRect();
                        const dpr = window.devicePixelRatio;
                        return [r.left, r.right, [r.width * dpr, r.height * dpr]];""")

                want = [web_session.W * scale, web_session.H * scale]
                fits = lambda: all(abs(got - w) < 0.05 for got, w in zip(shown()[2], want))  # noqa: E731
                b.wait_until(fits, f"{what}: not shown {want[0]} x {want[1]} display pixels "
                                   f"(but {shown()[2]})", 10)
                left, right, _ = shown()
                self.assertGreaterEqual(left, 0, f"{what}: the left of the screen is cut off")
                self.assertLessEqual(right, b.js("return document.documentElement.scrollWidth") + 0.5,
                                     f"{what}: the right of the screen is cut off")
        finally:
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


def main():
    global BATCH, SITE, DATA
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    BATCH, SITE, DATA = (os.path.abspath(a) for a in sys.argv[1:])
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
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
