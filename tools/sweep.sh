#!/usr/bin/env bash
# Tries other values of one parameter section of data/param01.zub and shows, for each value
# and each seed, the behaviour figures of tools/behaviour.sh in one line, so that a value
# that works for more than one seed can be picked.
#
#   tools/sweep.sh [-b frognet-batch] [-s "345 1 2 3"] [-p param-file] [-S struc-file] \
#                  SECTION VALUES...
#
# SECTION is a tag name such as NT_PO or REF_PERc; each VALUES argument replaces the value
# lines of that section, rows separated by "|" (e.g. "0.2 1.0|0.5 0.5" for two rows).
# Seed 345 is the start-up state; other seeds do what --seed does.
set -u

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
batch=build/frognet-batch
seeds=345
param=$root/data/param01.zub
struc=$root/data/struc01.zub
while getopts "b:s:p:S:" opt; do
  case $opt in
    b) batch=$OPTARG ;;
    s) seeds=$OPTARG ;;
    p) param=$OPTARG ;;
    S) struc=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [[ $# -lt 2 ]]; then
  echo "usage: tools/sweep.sh [-b batch] [-s seeds] [-p param] [-S struc] SECTION VALUES..." >&2
  exit 2
fi
case $batch in /*) ;; *) [[ -x $batch ]] && batch=$(pwd)/$batch || batch=$root/$batch ;; esac
section=$1
shift

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for values in "$@"; do
  # The section's old value lines are dropped up to the next tag or comment line.
  awk -v tag=">$section" -v values="$values" '
    BEGIN { rows = split(values, row, "|") }
    skipping && ($0 ~ /^>/ || $0 ~ /^[ \t]*[A-Za-z]/ || $0 ~ /^[ \t]*$/) { skipping = 0 }
    skipping { next }
    substr($0, 1, length(tag)) == tag && substr($0, length(tag) + 1, 1) == "-" {
      print
      for (i = 1; i <= rows; ++i) print row[i]
      skipping = 1
      next
    }
    { print }' "$param" > "$work/param.zub"
  passed=0
  total=0
  echo "== $section: $values"
  for seed in $seeds; do
    seed_args=()
    [[ $seed != 345 ]] && seed_args=(--seed "$seed")
    out=$(STRUC=$struc PARAM=$work/param.zub "$root/tools/behaviour.sh" "$batch" "${seed_args[@]}")
    status=$?
    total=$((total + 1))
    [[ $status -eq 0 ]] && passed=$((passed + 1))
    echo "$out" | awk -v seed="$seed" -v status="$status" '
      BEGIN { split("messages moves left right used hits grown eeg0 eeg1 eeg2 eeg3 fired squares", name, " ") }
      { v = substr($0, 38, 8); gsub(/ /, "", v); value[NR] = v; if ($NF == "FAIL") missed = missed " " name[NR] }
      END {
        printf "  seed %5s: moves %s left %s right %s used %s hits %s grown %s eeg %s/%s/%s/%s fired %s squares %s",
          seed, value[2], value[3], value[4], value[5], value[6], value[7], value[8], value[9],
          value[10], value[11], value[12], value[13]
        print (status == 0 ? "  OK" : "  missed:" missed)
      }'
  done
  echo "  $passed of $total seeds meet every goal"
done
