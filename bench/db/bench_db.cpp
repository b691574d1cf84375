// Translation of a ledger-sized statement, and reading a large result set
// through db::Query against the plain SQLite API in the same run.
//   bench_db --benchmark_filter=Translate
//   bench_db --benchmark_filter=Read     (builds a 1,000,000-row file first)
// With BENCH_ERP_DB naming an ERP database made by "erpdb create --items
// 1000000", it then reads the journal's and the entries listing's
// statements of company 1 for 2025 through db::Query, and the same joins and
// columns written by hand for plain SQLite with its built-in functions (the
// floor), best of three runs each, and ends with the line
//   journal_rows=... journal_to_floor=... entries_to_floor=...
//   BENCH_ERP_DB=erp.db bench_db --benchmark_filter=NONE

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "db/database.h"
#include "db/dialect.h"
#include "db/query.h"
#include "erpdb/server.h"

namespace {

// A statement shaped like the ledger's: three nested levels, optimizer
// hints, tags, DECODE, NVL, ||, package calls, IN lists and window sums.
std::string ledgerStatement() {
  // The text is only handed to db::translate by Translate and is never run here, so the tables and
  // packages it names need not exist. The outer SELECT holds the running sums, the middle one
  // picks an attribute column, and the inner one is the union built in the loop below.
  std::string s = "SELECT /*8363*/ x.*,\n";
  s += "SUM(x.movimento) over(partition by x.QUEBRA,x.atributo order by x.QUEBRA, x.atributo, "
       "x.DATA, x.SEQUENCIAL_DIA rows unbounded preceding) SALDO_QUEBRA,\n";
  s += "SUM(x.movimento) over(partition by x.QUEBRA order by x.QUEBRA rows unbounded preceding) "
       "SALDO\nFROM (\n";
  s += "SELECT V.*, TRIM(USER) USUARIO,\n";
  s += "DECODE(:ATRIBUTO1,1,V.ATRIBUTO1,DECODE(:ATRIBUTO2,1,V.ATRIBUTO2,DECODE(:ATRIBUTO3,1,"
       "V.ATRIBUTO3,NULL))) atributo\nFROM (\n";
  // Two copies of the same long SELECT joined by UNION ALL. Appending to the branch body therefore
  // adds twice the text to the measured statement.
  for (int branch = 0; branch < 2; ++branch) {
    if (branch) s += "UNION ALL\n";
    s += "SELECT /*+ ordered use_nl(L) index (L FIS0569_0027) use_nl(I) index (I FIS0567_0025) "
         "use_nl(H) index (H FIS0248_0005) */\n";
    s += "  L.ID_LANCAMENTO_CONTABIL,\n  F.CODIGO_FILIAL,\n  L.DATA,\n  L.ORIGEM,\n";
    s += "  L.SEQUENCIAL_DIA,\n  TO_CHAR(I.ID_ITEM_LANCAMENTO) ID_ITEM_LANCAMENTO,\n  C.CONTA,\n";
    s += "  SUBSTR(ZEFRA_FIS.PKG_LANCAMENTO_CONTABIL.CONTRA_PARTIDA(I.Id_Lancamento_Contabil, "
         "I.Id_Item_Lancamento), 1, 100) CONTRA_PARTIDA,\n";
    s += "  SUBSTR(TRIM( REPLACE( REPLACE(H.DESCRICAO,CHR(10),'') ,CHR(13),'') ) || ' ' ||\n"
         "  TRIM(L.DOCUMENTO) || ' ' || TRIM(L.COMPLEMENTO) || ' - ' || TRIM(I.COMPLEMENTO), 1, "
         "255) HISTORICO,\n";
    s += "  DECODE(I.TIPO,'C',I.VALOR) CREDITO,\n  DECODE(I.TIPO,'D',I.VALOR) DEBITO,\n";
    s += "  ( DECODE(I.TIPO,'D',I.VALOR,0) - DECODE(I.TIPO,'C',I.VALOR,0) ) MOVIMENTO,\n";
    s += "  DECODE(I.ORIGEM_ANALITICA, '.', NULL, I.ORIGEM_ANALITICA || ' - ' || "
         "I.CODIGO_ANALITICO) ANALITICO,\n";
    // QUEBRA is the text the sums partition by and the result is ordered by. The nine-digit mask
    // pads numbers with zeros, so 42 gives 000000042 and sorts before 000000100 as text just as it
    // does as a number. Species 0 breaks by account, 1 by cost object, and other values by the
    // package's description.
    s += "  DECODE(:ESPECIE, 0, to_char(C.CONTA,'000000000'), 1, "
         "to_char(NVL(I.CODIGO_OBJETO_CUSTO,0),'000000000'), "
         "ZEFRA_FIS.PKG_LANCAMENTO_CONTABIL.DESCRICAO_ANALITICA(I.ORIGEM_ANALITICA, "
         "I.CODIGO_ANALITICO)) QUEBRA,\n";
    s += "  DECODE(:ESPECIE, 0, C.CONTA||' - '||C.DESCRICAO, 1, I.CODIGO_OBJETO_CUSTO||' - "
         "'||SUBSTR(ZEFRA_MAT.DESCRICAO_OBJETO_CUSTO(I.CODIGO_OBJETO_CUSTO), 1, 40), "
         "I.ORIGEM_ANALITICA || ' - ' || I.CODIGO_ANALITICO) DESCRICAO_QUEBRA,\n";
    // Two columns come from each turn: for UM, first A1OC.CODIGO_ATRIBUTO_UM_OBJETO alone, then
    // the same code joined to the description under the name ATRIBUTO_UM.
    for (const char* n : {"UM", "DOIS", "TRES"}) {
      s += std::string("  A1OC.CODIGO_ATRIBUTO_") + n + "_OBJETO,\n";
      s += std::string("  A1OC.CODIGO_ATRIBUTO_") + n + "_OBJETO||' - '||A1OC.DESCRICAO ATRIBUTO_" +
           n + ",\n";
    }
    s += "  L.DATA_CRIACAO,\n  L.USUARIO_CRIACAO\n";
    s += "FROM ZEFRA_FIS.LANCAMENTO_CONTABIL L\n";
    s += "  JOIN ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = "
         "L.ID_LANCAMENTO_CONTABIL\n";
    s += "  JOIN ZEFRA_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL\n";
    s += "  LEFT JOIN ZEFRA_FIS.HISTORICO H ON H.ID_HISTORICO = L.ID_HISTORICO\n";
    s += "  LEFT JOIN ZEFRA_FIS.FILIAL F ON F.ID_FILIAL = I.ID_FILIAL\n";
    s +=
        "  LEFT JOIN ZEFRA_GER.OBJETO_CUSTO OC ON I.CODIGO_OBJETO_CUSTO = OC.CODIGO_OBJETO_CUSTO\n";
    for (const char* n : {"UM", "DOIS", "TRES"})
      s += std::string("  LEFT JOIN ZEFRA_GER.ATRIBUTO_") + n +
           "_OBJETO_CUSTO A1OC ON "
           "OC.ID_ATRIBUTO_" +
           n + "_OBJETO_CUSTO = A1OC.ID_ATRIBUTO_" + n + "_OBJETO_CUSTO\n";
    s += "WHERE 1 = 1\n";
    // The bound flags act as switches: with :ATRIBUTO1 equal to 1 the attribute code has to match
    // :CODIGO_ATR1, where 0 means no restriction because the DECODE then gives the column itself.
    // With another non-null value the second half of the OR lets the row through.
    for (const char* n : {"1", "2", "3"})
      s += std::string("  AND ((:ATRIBUTO") + n + " = 1) AND (A1OC.CODIGO = decode(:CODIGO_ATR" +
           n + ",0,A1OC.CODIGO,:CODIGO_ATR" + n + "))\n  OR  (:ATRIBUTO" + n + " <> 1) )\n";
    s += "  AND L.DATA BETWEEN :DATA_INICIAL AND :DATA_FINAL\n";
    s += "  AND L.CODIGO_EMPRESA = :EMPRESA\n";
    s += "  AND NVL(I.ID_FILIAL,0) IN (SELECT NUMERO FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 1)\n";
    // The same switch pattern around a subquery: with :FILTRA_OBJETO other than 1 the IN list does
    // not matter. Its first part adds 0 when :OBJETO is 0, which matches the 0 that NVL puts in
    // place of a missing cost object.
    s += "  AND ((:FILTRA_OBJETO <> 1) OR NVL(I.CODIGO_OBJETO_CUSTO,0) IN (\n";
    s += "      SELECT 0 FROM DUAL WHERE :OBJETO = 0 AND :FILTRA_OBJETO   = 1\n";
    s += "      UNION SELECT OB.CODIGO_OBJETO_CUSTO FROM ZEFRA_GER.OBJETO_CUSTO OB\n";
    s +=
        "      WHERE OB.CODIGO_OBJETO_CUSTO BETWEEN :OBJETO AND :OBJETO2 AND :INCLUIR_FILHOS = 0\n";
    s += "      UNION SELECT T.CODIGO FROM ARVORE_OBJETO T WHERE :INCLUIR_FILHOS = 1))\n";
    s += "  AND ((:FILTRA_ANALITICO <> 1) OR (NVL(I.CODIGO_ANALITICO, 0) BETWEEN "
         ":CODIGO_ANALITICO AND :CODIGO_ANALITICO2\n";
    s += "      AND NVL(I.ORIGEM_ANALITICA,0) = DECODE(:ORIGEM_ANALITICA,NULL,"
         "NVL(I.ORIGEM_ANALITICA,0),:ORIGEM_ANALITICA) ) )\n";
    // Turns a dotted classification into a number with one digit before the decimal comma:
    // '1.2.03' splits into '1' and '.2.03', the dots go, and '1,203' reaches TO_NUMBER. Comparing
    // such numbers lets a range follow the account tree instead of the length of the text.
    s += "  AND NVL(TO_NUMBER(SUBSTR(C.CLASSIFICACAO,1,1)||','||REPLACE(SUBSTR(C.CLASSIFICACAO,2,"
         "LENGTH(C.CLASSIFICACAO)-1),'.','')),0)\n";
    s += "      BETWEEN (NVL(:CLASSIFICACAO_INICIAL,0)) AND (NVL(:CLASSIFICACAO_FINAL,0))\n";
    // Forty plain conditions a branch, eighty in the statement, give the text its bulk. Turn 3
    // adds C.CONTA <> 3 with the comment "regra 3" inside the parentheses, so the translator keeps
    // meeting comments between tokens and not just at the top.
    for (int k = 0; k < 40; ++k)
      s += "  AND (C.CONTA <> " + std::to_string(k) + " OR C.DESCRICAO LIKE 'X%' /* regra " +
           std::to_string(k) + " */)\n";
  }
  s += ") V\nWHERE (NVL(:DESCONSIDERA_CONTRA,0) = 0) OR  (TRIM(V.CONTRA_PARTIDA) IS NOT NULL)\n";
  s += ") x\nORDER BY x.QUEBRA, x.atributo, DATA, SEQUENCIAL_DIA\n";
  return s;
}

// Times db::translate alone. The statement is built and its lines are counted before the timed
// loop, and no database is opened.
void Translate(benchmark::State& state) {
  const std::string sql = ledgerStatement();
  int lines = 0;
  // The statement ends with a newline, so counting newlines gives the number of lines without
  // adding one for the last.
  for (char c : sql) lines += c == '\n';
  for (auto _ : state) {
    db::Translation t = db::translate(sql);
    // Keeps the compiler from dropping a translation whose result is not otherwise used.
    benchmark::DoNotOptimize(t);
  }
  // Size counters are plain values set once after the loop, not rates. They let timings be
  // compared after the statement has been made longer or shorter.
  state.counters["lines"] = lines;
  state.counters["bytes"] = static_cast<double>(sql.size());
}
BENCHMARK(Translate)->Unit(benchmark::kMicrosecond);

// Has to agree with the limit written as a literal inside kFill. Both readers compare their row
// count with this constant and report an error when the two differ.
constexpr int kRows = 1000000;

// 20 columns: 8 numbers, 4 dates, 6 texts, 2 more numbers; about 200 bytes a row.
const char* const kSchema =
    "CREATE TABLE ledger (n1 NUMBER, n2 NUMBER, n3 NUMBER, n4 NUMBER, n5 NUMBER, n6 NUMBER, "
    "n7 NUMBER, n8 NUMBER, d1 DATE, d2 DATE, d3 DATE, d4 DATE, t1 VARCHAR2(40), t2 VARCHAR2(40), "
    "t3 VARCHAR2(40), t4 VARCHAR2(100), t5 VARCHAR2(10), t6 VARCHAR2(20), n9 NUMBER, n10 NUMBER)";

// Each value is computed from the row number, so repeated builds hold the same data. Row 8 gets n2
// = 0.08, n4 = 56 / 100.0 = 0.56, n7 = 12.0, d1 = 2024-01-09, d2 = 2023-01-09 10:20:30 and t5 =
// 'D'. The parentheses around i % 365 and the like are needed because || binds tighter than % in
// SQLite. The dates stay text in the DATE columns because they do not look like numbers.
const char* const kFill =
    "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 1000000) "
    "INSERT INTO ledger SELECT i, i * 0.01, i % 1000, (i * 7) % 100000 / 100.0, i % 7, i * 3, "
    "i % 13 * 1.5, i % 97, date('2024-01-01', '+' || (i % 365) || ' days'), "
    "date('2023-01-01', '+' || (i % 700) || ' days') || ' 10:20:30', "
    "date('2024-06-30'), date('2024-01-01', '+' || (i % 31) || ' days'), "
    "'Conta ' || (i % 5000) || ' - Fornecedores nacionais', 'Filial ' || (i % 40), "
    "'DOC-' || i, 'Pagamento de duplicata ' || i || ' referente a nota fiscal ' || (i * 3), "
    "CASE i % 2 WHEN 0 THEN 'D' ELSE 'C' END, 'USUARIO' || (i % 17), i % 3, i * 1.25 FROM r";

// Owns the temporary database file: the constructor creates and fills it, and the destructor
// deletes it. No connection stays open in between, and the two read benchmarks each open their
// own.
struct BigFile {
  std::filesystem::path path;
  BigFile() {
    // The process id in the name keeps two runs at the same time from filling or deleting each
    // other's file.
    path =
        std::filesystem::temp_directory_path() / ("bench_db_" + std::to_string(::getpid()) + ".db");
    sqlite3* h = nullptr;
    sqlite3_open(path.c_str(), &h);
    // Without a rollback journal or syncing, the million inserts are much faster. A crash can
    // leave a damaged file, which costs nothing here because each process builds its own.
    sqlite3_exec(h, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(h, kSchema, nullptr, nullptr, nullptr);
    char* err = nullptr;
    // A failed fill is printed but does not stop the program. The row count check in the readers
    // is what then marks a benchmark as failed.
    if (sqlite3_exec(h, kFill, nullptr, nullptr, &err) != SQLITE_OK) {
      std::fprintf(stderr, "fill failed: %s\n", err);
      // The message was allocated by SQLite and has to go back through sqlite3_free, not free or
      // delete.
      sqlite3_free(err);
    }
    sqlite3_close(h);
  }
  // Runs when the static object in bigFile() is destroyed at normal program exit, after the
  // benchmarks have closed their handles. A killed process leaves its file in the temporary
  // directory.
  ~BigFile() { std::filesystem::remove(path); }
};

const BigFile& bigFile() {
  // Built on the first call and shared afterwards, so a run filtered to Translate does not pay for
  // the file. The readers call this before their timed loops, which keeps the fill out of the
  // measurements.
  static BigFile f;
  return f;
}

// The star makes column positions follow kSchema: 0 to 7 are numbers, 8 to 11 dates, 12 to 17
// texts, and 18 and 19 numbers again. Both readers have these bounds written into their loops, so
// a change to the table has to reach them too.
const char* const kSelect = "SELECT * FROM ledger";

// The baseline for ReadQuery: the same file and statement, read with the C API alone. Preparing
// and finalizing happen inside the timed loop, as opening and closing the query do in ReadQuery.
void ReadPlainSqlite(benchmark::State& state) {
  sqlite3* h = nullptr;
  sqlite3_open(bigFile().path.c_str(), &h);
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, kSelect, -1, &st, nullptr);
    double sum = 0;
    std::size_t bytes = 0;
    int64_t rows = 0;
    // An error ends this loop just as the last row does, since neither returns SQLITE_ROW. The row
    // count below tells the two apart.
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < 20; ++c) {
        // Dates are read here as the text they are stored as, while ReadQuery decodes them, so the
        // difference between the two benchmarks includes that decoding.
        if (c < 8 || c >= 18) {
          sum += sqlite3_column_double(st, c);
        } else {
          const unsigned char* p = sqlite3_column_text(st, c);
          // The length is asked for after sqlite3_column_text, so it is the byte count of the
          // UTF-8 form just fetched. Adding the first byte makes the loop touch the text itself,
          // and a NULL column has a null pointer and adds nothing.
          bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c)) + (p ? p[0] : 0);
        }
      }
      ++rows;
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(bytes);
    if (rows != kRows) state.SkipWithError("wrong row count");
  }
  sqlite3_close(h);
  // Iterations times rows makes the library print rows per second, which can be compared directly
  // with ReadQuery.
  state.SetItemsProcessed(state.iterations() * kRows);
}
// The count is fixed at three because one pass already reads a million rows. Otherwise the library
// would choose the number of iterations itself.
BENCHMARK(ReadPlainSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reads the file through db::Query with the same column split as the baseline. setSql runs once
// before the timing, and each timed pass covers open, the walk over the rows and close.
void ReadQuery(benchmark::State& state) {
  sqlite3* h = nullptr;
  sqlite3_open(bigFile().path.c_str(), &h);
  db::Database database("bench");
  // The handle is opened and closed by this function. The database object works on it between
  // adopt() and release().
  database.adopt(h);
  db::Query q(database);
  q.setSql(kSelect);
  for (auto _ : state) {
    q.open();
    double sum = 0;
    std::size_t bytes = 0;
    for (q.first(); !q.eof(); q.next()) {
      for (int c = 0; c < 20; ++c) {
        db::Field f = q.field(c);
        if (c < 8 || c >= 18) {
          sum += f.asFloat();
        } else if (c < 12) {
          // Using one part of the date is enough to force its conversion from the stored form.
          bytes += static_cast<std::size_t>(f.asDateTime().day);
        } else {
          std::string_view t = f.asText();
          // Index 0 of an empty view is out of range, so the first byte is only read when there is
          // one.
          bytes += t.size() + (t.empty() ? 0 : static_cast<unsigned char>(t[0]));
        }
      }
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(bytes);
    // Asked after the walk has reached eof and before close(), when the complete result has been
    // read.
    if (q.recordCount() != kRows) state.SkipWithError("wrong row count");
    q.close();
  }
  // The database layer lets go of the handle while it is still open, and only then is it closed.
  database.release();
  sqlite3_close(h);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(ReadQuery)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------- the reports' statements

const char* const kJournal =
    R"sql(SELECT /*PRG # 8357*/ L.ID_LANCAMENTO_CONTABIL, L.DATA, L.SEQUENCIAL_DIA,
  F.CODIGO_FILIAL, C.CONTA, L.DOCUMENTO, TRIM(H.DESCRICAO) historico1, TRIM(L.DOCUMENTO) historico2,
  TRIM(L.COMPLEMENTO) historico3, TRIM(I.COMPLEMENTO) HISTORICO4, I.VALOR, I.TIPO,
  DECODE(I.TIPO,'C',I.VALOR) CREDITO, DECODE(I.TIPO,'D',I.VALOR) DEBITO,
  DECODE(I.ORIGEM_ANALITICA,'.',NULL,I.ORIGEM_ANALITICA || ' - ' || I.CODIGO_ANALITICO) ANALITICO,
  I.CODIGO_OBJETO_CUSTO, :DATA_INICIAL P_DATA_INICIAL, :DATA_FINAL P_DATA_FINAL, TRIM(USER) Usuario,
  SUBSTR(TRIM(H.DESCRICAO) || ' ' || TRIM(L.DOCUMENTO) || ' ' || TRIM(L.COMPLEMENTO) || ' ' ||
    TRIM(I.COMPLEMENTO), 1, 350) HISTORICO_FINAL,
  L.DATA_CRIACAO, L.USUARIO_CRIACAO
FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I
  JOIN ZEFRA_FIS.LANCAMENTO_CONTABIL L ON I.ID_LANCAMENTO_CONTABIL   = L.ID_LANCAMENTO_CONTABIL
  JOIN ZEFRA_FIS.HISTORICO H ON H.ID_HISTORICO             = L.ID_HISTORICO
  LEFT JOIN ZEFRA_FIS.FILIAL F ON F.ID_FILIAL             = I.ID_FILIAL
  JOIN ZEFRA_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL    = I.CODIGO_CONTA_CONTABIL
WHERE L.DATA BETWEEN :DATA_INICIAL  AND :DATA_FINAL AND L.CODIGO_EMPRESA = :CODIGO_EMPRESA
  AND NVL(I.ID_FILIAL,0) IN (SELECT NUMERO FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 1)
ORDER BY L.DATA, L.SEQUENCIAL_DIA)sql";

// The floor: the same joins and columns in SQLite's own dialect.
const char* const kJournalFloor = R"sql(SELECT L.ID_LANCAMENTO_CONTABIL, L.DATA, L.SEQUENCIAL_DIA,
  F.CODIGO_FILIAL, C.CONTA, L.DOCUMENTO, TRIM(H.DESCRICAO) historico1, TRIM(L.DOCUMENTO) historico2,
  TRIM(L.COMPLEMENTO) historico3, TRIM(I.COMPLEMENTO) HISTORICO4, I.VALOR, I.TIPO,
  CASE I.TIPO WHEN 'C' THEN I.VALOR END CREDITO, CASE I.TIPO WHEN 'D' THEN I.VALOR END DEBITO,
  CASE WHEN I.ORIGEM_ANALITICA = '.' THEN NULL
       ELSE I.ORIGEM_ANALITICA || ' - ' || I.CODIGO_ANALITICO END ANALITICO,
  I.CODIGO_OBJETO_CUSTO, ?1 P_DATA_INICIAL, ?2 P_DATA_FINAL, TRIM(?4) Usuario,
  SUBSTR(TRIM(H.DESCRICAO) || ' ' || TRIM(L.DOCUMENTO) || ' ' || TRIM(L.COMPLEMENTO) || ' ' ||
    TRIM(I.COMPLEMENTO), 1, 350) HISTORICO_FINAL,
  L.DATA_CRIACAO, L.USUARIO_CRIACAO
FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I
  JOIN ZEFRA_FIS__LANCAMENTO_CONTABIL L ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL
  JOIN ZEFRA_FIS__HISTORICO H ON H.ID_HISTORICO = L.ID_HISTORICO
  LEFT JOIN ZEFRA_FIS__FILIAL F ON F.ID_FILIAL = I.ID_FILIAL
  JOIN ZEFRA_FIS__CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL
WHERE L.DATA BETWEEN ?1 AND ?2 AND L.CODIGO_EMPRESA = ?3
  AND IFNULL(I.ID_FILIAL,0) IN (SELECT NUMERO FROM ZEFRA__CLAUSULA_IN WHERE CHAVE = 1)
ORDER BY L.DATA, L.SEQUENCIAL_DIA)sql";

// The optional filters rely on DECODE treating a null parameter as equal to NULL: with
// :VALOR_INICIAL null the condition becomes I.VALOR >= I.VALOR. Such a comparison still drops rows
// whose column is NULL, which is why kEntriesFloor keeps the self-comparisons instead of leaving
// them out. A change to the joins, columns or conditions here has to be made in the floor as well,
// or the ratio compares different work.
const char* const kEntries =
    R"sql(SELECT /*PRG # 8375*/ L.ID_LANCAMENTO_CONTABIL, F.CODIGO_FILIAL, L.DATA, L.ORIGEM,
  L.SEQUENCIAL_DIA, C.CONTA  CONTA_CONTABIL, I.CODIGO_OBJETO_CUSTO, H.CODIGO_HISTORICO,
  TRIM(SUBSTR(TRIM(TRIM(H.DESCRICAO) || ' ' || TRIM(L.DOCUMENTO) || TRIM(L.COMPLEMENTO) || ' - ' ||TRIM(I.COMPLEMENTO)),1,355)) HISTORICO,
  H.DESCRICAO, L.DOCUMENTO, L.COMPLEMENTO, I.VALOR, I.TIPO, I.COMPLEMENTO COMPLEMENTO_ITEM,
  DECODE(I.TIPO,'C',I.VALOR) CREDITO, DECODE(I.TIPO,'D',I.VALOR) DEBITO, TRIM(USER) USUARIO,
  I.ORIGEM_ANALITICA || ' - ' || I.CODIGO_ANALITICO ANALITICO,
  DECODE(:EXIBIR, 0, NVL(PPL.DATA, L.DATA_CRIACAO ), 1, L.DATA_CRIACAO, L.DATA_ALTERACAO) DATA_CRIACAO,
  DECODE(:EXIBIR, 0, NVL(PPL.USUARIO, L.USUARIO_CRIACAO), 1, L.USUARIO_CRIACAO, L.USUARIO_ALTERACAO) USUARIO_CRIACAO,
  PPL.SUB_ORIGEM,
  SUBSTR(TRIM(H.DESCRICAO) || ' ' || TRIM(L.DOCUMENTO) || ' ' || TRIM(L.COMPLEMENTO) || ' ' ||
    TRIM(I.COMPLEMENTO), 1, 350) HISTORICO_FINAL
FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I
  JOIN ZEFRA_FIS.LANCAMENTO_CONTABIL L ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL
  JOIN ZEFRA_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL
  JOIN ZEFRA_FIS.HISTORICO H ON H.ID_HISTORICO = L.ID_HISTORICO
  LEFT JOIN ZEFRA_FIS.FILIAL F ON I.ID_FILIAL = F.ID_FILIAL
  LEFT JOIN TABLE(ZEFRA_FIS.PKG_INTEGRACAO_CONTABIL.PPL_HIST_LANCAMENTO_CONTABIL(L.ID_INTEGRACAO_CONTABIL)) PPL
    ON PPL.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL
WHERE L.DATA BETWEEN :DATA_INICIAL AND :DATA_FINAL AND L.CODIGO_EMPRESA = :EMPRESA
  AND NVL(I.ID_FILIAL,0) IN (SELECT NUMERO FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 1)
  AND L.DATA_CRIACAO BETWEEN DECODE(:DATA_INICRIACAO,NULL,L.DATA_CRIACAO,:DATA_INICRIACAO) AND DECODE(:DATA_FIMCRIACAO,NULL,L.DATA_CRIACAO,:DATA_FIMCRIACAO)
  AND L.USUARIO_CRIACAO = DECODE(:USUARIO,NULL,L.USUARIO_CRIACAO,:USUARIO)
  AND L.ORIGEM = DECODE(:ORIGEM,NULL,L.ORIGEM,:ORIGEM)
  AND L.DOCUMENTO = DECODE(:DOCUMENTO,NULL,L.DOCUMENTO,:DOCUMENTO)
  AND I.VALOR >= DECODE(:VALOR_INICIAL,NULL,I.VALOR,:VALOR_INICIAL)
  AND I.VALOR <= DECODE(:VALOR_FINAL,NULL,I.VALOR,:VALOR_FINAL)
 ORDER BY L.DATA, L.DOCUMENTO)sql";

