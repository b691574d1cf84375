/*
 * Generates the entries listing from the test ledger and checks what lands on the pages: texts,
 * totals, page counts, the cut notice and the position of elements. A request goes through gera,
 * which prepares and opens the query, sets the header and has the report pull its rows through the
 * pipeline; the tests then search the texts of the resulting pages. The query, pipeline and layout
 * are shared by the calls within one test, so a changed page limit or branch list stays in force
 * until it is set again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../report/report_fixture.h"
#include "db/query.h"
#include "entries/layout.h"
#include "entries/statements.h"
#include "fixture.h"
#include "report/query_pipeline.h"

namespace {

using entries::Request;
using report::testing::Pages;
using report::testing::texts;

class LayoutTest : public ::testing::Test {
 protected:
  // Both branches are listed unless a test narrows them. The print time is fixed because it
  // appears on the page, as 02/04/2025 14:05, and the clock would make that text differ from run
  // to run.
  LayoutTest() {
    livro.filiais({0, 1});
    rel.ppRelatorio().setPrintDateTime(report::DateTime{2025, 4, 2, 14, 5, 0});
    rel.setPipeline(&linhas);
    rel.setRodape(QStringLiteral("Sistema Contábil"));
  }

  // The header is set on each call, so leaving out c also clears a warning that an earlier call
  // had set. The statement has to be prepared before the query is opened.
  Pages gera(const Request& p, const entries::Cabecalho& c = {}) {
    entries::prepararRelatorio(q, p);
    q.open();
    rel.setCabecalho(c);
    return report::testing::generate(rel.ppRelatorio());
  }

  // All filters stay off. Ordering by sequence puts entry 1 first, which the field by field check
  // of the first line relies on.
  static Request marco() {
    Request p;
    p.periodo.empresa = testing_erp::kCompany;
    p.periodo.dataInicial = QDate(2025, 3, 1);
    p.periodo.dataFinal = QDate(2025, 3, 31);
    p.ordem = entries::Ordem::DataSequencia;
    return p;
  }

  // Compares whole texts, not parts of them: "8" matches a text that is exactly 8 and not a date
  // containing one.
  static bool contem(const std::vector<std::string>& t, const std::string& s) {
    return std::find(t.begin(), t.end(), s) != t.end();
  }

  // The order matters: linhas refers to q and rel points at linhas, so each is destroyed before
  // what it uses, and the ledger goes last.
  testing_erp::LivroLancamentos livro;
  db::Query q;
  report::QueryPipeline linhas{q};
  entries::Layout rel;
};

TEST_F(LayoutTest, LinesDayTotalsGrandTotalsAndLegend) {
  entries::Cabecalho c;
  c.empresa = QStringLiteral("7-Comércio de Teste Ltda");
  c.cgc = QStringLiteral("12.345.678/0001-90");
  c.filial = QStringLiteral("<Todas>");
  c.periodo = QStringLiteral("01/03/2025 a 31/03/2025");
  c.origem = QStringLiteral("<Todas>");
  c.documento = QStringLiteral("Documento: NF");
  c.exibir = QStringLiteral("Criação Origem Lançamento");
  Pages pages = gera(marco(), c);
  ASSERT_EQ(pages.size(), 2u);
  const auto t = texts(*pages[0]);
  // The first line of the listing, field by field.
  const std::vector<std::string> linha1{"03/03/2025",
                                        "1",
                                        "3",
                                        "1001",
                                        "NF 10",
                                        "101",
                                        " Venda a vista  NF 10 - item um",
                                        "CC - 12",
                                        "100,00",
                                        "1",
                                        "7",
                                        "02/03/2025 08:00:00",
                                        "JOAO"};
  // The period in the header contains dates but is a longer text, so the first exact match is the
  // first line's date. That item is a head office debit: its branch and credit columns are blank
  // and leave no text in the sequence.
  auto at = std::find(t.begin(), t.end(), "03/03/2025");
  ASSERT_NE(at, t.end());
  EXPECT_EQ(std::vector<std::string>(at, at + static_cast<long>(linha1.size())), linha1);
  // Day totals: 03/03 350,50 on both sides; 04/03 17,25.
  EXPECT_EQ(std::count(t.begin(), t.end(), "350,50"), 2);
  // 10,00 of entry 3 plus 7,25 of entry 5 on each side. Entry 4 has no document and is not listed,
  // so its 5,00 is not in the total.
  EXPECT_EQ(std::count(t.begin(), t.end(), "17,25"), 2);
  EXPECT_EQ(std::count(t.begin(), t.end(), "Total"), 3);  // two days and the grand total
  // Four listed entries with two items each give 8; 350,50 + 17,25 = 367,75 on both sides, so the
  // difference prints as 0,00.
  for (const char* s : {"Lançamentos:", "8", "367,75", "0,00", "7-Comércio de Teste Ltda",
                        "12.345.678/0001-90", "Documento: NF", "Criação Origem Lançamento",
                        "Sistema Contábil", "CONTABIL", "02/04/2025 14:05"})
    EXPECT_TRUE(contem(t, s)) << s;
  EXPECT_FALSE(contem(t, entries::Layout::avisoCorte().toStdString()));

  // The legend on a page of its own, after the totals, with the same captions.
  const auto l = texts(*pages[1]);
  for (const char* s : {"Origem:", "Sub Origem:", "16 - Apuração ICMS",
                        "BT = Movimento Bancário Transferência", "7-Comércio de Teste Ltda",
                        "<Todas>", "01/03/2025 a 31/03/2025", "Documento: NF", "CONTABIL", "2"})
    EXPECT_TRUE(contem(l, s)) << s;
  // An amount from the lines must not appear here, which shows that the legend does not share its
  // page with the listing.
  EXPECT_FALSE(contem(l, "100,00"));
}

// Branch 1 keeps both items of entry 2 and the credit of entry 1, whose debit belongs to the head
// office. The value range 100 to 100 then drops the 250,50 items, leaving a single credit.
TEST_F(LayoutTest, OneItemDayKeepsItsTotalAndZeroSidesBlank) {
  livro.filiais({1});
  Request p = marco();
  p.filtraValor = true;
  p.valorInicial = p.valorFinal = 100;
  const auto t = texts(*gera(p)[0]);
  // The credit item, its day total and the grand credit; debit blank until the
  // grand total, which prints its zero, and a negative difference.
  EXPECT_EQ(std::count(t.begin(), t.end(), "100,00"), 3);
  EXPECT_EQ(std::count(t.begin(), t.end(), "0,00"), 1);
  // Debit minus credit: 0 - 100.
  EXPECT_TRUE(contem(t, "-100,00"));
  EXPECT_EQ(std::count(t.begin(), t.end(), "Total"), 2);
}

TEST_F(LayoutTest, ReleaseWarningMakesTheHeaderTall) {
  const double pt = report::testing::kPt;
  // Distance from the top of the first page in millimetres, or -1 when the text is not there,
  // which is what the check for a value below 0 looks for.
  auto topo = [&](const Pages& pages, const std::string& s) {
    const report::TextRun* r = report::testing::find(*pages[0], s);
    return r ? r->top / pt : -1.0;
  };
  Pages compacto = gera(marco());
  entries::Cabecalho c;
  c.aviso = QStringLiteral("Os dados deste relatório podem estar inconsistentes");
  Pages alto = gera(marco(), c);
  // Column titles move down by 25 screen pixels; the warning shows only then.
  EXPECT_NEAR(topo(alto, "Histórico") - topo(compacto, "Histórico"), 25 * 25.4 / 96, 0.01);
  // 25 pixels at 96 per inch are about 6.61 mm. The lines must move by as much as the titles. A
  // text missing from both listings would give a difference of 0 and fail.
  EXPECT_NEAR(topo(alto, "03/03/2025") - topo(compacto, "03/03/2025"), 25 * 25.4 / 96, 0.01);
  EXPECT_LT(topo(compacto, "Os dados deste relatório podem estar inconsistentes"), 0);
  EXPECT_GT(topo(alto, "Os dados deste relatório podem estar inconsistentes"), 0);
}

TEST_F(LayoutTest, PageLimitCutsAndSaysSo) {
  EXPECT_EQ(rel.ppRelatorio().pageLimit, 1000);
  // Enough items for a few pages.
  livro.erp.exec(R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL,
  CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR)
SELECT 1000 + i, 3, 11, NULL, 'D', 1 FROM n;)sql");
  const std::string aviso = entries::Layout::avisoCorte().toStdString();
  Pages inteiro = gera(marco());
  const int total = static_cast<int>(inteiro.size());
  // With fewer than four pages, a limit of total - 1 would be no higher than the limit of 2 used
  // below, and the two cuts would no longer be separate cases.
  ASSERT_GE(total, 4);
  EXPECT_FALSE(rel.cortado());

  // A limit that the listing just reaches: complete, no notice.
  rel.ppRelatorio().pageLimit = total;
  Pages justo = gera(marco());
  EXPECT_EQ(static_cast<int>(justo.size()), total);
  EXPECT_FALSE(rel.cortado());
  for (const auto& page : justo) EXPECT_FALSE(contem(texts(*page), aviso));

  // One page less: the legend is lost, and the last page says so.
  rel.ppRelatorio().pageLimit = total - 1;
  Pages sem = gera(marco());
  EXPECT_EQ(static_cast<int>(sem.size()), total - 1);
  EXPECT_TRUE(rel.cortado());
  EXPECT_TRUE(contem(texts(*sem.back()), aviso));
  EXPECT_FALSE(contem(texts(*sem.back()), "Sub Origem:"));

  // Cut in the middle of the lines: notice on the last page only.
  rel.ppRelatorio().pageLimit = 2;
  Pages dois = gera(marco());
  ASSERT_EQ(dois.size(), 2u);
  EXPECT_TRUE(rel.cortado());
  EXPECT_FALSE(contem(texts(*dois[0]), aviso));
  EXPECT_TRUE(contem(texts(*dois[1]), aviso));
  // The grand total's caption is missing, so the cut did fall before the end of the lines.
  EXPECT_FALSE(contem(texts(*dois[1]), "Lançamentos:"));
}

// The detail line's columns and the "Exibir" box where the layout's table
// puts them, in both header heights; an item without an analytic code
// prints nothing in that column.
TEST_F(LayoutTest, ColumnsAndBoxWhereTheLayoutPutsThem) {
  // Positions in millimetres with two decimals; the tolerance of 0.005 is half of the last digit.
  const struct {
    const char* nome;
    double left, width;
  } colunas[] = {
      {"ppDBText6", 0.27, 10.58},    {"ppDBText15", 10.85, 8.73},   {"ppDBText7", 19.84, 9.00},
      {"ppDBText8", 29.10, 3.18},    {"ppDBText9", 32.54, 8.20},    {"ppDBText10", 41.01, 11.11},
      {"ppDBText2", 52.39, 5.29},    {"ppMemo1", 57.94, 39.16},     {"ppDBText12", 97.37, 16.14},
      {"ppDBText13", 114.04, 17.46}, {"ppDBText14", 132.03, 16.40}, {"ppDBText11", 149.23, 3.18},
      {"ppDBText5", 153.19, 4.23},   {"ppDBText16", 157.69, 19.84}, {"ppDBText17", 177.54, 14.55}};
  const report::Band& d = rel.ppRelatorio().detail();
  for (const auto& c : colunas) {
    const report::Element* e = d.find(c.nome);
    ASSERT_NE(e, nullptr) << c.nome;
    EXPECT_NEAR(e->left, c.left, 0.005) << c.nome;
    EXPECT_NEAR(e->width, c.width, 0.005) << c.nome;
  }
  const double px = 25.4 / 96;
  for (bool aviso : {false, true}) {
    entries::Cabecalho c;
    if (aviso) c.aviso = QStringLiteral("aviso");
    rel.setCabecalho(c);
    const report::Element* box = rel.ppRelatorio().pageHeader().find("ppShape1");
    ASSERT_NE(box, nullptr);
    EXPECT_NEAR(box->left, 148.70, 0.005);
    EXPECT_NEAR(box->width, 43.92, 0.005);
    EXPECT_NEAR(box->height, 9.00, 0.005);
    // 108 pixels are 28.575 mm and 133 are about 35.19 mm: the same 25 pixels by which the warning
    // lowers the titles. Setting the header is enough to move the box, without generating pages.
    EXPECT_NEAR(box->top, (aviso ? 133 : 108) * px, 0.005);
  }
  Pages pages = gera(marco());
  // Only item 1 has an analytic code. For the others a separator printed alone would show that
  // empty parts had been joined.
  for (const auto& p : pages)
    for (const std::string& t : texts(*p))
      EXPECT_TRUE(t != " - " && t != " -" && t != ". -" && t != ". - ") << t;
}

}  // namespace
