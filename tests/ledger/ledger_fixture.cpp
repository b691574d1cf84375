/*
 * Fills an in-memory SQLite database with a small ledger whose balances can be worked out by hand,
 * and connects a db::Database to it for the ledger tests. LedgerDb takes the filled connection,
 * attaches the backend, sets up the session and then writes the branch list. That list and the
 * list of accounts left out share one table, told apart by key, so a test changes a selection by
 * rewriting rows.
 */
#include "ledger_fixture.h"

#include "erpdb/sqlite_util.h"
#include "ledger/run.h"

namespace ledger_test {
namespace {

void run(sqlite3* db, const std::string& sql) {
  erpdb::exec(db, sql.c_str());
}

}  // namespace

erpdb::Connection handLedger() {
  erpdb::Connection db = erpdb::openMemoryDatabase();
  // Entry ids do not follow the dates: entry 4 is dated after entries 5 and 6, and entry 7 falls
  // in January, so an order by id differs from one by date. Debits equal credits in each entry, as
  // in entry 5 with 70 against 40 + 30.
  run(db.get(), R"sql(
INSERT INTO ZEFRA_FIS__EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES
  (1, 'Matriz'), (2, 'Filial Um'), (3, 'Filial Dois');
INSERT INTO ZEFRA_FIS__FILIAL (ID_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, CODIGO_FILIAL)
VALUES (1, 1, 2, 1), (2, 1, 3, 2);
INSERT INTO ZEFRA_FIS__CONTA_CONTABIL
  (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, CLASSIFICACAO, DESCRICAO) VALUES
  (90, 1, 0, '1', 'Ativo'), (91, 1, 0, '1.01.01.01', 'Caixa geral'),
  (100, 1, 11, '1.01.01.01.01', 'Caixa'), (101, 1, 12, '1.01.01.02.01', 'Banco'),
  (104, 1, 13, '1.01.02.01.01', 'Aplicação'),
  (102, 1, 21, '2.01.01.03.01', 'Fornecedores'), (103, 1, 31, '3.01.01.07', 'Despesas');
INSERT INTO ZEFRA_FIS__HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO) VALUES
  (1, 1, 'Pagamento'), (2, 2, 'Recebimento');
INSERT INTO ZEFRA_GER__ATRIBUTO_UM_OBJETO_CUSTO VALUES (501, 10, 'Operacional'), (502, 20, 'Administrativo');
INSERT INTO ZEFRA_GER__OBJETO_CUSTO (CODIGO_OBJETO_CUSTO, DESCRICAO, ATIVO, CODIGO_OBJETO_CUSTO_PAI,
  ID_ATRIBUTO_UM_OBJETO_CUSTO) VALUES
  (1, 'Administração', 1, NULL, 501), (11, 'Financeiro', 1, 1, 502), (111, 'Tesouraria', 0, 11, NULL),
  (2, 'Comercial', 1, NULL, 501);
INSERT INTO ZEFRA_FIN__CONTA_CORRENTE (NUMERO_CONTA, NOME) VALUES (7, 'Banco do Povo');
INSERT INTO ZEFRA_MAT__FORNECEDOR (CODIGO_FORNECEDOR, RAZAO_SOCIAL) VALUES (3, 'Papelaria Sul');
INSERT INTO ZEFRA_FIS__LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA,
  SEQUENCIAL_DIA, ORIGEM, ID_HISTORICO, DOCUMENTO, COMPLEMENTO, USUARIO_CRIACAO) VALUES
  (1, 1, '2025-01-10', 1, 1, 1, 'NF1', NULL, 'ANA'),
  (7, 1, '2025-01-15', 1, 1, 2, NULL, NULL, 'ANA'),
  (2, 1, '2025-02-05', 1, 1, 1, NULL, NULL, 'ANA'),
  (3, 1, '2025-03-03', 1, 1, 1, 'NF3', 'parcela
1', 'ANA'),
  (5, 1, '2025-03-10', 1, 1, 2, NULL, NULL, 'BETO'),
  (6, 1, '2025-03-10', 2, 1, 1, NULL, NULL, 'BETO'),
  (4, 1, '2025-03-20', 1, 1, NULL, 'D4', NULL, 'BETO');
INSERT INTO ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL,
  CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR, CODIGO_OBJETO_CUSTO, ORIGEM_ANALITICA,
  CODIGO_ANALITICO, COMPLEMENTO) VALUES
  (1, 1, 103, NULL, 'D', 100.00, 1, '.', NULL, NULL),
  (2, 1, 100, NULL, 'C', 100.00, NULL, '.', NULL, NULL),
  (15, 7, 104, NULL, 'D', 5.00, NULL, '.', NULL, NULL),
  (16, 7, 100, NULL, 'C', 5.00, NULL, '.', NULL, NULL),
  (3, 2, 103, 1, 'D', 50.00, 11, '.', NULL, NULL),
  (4, 2, 101, 1, 'C', 50.00, NULL, 'DAB', 7, NULL),
  (5, 3, 103, 2, 'D', 30.00, 111, '.', NULL, 'rateio'),
  (6, 3, 103, 2, 'D', 20.00, NULL, '.', NULL, NULL),
  (7, 3, 100, 2, 'C', 50.00, NULL, '.', NULL, NULL),
  (10, 5, 101, 1, 'D', 70.00, NULL, 'DAB', 7, NULL),
  (11, 5, 102, 1, 'C', 40.00, NULL, 'DAF', 3, NULL),
  (12, 5, 103, 1, 'C', 30.00, 2, '.', NULL, NULL),
  (13, 6, 100, NULL, 'D', 10.10, NULL, '.', NULL, NULL),
  (14, 6, 101, NULL, 'C', 10.10, NULL, '.', NULL, NULL),
  (8, 4, 103, NULL, 'D', 999.00, 1, '.', NULL, NULL),
  (9, 4, 100, NULL, 'C', 999.00, NULL, '.', NULL, NULL);
)sql");
  return db;
}

// The member raw is declared before backend, whose initializer takes its pointer. Attaching comes
// first because the statements below go through database.
LedgerDb::LedgerDb() : raw(handLedger()) {
  backend.attach(database);
  database.execute("BEGIN ZEFRA.SET_NLS_PARAMETERS; END;");
  // The 0 stands for items with a null ID_FILIAL, those of the head office.
  filiais({0, 1, 2});
}

// The body runs while database, backend and raw still exist; they are destroyed afterwards, in
// reverse order of declaration.
LedgerDb::~LedgerDb() {
  backend.detach(database);
}

namespace {

// Deleting the key's rows first makes each call replace the list. An empty list leaves the key
// without rows, which tests use to select no branch.
void inList(db::Database& d, int chave, std::initializer_list<int> numeros) {
  const std::string k = std::to_string(chave);
  d.execute("DELETE FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = " + k);
  for (int n : numeros)
    d.execute("INSERT INTO ZEFRA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (" + k + ", " +
              std::to_string(n) + ")");
}

}  // namespace

void LedgerDb::filiais(std::initializer_list<int> ids) {
  inList(database, 1, ids);
}

void LedgerDb::contraPartida(std::initializer_list<int> contas) {
  inList(database, 99, contas);
}

report::testing::Pages gera(ledger::Run& run) {
  report::testing::Pages pages;
  reportrun::Output out;
  out.target = reportrun::Target::Screen;
  // The callback fills the local pages by reference, so it must not outlive this call. If the run
  // does not call it, the result is empty.
  out.screen = [&](report::Report& r) { pages = report::testing::generate(r); };
  run.run(out);
  return pages;
}

}  // namespace ledger_test
