#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "erpdb/generator.h"
#include "erpdb/schema.h"
#include "erpdb/sqlite_util.h"
#include "fixture.h"

namespace erpdb::test {
namespace {

// The lines of rows() split at '|'.
std::vector<std::vector<std::string>> fields(const std::string& rows) {
  // Every row must end in a newline, because its position bounds the inner loop. Empty fields are
  // kept, so "a||b\n" gives "a", "" and "b", and column numbers stay fixed. Empty input gives no
  // lines at all.
  std::vector<std::vector<std::string>> out;
  std::size_t at = 0;
  while (at < rows.size()) {
    const std::size_t end = rows.find('\n', at);
    std::vector<std::string> line(1);
    for (std::size_t k = at; k < end; ++k)
      if (rows[k] == '|')
        line.emplace_back();
      else
        line.back() += rows[k];
    out.push_back(std::move(line));
    at = end + 1;
  }
  return out;
}

// The 19 arguments, as SQL literals, in the function's order.
struct Args {
  // Each value is pasted into the SQL as it stands, so text and dates carry their own quotes and
  // NULL is a bare word. The defaults restrict only the date and the company; a test then sets
  // just the arguments it is about.
  std::string conta = "NULL", conta2 = "NULL", data = "'2025-03-15'", filial = "NULL";
  std::string objeto = "NULL", objeto2 = "NULL", origem = "NULL", codigo = "NULL", codigo2 = "NULL";
  std::string filhos = "0", cls = "NULL", cls2 = "NULL", empresa = "1";
  std::string ca1 = "0", ca2 = "0", ca3 = "0", at1 = "0", at2 = "0", at3 = "0";

