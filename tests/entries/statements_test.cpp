/*
 * Runs the report's statements against the test ledger and compares the rows they return. A test
 * starts from the March request, changes some options and passes it to itens, which prepares and
 * opens the query and turns each row into a short text such as 1/100D, so that one comparison
 * covers selection and order. Other tests read single columns, the choice of creation data and the
 * lists of users and origins. The branches come from the list the fixture stores, so changing it
 * changes the result of an unchanged request.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/query.h"
#include "entries/statements.h"
#include "fixture.h"

namespace {

using entries::Exibir;
using entries::Ordem;
using entries::Request;

// The order is left at its default, by date and document, and the filters are off. The branch memo
// stays at 0 and 1 even in tests that store another branch list.
Request marco() {
  Request p;
  p.periodo.empresa = testing_erp::kCompany;
  p.periodo.dataInicial = QDate(2025, 3, 1);
  p.periodo.dataFinal = QDate(2025, 3, 31);
  p.periodo.memoFilial = QStringLiteral("0\n1");
  return p;
}

class StatementsTest : public ::testing::Test {
 protected:
  StatementsTest() { livro.filiais({0, 1}); }

  // "entry/item" of every row, in the query's order.
  std::vector<std::string> itens(const Request& p) {
    // The row text is entry id, slash, value and type: 2/250.5D is the debit of 250.50 in entry 2.
    // The order is part of the result, so nothing is sorted here.
    entries::prepararRelatorio(q, p);
    q.open();
    std::vector<std::string> out;
    for (q.first(); !q.eof(); q.next())
      out.push_back(q.fieldByName("ID_LANCAMENTO_CONTABIL").asString() + "/" +
                    q.fieldByName("VALOR").asString() + q.fieldByName("TIPO").asString());
    return out;
  }

  testing_erp::LivroLancamentos livro;
  db::Query q;
};

using Itens = std::vector<std::string>;

TEST_F(StatementsTest, EachFilterOnAndOff) {
  // Within 03/03 document "AB 1" sorts before "NF 10", so entry 2 precedes entry 1 although its
  // sequence is higher. The debit precedes the credit within an entry.
  const Itens todos{"2/250.5D", "2/250.5C", "1/100D",  "1/100C",
                    "3/10D",    "3/10C",    "5/7.25D", "5/7.25C"};
  const struct {
    const char* caso;
    void (*liga)(Request&);
    Itens esperado;
  } casos[] = {
      {"no filter: entry 4 (no document) and other companies and months left out", [](Request&) {},
       todos},
      // Whole days: an entry keyed at 18:30 on the last day is in.
      {"created on 04/03",
       [](Request& p) {
         // Entry 2 is dated 03/03 but was created on 04/03, so it belongs here: the filter looks
         // at the creation, not at the entry's date.
         p.filtraCriacao = true;
         p.criacaoInicial = p.criacaoFinal = QDate(2025, 3, 4);
       },
       {"2/250.5D", "2/250.5C", "3/10D", "3/10C", "5/7.25D", "5/7.25C"}},
      {"created on 03/03",
       [](Request& p) {
         // The source document of entry 1 dates from 02/03. The entry is found by its own creation
         // on 03/03, even though the default display shows the source document's data.
         p.filtraCriacao = true;
         p.criacaoInicial = p.criacaoFinal = QDate(2025, 3, 3);
       },
       {"1/100D", "1/100C"}},
      {"off, with creation dates that would exclude everything",
       [](Request& p) { p.criacaoInicial = p.criacaoFinal = QDate(2020, 1, 1); }, todos},
      {"user ANA",
       [](Request& p) {
         p.filtraUsuario = true;
         p.usuario = QStringLiteral("ANA");
       },
       {"1/100D", "1/100C", "3/10D", "3/10C"}},
      {"user ticked with no user chosen", [](Request& p) { p.filtraUsuario = true; }, todos},
      {"origin 5",
       [](Request& p) {
         p.filtraOrigem = true;
         p.origem = 5;
       },
       {"2/250.5D", "2/250.5C"}},
      {"origin ticked with none chosen", [](Request& p) { p.filtraOrigem = true; }, todos},
      {"origin chosen but box cleared", [](Request& p) { p.origem = 5; }, todos},
      {"document NF 10",
       [](Request& p) {
         // Entry 6 has the same document number but belongs to company 8, so it stays out.
         p.filtraDocumento = true;
         p.documento = QStringLiteral("NF 10");
       },
       {"1/100D", "1/100C", "3/10D", "3/10C"}},
      {"document with quote and comment marks is a value, not statement text",
       [](Request& p) {
         p.filtraDocumento = true;
         p.documento = QStringLiteral("O'Neil; --");
       },
       {"5/7.25D", "5/7.25C"}},
      {"document ticked but empty", [](Request& p) { p.filtraDocumento = true; }, todos},
      {"value 100 to 250,50, both ends in",
       [](Request& p) {
         p.filtraValor = true;
         p.valorInicial = 100;
         p.valorFinal = 250.5;
       },
       {"2/250.5D", "2/250.5C", "1/100D", "1/100C"}},
      {"value 0 to 0", [](Request& p) { p.filtraValor = true; }, {}},
      {"value range upside down",
       [](Request& p) {
         // The ends are not swapped: no value is at least 250.50 and at most 100.
         p.filtraValor = true;
         p.valorInicial = 250.5;
         p.valorFinal = 100;
       },
       {}},
      {"every filter at once",
       [](Request& p) {
         // Entry 3 also meets the conditions on user, origin and document, but its items of 10 are
         // below 50, so entry 1 alone is left.
         p.filtraCriacao = true;
         p.criacaoInicial = QDate(2025, 3, 1), p.criacaoFinal = QDate(2025, 3, 31);
         p.filtraUsuario = true, p.usuario = QStringLiteral("ANA");
         p.filtraOrigem = true, p.origem = 1;
         p.filtraDocumento = true, p.documento = QStringLiteral("NF 10");
         p.filtraValor = true, p.valorInicial = 50, p.valorFinal = 1000;
       },
       {"1/100D", "1/100C"}},
  };
  for (const auto& c : casos) {
    // A fresh request for each case, so no filter carries over to the next one.
    Request p = marco();
    c.liga(p);
    EXPECT_EQ(itens(p), c.esperado) << c.caso;
  }
}

TEST_F(StatementsTest, PeriodCompanyAndBranches) {
  Request p = marco();
  p.periodo.dataInicial = p.periodo.dataFinal = QDate(2025, 3, 4);
  EXPECT_EQ(itens(p), (Itens{"3/10D", "3/10C", "5/7.25D", "5/7.25C"}));

  // The branch is tested on the item, not on the entry: the credit of entry 1 is listed without
  // its head office debit.
  livro.filiais({1});
  EXPECT_EQ(itens(marco()), (Itens{"2/250.5D", "2/250.5C", "1/100C"}));
  livro.filiais({0});
  EXPECT_EQ(itens(marco()), (Itens{"1/100D", "3/10D", "3/10C", "5/7.25D", "5/7.25C"}));
  // An empty list means no branch at all, not all of them.
  livro.filiais({});
  EXPECT_EQ(itens(marco()), Itens{});

  livro.filiais({0, 1});
  p = marco();
  // Entry 6 is the one entry of the other company, and its date lies in March too.
  p.periodo.empresa = testing_erp::kBranchCompany;
  EXPECT_EQ(itens(p), (Itens{"6/1D", "6/1C"}));
}

TEST_F(StatementsTest, BothOrdersAndChangingOrderBetweenRequests) {
  Request p = marco();
  p.ordem = Ordem::DataSequencia;
  EXPECT_EQ(itens(p), (Itens{"1/100D", "1/100C", "2/250.5D", "2/250.5C", "3/10D", "3/10C",
                             "5/7.25D", "5/7.25C"}));
  // The same query object takes the new order and then goes back, so an order left over from the
  // previous request would show up in the first row.
  p.ordem = Ordem::DataDocumento;
  EXPECT_EQ(itens(p)[0], "2/250.5D");
  p.ordem = Ordem::DataSequencia;
  EXPECT_EQ(itens(p)[0], "1/100D");
}

TEST_F(StatementsTest, ColumnsOfARow) {
  Request p = marco();
  p.ordem = Ordem::DataSequencia;
  entries::prepararRelatorio(q, p);
  q.open();
  // Reads the row the query stands on when called, so the same names give other values after each
  // next().
  auto campo = [&](const char* nome) { return q.fieldByName(nome).asString(); };
  EXPECT_EQ(campo("DATA"), "2025-03-03");
  // The head office has no branch code; the column is empty rather than 0.
  EXPECT_EQ(campo("CODIGO_FILIAL"), "");
  EXPECT_EQ(campo("CONTA_CONTABIL"), "1001");
  EXPECT_EQ(campo("CODIGO_OBJETO_CUSTO"), "3");
  EXPECT_EQ(campo("CODIGO_HISTORICO"), "101");
  EXPECT_EQ(campo("HISTORICO"), "Venda a vista NF 10 - item um");
  // The outer blanks of the stored description are gone. Two spaces stand before "item um" because
  // entry 1 has no complement of its own between the document and the item's.
  EXPECT_EQ(campo("HISTORICO_FINAL"), "Venda a vista NF 10  item um");
  EXPECT_EQ(campo("ANALITICO"), "CC - 12");
  EXPECT_EQ(campo("DEBITO"), "100");
  // An amount fills the column of its own type and leaves the other null, which the layout prints
  // as blank.
  EXPECT_TRUE(q.fieldByName("CREDITO").isNull());
  EXPECT_EQ(campo("SUB_ORIGEM"), "7");
  EXPECT_EQ(campo("USUARIO"), testing_erp::kUser);
  q.next();
  EXPECT_EQ(campo("CODIGO_FILIAL"), "1");
  EXPECT_TRUE(q.fieldByName("DEBITO").isNull());
  EXPECT_EQ(campo("CREDITO"), "100");
  EXPECT_TRUE(q.fieldByName("ANALITICO").isNull());  // no analytic code: nothing printed
  // Each entry has two items, so the third row is the debit of entry 2.
  q.next();
  EXPECT_EQ(campo("HISTORICO"), "Pagamento AB 1parc 2 -");
  EXPECT_EQ(campo("HISTORICO_FINAL"), "Pagamento AB 1 parc 2");
}

TEST_F(StatementsTest, ExibirChoosesTheCreationColumns) {
  // Entry 1 comes from a source document, entry 2 was changed later.
  const struct {
    // Without a source document, entry 2 shows its own creation data even when the origin is asked
    // for. Entry 1 was never changed, so its change columns are empty, but the row is still
    // listed.
    Exibir exibir;
    const char *data1, *usuario1, *data2, *usuario2;
  } casos[] = {
      {Exibir::CriacaoOrigem, "2025-03-02 08:00:00", "JOAO", "2025-03-04 18:30:00", "BIA"},
      {Exibir::CriacaoLancamento, "2025-03-03 09:15:00", "ANA", "2025-03-04 18:30:00", "BIA"},
      {Exibir::AlteracaoLancamento, "", "", "2025-03-05 10:00:00", "CAIO"},
  };
  for (const auto& c : casos) {
    Request p = marco();
    p.ordem = Ordem::DataSequencia;
    p.exibir = c.exibir;
    entries::prepararRelatorio(q, p);
    q.open();
    EXPECT_EQ(q.fieldByName("DATA_CRIACAO").asString(), c.data1) << static_cast<int>(c.exibir);
    EXPECT_EQ(q.fieldByName("USUARIO_CRIACAO").asString(), c.usuario1);
    // Skips the two items of entry 1 to reach the first of entry 2.
    q.moveBy(2);
    EXPECT_EQ(q.fieldByName("DATA_CRIACAO").asString(), c.data2) << static_cast<int>(c.exibir);
    EXPECT_EQ(q.fieldByName("USUARIO_CRIACAO").asString(), c.usuario2);
  }
}

TEST_F(StatementsTest, UserAndOriginLists) {
  db::Query usuarios;
  usuarios.setSql(entries::kQ_Usuario);
  usuarios.open();
  // ANA and BIA, who created entries. CAIO, who changed one, and JOAO, who made the source
  // document, are not in the list.
  EXPECT_EQ(usuarios.recordCount(), 2);
  db::Query origens;
  origens.setSql(entries::kQ_Origem);
  origens.open();
  std::vector<std::string> textos;
  for (; !origens.eof(); origens.next())
    textos.push_back(origens.fieldByName("ORIGEM").asString() + " " +
                     origens.fieldByName("DESCRICAO").asString());
  EXPECT_EQ(textos,
            (std::vector<std::string>{"1 ( 01) Entradas", "2 ( 02) Pagar", "5 ( 05) Bancário"}));
}

}  // namespace
