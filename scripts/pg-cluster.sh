#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for tests and demos, reachable only through a
# Unix socket in its own folder (no TCP port).
#
#   pg-cluster.sh start DIR                 create (first time) and start; prints the admin URI
#   pg-cluster.sh stop DIR                  stop; quiet when nothing runs there
#   pg-cluster.sh replica PRIMARY_DIR DIR   a streaming replica of a running cluster, started
#
# DIR holds the data (DIR/data), the socket, the server log (DIR/server.log)
# and the superuser's password in libpq's password-file format (DIR/pgpass,
# 0600, for PGPASSFILE). The server checks passwords (scram-sha-256) on every
# connection. pg_ctl starts the server in a session of its own, so an
# interrupt of the caller does not reach it: callers stop it from a trap.
set -euo pipefail

die() { echo "pg-cluster: $*" >&2; exit 1; }
usage() { die "usage: pg-cluster.sh start DIR | stop DIR | replica PRIMARY_DIR DIR"; }

bindir=${PG_BINDIR:-}
if [ -z "$bindir" ]; then
  if command -v pg_config >/dev/null && [ -x "$(pg_config --bindir)/initdb" ]; then
    bindir=$(pg_config --bindir)
  else
    bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1 || true)
  fi
fi
[ -n "$bindir" ] && [ -x "$bindir/initdb" ] || die "PostgreSQL's server programs (initdb, pg_ctl) are not installed"

# initdb and the server refuse to run as root: as root they run as postgres.
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || die "running as root needs the system user postgres"
  owner=postgres
  as_owner() { runuser -u postgres -- "$@"; }
else
  owner=$(id -un)
  as_owner() { "$@"; }
fi

# The absolute folder, created when absent.
folder() {
  mkdir -p -- "$1"
  (cd -- "$1" && pwd -P)
}

