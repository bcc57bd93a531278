#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz/ and runs each of them for a set time, all at once. Fails on any finding: a
# crash, a sanitizer report, a hang, a leak or runaway memory. A finding is kept as
# build-fuzz/findings/TARGET/crash-... (or timeout-..., leak-..., oom-...); replay it with
#   build-fuzz/fuzz/TARGET build-fuzz/findings/TARGET/FILE
#   scripts/fuzz.sh [SECONDS]      seconds per target, default 60
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2; }
"$top/scripts/deps.sh" --test
build="$top/build-fuzz"
targets=(fuzz_struc fuzz_param fuzz_keyscript fuzz_snapshot)
declare -A seeds=([fuzz_struc]=struc [fuzz_param]=param [fuzz_keyscript]=keyscript [fuzz_snapshot]=snapshot)

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFROGNET_FUZZ=ON -DFROGNET_WINDOW=OFF -DFROGNET_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"

pids=()
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"     # grows here; the seeds in fuzz/corpus stay as they are
  findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings"
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/$t" "$corpus" "$top/fuzz/corpus/${seeds[$t]}" \
      -dict="$top/fuzz/${seeds[$t]}.dict" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=8192 -artifact_prefix="$findings/" -print_final_stats=1 \
      >"$build/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
passed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    status=ok
    passed=$((passed + 1))
  else
    status=FINDING
    failed=$((failed + 1))
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$t.log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/$t.log" | tail -1)
  edges=$( (grep -o 'cov: [0-9]*' "$build/$t.log" || true) | tail -1 | cut -d' ' -f2)
  printf '%-15s %-8s %10s executions  %7s per second  %5s edges  corpus %s inputs\n' \
    "$t" "$status" "${runs:-?}" "${speed:-?}" "${edges:-?}" "$(ls "$build/corpus/$t" | wc -l)"
  if [[ $status != ok ]]; then
    (grep -E 'ERROR|SUMMARY|runtime error|broken|error in line|Test unit written' \
       "$build/$t.log" || tail -5 "$build/$t.log") | head -20 >&2
    echo "full log: $build/$t.log" >&2
  fi
done
echo "fuzz: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
