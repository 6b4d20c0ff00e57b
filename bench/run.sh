#!/usr/bin/env bash
# Builds every benchmark in a Release folder, starts the test servers, runs
# each benchmark program and prints the ratio lines ("name value") at the end,
# then stops the servers. Not part of CI: timings say nothing on a busy
# machine, so nothing here fails on a figure.
#   bench/run.sh [build-folder]        (default: build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAVOLANT_BENCH=ON -DZAVOLANT_TESTS=OFF >/dev/null
programs=()
for src in "$root"/bench/*.cpp; do programs+=("$(basename "$src" .cpp)"); done
ninja -C "$build" "${programs[@]}"

source "$root/scripts/servers.sh"
trap zavolant_stop_servers EXIT
zavolant_start_servers

log=$(mktemp /tmp/zavolant-bench.XXXXXX)
status=0
for program in "${programs[@]}"; do
  echo "== $program"
  # Only the Google Benchmark programs take its options; the others take none.
  args=()
  case "$program" in bench_dbx*) args=(--benchmark_color=false) ;; esac
  "$build/bench/$program" "${args[@]}" 2>&1 | tee -a "$log" || status=1
done

echo "== ratios"
grep -E '^[a-z0-9_]+ [0-9]+\.[0-9]+$' "$log" || true
rm -f "$log"
exit $status
