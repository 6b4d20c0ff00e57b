# Sourced by test.sh: starts and stops the database servers the tests use.
# Each server gets its own temporary folder and loopback port; the tests read
# where to reach them from the environment variables exported here.
#
#   Firebird 3: the system's server (fbguard as user firebird, 127.0.0.1:3050),
#     SYSDBA with the password the package wrote; test databases live in
#     $ZAVOLANT_FB_DIR. Shared by concurrent runs: each run registers itself
#     and the last one out stops the server, if a run of ours started it.
#   MariaDB: a private server per run (data folder, socket and a free port from
#     13306 on, 127.0.0.1 only) with a user "zavolant" and a random password.
#
# A server that cannot start makes zavolant_start_servers fail. Servers left
# behind by an aborted run are found in $ZAVOLANT_SERVER_STATE and cleaned up.

ZAVOLANT_SERVER_STATE=${ZAVOLANT_SERVER_STATE:-/tmp/zavolant-servers}
_zv_owner=$$

_zv_log() { echo "servers: $*" >&2; }

_zv_port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

_zv_alive() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; }

# ---------------------------------------------------------------- Firebird

_zv_fb_pidfile=/run/firebird3.0/zavolant-fbserver.pid

_zv_fb_password() {
  local file
  for file in /etc/firebird/3.0/SYSDBA.password /etc/firebird/SYSDBA.password; do
    if [ -r "$file" ]; then
      (ISC_PASSWORD=; . "$file" >/dev/null 2>&1; printf '%s' "$ISC_PASSWORD")
      return 0
    fi
  done
  return 1
}

# Creates and drops a database over TCP: proves the server answers, the
# password is right and the server may write the test folder.
_zv_fb_probe() {
  local db="127.0.0.1/3050:$ZAVOLANT_FB_DIR/probe-$$.fdb"
  printf "create database '%s' user 'SYSDBA' password '%s';\ndrop database;\n" "$db" "$ZAVOLANT_FB_PASSWORD" |
    isql-fb -q >"$ZAVOLANT_TEST_TMP/firebird-probe.log" 2>&1 &&
    ! grep -q -i -E 'error|failed' "$ZAVOLANT_TEST_TMP/firebird-probe.log"
}