  // In the ERP's dialect, for the database layer.
  std::string sql() const {
    // The arguments are positional: the three ca values come before the three at values, so a swap
    // would still run but test something else.
    return "SELECT ZEFRA_FIS.PKG_RAZAO_CONTABIL.SALDO_ANTERIOR(" + conta + "," + conta2 + "," +
           data + "," + filial + "," + objeto + "," + objeto2 + "," + origem + "," + codigo + "," +
           codigo2 + "," + filhos + "," + cls + "," + cls2 + "," + empresa + "," + ca1 + "," + ca2 +
           "," + ca3 + "," + at1 + "," + at2 + "," + at3 + ") SALDO FROM DUAL";
  }
};

Args expenses() {
  // Account arguments form a range, so one account is given as both its ends.
  Args a;
  a.conta = a.conta2 = "31";
  return a;
}

struct Case {
  const char* name;
  Args args;
  // An empty optional stands for an SQL NULL result, which differs from a balance of 0.0.
  std::optional<double> expected;
};

TEST(SaldoAnterior, HandWorkedOpeningBalances) {
  OnBackend db(handFixture());
  // Every case starts again from account 31 at 15/03 and changes only what its lambda names, so a
  // difference from 170 is due to that change.
  auto with = [](auto change) {
    Args a = expenses();
    change(a);
    return a;
  };
  // The figures check one another. Branch arguments 1, 2 and 3 give 100 + 20 + 50 = 170, the
  // figure for all branches. Cost object 1 gives 100 and the range from 0 gives 120, so items
  // without a cost object hold 20. With descendants the result is 180, above the total, because
  // the items outside that tree come to -10.
  const std::vector<Case> cases = {
      {"all branches: entries 1, 2, 3 and 5 before 15/03", expenses(), 170.0},
      {"head office is branch argument 1", with([](Args& a) { a.filial = "1"; }), 100.0},
      {"branch id 1 is argument 2", with([](Args& a) { a.filial = "2"; }), 20.0},
      {"branch id 2 is argument 3", with([](Args& a) { a.filial = "3"; }), 50.0},
      {"a branch without items", with([](Args& a) { a.filial = "9"; }), 0.0},
      {"the day itself is not before it", with([](Args& a) { a.data = "'2025-01-10'"; }), 0.0},
      {"first of a month: whole months only", with([](Args& a) { a.data = "'2025-03-01'"; }),
       150.0},
      {"dd/mm/yyyy date text", with([](Args& a) { a.data = "'21/03/2025'"; }), 1169.0},
      {"cost object 1 alone", with([](Args& a) { a.objeto = a.objeto2 = "1"; }), 100.0},
      {"cost object 1 with descendants 11 and 111",
       with([](Args& a) { a.objeto = a.objeto2 = "1", a.filhos = "1"; }), 180.0},
      {"range from 0 takes items without cost object",
       with([](Args& a) { a.objeto = "0", a.objeto2 = "1"; }), 120.0},
      {"attribute one on, code 0: objects that have it",
       with([](Args& a) { a.at1 = "1", a.ca1 = "0"; }), 120.0},
      {"attribute one on, code 10", with([](Args& a) { a.at1 = "1", a.ca1 = "10"; }), 70.0},
      {"attribute switch null does not restrict", with([](Args& a) { a.at1 = "NULL"; }), 170.0},
      {"classification range as numbers",
       with([](Args& a) { a.conta = a.conta2 = "NULL", a.cls = "3", a.cls2 = "3.9"; }), 170.0},
      {"account 0 to 0 with a classification range",
       with([](Args& a) { a.conta = a.conta2 = "0", a.cls = "3.0101", a.cls2 = "3.0107"; }), 170.0},
      {"another company", with([](Args& a) { a.empresa = "2"; }), 0.0},
      {"null date gives null", with([](Args& a) { a.data = "NULL"; }), std::nullopt},
  };
  // The queries only read, so one fixture serves all cases. EXPECT lets the rest run after a
  // mismatch, and the name tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(db.number(c.args.sql()), c.expected) << c.name;
}

TEST(SaldoAnterior, AnalyticOriginAndCodeAndWholeLedger) {
  OnBackend db(handFixture());
  Args bank;
  bank.conta = bank.conta2 = "12";
  // Origin and code narrow the result together. The pair DAB and 7 matches two items; changing
  // either one then leaves nothing, which must read as 0 and not as NULL.
  bank.origem = "'DAB'";
  bank.codigo = bank.codigo2 = "7";
  EXPECT_EQ(db.number(bank.sql()), 20.0);  // -50 + 70
  bank.origem = "'DAC'";
  EXPECT_EQ(db.number(bank.sql()), 0.0);
  bank.origem = "NULL";
  bank.codigo = bank.codigo2 = "8";
  EXPECT_EQ(db.number(bank.sql()), 0.0);
  Args all;  // no restriction at all: a balanced ledger sums to zero
  all.data = "'2025-12-31'";
  EXPECT_EQ(db.number(all.sql()), 0.0);
}

// The monthly balances kept by the triggers must equal those summed from
// the items (and, on SQLite, those its rebuild gives) after any change: new
// items, changed values and accounts, an entry moved to another month,
// deleted items and entries.
TEST(SaldoAnterior, TriggersKeepMonthlyBalancesConsistent) {
  OnBackend db(handFixture());
  // Company, account, branch, month, cost object, origin, code: debit and
  // credit in cents, of what the monthly balances hold and of the items.
  using Months = std::map<std::string, std::pair<long long, long long>>;
  // Cuts the date to year and month, since items carry the day of their entry while a balance
  // covers a month: "2025-03-15" becomes "2025-03". Both sides use this key so that their maps can
  // be compared.
  auto key = [](const std::vector<std::string>& v) {
    return v[0] + "|" + v[1] + "|" + v[2] + "|" + v[3].substr(0, 7) + "|" + v[4] + "|" + v[5] +
           "|" + v[6];
  };
  // Rows with zero on both sides are left out, as in fromItems, so a balance row emptied by a
  // change does not count as a difference.
  auto kept = [&] {
    Months m;
    for (const auto& v : fields(db.backend.rows(
             "SELECT CODIGO_EMPRESA, CODIGO_CONTA_CONTABIL, ID_FILIAL, DATA, "
             "CODIGO_OBJETO_CUSTO, ORIGEM_ANALITICA, CODIGO_ANALITICO, "
             "CAST(ROUND(DEBITO * 100) AS INTEGER), CAST(ROUND(CREDITO * 100) AS INTEGER) "
             "FROM ZEFRA_FIS__SALDO_CONTA WHERE DEBITO <> 0 OR CREDITO <> 0")))
      m[key(v)] = {std::stoll(v[7]), std::stoll(v[8])};
    return m;
  };
  // Nulls in branch, cost object, origin and code become 0 or '.', the values the balance table
  // holds in their place; without this the keys would not meet.
  auto fromItems = [&] {
    Months m;
    for (const auto& v : fields(db.backend.rows(
             "SELECT L.CODIGO_EMPRESA, I.CODIGO_CONTA_CONTABIL, COALESCE(I.ID_FILIAL, 0), L.DATA, "
             "COALESCE(I.CODIGO_OBJETO_CUSTO, 0), COALESCE(I.ORIGEM_ANALITICA, '.'), "
             "COALESCE(I.CODIGO_ANALITICO, 0), I.TIPO, CAST(ROUND(I.VALOR * 100) AS INTEGER) "
             "FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I JOIN ZEFRA_FIS__LANCAMENTO_CONTABIL L "
             "ON L.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL"))) {
      // A new key starts with both sums at zero, and the references write straight into the map.
      // TIPO picks the side, so debits and credits are summed apart and not netted.
      auto& [d, c] = m[key(v)];
      (v[7] == "D" ? d : c) += std::stoll(v[8]);
    }
    std::erase_if(m, [](const auto& e) { return e.second.first == 0 && e.second.second == 0; });
    return m;
  };
  // Two empty maps would also be equal, so the fixture must first give some balances. The
  // comparison after it shows that both sides agree before anything is changed.
  ASSERT_GT(kept().size(), 5u);
  ASSERT_EQ(kept(), fromItems());
  // The steps run in order on the same data. The two new items leave branch, cost object, origin
  // and code null, and 0.1 + 0.2 is not exactly 0.3 in binary floating point, so a balance kept by
  // plain addition would show it.
  db.backend.exec(R"sql(
UPDATE ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL SET VALOR = 75.5 WHERE ID_ITEM_LANCAMENTO = 3;
UPDATE ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL SET CODIGO_CONTA_CONTABIL = 102, ID_FILIAL = 2
 WHERE ID_ITEM_LANCAMENTO = 4;
UPDATE ZEFRA_FIS__LANCAMENTO_CONTABIL SET DATA = '2025-04-02' WHERE ID_LANCAMENTO_CONTABIL = 3;
DELETE FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL WHERE ID_ITEM_LANCAMENTO = 11;
DELETE FROM ZEFRA_FIS__LANCAMENTO_CONTABIL WHERE ID_LANCAMENTO_CONTABIL = 1;
INSERT INTO ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL,
  CODIGO_CONTA_CONTABIL, TIPO, VALOR) VALUES (20, 2, 103, 'C', 0.1), (21, 2, 103, 'C', 0.2);
)sql");
  EXPECT_EQ(kept(), fromItems());
  // The rebuild takes the SQLite handle, so it runs only there. This query reads the amounts
  // without rounding, so the rebuilt values must match the stored ones as printed, not just to the
  // cent.
  if (!db.backend.onServer()) {
    const std::string stored =
        "SELECT CODIGO_EMPRESA, CODIGO_CONTA_CONTABIL, ID_FILIAL, DATA, CODIGO_OBJETO_CUSTO, "
        "ORIGEM_ANALITICA, CODIGO_ANALITICO, DEBITO, CREDITO FROM ZEFRA_FIS__SALDO_CONTA "
        "WHERE DEBITO <> 0 OR CREDITO <> 0 ORDER BY 1, 2, 3, 4, 5, 6, 7";
    const std::string before = db.backend.rows(stored);
    rebuildBalances(db.lite.get());
    EXPECT_EQ(db.backend.rows(stored), before);
  }
  EXPECT_EQ(db.number(expenses().sql()), 45.2);  // 75.50 - 30.00 - 0.10 - 0.20, exactly
  // The item holds its own copy of the entry's date, which must follow when the entry moves to
  // April. Only the first ten characters are compared, so a time after the date would not matter.
  EXPECT_EQ(db.backend
                .rows("SELECT DATA_LANCAMENTO FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL "
                      "WHERE ID_ITEM_LANCAMENTO = 5")
                .substr(0, 10),
            "2025-04-02");
}

// Amounts hold what NUMBER(15,2) holds: a value is stored rounded to cents,
// one of 10^13 or more (or infinite) is refused, and the monthly sums stay
// exact, so taking a large item out again leaves what a rebuild gives.
TEST(SaldoAnterior, AmountsAreCentsAndMonthlySumsExact) {
  const std::string insert =
      "INSERT INTO ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, "
      "ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, TIPO, VALOR) VALUES ";
  // Reads the month of entry 9, which is stored under its first day although the entry is dated
  // the 10th.
  const std::string march103 =
      "SELECT DEBITO || '|' || CREDITO FROM ZEFRA_FIS__SALDO_CONTA WHERE CODIGO_CONTA_CONTABIL = "
      "103 AND DATA = '2025-08-01'";
  // Uses the dotted table name of the ERP's dialect, which db.number takes; the statements given
  // to the backend directly name the table with a double underscore.
  auto valor = [](int item) {
    return "SELECT VALOR FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL WHERE ID_ITEM_LANCAMENTO = " +
           std::to_string(item);
  };
  // SQLite's triggers with its recursive triggers off and on; the server
  // has no such switch.
  const std::vector<const char*> modes = testing_backend::onPostgres()
                                             ? std::vector<const char*>{nullptr}
                                             : std::vector<const char*>{"OFF", "ON"};
  for (const char* recursive : modes) {
    SCOPED_TRACE(recursive ? recursive : "server");
    // A new database for each mode, as the items inserted below would otherwise collide with those
    // of the previous round.
    OnBackend db(handFixture());
    // Turns an exception into its message, so an empty string means that the write was accepted.
    auto failure = [&](const std::string& sql) -> std::string {
      try {
        db.backend.exec(sql);
      } catch (const std::exception& e) {
        return e.what();
      }
      return "";
    };
    if (recursive) db.backend.exec(std::string("PRAGMA recursive_triggers = ") + recursive);
    db.backend.exec(
        "INSERT INTO ZEFRA_FIS__LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, "
        "DATA, SEQUENCIAL_DIA) VALUES (9, 1, '2025-08-10', 1)");
    // 9999999999999.996 is below the limit but rounds up to 10^13, so the check has to hold for
    // the rounded amount. 1e999 overflows to infinity, and a negative amount is refused even when
    // small.
    for (const char* refused : {"1e999", "-1e999", "1e13", "9999999999999.996", "1e15", "-0.01"})
      EXPECT_NE(failure(insert + "(90, 9, 103, 'D', " + refused + ")"), "") << refused;
    // No refused attempt may leave a row behind; the next insert also needs id 90 to be free.
    EXPECT_EQ(db.number(valor(90)), std::nullopt);

    // The debits add up to 9999999999999.99, the largest amount that fits. Each 0.0000004 is
    // stored as zero and 2.3451 as 2.35, so the month must add the rounded values, not the ones
    // given.
    db.backend.exec(insert +
                    "(90, 9, 103, 'D', 9999999999999.98), (91, 9, 103, 'D', 0.01), "
                    "(92, 9, 103, 'C', 0.0000004), (93, 9, 103, 'C', 0.0000004), "
                    "(94, 9, 103, 'C', 2.3451)");
    EXPECT_EQ(db.number(valor(94)), 2.35);
    EXPECT_EQ(db.number(valor(92)), 0.0);
    // Rounding must hold for updates too: the item goes from 0.00 to 0.46, and the month's credit
    // from 2.35 to 2.81.
    db.backend.exec(
        "UPDATE ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL SET VALOR = 0.456 "
        "WHERE ID_ITEM_LANCAMENTO = 93");
    EXPECT_EQ(db.number(valor(93)), 0.46);
    // A month's sum is an amount too.
    EXPECT_NE(failure(insert + "(95, 9, 103, 'D', 0.01)"), "");
    // Taking the large item out must leave exactly 0.01. Near 10^13 neighbouring doubles are about
    // 0.002 apart, so a plain floating-point subtraction would leave a visible error here.
    db.backend.exec(
        "DELETE FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL WHERE ID_ITEM_LANCAMENTO = 90");
    const std::string kept = db.backend.rows(march103);
    EXPECT_EQ(kept, "0.01|2.81\n");  // 2.35 + 0.46
    if (!db.backend.onServer()) {
      rebuildBalances(db.lite.get());
      EXPECT_EQ(db.backend.rows(march103), kept);
    }
  }
}

// Every kind of write SQLite accepts on items and entries, at random, with
// recursive triggers on and off: after each one the monthly balances equal a
// sum over the items and their entries, in cents, or the write was refused.
TEST(SaldoAnterior, BalancesFollowEveryKindOfWrite) {
  // Both queries are compared as text, so they must give the same nine columns in the same order,
  // with amounts as whole cents.
  const char* const kKept = R"sql(
SELECT CODIGO_EMPRESA, CODIGO_CONTA_CONTABIL, ID_FILIAL, DATA, CODIGO_OBJETO_CUSTO,
       ORIGEM_ANALITICA, CODIGO_ANALITICO,
       CAST(ROUND(DEBITO * 100) AS INTEGER), CAST(ROUND(CREDITO * 100) AS INTEGER)
  FROM ZEFRA_FIS__SALDO_CONTA
 WHERE ROUND(DEBITO * 100) <> 0 OR ROUND(CREDITO * 100) <> 0 ORDER BY 1, 2, 3, 4, 5, 6, 7)sql";
  // Builds the month's first day from the entry's date, so '2025-03-15' becomes '2025-03-01'. The
  // inner join leaves out items that have no entry, so these may not count in the stored balances
  // either.
  const char* const kFromItems = R"sql(
SELECT L.CODIGO_EMPRESA, I.CODIGO_CONTA_CONTABIL, IFNULL(I.ID_FILIAL, 0),
       SUBSTR(L.DATA, 1, 8) || '01', IFNULL(I.CODIGO_OBJETO_CUSTO, 0),
       IFNULL(I.ORIGEM_ANALITICA, '.'), IFNULL(I.CODIGO_ANALITICO, 0),
       SUM(CASE I.TIPO WHEN 'D' THEN CAST(ROUND(I.VALOR * 100) AS INTEGER) ELSE 0 END) D,
       SUM(CASE I.TIPO WHEN 'C' THEN CAST(ROUND(I.VALOR * 100) AS INTEGER) ELSE 0 END) C
  FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I
  JOIN ZEFRA_FIS__LANCAMENTO_CONTABIL L USING (ID_LANCAMENTO_CONTABIL)
 GROUP BY 1, 2, 3, 4, 5, 6, 7 HAVING D <> 0 OR C <> 0 ORDER BY 1, 2, 3, 4, 5, 6, 7)sql";
  // Counts items whose copied date and company differ from those of their entry. IS NOT compares
  // nulls as values, so a null copy beside a filled entry is counted, where <> would give null and
  // miss it.
  const char* const kStrayCopies = R"sql(
