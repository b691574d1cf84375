#include "db/cursor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test_db.h"

namespace {

using db::Value;

class CursorTest : public ::testing::Test {
 protected:
  HostDb h;
  db::Query q{h.database};

  void SetUp() override {
    h.exec(
        "create table zefra_fis__item (id integer primary key, conta integer, valor number(15,2), "
        "data date, historico varchar2(100), logo blob)");
    h.exec(
        "insert into zefra_fis__item values (1, 10, 100.5, '2024-01-31', 'Abertura', null), "
        "(2, 20, null, '2024-02-01 10:30:00', null, x'0102'), "
        "(3, 10, 7, '2024-02-29', 'Ajuste', null), (4, 30, -2, null, 'x;y', null), "
        "(5, 10, 0, '2024-03-01', 'Fim', null)");
    q.setSql(
        "select id, conta, valor, data, historico, logo, decode(id, 1, null, 'T' || id) k "
        "from zefra_fis.item where id >= :desde order by id");
    q.bindFloat("desde", 1);
  }

  // Every value of the in-memory query's rows, as the reference.
  std::vector<std::vector<Value>> allRows() {
    std::vector<std::vector<Value>> rows;
    q.open();
    for (q.first(); !q.eof(); q.next()) {
      rows.emplace_back();
      for (int c = 0; c < q.fieldCount(); ++c) rows.back().push_back(q.field(c).value());
    }
    q.close();
    return rows;
  }
  static std::vector<Value> rowOf(const db::Cursor& c) {
    std::vector<Value> r;
    for (int i = 0; i < c.fieldCount(); ++i) r.push_back(c.value(i));
    return r;
  }
};

TEST_F(CursorTest, ReadsWhatTheQueryReadsWithTypesAndOneRowEitherSide) {
  const auto want = allRows();
  db::Cursor c(q);
  c.open();
  ASSERT_EQ(c.fieldNames(),
            (std::vector<std::string>{"ID", "CONTA", "VALOR", "DATA", "HISTORICO", "LOGO", "K"}));
  EXPECT_EQ(c.fieldType(2), db::FieldType::Float);
  EXPECT_EQ(c.fieldType(3), db::FieldType::DateTime);
  EXPECT_EQ(c.fieldType(6), db::FieldType::String);  // undeclared: the first non-null decides
  std::size_t n = 0;
  for (; !c.eof(); c.next(), ++n) {
    ASSERT_LT(n, want.size());
    EXPECT_EQ(c.recNo(), static_cast<int64_t>(n + 1));
    EXPECT_EQ(c.bof(), n == 0);
    EXPECT_EQ(rowOf(c), want[n]);
    EXPECT_EQ(c.peek(-1, 0), n ? want[n - 1][0] : Value());
    EXPECT_EQ(c.peek(1, 0), n + 1 < want.size() ? want[n + 1][0] : Value());
    if (n) {  // one step back and forth again, after the look-ahead
      c.prior();
      EXPECT_EQ(rowOf(c), want[n - 1]);
      c.next();
    }
  }
  EXPECT_EQ(n, want.size());
  EXPECT_EQ(c.recNo(), 0);
  EXPECT_TRUE(c.isNull(0));
  EXPECT_EQ(c.text(4), "");
  c.prior();  // from the end back to the last row
  EXPECT_EQ(rowOf(c), want.back());
  EXPECT_EQ(c.text(4), "Fim");
  EXPECT_EQ(c.number(2), 0.0);
  EXPECT_EQ(c.dateTime(3), db::DateTime::date(2024, 3, 1));
  EXPECT_THROW(c.peek(2, 0), db::Error);
  EXPECT_THROW(c.value(7), db::Error);
  c.prior();
  c.prior();
  EXPECT_THROW(c.prior(), db::Error);  // that row has left the window
  EXPECT_THROW(c.moveBy(-2), db::Error);
}

TEST_F(CursorTest, FirstRunsTheStatementAgainWithTheCurrentParameters) {
  db::Cursor c(q);
  c.open();
  c.next();
  c.first();  // the first row is still kept: no new run
  EXPECT_EQ(c.value(0), Value(1.0));
  c.moveBy(4);
  h.exec("delete from zefra_fis__item where id = 1");
  q.bindFloat("desde", 3);
  c.first();
  EXPECT_EQ(c.value(0), Value(3.0));
  c.moveBy(10);
  EXPECT_TRUE(c.eof());
}

// One run per account, read as one result ordered by account: the same rows
// in the same order as the statement over every account, and the window
// (look-back, look-ahead) runs across the runs; empty runs are skipped.
TEST_F(CursorTest, SegmentsReadAsOneResult) {
  q.setSql(
      "select id, conta from zefra_fis.item where conta = :conta and id >= :desde "
      "order by id");
  q.bindFloat("conta", 0);
  db::Cursor c(q);
  c.setSegments("CONTA", {Value(10.0), Value(99.0), Value(20.0), Value(30.0)});
  c.open();
  std::vector<double> ids;
  for (; !c.eof(); c.next()) {
    ids.push_back(c.number(0));
    if (ids.size() == 4) {  // first row of account 20, after account 10's last
      EXPECT_EQ(c.peek(-1, 0), Value(5.0));
      c.prior();
      EXPECT_EQ(c.number(1), 10.0);
      c.next();
    }
  }
  EXPECT_EQ(ids, (std::vector<double>{1, 3, 5, 2, 4}));
  c.first();  // runs again from the first value
  EXPECT_EQ(c.value(0), Value(1.0));

  c.setSegments("CONTA", {});
  c.open();
  EXPECT_TRUE(c.isEmpty());
  c.setSegments("NO_SUCH", {Value(10.0)});
  EXPECT_THROW(c.open(), db::Error);
}

TEST_F(CursorTest, FilterKeepsTheRowsTheQueryFilterKeeps) {
  const std::vector<std::pair<const char*, Value>> cases = {
      {"CONTA", Value(10.0)},
      {"CONTA", Value("10")},
      {"DATA", Value(db::DateTime::date(2024, 2, 29))},
      {"HISTORICO", Value("Ajuste")},
      {"HISTORICO", Value()},
      {"VALOR", Value(99.0)},
  };
  db::Cursor c(q);
  c.open();
  for (const auto& [field, value] : cases) {
    SCOPED_TRACE(field);
    q.open();
    q.setFilter(field, value);
    q.setFiltered(true);
    std::vector<Value> want;
    for (; !q.eof(); q.next()) want.push_back(q.field(0).value());
    q.setFiltered(false);
    q.close();
    c.setFilter(field, value);
    c.setFiltered(true);
    std::vector<Value> got;
    for (; !c.eof(); c.next()) got.push_back(c.value(0));
    EXPECT_EQ(got, want);
    EXPECT_EQ(c.isEmpty(), want.empty());
    c.setFiltered(false);
  }
  c.setFilter("NADA", Value(1.0));
  EXPECT_THROW(c.setFiltered(true), db::Error);
}

TEST_F(CursorTest, ErrorsAndTheQueryGoingAway) {
  {
    db::Query p(h.database);
    p.setSql("select id from zefra_fis.item where id > :x");
    db::Cursor c(p);
    try {
      c.open();
      ADD_FAILURE();
    } catch (const db::Error& e) {
      EXPECT_NE(std::string(e.what()).find("'x'"), std::string::npos);
    }
    EXPECT_FALSE(c.active());
    p.setSql(
        "begin delete from zefra_fis.item where id = 9; delete zefra_fis.item where id = 8; end;");
    EXPECT_THROW(c.open(), db::Error);
    // A failure on a later row comes out of next() with the database's message.
    p.setSql("select to_number(decode(id, 4, 'x', id)) n from zefra_fis.item order by id");
    c.open();
    EXPECT_THROW(
        {
          while (!c.eof()) c.next();
        },
        db::Error);
  }
  auto p = std::make_unique<db::Query>(h.database);
  p->setSql("select id from zefra_fis.item");
  db::Cursor c(*p);
  c.open();
  p->sql().append("where id > 2");  // a new text closes the cursor
  EXPECT_FALSE(c.active());
  c.open();
  EXPECT_EQ(c.value(0), Value(3.0));
  h.database.close();  // the connection goes: the statement must go first
  EXPECT_FALSE(c.active());
  p.reset();
  EXPECT_THROW(c.open(), db::Error);
}

}  // namespace

