/*
 * Evaluates Oracle expressions on a real SQLite connection and compares the typed results with
 * what Oracle would give. An expression passes through the translator first, so operators such as
 * || and LIKE are tested along with the functions. The decimal separator, the user and the clock
 * are rows of temp.ORA_SESSION, which a test changes through session() before it evaluates again.
 * The fixture is built anew for each test, with its own HostDb.
 */
#include <gtest/gtest.h>

#include "test_db.h"

namespace {

using db::Value;

class Functions : public ::testing::Test {
 protected:
  HostDb h;
  void session(const std::string& name, const std::string& value) {
    db::Query q(h.database);
    // temp is SQLite's per-connection schema, so a setting lasts as long as the connection and
    // does not reach the database file.
    q.setSql("insert or replace into temp.ORA_SESSION values (:n, :v)");
    q.bindText("n", name);
    q.bindText("v", value);
    q.execSql();
  }
  void expectAll(const std::vector<std::pair<std::string, Value>>& cases) {
    for (const auto& [expr, want] : cases) EXPECT_EQ(h.eval(expr), want) << expr;
  }
};

TEST_F(Functions, EmptyStringIsNull) {
  // An empty result counts as NULL too: substr('abc', 4) starts past the end, and replace('aa',
  // 'a') without a third argument deletes both letters. A null search text leaves the input as it
  // is.
  expectAll({
      {"''", Value()},
      {"nvl('', 'x')", Value("x")},
      {"trim('   ')", Value()},
      {"substr('abc', 4)", Value()},
      {"replace('aa', 'a')", Value()},
      {"replace('abc', 'b', '')", Value("ac")},
      {"replace('abc', 'x', 'y')", Value("abc")},
      {"replace('a b a', 'a', 'xy')", Value("xy b xy")},
      {"replace('abc', null, 'y')", Value("abc")},
      {"replace(12, 2, 'x')", Value("1x")},
      {"length('')", Value()},
      {"lpad('x', 0)", Value()},
      {"case when '' is null then 'null' else 'not' end", Value("null")},
  });
}

TEST_F(Functions, ConcatenationSkipsNulls) {
  // A null operand adds nothing; the result is null when no operand has text. Numbers print in
  // Oracle's short form, 0.5 as .5 and 1.0 as 1.
  expectAll({
      {"'a' || null || 'b'", Value("ab")},
      {"null || null", Value()},
      {"'' || ''", Value()},
      {"12 || '-' || 0.5", Value("12-.5")},
      {"1.0 || ''", Value("1")},
  });
  session("NLS_NUMERIC_CHARACTERS", ",.");
  EXPECT_EQ(h.eval("2.5 || ''"), Value("2,5"));
}

TEST_F(Functions, DecodeAndNvlFollowOracle) {
  expectAll({
      {"decode(null, null, 'null matches', 'no')", Value("null matches")},
      {"decode(2, 1, 'one', 2, 'two')", Value("two")},
      {"decode(3, 1, 'one', 2, 'two')", Value()},
      {"decode(3, 1, 'one', 'other')", Value("other")},
      {"decode(2.0, 2, 'numeric match')", Value("numeric match")},
      {"decode('C', 'C', 10.5)", Value(10.5)},
      {"nvl(null, 0)", Value(0.0)},
      {"nvl2(null, 'a', 'b')", Value("b")},
      {"greatest(1, 3, 2)", Value(3.0)},
      {"least('b', 'a')", Value("a")},
      {"greatest(1, null)", Value()},
  });
}

TEST_F(Functions, NumberMasks) {
  // Without FM a column is kept free for the sign, so 1 under '09' gives " 01". A number too wide
  // fills the field with #: 1000 under '99' gives three, two digits plus the sign. 1.005 must
  // round up to 1.01 although the nearest double lies slightly below it.
  expectAll({
      {"to_char(1, '09')", Value(" 01")},
      {"to_char(123, '000000000')", Value(" 000000123")},
      {"to_char(-5, '999')", Value("  -5")},
      {"to_char(0, '99')", Value("  0")},
      {"to_char(0.5, '99.99')", Value("   .50")},
      {"to_char(1234567.891, '999,999,999.99')", Value("   1,234,567.89")},
      {"to_char(1234.5, 'FM999G999D00')", Value("1,234.50")},
      {"to_char(1.5, 'FM999.99')", Value("1.5")},
      {"to_char(1000, '99')", Value("###")},
      {"to_char(1.005, '0.00')", Value(" 1.01")},
      {"to_char(12)", Value("12")},
      {"to_char(0.25)", Value(".25")},
  });
  session("NLS_NUMERIC_CHARACTERS", ",.");
  // In the nested expression, substr gives "1" and ".01.02", replace strips the points to "0102",
  // and "1,0102" is read with the comma as decimal sign.
  expectAll({
      {"to_char(1234.5, 'FM999G999D00')", Value("1.234,50")},
      {"to_number('1,0102')", Value(1.0102)},
      {"nvl(to_number(substr('1.01.02',1,1)||','||replace(substr('1.01.02',2,6),'.','')),0)",
       Value(1.0102)},
  });
}

// A constant mask keeps the last number's text for the next rows; each row
// must still get its own number, mask and separators.
TEST_F(Functions, NumberMaskOverRowsGivesEachRowItsText) {
  auto column = [&](const std::string& sql) {
    db::Query q(h.database);
    q.setSql(sql);
    std::vector<Value> r;
    for (q.open(); !q.eof(); q.next()) r.push_back(q.field(0).value());
    return r;
  };
  // Rows 1 and 2 repeat number and mask, row 3 changes both, rows 4 and 5 are zero without and
  // with a minus sign that must not show, and row 6 returns to 7. The order by k fixes this
  // sequence.
  const std::string rows =
      " from (select 1 k, 7 n, '000' m from dual union all select 2, 7, '000' from dual"
      " union all select 3, 7.5, 'FM0D0' from dual union all select 4, 0, '000' from dual"
      " union all select 5, -0.0, '000' from dual union all select 6, 7, '000' from dual)"
      " order by k";
  EXPECT_EQ(column("select to_char(n, '000') v" + rows),
            (std::vector<Value>{Value(" 007"), Value(" 007"), Value(" 008"), Value(" 000"),
                                Value(" 000"), Value(" 007")}));
  EXPECT_EQ(column("select to_char(n, m) v" + rows),
            (std::vector<Value>{Value(" 007"), Value(" 007"), Value("7.5"), Value(" 000"),
                                Value(" 000"), Value(" 007")}));
  session("NLS_NUMERIC_CHARACTERS", ",.");
  EXPECT_EQ(column("select to_char(n, 'FM0D0') v" + rows),
            (std::vector<Value>{Value("7,0"), Value("7,0"), Value("7,5"), Value("0,0"),
                                Value("0,0"), Value("7,0")}));
}

TEST_F(Functions, ToNumberRejectsWhatIsNotANumber) {
  EXPECT_EQ(h.eval("to_number(' 12.5 ')"), Value(12.5));
  // The comma is not the decimal sign in the default session, so this is an error rather than 12
  // or 125.
  EXPECT_THROW(h.eval("to_number('12,5')"), db::Error);
  EXPECT_THROW(h.eval("to_number('abc')"), db::Error);
}

TEST_F(Functions, Dates) {
  // add_months clips to the end of a shorter month, 31 January to 29 February, but keeps 28
  // February 2024 at 28 March, as the 28th is not that month's last day.
  expectAll({
      {"to_char('2024-03-05 14:07:09', 'DD/MM/YYYY HH24:MI:SS')", Value("05/03/2024 14:07:09")},
      {"to_char('2024-03-05', 'FMDD \"de\" Month YYYY')", Value("5 de March 2024")},
      {"to_date('31/01/2024', 'DD/MM/YYYY')", Value(db::DateTime::date(2024, 1, 31))},
      {"to_date('2024-01-31 10:00:00', 'YYYY-MM-DD HH24:MI:SS')",
       Value(db::DateTime{2024, 1, 31, 10, 0, 0})},
      {"trunc('2024-03-05 14:07:09')", Value(db::DateTime::date(2024, 3, 5))},
      {"trunc('2024-03-05', 'MM')", Value(db::DateTime::date(2024, 3, 1))},
      {"trunc('2024-03-05', 'YYYY')", Value(db::DateTime::date(2024, 1, 1))},
      {"trunc(-2.75)", Value(-2.0)},
      {"trunc(2.789, 2)", Value(2.78)},
      {"round(2.5)", Value(3.0)},
      {"add_months('2024-01-31', 1)", Value(db::DateTime::date(2024, 2, 29))},
      {"add_months('2024-02-29', 12)", Value(db::DateTime::date(2025, 2, 28))},
      {"add_months('2024-02-28', 1)", Value(db::DateTime::date(2024, 3, 28))},
      {"last_day('2023-02-10')", Value(db::DateTime::date(2023, 2, 28))},
  });
  EXPECT_THROW(h.eval("to_date('31/02/2024', 'DD/MM/YYYY')"), db::Error);
}

TEST_F(Functions, TextFunctions) {
  // Positions and lengths count characters, not UTF-8 bytes. A start of 0 acts as 1, and a
  // negative one counts from the end.
  expectAll({
      {"substr('abcdef', 2, 3)", Value("bcd")},
      {"substr('abcdef', -2)", Value("ef")},
      {"substr('abcdef', 0, 2)", Value("ab")},
      {"substr('ação', 2, 2)", Value("çã")},
      {"instr('a-b-c', '-')", Value(2.0)},
      {"instr('a-b-c', '-', 1, 2)", Value(4.0)},
      {"instr('a-b-c', '-', -1)", Value(4.0)},
      {"lpad('7', 3, '0')", Value("007")},
      {"lpad('abcd', 2)", Value("ab")},
      {"rpad('ab', 5, 'xy')", Value("abxyx")},
      {"upper('ação')", Value("AÇÃO")},
      {"lower('ÁGUA')", Value("água")},
      {"length('ação')", Value(4.0)},
      {"chr(65) || chr(10)", Value("A\n")},
      {"ltrim('xxabc', 'x')", Value("abc")},
      {"mod(-7, 3)", Value(-1.0)},
  });
}

TEST_F(Functions, LikeIsCaseSensitive) {
  expectAll({
      {"case when 'Abc' like 'a%' then 1 else 0 end", Value(0.0)},
      {"case when 'abc' like 'a_c' then 1 else 0 end", Value(1.0)},
      {"case when '*BDE*LANGUAGE' like '*BDE*%' then 1 else 0 end", Value(1.0)},
      {"case when 'a%c' like 'a\\%c' escape '\\' then 1 else 0 end", Value(1.0)},
      {"case when 'abc' like 'a\\%c' escape '\\' then 1 else 0 end", Value(0.0)},
  });
}

TEST_F(Functions, ExactSum) {
  h.exec("create table m (x real, y real, g integer)");
  // In plain doubles 0.1 + 0.2 is slightly more than 0.3, so a difference of exactly 0 needs an
  // exact sum.
  h.exec("insert into m values (0.1, 0.3, 1)");
  h.exec("insert into m values (0.2, null, 1)");
  for (int i = 0; i < 10; ++i) h.exec("insert into m values (0.1, null, 2)");
  db::Query q(h.database);
  q.setSql("select sum(x) - sum(y) d, sum(case when g = 9 then x end) none from m where g = 1");
  q.open();
  EXPECT_EQ(q.field(0).asFloat(), 0.0);
  // The CASE has no ELSE and g is 1 in these rows, so the sum sees nothing but nulls and is null,
  // not 0.
  EXPECT_TRUE(q.field(1).isNull());
  q.setSql("select sum(x) from m where g = 2");
  q.open();
  EXPECT_EQ(q.field(0).asFloat(), 1.0);
  // As a running (window) sum: every step is exact.
  q.setSql(
      "select sum(x) over (order by rowid rows unbounded preceding) - 0.3 r from m where g = 1");
  q.open();
  // The second row holds the total 0.1 + 0.2, from which the query takes 0.3.
  q.next();
  EXPECT_EQ(q.field(0).asFloat(), 0.0);
  // A sliding window exercises the inverse step.
  q.setSql(
      "select sum(v) over (order by v rows between 1 preceding and current row) s from "
      "(select 0.1 v union all select 0.2 union all select 0.7)");
  q.open();
  std::vector<double> got;
  // The third row adds 0.7 and takes 0.1 back out, leaving 0.2 + 0.7, which plain doubles would
  // put just below 0.9.
  for (q.first(); !q.eof(); q.next()) got.push_back(q.field(0).asFloat());
  EXPECT_EQ(got, (std::vector<double>{0.1, 0.3, 0.9}));
}

TEST_F(Functions, SessionUserAndClock) {
  session("USER", "MARIA");
  // A fixed clock makes the SYSDATE results below predictable.
  session("SYSDATE", "2024-05-06 07:08:09");
  EXPECT_EQ(h.eval("trim(user)"), Value("MARIA"));
  EXPECT_EQ(h.eval("trunc(sysdate)"), Value(db::DateTime::date(2024, 5, 6)));
  db::Query q(h.database);
  q.setSql("SELECT SYSDATE \"Data\" FROM DUAL");
  q.open();
  EXPECT_EQ(q.fieldByName("Data").type(), db::FieldType::DateTime);
  EXPECT_EQ(q.fieldByName("data").asDateTime(), (db::DateTime{2024, 5, 6, 7, 8, 9}));
}

}  // namespace
