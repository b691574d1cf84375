// The ERP database on PostgreSQL against the SQLite stand-in: the same rows
// and the same results of every stored function. Runs on the cluster that
// CONTABIL_TEST_PG (an administrator's URI) names, with PGPASSFILE; skipped
// without one.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/server_copy.h"
#include "db/database.h"
#include "db/query.h"
#include "erpdb/pg.h"
#include "erpdb/server.h"
#include "erpdb/sqlite_util.h"
#include "erpdb/tool.h"
#include "fixture.h"

namespace erpdb::test {
namespace {

// Written for NULL on both sides. Without it a NULL would look like an empty string, which is also
// what PQgetvalue returns for one.
constexpr const char* kNull = "<null>";

// libpq wants PQfinish even for a connection that failed to open, because the object still holds
// memory and the error text.
struct PgCloser {
  void operator()(PGconn* c) const { PQfinish(c); }
};
using PgConn = std::unique_ptr<PGconn, PgCloser>;

// The result may be a connection that failed to open, so callers look at PQstatus. The password
// travels beside the URI instead of inside it.
PgConn pgConnect(const std::string& uri, const char* password = nullptr) {
  // A null keyword ends the list, so without a password only dbname is read.
  const char* keys[] = {"dbname", password ? "password" : nullptr, nullptr};
  const char* values[] = {uri.c_str(), password, nullptr};
  // The last argument makes libpq expand the URI given as dbname into its settings. The password
  // comes after it in the list and so would override one in the URI.
  return PgConn(PQconnectdbParams(keys, values, 1));
}

// A statement's error message on the server, "" when it succeeds.
std::string pgFailure(PGconn* c, const std::string& sql) {
  // PQexec runs several statements separated by semicolons as one transaction, unless they manage
  // transactions themselves, and returns the last result. An error in any of them therefore undoes
  // the whole string and is the message returned.
  PGresult* r = PQexec(c, sql.c_str());
  const auto status = PQresultStatus(r);
  std::string message;
  // Writes end with one status and queries with the other, and both are success. The primary
  // message carries no "ERROR:" prefix, so it can be compared with the text that failure gives for
  // SQLite. When the server sent no message, "failed" keeps the result from looking like success.
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    message = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) ?: "failed";
  // The message was copied above; the field's text belongs to the result and ends with it.
  PQclear(r);
  return message;
}

// "100.50" and 100.5 alike: amounts are compared by value.
std::string canonicalNumber(std::string s) {
  // Only digits after a decimal point may be stripped: 100 would become 1, and 1.5e10 would become
  // 1.5e1. "100.50" becomes "100.5"; "100.00" becomes "100." and then loses the point below. The
  // loop stops at the point at the latest, so the string never runs empty.
  if (s.find('.') == std::string::npos || s.find_first_of("eE") != std::string::npos) return s;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// A date at midnight is the date.
std::string canonicalDate(std::string s) {
  // The length is tested first because compare throws when the string is shorter than position 10.
  // "2025-06-30 00:00:00" becomes "2025-06-30", while "2025-06-30 09:30:00" keeps its time.
  if (s.size() == 19 && s.compare(10, 9, " 00:00:00") == 0) s.resize(10);
  return s;
}

// Rows as text, sorted: the order of rows that compare equal is free.
std::vector<std::string> sqliteRows(sqlite3* db, const std::string& sql) {
  Stmt st(db, sql);
  std::vector<std::string> rows;
  while (st.step()) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(st.get()); ++i) {
      std::string v;
      // SQLite gives each value its own type, so the choice is made for every value and not once
      // for the column.
      switch (sqlite3_column_type(st.get(), i)) {
        case SQLITE_NULL:
          v = kNull;
          break;
        case SQLITE_FLOAT: {
          char buf[64];
          // Six decimals hide binary noise: 0.1 + 0.2 prints as 0.300000 and ends as 0.3. A whole
          // amount of 100.0 ends as "100", the same text an integer gives.
          std::snprintf(buf, sizeof buf, "%.6f", sqlite3_column_double(st.get(), i));
          v = canonicalNumber(buf);
          break;
        }
        case SQLITE_BLOB: {
          const auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(st.get(), i));
          // PostgreSQL's hex form of bytea, so the bytes 42 4d read \x424d on both sides.
          v = "\\x";
          for (int k = 0; k < sqlite3_column_bytes(st.get(), i); ++k) {
            // Two hex digits and the closing null.
            char buf[3];
            std::snprintf(buf, sizeof buf, "%02x", b[k]);
            v += buf;
          }
          break;
        }
        default:
          v = canonicalDate(st.text(i));
      }
      row += (i ? "|" : "") + v;
    }
    rows.push_back(row);
  }
  // Sorting keeps duplicates, so a row stored twice on one side and once on the other still shows
  // as a difference.
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<std::string> pgRows(PGconn* c, const std::string& sql) {
  PGresult* r = PQexec(c, sql.c_str());
  std::vector<std::string> rows;
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    // Reports the failure and goes on, since this function returns a value and a fatal assertion
    // would not compile here. The caller gets no rows.
    ADD_FAILURE() << sql << ": " << PQresultErrorMessage(r);
    PQclear(r);
    return rows;
  }
  // PostgreSQL's built-in type number for numeric. Its text keeps the zeros of the declared scale,
  // which is why only these columns go through canonicalNumber.
  constexpr Oid kNumeric = 1700;
  for (int t = 0; t < PQntuples(r); ++t) {
    std::string row;
    for (int i = 0; i < PQnfields(r); ++i) {
      std::string v = PQgetisnull(r, t, i) ? kNull : PQgetvalue(r, t, i);
      if (!PQgetisnull(r, t, i))
        v = PQftype(r, i) == kNumeric ? canonicalNumber(v) : canonicalDate(v);
      row += (i ? "|" : "") + v;
    }
    rows.push_back(row);
  }
  PQclear(r);
  // The same byte order as in sqliteRows. An ORDER BY on the server would follow the database's
  // collation and could differ.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The SQLite file's sample for the same options.
