#!/usr/bin/env bash
# Builds frognet and starts it on the bundled sample network. The program works in run/,
# a copy of the sample files, so saving parameters never overwrites the files in data/.
#   scripts/run.sh [--speed N]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# Everything the README's next commands use: the programs and, where it can be built, the
# Python module behind scripts/python.sh, frognet-plot and frognet-sweep.
targets=(frognet frognet-batch)
known=$(cmake --build "$top/build" --target help)
if grep -q '^_frognet:' <<<"$known"; then
  targets+=(_frognet)
fi
cmake --build "$top/build" --target "${targets[@]}"
mkdir -p "$top/run"
for f in struc01.zub param01.zub; do
  [[ -e "$top/run/$f" ]] || cp "$top/data/$f" "$top/run/$f"
done
cd "$top/run"
exec "$top/build/frognet" "$@"
