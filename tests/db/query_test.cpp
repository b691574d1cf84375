/*
 * Runs db::Query against a three-row table in an in-memory database, from SQL text and parameters
 * to fields, navigation, filters and block execution. The fixture rebuilds the table for each
 * test, so the counts and ids expected below all come from those three rows. The usual path is to
 * set the SQL, bind each parameter by name, open, and read fields at the cursor. Editing the SQL
 * closes the query but keeps bound values, while filters and field edits work on the records
 * already fetched.
 */
#include <gtest/gtest.h>

#include "test_db.h"

namespace {

using db::DateTime;
using db::Value;

class QueryTest : public ::testing::Test {
 protected:
  // Declared before q so that the alias is registered when q is built and the connection is still
  // there when q is destroyed.
  HostDb h;
  db::Query q{"data_base"};  // found through the alias, in another case

  void SetUp() override {
    // The table is created with a double underscore, and the tests reach it as zefra_fis.item. Row
    // 2 is the odd one: a time in its date, a null historico and the only blob.
    h.exec(
        "create table zefra_fis__item (id integer primary key, conta integer, valor number(15,2), "
        "tipo varchar2(1), data date, historico varchar2(100), logo blob)");
    h.exec(
        "insert into zefra_fis__item values (1, 10, 100.5, 'D', '2024-01-31', 'Abertura', null), "
        "(2, 20, 0.25, 'C', '2024-02-01 10:30:00', null, x'0102'), "
        "(3, 10, 7, 'C', '2024-02-29', 'Ajuste', null)");
  }
};

TEST_F(QueryTest, SqlLinesEditAndCloseTheQuery) {
  q.sql().append("select id from zefra_fis.item");
  q.sql().append("where conta = :conta");
  q.sql().append("order by id");
  q.bindFloat("CONTA", 10);
  q.open();
  EXPECT_EQ(q.recordCount(), 2);
  // Conta 10 matches ids 1 and 3; adding tipo 'C' leaves id 3. The edit closes the query, so it
  // must be opened again.
  q.sql().replace(1, "where conta = :conta and tipo = 'C'");
  EXPECT_FALSE(q.active());
  EXPECT_EQ(q.param("conta"), Value(10.0));  // the value survives the edit
  q.open();
  EXPECT_EQ(q.recordCount(), 1);
  q.sql().remove(1);
  q.sql().insert(1, "where id > :1");
  EXPECT_EQ(q.sql().text(), "select id from zefra_fis.item\nwhere id > :1\norder by id");
  q.bindInteger("1", 1);
  q.open();
  EXPECT_EQ(q.recordCount(), 2);
  EXPECT_THROW(q.sql().replace(9, "x"), db::Error);
}

TEST_F(QueryTest, BindingIsStrict) {
  // Parameter names ignore case: :Conta and :CONTA are one parameter, listed once under its first
  // spelling.
  q.setSql("select id from zefra_fis.item where conta = :Conta or id = :CONTA or tipo = :tipo");
  EXPECT_EQ(q.paramNames(), (std::vector<std::string>{"Conta", "tipo"}));
  try {
    q.bindFloat("nothere", 1);
    ADD_FAILURE();
  } catch (const db::Error& e) {
    EXPECT_NE(std::string(e.what()).find("nothere"), std::string::npos);
  }
  q.bindFloat("conta", 20);
  try {
    q.open();
    ADD_FAILURE();
  } catch (const db::Error& e) {
    EXPECT_NE(std::string(e.what()).find("tipo"), std::string::npos);
  }
  // With conta bound to 20, id 2 matches through conta, no id is 20, and the null tipo matches
  // nothing, so one row is left.
  q.bindText("TIPO", "");  // an empty text is NULL: matches nothing
  q.open();
  EXPECT_EQ(q.recordCount(), 1);
  q.bindNull("conta");
  q.bindText("tipo", "D");
  q.open();
  EXPECT_EQ(q.recordCount(), 1);
  EXPECT_EQ(q.field(0).asInteger(), 1);
}

TEST_F(QueryTest, DatesBindAsStoredText) {
  q.setSql("select id from zefra_fis.item where data between :di and :df order by id");
  // Dates are stored as text. With 23:59 kept, the lower bound would sort after '2024-01-31' and
  // id 1 would drop out.
  q.bindDate("di", DateTime{2024, 1, 31, 23, 59, 0});  // the time is dropped
  q.bindDateTime("df", DateTime::date(2024, 2, 29));   // midnight binds as the date
  q.open();
  std::vector<int64_t> ids;
  for (q.first(); !q.eof(); q.next()) ids.push_back(q.field(0).asInteger());
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 3}));
}

