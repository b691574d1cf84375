/*
 * Clicks grid titles against an in-memory SQLite table and checks both the rewritten SQL and the
 * row order the grid's model then shows. The click handler gets only the grid and a column number,
 * and the effect is read back from the query behind the grid's model.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QTableView>

#include "db/database.h"
#include "db/query.h"
#include "db/query_model.h"
#include "framework/C_Consult_Form5.h"

namespace {

TEST(SortByColumn, GridTitleClicksReorderTheRowsAndKeepOneSortClause) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &handle), SQLITE_OK);
  {
    db::Database database("Data_Base");
    // The test opened this connection and closes it itself, after release() at the end of the
    // block.
    database.adopt(handle);
    database.execute("CREATE TABLE EMPRESA (CODIGO REAL, NOME TEXT)");
    database.execute("INSERT INTO EMPRESA VALUES (1, 'Zeta'), (2, 'Alfa'), (3, 'Mega')");
    db::Query query(database);
    query.setSql(
        std::vector<std::string>{"SELECT CODIGO, NOME AS \"DIZ \"\"NOME\"\"\"", "  FROM EMPRESA"});
    query.open();
    db::QueryModel model(query);
    TF_Consult_Form5 window;
    QTableView grid(&window);
    grid.setModel(&model);

    // Two clicks on one title must leave five lines: the two of the statement, two markers and one
    // ORDER BY.
    window.CliqueTitulo(&grid, 1);
    window.CliqueTitulo(&grid, 1);
    const std::vector<std::string> expected = {
        "SELECT CODIGO, NOME AS \"DIZ \"\"NOME\"\"\"", "  FROM EMPRESA", "/* Clausula WHERE */",
        "/* Clausula ORDER BY */", "ORDER BY \"DIZ \"\"NOME\"\"\""};
    EXPECT_EQ(query.sql().lines(), expected);
    ASSERT_TRUE(query.active());
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(0, 1).data().toString(), "Alfa");
    EXPECT_EQ(model.index(2, 1).data().toString(), "Zeta");

    window.CliqueTitulo(&grid, 0);
    EXPECT_EQ(query.sql().lines().back(), "ORDER BY \"CODIGO\"");
    EXPECT_EQ(query.sql().count(), 5u);
    // Ordered by CODIGO, the row with code 1 comes first, which is Zeta.
    EXPECT_EQ(model.index(0, 1).data().toString(), "Zeta");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A failing sort still gives the normal cursor back.
    EXPECT_ANY_THROW(window.CliqueTitulo(&grid, 7));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    database.release();
  }
  sqlite3_close(handle);
}

}  // namespace
