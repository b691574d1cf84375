#!/usr/bin/env bash
# Writes a fixed set of reports with the report command, for comparing two
# builds: a change that must not change what users get leaves the CSVs
# byte-equal and the PDFs equal once the print time is taken out.
#
#   tests/report-outputs.sh write CONTABIL_REPORT DATABASE FOLDER
#   tests/report-outputs.sh compare FOLDER_A FOLDER_B
#
# `write` needs the login settings (CONTABIL_CONFIG or the environment) of
# DATABASE, a database made by `erpdb create` with its default items and seed.
# Needs pdftotext (poppler-utils); no display.
set -euo pipefail

write() {
  local report=$1 database=$2 out=$3
  local root
  root=$(cd "$(dirname "$0")/.." && pwd)
  mkdir -p "$out"
  local book=(--numbering --settings "$root/samples/livro-empresa-1.json")
  local year=(--company 1 --from 01/01/2025 --to 31/12/2025)
  local march=(--company 1 --from 01/03/2025 --to 31/03/2025)
  local -a jobs=(
    "journal-book.pdf|journal ${year[*]} ${book[*]}"
    "journal.csv|journal ${year[*]}"
    "journal-jan.pdf|journal --company 1 --from 01/01/2025 --to 31/01/2025 --branches 0,1 --no-analytic"
    "journal-jan-numbered.pdf|journal --company 1 --from 01/01/2025 --to 31/01/2025 --numbering --no-cost-object"
    "entries.pdf|entries ${year[*]}"
    "entries.csv|entries ${year[*]}"
    "entries-sequence.pdf|entries ${march[*]} --by-sequence --show entry"
    "entries-change.csv|entries ${march[*]} --show change --min-value 10 --max-value 5000"
    "ledger-book.pdf|ledger ${march[*]} --daily-totals --counterpart-details ${book[*]}"
    "ledger.csv|ledger ${march[*]} --daily-totals --counterpart-details"
    "ledger-numbered.pdf|ledger ${march[*]} --numbering"
    "ledger-summary.pdf|ledger ${march[*]} --summary"
    "ledger-summary-hide.pdf|ledger ${march[*]} --summary --hide-zero"
    "ledger-summary.csv|ledger ${march[*]} --summary"
    "ledger-class.pdf|ledger ${march[*]} --kind classification"
    "ledger-class.csv|ledger ${march[*]} --kind classification"
    "ledger-class-alpha.pdf|ledger ${march[*]} --kind classification --order alphabetical --summary"
    "ledger-cost.pdf|ledger ${march[*]} --kind cost-object --daily-totals"
    "ledger-analytic.pdf|ledger ${march[*]} --kind analytic --counterpart-details"
    "ledger-attribute.pdf|ledger ${march[*]} --kind cost-object --attribute 1 --attribute-break"
  )
  local job name args kind status
  for job in "${jobs[@]}"; do
    name=${job%%|*}
    args=${job#*|}
    kind=${name##*.}
    status=0
    # shellcheck disable=SC2086  # the arguments are split on purpose
    "$report" $args --database "$database" --$kind "$out/$name" --quiet \
      2>"$out/$name.stderr" || status=$?
    echo "$status" >"$out/$name.status"
    if [ "$kind" = pdf ] && [ -f "$out/$name" ]; then
      # The print time ("Emissão: dd/mm/yyyy hh:mm:ss" on the pages, the creation
      # date in the document information) is the only thing that moves.
      pdftotext -layout "$out/$name" - |
        sed -E 's#Emissão: [0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}(:[0-9]{2})?#Emissão: PRINT-TIME#g' \
          >"$out/$name.txt"
    fi
  done
}

compare() {
  local a=$1 b=$2 failed=0 f name
  for f in "$a"/*; do
    name=$(basename "$f")
    case $name in
      *.pdf) continue ;;  # compared through their text, and by bytes below
    esac
    if ! cmp -s "$f" "$b/$name"; then
      echo "differs: $name"
      diff "$f" "$b/$name" | head -20
      failed=1
    fi
  done
  for f in "$a"/*.pdf; do
    name=$(basename "$f")
    if cmp -s "$f" "$b/$name"; then
      echo "same bytes: $name"
    else
      echo "same text, other bytes (print time): $name"
    fi
  done
  return $failed
}

case ${1:-} in
  write) shift; write "$@" ;;
  compare) shift; compare "$@" ;;
  *) sed -n '2,11p' "$0" >&2; exit 2 ;;
esac
