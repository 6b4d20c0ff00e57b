#!/usr/bin/env bash
# fuzz.sh [seconds] [build-folder]: builds the libFuzzer programs with clang
# (AddressSanitizer and UBSan) in their own folder and runs each for the given
# time (default 30 s) from its seeds in tests/fuzz/<target>/, all at once.
# Fails on any crash, leak, sanitizer report or input slower than
# FUZZ_TIMEOUT seconds (default 10); the input that failed is left under
# <build-folder>/artifacts/. A longer run: fuzz.sh 3600. Only some targets:
# FUZZ_TARGETS="ini params" fuzz.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
dir=${2:-$root/build-fuzz}
timeout=${FUZZ_TIMEOUT:-10}

CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZAVOLANT_FUZZ=ON -DZAVOLANT_TESTS=OFF >/dev/null
cmake --build "$dir" --target fuzz_all --parallel "$(nproc)" -- --quiet

targets=${FUZZ_TARGETS:-$(cd "$root/tests/fuzz/targets" && ls *.cpp | sed 's/\.cpp$//')}
mkdir -p "$dir/artifacts" "$dir/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
for t in $targets; do
  # New inputs go to a working corpus in the build folder; the seeds in the
  # tree are only read.
  mkdir -p "$dir/corpus/$t" "$root/tests/fuzz/$t"
  "$dir/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t-" \
    "$dir/corpus/$t" "$root/tests/fuzz/$t" >"$dir/logs/$t.log" 2>&1 &
  pids+=("$t:$!")
done
failed=0
for entry in "${pids[@]}"; do
  t=${entry%%:*}; pid=${entry#*:}
  if wait "$pid"; then
    runs=$(grep -m1 'stat::number_of_executed_units' "$dir/logs/$t.log" | awk '{print $2}')
    echo "fuzz $t: ok, ${runs:-?} inputs in ${seconds}s"
  else
    failed=$((failed + 1))
    echo "fuzz $t: FAILED (log $dir/logs/$t.log)"
    grep -E 'ERROR:|fuzz check failed|runtime error|Test unit written' "$dir/logs/$t.log" | head -20 || true
  fi
done
total=$(echo $targets | wc -w)
echo "fuzz: $((total - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
