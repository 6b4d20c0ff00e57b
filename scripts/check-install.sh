#!/usr/bin/env bash
# check-install.sh <build-folder>: installs that build into a temporary
# prefix, builds the example application of examples/installed against the
# installed package (find_package(Zavolant)) and runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: check-install.sh <build-folder>}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
cmake -S "$root/examples/installed" -B "$tmp/example" -G Ninja -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null
cmake --build "$tmp/example" -- --quiet
"$tmp/example/zavolant_installed_example"