namespace {

// Running totals in the statement's own order are added up by the readers;
// SQLite's window over the same rows, read as a subquery, is the reference.
TEST(RunningTotals, EqualSqlitesWindowInBothReadersAndEverySegment) {
  HostDb h;
  h.exec(
      "create table zefra_fis__mov (id integer primary key, conta integer, g varchar2(5), "
      "v number(15,2))");
  h.exec(
      "insert into zefra_fis__mov values (1, 1, 'a', 0.1), (2, 1, 'a', 0.2), (3, 1, 'a', -0.3), "
      "(4, 1, null, 5), (5, 1, null, null), (6, 1, 'b', null), (7, 1, 'b', 2), "
      "(8, 2, 'a', 1e12), (9, 2, 'a', 0.01), (10, 2, 'a', 7), (11, 3, 'c', 4), (12, 3, 'c', 1.5)");
  const std::string stmt =
      "select x.*, sum(x.v) over(partition by x.conta, x.g order by x.conta, x.g, x.id rows "
      "unbounded preceding) sg, sum(x.v) over(partition by x.conta order by x.conta, x.g, x.id "
      "rows unbounded preceding) sc, x.id * 2 dobro from (select * from zefra_fis.mov where "
      "conta between :de and :ate) x order by x.conta, x.g, x.id";
  ASSERT_EQ(db::translate(stmt).statements.front().runningSums.size(), 2u);

  auto read = [&](db::Query& q, bool cursor, std::vector<Value> segments = {}) {
    q.bindFloat("de", 1);
    q.bindFloat("ate", 3);
    std::vector<std::vector<Value>> rows;
    if (cursor) {
      db::Cursor c(q);
      if (!segments.empty()) c.setSegments("DE", segments);
      c.open();
      for (; !c.eof(); c.next()) {
        rows.emplace_back();
        for (int i = 0; i < c.fieldCount(); ++i) rows.back().push_back(c.value(i));
      }
      EXPECT_EQ(c.fieldCount(), 7);
    } else {
      q.open();
      for (q.first(); !q.eof(); q.next()) {
        rows.emplace_back();
        for (int c = 0; c < q.fieldCount(); ++c) rows.back().push_back(q.field(c).value());
      }
      EXPECT_EQ(q.fieldCount(), 7);
      EXPECT_EQ(q.fieldByName("SC").type(), q.fieldByName("V").type());
      q.close();
    }
    return rows;
  };
  db::Query ref(h.database);
  ref.setSql("select * from (" + stmt + ")");
  ASSERT_TRUE(db::translate(ref.sql().text()).statements.front().runningSums.empty());
  const auto want = read(ref, false);
  ASSERT_EQ(want.size(), 12u);
  EXPECT_EQ(want[2][4], Value(0.0));  // 0.1 + 0.2 - 0.3, exactly
  EXPECT_TRUE(want[3][4].isNull());   // b's first value is null: no total yet

  db::Query q(h.database);
  q.setSql(stmt);
  EXPECT_EQ(read(q, false), want);
  EXPECT_EQ(read(q, true), want);
  // One account per run, each run's totals from zero.
  q.setSql(
      "select x.*, sum(x.v) over(partition by x.conta, x.g order by x.conta, x.g, x.id rows "
      "unbounded preceding) sg, sum(x.v) over(partition by x.conta order by x.conta, x.g, x.id "
      "rows unbounded preceding) sc, x.id * 2 dobro from (select * from zefra_fis.mov where "
      "conta = :de and :ate > 0) x order by x.conta, x.g, x.id");
  EXPECT_EQ(read(q, true, {Value(1.0), Value(2.0), Value(3.0)}), want);
}

}  // namespace

