/*
 * Calls the stored functions and tables that the server puts on an SQLite connection, under flat
 * names in which the dots of schema and package turn into double underscores. Apart from the
 * conversion and statement cache tests, each test works on its own handFixture database, changes
 * rows with run and reads the answer back with text, number or failure. An expected nullopt stands
 * for SQL null, and failure gives an empty string when the statement succeeds. State such as the
 * company, the user or found inconsistencies stays on the connection between calls, so the order
 * of the calls within a test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "erpdb/server.h"
#include "erpdb/sqlite_util.h"
#include "fixture.h"

namespace erpdb::test {
namespace {

// The function name and both numbers are pasted into the SQL text, so fn can name a sibling
// function that takes the same entry and item.
std::optional<std::string> counterpart(sqlite3* db, int entry, int item,
                                       const char* fn = "CONTRA_PARTIDA") {
  return text(db, "SELECT ZEFRA_FIS__PKG_LANCAMENTO_CONTABIL__" + std::string(fn) + "(" +
                      std::to_string(entry) + ", " + std::to_string(item) + ")");
}

std::optional<std::string> counterpartText(sqlite3* db) {
  return text(db, "SELECT ZEFRA_FIS__PKG_LANCAMENTO_CONTABIL__CONTRA_PARTIDA(1, 1)");
}

// Entry 5 carries most of the cases: its item 10 faces two accounts, 21 and 31, and so gives
// DIVERSOS, while item 11 faces a single one.
TEST(ContraPartida, OneAccountSeveralAndKey99) {
  auto db = handFixture();
  sqlite3* h = db.get();
  EXPECT_EQ(counterpart(h, 1, 1), "11");  // expense against cash
  EXPECT_EQ(counterpart(h, 3, 7), "31");  // two items of one account are one counterpart
  EXPECT_EQ(counterpart(h, 5, 11), "12");
  EXPECT_EQ(counterpart(h, 5, 10), "DIVERSOS");    // suppliers and expenses
  EXPECT_EQ(counterpart(h, 5, 99), std::nullopt);  // no such item
  EXPECT_EQ(counterpart(h, 4, 1), std::nullopt);   // item of another entry

  // Rows under key 99 list accounts to disregard. With 31 listed, item 10 of entry 5 keeps 21 as
  // its one counterpart, so a number replaces DIVERSOS.
  run(h, "INSERT INTO ZEFRA__CLAUSULA_IN (CHAVE, NUMERO) VALUES (99, '31')");
  EXPECT_EQ(counterpart(h, 5, 10), "21");
  EXPECT_EQ(counterpart(h, 1, 2), std::nullopt);  // its only counterpart is disregarded
  // If the key were ignored, 21 and 31 would both be disregarded here and the answer would be
  // null.
  run(h, "INSERT INTO ZEFRA__CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, '21')");
  EXPECT_EQ(counterpart(h, 5, 10), "21");  // other keys do not count

  // Accounts are remembered between calls, but not past a change.
  EXPECT_EQ(counterpart(h, 1, 1), "11");
  // The call just above has already looked up account 11, so a stale remembered value would show
  // up as 11 below.
  run(h, "UPDATE ZEFRA_FIS__CONTA_CONTABIL SET CONTA = 19 WHERE CONTA = 11");
  EXPECT_EQ(counterpart(h, 1, 1), "19");
  run(h, "DELETE FROM ZEFRA_FIS__CONTA_CONTABIL WHERE CONTA = 19");
  EXPECT_EQ(counterpart(h, 1, 1), std::nullopt);  // an item without its account does not count
}

// The sibling function answers with cost object codes instead of accounts. Item 11 of entry 5 has
// the account counterpart 12, yet no cost object on that side, and so gives null.
TEST(ContraPartida, CostObjectOfTheOppositeSide) {
  auto db = handFixture();
  EXPECT_EQ(counterpart(db.get(), 3, 7, "CONTRA_PARTIDA_OBJ_CUSTO"), "111");  // null left out
  EXPECT_EQ(counterpart(db.get(), 5, 11, "CONTRA_PARTIDA_OBJ_CUSTO"), std::nullopt);
  EXPECT_EQ(counterpart(db.get(), 1, 2, "CONTRA_PARTIDA_OBJ_CUSTO"), "1");
}

TEST(Liberacao, PendingReleasesOfTheCompanyFromTheDate) {
  auto db = handFixture();
  sqlite3* h = db.get();
  // Two rows are pending for company 1 and are inserted with the later date first; the third is
  // already reprocessed and the fourth belongs to another company.
  run(h, R"sql(
INSERT INTO ZEFRA_FIS__LIBERACAO_FECHAMENTO (CODIGO_EMPRESA, DATA, REPROCESSADO) VALUES
  (1, '2025-04-02', 0), (1, '2025-03-14', 0), (1, '2025-03-20', 1), (2, '2025-03-16', 0);
)sql");
  // The arguments are pasted in as SQL source, so dates bring their own quotes and NULL can be
  // passed as a keyword.
  auto check = [&](const char* company, const char* date) {
    return text(h, std::string("SELECT ZEFRA_FIS__PKG_CONTABILIZACAO__VERIFICA_LIBERACAO(") +
                       company + ", " + date + ")");
  };
  // The dates must be sorted before they are formatted: as text, 02/04/2025 would come before
  // 14/03/2025.
  EXPECT_EQ(check("1", "'2025-03-01'"), "14/03/2025, 02/04/2025");
  EXPECT_EQ(check("1", "'2025-03-15'"), "02/04/2025");
  // With no release on or after the date the answer is null and not an empty string.
  EXPECT_EQ(check("1", "'2025-04-03'"), std::nullopt);
  EXPECT_EQ(check("3", "'2025-01-01'"), std::nullopt);
  EXPECT_EQ(check("NULL", "'2025-01-01'"), std::nullopt);
}

TEST(MensagemErro, KnownCodesGiveTheUserMessage) {
  auto db = handFixture();
  sqlite3* h = db.get();
  // ORA-2 is also the start of ORA-20001, so the second message below matches two stored codes and
  // a choice has to be made.
  run(h, R"sql(
INSERT INTO ZEFRA__MENSAGEM_ERRO VALUES ('ORA-00001', 'Registro já cadastrado.'),
  ('ORA-2', 'curto demais'), ('ORA-20001', 'Erro de regra');
)sql");
  auto message = [&](const char* raw) {
    return text(h, std::string("SELECT ZEFRA__PKG_ERRO__MENSAGEM_ERRO(") + raw + ")");
  };
  EXPECT_EQ(message("'ORA-00001: unique constraint (ZEFRA.PK) violated'"),
            "Registro já cadastrado.");
  EXPECT_EQ(message("'ORA-20001: limite excedido'"), "Erro de regra");  // longest code wins
  // A text with no known code comes back unchanged, so the user still sees something.
  EXPECT_EQ(message("'Falha desconhecida'"), "Falha desconhecida");
  EXPECT_EQ(message("NULL"), std::nullopt);
}

TEST(ContaContabil, ChildrenLevelAndParentPrefix) {
  auto db = handFixture();
  sqlite3* h = db.get();
  struct Case {
    const char* call;
    std::optional<double> expected;
  };
  const std::vector<Case> cases = {
      {"POSSUI_FILHOS(90)", 1},  // '1' has 1.01.01.01 under it
      {"POSSUI_FILHOS(91)", 1},
      {"POSSUI_FILHOS(100)", 0},
      {"POSSUI_FILHOS(12345)", 0},
      {"NIVEL('1.01.01.01.01')", 5},
      {"NIVEL('3')", 1},
      {"NIVEL(NULL)", std::nullopt},
      {"CLASSIFICACAO('1.01.01.01.01')", 10},
      {"CLASSIFICACAO('3')", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(number(h, std::string("SELECT ZEFRA_FIS__PKG_CONTA_CONTABIL__") + c.call), c.expected)
        << c.call;
  // A sibling whose classification merely starts with the same digits is no child.
  run(h,
      "INSERT INTO ZEFRA_FIS__CONTA_CONTABIL VALUES (104, 1, 13, '1.01.01.011', 'X', 5, 'A', "
      "'01')");
  // A bare text prefix test would give 1 here, so the parent's classification has to be followed
  // by a dot to count.
  EXPECT_EQ(number(h, "SELECT ZEFRA_FIS__PKG_CONTA_CONTABIL__POSSUI_FILHOS(100)"), 0);
}

TEST(Descricoes, CostObjectAndAnalyticNames) {
  auto db = handFixture();
  sqlite3* h = db.get();
  // The same code 7 gets a different name in each of the three tables, so the answer shows which
  // table the origin led to.
  run(h, R"sql(
INSERT INTO ZEFRA_FIN__CONTA_CORRENTE (NUMERO_CONTA, NOME) VALUES (7, 'Banco Sete');
INSERT INTO ZEFRA_FIN__CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL) VALUES (7, 'Cliente Sete');
INSERT INTO ZEFRA_MAT__FORNECEDOR (CODIGO_FORNECEDOR, RAZAO_SOCIAL) VALUES (7, 'Fornecedor Sete');
)sql");
  auto name = [&](const char* origin) {
    return text(h, std::string("SELECT ZEFRA_FIS__PKG_LANCAMENTO_CONTABIL__DESCRICAO_ANALITICA(") +
                       origin + ", 7)");
  };
  EXPECT_EQ(name("'DAB'"), "Banco Sete");
  EXPECT_EQ(name("'DAC'"), "Cliente Sete");
  EXPECT_EQ(name("'AC'"), "Cliente Sete");
  EXPECT_EQ(name("'DAF'"), "Fornecedor Sete");
  EXPECT_EQ(name("'AF'"), "Fornecedor Sete");
  EXPECT_EQ(name("'.'"), std::nullopt);
  EXPECT_EQ(text(h, "SELECT ZEFRA_MAT__DESCRICAO_OBJETO_CUSTO(11)"), "Financeiro");
  EXPECT_EQ(text(h, "SELECT ZEFRA_MAT__DESCRICAO_OBJETO_CUSTO(404)"), std::nullopt);
}

TEST(Session, StateLivesInTheConnection) {
  auto db = handFixture();
  sqlite3* h = db.get();
  // A company that was not set is null, not 0.
  EXPECT_EQ(number(h, "SELECT ZEFRA__PKG_ZEFRA__GET_EMPRESA()"), std::nullopt);
  run(h, "SELECT ZEFRA__PKG_ZEFRA__SET_EMPRESA(15.0)");
  EXPECT_EQ(number(h, "SELECT ZEFRA__PKG_ZEFRA__GET_EMPRESA()"), 15);
  // The number 15.0 is kept as the text '15', without a decimal part. The temp schema is private
  // to a connection, which is what separates the sessions.
  EXPECT_EQ(text(h, "SELECT VALUE FROM temp.ORA_SESSION WHERE NAME = 'EMPRESA'"), "15");
  run(h, "SELECT ZEFRA__SET_NLS_PARAMETERS()");
  // In Oracle's setting the first character is the decimal sign and the second the group
  // separator.
  EXPECT_EQ(sessionValue(h, "NLS_NUMERIC_CHARACTERS"), ",.");
  run(h, "SELECT ZEFRA_FIS__PKG_RAZAO_CONTABIL__SET_SALDO_ATUAL(0, 0)");
  EXPECT_EQ(sessionValue(h, "SALDO_ATUAL"), "0");
  auto other = handFixture();  // another connection has its own session
  EXPECT_EQ(number(other.get(), "SELECT ZEFRA__PKG_ZEFRA__GET_EMPRESA()"), std::nullopt);
}

TEST(Credentials, LoginAndRoleCheckSaltedHashes) {
  auto db = handFixture();
  sqlite3* h = db.get();
  // The user is stored as demo, logs in below as Demo and appears in the session as DEMO, so the
  // case of the name does not matter.
  setUserPassword(h, "demo", "pw-Ú1");
  setRolePassword(h, "zefra_user", "role-pw");
  EXPECT_EQ(failure(h, "SELECT ORA_LOGIN('demo', 'wrong')"),
            "ORA-01017: invalid username/password; logon denied");
  // An unknown user gets the same message as a wrong password, so the answer does not tell whether
  // the name exists.
  EXPECT_EQ(failure(h, "SELECT ORA_LOGIN('nobody', 'pw-Ú1')"),
            "ORA-01017: invalid username/password; logon denied");
  // Neither failed attempt may leave a user in the session.
  EXPECT_EQ(sessionValue(h, "USER"), std::nullopt);
  EXPECT_EQ(number(h, "SELECT ORA_LOGIN('Demo', 'pw-Ú1')"), 1);
  EXPECT_EQ(sessionValue(h, "USER"), "DEMO");

  EXPECT_EQ(failure(h, "SELECT ORA_SET_ROLE('ZEFRA_USER', 'x')"),
            "ORA-01979: missing or invalid password for role 'ZEFRA_USER'");
  EXPECT_EQ(failure(h, "SELECT ORA_SET_ROLE('ZEFRA_USER', 'role-pw')"), "");
  EXPECT_EQ(sessionValue(h, "ROLE"), "ZEFRA_USER");

  // Nothing stored in the clear, and two equal passwords hash differently.
  setUserPassword(h, "other", "pw-Ú1");
  EXPECT_EQ(number(h, "SELECT COUNT(*) FROM ZEFRA__USUARIO WHERE INSTR(HASH || SALT, 'pw') > 0"),
            0);
  EXPECT_EQ(number(h, "SELECT COUNT(DISTINCT HASH) FROM ZEFRA__USUARIO"), 2);
}

TEST(Session, PermittedCompaniesFollowTheUser) {
  auto db = handFixture();
  sqlite3* h = db.get();
  run(h, R"sql(
INSERT INTO ZEFRA__INSTALACAO VALUES ('CONTABIL');
INSERT INTO ZEFRA__EMPRESAS_PERMITIDAS_USUARIO VALUES ('CONTABIL', 1), ('CONTABIL', 2), ('ANA', 3);
)sql");
  // No user is in the session yet, so the companies listed for the name in ZEFRA__INSTALACAO
  // apply.
  EXPECT_EQ(number(h, "SELECT COUNT(*) FROM ZEFRA__EMPRESAS_PERMITIDAS"), 2);
  // The user's own list replaces the installation's and is not added to it: 3 alone, not 1, 2 and
  // 3.
  setSessionValue(h, "USER", "ANA");
  EXPECT_EQ(text(h, "SELECT GROUP_CONCAT(CODIGO_EMPRESA) FROM ZEFRA__EMPRESAS_PERMITIDAS"), "3");
}

TEST(ClausulaIn, TextValuesArriveInTheColumnsType) {
  auto db = handFixture();
  sqlite3* h = db.get();
  // The numbers come with a decimal comma, surrounding blanks and grouping points, the dates in
  // two notations. CARACTER must keep its text even when it looks like a date.
  run(h, R"sql(
INSERT INTO ZEFRA__CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, '1,5'), (1, '3'), (1, ' 1.234,25 ');
INSERT INTO ZEFRA__CLAUSULA_IN (CHAVE, DATA) VALUES (2, '05/03/2025'), (2, '2025-03-06');
INSERT INTO ZEFRA__CLAUSULA_IN (CHAVE, CARACTER) VALUES (3, '05/03/2025');
)sql");
  EXPECT_EQ(text(h,
                 "SELECT GROUP_CONCAT(typeof(NUMERO) || ':' || NUMERO, ' ') FROM "
                 "ZEFRA__CLAUSULA_IN WHERE CHAVE = 1"),
            "real:1.5 real:3.0 real:1234.25");
  EXPECT_EQ(text(h, "SELECT GROUP_CONCAT(DATA, ' ') FROM ZEFRA__CLAUSULA_IN WHERE CHAVE = 2"),
            "2025-03-05 2025-03-06");
  EXPECT_EQ(text(h, "SELECT CARACTER FROM ZEFRA__CLAUSULA_IN WHERE CHAVE = 3"), "05/03/2025");
  // SQLite does not treat a text as equal to a number, so this IN finds its rows because the
  // values were stored as real.
  EXPECT_EQ(
      number(h, "SELECT COUNT(*) FROM ZEFRA__CLAUSULA_IN WHERE CHAVE = 1 AND NUMERO IN (1.5, 3)"),
      2);
  EXPECT_EQ(failure(h, "INSERT INTO ZEFRA__CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 'abc')"),
            "ORA-01722: invalid number");
  // 31 February is refused and does not roll over into March.
  EXPECT_EQ(failure(h, "INSERT INTO ZEFRA__CLAUSULA_IN (CHAVE, DATA) VALUES (1, '31/02/2025')"),
            "ORA-01861: literal does not match format string");
}

TEST(HistoricoIntegracao, TableFunctionOuterJoinedToEntries) {
  auto db = handFixture();
  sqlite3* h = db.get();
  installServer(h);  // a second installation (host and module) replaces the first
  // Both entries share integration 70, so the function returns two rows for either of them.
  run(h, R"sql(
UPDATE ZEFRA_FIS__LANCAMENTO_CONTABIL SET ID_INTEGRACAO_CONTABIL = 70 WHERE ID_LANCAMENTO_CONTABIL IN (1, 2);
INSERT INTO ZEFRA_FIS__HIST_INTEGRACAO_CONTABIL VALUES
  (70, 1, '2025-01-09 08:30:00', 'ANA', 51), (70, 2, '2025-02-01 09:00:00', 'JOAO', NULL);
)sql");
  // The function's argument comes from the row of L. Matching the entry as well keeps entries 1
  // and 2 from pairing with each other's history, and the left join keeps entries 3 to 5, which
  // have none.
  EXPECT_EQ(text(h, R"sql(
SELECT GROUP_CONCAT(X, ' ') FROM (
  SELECT L.ID_LANCAMENTO_CONTABIL || ':' || IFNULL(PPL.USUARIO, '-') X
    FROM ZEFRA_FIS__LANCAMENTO_CONTABIL L
    LEFT JOIN ZEFRA_FIS__PKG_INTEGRACAO_CONTABIL__PPL_HIST_LANCAMENTO_CONTABIL(L.ID_INTEGRACAO_CONTABIL) PPL
      ON PPL.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL
   ORDER BY L.ID_LANCAMENTO_CONTABIL))sql"),
            "1:ANA 2:JOAO 3:- 4:- 5:-");
  EXPECT_EQ(number(h,
                   "SELECT COUNT(*) FROM "
                   "ZEFRA_FIS__PKG_INTEGRACAO_CONTABIL__PPL_HIST_LANCAMENTO_CONTABIL(70)"),
            2);
}

TEST(Inconsistencias, FailedPostingIsRecordedAndReset) {
  auto db = handFixture();
  sqlite3* h = db.get();
  EXPECT_EQ(
      failure(h, "SELECT ZEFRA_FIS__PKG_CONTABILIZACAO__CTB_ONLINE(1, '2025-01-01', '2025-12-31')"),
      "");
  // Entry 6 debits 10.00 but credits 9.99, and its credit goes to account 91, which has accounts
  // under it. The rows expected below are one LANCAMENTO and one CONTA for that entry.
  run(h, R"sql(
INSERT INTO ZEFRA_FIS__LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, DOCUMENTO)
VALUES (6, 1, '2025-03-11', 'NF 9');
INSERT INTO ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, TIPO, VALOR)
VALUES (6, 103, 'D', 10.00), (6, 91, 'C', 9.99);
)sql");
  std::string error =
      failure(h, "SELECT ZEFRA_FIS__PKG_CONTABILIZACAO__CTB_ONLINE(1, '2025-01-01', '2025-12-31')");
  EXPECT_NE(error.find("CTB_ONLINE"), std::string::npos) << error;
  // What the failed posting found is kept on the connection until this call writes it to the
  // table.
  run(h, "SELECT ZEFRA_FIS__PKG_INCONSISTENCIA_CONTABIL__GRAVA_INCONSISTENCIA()");
  EXPECT_EQ(text(h,
                 "SELECT GROUP_CONCAT(CHAVE || ' ' || ESPECIE || ' ' || DOCUMENTO, '|') "
                 "FROM ZEFRA_FIS__INCONSISTENCIA_CONTABILIZACAO"),
            "6 LANCAMENTO NF 9|6 CONTA NF 9");
  EXPECT_NE(text(h, "SELECT DESCRICAO_ERRO FROM ZEFRA_FIS__INCONSISTENCIA_CONTABILIZACAO LIMIT 1")
                ->find("10,00"),
            std::string::npos);
  run(h, "SELECT ZEFRA_FIS__PKG_INCONSISTENCIA_CONTABIL__ZERA_INCONSISTENCIA()");
  // The table is emptied by hand, so rows appearing after the next call could only come from
  // findings that ZERA_INCONSISTENCIA had left behind.
  run(h, "DELETE FROM ZEFRA_FIS__INCONSISTENCIA_CONTABILIZACAO");
  run(h, "SELECT ZEFRA_FIS__PKG_INCONSISTENCIA_CONTABIL__GRAVA_INCONSISTENCIA()");
  EXPECT_EQ(number(h, "SELECT COUNT(*) FROM ZEFRA_FIS__INCONSISTENCIA_CONTABILIZACAO"), 0);
}

TEST(Conversions, DatesNumbersAndClassificationNumbers) {
  EXPECT_EQ(isoDate("05/03/2025"), "2025-03-05");
  EXPECT_EQ(isoDate("2024-02-29 13:05:00"), "2024-02-29 13:05:00");
  // A time of midnight is dropped, while any other time is kept as in the line above.
  EXPECT_EQ(isoDate("2025-03-05 00:00:00"), "2025-03-05");
  EXPECT_EQ(isoDate("29/02/2025"), std::nullopt);
  // Day and month need two digits each.
  EXPECT_EQ(isoDate("5/3/2025"), std::nullopt);
  EXPECT_EQ(readNumber("1.234,5"), 1234.5);
  EXPECT_EQ(readNumber("-0,01"), -0.01);
  EXPECT_EQ(readNumber("12x"), std::nullopt);
  // The first dot becomes the decimal point and later dots are dropped, so 1.01.02 reads as
  // 1.0102. Text that is no number gives 0, not nullopt.
  EXPECT_EQ(classificationNumber("1.01.02"), 1.0102);
  EXPECT_EQ(classificationNumber("3"), 3);
  EXPECT_EQ(classificationNumber("A.1"), 0);
  EXPECT_EQ(classificationNumber(""), 0);
}

// The functions keep prepared statements between calls; they must never
// keep a connection from closing, also after a second installation.
TEST(StatementCache, ConnectionClosesWithPlainClose) {
  // A bare handle is used because the test checks the result of sqlite3_close, which refuses with
  // SQLITE_BUSY while a prepared statement is still open.
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &h), SQLITE_OK);
  installServer(h);
  exec(h, "CREATE TABLE T (X)");
  const char* calls =
      "SELECT ZEFRA_MAT__DESCRICAO_OBJETO_CUSTO(1), "
      "ZEFRA_FIS__PKG_LANCAMENTO_CONTABIL__CONTRA_PARTIDA(1, 1)";
  // A call that fails for want of its table must not leave a statement behind either; the close of
  // h at the end shows it.
  EXPECT_EQ(failure(h, calls), "no such table: ZEFRA_GER__OBJETO_CUSTO");
  auto fixture = handFixture();
  // release hands the connection over to the test, which has to close it itself.
  sqlite3* f = fixture.release();
  EXPECT_EQ(counterpartText(f), "11");
  // The call before this has filled the cache, so the second installation replaces functions that
  // already hold prepared statements.
  installServer(f);
  EXPECT_EQ(counterpartText(f), "11");
  EXPECT_EQ(sqlite3_close(f), SQLITE_OK);
  EXPECT_EQ(sqlite3_close(h), SQLITE_OK);
}

}  // namespace
}  // namespace erpdb::test
