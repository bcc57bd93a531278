"""Takes pictures of the web page in headless Chromium running the sample network, as a new
user sees it after pressing "2" twice: docs/web.png (a 1760 x 1100 desktop window, with the
plot of the run beside the screen) and docs/web-phone.png (a 390 x 844 phone held upright,
started and run by taps on the key bar alone). Build the page first (scripts/web.sh).

    /usr/bin/python3 tools/web_shot.py [SITE_DIR]"""

import os
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, "tests", "web"))
import web_session  # noqa: E402


def tap_keys(browser, labels):
    for label in labels:
        browser.wait_until(lambda: browser.js("return frognet.waitingForKey()"), f"no wait before {label!r}")
        button = browser.js("""return [...document.querySelectorAll('#keybar button')]
                                 .find((e) => e.firstChild.textContent === arguments[0]);""", label)
        browser.tap(button)


def main():
    from selenium.webdriver.common.keys import Keys

    site = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build-web", "site")
    missing = web_session.missing_tools()
    if missing:
        sys.exit("web_shot: not installed: " + " ".join(missing))
    server = web_session.StaticServer(site)
    os.makedirs(os.path.join(top, "docs"), exist_ok=True)
    with tempfile.TemporaryDirectory() as downloads:
        browser = web_session.Browser(downloads, width=1760, height=1100)
        try:
            # Paced runs of 250 generations (2.5 s each) at the speed a visitor first sees:
            # the plot gets its points.
            browser.open(server.url("?speed=400"))
            browser.type(Keys.RETURN, "x", Keys.RETURN, "x", "b", "2")
            browser.settle()
            browser.type("2")
            time.sleep(0.4)  # the second sweep half way
            browser.driver.save_screenshot(os.path.join(top, "docs", "web.png"))
            browser.settle()
            browser.js("frognet.forget()")

            browser.phone(390, 844)
            browser.open(server.url("?speed=400"))
            tap_keys(browser, ["RETURN", "go on", "RETURN", "go on", "2"])
            browser.settle()
            tap_keys(browser, ["2"])
            time.sleep(0.4)
            browser.driver.save_screenshot(os.path.join(top, "docs", "web-phone.png"))
            browser.settle()
            browser.js("frognet.forget()")
        finally:
            browser.quit()
            server.close()
    print("wrote docs/web.png and docs/web-phone.png")


if __name__ == "__main__":
    main()
