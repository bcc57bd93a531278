"""The page's record button and its key (F9) in headless Chromium: the button starts a
recording, the key ends it and the browser downloads frognet-rec-1.gif, whose first frame is
the screen shown when it started and whose last is frognet-batch's screenshot after the same
keys.

    record_test.py FROGNET_BATCH SITE_DIR DATA_DIR

Exits 77 (skipped) as browser_test.py does."""

import base64
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_session  # noqa: E402
from browser_test import browser_keys  # noqa: E402

SKIP = 77
BATCH = SITE = DATA = None


def gif_frames(path):
    from PIL import Image
    with Image.open(path) as im:
        frames = []
        for i in range(im.n_frames):
            im.seek(i)
            frames.append(im.convert("RGB").tobytes())
    return frames


class RecordTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="frognet-web-rec-")
        self.downloads = os.path.join(self.work, "downloads")
        os.mkdir(self.downloads)
        for name in ("struc01.zub", "param01.zub"):
            shutil.copy(os.path.join(DATA, name), self.work)
        self.server = web_session.StaticServer(SITE)
        self.browser = web_session.Browser(self.downloads)

    def tearDown(self):
        self.browser.quit()
        self.server.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def test_the_button_starts_and_the_key_ends_a_recording_that_is_downloaded(self):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys

        start = "{ret}x{ret}x1"
        web_session.run_batch(BATCH, self.work, start + "{wait}{shot run.png}")
        b = self.browser
        b.open(self.server.url("?speed=0"))
        button = b.driver.find_element(By.ID, "record")
        self.assertEqual(button.text, "record")
        first = b.canvas_rgb()
        button.click()
        self.assertEqual(button.text, "stop recording")
        self.assertEqual(b.js("return document.title"), "frognet (recording)")
        b.js("document.getElementById('screen').focus()")
        b.type(*browser_keys(start))
        b.settle()
        self.assertEqual(b.js("return JSON.parse(frognet.state()).Gen"), 10)
        b.js("""window.programKeys = 0;
                const pass = Module._frognet_key;
                Module._frognet_key = function () { programKeys += 1; return pass.apply(this, arguments); };""")
        b.type(Keys.F9)
        saved = os.path.join(self.downloads, "frognet-rec-1.gif")
        b.wait_until(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0
                     and not any(n.endswith(".crdownload") for n in os.listdir(self.downloads)),
                     "no download of the recording", 15)
        self.assertEqual(button.text, "record")
        self.assertEqual(b.js("return frognetRecording.downloads()"), ["frognet-rec-1.gif"])
        self.assertIn("Recorded frognet-rec-1.gif", b.js("return document.getElementById('status').textContent"))
        # F9 was the page's: the program was handed no key.
        self.assertEqual(b.js("return programKeys"), 0)
        self.assertEqual(b.js("return JSON.parse(frognet.state()).Gen"), 10)

        frames = gif_frames(saved)
        _, _, want = web_session.read_png_rgb(os.path.join(self.work, "run.png"))
        self.assertEqual(frames[0], first, "the first frame is not the screen shown at the start")
        self.assertEqual(frames[-1], want, "the last frame is not frognet-batch's screen after the same keys")
        # The dialogs, the menu, generations 5 and 10 at least.
        self.assertGreaterEqual(len(frames), 4)

        # The browser itself opens the file as a picture of the screen's size.
        self.assertEqual(self.opened_size(saved), [web_session.W, web_session.H],
                         "the browser does not open the recording")

    def opened_size(self, path):
        """The size the browser gives the GIF as an image; None when it cannot open it."""
        with open(path, "rb") as f:
            data = base64.b64encode(f.read()).decode("ascii")
        return self.browser.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const img = new Image();
            img.onload = () => done([img.naturalWidth, img.naturalHeight]);
            img.onerror = () => done(null);
            img.src = 'data:image/gif;base64,' + arguments[0];""", data)

    def test_the_browser_opens_frognet_batchs_recordings(self):
        import subprocess
        gif = os.path.join(self.work, "run.gif")
        done = subprocess.run([BATCH, "--struc", os.path.join(self.work, "struc01.zub"),
                               "--param", os.path.join(self.work, "param01.zub"),
                               "--generations", "300", "--record", gif],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.browser.open(self.server.url())
        self.assertEqual(self.opened_size(gif), [web_session.W, web_session.H])
        broken = os.path.join(self.work, "cut.gif")
        with open(gif, "rb") as f, open(broken, "wb") as g:
            g.write(f.read()[:10])
        self.assertIsNone(self.opened_size(broken), "a cut file opens: the check proves nothing")


def main():
    global BATCH, SITE, DATA
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    BATCH, SITE, DATA = (os.path.abspath(a) for a in sys.argv[1:])
    missing = web_session.missing_tools()
    try:
        import PIL  # noqa: F401
    except ImportError:
        missing.append("python3-pil")
    if missing:
        print(f"record_test: skipped, not installed: {' '.join(missing)} (scripts/deps.sh --test)")
        return SKIP
    if not os.path.exists(os.path.join(SITE, "index.html")):
        if not shutil.which("emcc", path="/usr/bin:" + os.environ.get("PATH", "")):
            print("record_test: skipped, emscripten is not installed (scripts/deps.sh --test)")
            return SKIP
        print(f"record_test: {SITE}/index.html is missing: build the page with scripts/web.sh")
        return 1
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
