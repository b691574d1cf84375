/*
 * Checks db::translate(), which turns Oracle SQL into SQLite's dialect or, given
 * db::Target::PostgreSQL, into that of a PostgreSQL server. No database is opened: text goes in,
 * and a Translation with its statements and parameter names comes out. The case tables compare the
 * whole output, so letter case and spacing count too. Other tests look at parameter numbering, at
 * blocks split into statements, and at running sums taken out of the SQL for the reader of the
 * rows to add up. Input that cannot be translated has to end in a db::Error that tells the cause
 * without repeating a role password.
 */
#include "db/dialect.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* rule;
  const char* oracle;
  // Expected text for the target under test; the PostgreSQL table further down uses this field for
  // its own output.
  const char* sqlite;
};

// Pairs of Oracle input and exact output. Two blanks in a row are left where a ROWNUM condition
// was taken out. LIMIT applies after grouping while ROWNUM counts before it, so the count(*) case
// limits inside a subquery. For "rownum < :n" the limit is (?1) - 1: with 5 bound, 4 rows pass.
// SQLite would divide 7/2 to 3, so * 1.0 makes it 3.5. It also sorts NULLs first when ascending,
// where Oracle puts them last, hence the explicit NULLS clauses.
const Case kCases[] = {
    {"schema-qualified table, aliased by its own name",
     "select razao_social from zefra_fis.empresa where codigo_empresa = 1",
     "SELECT RAZAO_SOCIAL FROM ZEFRA_FIS__EMPRESA EMPRESA WHERE CODIGO_EMPRESA = 1"},
    {"qualified table with alias keeps it",
     "SELECT E.X FROM ZEFRA_FIS.EMPRESA E, zefra.clausula_in c",
     "SELECT E.X FROM ZEFRA_FIS__EMPRESA E, ZEFRA__CLAUSULA_IN C"},
    {"package function call",
     "SELECT ZEFRA_FIS.PKG_RAZAO_CONTABIL.SALDO_ANTERIOR(:A, 2) S FROM DUAL",
     "SELECT ZEFRA_FIS__PKG_RAZAO_CONTABIL__SALDO_ANTERIOR(?1, 2) S FROM DUAL"},
    {"qualified name as a value is a call",
     "SELECT LOGOTIPO FROM ZEFRA_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = ZEFRA.PKG_ZEFRA.GET_EMPRESA",
     "SELECT LOGOTIPO FROM ZEFRA_FIS__EMPRESA EMPRESA\n WHERE CODIGO_EMPRESA = "
     "ZEFRA__PKG_ZEFRA__GET_EMPRESA()"},
    {"alias.column is not a schema", "select i.valor from t i", "SELECT I.VALOR FROM T I"},
    {"USER and SYSDATE", "select user \"USER\", SYSDATE \"Data\" from dual",
     "SELECT ORA_USER() \"USER\", ORA_SYSDATE() \"Data\" FROM DUAL"},
    {"column named USER keeps its name", "select l.user from t l", "SELECT L.USER FROM T L"},
    {"concatenation", "select a || '-' || b x from t", "SELECT ORA_CONCAT(A,'-',B) X FROM T"},
    {"concatenation with functions and nested parentheses",
     "SELECT '('||TO_CHAR(F.C,'09')||') '||E.R R FROM T",
     "SELECT ORA_CONCAT('(',TO_CHAR(F.C,'09'),') ',E.R) R FROM T"},
    {"|| has the precedence of + and -, left to right", "select 1 + 2 || 'x' from dual",
     "SELECT ORA_CONCAT(1 + 2,'x') FROM DUAL"},
    {"a difference after || subtracts from the concatenation", "select a || b - c from t",
     "SELECT ORA_SUB(ORA_CONCAT(A,B),C) FROM T"},
    {"+ and - follow Oracle's types; plain numbers stay as they are",
     "select l.data + 1, 2 - 1, x - y * z from t",
     "SELECT ORA_ADD(L.DATA,1), 2 - 1, ORA_SUB(X,Y * Z) FROM T"},
    {"division of integers is exact", "select 7/2, a / b / c from t",
     "SELECT 7 * 1.0 / 2, A * 1.0 / B * 1.0 / C FROM T"},
    {"DECODE is a CASE that matches NULL with NULL",
     "select decode(a, null, 'n', 'x', f(b), 'o') from t",
     "SELECT CASE WHEN (A) IS NULL THEN 'n' WHEN (A) IS ('x') THEN F(B) ELSE 'o' END FROM T"},
    {"DECODE of a parameter with a number compares numbers", "select decode(:e, 0, 'c') from t",
     "SELECT CASE WHEN (ORA_NUM(?1)) IS (0) THEN 'c' END FROM T"},
    {"a parameter compared with a number converts as Oracle",
     "select 1 from dual where :p = 0 and -1 < :q and :r between 1 and 2 and :s = c",
     "SELECT 1 FROM DUAL WHERE ORA_NUM(?1) = 0 AND -1 < ORA_NUM(?2) AND ORA_NUM(?3) BETWEEN 1 "
     "AND 2 AND ?4 = C"},
    {"NULLs last ascending, first descending, unless named",
     "select a from t order by a, b desc, c nulls first, 2 -- two\n",
     "SELECT A FROM T ORDER BY A NULLS LAST, B DESC NULLS FIRST, C NULLS FIRST, 2 NULLS LAST -- "
     "two\n"},
    {"* binds tighter than ||", "select a * 2 || b from t", "SELECT ORA_CONCAT(A * 2,B) FROM T"},
    {"|| inside CASE and a comparison", "select case when a = b || c then d || e else f end from t",
     "SELECT CASE WHEN A = ORA_CONCAT(B,C) THEN ORA_CONCAT(D,E) ELSE F END FROM T"},
    {"empty string literal is NULL", "select nvl(x, '') from t where y = 'it''s'",
     "SELECT NVL(X, NULL) FROM T WHERE Y = 'it''s'"},
    {"string literals and comments untouched",
     "select /*+ ordered use_nl(L) */ /*8363*/ 'a.b || user' -- from zefra.x where rownum = 1\n"
     "from dual",
     "SELECT /*+ ordered use_nl(L) */ /*8363*/ 'a.b || user' -- from zefra.x where rownum = 1\n"
     "FROM DUAL"},
    {"named parameters: same name once, any case, :1",
     "select * from t where a = :Empresa and b = :EMPRESA and c = :1",
     "SELECT * FROM T WHERE A = ?1 AND B = ?1 AND C = ?2"},
    {"ROWNUM = 1 on an outer select",
     "select codigo_empresa from (\nselect codigo_empresa from zefra_fis.filial\nunion all\n"
     "select codigo_empresa from zefra_fis.empresa\n) where rownum = 1",
     "SELECT CODIGO_EMPRESA FROM (\nSELECT CODIGO_EMPRESA FROM ZEFRA_FIS__FILIAL FILIAL\nUNION "
     "ALL\nSELECT CODIGO_EMPRESA FROM ZEFRA_FIS__EMPRESA EMPRESA\n)  LIMIT 1"},
    {"ROWNUM <= n joined with AND", "select a from t where b = 1 and rownum <= 10",
     "SELECT A FROM T WHERE B = 1  LIMIT 10"},
    {"ROWNUM limits before sorting and grouping",
     "select count(*) from zefra_fis.item i where rownum <= 10 and i.x = 1 group by tipo",
     "SELECT COUNT(*) FROM (SELECT * FROM ZEFRA_FIS__ITEM I WHERE  I.X = 1  LIMIT 10 OFFSET 0) I "
     "GROUP BY "
     "TIPO"},
    {"ROWNUM > n is decided by the first row", "select a from t where rownum > 0",
     "SELECT A FROM T WHERE 1 > 0"},
    {"ROWNUM < :n first", "select a from t where rownum < :n and b = 2",
     "SELECT A FROM T WHERE  B = 2 LIMIT (?1) - 1"},
    {"ROWNUM as a value", "select rownum linha from t", "SELECT ROW_NUMBER() OVER () LINHA FROM T"},
    {"DELETE without FROM", "DELETE ZEFRA.CLAUSULA_IN WHERE CHAVE = :Chave",
     "DELETE FROM ZEFRA__CLAUSULA_IN WHERE CHAVE = ?1"},
    {"DELETE FROM unchanged", "delete from t", "DELETE FROM T"},
    {"TABLE(f(x))", "select * from table(zefra.pkg.lista(:a)) x",
     "SELECT * FROM ZEFRA__PKG__LISTA(?1) X"},
    {"MINUS", "select a from t minus select a from u", "SELECT A FROM T EXCEPT SELECT A FROM U"},
    {"DATE literal", "select * from t where d >= date '2024-01-31'",
     "SELECT * FROM T WHERE D >= '2024-01-31'"},
    {"procedure call", "ZEFRA.PKG_ZEFRA.SET_EMPRESA(:empresa)",
     "SELECT ZEFRA__PKG_ZEFRA__SET_EMPRESA(?1)"},
    {"procedure without arguments", "ZEFRA.SET_NLS_PARAMETERS;",
     "SELECT ZEFRA__SET_NLS_PARAMETERS()"},
    {"INSERT into a qualified table",
     "INSERT INTO ZEFRA.CLAUSULA_IN ( CHAVE , \nNUMERO ) \nVALUES ( :CHAVE , :DADOS )",
     "INSERT INTO ZEFRA__CLAUSULA_IN ( CHAVE , \nNUMERO ) \nVALUES ( ?1 , ?2 )"},
    {"analytic SUM keeps its window",
     "SUM(x.movimento) over(partition by x.QUEBRA order by x.QUEBRA rows unbounded preceding) S",
     "ORA_SUM(X.MOVIMENTO) OVER(PARTITION BY X.QUEBRA ORDER BY X.QUEBRA NULLS LAST ROWS UNBOUNDED "
     "PRECEDING) S"},
    {"functions SQLite also has go to the layer's versions",
     "select substr(a, 1, 2), x.length, length (b), count(*) from t x",
     "SELECT ORA_SUBSTR(A, 1, 2), X.LENGTH, ORA_LENGTH (B), COUNT(*) FROM T X"},
    {"trailing semicolon dropped", "select 1 from dual;", "SELECT 1 FROM DUAL"},
    {"Oracle's own package call",
     "DBMS_SESSION.SET_ROLE('ZEFRA_USER IDENTIFIED BY \"' || :senha || '\"')",
     "SELECT DBMS_SESSION__SET_ROLE(ORA_CONCAT('ZEFRA_USER IDENTIFIED BY \"',?1,'\"'))"},
};

