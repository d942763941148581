#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one for a bounded number of
# executions, starting from the seeds in fuzz/corpus and keeping what it learns
# in the build folder.
#   FUZZ_RUNS     executions per target (default 1000000)
#   FUZZ_SECONDS  stop a target after this many seconds even short of its runs
#   FUZZ_TARGETS  which targets (default all of them)
#   FUZZ_BUILD    build folder (default build-fuzz)
#   FUZZ_JOBS     compile jobs (default 1)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
runs=${FUZZ_RUNS:-1000000}
targets=${FUZZ_TARGETS:-title_site normalize_site private_apps window_names session_json policy_json projects_json device_flow_json telemetry_json stored_json server_url}

cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-1}"

for t in $targets; do
  case $t in
    title_site | normalize_site) dict=sites ;;
    *_json) dict=json ;;
    *) dict=$t ;;
  esac
  work=$build/corpus/$t
  findings=$build/findings/$t
  mkdir -p "$work" "$findings"
  log=$build/$t.log
  echo "== $t: $runs executions (log: $log)"
  start=$SECONDS
  # A crash, a sanitizer report or a broken property stops the run with a
  # non-zero status and leaves the input under findings/.
  if ! "$build/${t}_fuzz" -runs="$runs" -max_total_time="${FUZZ_SECONDS:-0}" -dict="$root/fuzz/dict/$dict.dict" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "$root/fuzz/corpus/$t" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "$t: FAILED, the input is under $findings" >&2
    exit 1
  fi
  grep -E '^(Done|stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb))' "$log"
  echo "wall time: $((SECONDS - start)) s"
done