Connection sqliteSample(const GeneratorOptions& options) {
  sqlite3* raw = nullptr;
  sqlite3_open(":memory:", &raw);
  Connection db(raw);
  installServer(raw);
  GeneratorOptions o = options;
  o.password.reset();
  o.rolePassword.reset();
  generate(raw, o);
  return db;
}

// Gives each test a database name of its own and drops that database afterwards. SetUp only works
// out the name; the test creates the database under db_, through the library or the tool, before
// it calls admin().
class PgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* admin = std::getenv("CONTABIL_TEST_PG");
    if (!admin || !*admin)
      GTEST_SKIP() << "no PostgreSQL cluster: CONTABIL_TEST_PG (an administrator's URI) is not "
                      "set; scripts/test.sh starts one";
    // Set only once a cluster is known. TearDown also runs after a skip and takes an empty admin_
    // as the sign that there is nothing to drop.
    admin_ = admin;
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The cast matters because tolower is undefined for a negative char.
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // PostgreSQL cuts names at 63 bytes, which could remove the process id that keeps parallel
    // runs apart. With 30 characters of the test's name, as in "storedfunctionsgivethesameresu",
    // the prefix and the id still fit.
    db_ = "erpdb_" + name.substr(0, 30) + "_" + std::to_string(::getpid());
  }
  void TearDown() override {
    if (admin_.empty()) return;
    // Connects through the administrator's own URI, because a database cannot be dropped from a
    // session inside it.
    PgConn c = pgConnect(admin_);
    // The test may have stopped before creating the database, hence IF EXISTS. FORCE ends sessions
    // still open on it, which would otherwise block the drop. The outcome is not checked.
    pgFailure(c.get(), "DROP DATABASE IF EXISTS \"" + db_ + "\" WITH (FORCE)");
  }
  // The administrator on the test's database.
  PgConn admin() {
    PgConn c = pgConnect(pgUriWith(admin_, db_));
    // An ASSERT would not compile in a function that returns a value, so a failed connection is
    // reported here and still handed back.
    EXPECT_EQ(PQstatus(c.get()), CONNECTION_OK) << PQerrorMessage(c.get());
    return c;
  }
  std::string admin_, db_;
};

TEST_F(PgTest, SampleHasTheSameRowsAsTheFile) {
  GeneratorOptions o;
  o.items = 3000;
  o.seed = 7;
  o.user = "ERPDB_TESTE_AMOSTRA";
  o.password = "senha da amostra";
  o.rolePassword = "papel da amostra";
  const std::string uri = pgCreateSample(admin_, db_, o);
  EXPECT_NE(uri.find("user=ERPDB_TESTE_AMOSTRA"), std::string::npos) << uri;
  // The first word of the login password stands for the whole: the URI names the user but must not
  // carry the password.
  EXPECT_EQ(uri.find("senha"), std::string::npos);
  auto lite = sqliteSample(o);
  PgConn pg = admin();

  std::vector<std::string> tables;
  {
    Stmt st(lite.get(),
            "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
            "AND name NOT IN ('DUAL', 'ZEFRA__USUARIO', 'ZEFRA__PAPEL') ORDER BY name");
    while (st.step()) tables.push_back(st.text(0));
  }
  // With an empty list the loop below would pass without comparing anything.
  ASSERT_GE(tables.size(), 25u);
  for (const auto& table : tables) {
    SCOPED_TRACE(table);
    // The first double underscore separates schema and table: ZEFRA_FIS__EMPRESA becomes
    // ZEFRA_FIS.EMPRESA and, in lower case, zefra_fis.empresa.
    const auto at = table.find("__");
    std::string server = table.substr(0, at) + "." + table.substr(at + 2);
    for (char& ch : server) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const auto expected = sqliteRows(lite.get(), "SELECT * FROM " + table);
    const auto actual = pgRows(pg.get(), "SELECT * FROM " + server);
    EXPECT_EQ(actual.size(), expected.size());
    // Compared as a truth value so that a mismatch prints one row of each side and not both
    // tables.
    EXPECT_TRUE(actual == expected)
        << "first row on the server: " << (actual.empty() ? "" : actual.front())
        << "\nin the file: " << (expected.empty() ? "" : expected.front());
  }
  // The balances the triggers keep agree with the copied ones after writes.
  const char* const writes[] = {
      "UPDATE %sITEM_LANCAMENTO_CONTABIL SET VALOR = VALOR + 1.25 WHERE ID_ITEM_LANCAMENTO < 40",
      "UPDATE %sITEM_LANCAMENTO_CONTABIL SET ID_FILIAL = 2 WHERE ID_ITEM_LANCAMENTO BETWEEN 40 AND "
      "60",
      "DELETE FROM %sITEM_LANCAMENTO_CONTABIL WHERE ID_ITEM_LANCAMENTO BETWEEN 61 AND 70",
      "UPDATE %sLANCAMENTO_CONTABIL SET DATA = '2025-11-30' WHERE ID_LANCAMENTO_CONTABIL < 20",
      "DELETE FROM %sLANCAMENTO_CONTABIL WHERE ID_LANCAMENTO_CONTABIL BETWEEN 20 AND 25"};
  // The same writes go to both sides in the same order; only the prefix put in for %s differs.
  // They change an amount, a branch and a date, and delete items and whole entries, so a balance
  // has to leave its old place as well as reach its new one. The unquoted upper-case names fold to
  // lower case on the server.
  for (const char* w : writes) {
    char buf[256];
    std::snprintf(buf, sizeof buf, w, "ZEFRA_FIS__");
    run(lite.get(), buf);
    std::snprintf(buf, sizeof buf, w, "zefra_fis.");
    EXPECT_EQ(pgFailure(pg.get(), buf), "") << buf;
  }
  // Leaves out balances with no movement, so it does not matter whether a side keeps or removes a
  // row that has fallen to zero.
  const char* const nonZero = " WHERE DEBITO <> 0 OR CREDITO <> 0";
  EXPECT_EQ(pgRows(pg.get(), std::string("SELECT * FROM zefra_fis.saldo_conta") + nonZero),
            sqliteRows(lite.get(), std::string("SELECT * FROM ZEFRA_FIS__SALDO_CONTA") + nonZero));
  // Shows too that deleting entries had the same effect on their items on both sides.
  EXPECT_EQ(pgRows(pg.get(), "SELECT * FROM zefra_fis.item_lancamento_contabil"),
            sqliteRows(lite.get(), "SELECT * FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL"));
}