TEST_F(QueryTest, FieldsAreTypedAsTheBdeDelivers) {
  // The last three columns are expressions with no declared column type, so their field types have
  // to be found another way than for the table's own columns.
  q.setSql(
      "select id, valor, tipo, data, historico, logo, conta || '' txt, max(data) over () ultima, "
      "count(*) over () n from zefra_fis.item order by id");
  q.open();
  EXPECT_EQ(q.fieldNames(), (std::vector<std::string>{"ID", "VALOR", "TIPO", "DATA", "HISTORICO",
                                                      "LOGO", "TXT", "ULTIMA", "N"}));
  EXPECT_EQ(q.fieldByName("valor").type(), db::FieldType::Float);
  EXPECT_EQ(q.fieldByName("ID").type(), db::FieldType::Float);
  EXPECT_EQ(q.fieldByName("tipo").type(), db::FieldType::String);
  EXPECT_EQ(q.fieldByName("data").type(), db::FieldType::DateTime);
  EXPECT_EQ(q.fieldByName("logo").type(), db::FieldType::Blob);
  EXPECT_EQ(q.fieldByName("txt").type(), db::FieldType::String);
  EXPECT_EQ(q.fieldByName("ultima").type(), db::FieldType::DateTime);
  EXPECT_EQ(q.fieldByName("n").type(), db::FieldType::Float);
  EXPECT_EQ(q.fieldByName("id").value(), Value(1.0));  // integers arrive as floats
  EXPECT_EQ(q.fieldByName("valor").asString(), "100.5");
  EXPECT_EQ(q.fieldByName("data").asDateTime(), DateTime::date(2024, 1, 31));
  EXPECT_EQ(q.fieldByName("data").asString(), "2024-01-31");
  EXPECT_EQ(q.fieldByName("txt").asString(), "10");
  q.next();
  // A null reads as an empty string or 0.0, while text that is not a number, such as tipo 'C',
  // throws when read as a float.
  EXPECT_TRUE(q.fieldByName("historico").isNull());
  EXPECT_EQ(q.fieldByName("historico").asString(), "");
  EXPECT_EQ(q.fieldByName("historico").asFloat(), 0.0);
  EXPECT_EQ(q.fieldByName("data").asDateTime(), (DateTime{2024, 2, 1, 10, 30, 0}));
  EXPECT_EQ(q.fieldByName("logo").asBlob().bytes, std::string("\x01\x02"));
  EXPECT_THROW(q.fieldByName("tipo").asFloat(), db::Error);
  EXPECT_THROW(q.fieldByName("missing"), db::Error);
  EXPECT_THROW(q.field(9), db::Error);
  q.last();
  q.next();
  EXPECT_TRUE(q.eof());
  EXPECT_TRUE(q.field(0).isNull());  // no current record
}

TEST_F(QueryTest, NavigationAndBookmarks) {
  q.setSql("select id from zefra_fis.item order by id");
  q.open();
  EXPECT_EQ(q.recNo(), 1);
  q.moveBy(2);
  EXPECT_EQ(q.field(0).asInteger(), 3);
  db::Bookmark b = q.bookmark();
  q.first();
  // Moves beyond either end stop there and set bof or eof; they do not throw.
  q.moveBy(-5);
  EXPECT_TRUE(q.bof());
  q.moveBy(10);
  EXPECT_TRUE(q.eof());
  q.gotoBookmark(b);
  EXPECT_EQ(q.field(0).asInteger(), 3);
  EXPECT_EQ(q.recNo(), 3);
  q.prior();
  EXPECT_EQ(q.field(0).asInteger(), 2);
  // A bookmark belongs to one opening of the query and is refused once that is closed.
  q.close();
  EXPECT_THROW(q.gotoBookmark(b), db::Error);
  q.setSql("select id from zefra_fis.item where id < 0");
  q.open();
  EXPECT_TRUE(q.isEmpty());
  EXPECT_TRUE(q.eof());
  EXPECT_EQ(q.recNo(), 0);
}

