#pragma once
// A small ledger worked out by hand, on an in-memory ERP database adopted by
// a database-layer connection; with CONTABIL_TEST_BACKEND=postgresql the
// same rows copied to the test cluster, where the connection adopts a host
// connection instead.
//
// Company 1, branches id 1 (number 1) and id 2 (number 2); the head office
// has no branch. Accounts (number, classification): 11 Caixa 1.01.01.01.01,
// 12 Banco 1.01.01.02.01, 13 Aplicação 1.01.02.01.01, 21 Fornecedores
// 2.01.01.03.01, 31 Despesas 3.01.01.07. Cost objects 1 > 11 > 111 and 2;
// attribute one is code 10 on objects 1 and 2, code 20 on object 11, absent
// on 111. Histories 1 "Pagamento" and 2 "Recebimento".
//
// Entries (item id, side, account, value, branch, extras):
//   E1 2025-01-10 seq 1 hist 1 doc NF1   1 D 31 100.00 head obj 1      2 C 11 100.00 head
//   E7 2025-01-15 seq 1 hist 2           15 D 13 5.00 head             16 C 11 5.00 head
//   E2 2025-02-05 seq 1 hist 1           3 D 31 50.00 br1 obj 11       4 C 12 50.00 br1 DAB 7
//   E3 2025-03-03 seq 1 hist 1 doc NF3   5 D 31 30.00 br2 obj 111      6 D 31 20.00 br2
//                                        7 C 11 50.00 br2
//   E5 2025-03-10 seq 1 hist 2           10 D 12 70.00 br1 DAB 7       11 C 21 40.00 br1 DAF 3
//                                        12 C 31 30.00 br1 obj 2
//   E6 2025-03-10 seq 2 hist 1           13 D 11 10.10 head            14 C 12 10.10 head
//   E4 2025-03-20 seq 1 no history       8 D 31 999.00 head obj 1      9 C 11 999.00 head
#include <sqlite3.h>

#include <string>

#include "../report/report_fixture.h"
#include "../support/backend.h"
#include "db/database.h"
#include "erpdb/database.h"

namespace ledger {
class Run;
}

namespace ledger_test {

erpdb::Connection handLedger();

using testing_backend::Backend;

// The hand ledger adopted by a db::Database with the session's decimal comma.
struct LedgerDb {
  LedgerDb();
  ~LedgerDb();
  // IN-list key 1 (branch ids) and key 99 (accounts left out), written
  // through the module's connection.
  void filiais(std::initializer_list<int> ids);
  void contraPartida(std::initializer_list<int> contas);
  // Fixture changes, in the SQLite stand-in's spelling.
  void run(const std::string& sql) { backend.exec(sql); }
  erpdb::Connection raw;
  Backend backend{raw.get()};
  db::Database database;
};

// Runs the ledger to the screen device; the pages of the report it chose.
report::testing::Pages gera(ledger::Run& run);

}  // namespace ledger_test