// With no filter the optional conditions compare columns with themselves.
const char* const kEntriesFloor =
    R"sql(SELECT L.ID_LANCAMENTO_CONTABIL, F.CODIGO_FILIAL, L.DATA, L.ORIGEM,
  L.SEQUENCIAL_DIA, C.CONTA  CONTA_CONTABIL, I.CODIGO_OBJETO_CUSTO, H.CODIGO_HISTORICO,
  TRIM(SUBSTR(TRIM(TRIM(H.DESCRICAO) || ' ' || TRIM(L.DOCUMENTO) || TRIM(L.COMPLEMENTO) || ' - ' ||TRIM(I.COMPLEMENTO)),1,355)) HISTORICO,
  H.DESCRICAO, L.DOCUMENTO, L.COMPLEMENTO, I.VALOR, I.TIPO, I.COMPLEMENTO COMPLEMENTO_ITEM,
  CASE I.TIPO WHEN 'C' THEN I.VALOR END CREDITO, CASE I.TIPO WHEN 'D' THEN I.VALOR END DEBITO,
  TRIM(?4) USUARIO,
  I.ORIGEM_ANALITICA || ' - ' || I.CODIGO_ANALITICO ANALITICO,
  IFNULL(PPL.DATA, L.DATA_CRIACAO) DATA_CRIACAO,
  IFNULL(PPL.USUARIO, L.USUARIO_CRIACAO) USUARIO_CRIACAO,
  PPL.SUB_ORIGEM,
  SUBSTR(TRIM(H.DESCRICAO) || ' ' || TRIM(L.DOCUMENTO) || ' ' || TRIM(L.COMPLEMENTO) || ' ' ||
    TRIM(I.COMPLEMENTO), 1, 350) HISTORICO_FINAL
FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I
  JOIN ZEFRA_FIS__LANCAMENTO_CONTABIL L ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL
  JOIN ZEFRA_FIS__CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL
  JOIN ZEFRA_FIS__HISTORICO H ON H.ID_HISTORICO = L.ID_HISTORICO
  LEFT JOIN ZEFRA_FIS__FILIAL F ON I.ID_FILIAL = F.ID_FILIAL
  LEFT JOIN ZEFRA_FIS__HIST_INTEGRACAO_CONTABIL PPL
    ON PPL.ID_INTEGRACAO_CONTABIL = L.ID_INTEGRACAO_CONTABIL
   AND PPL.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL
WHERE L.DATA BETWEEN ?1 AND ?2 AND L.CODIGO_EMPRESA = ?3
  AND IFNULL(I.ID_FILIAL,0) IN (SELECT NUMERO FROM ZEFRA__CLAUSULA_IN WHERE CHAVE = 1)
  AND L.DATA_CRIACAO = L.DATA_CRIACAO AND L.USUARIO_CRIACAO = L.USUARIO_CRIACAO
  AND L.ORIGEM = L.ORIGEM AND L.DOCUMENTO = L.DOCUMENTO AND I.VALOR >= I.VALOR AND I.VALOR <= I.VALOR
 ORDER BY L.DATA, L.DOCUMENTO)sql";

