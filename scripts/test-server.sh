#!/usr/bin/env bash
# test-server.sh mariadb|firebird <folder> <port>: becomes (exec) a database
# server of its own on 127.0.0.1:<port> with its files in <folder>, for a
# test that stops or kills a server (tests/fixtures/PrivateServer.h). The
# shared servers that servers.sh starts are never touched. The folder is set
# up on the first call and reused by later ones, so that a server killed can
# be started again on the same data.
#
#   mariadb:  the suite's own server options; user "zavolant" with the
#             password in $ZAVOLANT_PRIVATE_PASSWORD.
#   firebird: the installed server, with a root folder of its own (a
#             firebird.conf naming the port, its own lock folder, a copy of
#             the system's security database: SYSDBA keeps the system
#             server's password). Databases go in <folder>/data. Run it as
#             user firebird, owner of <folder>: the caller changes user
#             itself, so that its parent-death signal (which a change of user
#             clears) is set after the change.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/servers.sh"
kind=${1:?usage: test-server.sh mariadb|firebird <folder> <port>}
dir=${2:?folder missing}
port=${3:?port missing}

case $kind in
  mariadb)
    if [ ! -d "$dir/data/mysql" ]; then
      rm -rf "$dir/data" && mkdir -p "$dir/data"
      _zv_mariadb_install "$dir"
    fi
    # Read at every start; the user survives a kill, hence "if not exists".
    _zv_mariadb_user_sql "${ZAVOLANT_PRIVATE_PASSWORD:?}" >"$dir/init.sql"
    _zv_mariadb_command "$dir" "$port" --init-file="$dir/init.sql"
    exec "${_zv_mariadb_cmd[@]}" </dev/null >/dev/null 2>&1
    ;;
  firebird)
    fbroot=/usr/lib/x86_64-linux-gnu/firebird/3.0
    [ -d "$fbroot" ] || { echo "test-server.sh: no Firebird 3 in $fbroot" >&2; exit 1; }
    if [ ! -e "$dir/firebird.conf" ]; then
      mkdir -p "$dir/lock" "$dir/data"
      for f in UDF intl lib plugins firebird.msg plugins.conf fbtrace.conf; do
        [ -e "$fbroot/$f" ] && ln -s "$fbroot/$f" "$dir/$f"
      done
      cp /var/lib/firebird/3.0/system/security3.fdb "$dir/security3.fdb"
      printf 'security.db = %s/security3.fdb\n{\n\tRemoteAccess = false\n}\n' "$dir" >"$dir/databases.conf"
      # The last setting of a name wins: the package's file, then ours.
      { cat /etc/firebird/3.0/firebird.conf
        printf 'RemoteServicePort = %s\nRemoteBindAddress = 127.0.0.1\nIpcName = zavolant%s\n' "$port" "$port"
        # Else the server opens the system server's security database and
        # fails logins while that server has it open.
        printf 'SecurityDatabase = %s/security3.fdb\n' "$dir"
      } >"$dir/firebird.conf"
      chmod 0770 "$dir"
    fi
    # The server reads its root folder and lock folder from the environment.
    cd "$dir"
    exec env FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" \
      "$(command -v firebird || echo /usr/sbin/firebird)" </dev/null >"$dir/server.log" 2>&1
    ;;
  *) echo "test-server.sh: unknown server kind $kind" >&2; exit 2 ;;
esac
