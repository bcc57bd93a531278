"""Writes the page as one HTML file that works when opened straight from a folder (file://):
the site's index.html with index.js inlined and index.wasm in it as base64, handed to the
module as its binary, so that nothing is fetched. The sample files are inside the wasm.

    one_file.py SITE_DIR OUT.html"""

import base64
import sys


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    site, out = sys.argv[1], sys.argv[2]
    with open(f"{site}/index.html", encoding="utf-8") as f:
        html = f.read()
    with open(f"{site}/index.js", encoding="utf-8") as f:
        js = f.read()
    with open(f"{site}/index.wasm", "rb") as f:
        wasm = base64.b64encode(f.read()).decode("ascii")
    tag = '<script async type="text/javascript" src="index.js"></script>'
    if html.count(tag) != 1:
        print(f"one_file.py: {site}/index.html does not load index.js as expected", file=sys.stderr)
        return 1
    # Inside a script element only "</script" would end it early.
    js = js.replace("</script", "<\\/script")
    inline = ("<script>var Module = {wasmBinary: Uint8Array.from(atob('" + wasm +
              "'), (c) => c.charCodeAt(0))};</script>\n<script>" + js + "</script>")
    with open(out, "w", encoding="utf-8") as f:
        f.write(html.replace(tag, inline))
    return 0


if __name__ == "__main__":
    sys.exit(main())
