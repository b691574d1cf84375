// The ledger statements on a large sample ledger: their query plans, reading
// every row of the item and summary statements for company 1 over the whole
// year against plain SQLite stepping the same translated statement (the
// floor), and reopenings of the opening-balance and counterpart statements.
//
//   bench_ledger_statements [--plans] FILE
//
// FILE is made with `erpdb create --items N FILE`. The last line reads:
// items=… relatorio_rows_per_second=… relatorio_to_floor=… saldo_anterior_us=…
// detalhe_us=… peak_rss_mb=…
#include <sqlite3.h>

#include <QDate>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../measure.h"
#include "db/database.h"
#include "db/dialect.h"
#include "erpdb/database.h"
#include "erpdb/sqlite_util.h"
#include "ledger/statements.h"
#include "passo_puro.h"

namespace {

using benchmeasure::Clock;
using benchmeasure::peakRssMb;
using benchmeasure::seconds;

// The kind is the caller's choice; both the account range and the classification range are filled
// in, so one request serves the item statements of either kind. The summary run sets agruparTodos
// on its own copy afterwards.
ledger::Request anoTodo(ledger::Especie especie) {
  ledger::Request r;
  r.periodo.empresa = 1;
  r.periodo.dataInicial = QDate(2025, 1, 1);
  r.periodo.dataFinal = QDate(2025, 12, 31);
  r.especie = especie;
  r.conta = {0, 999999999};
  r.objeto = {0, 999999999};
  r.classificacaoDe = "0";
  r.classificacaoAte = "9.9";
  r.ordem = ledger::Ordem::Classificacao;
  r.agruparTodos = false;
  return r;
}

// The plan of a translated statement, with the scans of large tables marked.
void plan(sqlite3* h, const char* name, const std::string& oracle) {
  // One source text may translate to several statements, so each gets its own plan below.
  const db::Translation t = db::translate(oracle);
  std::printf("-- %s\n", name);
  for (const auto& s : t.statements) {
    // The explained statement is never run for rows, so its parameters are left unbound.
    erpdb::Stmt st(h, "EXPLAIN QUERY PLAN " + s.sql);
    while (st.step()) {
      const std::string detail = st.text(3);
      // rfind from position 0 matches at the start alone: a detail beginning "SCAN " over a listed
      // table is printed with "!!", while one beginning "SEARCH " keeps the blank margin.
      const bool scan = detail.rfind("SCAN ", 0) == 0 &&
                        (detail.find("ITEM_LANCAMENTO") != std::string::npos ||
                         detail.find("LANCAMENTO_CONTABIL") != std::string::npos ||
                         detail.find("SALDO_CONTA") != std::string::npos);
      std::printf("%s %s\n", scan ? "!!" : "  ", detail.c_str());
    }
  }
}

// Rows of a statement through the database layer, and the same translated
// statement stepped by plain SQLite with the same values.
struct Leitura {
  // Counted through the layer; the floor contributes its seconds alone.
  long long rows = 0;
  double layer = 0;
  double floor = 0;
};

// Times one statement twice with the same values, first through the layer and then through
// passoPuro, which takes its values from the query itself. The bindings must therefore still be on
// q after it is closed.
Leitura le(db::Database& database, sqlite3* h, db::Query& q, const ledger::Parametros& p,
           bool incluirFilhos) {
  Leitura l;
  ledger::LedgerQueries::bind(q, p);
  q.bind("INCLUIR_FILHOS", db::Value(incluirFilhos ? 1.0 : 0.0));
  auto t0 = Clock::now();
  // Closing first makes the open below execute the statement afresh; that opening counts in the
  // layer's time.
  q.close();
  q.open();
  for (q.first(); !q.eof(); q.next()) ++l.rows;
  l.layer = seconds(t0);
  q.close();

  // With no segment named, passoPuro steps the whole statement once. Its clock starts after
  // preparing and binding.
  l.floor = bench_ledger::passoPuro(h, q);
  (void)database;
  return l;
}

}  // namespace