namespace {

// A serialized connection reads ahead on a second thread; one opened without
// SQLite's mutex reads on the caller's. Both give the same rows, other
// statements run between them, and a cursor closed halfway stops at once.
TEST(CursorReadAhead, SameRowsOnEitherConnectionWithOtherStatementsBetween) {
  const std::string numbers =
      "with recursive n(i) as (select 1 from dual union all select i + 1 from n where i < 20000) "
      "select i, 'linha ' || i t, mod(i, 7) m from n where mod(i, :k) <> 0 order by i";
  auto readAll = [&](sqlite3* handle) {
    db::Database database;
    database.adopt(handle);
    db::Query q(database), other(database);
    q.setSql(numbers);
    q.bindFloat("k", 3);
    other.setSql("select count(*) c from dual");
    std::vector<std::string> rows;
    {
      db::Cursor c(q);
      c.open();
      for (; !c.eof(); c.next()) {
        rows.push_back(std::to_string(c.number(0)) + std::string(c.text(1)));
        if (rows.size() % 1000 == 0) {
          other.open();  // the caller's statements meanwhile
          EXPECT_EQ(other.field(0).value(), Value(1.0));
          other.close();
        }
      }
      c.first();  // and closing while the reader is ahead
      c.next();
      EXPECT_EQ(c.number(0), 2.0);
    }
    database.release();
    sqlite3_close(handle);
    return rows;
  };
  sqlite3* serialized = nullptr;
  sqlite3* unlocked = nullptr;
  ASSERT_EQ(
      sqlite3_open_v2(":memory:", &serialized,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr),
      SQLITE_OK);
  ASSERT_EQ(
      sqlite3_open_v2(":memory:", &unlocked,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr),
      SQLITE_OK);
  ASSERT_EQ(sqlite3_db_mutex(unlocked), nullptr);
  const auto a = readAll(serialized);
  EXPECT_EQ(a.size(), 13334u);
  EXPECT_EQ(a, readAll(unlocked));
}

// A caller slower than the reader lets it start the next run early; the rows
// and where a failing run's error comes out must not change.
TEST(CursorReadAhead, NextRunStartedEarlyKeepsRowsAndErrorsInOrder) {
  auto readAll = [](int flags) {
    sqlite3* handle = nullptr;
    EXPECT_EQ(sqlite3_open_v2(":memory:", &handle,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | flags, nullptr),
              SQLITE_OK);
    db::Database database;
    database.adopt(handle);
    db::Query q(database);
    q.setSql(
        "with recursive n(i) as (select 1 from dual union all select i + 1 from n where i < 12000) "
        "select i, to_number(:k) k, sum(i) over (partition by 1 order by i rows unbounded "
        "preceding) s "
        "from n where mod(i, to_number(:k)) = 0 order by i");
    q.bindFloat("k", 1);
    std::vector<std::string> rows;
    std::string error;
    {
      db::Cursor c(q);
      c.setSegments("K", {Value(1.0), Value(2.0), Value(7.0), Value("x"), Value(3.0)});
      try {
        for (c.open(); !c.eof(); c.next()) {
          // Slow at the start of a run: the reader fills up meanwhile.
          if (rows.empty() ||
              c.number(1) != std::stod(rows.back().substr(0, rows.back().find(' '))))
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
          rows.push_back(std::to_string(c.number(1)) + ' ' + std::to_string(c.number(0)) + ' ' +
                         std::to_string(c.number(2)));
        }
      } catch (const db::Error& e) {
        error = e.what();
      }
    }
    database.release();
    sqlite3_close(handle);
    return std::make_pair(rows, error);
  };
  const auto [rows, error] = readAll(SQLITE_OPEN_FULLMUTEX);
  ASSERT_EQ(rows.size(), 12000u + 6000u + 1714u);        // every run before the failing one
  EXPECT_EQ(rows[12000], "2.000000 2.000000 2.000000");  // the total starts again
  EXPECT_EQ(rows.back(), "7.000000 11998.000000 " + std::to_string(7.0 * 1714 * 1715 / 2));
  EXPECT_NE(error.find("ORA-01722"), std::string::npos) << error;
  EXPECT_EQ(readAll(SQLITE_OPEN_NOMUTEX), std::make_pair(rows, error));
}

// The remaining segments read in one run: the same rows, totals that start
// again at each value, whether the rest starts at a run's end or early on a
// slow caller's full read-ahead; its failure still fails the read.
TEST(CursorReadAhead, RestReadAtOnceGivesTheSegmentsRows) {
  const std::string rows =
      "with recursive n(i) as (select 1 from dual union all select i + 1 from n where i < 20000) "
      "select k, i, sum(i) over (partition by k order by i rows unbounded preceding) s, "
      "to_number(case when i = :bad then 'x' else '1' end) one "
      "from (select case when i <= 9000 then 1 when i <= 12000 then 2 when i <= 15000 then 3 "
      "else 5 end k, i from n) ";
  auto readAll = [&](double bad, bool rest, std::size_t after, int slowMs) {
    HostDb h;
    db::Query q(h.database);
    q.setSql(rows + "where k = to_number(:k) order by k, i");
    q.bindFloat("k", 1);
    q.bindFloat("bad", bad);
    std::vector<std::string> got;
    std::string error;
    db::Cursor c(q);
    c.setSegments("K", {Value(1.0), Value(2.0), Value(3.0), Value(4.0), Value(5.0)});
    if (rest) c.setRest(rows + "where k >= to_number(:k) order by k, i", after);
    try {
      for (c.open(); !c.eof(); c.next()) {
        if (got.empty() && slowMs) std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
        got.push_back(std::to_string(c.number(0)) + ' ' + std::to_string(c.number(1)) + ' ' +
                      std::to_string(c.number(2)));
      }
    } catch (const db::Error& e) {
      error = e.what();
    }
    return std::make_pair(got, error);
  };
  const auto [want, none] = readAll(0, false, 0, 0);
  ASSERT_EQ(want.size(), 20000u);
  ASSERT_EQ(none, "");
  EXPECT_EQ(want[9000], "2.000000 9001.000000 9001.000000");
  for (std::size_t after : {std::size_t{0}, std::size_t{9500}, db::Cursor::kReadAhead})
    for (int slow : {0, 300}) {
      SCOPED_TRACE("after " + std::to_string(after) + " rows, caller slow " + std::to_string(slow));
      EXPECT_EQ(readAll(0, true, after, slow), std::make_pair(want, none));
      const auto [part, error] = readAll(19999, true, after, slow);
      EXPECT_NE(error.find("ORA-01722"), std::string::npos) << error;
      ASSERT_LE(part.size(), want.size());
      EXPECT_TRUE(std::equal(part.begin(), part.end(), want.begin()));
    }
}

}  // namespace