// Times three calls and returns the shortest in seconds: 2.1, 1.8 and 1.9 give 1.8. The minimum is
// the figure least disturbed by other load and by a first pass that has to read the file from
// disk. The callable runs three times, so whatever it assigns holds the last run's value.
double seconds(const std::function<void()>& run) {
  // Larger than any real run time, so the first measurement replaces it.
  double best = 1e30;
  for (int k = 0; k < 3; ++k) {
    // The steady clock does not jump when the system time is set, so a difference cannot come out
    // negative.
    auto t0 = std::chrono::steady_clock::now();
    run();
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Reads every value of the floor statement as a report would: numbers,
// texts (dates as the text they are stored as).
int64_t readFloor(sqlite3* h, const char* sql) {
  sqlite3_stmt* st = nullptr;
  // Without a working floor there is no ratio to print, so a statement that does not prepare ends
  // the whole program.
  if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(h));
    std::exit(1);
  }
  // The floor statements number their parameters: ?1 and ?2 are the first and last day, ?3 the
  // company and ?4 the user. One binding serves each place a number appears, such as ?1 in the
  // select list and again in the WHERE. ISO dates sort as text in calendar order, so BETWEEN works
  // on them. The texts are literals that outlive the statement, which is what SQLITE_STATIC
  // requires.
  sqlite3_bind_text(st, 1, "2025-01-01", -1, SQLITE_STATIC);
  sqlite3_bind_text(st, 2, "2025-12-31", -1, SQLITE_STATIC);
  sqlite3_bind_int(st, 3, 1);
  sqlite3_bind_text(st, 4, "CONTABIL", -1, SQLITE_STATIC);
  int64_t rows = 0;
  double sum = 0;
  std::size_t bytes = 0;
  // Taken from the statement, so the same loop reads the journal's columns and the entries
  // listing's.
  int n = sqlite3_column_count(st);
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < n; ++c) {
      // The type is asked per value because SQLite can store different types in one column. It
      // comes before the reads, since a conversion may make the reported type meaningless. NULLs
      // match neither branch and are skipped.
      int t = sqlite3_column_type(st, c);
      if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
        sum += sqlite3_column_double(st, c);
      } else if (t == SQLITE_TEXT) {
        const unsigned char* p = sqlite3_column_text(st, c);
        // SQLite ends its text with a zero byte, so p[0] is valid for an empty text too and then
        // adds 0.
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c)) + p[0];
      }
    }
    ++rows;
  }
  sqlite3_finalize(st);
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(bytes);
  return rows;
}

