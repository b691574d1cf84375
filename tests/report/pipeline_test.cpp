/*
 * Checks that pipelines move through rows and look around without losing their place. The same
 * look-ahead check runs over MemoryPipeline's own peek and the base class's version. The query
 * tests run twice over one SQLite table, once from an opened query and once from a streaming
 * cursor, and expect identical results, including a whole report.
 */
#include "report/pipeline.h"

#include <gtest/gtest.h>

namespace report {
namespace {

// A pipeline that only moves, to check the look-ahead built on moving.
class MovingOnly : public MemoryPipeline {
 public:
  using MemoryPipeline::MemoryPipeline;
  Value peek(int offset, int field) override { return Pipeline::peek(offset, field); }
};

// P must be constructible from field names and rows. Offsets outside the rows give null, and each
// peek must leave the current row where it was.
template <class P>
void checkLookAhead() {
  P p({"N"}, {{1.0}, {2.0}, {3.0}});
  p.first();
  EXPECT_TRUE(isNull(p.peek(-1, 0)));
  EXPECT_EQ(p.peek(1, 0), Value{2.0});
  EXPECT_EQ(p.peek(2, 0), Value{3.0});
  EXPECT_TRUE(isNull(p.peek(3, 0)));
  EXPECT_EQ(p.value(0), Value{1.0});  // did not move
  p.next();
  p.next();
  EXPECT_TRUE(isNull(p.peek(1, 0)));
  EXPECT_EQ(p.peek(-2, 0), Value{1.0});
  EXPECT_EQ(p.value(0), Value{3.0});
  // Stepping past row 3 sets eof, and prior() then lands on row 3 again, not on row 2.
  p.next();
  EXPECT_TRUE(p.eof());
  p.prior();
  EXPECT_EQ(p.value(0), Value{3.0});
}

TEST(Pipeline, LooksAheadAndBackWithoutMoving) {
  checkLookAhead<MemoryPipeline>();
  checkLookAhead<MovingOnly>();
}

TEST(Pipeline, FieldsByName) {
  // Lookup ignores case. An unknown name reads as null through value(), but requireField() throws.
  MemoryPipeline p({"DATA", "Valor"}, {{std::string("x"), 2.0}});
  p.first();
  EXPECT_EQ(p.value("valor"), Value{2.0});
  EXPECT_TRUE(isNull(p.value("nada")));
  EXPECT_THROW(p.requireField("nada"), std::invalid_argument);
  MemoryPipeline empty({"A"});
  empty.first();
  EXPECT_TRUE(empty.eof());
  EXPECT_TRUE(empty.isEmpty());
}

}  // namespace
}  // namespace report

#include <sqlite3.h>

#include "db/database.h"
#include "report/query_pipeline.h"
#include "report_fixture.h"

namespace report {
namespace {

struct QueryFixture {
  sqlite3* handle = nullptr;
  db::Database database;
  std::unique_ptr<db::Query> query;
  std::unique_ptr<db::Cursor> cursor;
  // Over the in-memory query, or over a cursor reading the same statement.
  explicit QueryFixture(bool streaming = false) {
    sqlite3_open(":memory:", &handle);
    database.adopt(handle);
    database.execute("CREATE TABLE MOV(DATA DATE, DOC TEXT, VALOR NUMBER)");
    // Two rows share a date, to form a group of more than one row, and one VALOR is NULL.
    database.execute(
        "INSERT INTO MOV VALUES('2024-01-02','a',1.5),('2024-01-02','b',NULL),"
        "('2024-01-03','c',2.25),('2024-01-04','d',-1)");
    query = std::make_unique<db::Query>(database);
    query->setSql("SELECT DATA, DOC, VALOR FROM MOV ORDER BY DATA, DOC");
    if (streaming) {
      cursor = std::make_unique<db::Cursor>(*query);
      cursor->open();
    } else {
      query->open();
    }
  }
  // The order matters: the cursor was built on the query and the query on the database, and SQLite
  // refuses to close a connection that still has unfinalized statements. Left to the member
  // destructors, this cleanup would run only after sqlite3_close.
  ~QueryFixture() {
    cursor.reset();
    query.reset();
    database.release();
    sqlite3_close(handle);
  }
  QueryPipeline pipeline() { return cursor ? QueryPipeline(*cursor) : QueryPipeline(*query); }
  void moveToThirdRow() {
    if (cursor) {
      cursor->first();
      cursor->moveBy(2);
    } else {
      query->first();
      query->moveBy(2);
    }
  }
};

// The parameter is QueryFixture's streaming flag. The leading :: is required, because plain
// testing inside this namespace means report::testing from the fixture header.
class QueryPipelineTest : public ::testing::TestWithParam<bool> {};

TEST_P(QueryPipelineTest, ReadsTypedValuesAndLooksAround) {
  QueryFixture f(GetParam());
  QueryPipeline p = f.pipeline();
  p.first();
  EXPECT_EQ(p.value("DATA"), Value{(DateTime{2024, 1, 2, 0, 0, 0})});
  EXPECT_EQ(p.value("VALOR"), Value{1.5});
  const int doc = p.fieldIndex("doc");
  EXPECT_TRUE(isNull(p.peek(-1, doc)));
  EXPECT_EQ(p.peek(1, doc), Value{std::string("b")});
  p.next();
  EXPECT_TRUE(isNull(p.value("VALOR")));
  EXPECT_EQ(p.peek(-1, doc), Value{std::string("a")});
  // From row 2, offset 2 reaches the last row, d, and offset 3 falls outside.
  EXPECT_EQ(p.peek(2, doc), Value{std::string("d")});
  EXPECT_TRUE(isNull(p.peek(3, doc)));
  EXPECT_EQ(p.value(doc), Value{std::string("b")});
}

TEST_P(QueryPipelineTest, ReportTraversesFromTheCurrentRowWhenAsked) {
  QueryFixture f(GetParam());
  QueryPipeline p = f.pipeline();
  // The fixture's own data stays empty, since the query pipeline replaces it on the next line.
  testing::Fixture r({}, {});
  r.report.pipeline = &p;
  r.report.passes = 2;
  r.report.detail().add<DBText>("doc", "DOC").setBounds(0, 0, 20, 5);
  Group& g = r.report.addGroup("day", "DATA");
  g.footer.height = 5;
  auto& sum = g.footer.add<Calc>("sum", Calc::Kind::Sum, "VALOR", &g);
  sum.setBounds(0, 0, 20, 5);
  sum.displayFormat = "#,0.00;-#,0.00";
  auto pages = testing::generate(r.report);
  ASSERT_EQ(pages.size(), 1u);
  // The NULL adds nothing to the first day's sum, which stays 1,50. The final "1" is the page
  // number from the footer.
  EXPECT_EQ(testing::texts(*pages[0]),
            (std::vector<std::string>{"HEADER", "a", "b", "1,50", "c", "2,25", "d", "-1,00", "1"}));
  // Moving the underlying query or cursor moves the pipeline's starting point, so rows a and b,
  // and their day's sum, drop out.
  f.moveToThirdRow();
  p.setStartAtCurrentRow(true);
  pages = testing::generate(r.report);
  EXPECT_EQ(testing::texts(*pages[0]),
            (std::vector<std::string>{"HEADER", "c", "2,25", "d", "-1,00", "1"}));
}

INSTANTIATE_TEST_SUITE_P(InMemoryAndStreaming, QueryPipelineTest, ::testing::Bool());

}  // namespace
}  // namespace report
