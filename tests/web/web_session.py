"""The web page in a real browser, for the browser test, the speed figure and the picture:
a static server on 127.0.0.1 (a free port), headless Chromium through Selenium, and the
reading of the page's screen and state."""

import base64
import functools
import http.server
import os
import shutil
import socketserver
import subprocess
import tempfile
import threading
import time
import zlib

W, H = 640, 480


def missing_tools():
    """What keeps a browser session from running here (empty when nothing)."""
    missing = []
    for tool in ("chromium", "chromedriver"):
        if not shutil.which(tool, path="/usr/bin:" + os.environ.get("PATH", "")):
            missing.append(tool)
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium")
    return missing


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class StaticServer:
    """Serves `folder` on 127.0.0.1 at a port the system picks, until closed."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        self.httpd = socketserver.ThreadingTCPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, query=""):
        return f"http://127.0.0.1:{self.port}/{query}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """Headless Chromium; downloads land in `downloads`."""

    def __init__(self, downloads, width=1400, height=1250):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for arg in ("--headless=new", "--no-sandbox", "--disable-gpu",
                    "--disable-dev-shm-usage", f"--window-size={width},{height}",
                    "--autoplay-policy=no-user-gesture-required"):
            options.add_argument(arg)
        self.profile = tempfile.mkdtemp(prefix="frognet-chromium-")
        options.add_argument(f"--user-data-dir={self.profile}")
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.set_page_load_timeout(30)
        self.driver.set_script_timeout(30)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": downloads})

    def quit(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def open(self, url):
        # A page left after a change would ask before it goes.
        try:
            self.js("if (window.frognet && frognet.forget) frognet.forget();")
        except Exception:  # noqa: BLE001 (no page yet, or one without the hook)
            pass
        # By way of a blank page: an address that differs only after "#" would not load again.
        self.driver.get("about:blank")
        self.driver.get(url)
        self.wait_until(lambda: self.js("return !!(window.frognet && frognet.waitingForKey())"),
                        "the page never waited for a key")

    def phone(self, width=390, height=844, ratio=3):
        """A phone held upright: a small touch screen at a high pixel ratio."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height,
                                     "deviceScaleFactor": ratio, "mobile": True})
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                    {"enabled": True, "maxTouchPoints": 5})

    def desktop(self):
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def tap(self, element):
        """A finger's tap at the middle of `element` (touch events, as a phone gives them)."""
        r = self.js("""const r = arguments[0].getBoundingClientRect();
                       return [r.left + r.width / 2, r.top + r.height / 2];""", element)
        point = [{"x": r[0], "y": r[1]}]
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def wait_until(self, condition, what, seconds=30):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if condition():
                return
            time.sleep(0.02)
        raise AssertionError(f"{what} within {seconds} s")

    def type(self, *keys):
        """Real key presses, one after the other, to the focused page."""
        from selenium.webdriver.common.action_chains import ActionChains

        chain = ActionChains(self.driver)
        for k in keys:
            chain.send_keys(k)
        chain.perform()

    def settle(self, seconds=30):
        """Until the program has read every key typed and waits for the next."""
        self.wait_until(lambda: self.js("return frognet.waitingForKey()"),
                        "the program did not come to wait for a key", seconds)

    def state(self):
        return self.js("return frognet.state()")

    def canvas_rgb(self):
        """The canvas's 640 x 480 pixels as RGB bytes."""
        data = self.js("""
            const c = document.getElementById('screen');
            const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let s = '';
            for (let i = 0; i < px.length; i += 4)
              s += String.fromCharCode(px[i], px[i + 1], px[i + 2]);
            return [c.width, c.height, btoa(s)];""")
        assert data[0] == W and data[1] == H, f"the canvas is {data[0]} x {data[1]}"
        return base64.b64decode(data[2])


def read_png_rgb(path):
    """Width, height and RGB bytes of an 8-bit RGB or RGBA PNG without interlacing."""
    with open(path, "rb") as f:
        blob = f.read()
    assert blob[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG"
    pos, idat, header = 8, b"", None
    while pos < len(blob):
        n = int.from_bytes(blob[pos:pos + 4], "big")
        kind, body = blob[pos + 4:pos + 8], blob[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    depth, colour, interlace = header[8], header[9], header[12]
    assert depth == 8 and colour in (2, 6) and interlace == 0, f"{path}: unexpected PNG kind"
    bpp = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride if kind != 0 else 0):  # rows without a filter stay as they are
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], (prev[i - bpp] if i >= bpp else 0)
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    pixels = b"".join(rows)
    if bpp == 4:
        pixels = b"".join(pixels[i:i + 3] for i in range(0, len(pixels), 4))
    return width, height, pixels


def run_batch(batch, folder, script):
    """frognet-batch with a key script in `folder`; fails on a non-zero exit."""
    done = subprocess.run([batch, "--keys", script], cwd=folder, capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, f"frognet-batch exit {done.returncode}: {done.stderr}"
    return done