SELECT COUNT(*) FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I
 WHERE (I.DATA_LANCAMENTO, I.EMPRESA_LANCAMENTO) IS NOT
       (SELECT L.DATA, L.CODIGO_EMPRESA FROM ZEFRA_FIS__LANCAMENTO_CONTABIL L
         WHERE L.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL))sql";
  // Reads nine columns, the width of the two balance queries, so it does not suit a query of
  // another width.
  auto rows = [](sqlite3* h, const char* sql) {
    std::string s;
    Stmt st(h, sql);
    while (st.step()) {
      for (int i = 0; i < 9; ++i) s += st.text(i) + "|";
      s += "\n";
    }
    return s;
  };

  // Fixed seeds let a failing sequence be run again with the same build.
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    auto db = handFixture();
    sqlite3* h = db.get();
    std::mt19937 rng(seed);
    auto pick = [&](const std::vector<std::string>& xs) { return xs[rng() % xs.size()]; };
    auto id = [&](int n) { return std::to_string(1 + rng() % n); };
    // Writes whole cents with an exponent, so 1234 becomes 1234e-2, that is 12.34. Amounts run
    // from 0.01 to 500.00.
    auto amount = [&] { return std::to_string(1 + rng() % 50000) + "e-2"; };
    // The last pick fills two columns, the copied date and company. Some of these pairs are made
    // up, so a write that is accepted must end with the entry's values and not the ones given.
    auto itemValues = [&](const std::string& itemId) {
      return "(" + itemId + ", " + id(8) + ", " + pick({"11", "12", "31"}) + ", " +
             pick({"NULL", "1", "2"}) + ", " + pick({"'D'", "'C'"}) + ", " + amount() + ", " +
             pick({"NULL", "1"}) + ", " + pick({"NULL", "'F'"}) + ", " + pick({"NULL", "3"}) +
             ", " + pick({"NULL, NULL", "'2025-03-10', 1", "'2024-11-30', 9"}) + ")";
    };
    const std::string items = "ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL";
    const std::string columns =
        " (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, "
        "VALOR, CODIGO_OBJETO_CUSTO, ORIGEM_ANALITICA, CODIGO_ANALITICO, DATA_LANCAMENTO, "
        "EMPRESA_LANCAMENTO) VALUES ";
    const std::string entries = "ZEFRA_FIS__LANCAMENTO_CONTABIL";
    // 31 January and 1 February are one day apart but belong to different months, and 31 December
    // also crosses the year.
    auto date = [&] {
      return pick({"'2025-01-31'", "'2025-02-01'", "'2025-03-15'", "'2024-12-31'"});
    };
    // Each step works on what the earlier ones left, so the writes also meet deleted entries,
    // reused ids and changed months.
    for (int step = 0; step < 400; ++step) {
      std::string sql;
      switch (rng() % 14) {
        case 0:
          // With only 25 ids, many inserts hit a taken one. REPLACE would then delete the old row,
          // and SQLite fires delete triggers for that only with recursive triggers on, so its
          // amount could stay in the balance.
          sql = pick({"INSERT", "INSERT OR REPLACE", "REPLACE", "INSERT OR IGNORE"}) + " INTO " +
                items + columns + itemValues(id(25));
          break;
        case 1:
          // When the id is taken this turns into an update that can change the amount and the
          // entry at once, so the old amount must leave one month and the new one enter another.
          sql = "INSERT INTO " + items + columns + itemValues(id(25)) +
                " ON CONFLICT DO UPDATE SET VALOR = excluded.VALOR, "
                "ID_LANCAMENTO_CONTABIL = excluded.ID_LANCAMENTO_CONTABIL";
          break;
        case 2:
          // Copies about a third of the items in one statement, so the triggers run for many rows.
          // No column list is given, so the selected columns must follow the table's own order.
          sql = "INSERT INTO " + items + " SELECT NULL, " + id(8) +
                ", CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR, CODIGO_OBJETO_CUSTO, "
                "ORIGEM_ANALITICA, CODIGO_ANALITICO, COMPLEMENTO, DATA_LANCAMENTO, "
                "EMPRESA_LANCAMENTO FROM " +
                items + " WHERE ID_ITEM_LANCAMENTO % 3 = " + std::to_string(rng() % 3);
          break;
        case 3:
          // Changes the key itself, often to one in use, where OR REPLACE would remove the other
          // item.
          sql = pick({"UPDATE", "UPDATE OR REPLACE", "UPDATE OR IGNORE"}) + " " + items +
                " SET ID_ITEM_LANCAMENTO = " + id(25) + " WHERE ID_ITEM_LANCAMENTO = " + id(25);
          break;
        case 4:
          // Hits several items at once. Most choices change the amount, its side or part of the
          // balance key; COMPLEMENTO belongs to neither and must leave the balances as they are.
          sql = "UPDATE " + items + " SET " +
                pick({"VALOR = VALOR + 0.01", "TIPO = CASE TIPO WHEN 'D' THEN 'C' ELSE 'D' END",
                      "CODIGO_CONTA_CONTABIL = 12", "ID_FILIAL = NULL", "ID_FILIAL = 2",
                      "CODIGO_OBJETO_CUSTO = 2", "ORIGEM_ANALITICA = 'C'",
                      "ID_LANCAMENTO_CONTABIL = " + id(8), "COMPLEMENTO = 'x'"}) +
                " WHERE ID_ITEM_LANCAMENTO % 4 = " + std::to_string(rng() % 4);
          break;
        case 5:
          // Writes the copied date and company directly, with or without a new amount. The copies
          // must still match the entry afterwards, or the write must be refused.
          sql = "UPDATE " + items + " SET DATA_LANCAMENTO = " + date() +
                ", EMPRESA_LANCAMENTO = " + pick({"1", "2", "NULL"}) + ", VALOR = VALOR" +
                pick({"", " + 1"}) + " WHERE ID_ITEM_LANCAMENTO = " + id(25);
          break;
        case 6:
        case 7:
          // Two of the fourteen values lead here. Changing an entry's month or company has to move
          // the amounts of all its items, though no item is named in the statement.
          sql = "UPDATE " + entries + " SET DATA = " + date() +
                ", CODIGO_EMPRESA = " + pick({"1", "2"}) +
                " WHERE ID_LANCAMENTO_CONTABIL = " + id(8);
          break;
        case 8:
          // Items refer to the entry by this id, so a new id must not leave their amounts in the
          // balances without an entry.
          sql = pick({"UPDATE", "UPDATE OR REPLACE"}) + " " + entries +
                " SET ID_LANCAMENTO_CONTABIL = " + id(8) +
                " WHERE ID_LANCAMENTO_CONTABIL = " + id(8);
          break;
        case 9:
          sql = pick({"INSERT", "INSERT OR REPLACE", "INSERT OR IGNORE"}) + " INTO " + entries +
                " (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA) VALUES (" + id(8) + ", " +
                pick({"1", "2"}) + ", " + date() + ")";
          break;
        case 10:
          sql = "DELETE FROM " + items + " WHERE ID_ITEM_LANCAMENTO = " + id(25);
          break;
        case 11:
          sql = "DELETE FROM " + entries + " WHERE ID_LANCAMENTO_CONTABIL = " + id(8);
          break;
        case 12:
          sql = "INSERT INTO " + items + columns + itemValues("NULL");
          break;
        default:
          // The setting stays in force for the steps that follow, so one sequence meets both
          // modes. Value 13 is the one that lands here.
          sql = std::string("PRAGMA recursive_triggers = ") + (rng() % 2 ? "ON" : "OFF");
      }
      failure(h, sql);  // a refused write is fine; a drift is not
      // Stops at the first difference, since later steps would only carry it on; seed, step and
      // statement identify the write that caused it.
      ASSERT_EQ(rows(h, kKept), rows(h, kFromItems))
          << "seed " << seed << " step " << step << ": " << sql;
      ASSERT_EQ(number(h, kStrayCopies), 0) << "seed " << seed << " step " << step << ": " << sql;
    }
    // The refusals leave the duplicate-key writes an error that says so.
    EXPECT_EQ(
        failure(h, "INSERT OR REPLACE INTO " + items + " SELECT * FROM " + items + " LIMIT 1"),
        "ORA-00001: unique constraint (ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL) violated");
  }
}