TEST(Dialect, TranslatesOracleToSqlite) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rule);
    db::Translation t = db::translate(c.oracle);
    // ASSERT, not EXPECT: with no statement the next line would index an empty vector. It ends the
    // whole test, so later cases do not run.
    ASSERT_EQ(t.statements.size(), 1u);
    EXPECT_EQ(t.statements[0].sql, c.sqlite);
  }
}

// The same rules for a PostgreSQL server: the server's names, its
// placeholders and the session's pg_temp functions.
TEST(Dialect, TranslatesOracleToPostgres) {
  // Here a table keeps its dot, ZEFRA_FIS.EMPRESA, while schema and package fold into one name,
  // ZEFRA_FIS__PKG_RAZAO_CONTABIL. Session functions carry pg_temp because PostgreSQL does not
  // look in the temporary schema for an unqualified function name. The branches of a CASE must
  // agree in type, so in the DECODE case the text 'n' makes ORA_TXT wrap B as well. IS NOT
  // DISTINCT FROM treats two NULLs as equal, where a plain = would yield NULL.
  const Case cases[] = {
      {"tables keep their schema; a package is a schema of its own; the IN-list is the "
       "session's",
       "select ZEFRA_FIS.PKG_RAZAO_CONTABIL.SALDO_ANTERIOR(:a, 2) s from zefra_fis.empresa, "
       "zefra.clausula_in c",
       "SELECT ZEFRA_FIS__PKG_RAZAO_CONTABIL.SALDO_ANTERIOR($1, 2) S FROM ZEFRA_FIS.EMPRESA "
       "EMPRESA, pg_temp.CLAUSULA_IN C"},
      {"a package value without parentheses is a call",
       "select 1 from dual where x = ZEFRA.PKG_ZEFRA.GET_EMPRESA",
       "SELECT 1 FROM DUAL WHERE X = ZEFRA__PKG_ZEFRA.GET_EMPRESA()"},
      {"USER, SYSDATE, || of any type, + and - of Oracle's types",
       "select user, sysdate + 1, a || 2 from t",
       "SELECT pg_temp.ORA_USER(), pg_temp.ORA_ADD(pg_temp.ORA_SYSDATE(),1), "
       "pg_temp.ORA_CONCAT(pg_temp.ORA_TXT(A),pg_temp.ORA_TXT(2)) FROM T"},
      {"DECODE matches NULL with NULL; results take the first one's type",
       "select decode(a, null, 'n', 1, b) from t",
       "SELECT CASE WHEN (A) IS NULL THEN pg_temp.ORA_TXT('n') WHEN (A) IS NOT DISTINCT FROM (1) "
       "THEN pg_temp.ORA_TXT(B) END FROM T"},
      {"Oracle's functions are the session's; SUM is the server's exact one",
       "select nvl(sum(v), 0), to_char(d, 'DD/MM/YYYY'), substr(a, 2) from t",
       "SELECT pg_temp.ORA_NVL(SUM(V), 0), pg_temp.ORA_TO_CHAR(D, 'DD/MM/YYYY'), "
       "pg_temp.ORA_SUBSTR(A, 2) FROM T"},
      {"DATE literal, and a subquery without alias gets one",
       "select count(*) from (select d from t where d >= date '2025-01-01')",
       "SELECT COUNT(*) FROM (SELECT D FROM T WHERE D >= TIMESTAMP '2025-01-01') ORA_FROM_7 "},
      {"a running sum stays the server's window",
       "select id, sum(v) over (order by id rows unbounded preceding) s from t order by id",
       "SELECT ID, SUM(V) OVER (ORDER BY ID NULLS LAST ROWS UNBOUNDED PRECEDING) S FROM T ORDER BY "
       "ID NULLS LAST"},
      {"SET ROLE: the server checks the password", "SET ROLE ZEFRA_USER IDENTIFIED BY :senha",
       "SELECT pg_temp.ORA_SET_ROLE('ZEFRA_USER', $1)"},
      {"Oracle's own package call",
       "DBMS_SESSION.SET_ROLE('ZEFRA_USER IDENTIFIED BY \"' || :senha || '\"')",
       "SELECT pg_temp.ORA_DBMS_SET_ROLE(pg_temp.ORA_CONCAT(pg_temp.ORA_TXT('ZEFRA_USER "
       "IDENTIFIED BY \"'),pg_temp.ORA_TXT($1),pg_temp.ORA_TXT('\"')))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    db::Translation t = db::translate(c.oracle, db::Target::PostgreSQL);
    ASSERT_EQ(t.statements.size(), 1u);
    EXPECT_EQ(t.statements[0].sql, c.sqlite);
  }
}

TEST(Dialect, ParameterNamesInOrderOfFirstUse) {
  db::Translation t = db::translate("select :b, :A, :B, :1 from dual");
  // :B is the same parameter as :b, and the first spelling is the one kept, so four markers give
  // three names.
  EXPECT_EQ(t.params, (std::vector<std::string>{"b", "A", "1"}));
  // The index counts from 0 and ignores case; the placeholder number is one higher, so "a" at
  // index 1 is ?2.
  EXPECT_EQ(t.paramIndex("a"), 1);
  EXPECT_EQ(t.paramIndex("x"), -1);
  EXPECT_EQ(t.statements[0].paramCount, 3);
}

TEST(Dialect, AnonymousBlockBecomesStatements) {
  db::Translation t = db::translate(
      "BEGIN ZEFRA.PKG_ZEFRA.SET_EMPRESA(:empresa); DELETE ZEFRA.CLAUSULA_IN WHERE CHAVE = :k; "
      "END;");
  ASSERT_TRUE(t.block);
  ASSERT_EQ(t.statements.size(), 2u);
  EXPECT_EQ(t.statements[0].sql, "SELECT ZEFRA__PKG_ZEFRA__SET_EMPRESA(?1)");
  EXPECT_EQ(t.statements[1].sql, "DELETE FROM ZEFRA__CLAUSULA_IN WHERE CHAVE = ?2");
  // Numbering runs through the whole block: empresa is ?1, k is ?2. The count is 2 although this
  // statement uses one parameter, as SQLite counts up to the highest placeholder number.
  EXPECT_EQ(t.statements[1].paramCount, 2);
}

TEST(Dialect, SetRoleCallsTheDatabase) {
  db::Translation t = db::translate("SET ROLE ZEFRA_USER IDENTIFIED BY \"s3cr'et\"");
  ASSERT_EQ(t.statements.size(), 1u);
  // The double quotes go, the password keeps its lower case, and the apostrophe inside it is
  // doubled to stay within the SQL literal.
  EXPECT_EQ(t.statements[0].sql, "SELECT ORA_SET_ROLE('ZEFRA_USER', 's3cr''et')");
}

TEST(Dialect, RefusesWhatItCannotTranslate) {
  struct Bad {
    const char* sql;
    // A fragment the message must contain, not the full text; "parenthes" fits both the singular
    // and the plural.
    const char* mentions;
  };
  // A ROWNUM term under OR cannot become a LIMIT: with "rownum = 1 or b = 2" later rows still pass
  // when b is 2. In a UNION, a LIMIT would cut the whole result instead of one branch. DECODE
  // needs a value, a search and a result, so two arguments are too few.
  const Bad bad[] = {
      {"select * from a, b where a.x = b.x(+)", "(+)"},
      {"select * from a, b where a.x = b.x( + )", "(+)"},
      {"select x from t start with x = 1 connect by prior x = p", "CONNECT BY"},
      {"select (1 from dual", "parenthes"},
      {"select 1) from dual", "parenthes"},
      {"select 'abc from dual", "unterminated string"},
      {"select 1 /* open", "unterminated comment"},
      {"delete t; delete u", "more than one statement"},
      {"select a from t where rownum = 1 or b = 2", "ROWNUM"},
      {"select a from t where rownum = 1 union select b from u", "ROWNUM"},
      {"select count(*) from a join b on a.x = b.x where rownum <= 2", "join"},
      {"select decode(a, 1) from t", "DECODE"},
      {"SET ROLE ZEFRA_USER IDENTIFIED", "SET ROLE"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.sql);
    try {
      db::translate(b.sql);
      ADD_FAILURE() << "no error";
    } catch (const db::Error& e) {
      EXPECT_NE(std::string(e.what()).find(b.mentions), std::string::npos) << e.what();
    }
  }
}

// Deep nesting ends in an error, not a stack overflow, and long operand
// lists translate in linear time (a quadratic pass would take minutes here).
TEST(Dialect, DeepNestingIsAnErrorAndLongListsAreLinear) {
  // The blank in "- " matters: two adjacent minus signs would start a comment. Signs need no
  // closing, while the other two openers get theirs below, so that depth is the one thing wrong
  // with the text.
  for (std::string open : {"(", "- ", "case when 1 = 1 then "}) {
    std::string sql = "select ";
    for (int i = 0; i < 20000; ++i) sql += open;
    sql += "1";
    if (open == "(") sql += std::string(20000, ')');
    if (open[0] == 'c')
      for (int i = 0; i < 20000; ++i) sql += " end";
    sql += " from dual";
    if (open == "- ") {
      EXPECT_NO_THROW(db::translate(sql));  // signs are a loop, not a recursion
      continue;
    }
    try {
      db::translate(sql);
      ADD_FAILURE() << "no error for " << open;
    } catch (const db::Error& e) {
      EXPECT_NE(std::string(e.what()).find("nested deeper"), std::string::npos) << e.what();
    }
  }
  // + becomes ORA_ADD, since the type of x is unknown, and || becomes ORA_CONCAT, while * stays an
  // operator. No time is measured: a quadratic pass would show only as a very slow test.
  for (const char* op : {" + ", " || ", " * "}) {
    std::string sql = "select 1";
    for (int i = 0; i < 50000; ++i) sql += std::string(op) + "x";
    sql += " from dual";
    EXPECT_NO_THROW(db::translate(sql));
  }
}

TEST(Dialect, ErrorsNeverQuoteARolePassword) {
  // The mistake sits after the password, then before it, then inside a block, so the message is
  // checked for different positions of the error.
  for (const char* sql :
       {"SET ROLE R IDENTIFIED BY topsecret extra", "SET ROLE IDENTIFIED BY topsecret",
        "begin SET ROLE R IDENTIFIED BY topsecret x; end;"}) {
    try {
      db::translate(sql);
      ADD_FAILURE() << "no error for " << sql;
    } catch (const db::Error& e) {
      EXPECT_EQ(std::string(e.what()).find("topsecret"), std::string::npos) << e.what();
    }
  }
}

}  // namespace

