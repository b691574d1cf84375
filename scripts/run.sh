#!/usr/bin/env bash
# Installs the dependencies, builds the project and starts the main job: the
# demo ERP host, which creates its sample database on first start, loads the
# module and offers the three reports. Without a display the host runs on a
# virtual one, opens each report window once, saves their pictures and exits.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
# Only what the main job runs: the module, the demo host, the database tool and
# the report command (tests and benchmarks are built by scripts/test.sh).
main_targets=(contabil erp-host erpdb contabil-report)
echo "Building the module, the demo host and the tools (build/)..."
if [ -t 1 ]; then
  BUILD_DIR=$root/build bash "$root/scripts/build.sh" "${main_targets[@]}"
else
  # Not a terminal: one progress line at every tenth of the build; any other
  # line (a warning, an error) as it comes.
  BUILD_DIR=$root/build bash "$root/scripts/build.sh" "${main_targets[@]}" 2>&1 | awk '
    match($0, /^\[[0-9]+\/[0-9]+\]/) {
      split(substr($0, 2, RLENGTH - 2), n, "/")
      step = int(10 * n[1] / n[2])
      if (step > shown) { shown = step; printf "  build %d%% (%d of %d)\n", 10 * step, n[1], n[2]; fflush() }
      next
    }
    { print; fflush() }'
fi

demo=$root/demo
mkdir -p "$demo"
conf=$demo/contabil.conf
# The demo's login settings are made once, with random passwords, readable
# only by their owner; the module and the database read them from here.
if [ ! -f "$conf" ]; then
  (
    umask 077
    secret() { head -c 18 /dev/urandom | base64 | tr -d '/+='; }
    {
      echo "CONTABIL_DB_SERVER=$demo/erp-demo.db"
      echo "CONTABIL_DB_USER=CONTABIL"
      echo "CONTABIL_DB_PASSWORD=$(secret)"
      echo "CONTABIL_ROLE_PASSWORD=$(secret)"
    } >"$conf"
  )
fi
export CONTABIL_CONFIG=$conf

host=$root/build/tools/erp-host/erp-host
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$host" "$@"
fi
echo "No display: running the demo host on a virtual display; window pictures go to demo/screens."
xvfb-run -a "$host" --smoke "$demo/screens" "$@"
"$root/build/erpdb/erpdb" summary "$demo/erp-demo.db"
# The sample company's general journal and entries listing for the sample
# year, written by the report command through the same runs as the windows
# (no display needed).
report=$root/build/tools/contabil-report/contabil-report
# The journal and the ledger as numbered books, with their opening and closing
# terms from the sample book settings (the numbering is continued, not saved,
# so every run prints the same book).
book=(--numbering --settings "$root/samples/livro-empresa-1.json")
"$report" journal --company 1 --from 01/01/2025 --to 31/12/2025 "${book[@]}" --pdf "$demo/diario-geral.pdf" --quiet
"$report" journal --company 1 --from 01/01/2025 --to 31/12/2025 --csv "$demo/diario-geral.csv" --quiet
for kind in pdf csv; do
  "$report" entries --company 1 --from 01/01/2025 --to 31/12/2025 --$kind "$demo/lancamento-contabil.$kind" --quiet
done
echo "The general journal of company 1 for 2025, a numbered book with its terms: demo/diario-geral.pdf and demo/diario-geral.csv"
echo "Its entries listing: demo/lancamento-contabil.pdf and demo/lancamento-contabil.csv"
# The general ledger of one month of the sample, as the report command writes it.
"$report" ledger --company 1 --from 01/03/2025 --to 31/03/2025 --daily-totals \
  --counterpart-details "${book[@]}" --pdf "$demo/razao-contabil.pdf" --quiet
"$report" ledger --company 1 --from 01/03/2025 --to 31/03/2025 --daily-totals \
  --counterpart-details --csv "$demo/razao-contabil.csv" --quiet
echo "Its general ledger for March 2025, a numbered book with its terms: demo/razao-contabil.pdf and demo/razao-contabil.csv"
