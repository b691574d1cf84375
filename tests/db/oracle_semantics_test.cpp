// Oracle text in, the rows Oracle gives out: the places where SQLite's or
// PostgreSQL's own behaviour differs and the layer must not. Each case runs
// on both backends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backend_db.h"
#include "test_db.h"

namespace {

using db::Value;
using Params = std::vector<std::pair<std::string, Value>>;

class OracleSemantics : public ::testing::TestWithParam<db::Target> {
 protected:
  BackendDb h{GetParam()};

  void SetUp() override {
    SKIP_WITHOUT_BACKEND(h);
    h.exec("create table t (id number, grp varchar2(10), d date, v number)",
           "create table t (id numeric, grp varchar(10), d timestamp(0), v numeric)");
    h.exec("create table docs (doc varchar2(20), dia date)",
           "create table docs (doc varchar(20), dia timestamp(0))");
    h.exec("insert into docs values ('2025-03-15', '2025-03-15'), ('15/03/2025', '2025-03-16')");
    h.exec(
        "insert into t values (1, 'a', '2025-01-31', 1234567.1), (2, null, '2025-02-01', 302512.2),"
        " (3, 'b', null, null), (4, 'a', '2025-03-01', 0.1)");
  }

  // Rows of a statement, fields separated by '|', null as "-".
  std::vector<std::string> rows(const std::string& sql, const Params& params = {}) {
    db::Query q(h.database);
    q.setSql(sql);
    for (const auto& [n, v] : params) q.bind(n, v);
    q.open();
    std::vector<std::string> out;
    for (q.first(); !q.eof(); q.next()) {
      std::string r;
      for (int c = 0; c < q.fieldCount(); ++c)
        r += (c ? "|" : "") + (q.field(c).isNull() ? "-" : q.field(c).asString());
      out.push_back(r);
    }
    return out;
  }
  std::string error(const std::string& sql, const Params& params = {}) {
    try {
      rows(sql, params);
    } catch (const db::Error& e) {
      return e.what();
    }
    return "";
  }
};

using Rows = std::vector<std::string>;

TEST_P(OracleSemantics, StatementsGiveOraclesRows) {
  struct Case {
    const char* oracle;
    Params params;
    Rows want;
  };
  const Case cases[] = {
      // DECODE evaluates only the matching branch and matches NULL with NULL.
      {"select decode(:e, 0, 'conta', 2, to_number('x')) r from dual",
       {{"e", Value(0.0)}},
       {"conta"}},
      {"select decode(grp, null, 'none', 'a', 'A', 'other') from t order by id",
       {},
       {"A", "none", "other", "A"}},
      // A number bound as text compares with a number as a number.
      {"select 1 x from dual where :p = 0", {{"p", Value("0")}}, {"1"}},
      {"select 1 x from dual where :p = 0", {{"p", Value(" 0 ")}}, {"1"}},
      {"select id from t where (:flag <> 1) or id = 1", {{"flag", Value("1")}}, {"1"}},
      // NULLs sort last ascending and first descending, in windows too.
      {"select grp from t order by grp", {}, {"a", "a", "b", "-"}},
      {"select grp from t order by grp desc, id", {}, {"-", "b", "a", "a"}},
      {"select id, row_number() over (order by d) n from t order by id",
       {},
       {"1|1", "2|2", "3|4", "4|3"}},
      // Division, date arithmetic, dd/mm/yyyy date text.
      {"select 7/2 from dual", {}, {"3.5"}},
      {"select d + 1, d - 0.125, d - date '2025-01-01' from t where id = 1",
       {},
       {"2025-02-01|2025-01-30 21:00:00|30"}},
      {"select id from t where d between :a and :b",
       {{"a", Value("01/02/2025")}, {"b", Value("28/02/2025")}},
       {"2"}},
      // Such text becomes a date only where it meets a DATE column; compared
      // with text, or not compared at all, it stays as written.
      {"select dia from docs where doc = :p", {{"p", Value("15/03/2025")}}, {"2025-03-16"}},
      {"select dia from docs where doc in (:p, :q)",
       {{"p", Value("15/03/2025")}, {"q", Value("x")}},
       {"2025-03-16"}},
      {"select :p || '' from dual", {{"p", Value("15/03/2025")}}, {"15/03/2025"}},
      {"select doc from docs where docs.dia = :p", {{"p", Value("15/03/2025")}}, {"2025-03-15"}},
      {"select doc from docs where :p = dia", {{"p", Value("15/03/2025")}}, {"2025-03-15"}},
      {"select doc from docs where dia in (:p) and doc = :q",
       {{"p", Value("16/03/2025")}, {"q", Value("15/03/2025")}},
       {"15/03/2025"}},
      {"select doc from docs where dia >= nvl(:p, dia) order by doc",
       {{"p", Value("16/03/2025")}},
       {"15/03/2025"}},
      // ROWNUM counts rows as the WHERE clause passes them, before sorting
      // and grouping; ROWNUM > 0 holds for every row.
      {"select id from t where rownum <= 2 order by id desc", {}, {"2", "1"}},
      {"select count(*) from t where rownum <= 3", {}, {"3"}},
      {"select grp, count(*) from t where rownum <= 2 group by grp order by grp",
       {},
       {"a|1", "-|1"}},
      {"select count(*) from t where rownum > 0", {}, {"4"}},
      {"select count(*) from t where rownum > 1", {}, {"0"}},
      // Money differences are exact.
      {"select nvl(sum(v),0) - nvl(sum(case when id = 1 then v end),0) - 302512.2 - 0.1 from t",
       {},
       {"0"}},
      {"select 1234567.1 - 302512.2 from dual", {}, {"932054.9"}},
      // NVL gives the first argument's type.
      {"select nvl(grp, 0), nvl(v, '0') from t where id in (2, 3) order by id",
       {},
       {"0|302512.2", "b|0"}},
      // A subquery in FROM needs no alias; an outer query's running sum
      // adds up exactly.
      {"select count(*) from (select id from t where id < 3)", {}, {"2"}},
      {"select n from (select id n from t) where n > 3 union all select 9 from dual",
       {},
       {"4", "9"}},
      {"select id, sum(v) over (order by id rows unbounded preceding) s from t order by id",
       {},
       {"1|1234567.1", "2|1537079.3", "3|1537079.3", "4|1537079.4"}},
      // ADD_MONTHS keeps the time of day and takes a month's last day to
      // the other's last day.
      {"select add_months(date '2025-01-31', 1), add_months(date '2025-02-28', 1), "
       "add_months(to_date('15/01/2025 10:30:00', 'DD/MM/YYYY HH24:MI:SS'), -1) from dual",
       {},
       {"2025-02-28|2025-03-31|2024-12-15 10:30:00"}},
      {"select last_day(d), trunc(d, 'MM') from t where id = 4", {}, {"2025-03-31|2025-03-01"}},
      // Number masks, whatever the server's locale.
      {"select to_char(5, '09'), to_char(1234.5, 'FM9G990D00'), to_number('1,234.5', '9G999D9') "
       "from dual",
       {},
       {" 05|1,234.50|1234.5"}},
      // LIKE is case-sensitive; texts' functions give NULL for an empty result.
      {"select count(*) from t where grp like 'A%'", {}, {"0"}},
      {"select substr('abc', 4), substr('abc', -2), trim('  '), lpad(7, 3, '0') from dual",
       {},
       {"-|bc|-|007"}},
      {"select decode(grp, 'a', 1, 'b', '2', 3) from t order by id", {}, {"1", "3", "2", "1"}},
      // An unset filter: DECODE(:p, NULL, column, :p), with :p bound NULL.
      {"select count(*) from t where d between decode(:a, null, d, :a) and decode(:b, null, d, :b)",
       {{"a", Value()}, {"b", Value()}},
       {"3"}},
      // A WITH that refers to itself, counting levels.
      {"with r (n, lvl) as (select 1, 1 from dual union all select n + 1, lvl + 1 from r where n "
       "< 3) select n, lvl from r order by n",
       {},
       {"1|1", "2|2", "3|3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oracle);
    EXPECT_EQ(rows(c.oracle, c.params), c.want);
  }
  // A long run of || stays within SQLite's limit on function arguments.
  std::string sql = "select 'a'";
  for (int i = 1; i < 250; ++i) sql += " || 'a'";
  EXPECT_EQ(rows(sql + " from dual"), (Rows{std::string(250, 'a')}));
}

TEST_P(OracleSemantics, OraclesErrors) {
  struct Case {
    const char* oracle;
    Params params;
    const char* error;
  };
  const Case cases[] = {
      {"select decode(:e, 0, 'conta', 2, to_number('x')) r from dual",
       {{"e", Value(2.0)}},
       "ORA-01722"},
      {"select 1 x from dual where :p = 0", {{"p", Value("x")}}, "ORA-01722"},
      {"select round(1.5, 1e12) from dual", {}, "ORA-01426"},
      {"select add_months(date '2025-01-31', 1e30) from dual", {}, "ORA-01841"},
      {"select add_months(date '2025-01-31', -30000) from dual", {}, "ORA-01841"},
      {"select chr(55296) from dual", {}, "ORA-01428"},
      {"select chr(1114112) from dual", {}, "ORA-01428"},
      {"select count(*) from t where rownum <= 2 and id in (select id from t a join t b using "
       "(id))",
       {},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oracle);
    std::string e = error(c.oracle, c.params);
    if (*c.error == 0)
      EXPECT_EQ(e, "");
    else
      EXPECT_NE(e.find(c.error), std::string::npos) << e;
  }
  EXPECT_EQ(rows("select round(1.5, 2147483647), round(1234.5, -2147483647) from dual"),
            (Rows{"1.5|0"}));
}

// What SQLite would leave unread fails the statement instead of dropping
// the rest of it.
TEST_P(OracleSemantics, UnreadTextFailsAndChangesNothing) {
  std::string nul = "DELETE FROM t WHERE id = 1";
  nul += '\0';
  nul += " OR 1 = 1";
  for (const std::string& sql : {std::string("DELETE FROM T AS [x'] ; ' WHERE ID = 5"), nul}) {
    db::Query q(h.database);
    q.setSql(sql);
    EXPECT_THROW(q.execSql(), db::Error);
  }
  EXPECT_EQ(rows("select count(*) from t"), (Rows{"4"}));
}

// Session values live in memory and follow every write of the session
// table, whoever makes it.
TEST_P(OracleSemantics, SessionValuesFollowTheSessionTable) {
  EXPECT_NE(error("select to_number('1,0102') from dual"), "");
  h.exec("insert into ora_session values ('NLS_NUMERIC_CHARACTERS', ',.')");
  h.exec("insert into ora_session values ('USER', 'ANA')");
  h.exec("insert into ora_session values ('SYSDATE', '2025-03-01 10:00:00')");
  EXPECT_EQ(rows("select to_number('1,0102') * 10000, 'x' || 2.5, trim(user) from dual"),
            (Rows{"10102|x2,5|ANA"}));
  EXPECT_EQ(rows("select to_char(1234.5, 'FM9G990D00'), sysdate + 1 from dual"),
            (Rows{"1.234,50|2025-03-02 10:00:00"}));
  h.exec("delete from ora_session");
  EXPECT_EQ(rows("select 'x' || 2.5 from dual"), (Rows{"x2.5"}));
  {
    // A write the transaction takes back is gone from what statements read.
    db::Transaction t(h.database, db::Transaction::Kind::Write);
    h.exec("insert into ora_session values ('NLS_NUMERIC_CHARACTERS', ',.')");
    h.exec("insert into ora_session values ('USER', 'BIA')");
    EXPECT_EQ(rows("select 'x' || 2.5, user from dual"), (Rows{"x2,5|BIA"}));
  }
  EXPECT_EQ(rows("select 'x' || 2.5, user from dual").front().substr(0, 5), "x2.5|");
  EXPECT_NE(rows("select user from dual"), (Rows{"BIA"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, OracleSemantics,
                         ::testing::Values(db::Target::SQLite, db::Target::PostgreSQL),
                         [](const auto& info) { return backendName(info.param); });

TEST(SessionSetup, RunsOnAnAdoptedConnection) {
  sqlite3* host = nullptr;
  sqlite3_open(":memory:", &host);
  {
    db::Database database;
    database.setSessionSetup([](db::Database& d) {
      d.execute("insert or replace into temp.ORA_SESSION values ('NLS_NUMERIC_CHARACTERS', ',.')");
    });
    database.adopt(host);
    db::Query q(database);
    q.setSql("select to_number('1,5') v from dual");
    q.open();
    EXPECT_EQ(q.field(0).asFloat(), 1.5);
    database.release();
  }
  // The layer's triggers went with its functions: the host writes freely.
  EXPECT_EQ(sqlite3_exec(host, "delete from temp.ORA_SESSION", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(host);
}

// A block whose commit fails (another connection reads) raises, and leaves
// the connection out of any transaction and able to write afterwards.
TEST(BlockCommit, FailedCommitRaisesAndLeavesNoTransaction) {
  auto path =
      std::filesystem::temp_directory_path() / ("db_block_" + std::to_string(::getpid()) + ".db");
  sqlite3* host = nullptr;
  sqlite3* reader = nullptr;
  sqlite3_open(path.c_str(), &host);
  sqlite3_open(path.c_str(), &reader);
  sqlite3_exec(host, "create table k (n number); insert into k values (1)", nullptr, nullptr,
               nullptr);
  sqlite3_busy_timeout(host, 50);
  db::Database database;
  database.adopt(host);
  sqlite3_exec(reader, "begin; select * from k", nullptr, nullptr, nullptr);
  {
    db::Query q(database);
    q.setSql("BEGIN update k set n = 2; update k set n = n + 1; END;");
    EXPECT_THROW(q.execSql(), db::Error);
  }
  EXPECT_TRUE(sqlite3_get_autocommit(host));
  sqlite3_exec(reader, "commit", nullptr, nullptr, nullptr);
  database.execute("BEGIN update k set n = 5; update k set n = n + 1; END;");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(reader, "select n from k", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 6);
  sqlite3_finalize(st);
  database.release();
  sqlite3_close(reader);
  sqlite3_close(host);
  std::filesystem::remove(path);
}

}  // namespace
