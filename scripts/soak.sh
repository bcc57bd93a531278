#!/usr/bin/env bash
# Soak: ten million generations of the sample network in one batch run of a Release build.
# Passes when the run exits 0, writes nothing on standard error, ends at the right
# generation, and its peak resident size is no larger than that of a short run (memory
# flat). Prints the time and the peak resident size of both runs. Takes a few minutes; not
# part of CI.
#   scripts/soak.sh [GENERATIONS]     default 10000000
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
generations=${1:-10000000}
[[ "$generations" =~ ^[0-9]+$ ]] || { echo "usage: scripts/soak.sh [GENERATIONS]" >&2; exit 2; }
short=100000
"$top/scripts/deps.sh"
[[ -x /usr/bin/time ]] || { echo "soak.sh needs /usr/bin/time (Debian package time)" >&2; exit 1; }
build="$top/build-soak"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFROGNET_WINDOW=OFF \
  -DFROGNET_BENCH=OFF >/dev/null
cmake --build "$build" --target frognet-batch >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: exit code, stderr and the figures of /usr/bin/time -v.
soak_run() {
  local n=$1 name=$2
  local rc=0
  /usr/bin/time -v -o "$work/$name.time" "$build/frognet-batch" \
    --struc "$top/data/struc01.zub" --param "$top/data/param01.zub" --generations "$n" \
    --state "$work/$name.json" >"$work/$name.out" 2>"$work/$name.err" || rc=$?
  if [[ $rc -ne 0 ]]; then
    echo "FAIL: the run of $n generations exited $rc" >&2
    cat "$work/$name.err" >&2
    exit 1
  fi
  if [[ -s "$work/$name.err" ]]; then
    echo "FAIL: the run of $n generations wrote on standard error:" >&2
    head -20 "$work/$name.err" >&2
    exit 1
  fi
  if ! grep -q "\"Gen\":$n," "$work/$name.json"; then
    echo "FAIL: the run of $n generations did not end at generation $n" >&2
    exit 1
  fi
}
rss() { sed -n 's/^\s*Maximum resident set size (kbytes): //p' "$work/$1.time"; }
wall() { sed -n 's/^\s*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/$1.time"; }

soak_run "$short" short
soak_run "$generations" long
echo "short run: $short generations in $(wall short), peak resident size $(rss short) KiB"
echo "soak run:  $generations generations in $(wall long), peak resident size $(rss long) KiB"
echo "summary:   $(cat "$work/long.out")"
# Memory flat: the long run needs no more than the short one (a page or two of slack).
if (( $(rss long) > $(rss short) + 512 )); then
  echo "FAIL: memory grew from $(rss short) KiB to $(rss long) KiB" >&2
  exit 1
fi
echo "soak passed"