// Each case: the call on SQLite and on the server, same arguments.
struct Call {
  const char* sqlite;
  const char* pg;
};

// The steps build on one another: both databases start equal, every change is made on both, and
// the two connections stay the same throughout, because the company and the IN-list belong to the
// session.
TEST_F(PgTest, StoredFunctionsGiveTheSameResults) {
  GeneratorOptions o;
  o.items = 4000;
  o.seed = 3;
  o.user = "ERPDB_TESTE_FUNCOES";
  // The returned URI is not needed, as admin() makes its own from admin_ and db_.
  pgCreateSample(admin_, db_, o);
  auto lite = sqliteSample(o);
  PgConn pg = admin();
  // Runs on the connection that all later calls use. What a session holds, such as the pg_temp
  // table filled further down, cannot be seen from another connection.
  ASSERT_EQ(pgFailure(pg.get(), "SELECT zefra.erp_session_setup()"), "");

  // The opening balance for a table of selections: account number from/to,
  // date, branch + 1, cost object from/to, origin, code from/to, include
  // children, classification from/to, company, attribute codes, switches.
  const char* const saldos[] = {
      "1001, 1200, '2025-07-15', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, "
      "NULL, NULL, NULL, NULL, NULL",
      "0, 0, '2025-12-31', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
      "NULL, NULL, NULL, NULL, NULL",
      "1001, 1010, '2025-05-01', 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, "
      "NULL, NULL, NULL, NULL, NULL",
      "1001, 1400, '2025-09-20', 2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, "
      "NULL, NULL, NULL, NULL, NULL",
      "1001, 1813, '2025-08-10', NULL, 1, 3, NULL, NULL, NULL, 1, NULL, NULL, 1, NULL, NULL, "
      "NULL, NULL, NULL, NULL",
      "1001, 1813, '2025-08-10', NULL, 0, 12, NULL, NULL, NULL, 0, NULL, NULL, 1, NULL, NULL, "
      "NULL, NULL, NULL, NULL",
      "NULL, NULL, '2025-10-05', NULL, NULL, NULL, 'DAC', 1, 50, NULL, NULL, NULL, 1, NULL, "
      "NULL, NULL, NULL, NULL, NULL",
      "NULL, NULL, '2025-11-11', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1, 1.9, 1, NULL, "
      "NULL, NULL, NULL, NULL, NULL",
      "1001, 1813, '2025-06-18', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1, 20, 0, "
      "0, 1, 1, 0",
      "1001, 1813, '2025-06-18', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 10, 0, "
      "0, 0, 0, 0, 1",
      "5001, 5400, '2025-03-01 14:00:00', 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
      "20, NULL, NULL, NULL, NULL, NULL, NULL",
      "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, "
      "NULL, NULL, NULL, NULL"};
  // Counts the selections whose balance is neither 0 nor NULL. Without this, two implementations
  // that never find anything would agree on every case.
  int selecting = 0;
  for (const char* args : saldos) {
    SCOPED_TRACE(args);
    const auto expected = sqliteRows(
        lite.get(),
        std::string("SELECT ZEFRA_FIS__PKG_RAZAO_CONTABIL__SALDO_ANTERIOR(") + args + ")");
    EXPECT_EQ(pgRows(pg.get(), std::string("SELECT zefra_fis__pkg_razao_contabil.saldo_anterior(") +
                                   args + ")"),
              expected);
    if (expected != std::vector<std::string>{"0"} && expected != std::vector<std::string>{kNull})
      ++selecting;
  }
  // Eight of the twelve selections; the rest may come out as 0 or NULL, such as the last one,
  // which gives no date.
  EXPECT_GE(selecting, 8);  // the cases select something

  // Both spellings must list the same columns in the same order, since rows are compared as joined
  // text. Beside real rows the calls pass NULL, an empty string, padded text and an unknown
  // account, where two implementations differ most easily.
  const Call calls[] = {
      {"SELECT ID_LANCAMENTO_CONTABIL, ID_ITEM_LANCAMENTO, "
       "ZEFRA_FIS__PKG_LANCAMENTO_CONTABIL__CONTRA_PARTIDA(ID_LANCAMENTO_CONTABIL, "
       "ID_ITEM_LANCAMENTO), ZEFRA_FIS__PKG_LANCAMENTO_CONTABIL__CONTRA_PARTIDA_OBJ_CUSTO("
       "ID_LANCAMENTO_CONTABIL, ID_ITEM_LANCAMENTO), "
       "ZEFRA_FIS__PKG_LANCAMENTO_CONTABIL__DESCRICAO_ANALITICA(ORIGEM_ANALITICA, "
       "CODIGO_ANALITICO), ZEFRA_MAT__DESCRICAO_OBJETO_CUSTO(CODIGO_OBJETO_CUSTO) "
       "FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL WHERE ID_ITEM_LANCAMENTO <= 600",
       "SELECT id_lancamento_contabil, id_item_lancamento, "
       "zefra_fis__pkg_lancamento_contabil.contra_partida(id_lancamento_contabil, "
       "id_item_lancamento), zefra_fis__pkg_lancamento_contabil.contra_partida_obj_custo("
       "id_lancamento_contabil, id_item_lancamento), "
       "zefra_fis__pkg_lancamento_contabil.descricao_analitica(origem_analitica, "
       "codigo_analitico), zefra_mat.descricao_objeto_custo(codigo_objeto_custo) "
       "FROM zefra_fis.item_lancamento_contabil WHERE id_item_lancamento <= 600"},
      {"SELECT CODIGO_CONTA_CONTABIL, ZEFRA_FIS__PKG_CONTA_CONTABIL__POSSUI_FILHOS("
       "CODIGO_CONTA_CONTABIL), ZEFRA_FIS__PKG_CONTA_CONTABIL__NIVEL(CLASSIFICACAO), "
       "ZEFRA_FIS__PKG_CONTA_CONTABIL__CLASSIFICACAO(CLASSIFICACAO) "
       "FROM ZEFRA_FIS__CONTA_CONTABIL",
       "SELECT codigo_conta_contabil, zefra_fis__pkg_conta_contabil.possui_filhos("
       "codigo_conta_contabil), zefra_fis__pkg_conta_contabil.nivel(classificacao), "
       "zefra_fis__pkg_conta_contabil.classificacao(classificacao) FROM zefra_fis.conta_contabil"},
      {"SELECT ZEFRA_FIS__PKG_CONTA_CONTABIL__NIVEL(' 1.02.3 '), "
       "ZEFRA_FIS__PKG_CONTA_CONTABIL__NIVEL(''), ZEFRA_FIS__PKG_CONTA_CONTABIL__CLASSIFICACAO("
       "'1.02.03'), ZEFRA_FIS__PKG_CONTA_CONTABIL__POSSUI_FILHOS(NULL), "
       "ZEFRA_FIS__PKG_CONTA_CONTABIL__POSSUI_FILHOS(-5)",
       "SELECT zefra_fis__pkg_conta_contabil.nivel(' 1.02.3 '), "
       "zefra_fis__pkg_conta_contabil.nivel(''), zefra_fis__pkg_conta_contabil.classificacao("
       "'1.02.03'), zefra_fis__pkg_conta_contabil.possui_filhos(NULL), "
       "zefra_fis__pkg_conta_contabil.possui_filhos(-5)"},
      {"SELECT ZEFRA_FIS__PKG_CONTABILIZACAO__VERIFICA_LIBERACAO(1, '2025-01-01'), "
       "ZEFRA_FIS__PKG_CONTABILIZACAO__VERIFICA_LIBERACAO(1, '2025-03-14 18:00:00'), "
       "ZEFRA_FIS__PKG_CONTABILIZACAO__VERIFICA_LIBERACAO(1, '2025-03-15'), "
       "ZEFRA_FIS__PKG_CONTABILIZACAO__VERIFICA_LIBERACAO(1, NULL), "
       "ZEFRA_FIS__PKG_CONTABILIZACAO__VERIFICA_LIBERACAO(NULL, '2025-01-01')",
       "SELECT zefra_fis__pkg_contabilizacao.verifica_liberacao(1, '2025-01-01'), "
       "zefra_fis__pkg_contabilizacao.verifica_liberacao(1, '2025-03-14 18:00:00'), "
       "zefra_fis__pkg_contabilizacao.verifica_liberacao(1, '2025-03-15'), "
       "zefra_fis__pkg_contabilizacao.verifica_liberacao(1, NULL), "
       "zefra_fis__pkg_contabilizacao.verifica_liberacao(NULL, '2025-01-01')"},
      {"SELECT ZEFRA__PKG_ERRO__MENSAGEM_ERRO('ORA-01017: invalid username/password'), "
       "ZEFRA__PKG_ERRO__MENSAGEM_ERRO('erro sem código'), ZEFRA__PKG_ERRO__MENSAGEM_ERRO(NULL)",
       "SELECT zefra__pkg_erro.mensagem_erro('ORA-01017: invalid username/password'), "
       "zefra__pkg_erro.mensagem_erro('erro sem código'), zefra__pkg_erro.mensagem_erro(NULL)"},
      {"SELECT L.ID_LANCAMENTO_CONTABIL, H.* FROM ZEFRA_FIS__LANCAMENTO_CONTABIL L, "
       "ZEFRA_FIS__PKG_INTEGRACAO_CONTABIL__PPL_HIST_LANCAMENTO_CONTABIL(L.ID_INTEGRACAO_CONTABIL) "
       "H "
       "WHERE L.ID_LANCAMENTO_CONTABIL <= 300",
       "SELECT l.id_lancamento_contabil, h.* FROM zefra_fis.lancamento_contabil l, "
       "zefra_fis__pkg_integracao_contabil.ppl_hist_lancamento_contabil(l.id_integracao_contabil) "
       "h WHERE l.id_lancamento_contabil <= 300"},
      {"SELECT ZEFRA__PKG_ZEFRA__USUARIO_SESSAO(), ZEFRA__PKG_ZEFRA__GET_EMPRESA(), "
       "(SELECT COUNT(*) FROM ZEFRA__EMPRESAS_PERMITIDAS)",
       "SELECT zefra__pkg_zefra.usuario_sessao(), zefra__pkg_zefra.get_empresa(), "
       "(SELECT COUNT(*) FROM zefra.empresas_permitidas)"},
  };
  // Captures by reference, so each round runs on the same two sessions and sees what was changed
  // in them since the last one.
  auto compare = [&](const char* when) {
    for (const auto& c : calls) {
      SCOPED_TRACE(std::string(when) + ": " + c.pg);
      const auto expected = sqliteRows(lite.get(), c.sqlite);
      // Two empty results would agree and prove nothing. The assertion leaves only the lambda, so
      // the test itself goes on.
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(pgRows(pg.get(), c.pg), expected);
    }
  };
  compare("as made");
  // Accounts listed under key 99 are no counterpart; the company is the
  // session's.
  run(lite.get(),
      "INSERT INTO ZEFRA__CLAUSULA_IN (CHAVE, NUMERO) SELECT 99, CONTA FROM "
      "ZEFRA_FIS__CONTA_CONTABIL WHERE TIPO_CONTA = 'A' AND CONTA % 3 = 0;"
      "SELECT ZEFRA__PKG_ZEFRA__SET_EMPRESA(10)");
  // Written through the connection that compare queries, so the second round finds the list and
  // the company in its session.
  ASSERT_EQ(pgFailure(pg.get(),
                      "INSERT INTO pg_temp.clausula_in (chave, numero) SELECT 99, conta FROM "
                      "zefra_fis.conta_contabil WHERE tipo_conta = 'A' AND conta % 3 = 0;"
                      "SELECT zefra__pkg_zefra.set_empresa(10)"),
            "");
  compare("with an IN-list and a company");

  // The posting check: an entry that does not balance, on an account with
  // children, fails with the marker; the problems it found are recorded on
  // request, also after the failed statement's rollback.
  const char* const posting =
      "INSERT INTO %sLANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, "
      "DOCUMENTO) VALUES (900001, 20, '2025-06-30 09:30:00', 'NF 12');"
      "INSERT INTO %sITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL, "
      "CODIGO_CONTA_CONTABIL, TIPO, VALOR) SELECT 900001, 900001, MIN(CODIGO_CONTA_CONTABIL), "
      "'D', 1234567.8 FROM %sCONTA_CONTABIL WHERE CODIGO_EMPRESA = 20 AND TIPO_CONTA <> 'A';"
      "INSERT INTO %sITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL, "
      "CODIGO_CONTA_CONTABIL, TIPO, VALOR) SELECT 900002, 900001, MAX(CODIGO_CONTA_CONTABIL), "
      "'C', 99.05 FROM %sCONTA_CONTABIL WHERE CODIGO_EMPRESA = 20 AND TIPO_CONTA = 'A'";
  char buf[1024];
  // One prefix for each %s: the entry, then an item and its account, twice. Fewer arguments than
  // placeholders would be undefined behaviour.
  std::snprintf(buf, sizeof buf, posting, "ZEFRA_FIS__", "ZEFRA_FIS__", "ZEFRA_FIS__",
                "ZEFRA_FIS__", "ZEFRA_FIS__");
  run(lite.get(), buf);
  std::snprintf(buf, sizeof buf, posting, "zefra_fis.", "zefra_fis.", "zefra_fis.", "zefra_fis.",
                "zefra_fis.");
  // The inserts are committed when the call returns, so the entry outlives the failure of the
  // check that follows. It has 1234567.80 debit against 99.05 credit.
  ASSERT_EQ(pgFailure(pg.get(), buf), "");
  const std::string expected =
      failure(lite.get(),
              "SELECT ZEFRA_FIS__PKG_CONTABILIZACAO__CTB_ONLINE(20, '2025-06-01', '2025-06-30')");
  EXPECT_NE(expected.find("CTB_ONLINE"), std::string::npos);
  EXPECT_EQ(pgFailure(pg.get(),
                      "SELECT zefra_fis__pkg_contabilizacao.ctb_online(20, '2025-06-01', "
                      "'2025-06-30')"),
            expected);
  run(lite.get(), "SELECT ZEFRA_FIS__PKG_INCONSISTENCIA_CONTABIL__GRAVA_INCONSISTENCIA()");
  ASSERT_EQ(
      pgFailure(pg.get(), "SELECT zefra_fis__pkg_inconsistencia_contabil.grava_inconsistencia()"),
      "");
  const auto recorded =
      sqliteRows(lite.get(), "SELECT * FROM ZEFRA_FIS__INCONSISTENCIA_CONTABILIZACAO");
  // Fixes the number first, because two empty tables would also be equal.
  EXPECT_EQ(recorded.size(), 2u);
  EXPECT_EQ(pgRows(pg.get(), "SELECT * FROM zefra_fis.inconsistencia_contabilizacao"), recorded);
  // Reset: nothing more to record; a balanced period passes.
  ASSERT_EQ(pgFailure(pg.get(),
                      "SELECT zefra_fis__pkg_inconsistencia_contabil.zera_inconsistencia();"
                      "SELECT zefra_fis__pkg_inconsistencia_contabil.grava_inconsistencia()"),
            "");
  // These are the two rows recorded before: the reset clears what waits to be recorded, not what
  // the table already holds.
  EXPECT_EQ(pgRows(pg.get(), "SELECT COUNT(*) FROM zefra_fis.inconsistencia_contabilizacao"),
            std::vector<std::string>{"2"});
  // The unbalanced entry belongs to company 20, so company 1 still passes for the whole year.
  EXPECT_EQ(pgRows(pg.get(),
                   "SELECT zefra_fis__pkg_contabilizacao.ctb_online(1, '2025-01-01', "
                   "'2025-12-31')"),
            std::vector<std::string>{"0"});
}