TEST_F(QueryTest, FilterSwitchesWithoutReopening) {
  q.setSql("select id, conta, tipo, data, historico from zefra_fis.item order by id");
  q.open();
  q.setFilter("CONTA", Value(10));
  EXPECT_EQ(q.recordCount(), 3);  // not yet filtered
  q.setFiltered(true);
  EXPECT_EQ(q.recordCount(), 2);
  // The filtered set is ids 1 and 3, so one step from id 1 skips id 2.
  q.next();
  EXPECT_EQ(q.field(0).asInteger(), 3);
  db::Bookmark third = q.bookmark();
  q.setFilter("tipo", Value("D"));
  EXPECT_EQ(q.recordCount(), 1);
  EXPECT_THROW(q.gotoBookmark(third), db::Error);  // filtered out
  // A new filter replaces the old one. Id 3 has tipo 'C', so it could not match if the filter on
  // 'D' still applied.
  q.setFilter("data", Value(DateTime::date(2024, 2, 29)));
  EXPECT_EQ(q.recordCount(), 1);
  // Unlike = in SQL, a filter on a null value matches null fields, here id 2.
  q.setFilter("historico", Value());
  EXPECT_EQ(q.recordCount(), 1);
  EXPECT_EQ(q.field(0).asInteger(), 2);
  q.setFiltered(false);
  EXPECT_EQ(q.recordCount(), 3);
  q.gotoBookmark(third);
  EXPECT_EQ(q.recNo(), 3);
}

TEST_F(QueryTest, CachedEditsStayInMemory) {
  q.setSql("select id, historico from zefra_fis.item order by id");
  q.open();
  q.fieldByName("historico").setValue(Value("Editado"));
  q.next();
  q.prior();
  EXPECT_EQ(q.fieldByName("historico").asString(), "Editado");
  q.setFilter("historico", Value("Editado"));
  q.setFiltered(true);
  EXPECT_EQ(q.recordCount(), 1);
  // A second query reads the table itself and still finds the old text, since setValue changed
  // just the fetched record.
  db::Query check(h.database);
  check.setSql("select historico from zefra_fis.item where id = 1");
  check.open();
  EXPECT_EQ(check.field(0).asString(), "Abertura");
  q.close();
  // The filter on "Editado" has to go first: the rows read again hold "Abertura", and it would
  // hide them.
  q.setFiltered(false);
  q.open();
  EXPECT_EQ(q.fieldByName("historico").asString(), "Abertura");
}

TEST_F(QueryTest, FailuresLeaveNothingHalfDone) {
  q.setSql("insert into zefra_fis.item (id, conta) values (:id, 1)");
  q.bindInteger("id", 1);
  try {
    q.execSql();
    ADD_FAILURE();
  } catch (const db::Error& e) {
    EXPECT_NE(std::string(e.what()).find("UNIQUE"), std::string::npos) << e.what();
  }
  // A block runs all or nothing.
  q.setSql(
      "BEGIN\n DELETE zefra_fis.item WHERE id = 3;\n insert into zefra_fis.item (id) values (1);\n"
      "END;");
  // The DELETE of id 3 succeeds before the INSERT of the existing id 1 fails, so a count of 3
  // shows that the DELETE was undone.
  EXPECT_THROW(q.execSql(), db::Error);
  db::Query count(h.database);
  count.setSql("select count(*) from zefra_fis.item");
  count.open();
  EXPECT_EQ(count.field(0).asInteger(), 3);
  q.setSql("select nosuchcolumn from zefra_fis.item");
  try {
    q.open();
    ADD_FAILURE();
  } catch (const db::Error& e) {
    EXPECT_NE(std::string(e.what()).find("no such column"), std::string::npos) << e.what();
  }
}

TEST_F(QueryTest, BlocksAndDeleteWithoutFrom) {
  q.setSql(
      "BEGIN DELETE zefra_fis.item WHERE conta = :c; DELETE zefra_fis.item WHERE id = :id; END;");
  q.bindFloat("c", 10);
  q.bindFloat("id", 2);
  q.execSql();
  // The count adds up the statements of the block: two rows with conta 10, then id 2.
  EXPECT_EQ(q.rowsAffected(), 3);
  q.setSql("select count(*) from zefra_fis.item");
  q.open();
  EXPECT_EQ(q.field(0).asInteger(), 0);
}

TEST_F(QueryTest, PreparedOnceReopensWithNewValues) {
  q.setSql("select count(*) from zefra_fis.item where conta = :c");
  q.prepare();
  // Each pass binds and opens again without a close or a new prepare, and must see the new value,
  // not the previous result.
  for (auto [conta, n] : std::vector<std::pair<double, int64_t>>{{10, 2}, {20, 1}, {30, 0}}) {
    q.bindFloat("c", conta);
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), n);
  }
  EXPECT_TRUE(q.prepared());
}

}  // namespace
