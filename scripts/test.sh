#!/usr/bin/env bash
# Builds frognet and runs every test: once in a normal build, once more built with
# AddressSanitizer and UndefinedBehaviorSanitizer; then the cell update's tests once more in a
# build with the flags users add first (-O3 -march=native), which must give the same bits.
#   scripts/test.sh            all three builds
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

if [[ "${1:-}" != "--quick" ]]; then
  # The plain and the vector update against each other and against the pinned hashes, and a
  # long run of the sample network through frognet-batch against its pinned dumps.
  cmake -S "$top" -B "$top/build-native" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS="-O3 -march=native" -DFROGNET_WINDOW=OFF -DFROGNET_BENCH=OFF >/dev/null
  cmake --build "$top/build-native" -j "$jobs" --target \
        compute_agreement_test compute_pinned_test compute_test batch_pinned_dump_test frognet-batch
  (cd "$top/build-native" && ctest --output-on-failure -j "$jobs" \
     -R '^(EveryTarget|(BothCellUpdates/)?(ComputePinned|ComputeTest|PinnedDump))\.')
fi
