#!/usr/bin/env bash
# Runs the sample network (data/struc01.zub, data/param01.zub) for 5000 generations from the
# start-up state and prints each behaviour figure next to its goal. Exits 1 when a goal is
# missed, 2 when the program cannot be run.
#
#   tools/behaviour.sh [path/to/frognet-batch]     (default: build/frognet-batch)
#
# Further options for frognet-batch may follow the path (e.g. --seed 7), and STRUC / PARAM
# in the environment select other files.
set -u

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
batch=${1:-build/frognet-batch}
shift $(( $# > 0 ? 1 : 0 ))
case $batch in
  /*) ;;
  *) if [[ -x $batch ]]; then batch=$(pwd)/$batch; else batch=$root/$batch; fi ;;
esac
struc=${STRUC:-$root/data/struc01.zub}
param=${PARAM:-$root/data/param01.zub}
gens=5000

if [[ ! -x $batch ]]; then
  echo "behaviour.sh: no frognet-batch at $batch" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$batch" --struc "$struc" --param "$param" --generations "$gens" "$@" \
      --agent "$work/agent.csv" --eeg "$work/eeg.csv" \
      >"$work/summary.txt" 2>"$work/messages.txt"; then
  echo "behaviour.sh: frognet-batch failed:" >&2
  cat "$work/messages.txt" >&2
  exit 2
fi

# The summary line: "... 10.5% of the cells fired per generation; the frog moved 82 times,
# turned 17 times left and 8 times right, collided 1 time and used up 3 rewarding squares;
# 0 synapses have grown above weight 1."
awk -F, -v eeg="$work/eeg.csv" -v agent="$work/agent.csv" -v msgs="$work/messages.txt" '
  function figure(name, value, ok, goal) {
    printf "%-36s %8s   goal %-14s %s\n", name, value, goal, ok ? "OK" : "FAIL"
    if (!ok) failed = 1
  }
  FILENAME == msgs { ++messages; next }
  FILENAME == eeg {
    if (FNR == 1) next
    ++gens
    for (k = 0; k < 4; ++k) if ($(k + 2) > 0) ++eeg_gens[k]
    next
  }
  FILENAME == agent {
    if (FNR == 1) next
    if (!(($2 "," $3) in seen)) { seen[$2 "," $3] = 1; ++squares }
    next
  }
  {  # the summary
    line = line $0
  }
  END {
    if (!match(line, /[0-9.]+% of the cells fired/)) { print "no summary"; exit 2 }
    fired = substr(line, RSTART, RLENGTH) + 0
    # "1 time", "2 times": the number is what comes before the first blank.
    match(line, /moved [0-9]+/);            moves = substr(line, RSTART + 6, RLENGTH - 6) + 0
    match(line, /turned [0-9]+ /);          left = substr(line, RSTART + 7, RLENGTH - 8) + 0
    match(line, /[0-9]+ times? right/);     right = substr(line, RSTART) + 0
    match(line, /collided [0-9]+/);         hits = substr(line, RSTART + 9, RLENGTH - 9) + 0
    match(line, /used up [0-9]+/);          used = substr(line, RSTART + 8, RLENGTH - 8) + 0
    match(line, /[0-9]+ synapses? ha(s|ve) grown/); grown = substr(line, RSTART) + 0

    figure("messages while loading", messages + 0, messages == 0, "0")
    figure("forward moves", moves, moves >= 20, ">= 20")
    figure("left turns", left, left >= 5, ">= 5")
    figure("right turns", right, right >= 5, ">= 5")
    figure("rewarding squares used up", used, used >= 3, ">= 3")
    figure("collisions", hits, hits >= 1, ">= 1")
    figure("synapses grown above weight 1", grown, grown >= 10, ">= 10")
    for (k = 0; k < 4; ++k) {
      share = gens > 0 ? 100 * eeg_gens[k] / gens : 0
      figure(sprintf("EEG %d: generations with firing %%", k), sprintf("%.1f", share),
             share >= 10, ">= 10")
    }
    figure("cells firing per generation %", sprintf("%.1f", fired),
           fired >= 5 && fired <= 60, "5 to 60")
    figure("different squares visited", squares + 0, squares >= 15, ">= 15")
    exit failed
  }
' "$work/messages.txt" "$work/eeg.csv" "$work/agent.csv" "$work/summary.txt"
