#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on the embedded
# default database (SQLite).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DZAVOLANT_TESTS=OFF
exec "$root/build/examples/zavolant_example" "$@"
