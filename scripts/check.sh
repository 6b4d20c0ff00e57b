#!/usr/bin/env bash
# check.sh [--asan] <build-folder> [ctest args...]: builds one folder, starts
# the test servers, runs ctest there (with the given arguments, e.g.
# -R Provider), stops the servers. The quick loop while working; ./test.sh
# remains the full run of both builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
extra=()
if [ "${1:-}" = --asan ]; then extra=(-DZAVOLANT_SANITIZE=ON); shift; fi
dir=${1:?usage: check.sh [--asan] <build-folder> [ctest args...]}; shift
"$root/scripts/build.sh" "$dir" "${extra[@]}"
source "$root/scripts/servers.sh"
trap zavolant_stop_servers EXIT
zavolant_start_servers
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$dir" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
