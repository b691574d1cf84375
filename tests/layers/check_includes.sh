#!/usr/bin/env bash
# Fails when a folder of src/ includes a header of a folder above it, or of a
# folder beside it on the same level. The levels, lowest first (a folder may
# include its own headers and those of any lower level):
#   util | db | report, ui | session | framework | lookup
#   | ledger, entries, journal, ecd | host
# A folder of src/ that is not listed fails too, so a new folder gets a level.
#   check_includes.sh SRC_FOLDER
set -euo pipefail
src=${1:?usage: check_includes.sh SRC_FOLDER}
declare -A level=(
  [util]=0 [db]=1 [report]=2 [ui]=2 [session]=3 [framework]=4 [lookup]=5
  [ledger]=6 [entries]=6 [journal]=6 [ecd]=6 [host]=7
)
failed=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  if [ -z "${level[$folder]+set}" ]; then
    echo "src/$folder has no level in $0"
    failed=1
    continue
  fi
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    [[ $rest =~ include[[:space:]]*\"([^\"/]+)/ ]] || continue
    target=${BASH_REMATCH[1]}
    [ "$target" = "$folder" ] && continue
    # Headers outside src/ (erpdb/, the public contabil.h) are judged below.
    if [ -z "${level[$target]+set}" ]; then
      if [ "$target" = erpdb ]; then
        echo "${file#"$src"/}:$line: the module must not include the database stand-in ($target/)"
        failed=1
      fi
      continue
    fi
    if ((level[$target] >= level[$folder])); then
      echo "${file#"$src"/}:$line: $folder/ includes $target/, which is not below it"
      failed=1
    fi
  done < <(grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' -r "$dir" || true)
done
exit $failed