TEST_F(PgTest, LoginAndRoleCheckTheirPasswords) {
  const std::string uri =
      pgCreateEmpty(admin_, db_, "erpdb_teste_login", "senha certa", "papel certo");
  // The user was given in lower case and comes back in capitals, the spelling that current_user
  // shows further down.
  EXPECT_NE(uri.find("user=ERPDB_TESTE_LOGIN"), std::string::npos) << uri;

  PgConn wrong = pgConnect(uri, "senha errada");
  EXPECT_EQ(PQstatus(wrong.get()), CONNECTION_BAD);
  EXPECT_NE(std::string(PQerrorMessage(wrong.get())).find("password authentication failed"),
            std::string::npos)
      << PQerrorMessage(wrong.get());
  // Without a password argument libpq still looks at PGPASSWORD and the password file, so this
  // holds only while neither has one for this user.
  PgConn none = pgConnect(uri);
  EXPECT_EQ(PQstatus(none.get()), CONNECTION_BAD);

  PgConn user = pgConnect(uri, "senha certa");
  ASSERT_EQ(PQstatus(user.get()), CONNECTION_OK) << PQerrorMessage(user.get());
  // A short name for the calls below; user still owns the connection.
  PGconn* c = user.get();
  ASSERT_EQ(pgFailure(c, "SELECT zefra.erp_session_setup()"), "");
  // Without the role the user reads nothing, not even the role's hash.
  EXPECT_NE(pgFailure(c, "SELECT * FROM zefra_fis.empresa"), "");
  EXPECT_NE(pgFailure(c, "SELECT * FROM zefra.role_password"), "");
  EXPECT_EQ(pgFailure(c, "SELECT zefra.ora_set_role('ZEFRA_USER', 'papel errado')"),
            "ORA-01979: missing or invalid password for role 'ZEFRA_USER'");
  // The role's right password does not help an unknown role, and the message names the role and
  // not the password.
  EXPECT_EQ(pgFailure(c, "SELECT zefra.ora_set_role('OUTRO_PAPEL', 'papel certo')"),
            "ORA-01919: role 'OUTRO_PAPEL' does not exist");
  EXPECT_EQ(pgFailure(c,
                      "SELECT dbms_session.set_role('ZEFRA_USER IDENTIFIED BY \"papel "
                      "errado\"')"),
            "ORA-01979: missing or invalid password for role 'ZEFRA_USER'");
  // The password is right here as well, but without IDENTIFIED BY and quotes the text is refused
  // before it counts.
  EXPECT_EQ(pgFailure(c, "SELECT dbms_session.set_role('ZEFRA_USER papel certo')"),
            "ORA-00922: missing or invalid option");
  // After four refused attempts the session is still the login user, so none of them took effect
  // halfway.
  EXPECT_EQ(pgRows(c, "SELECT current_user"), std::vector<std::string>{"ERPDB_TESTE_LOGIN"});

  // The right password: the session takes the role and reads, and keeps
  // its own session values.
  EXPECT_EQ(pgFailure(c,
                      "SELECT dbms_session.set_role('zefra_user IDENTIFIED BY \"papel "
                      "certo\"')"),
            "");
  // The table can be read now and is empty, as pgCreateEmpty makes no rows.
  EXPECT_EQ(pgRows(c, "SELECT current_user, (SELECT COUNT(*) FROM zefra_fis.empresa)"),
            std::vector<std::string>{"zefra_user|0"});
  // Taking the role changed current_user, yet the session's user must remain the one who logged
  // in, since the stored functions report that name.
  EXPECT_EQ(pgRows(c, "SELECT zefra__pkg_zefra.usuario_sessao(), zefra.erpdb_sessao('ROLE')"),
            std::vector<std::string>{"ERPDB_TESTE_LOGIN|ZEFRA_USER"});
  EXPECT_EQ(pgFailure(c, "SELECT zefra__pkg_zefra.set_empresa(20)"), "");
  // Read in a statement of its own: the company outlives the statement that set it.
  EXPECT_EQ(pgRows(c, "SELECT zefra__pkg_zefra.get_empresa()"), std::vector<std::string>{"20"});
  // Even with the role taken, its password hash stays out of reach.
  EXPECT_NE(pgFailure(c, "SELECT * FROM zefra.role_password"), "");
}

