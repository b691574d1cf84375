#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test; then builds
# the database layer and its tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs those.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"

BUILD_DIR=$root/build bash "$root/scripts/build.sh"
(cd "$root/build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 900)

BUILD_DIR=$root/build-sanitize bash "$root/scripts/build.sh" -- \
  -DERP_DB_ONLY=ON -DERP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd "$root/build-sanitize" &&
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j2 --timeout 900)
