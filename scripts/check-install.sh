#!/usr/bin/env bash
# check-install.sh <build-folder>: installs that build into a temporary
# prefix, moves the build folder out of reach, and builds the applications
# of examples/installed from the installed files only (find_package(Zavolant),
# which also compiles every installed header alone). It installs them into a
# prefix of their own, outside the package's, and runs them from there: the
# example connects to SQLite and to the test servers (started here unless the
# environment already names them), inserts with parameters and reads back;
# the host loads the installed plug-in twice. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: check-install.sh <build-folder>}" && pwd)
tmp=$(mktemp -d)
away="$build.out-of-reach.$$"
started=
cleanup() {
  [ -d "$away" ] && mv "$away" "$build"
  [ -n "$started" ] && zavolant_stop_servers
  rm -rf "$tmp"
}
trap cleanup EXIT

if [ -z "${ZAVOLANT_FB_HOST:-}" ] || [ -z "${ZAVOLANT_MYSQL_PORT:-}" ]; then
  source "$root/scripts/servers.sh"
  started=1
  zavolant_start_servers
fi

# A sanitized package needs sanitized programs (the sanitizer's run-time
# library must be loaded first).
flags=
if grep -q '^ZAVOLANT_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then flags="-fsanitize=address,undefined"; fi

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
# Nothing may come from the build tree from here on.
mv "$build" "$away"
cmake -S "$root/examples/installed" -B "$tmp/example" -G Ninja -DCMAKE_PREFIX_PATH="$tmp/prefix" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$tmp/example" -- --quiet
cmake --install "$tmp/example" --prefix "$tmp/app" >/dev/null
"$tmp/app/bin/zavolant_installed_example"
"$tmp/app/bin/zavolant_installed_host"