zavolant_start_firebird() {
  local fbguard pid i
  fbguard=$(command -v fbguard || echo /usr/sbin/fbguard)
  if [ ! -x "$fbguard" ] || ! command -v isql-fb >/dev/null; then
    _zv_log "Firebird is not installed (fbguard, isql-fb missing)"; return 1
  fi
  ZAVOLANT_FB_PASSWORD=$(_zv_fb_password) || { _zv_log "Firebird: no SYSDBA.password file"; return 1; }
  if [ -z "$ZAVOLANT_FB_PASSWORD" ]; then _zv_log "Firebird: SYSDBA.password holds no password"; return 1; fi
  export ZAVOLANT_FB_HOST=127.0.0.1 ZAVOLANT_FB_PORT=3050 ZAVOLANT_FB_USER=SYSDBA ZAVOLANT_FB_PASSWORD
  export ZAVOLANT_FB_DIR=$ZAVOLANT_TEST_TMP/firebird
  mkdir -p "$ZAVOLANT_FB_DIR" && chown firebird:firebird "$ZAVOLANT_FB_DIR" && chmod 0770 "$ZAVOLANT_FB_DIR" || return 1

  mkdir -p "$ZAVOLANT_SERVER_STATE/firebird.users"
  # Runs that ended without stopping leave their registration behind.
  for i in "$ZAVOLANT_SERVER_STATE"/firebird.users/*; do
    [ -e "$i" ] || continue
    _zv_alive "$(basename "$i")" || rm -f "$i"
  done
  touch "$ZAVOLANT_SERVER_STATE/firebird.users/$_zv_owner"

  if ! _zv_port_open 3050; then
    _zv_log "starting Firebird"
    mkdir -p /run/firebird3.0 && chown firebird:firebird /run/firebird3.0
    rm -f "$_zv_fb_pidfile"
    start-stop-daemon --start --quiet --chuid firebird --exec "$fbguard" -- \
      -daemon -forever -pidfile "$_zv_fb_pidfile" >/dev/null 2>&1 || { _zv_log "fbguard failed to start"; return 1; }
    touch "$ZAVOLANT_SERVER_STATE/firebird.started"
    for i in $(seq 1 60); do
      _zv_port_open 3050 && break
      sleep 0.5
    done
  fi
  for i in $(seq 1 20); do
    _zv_fb_probe && return 0
    sleep 0.5
  done
  _zv_log "Firebird does not answer on 127.0.0.1:3050:"
  cat "$ZAVOLANT_TEST_TMP/firebird-probe.log" >&2
  return 1
}

zavolant_stop_firebird() {
  local i server guard others=0
  rm -f "$ZAVOLANT_SERVER_STATE/firebird.users/$_zv_owner"
  for i in "$ZAVOLANT_SERVER_STATE"/firebird.users/*; do
    [ -e "$i" ] || continue
    if _zv_alive "$(basename "$i")"; then others=1; else rm -f "$i"; fi
  done
  # Only a server a run of ours started, and only when no other run uses it.
  [ "$others" = 0 ] && [ -e "$ZAVOLANT_SERVER_STATE/firebird.started" ] || return 0
  server=$(cat "$_zv_fb_pidfile" 2>/dev/null || true)
  _zv_alive "$server" || { rm -f "$ZAVOLANT_SERVER_STATE/firebird.started"; return 0; }
  guard=$(ps -o ppid= -p "$server" 2>/dev/null | tr -d ' ' || true)
  # The guard restarts a server that dies: stop the guard first, it takes
  # its server down with it.
  if [ -n "$guard" ] && [ "$(cat "/proc/$guard/comm" 2>/dev/null)" = fbguard ]; then kill -TERM "$guard" 2>/dev/null || true; fi
  for i in $(seq 1 40); do
    _zv_alive "$server" || break
    [ "$i" = 20 ] && kill -TERM "$server" 2>/dev/null
    sleep 0.25
  done
  rm -f "$ZAVOLANT_SERVER_STATE/firebird.started" "$_zv_fb_pidfile"
}

# ---------------------------------------------------------------- MariaDB

# Servers of runs that are gone: stop them and remove their folders.
_zv_mariadb_cleanup() {
  local f owner server dir
  for f in "$ZAVOLANT_SERVER_STATE"/mariadb.*; do
    [ -e "$f" ] || continue
    owner=${f##*.}
    _zv_alive "$owner" && [ "$owner" != "$_zv_owner" ] && continue
    server= dir=
    read -r server dir <"$f" || true
    if _zv_alive "$server" && [ "$(cat "/proc/$server/comm" 2>/dev/null)" = mariadbd ]; then
      kill -TERM "$server" 2>/dev/null || true
      for _ in $(seq 1 60); do _zv_alive "$server" || break; sleep 0.25; done
      _zv_alive "$server" && kill -KILL "$server" 2>/dev/null
    fi
    # A run that is gone leaves its whole temporary folder behind.
    if [ "$owner" != "$_zv_owner" ]; then
      case "$dir" in /tmp/zavolant-test.*/mariadb) rm -rf "${dir%/mariadb}" ;; esac
    fi
    case "$dir" in /tmp/*/mariadb) rm -rf "$dir" ;; esac
    rm -f "$f"
  done
}

# A data folder in $1/data; root reaches the server through the socket only.
# Temporary files go in $1 too: in a /tmp shared with other machines' (or
# containers') servers, their names (made of a process id) can collide.
_zv_mariadb_install() {
  mariadb-install-db --no-defaults --user=root --datadir="$1/data" --auth-root-authentication-method=socket \
    --skip-test-db --tmpdir="$1" >"$1/install.log" 2>&1 || { _zv_log "mariadb-install-db failed:"; cat "$1/install.log" >&2; return 1; }
}

# The server's command line for folder $1 and port $2, further options after
# them, in the array _zv_mariadb_cmd (scripts/test-server.sh runs it too).
# Each server has a temporary folder of its own: a starting server deletes
# the "#sql" files it finds in its temporary folder, which would pull the
# temporary tables from under every other server sharing /tmp.
_zv_mariadb_command() {
  local dir=$1 port=$2; shift 2
  mkdir -p "$dir/tmp"
  _zv_mariadb_cmd=("$(command -v mariadbd || echo /usr/sbin/mariadbd)" --no-defaults --user=root --datadir="$dir/data"
    --tmpdir="$dir/tmp" --socket="$dir/mysqld.sock" --port="$port" --bind-address=127.0.0.1 --skip-name-resolve
    --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" --innodb-buffer-pool-size=64M
    --max-allowed-packet=64M "$@")
}

# The test user "zavolant" with password $1, on loopback only; safe to run again.
_zv_mariadb_user_sql() {
  cat <<SQL
CREATE USER IF NOT EXISTS 'zavolant'@'127.0.0.1' IDENTIFIED BY '$1';
CREATE USER IF NOT EXISTS 'zavolant'@'localhost' IDENTIFIED BY '$1';
GRANT ALL PRIVILEGES ON *.* TO 'zavolant'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'zavolant'@'localhost' WITH GRANT OPTION;
SQL
}

zavolant_start_mariadb() {
  local dir port pid i
  if ! command -v mariadbd >/dev/null && [ ! -x /usr/sbin/mariadbd ]; then
    _zv_log "MariaDB is not installed (mariadbd missing)"; return 1
  fi
  mkdir -p "$ZAVOLANT_SERVER_STATE"
  _zv_mariadb_cleanup
  dir=$ZAVOLANT_TEST_TMP/mariadb
  rm -rf "$dir" && mkdir -p "$dir/data" || return 1
  port=${ZAVOLANT_MYSQL_BASE_PORT:-13306}
  while _zv_port_open "$port"; do port=$((port + 1)); done

  _zv_mariadb_install "$dir" || return 1
  _zv_mariadb_command "$dir" "$port"
  "${_zv_mariadb_cmd[@]}" </dev/null >/dev/null 2>&1 &
  pid=$!
  echo "$pid $dir" >"$ZAVOLANT_SERVER_STATE/mariadb.$_zv_owner"
  for i in $(seq 1 120); do
    _zv_alive "$pid" || break
    mariadb-admin --no-defaults --socket="$dir/mysqld.sock" -uroot ping >/dev/null 2>&1 && break
    sleep 0.5
  done
  if ! mariadb-admin --no-defaults --socket="$dir/mysqld.sock" -uroot ping >/dev/null 2>&1; then
    _zv_log "MariaDB did not start:"; tail -20 "$dir/error.log" >&2; return 1
  fi
  ZAVOLANT_MYSQL_PASSWORD=zv$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  _zv_mariadb_user_sql "$ZAVOLANT_MYSQL_PASSWORD" | mariadb --no-defaults --socket="$dir/mysqld.sock" -uroot ||
    { _zv_log "MariaDB: cannot create the test user"; return 1; }
  export ZAVOLANT_MYSQL_HOST=127.0.0.1 ZAVOLANT_MYSQL_PORT=$port ZAVOLANT_MYSQL_USER=zavolant
  export ZAVOLANT_MYSQL_PASSWORD ZAVOLANT_MYSQL_SOCKET=$dir/mysqld.sock
}

zavolant_stop_mariadb() {
  local state=$ZAVOLANT_SERVER_STATE/mariadb.$_zv_owner pid dir
  [ -e "$state" ] || return 0
  # A server that died under the tests leaves its reason in its log only.
  read -r pid dir <"$state" || true
  if ! _zv_alive "$pid" && [ -f "$dir/error.log" ]; then
    _zv_log "MariaDB ended during the run; the end of its log:"
    tail -40 "$dir/error.log" >&2
  fi
  _zv_mariadb_cleanup
  return 0
}

# ---------------------------------------------------------------- both

zavolant_start_servers() {
  export ZAVOLANT_TEST_TMP=${ZAVOLANT_TEST_TMP:-$(mktemp -d /tmp/zavolant-test.XXXXXX)}
  mkdir -p "$ZAVOLANT_TEST_TMP" || return 1
  # The Firebird server runs as its own user and must reach its folder.
  chmod 0755 "$ZAVOLANT_TEST_TMP"
  zavolant_start_firebird || { _zv_log "Firebird could not be started"; return 1; }
  zavolant_start_mariadb || { _zv_log "MariaDB could not be started"; return 1; }
  _zv_log "Firebird on 127.0.0.1:$ZAVOLANT_FB_PORT, MariaDB on 127.0.0.1:$ZAVOLANT_MYSQL_PORT"
}

zavolant_stop_servers() {
  zavolant_stop_mariadb
  zavolant_stop_firebird
  if [ -n "${ZAVOLANT_TEST_TMP:-}" ] && [ -d "$ZAVOLANT_TEST_TMP" ]; then
    rm -rf "$ZAVOLANT_TEST_TMP"
  fi
}
