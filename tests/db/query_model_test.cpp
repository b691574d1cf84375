/*
 * Runs a table model over a db::Query on an in-memory database: rows appear when the query opens,
 * follow its filter and vanish on close.
 */
#include "db/query_model.h"

#include <gtest/gtest.h>

#include <QDate>

#include "test_db.h"

namespace {

TEST(QueryModel, ShowsTheVisibleRecordsAndFollowsTheQuery) {
  HostDb h;
  h.exec("create table t (id number, nome varchar2(20), data date)");
  h.exec("insert into t values (1, 'Ana', '2024-01-31'), (2, null, null), (3, 'Ana', null)");
  db::Query q(h.database);
  q.setSql("select id, nome, data from t order by id");
  db::QueryModel model(q);
  EXPECT_EQ(model.rowCount(), 0);
  q.open();
  ASSERT_EQ(model.rowCount(), 3);
  ASSERT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "NOME");
  EXPECT_EQ(model.data(model.index(0, 0)).toDouble(), 1.0);
  EXPECT_EQ(model.data(model.index(0, 2)).toDate(), QDate(2024, 1, 31));
  EXPECT_FALSE(model.data(model.index(1, 1)).isValid());  // null
  q.next();  // moving the cursor does not reset the view
  EXPECT_EQ(model.rowCount(), 3);
  // Ids 1 and 3 match, so the model shrinks to two rows.
  q.setFilter("nome", db::Value("Ana"));
  q.setFiltered(true);
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.data(model.index(1, 0)).toDouble(), 3.0);
  // Row 1 of the filtered view is id 3, which is record 2 of the query counting from 0.
  EXPECT_EQ(model.sourceRow(1), 2);
  q.close();
  EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace
