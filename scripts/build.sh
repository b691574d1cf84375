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
lock=${TMPDIR:-/tmp}/contabil-build.lock
exec 9>>"$lock"
if ! flock -n 9; then
  echo "Waiting for another build on this machine to finish (it holds $lock)..." >&2
  flock 9
fi
exec cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
