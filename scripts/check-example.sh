#!/usr/bin/env bash
# check-example.sh <build-folder>: runs the program that ./run.sh runs as a
# new user would, twice, in a home folder of its own with no settings: the
# first run creates the sample table and inserts its rows, the second reads
# them. Both must succeed and print the three sample rows.
set -euo pipefail
build=$(cd "${1:?usage: check-example.sh <build-folder>}" && pwd)
program="$build/examples/zavolant_example"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home"

run() {
  (cd "$tmp/home" &&
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$tmp/home" "$program") >"$tmp/out" 2>&1 || {
    echo "check-example: run $1 failed:" >&2; cat "$tmp/out" >&2; return 1; }
  for row in "1  first sample" "2  second sample" "3  third sample"; do
    grep -q -x -F "  $row" "$tmp/out" || { echo "check-example: run $1 did not print row '$row':" >&2; cat "$tmp/out" >&2; return 1; }
  done
  grep -q -x -F "3 row(s)" "$tmp/out" || { echo "check-example: run $1 did not count 3 rows:" >&2; cat "$tmp/out" >&2; return 1; }
}

run 1
grep -q "Sample rows inserted" "$tmp/out" || { echo "check-example: the first run inserted no rows" >&2; exit 1; }
run 2
if grep -q "Sample rows inserted" "$tmp/out"; then echo "check-example: the second run inserted the rows again" >&2; exit 1; fi
echo "check-example: the main job printed the three sample rows in two runs"