// The counterpart of readFloor for a query whose SQL and parameters are already set. It opens,
// reads and closes, so seconds() can call it three times on the same object and each call runs the
// statement again.
int64_t readQuery(db::Query& q) {
  q.open();
  double sum = 0;
  std::size_t bytes = 0;
  int n = q.fieldCount();
  for (q.first(); !q.eof(); q.next()) {
    for (int c = 0; c < n; ++c) {
      db::Field f = q.field(c);
      // Nulls are passed over before any conversion, as readFloor does with them.
      if (f.isNull()) continue;
      // Works by the type each field reports, so numbers and dates go through their own
      // conversions and the remaining types are read as text.
      switch (f.type()) {
        case db::FieldType::Float:
          sum += f.asFloat();
          break;
        case db::FieldType::DateTime:
          bytes += static_cast<std::size_t>(f.asDateTime().day);
          break;
        default: {
          std::string_view t = f.asText();
          bytes += t.size() + static_cast<unsigned char>(t[0]);
        }
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(bytes);
  // Read before close(), while the result is still held.
  int64_t rows = q.recordCount();
  q.close();
  return rows;
}

// Times the two report statements against their floors on one connection. It changes the file: the
// rows of ZEFRA__CLAUSULA_IN with CHAVE 1 are replaced by 0 and the active branches of company 1.
// The 0 is needed because the statements turn a missing branch into 0 before looking it up in that
// list.
void reportStatements(const char* file) {
  sqlite3* h = nullptr;
  // Read and write, but without the create flag, so a mistyped path fails here instead of
  // producing an empty database. Writing is needed for the branch list.
  if (sqlite3_open_v2(file, &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot open %s\n", file);
    std::exit(1);
  }
  erpdb::installServer(h);
  // The same name that readFloor binds to ?4, where the floor statements have TRIM(?4) in place of
  // TRIM(USER).
  erpdb::setSessionValue(h, "USER", "CONTABIL");
  // Branch list of the report: the head office and the company's branches.
  sqlite3_exec(h,
               "DELETE FROM ZEFRA__CLAUSULA_IN WHERE CHAVE = 1; INSERT INTO ZEFRA__CLAUSULA_IN "
               "(CHAVE, NUMERO) SELECT 1, 0 UNION ALL SELECT 1, ID_FILIAL FROM ZEFRA_FIS__FILIAL "
               "WHERE CODIGO_EMPRESA = 1 AND ATIVO = 1",
               nullptr, nullptr, nullptr);
  db::Database database("bench");
  database.adopt(h);
  db::Query journal(database), entries(database);
  journal.setSql(kJournal);
  // The same period and company as readFloor binds, given by name and as date values instead of
  // text. The two places have to change together.
  journal.bind("DATA_INICIAL", db::DateTime::date(2025, 1, 1));
  journal.bind("DATA_FINAL", db::DateTime::date(2025, 12, 31));
  journal.bind("CODIGO_EMPRESA", 1.0);
  entries.setSql(kEntries);
  entries.bind("DATA_INICIAL", db::DateTime::date(2025, 1, 1));
  entries.bind("DATA_FINAL", db::DateTime::date(2025, 12, 31));
  entries.bind("EMPRESA", 1.0);
  // With 0 the two DECODEs on :EXIBIR take their first result, NVL of the integration's value and
  // the entry's own. That is the one case kEntriesFloor has written out as IFNULL.
  entries.bind("EXIBIR", 0.0);
  // These seven are the optional filters. Null in each makes its condition compare a column with
  // itself, as the floor does.
  for (const char* name : {"DATA_INICRIACAO", "DATA_FIMCRIACAO", "USUARIO", "ORIGEM", "DOCUMENTO",
                           "VALOR_INICIAL", "VALOR_FINAL"})
    entries.bindNull(name);

  int64_t journalRows = 0, journalFloorRows = 0, entriesRows = 0, entriesFloorRows = 0;
  // Each floor runs just before its query, so the floor's first pass is the one that may meet a
  // cold file cache. The best of three keeps that pass from setting the result.
  double jf = seconds([&] { journalFloorRows = readFloor(h, kJournalFloor); });
  double jq = seconds([&] { journalRows = readQuery(journal); });
  double ef = seconds([&] { entriesFloorRows = readFloor(h, kEntriesFloor); });
  double eq = seconds([&] { entriesRows = readQuery(entries); });
  // The row counts of both sides are printed together so that a difference can be seen. The
  // program does not compare them itself.
  std::printf("journal: %lld rows, query %.3f s, floor %.3f s (%lld rows)\n",
              static_cast<long long>(journalRows), jq, jf,
              static_cast<long long>(journalFloorRows));
  std::printf("entries: %lld rows, query %.3f s, floor %.3f s (%lld rows)\n",
              static_cast<long long>(entriesRows), eq, ef,
              static_cast<long long>(entriesFloorRows));
  // Ratios are query time over floor time: 3.0 s against 2.0 s prints 1.50, and 1.00 would mean no
  // cost over plain SQLite.
  std::printf("journal_rows=%lld journal_to_floor=%.2f entries_to_floor=%.2f\n",
              static_cast<long long>(journalRows), jq / jf, eq / ef);
  database.release();
  sqlite3_close(h);
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the library's own flags out of argv, so that what is left over can be reported as
  // unknown on the next line.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Set but empty counts as not set. The statements run after the registered benchmarks, which
  // keeps their summary line at the end of the output.
  if (const char* file = std::getenv("BENCH_ERP_DB"); file && *file) reportStatements(file);
  return 0;
}
