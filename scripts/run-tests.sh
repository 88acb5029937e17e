#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test.
#
# PostgreSQL: when TALLYO_TEST_PG is not set, the tests get a private throw-away PostgreSQL 15 server
# for this run only (a temporary folder, loopback, a free port, a random password), which is stopped
# and removed again however the run ends. With TALLYO_TEST_PG set (even empty) nothing is started:
# the tests use that server, or skip their PostgreSQL cases when it is empty.
# TALLYO_TEST_PG_PORT asks for a given port for the private server instead of a free one.
#
# Printing: when TALLYO_TEST_PRINTER is not set and CUPS is installed, the tests get a private CUPS
# scheduler for this run only (a temporary folder tallyo-cups.<pid>.<random>, a local socket, nothing
# on the network) with one PDF queue: TALLYO_TEST_PRINTER names the queue, TALLYO_TEST_PRINTER_OUT the
# folder its PDFs land in. The queue is a cups-pdf one (printer-driver-cups-pdf), which works only
# for root: its settings file /etc/cups/cups-pdf-<queue>.conf exists for the run only, and without
# root the CUPS test is skipped with the reason. All of it is gone after the run, however it ends.
# With TALLYO_TEST_PRINTER set (even empty) nothing is started.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
pg_bin=/usr/lib/postgresql/15/bin
pg_dir=""      # the private server's folder, once made
pg_user=""     # the system user the private server runs as
pg_started=0   # 1 once pg_ctl start was called (for the closing line)
cups_dir=""       # the private CUPS scheduler's folder, once made
cups_pid=""       # its process
cups_pdf_conf=""  # the cups-pdf settings file of its queue (run as root only)

say() { echo "run-tests: $*" >&2; }

# Runs a command as the user the private server belongs to, inside its folder (the postgres user
# may not be allowed into the caller's current directory).
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd "${pg_dir:-/}" && runuser -u "$pg_user" -- "$@")
  else
    (cd "${pg_dir:-/}" && "$@")
  fi
}

