#!/usr/bin/env bash
# Installs the dependencies, starts a throwaway PostgreSQL cluster (and a
# streaming replica of it), builds everything and runs every test, once on
# SQLite and once more on the server for the tests that touch a database; then builds
# the database layer and its tests again under AddressSanitizer and UndefinedBehaviorSanitizer and runs those.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"

# A throwaway PostgreSQL cluster for the tests that run on a server, stopped
# and removed however the run ends (the server runs in a session of its own,
# so an interrupt does not reach it).
tmp=${TMPDIR:-/tmp}
((${#tmp} <= 60)) || tmp=/tmp  # the socket's path must stay short
pgdir=$(mktemp -d "$tmp/contabil-pg.XXXXXX")
replicadir=$(mktemp -d "$tmp/contabil-pgr.XXXXXX")
cleanup() {
  bash "$root/scripts/pg-cluster.sh" stop "$replicadir" || true
  bash "$root/scripts/pg-cluster.sh" stop "$pgdir" || true
  rm -rf "$replicadir" "$pgdir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
CONTABIL_TEST_PG=$(bash "$root/scripts/pg-cluster.sh" start "$pgdir")
# A streaming replica of it, for the reports that read on a replica.
CONTABIL_TEST_PG_REPLICA=$(bash "$root/scripts/pg-cluster.sh" replica "$pgdir" "$replicadir")
PGPASSFILE=$pgdir/pgpass-both
(umask 077 && cat "$pgdir/pgpass" "$replicadir/pgpass" >"$PGPASSFILE")
export CONTABIL_TEST_PG CONTABIL_TEST_PG_REPLICA PGPASSFILE

BUILD_DIR=$root/build bash "$root/scripts/build.sh"
(cd "$root/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 900)
# The suite's second run: the tests that touch a database, on the server (the
# database layer's own tests and the same-books test run both backends in the
# first run already; the windows stay on SQLite).
(cd "$root/build" && CONTABIL_TEST_BACKEND=postgresql QT_QPA_PLATFORM=offscreen \
  ctest --output-on-failure -j2 --timeout 900 -L '^(erpdb|host|lookup|ledger|entries|journal|ecd|load)$')

BUILD_DIR=$root/build-sanitize bash "$root/scripts/build.sh" -- \
  -DERP_DB_ONLY=ON -DERP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd "$root/build-sanitize" &&
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j2 --timeout 900)