check_socket_path() {
  # sun_path holds 108 bytes with the terminating zero.
  local sock="$1/.s.PGSQL.5432"
  ((${#sock} <= 107)) || die "the socket path $sock is longer than 107 bytes; choose a shorter DIR"
}

# The server must reach DIR through every folder above it.
check_traversable() {
  local d=$1
  while [ "$d" != / ]; do
    d=$(dirname -- "$d")
    as_owner test -x "$d" || die "the server's user $owner cannot enter $d (chmod o+x it, or choose another DIR)"
  done
}

# An admin URI: the folder's path percent-encoded as the host parameter.
uri_of() {
  local s=$1 out='' c i
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case $c in
      [A-Za-z0-9/._~-]) out+=$c ;;
      *) out+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  echo "postgresql://postgres@/postgres?host=$out"
}

# libpq's password file: one line for this socket folder and the superuser.
write_pgpass() {
  local dir=$1 password=$2 host
  host=${dir//\\/\\\\}
  host=${host//:/\\:}
  (umask 077 && printf '%s:*:*:postgres:%s\n' "$host" "$password" >"$dir/pgpass.new")
  mv -f -- "$dir/pgpass.new" "$dir/pgpass"
}

# Settings for a cluster that lives as long as a test run: durability is not
# wanted, so nothing waits for the disk.
write_conf() {
  local dir=$1 quoted=${1//\'/\'\'}
  as_owner tee -a "$dir/data/postgresql.conf" >/dev/null <<EOF

# pg-cluster.sh
listen_addresses = ''
unix_socket_directories = '$quoted'
unix_socket_permissions = 0777
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 100
shared_buffers = 64MB
wal_level = replica
max_wal_senders = 4
log_min_messages = warning
EOF
}

server_start() {
  local dir=$1
  if as_owner "$bindir/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
    return 0
  fi
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 120 start >/dev/null ||
    { tail -n 20 "$dir/server.log" >&2 2>/dev/null; die "the server in $dir did not start (log: $dir/server.log)"; }
}

prepare_folder() {
  local dir=$1
  check_socket_path "$dir"
  check_traversable "$dir"
  # The server writes its socket, lock file and log here.
  if [ "$(id -u)" -eq 0 ]; then chown postgres: "$dir"; fi
  chmod 0755 "$dir"
}

cmd_start() {
  local dir
  dir=$(folder "$1")
  if [ ! -f "$dir/data/PG_VERSION" ]; then
    [ -z "$(ls -A -- "$dir")" ] || die "$dir is neither empty nor a cluster made by this script"
    prepare_folder "$dir"
    local password pwfile
    password=$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 32)
    pwfile="$dir/.pwfile"
    (umask 077 && printf '%s\n' "$password" >"$pwfile")
    [ "$(id -u)" -ne 0 ] || chown postgres: "$pwfile"
    if ! as_owner "$bindir/initdb" -D "$dir/data" -U postgres --no-sync --auth=scram-sha-256 \
      --pwfile="$pwfile" -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1; then
      rm -f -- "$pwfile"
      cat "$dir/initdb.log" >&2
      die "initdb failed in $dir"
    fi
    rm -f -- "$pwfile"
    write_conf "$dir"
    write_pgpass "$dir" "$password"
  fi
  [ -f "$dir/pgpass" ] || die "$dir/pgpass is missing: the superuser's password is lost; remove $dir and start again"
  server_start "$dir"
  uri_of "$dir"
}

cmd_stop() {
  local dir=$1
  [ -d "$dir" ] || return 0
  dir=$(cd -- "$dir" && pwd -P)
  [ -f "$dir/data/postmaster.pid" ] || return 0
  # pg_ctl waits for postmaster.pid to go, which outlives the PID's reuse.
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null 2>&1 ||
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -t 60 stop >/dev/null 2>&1 || true
  local i
  for ((i = 0; i < 600; i++)); do
    [ -f "$dir/data/postmaster.pid" ] || return 0
    sleep 0.1
  done
  die "the server in $dir did not stop within a minute"
}

cmd_replica() {
  local primary dir
  [ -d "$1" ] || die "$1 is not a cluster folder"
  primary=$(cd -- "$1" && pwd -P)
  [ -f "$primary/pgpass" ] && [ -f "$primary/data/postmaster.pid" ] ||
    die "no running cluster made by this script in $primary"
  dir=$(folder "$2")
  if [ ! -f "$dir/data/PG_VERSION" ]; then
    [ -z "$(ls -A -- "$dir")" ] || die "$dir is neither empty nor a cluster made by this script"
    prepare_folder "$dir"
    # The server user reads the primary's password from its own copy; -R
    # writes the connection to the primary into the replica's settings.
    local pass="$dir/.primary-pgpass"
    install -m 0600 -- "$primary/pgpass" "$pass"
    [ "$(id -u)" -ne 0 ] || chown postgres: "$pass"
    if ! as_owner env PGPASSFILE="$pass" "$bindir/pg_basebackup" -h "$primary" -U postgres \
      -D "$dir/data" -R -X stream --checkpoint=fast --no-sync >"$dir/basebackup.log" 2>&1; then
      rm -f -- "$pass"
      cat "$dir/basebackup.log" >&2
      die "pg_basebackup from $primary failed"
    fi
    local quoted=${dir//\'/\'\'}
    as_owner tee -a "$dir/data/postgresql.conf" >/dev/null <<EOF

# pg-cluster.sh replica
unix_socket_directories = '$quoted'
hot_standby = on
EOF
    local password
    password=$(sed -n 's/^.*:\*:\*:postgres:\(.*\)$/\1/p' "$primary/pgpass")
    write_pgpass "$dir" "$password"
  fi
  server_start "$dir"
  uri_of "$dir"
}

(($# >= 1)) || usage
case $1 in
  start) (($# == 2)) || usage; cmd_start "$2" ;;
  stop) (($# == 2)) || usage; cmd_stop "$2" ;;
  replica) (($# == 3)) || usage; cmd_replica "$2" "$3" ;;
  *) usage ;;
esac