TEST_F(PgTest, ToolCreatesKeepsAndSummarises) {
  // The URI names a database that does not exist yet; the tool has to create it.
  const std::string server = pgUriWith(admin_, db_);
  ::setenv("CONTABIL_DB_PASSWORD", "senha da ferramenta", 1);
  ::setenv("CONTABIL_ROLE_PASSWORD", "papel da ferramenta", 1);
  std::ostringstream out, err;
  ASSERT_EQ(runTool({"create", "--items", "500", "--seed", "4", "--user", "erpdb_teste_ferramenta",
                     "--server", server},
                    out, err),
            0)
      << err.str();
  EXPECT_NE(out.str().find("created postgresql://"), std::string::npos) << out.str();
  EXPECT_EQ(err.str(), "");
  // An existing database is kept without --force.
  std::ostringstream out2, err2;
  // This refused call asks for 20 items. If it had replaced the database after all, the comparison
  // with a 500-item file below would fail.
  EXPECT_EQ(runTool({"create", "--items", "20", "--server", server}, out2, err2), 1);
  EXPECT_NE(err2.str().find("already exists"), std::string::npos) << err2.str();

  // The summary reads as the file's, but for the name; as the ERP user too.
  auto lite = generatedDatabase(500, 4);
  // The tool opens files, so the in-memory database, made with the same count and seed as the
  // server's, is written out. VACUUM INTO refuses a file that already has content, hence the
  // process id in the name.
  const std::string file = testing::TempDir() + "/erpdb-pg-summary-" + std::to_string(::getpid());
  run(lite.get(), "VACUUM INTO '" + file + "'");
  std::ostringstream fromFile, fromServer, asUser, e1, e2, e3;
  ASSERT_EQ(runTool({"summary", file}, fromFile, e1), 0) << e1.str();
  ASSERT_EQ(runTool({"summary", server}, fromServer, e2), 0) << e2.str();
  ::setenv("CONTABIL_DB_USER", "erpdb_teste_ferramenta", 1);
  // The URI names the ERP user, and the passwords come from the environment, which is why the
  // variables are cleared only after this call.
  ASSERT_EQ(runTool({"summary", pgUriWith(server, db_, "erpdb_teste_ferramenta")}, asUser, e3), 0)
      << e3.str();
  ::unsetenv("CONTABIL_DB_USER");
  ::unsetenv("CONTABIL_DB_PASSWORD");
  ::unsetenv("CONTABIL_ROLE_PASSWORD");
  std::remove(file.c_str());
  // Drops the first line, which names the database and so differs between file and server. The
  // text must contain a line break, because substr throws when find returns npos.
  auto body = [](const std::string& s) { return s.substr(s.find('\n')); };
  EXPECT_EQ(body(fromServer.str()), body(fromFile.str()));
  // Compared whole, first line included, as both runs read the same database.
  EXPECT_EQ(asUser.str(), fromServer.str());
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(fromServer.str().rfind("ERP database " + db_ + "\n", 0), 0u) << fromServer.str();
}

