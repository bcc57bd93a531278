#!/usr/bin/env bash
# Builds frognet as a web page with Debian's emscripten: build-web/site/ then holds
# index.html, index.js and index.wasm, to be served by any static server, e.g.
#   scripts/web.sh && cd build-web/site && /usr/bin/python3 -m http.server 8000
#   (then open http://127.0.0.1:8000/ ; http://127.0.0.1:8000/?speed=0 runs unthrottled)
# and build-web/frognet.html, the same page in one file, to be opened straight from a
# folder or a USB stick; and beside each site file its gzip-compressed copy (.gz), for a
# server that sends those as they are.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# emcc's wrapper runs the first python3 on PATH, and needs Debian's; its JavaScript
# optimizer finds its node modules through NODE_PATH.
export PATH="/usr/bin:$PATH"
export EMSDK_PYTHON=/usr/bin/python3
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
for tool in emcmake emcc node cmake ninja; do
  command -v "$tool" >/dev/null || { echo "web.sh: $tool is missing (scripts/deps.sh --test installs it)" >&2; exit 1; }
done
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
emcmake cmake -S "$top/web" -B "$top/build-web/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DFROGNET_SITE_DIR="$top/build-web/site" >/dev/null
cmake --build "$top/build-web/wasm" -j "$jobs"
/usr/bin/python3 "$top/web/one_file.py" "$top/build-web/site" "$top/build-web/frognet.html"
for f in index.html index.js index.wasm; do
  gzip -9 -n -k -f "$top/build-web/site/$f"
done
gzip -9 -n -c "$top/build-web/frognet.html" >"$top/build-web/frognet.html.gz"
ls -l "$top/build-web/site" "$top/build-web/frognet.html" "$top/build-web/frognet.html.gz"