namespace {

// The running totals the outermost query's own order lets the reader add
// up: how many, and what takes each window's place.
struct RunningCase {
  const char* what;
  const char* oracle;
  // Windows taken out of the SQL; 0 means the window function stays and the database computes it.
  std::size_t sums;
};

// A window can go when rows arrive grouped and in the window's own order, so that the reader can
// add as it goes. The first case partitions by g, h and the query sorts by h, g, id: the keys come
// first, and their order among themselves does not matter. With "g, id desc" this fails: for v 10
// at id 1 and 5 at id 2 the window gives 10 and 15, but adding in arrival order gives 5 at id 2
// and 15 at id 1. A star after the window hides how many columns follow it.
const RunningCase kRunning[] = {
    {"two windows, the keys leading the query's order in any order",
     "select x.*, sum(x.v) over(partition by x.g, x.h order by x.h, x.g, x.id rows unbounded "
     "preceding) a, sum(v) over (partition by h order by x.h, x.g, x.id rows between unbounded "
     "preceding and current row) as b from (select * from t) x where x.v > 0 order by h, g, id",
     2},
    {"descending order with its nulls placement",
     "select g, v, sum(v) over(partition by g order by g desc, id rows unbounded preceding) s "
     "from t order by g desc nulls first, id",
     1},
    {"order other than the window's",
     "select g, sum(v) over(partition by g order by g, id rows "
     "unbounded preceding) s from t order by g, id desc",
     0},
    {"keys not leading the order",
     "select sum(v) over(partition by g order by id rows unbounded preceding) s from t order by id",
     0},
    {"a frame that is not a running total",
     "select sum(v) over(partition by g order by g, id rows between 1 preceding and current row) s "
     "from t order by g, id",
     0},
    {"two sources",
     "select sum(t.v) over(partition by t.g order by t.g rows unbounded preceding) s "
     "from t, u where t.id = u.id order by t.g",
     0},
    {"rows limited",
     "select sum(v) over(partition by g order by g, id rows unbounded preceding) s "
     "from t where rownum <= 5 order by g, id",
     0},
    {"an alias hides the ordering column",
     "select sum(v) over(partition by g order by g, id rows unbounded preceding) s, 1 g from t "
     "order by g, id",
     0},
    {"a star after the window",
     "select sum(v) over(partition by g order by g, id rows unbounded "
     "preceding) s, t.* from t order by g, id",
     0},
    {"grouped",
     "select g, sum(v) over(partition by g order by g rows unbounded preceding) s from "
     "t group by g, v order by g",
     0},
};

TEST(Dialect, RunningTotalsInTheQuerysOwnOrderAreLeftToTheReader) {
  for (const RunningCase& c : kRunning) {
    SCOPED_TRACE(c.what);
    const db::Translation t = db::translate(c.oracle);
    // A reference into t, which therefore has to stay alive for the rest of the loop body.
    const db::TranslatedStatement& s = t.statements.front();
    EXPECT_EQ(s.runningSums.size(), c.sums);
    if (c.sums == 0) {
      EXPECT_NE(s.sql.find("OVER"), std::string::npos);
      EXPECT_EQ(s.trailing, 0);
      continue;
    }
    EXPECT_EQ(s.sql.find("OVER"), std::string::npos);
    int trailing = 0;
    // A sum accounts for one plus the number of its keys. The first window of kRunning[0]
    // partitions by g and h, so it adds 1 + 2 = 3 to trailing.
    for (const auto& r : s.runningSums) trailing += 1 + static_cast<int>(r.keys.size());
    EXPECT_EQ(s.trailing, trailing);
  }
  // A copy this time: the Translation is a temporary, and a reference into it would dangle after
  // this line.
  const db::TranslatedStatement s = db::translate(kRunning[0].oracle).statements.front();
  // A NULL under the same name holds the window's place, so the columns the caller asked for keep
  // their names and positions.
  EXPECT_NE(s.sql.find("NULL A,"), std::string::npos) << s.sql;
  EXPECT_NE(s.sql.find("NULL AS B"), std::string::npos) << s.sql;
  // Position counted from the end of the select list: b is last, 0, and a stands one before it, 1.
  // Counting from the front would not work, as x.* expands to a number of columns the SQL text
  // does not tell.
  EXPECT_EQ(s.runningSums[0].fromEnd, 1);
  EXPECT_EQ(s.runningSums[1].fromEnd, 0);
  EXPECT_EQ(s.runningSums[0].keys.size(), 2u);
}

}  // namespace
