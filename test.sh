#!/usr/bin/env bash
# Installs what is missing, builds twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer), starts the test servers, runs every test in
# both builds, runs the main job of ./run.sh twice in an empty home folder,
# builds and runs the examples against the installed package, runs
# the fuzz programs for a bounded time, stops what it started. Exits non-zero
# on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"

source "$root/scripts/servers.sh"
trap zavolant_stop_servers EXIT
zavolant_start_servers

status=0
run_suite() {
  local dir=$1; shift
  "$root/scripts/build.sh" "$dir" "$@"
  (cd "$dir" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600) || status=1
}
# The plain build also compiles the benchmarks (bench/run.sh runs them), so
# that they keep building.
run_suite "$root/build-test" -DZAVOLANT_BENCH=ON
# What ./run.sh runs, twice, as a new user with an empty home folder.
"$root/scripts/check-example.sh" "$root/build-test" || status=1
# Applications outside the tree build from the installed package alone (the
# build folder moved away), connect to SQLite and both servers, write and
# read back, and load the installed plug-in.
"$root/scripts/check-install.sh" "$root/build-test" || status=1
sanitized() { ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$@"; }
sanitized run_suite "$root/build-asan" -DZAVOLANT_SANITIZE=ON
# The sanitized package too: its run-time paths and exports hold there.
sanitized "$root/scripts/check-install.sh" "$root/build-asan" || status=1
# The fuzz programs, each for a bounded time (FUZZ_SECONDS, default 30).
"$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-30}" "$root/build-fuzz" || status=1
exit $status