// erpdb sql on a server runs through the database layer's PostgreSQL
// backend; a layer without one skips this.
template <typename D>
constexpr bool kLayerSpeaksPostgres = requires(D& d) {
  // Only checked for being valid, never run. Since D is a template parameter, a class without this
  // member makes the constant false instead of stopping the build.
  d.postgres();
};

TEST_F(PgTest, SqlRunsTheDialectOnTheServerAsOnTheFile) {
  // Outside a template the branch not taken is still compiled, so the code under else must not
  // call postgres() itself.
  if constexpr (!kLayerSpeaksPostgres<db::Database>) {
    GTEST_SKIP() << "the database layer has no PostgreSQL backend";
  } else {
    GeneratorOptions o;
    o.items = 400;
    o.seed = 5;
    o.user = "ERPDB_TESTE_SQL";
    o.password = "senha sql";
    o.rolePassword = "papel sql";
    const std::string uri = pgCreateSample(admin_, db_, o);
    auto lite = sqliteSample(o);
    const std::string file = testing::TempDir() + "/erpdb-pg-sql-" + std::to_string(::getpid());
    run(lite.get(), "VACUUM INTO '" + file + "'");
    ::setenv("CONTABIL_DB_USER", "erpdb_teste_sql", 1);
    ::setenv("CONTABIL_DB_PASSWORD", "senha sql", 1);
    ::setenv("CONTABIL_ROLE_PASSWORD", "papel sql", 1);
    // Each entry is a statement and one bind value written as name=value. The loop reads both
    // strings, so an entry needs two. The date is given day first: 20/09/2025 is the 2025-09-20
    // used in the selections of the stored function test.
    const std::vector<std::vector<std::string>> statements = {
        {"SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM ZEFRA_FIS.EMPRESA WHERE CODIGO_EMPRESA < :n "
         "ORDER BY 1",
         "n=10"},
        {"SELECT I.ID_ITEM_LANCAMENTO, ZEFRA_FIS.PKG_LANCAMENTO_CONTABIL.CONTRA_PARTIDA("
         "I.ID_LANCAMENTO_CONTABIL, I.ID_ITEM_LANCAMENTO) CP FROM "
         "ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I WHERE I.ID_ITEM_LANCAMENTO <= :ate ORDER BY 1",
         "ate=40"},
        {"SELECT ZEFRA_FIS.PKG_RAZAO_CONTABIL.SALDO_ANTERIOR(1001, 1400, :d, NULL, NULL, NULL, "
         "NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL, NULL, NULL, NULL) S FROM DUAL",
         "d=20/09/2025"}};
    for (const auto& st : statements) {
      SCOPED_TRACE(st[0]);
      std::ostringstream fromFile, fromServer, e1, e2;
      ASSERT_EQ(runTool({"sql", file, st[0], st[1]}, fromFile, e1), 0) << e1.str();
      ASSERT_EQ(runTool({"sql", uri, st[0], st[1]}, fromServer, e2), 0) << e2.str();
      EXPECT_EQ(fromServer.str(), fromFile.str());
    }
    ::setenv("CONTABIL_ROLE_PASSWORD", "papel errado", 1);
    std::ostringstream out, err;
    // The login password is still right, so the connection opens and the refusal comes from taking
    // the role.
    EXPECT_EQ(runTool({"sql", uri, "SELECT COUNT(*) N FROM ZEFRA_FIS.EMPRESA"}, out, err), 1);
    EXPECT_NE(err.str().find("ORA-01979"), std::string::npos) << err.str();
    ::unsetenv("CONTABIL_DB_USER");
    ::unsetenv("CONTABIL_DB_PASSWORD");
    ::unsetenv("CONTABIL_ROLE_PASSWORD");
    std::remove(file.c_str());
  }
}