// On a generated ledger the function (stored balances plus the partial
// month) must agree with a plain sum over the items.
TEST(SaldoAnterior, AgreesWithASumOverTheItemsOnGeneratedData) {
  OnBackend db(generatedDatabase(6000, 3));
  // The picks and the sums come from the SQLite sample, which every
  // backend's copy holds unchanged.
  sqlite3* raw = db.lite.get();
  // Takes the items whose id is a multiple of 97 and uses each one's own account, branch, date and
  // company as arguments. Dates within a month make the function add a partial month to the stored
  // ones.
  Stmt picks(raw, R"sql(
SELECT C.CONTA, I.ID_FILIAL, L.DATA, L.CODIGO_EMPRESA
  FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I
  JOIN ZEFRA_FIS__LANCAMENTO_CONTABIL L USING (ID_LANCAMENTO_CONTABIL)
  JOIN ZEFRA_FIS__CONTA_CONTABIL C USING (CODIGO_CONTA_CONTABIL)
 WHERE I.ID_ITEM_LANCAMENTO % 97 = 0)sql");
  int checked = 0;
  while (picks.step()) {
    Args a;
    a.conta = a.conta2 = std::to_string(picks.int64(0));
    // The branch argument is the branch id plus one, and 1 stands for the head office, whose items
    // have a null branch. Branch id 1 is therefore passed as 2.
    a.filial = picks.isNull(1) ? "1" : std::to_string(picks.int64(1) + 1);
    a.data = "'" + picks.text(2) + "'";
    a.empresa = std::to_string(picks.int64(3));
    // The plain sum works on the stored column, so it needs the id without the shift, and IS NULL
    // for the head office because = NULL matches no row.
    std::string branch = picks.isNull(1) ? "IS NULL" : "= " + std::to_string(picks.int64(1));
    // Debits count as positive and credits as negative, strictly before the date, as the function
    // does. TOTAL gives 0.0 where SUM would give null when no item matches.
    auto expected =
        number(raw,
               "SELECT ROUND(TOTAL(CASE I.TIPO WHEN 'D' THEN I.VALOR ELSE -I.VALOR END), 2) "
               "FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I "
               "JOIN ZEFRA_FIS__LANCAMENTO_CONTABIL L USING (ID_LANCAMENTO_CONTABIL) "
               "JOIN ZEFRA_FIS__CONTA_CONTABIL C USING (CODIGO_CONTA_CONTABIL) "
               "WHERE C.CONTA = " +
                   a.conta + " AND I.ID_FILIAL " + branch + " AND L.DATA < " + a.data +
                   " AND L.CODIGO_EMPRESA = " + a.empresa);
    auto got = db.number(a.sql());
    ASSERT_TRUE(got.has_value());
    // Compared with a small tolerance, because the expected value comes from adding floating-point
    // amounts.
    EXPECT_NEAR(*got, expected.value_or(0), 1e-6) << a.sql();
    ++checked;
  }
  // Without a minimum, a sample that gave few or no picks would pass without testing anything.
  EXPECT_GT(checked, 30);
}

}  // namespace
}  // namespace erpdb::test
