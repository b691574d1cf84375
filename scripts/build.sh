#!/usr/bin/env bash
# Configures and builds into a build folder (default: build). Extra arguments
# after "--" go to cmake's configure step. Builds are serialised with a lock so
# that several work trees on one machine do not fight over its cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$root/build}
targets=()
configure=()
while (($#)); do
  if [ "$1" = "--" ]; then shift; configure=("$@"); break; fi
  targets+=(--target "$1"); shift
done
gen=()
command -v ninja >/dev/null && [ ! -f "$dir/CMakeCache.txt" ] && gen=(-G Ninja)
cmake -S "$root" -B "$dir" "${gen[@]}" "${configure[@]}" >/dev/null
exec flock "${TMPDIR:-/tmp}/contabil-build.lock" \
  cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