// A test's SQLite fixture copied to the server: the same rows, changed there
// in the stand-in's spelling, and a host connection the layer adopts.
TEST_F(PgTest, FixtureCopiedToTheServer) {
  Connection lite = handFixture();
  // The copy is made from the rows lite holds now; the two are changed separately from here on.
  testing_backend::ServerCopy copy(lite.get(), "ERPDB_TESTE_COPIA", "senha copia", "papel copia");
  // Writes the first column with a line break after each row, the form in which copy.rows answers.
  auto rows = [&](const std::string& sql) {
    std::string out;
    Stmt st(lite.get(), std::string_view(sql));
    while (st.step()) out += st.text(0) + "\n";
    return out;
  };
  // Number of items and their total in cents as one text. The fixture has 12 items with 1269.00 on
  // each side, so both give 12/253800.
  const std::string count =
      "SELECT COUNT(*) || '/' || CAST(SUM(VALOR) * 100 AS INTEGER) FROM "
      "ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL";
  EXPECT_EQ(copy.rows(count), rows(count));
  copy.exec("DELETE FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL WHERE TIPO = 'C'");
  EXPECT_EQ(copy.rows("SELECT COUNT(*) FROM zefra_fis__item_lancamento_contabil WHERE tipo = 'C'"),
            "0\n");
  // The test owns this connection and must close it. The company given here is expected back from
  // GET_EMPRESA below.
  PGconn* host = copy.hostConnection({{"EMPRESA", "1"}});
  {
    db::Database d;
    d.adopt(host);
    db::Query q(d);
    q.setSql("SELECT USER || '/' || ZEFRA.PKG_ZEFRA.GET_EMPRESA() V FROM DUAL");
    q.open();
    EXPECT_EQ(q.field(0).asString(), "ERPDB_TESTE_COPIA/1");
    // Lets go of the adopted connection before d is destroyed, because the test closes it itself
    // after the block and it must not be closed twice.
    d.releasePostgres();
  }
  PQfinish(host);
}

// Copies made at once (test programs run in parallel) all succeed, though
// they make and grant the same roles of the server.
TEST_F(PgTest, CopiesMadeAtOnce) {
  // One slot for each thread, made before any of them starts. No two threads write the same string
  // and the vector never grows, so no lock is needed.
  std::vector<std::string> errors(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < errors.size(); ++i)
    threads.emplace_back([&errors, i] {
      // An exception leaving a thread's function would end the whole program, so it is kept as
      // text for the main thread to report.
      try {
        Connection lite = handFixture();
        // All four use the same user, which makes them compete for the same roles on the server.
        testing_backend::ServerCopy copy(lite.get(), "ERPDB_TESTE_PARALELO", "senha paralela",
                                         "papel paralelo");
        if (copy.rows("SELECT COUNT(*) FROM ZEFRA_FIS__EMPRESA") != "3\n")
          errors[i] = "rows not copied";
      } catch (const std::exception& e) {
        errors[i] = e.what();
      }
    });
  // The slots may be read only after every thread has finished.
  for (auto& t : threads) t.join();
  for (const auto& e : errors) EXPECT_EQ(e, "");
}

}  // namespace
}  // namespace erpdb::test