# Stops the private server and removes its folder. Runs on every exit path.
stop_private_pg() {
  [ -n "$pg_dir" ] || return 0
  local data="$pg_dir/data"
  if [ -f "$data/postmaster.pid" ]; then
    as_pg "$pg_bin/pg_ctl" -D "$data" stop -m fast -w -t 20 >/dev/null 2>&1 ||
      as_pg "$pg_bin/pg_ctl" -D "$data" stop -m immediate -w -t 10 >/dev/null 2>&1 || true
  fi
  if [ -f "$data/postmaster.pid" ]; then
    local pid
    pid=$(head -n 1 "$data/postmaster.pid" 2>/dev/null || true)
    if [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null; then
      say "the private PostgreSQL server (pid $pid) did not stop; killing it"
      kill -KILL "$pid" 2>/dev/null || true
      sleep 1
    fi
  fi
  rm -rf "$pg_dir" || say "could not remove $pg_dir"
  if [ ! -e "$pg_dir" ]; then
    if [ "$pg_started" -eq 1 ]; then
      say "private PostgreSQL server stopped, $pg_dir removed"
    else
      say "$pg_dir removed"
    fi
  fi
  pg_dir=""
}

on_exit() {
  local rc=$?
  # A second Ctrl-C must not cut the clean-up short.
  trap '' INT TERM HUP
  trap - EXIT
  stop_private_cups
  stop_private_pg
  exit "$rc"
}

# True when something accepts connections on 127.0.0.1:$1.
port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Folders of earlier runs whose script is gone (killed before it could clean up): stop a server still
# running there and remove the folder. A folder whose run is still going is left alone.
remove_stale_folders() {
  local base=$1 d pid
  for d in "$base"/tallyo-pg.*; do
    [ -d "$d" ] || continue
    pid=${d##*/tallyo-pg.}
    pid=${pid%%.*}
    [[ $pid =~ ^[0-9]+$ ]] || continue
    [ -d "/proc/$pid" ] && continue
    [ "$(id -u)" -eq 0 ] || [ -O "$d" ] || continue
    say "removing $d, left behind by an earlier run that did not end cleanly"
    if [ -f "$d/data/postmaster.pid" ]; then
      local owner
      owner=$(stat -c %U "$d/data")
      if [ "$(id -u)" -eq 0 ]; then
        (cd / && runuser -u "$owner" -- "$pg_bin/pg_ctl" -D "$d/data" stop -m immediate -w -t 10) >/dev/null 2>&1 || true
      else
        "$pg_bin/pg_ctl" -D "$d/data" stop -m immediate -w -t 10 >/dev/null 2>&1 || true
      fi
      pid=$(head -n 1 "$d/data/postmaster.pid" 2>/dev/null || true)
      if [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null; then
        say "the server of $d (pid $pid) is still running and cannot be stopped; folder kept"
        continue
      fi
    fi
    rm -rf "$d" || say "could not remove $d"
  done
}

# Starts the private server and exports TALLYO_TEST_PG for it. Called in a condition, so errexit is
# off in here: every step checks its own result.
start_private_pg() {
  local base=${TMPDIR:-/tmp}
  if [ "$(id -u)" -eq 0 ]; then
    pg_user=postgres
    if ! id "$pg_user" >/dev/null 2>&1; then
      say "run as root, but there is no system user '$pg_user' to run PostgreSQL as"
      return 1
    fi
  else
    pg_user=$(id -un)
  fi
  remove_stale_folders "$base"

  pg_dir=$(mktemp -d "$base/tallyo-pg.$$.XXXXXX") || {
    say "cannot make a temporary folder in $base"
    pg_dir=""
    return 1
  }
  local data="$pg_dir/data"
  if [ "$(id -u)" -eq 0 ]; then
    if ! chown "$pg_user:" "$pg_dir" || ! runuser -u "$pg_user" -- test -w "$pg_dir"; then
      say "the '$pg_user' user cannot reach $pg_dir (set TMPDIR to a folder it can enter)"
      return 1
    fi
  fi

  if ! as_pg "$pg_bin/initdb" -D "$data" --auth-local=peer --auth-host=scram-sha-256 --encoding=UTF8 \
       --locale=C.UTF-8 --no-sync >"$pg_dir/initdb.log" 2>&1; then
    say "initdb failed:"
    tail -n 20 "$pg_dir/initdb.log" >&2
    return 1
  fi
  local sockdir=${pg_dir//\'/\'\'}
  as_pg tee -a "$data/postgresql.conf" >/dev/null <<EOF || { say "cannot write $data/postgresql.conf"; return 1; }

# Private throw-away server of scripts/run-tests.sh
listen_addresses = '127.0.0.1'
unix_socket_directories = '$sockdir'
max_connections = 200
fsync = off
synchronous_commit = off
full_page_writes = off
EOF

  # A given port must be free; otherwise free ports are tried until the server starts on one.
  local port tries=0 wanted=${TALLYO_TEST_PG_PORT:-}
  if [ -n "$wanted" ] && ! [[ $wanted =~ ^[0-9]+$ && $wanted -ge 1024 && $wanted -le 65535 ]]; then
    say "TALLYO_TEST_PG_PORT='$wanted' is not a port number from 1024 to 65535"
    return 1
  fi
  while :; do
    tries=$((tries + 1))
    if [ -n "$wanted" ]; then
      port=$wanted
      if port_in_use "$port"; then
        say "port $port on 127.0.0.1 (TALLYO_TEST_PG_PORT) is in use; choose another or unset it"
        return 1
      fi
    else
      if [ "$tries" -gt 20 ]; then
        say "found no free port for the private PostgreSQL server"
        return 1
      fi
      port=$((20000 + RANDOM % 12000))
      port_in_use "$port" && continue
    fi
    rm -f "$pg_dir/server.log"
    pg_started=1
    if as_pg "$pg_bin/pg_ctl" -D "$data" -l "$pg_dir/server.log" -o "-p $port" -w -t 60 start >/dev/null 2>&1; then
      break
    fi
    if grep -q "could not bind\|could not create any TCP/IP sockets" "$pg_dir/server.log" 2>/dev/null &&
       [ -z "$wanted" ]; then
      say "port $port was taken meanwhile; trying another"
      continue
    fi
    say "the private PostgreSQL server did not start (port $port):"
    tail -n 20 "$pg_dir/server.log" >&2 2>/dev/null || true
    return 1
  done

  local db=tallyo_test role=tallyo_test password
  password=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
  if ! as_pg "$pg_bin/psql" -X -h "$pg_dir" -p "$port" -d postgres -v ON_ERROR_STOP=1 -qAt \
       -v u="$role" -v p="$password" -v d="$db" >/dev/null 2>"$pg_dir/psql.log" <<'SQL'
SELECT format('CREATE ROLE %I LOGIN PASSWORD %L', :'u', :'p') \gexec
SELECT format('CREATE DATABASE %I OWNER %I', :'d', :'u') \gexec
SQL
  then
    say "could not create the test role and database:"
    cat "$pg_dir/psql.log" >&2
    return 1
  fi
  export TALLYO_TEST_PG="host=127.0.0.1 port=$port dbname=$db user=$role password=$password"
  say "private PostgreSQL server for this run on 127.0.0.1:$port, folder $pg_dir (both gone after the run)"
}

# ---- the private CUPS scheduler ----

# Stops the private scheduler and removes its folder and its queue's cups-pdf settings. Runs on every
# exit path.
stop_private_cups() {
  if [ -n "$cups_pid" ] && kill -0 "$cups_pid" 2>/dev/null; then
    kill -TERM "$cups_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$cups_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$cups_pid" 2>/dev/null || true
  fi
  cups_pid=""
  if [ -n "$cups_pdf_conf" ]; then
    rm -f "$cups_pdf_conf"
    cups_pdf_conf=""
  fi
  if [ -n "$cups_dir" ]; then
    rm -rf "$cups_dir" || say "could not remove $cups_dir"
    [ -e "$cups_dir" ] || say "private CUPS scheduler stopped, $cups_dir removed"
    cups_dir=""
  fi
}

# Folders and cups-pdf settings of earlier runs whose script is gone (killed before it could clean up).
remove_stale_cups() {
  local base=$1 d pid spid conf
  for d in "$base"/tallyo-cups.*; do
    [ -d "$d" ] || continue
    pid=${d##*/tallyo-cups.}
    pid=${pid%%.*}
    [[ $pid =~ ^[0-9]+$ ]] || continue
    [ -d "/proc/$pid" ] && continue
    say "removing $d, left behind by an earlier run that did not end cleanly"
    spid=$(cat "$d/cupsd.pid" 2>/dev/null || true)
    if [[ $spid =~ ^[0-9]+$ ]] && tr '\0' ' ' <"/proc/$spid/cmdline" 2>/dev/null | grep -q "$d/"; then
      kill -KILL "$spid" 2>/dev/null || true
    fi
    rm -rf "$d" || say "could not remove $d"
  done
  for conf in /etc/cups/cups-pdf-tallyo-test-*.conf; do
    [ -f "$conf" ] || continue
    pid=${conf##*/cups-pdf-tallyo-test-}
    pid=${pid%.conf}
    [[ $pid =~ ^[0-9]+$ ]] || continue
    [ -d "/proc/$pid" ] && continue
    rm -f "$conf"
  done
}

# True once `lpstat -p` reports the queue idle and enabled (up to 30 s).
wait_for_queue() {
  for _ in $(seq 1 60); do
    if lpstat -p "$1" 2>/dev/null | grep -q "is idle.*enabled"; then return 0; fi
    sleep 0.5
  done
  return 1
}

# Starts the private scheduler with one cups-pdf queue and exports CUPS_SERVER, TALLYO_TEST_PRINTER
# and TALLYO_TEST_PRINTER_OUT. Runs as root only (cups-pdf writes its files as root). Called in a
# condition, so errexit is off in here: every step checks its own result.
start_private_cups() {
  local base=${TMPDIR:-/tmp} queue="tallyo-test-$$"
  remove_stale_cups "$base"
  cups_dir=$(mktemp -d "$base/tallyo-cups.$$.XXXXXX") || {
    say "cannot make a temporary folder in $base"
    cups_dir=""
    return 1
  }
  chmod 755 "$cups_dir" &&
    mkdir -p "$cups_dir/etc/ppd" "$cups_dir/spool/tmp" "$cups_dir/cache" "$cups_dir/state" \
             "$cups_dir/log" "$cups_dir/out" || {
    say "cannot make the folders of the private CUPS scheduler in $cups_dir"
    return 1
  }
  local sock="$cups_dir/cups.sock"
  chmod 1777 "$cups_dir/spool/tmp"
  if ! cat >"$cups_dir/etc/cupsd.conf" <<CUPSD
# Private scheduler of scripts/run-tests.sh: a local socket only.
Listen $sock
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CUPSD
  then
    say "cannot write $cups_dir/etc/cupsd.conf"
    return 1
  fi
  if ! cat >"$cups_dir/etc/cups-files.conf" <<CUPSFILES
ServerRoot $cups_dir/etc
RequestRoot $cups_dir/spool
TempDir $cups_dir/spool/tmp
CacheDir $cups_dir/cache
StateDir $cups_dir/state
AccessLog $cups_dir/log/access_log
ErrorLog $cups_dir/log/error_log
PageLog $cups_dir/log/page_log
User lp
Group lp
SystemGroup root
CUPSFILES
  then
    say "cannot write $cups_dir/etc/cups-files.conf"
    return 1
  fi
  # cups-pdf reads the settings of the device cups-pdf:/<name> from /etc/cups/cups-pdf-<name>.conf
  # only: this file lives as long as the run.
  cups_pdf_conf="/etc/cups/cups-pdf-$queue.conf"
  if ! cat >"$cups_pdf_conf" <<CUPSPDF
# The PDF queue of one run of scripts/run-tests.sh (removed when the run ends).
Out $cups_dir/out
AnonDirName $cups_dir/out
Spool $cups_dir/spool/cups-pdf
Log $cups_dir/log
CUPSPDF
  then
    say "cannot write $cups_pdf_conf"
    return 1
  fi

  /usr/sbin/cupsd -f -c "$cups_dir/etc/cupsd.conf" -s "$cups_dir/etc/cups-files.conf" \
    >"$cups_dir/log/cupsd.out" 2>&1 &
  cups_pid=$!
  echo "$cups_pid" >"$cups_dir/cupsd.pid"
  export CUPS_SERVER="$sock"
  local started=0
  for _ in $(seq 1 100); do
    if lpstat -r 2>/dev/null | grep -qx "scheduler is running"; then
      started=1
      break
    fi
    kill -0 "$cups_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$started" -ne 1 ]; then
    say "the private CUPS scheduler did not start:"
    cat "$cups_dir/log/cupsd.out" "$cups_dir/log/error_log" >&2 2>/dev/null || true
    return 1
  fi
  # The PostScript step by pdftocairo keeps the text of the desk's PDF searchable (the default
  # renderer turns its fonts into pictures of glyphs).
  if ! lpadmin -p "$queue" -E -v "cups-pdf:/$queue" -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd \
       -o pdftops-renderer-default=pdftocairo >"$cups_dir/log/lpadmin.out" 2>&1; then
    say "could not add the PDF queue $queue:"
    cat "$cups_dir/log/lpadmin.out" >&2
    return 1
  fi
  if ! wait_for_queue "$queue"; then
    say "the PDF queue $queue did not become ready:"
    lpstat -p "$queue" >&2 2>&1 || true
    return 1
  fi
  export TALLYO_TEST_PRINTER="$queue"
  export TALLYO_TEST_PRINTER_OUT="$cups_dir/out"
  say "private CUPS scheduler for this run at $sock, PDF queue $queue writing to $cups_dir/out (both gone after the run)"
}

# Prints each skipped test with the reason it gave.
report_skips() {
  local log="$root/build/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  awk '
    /^\[ RUN      \] / { name = $4; reason = ""; next }
    /: Skipped$/ { getline; reason = $0; next }
    /^\[  SKIPPED \] / && NF >= 4 && $4 == name && !seen[name]++ { lines[++n] = "  " name ": " reason }
    END {
      if (n > 0) {
        print "Skipped tests and why:"
        for (i = 1; i <= n; i++) print lines[i]
      }
    }' "$log" >&2
}

"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYO_WERROR=ON \
      -DTALLYO_BUILD_TESTS=ON -DTALLYO_BUILD_BENCH=ON
cmake --build "$root/build" -j "$(nproc)"

trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
if [ -z "${TALLYO_TEST_PG+set}" ]; then
  if [ -x "$pg_bin/initdb" ] && [ -x "$pg_bin/pg_ctl" ]; then
    start_private_pg || {
      say "stopped: the PostgreSQL tests need that server (TALLYO_TEST_PG= runs without them)"
      exit 1
    }
  else
    say "no PostgreSQL 15 server programs in $pg_bin (package postgresql-15): PostgreSQL tests are skipped"
  fi
fi

if [ -z "${TALLYO_TEST_PRINTER+set}" ]; then
  if ! [ -x /usr/sbin/cupsd ] || ! command -v lpadmin >/dev/null || ! [ -x /usr/lib/cups/backend/cups-pdf ]; then
    say "no CUPS PDF queue (packages cups, printer-driver-cups-pdf): the CUPS printing test is skipped"
  elif [ "$(id -u)" -ne 0 ]; then
    say "the CUPS PDF queue needs root (cups-pdf writes as root): the CUPS printing test is skipped;" \
        "run as root, or set TALLYO_TEST_PRINTER and TALLYO_TEST_PRINTER_OUT to a PDF queue and its folder"
  else
    start_private_cups || {
      say "stopped: the printing test needs that queue (TALLYO_TEST_PRINTER= runs without it)"
      exit 1
    }
  fi
fi

cd "$root/build"
rc=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" "$@" || rc=$?
report_skips
exit "$rc"
