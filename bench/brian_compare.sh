#!/usr/bin/env bash
# Side by side with Brian2: per-step times of a 100-cell network with 36 plastic synapses per
# cell in Brian2's C++ standalone mode (at frognet's activity, and with every cell firing
# every step) and in frognet's cell update, with the cells firing, synapse events and
# synapses updated per step, and the ratios. Uses Debian's Brian2 (python3-brian, installed
# here when missing, not a test dependency) under /usr/bin/python3.
#   bench/brian_compare.sh [--steps N]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
if ! /usr/bin/python3 -c 'import brian2' 2>/dev/null; then
  cmd=(apt-get install -y --no-install-recommends python3-brian)
  if [[ $(id -u) -eq 0 ]]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive "${cmd[@]}"
  elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive "${cmd[@]}"
  else
    echo "brian_compare needs Brian2: sudo apt-get install python3-brian" >&2
    exit 1
  fi
fi
build="$top/build-bench"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFROGNET_WINDOW=OFF >/dev/null
cmake --build "$build" --target frognet_bench >/dev/null
# Brian2 writes its generated code to a temporary directory; its own warnings about the
# installed NumPy are not ours to show.
PYTHONWARNINGS=ignore /usr/bin/python3 "$top/bench/brian_compare.py" \
  --frognet-bench "$build/frognet_bench" "$@"