int main(int argc, char** argv) {
  bool plans = false;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--plans")
      plans = true;
    else
      file = a;
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: bench_ledger_statements [--plans] FILE\n");
    return 2;
  }
  // Declared before the database that adopts its handle, so the connection outlives it.
  erpdb::Connection raw = erpdb::openDatabase(file);
  db::Database database;
  database.adopt(raw.get());
  database.execute("BEGIN ZEFRA.SET_NLS_PARAMETERS; END;");
  // Key 1 holds the branch list the statements look up: 0 plus each branch of company 1. Deleting
  // first keeps a second run on the same file from doubling the rows.
  erpdb::exec(raw.get(),
              "DELETE FROM ZEFRA__CLAUSULA_IN WHERE CHAVE IN (1, 99);"
              "INSERT INTO ZEFRA__CLAUSULA_IN (CHAVE, NUMERO) SELECT 1, 0 UNION ALL "
              "SELECT 1, ID_FILIAL FROM ZEFRA_FIS__FILIAL WHERE CODIGO_EMPRESA = 1");
  long long items = 0;
  {
    // This goes straight to SQLite, so it uses the translated table name with the double
    // underscore.
    erpdb::Stmt st(raw.get(), "SELECT COUNT(*) FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL");
    if (st.step()) items = st.int64(0);
  }
  ledger::LedgerQueries q(database);
  if (plans) {
    plan(raw.get(), "Q_Relatorio", ledger::textoRelatorio());
    plan(raw.get(), "Q_Relatorio, one account", ledger::textoRelatorio(true));
    plan(raw.get(), "Q_Relatorio2", ledger::textoRelatorio2());
    plan(raw.get(), "Q_Resumo", ledger::textoResumo());
    plan(raw.get(), "Q_Saldo_Anterior", ledger::textoSaldoAnterior());
    plan(raw.get(), "Q_detalhe", ledger::textoDetalhe());
    plan(raw.get(), "Q_Liberacao", ledger::textoLiberacao());
  }

  const Leitura rel =
      le(database, raw.get(), q.Q_Relatorio,
         ledger::parametrosRelatorio(anoTodo(ledger::Especie::ContaContabil), false), false);
  std::printf("Q_Relatorio: %lld rows, layer %.2f s, floor %.2f s\n", rel.rows, rel.layer,
              rel.floor);
  const Leitura rel2 =
      le(database, raw.get(), q.Q_Relatorio2,
         ledger::parametrosRelatorio2(anoTodo(ledger::Especie::Classificacao), false), false);
  std::printf("Q_Relatorio2: %lld rows, layer %.2f s, floor %.2f s\n", rel2.rows, rel2.layer,
              rel2.floor);
  ledger::Request resumo = anoTodo(ledger::Especie::ContaContabil);
  resumo.agruparTodos = true;
  const Leitura res = le(database, raw.get(), q.Q_Resumo, ledger::parametrosResumo(resumo), false);
  std::printf("Q_Resumo: %lld rows, layer %.2f s, floor %.2f s\n", res.rows, res.layer, res.floor);

  // Reopenings with changing values: accounts with postings, dates over the year.
  std::vector<double> contas;
  // Pairs of entry id and item id, in the order abreDetalhe takes them.
  std::vector<std::pair<double, double>> itens;
  {
    erpdb::Stmt st(raw.get(),
                   "SELECT CONTA FROM ZEFRA_FIS__CONTA_CONTABIL C WHERE CODIGO_EMPRESA = 1 AND "
                   "CONTA <> 0 ORDER BY CONTA");
    while (st.step()) contas.push_back(st.real(0));
    // Taking ids divisible by 97 spreads the sample over the ledger instead of reading its first
    // 10000 items.
    erpdb::Stmt it(raw.get(),
                   "SELECT ID_LANCAMENTO_CONTABIL, ID_ITEM_LANCAMENTO FROM "
                   "ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL WHERE ID_ITEM_LANCAMENTO % 97 = 0 LIMIT "
                   "10000");
    while (it.step()) itens.emplace_back(it.real(0), it.real(1));
  }
  // A fixed seed gives the same accounts and dates on each run, so timings of two runs compare.
  std::mt19937 rng(7);
  const int reaberturas = 10000;
  ledger::Request saldo = anoTodo(ledger::Especie::ContaContabil);
  // Binds the full set once; the loop then changes three values, so it times rebinding and
  // reopening.
  ledger::LedgerQueries::bind(q.Q_Saldo_Anterior, ledger::parametrosSaldoAnterior(saldo));
  auto t0 = Clock::now();
  for (int i = 0; i < reaberturas; ++i) {
    const double conta = contas[rng() % contas.size()];
    q.Q_Saldo_Anterior.bind("CONTA", db::Value(conta));
    q.Q_Saldo_Anterior.bind("CONTA2", db::Value(conta));
    // The remainder is 0 to 364, so the dates run from 1 January to 31 December 2025.
    q.Q_Saldo_Anterior.bind("DATA_INICIAL",
                            ledger::dataParametro(QDate(2025, 1, 1).addDays(rng() % 365)));
    q.abreSaldoAnterior();
  }
  // Mean microseconds per reopening: 0.5 s over 10000 reopenings gives 50.
  const double saldoUs = seconds(t0) * 1e6 / reaberturas;
  t0 = Clock::now();
  for (int i = 0; i < reaberturas; ++i) {
    // The index wraps when the sample is smaller than the loop: with 3000 items, pass 3000 reads
    // item 0 again.
    const auto& [l, it] = itens[static_cast<std::size_t>(i) % itens.size()];
    q.abreDetalhe(l, it);
  }
  const double detalheUs = seconds(t0) * 1e6 / reaberturas;
  // The layer lets go of the borrowed handle before raw closes it.
  database.release();
  std::printf(
      "items=%lld relatorio_rows_per_second=%.0f relatorio_to_floor=%.2f saldo_anterior_us=%.1f "
      "detalhe_us=%.1f peak_rss_mb=%.1f\n",
      items, rel.rows / rel.layer, rel.layer / rel.floor, saldoUs, detalheUs, peakRssMb());
  return 0;
}
