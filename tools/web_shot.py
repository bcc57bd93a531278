"""Takes a picture of the web page in headless Chromium running the sample network, as a new
user sees it after pressing "2" twice: docs/web.png. Build the page first (scripts/web.sh).

    /usr/bin/python3 tools/web_shot.py [SITE_DIR]"""

import os
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, "tests", "web"))
import web_session  # noqa: E402


def main():
    from selenium.webdriver.common.keys import Keys

    site = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build-web", "site")
    missing = web_session.missing_tools()
    if missing:
        sys.exit("web_shot: not installed: " + " ".join(missing))
    server = web_session.StaticServer(site)
    with tempfile.TemporaryDirectory() as downloads:
        browser = web_session.Browser(downloads, width=700, height=900)
        try:
            browser.open(server.url())
            browser.type(Keys.RETURN, "x", Keys.RETURN, "x", "b", "2")
            browser.settle()
            browser.type("2")
            time.sleep(1.5)  # the second sweep half way
            os.makedirs(os.path.join(top, "docs"), exist_ok=True)
            out = os.path.join(top, "docs", "web.png")
            browser.driver.save_screenshot(out)
            browser.type(Keys.ESCAPE)
        finally:
            browser.quit()
            server.close()
    print("wrote docs/web.png")


if __name__ == "__main__":
    main()
