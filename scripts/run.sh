#!/usr/bin/env bash
# Installs the dependencies, builds the project and starts the main job: the
# demo ERP database is created when missing and summarised.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
BUILD_DIR=$root/build bash "$root/scripts/build.sh"
mkdir -p "$root/demo"
db=$root/demo/erp-demo.db
[ -f "$db" ] || "$root/build/erpdb/erpdb" create --items 20000 --seed 1 "$db"
exec "$root/build/erpdb/erpdb" summary "$db"
