#!/usr/bin/env bash
# Builds frognet and runs every test: once in a normal build, once more built with
# AddressSanitizer and UndefinedBehaviorSanitizer.
#   scripts/test.sh            both builds
#   scripts/test.sh --quick    the normal build only
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" --test
jobs=$(nproc)

cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build" -j "$jobs"
# The web page for the browser test (label web), where emscripten is installed.
if command -v emcc >/dev/null || [[ -x /usr/bin/emcc ]]; then
  "$top/scripts/web.sh" >/dev/null
fi
(cd "$top/build" && ctest --output-on-failure -j "$jobs")

if [[ "${1:-}" != "--quick" ]]; then
  cmake -S "$top" -B "$top/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DFROGNET_SANITIZE=ON -DFROGNET_BENCH=OFF >/dev/null
  cmake --build "$top/build-asan" -j "$jobs"
  (cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j "$jobs" -LE "window|web")
fi
