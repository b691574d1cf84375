/*
 * Judges the generator by the databases it leaves behind. Whole databases are flattened to text to
 * show that the seed decides the data, entries are added up in cents to show that they balance,
 * and a table of queries shows which special cases the sample holds and which it must not. Each
 * test builds its own databases in memory through generatedDatabase, so the tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "erpdb/sqlite_util.h"
#include "fixture.h"

namespace erpdb::test {
namespace {

// Every row of every table as text (the password tables have random salts
// and are left out).
std::string content(sqlite3* db) {
  std::string all;
  // Tables are taken by name and rows sorted on all columns, so the text depends on what is stored
  // and not on the order of insertion. SQLite's own tables are left out.
  Stmt tables(db,
              "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
              "AND name NOT IN ('ZEFRA__USUARIO', 'ZEFRA__PAPEL') ORDER BY name");
  while (tables.step()) {
    std::string name = tables.text(0);
    // The heading keeps one table's rows apart from the next one's, and an empty table still
    // leaves a trace.
    all += "#" + name + "\n";
    // This statement is prepared only to learn the column count and is never stepped. The
    // temporary lives until the end of the full expression, long enough for the call.
    int n = sqlite3_column_count(Stmt(db, "SELECT * FROM " + name).get());
    std::string order;
    // For three columns this gives "1, 2, 3"; a number in ORDER BY stands for the column at that
    // position. Rows that still tie are equal throughout, so their order cannot change the text.
    for (int i = 1; i <= n; ++i) order += (i > 1 ? ", " : "") + std::to_string(i);
    Stmt rows(db, "SELECT * FROM " + name + " ORDER BY " + order);
    while (rows.step()) {
      // The bar after each value keeps the pair 1 and 23, written "1|23|", different from 12 and
      // 3, written "12|3|".
      for (int i = 0; i < n; ++i) all += rows.text(i) + "|";
      all += "\n";
    }
  }
  return all;
}

TEST(Generator, SameSeedSameDataOtherSeedOtherData) {
  auto a = generatedDatabase(3000, 42);
  auto b = generatedDatabase(3000, 42);
  auto c = generatedDatabase(3000, 43);
  // The strings are compared inside EXPECT_TRUE because EXPECT_EQ would print both whole databases
  // on a mismatch.
  EXPECT_TRUE(content(a.get()) == content(b.get()));
  EXPECT_FALSE(content(a.get()) == content(c.get()));
}

TEST(Generator, EveryEntryBalancesAndTheItemCountIsExact) {
  // Two is the smallest count that can make an entry. Three items must form a single entry, as two
  // entries would need four, and the other odd counts also force an entry with more than two
  // items.
  for (std::int64_t items : {2, 3, 5, 97, 5000}) {
    auto db = generatedDatabase(items, 7);
    EXPECT_EQ(number(db.get(), "SELECT COUNT(*) FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL"), items);
    // The LEFT JOIN keeps entries without items, whose COUNT of 0 is below 2, so they are reported
    // too. Sums are taken in whole cents because binary fractions do not add exactly: 0.1 + 0.2 is
    // not 0.3, but 10 + 20 is 30.
    EXPECT_EQ(number(db.get(), R"sql(
SELECT COUNT(*) FROM (
  SELECT L.ID_LANCAMENTO_CONTABIL FROM ZEFRA_FIS__LANCAMENTO_CONTABIL L
    LEFT JOIN ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I USING (ID_LANCAMENTO_CONTABIL)
   GROUP BY 1
  HAVING COUNT(I.ID_ITEM_LANCAMENTO) < 2
      OR SUM(CASE I.TIPO WHEN 'D' THEN CAST(ROUND(I.VALOR * 100) AS INTEGER) ELSE 0 END) <>
         SUM(CASE I.TIPO WHEN 'C' THEN CAST(ROUND(I.VALOR * 100) AS INTEGER) ELSE 0 END)))sql"),
              0)
        << items << " items";
    // Covers what the balance query rounds away: an amount of 10.004 counts there as 1000 cents
    // and is caught only here.
    EXPECT_EQ(number(db.get(),
                     "SELECT COUNT(*) FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL "
                     "WHERE VALOR <= 0 OR ROUND(VALOR, 2) <> VALOR"),
              0);
  }
}

// What the reports and tests of the module rely on being in the sample.
TEST(Generator, SampleHoldsTheCasesTheReportsNeed) {
  auto db = generatedDatabase(20000, 1);
  sqlite3* h = db.get();
  struct Check {
    const char* what;
    const char* sql;
  };
  // Each query gives one number that must be above zero. Counts do so directly, and a comparison
  // gives 1 or 0 in SQLite. Where nothing may be found, the count itself is compared with 0: a
  // result account with 150.00 debit and 150.00 credit sums to 15000 - 15000 = 0, is not listed,
  // and leaves COUNT(*) = 0 true.
  const Check checks[] = {
      {"a whole year",
       "SELECT MIN(DATA) = '2025-01-01' AND MAX(DATA) = '2025-12-31' FROM "
       "ZEFRA_FIS__LANCAMENTO_CONTABIL"},
      {"an inactive branch",
       "SELECT COUNT(*) FROM ZEFRA_FIS__FILIAL WHERE ATIVO = 0 AND COLIGADA = 0"},
      {"an affiliated company", "SELECT COUNT(*) FROM ZEFRA_FIS__FILIAL WHERE COLIGADA = 1"},
      {"a company without branches",
       "SELECT COUNT(*) FROM ZEFRA_FIS__EMPRESA E WHERE NOT EXISTS (SELECT 1 FROM "
       "ZEFRA_FIS__FILIAL F "
       "WHERE E.CODIGO_EMPRESA IN (F.CODIGO_EMPRESA, F.CODIGO_EMPRESA_FILIAL))"},
      {"logos",
       "SELECT COUNT(*) FROM ZEFRA_FIS__EMPRESA WHERE HEX(SUBSTR(LOGOTIPO, 1, 2)) = '424D'"},
      {"head-office items",
       "SELECT COUNT(*) FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL WHERE ID_FILIAL IS NULL"},
      {"several counterparts",
       "SELECT COUNT(*) FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL WHERE ID_ITEM_LANCAMENTO < 400 "
       "AND "
       "ZEFRA_FIS__PKG_LANCAMENTO_CONTABIL__CONTRA_PARTIDA(ID_LANCAMENTO_CONTABIL, "
       "ID_ITEM_LANCAMENTO) = 'DIVERSOS'"},
      {"every analytic origin",
       "SELECT COUNT(DISTINCT ORIGEM_ANALITICA) = 6 FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL"},
      {"documents with separators and line breaks",
       "SELECT COUNT(*) FROM ZEFRA_FIS__LANCAMENTO_CONTABIL WHERE INSTR(DOCUMENTO, ';') AND "
       "INSTR(DOCUMENTO, CHAR(10))"},
      {"entries never changed and changed",
       "SELECT COUNT(DISTINCT DATA_ALTERACAO IS NULL) = 2 FROM ZEFRA_FIS__LANCAMENTO_CONTABIL"},
      {"several entries a day with sequences",
       "SELECT MAX(SEQUENCIAL_DIA) > 3 FROM ZEFRA_FIS__LANCAMENTO_CONTABIL"},
      {"inactive cost objects three levels down",
       "SELECT COUNT(*) FROM ZEFRA_GER__OBJETO_CUSTO C JOIN ZEFRA_GER__OBJETO_CUSTO P ON "
       "P.CODIGO_OBJETO_CUSTO = "
       "C.CODIGO_OBJETO_CUSTO_PAI WHERE C.ATIVO = 0 AND P.CODIGO_OBJETO_CUSTO_PAI IS NOT NULL"},
      {"a pending release",
       "SELECT ZEFRA_FIS__PKG_CONTABILIZACAO__VERIFICA_LIBERACAO(1, '2025-01-01') IS NOT NULL"},
      {"the attribute names",
       "SELECT COUNT(*) FROM ZEFRA__CONFIG_ZEFRA WHERE NOME_ATRIBUTO_TRES_OBJ_CUSTO IS NOT NULL"},
      {"the book numbering of the year",
       "SELECT COUNT(*) FROM ZEFRA_FIS__CONFIGURACAO_EXERCICIO WHERE CODIGO_EMPRESA = 1 AND "
       "'2025-06-30' BETWEEN DATA_INICIO AND DATA_FINAL AND NUMERO_LIVRO > 0 AND PAGINA_DIARIO > "
       "0"},
      {"creation history of integrated entries",
       "SELECT COUNT(*) FROM ZEFRA_FIS__HIST_INTEGRACAO_CONTABIL"},
      {"known error messages", "SELECT COUNT(*) FROM ZEFRA__MENSAGEM_ERRO"},
      {"monthly balances", "SELECT COUNT(*) FROM ZEFRA_FIS__SALDO_CONTA"},
      {"year-end closing entries of each company under their own origin",
       "SELECT COUNT(DISTINCT L.CODIGO_EMPRESA) = 3 FROM ZEFRA_FIS__LANCAMENTO_CONTABIL L "
       "JOIN ZEFRA_FIS__ORIGEM O ON O.ID_ORIGEM = L.ORIGEM "
       "WHERE L.ORIGEM = 9 AND L.DATA = '2025-12-31'"},
      {"result accounts closed at the year's end",
       "SELECT COUNT(*) = 0 FROM (SELECT I.EMPRESA_LANCAMENTO, I.CODIGO_CONTA_CONTABIL "
       "FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I JOIN ZEFRA_FIS__CONTA_CONTABIL C "
       "USING (CODIGO_CONTA_CONTABIL) WHERE C.CLASSIFICACAO LIKE '3%' "
       "GROUP BY 1, 2 HAVING SUM(CASE I.TIPO WHEN 'D' THEN CAST(ROUND(I.VALOR * 100) AS INTEGER) "
       "ELSE -CAST(ROUND(I.VALOR * 100) AS INTEGER) END) <> 0)"},
  };
  // A NULL or a missing row counts as 0 and so fails. EXPECT lets the remaining cases run, and the
  // label tells which one failed.
  for (const auto& c : checks) EXPECT_GT(number(h, c.sql).value_or(0), 0) << c.what;
  // What must not be there: postings to the branch closed before the sample
  // year, and origins or sub-origins the entries listing's legend does not
  // decode (a sub-origin belongs to its entry's origin). The year-end closing
  // entries keep an origin of their own (9), which the legend does not list.
  const Check absent[] = {
      {"items on an inactive branch",
       "SELECT COUNT(*) FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I JOIN ZEFRA_FIS__FILIAL F "
       "USING (ID_FILIAL) WHERE F.ATIVO = 0"},
      {"origins outside the legend",
       "SELECT COUNT(*) FROM ZEFRA_FIS__LANCAMENTO_CONTABIL "
       "WHERE ORIGEM NOT IN (0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 15, 16)"},
      {"sub-origins outside the legend or their origin",
       "SELECT COUNT(*) FROM ZEFRA_FIS__HIST_INTEGRACAO_CONTABIL H JOIN "
       "ZEFRA_FIS__LANCAMENTO_CONTABIL L USING (ID_LANCAMENTO_CONTABIL) WHERE NOT EXISTS "
       "(SELECT 1 FROM ZEFRA_FIS__SUB_ORIGEM S WHERE S.ID_SUB_ORIGEM = H.SUB_ORIGEM AND "
       "S.ID_ORIGEM = L.ORIGEM)"},
  };
  // The fallback is -1 here, since with 0 a query that returned nothing would pass as a case
  // rightly absent.
  for (const auto& c : absent) EXPECT_EQ(number(h, c.sql).value_or(-1), 0) << c.what;
  EXPECT_EQ(number(h, "SELECT COUNT(*) FROM ZEFRA_FIS__SUB_ORIGEM"), 39);
  EXPECT_EQ(text(h, "SELECT DESCRICAO FROM ZEFRA_FIS__SUB_ORIGEM WHERE ID_SUB_ORIGEM = 'CPR'"),
            "Produção (Abate e Produção)");
  // The chart keeps the referential texts (accents read from ISO-8859-1).
  EXPECT_EQ(text(h,
                 "SELECT DESCRICAO FROM ZEFRA_FIS__CONTA_CONTABIL WHERE CODIGO_EMPRESA = 1 "
                 "AND CLASSIFICACAO = '1.01.01.02.01'"),
            "Bancos Conta Movimento - No País");
}

}  // namespace
}  // namespace erpdb::test
