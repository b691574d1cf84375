/*
 * Builds the databases the tests work on and gives them short ways to query one. A database is
 * filled either by the generator from an item count and a seed, or with a ledger small enough to
 * add up by hand, and goes to the caller as a Connection. The query helpers work straight on the
 * SQLite handle and let errors out as exceptions, except failure, which turns one into its
 * message. OnBackend takes such a Connection over and keeps a db::Database attached to the run's
 * backend for its own lifetime, so its queries pass through the database layer instead.
 */
#include "fixture.h"

#include "db/query.h"

#include "erpdb/generator.h"
#include "erpdb/server.h"
#include "erpdb/sqlite_util.h"

namespace erpdb::test {

Connection generatedDatabase(std::int64_t items, std::uint64_t seed) {
  sqlite3* raw = nullptr;
  sqlite3_open(":memory:", &raw);
  // From here the Connection holds the handle, so an exception in the calls below does not leak
  // it; raw stays usable as long as db lives.
  Connection db(raw);
  // Prepares the connection before generate works on it; sqliteSample in the PostgreSQL tests
  // keeps the same order.
  installServer(raw);
  GeneratorOptions o;
  o.items = items;
  o.seed = seed;
  generate(raw, o);
  return db;
}

void run(sqlite3* db, const std::string& sql) {
  exec(db, sql.c_str());
}

std::optional<std::string> text(sqlite3* db, const std::string& sql) {
  Stmt st(db, sql);
  // The step has to come first, since isNull reads the current row. A caller cannot tell an empty
  // result from a NULL.
  if (!st.step() || st.isNull(0)) return std::nullopt;
  return st.text(0);
}

std::optional<double> number(sqlite3* db, const std::string& sql) {
  Stmt st(db, sql);
  // SUM over no rows still gives one row holding NULL, so it ends here as nullopt, while COUNT
  // over no rows gives 0.
  if (!st.step() || st.isNull(0)) return std::nullopt;
  return st.real(0);
}

std::string failure(sqlite3* db, const std::string& sql) {
  try {
    // Preparing inside the try makes a statement that does not even compile report its message
    // like one that fails while running.
    Stmt st(db, sql);
    // An error may come only at a later row, so the statement is stepped to its end.
    while (st.step()) {
    }
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// Members are built in the order the class declares them: lite, then backend from lite.get(), then
// database. Declaring backend before lite would read the handle before lite holds it.
OnBackend::OnBackend(Connection built) : lite(std::move(built)) {
  backend.attach(database);
}

// Runs while all members still exist; afterwards they go in reverse order, database first and lite
// last.
OnBackend::~OnBackend() {
  backend.detach(database);
}

std::optional<double> OnBackend::number(const std::string& oracleSql) {
  db::Query q(database);
  q.setSql(oracleSql);
  q.open();
  // Emptiness is tested before field(0) is read, because without a row there is no value to ask
  // about.
  if (q.isEmpty() || q.field(0).isNull()) return std::nullopt;
  return q.field(0).asFloat();
}

// Company 1 with branches 1 and 2 (ids 1 and 2); the head office has no
// branch. Accounts (number, classification): 11 Caixa 1.01.01.01.01,
// 12 Banco 1.01.01.02.01, 21 Fornecedores 2.01.01.03.01, 31 Despesas 3.01.01.07,
// and synthetic parents. Cost objects 1 > 11 > 111 and 2; attribute one is
// code 10 on objects 1 and 2, code 20 on object 11, absent on 111.
//
// Entries (D debit, C credit):
//   1  2025-01-10 head office  D 31 100.00 obj 1       C 11 100.00
//   2  2025-02-05 branch 1     D 31  50.00 obj 11      C 12  50.00 DAB 7
//   3  2025-03-03 branch 2     D 31  30.00 obj 111     D 31  20.00   C 11 50.00
//   4  2025-03-20 head office  D 31 999.00 obj 1       C 11 999.00
//   5  2025-03-10 branch 1     D 12  70.00 DAB 7       C 21 40.00 DAF 3   C 31 30.00 obj 2
Connection handFixture() {
  Connection db = openMemoryDatabase();
  // Items name an account by its key, not its number: 103 is account 31 and 100 is account 11.
  // Over the five entries account 31 ends at 100 + 50 + 30 + 20 + 999 - 30 = 1169 debit, 11 at
  // 1149 credit, 12 at 20 debit and 21 at 40 credit, which cancel out. Entry 5 is dated before
  // entry 4, so order by id and order by date differ. Rows that others refer to are inserted
  // first.
  run(db.get(), R"sql(
INSERT INTO ZEFRA_FIS__EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES
  (1, 'Matriz'), (2, 'Filial Um'), (3, 'Filial Dois');
INSERT INTO ZEFRA_FIS__FILIAL (ID_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, CODIGO_FILIAL)
VALUES (1, 1, 2, 1), (2, 1, 3, 2);
INSERT INTO ZEFRA_FIS__CONTA_CONTABIL
  (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, CLASSIFICACAO, DESCRICAO) VALUES
  (90, 1, 0, '1', 'Ativo'), (91, 1, 0, '1.01.01.01', 'Caixa geral'),
  (100, 1, 11, '1.01.01.01.01', 'Caixa'), (101, 1, 12, '1.01.01.02.01', 'Banco'),
  (102, 1, 21, '2.01.01.03.01', 'Fornecedores'), (103, 1, 31, '3.01.01.07', 'Despesas');
INSERT INTO ZEFRA_GER__ATRIBUTO_UM_OBJETO_CUSTO VALUES (501, 10, 'Operacional'), (502, 20, 'Administrativo');
INSERT INTO ZEFRA_GER__OBJETO_CUSTO (CODIGO_OBJETO_CUSTO, DESCRICAO, ATIVO, CODIGO_OBJETO_CUSTO_PAI,
  ID_ATRIBUTO_UM_OBJETO_CUSTO) VALUES
  (1, 'Administração', 1, NULL, 501), (11, 'Financeiro', 1, 1, 502), (111, 'Tesouraria', 0, 11, NULL),
  (2, 'Comercial', 1, NULL, 501);
INSERT INTO ZEFRA_FIS__LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, SEQUENCIAL_DIA)
VALUES (1, 1, '2025-01-10', 1), (2, 1, '2025-02-05', 1), (3, 1, '2025-03-03', 1),
       (4, 1, '2025-03-20', 1), (5, 1, '2025-03-10', 1);
INSERT INTO ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL,
  CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR, CODIGO_OBJETO_CUSTO, ORIGEM_ANALITICA, CODIGO_ANALITICO)
VALUES (1, 1, 103, NULL, 'D', 100.00, 1, '.', NULL),
       (2, 1, 100, NULL, 'C', 100.00, NULL, '.', NULL),
       (3, 2, 103, 1, 'D', 50.00, 11, '.', NULL),
       (4, 2, 101, 1, 'C', 50.00, NULL, 'DAB', 7),
       (5, 3, 103, 2, 'D', 30.00, 111, '.', NULL),
       (6, 3, 103, 2, 'D', 20.00, NULL, '.', NULL),
       (7, 3, 100, 2, 'C', 50.00, NULL, '.', NULL),
       (8, 4, 103, NULL, 'D', 999.00, 1, '.', NULL),
       (9, 4, 100, NULL, 'C', 999.00, NULL, '.', NULL),
       (10, 5, 101, 1, 'D', 70.00, NULL, 'DAB', 7),
       (11, 5, 102, 1, 'C', 40.00, NULL, 'DAF', 3),
       (12, 5, 103, 1, 'C', 30.00, 2, '.', NULL);
)sql");
  return db;
}

}  // namespace erpdb::test
