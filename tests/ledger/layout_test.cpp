// The ledger's reports on the hand ledger (ledger_fixture.h): where the
// classification ledger and the summary put their texts, and the balances
// the classification ledger prints per attribute value and per group.
#include <gtest/gtest.h>

#include <regex>

#include <QCoreApplication>
#include <QDate>
#include <algorithm>
#include <map>

#include "../report/report_fixture.h"
#include "ledger/layout.h"
#include "ledger/run.h"
#include "ledger_fixture.h"
#include "report/fonts.h"

namespace ledger_test {
namespace {

using report::Align;
using report::testing::kPt;

constexpr double kMargem = 6.35;

// Whether `text` prints with its box at `left`..`left + width` (mm from the
// left margin) under the alignment, and, when `top` is given, at that
// distance from the top margin.
bool imprime(const report::Page& page, const std::string& text, double left, double width, Align a,
             double top = -1) {
  const auto& fm = report::FontMetrics::instance();
  for (const auto& t : page.content.texts) {
    if (page.content.textOf(t) != text) continue;
    const double w = fm.textWidth(text, t.style, t.size) / kPt;
    const double x = t.x / kPt - kMargem;
    const double esperado = a == Align::Left    ? left
                            : a == Align::Right ? left + width - w
                                                : left + (width - w) / 2;
    if (std::abs(x - esperado) > 0.02) continue;
    if (top >= 0 && std::abs(t.top / kPt - kMargem - top) > 0.02) continue;
    return true;
  }
  return false;
}

class Layout : public ::testing::Test {
 protected:
  static ledger::Request marco() {
    ledger::Request r;
    r.periodo.empresa = 1;
    r.periodo.dataInicial = QDate(2025, 3, 1);
    r.periodo.dataFinal = QDate(2025, 3, 31);
    r.periodo.memoFilial = "0\n1\n2";
    return r;
  }
  // March by classification, from `de` to `ate`, in the order given (-1 none chosen).
  static ledger::Request porClassificacao(const char* de, const char* ate,
                                          ledger::Ordem ordem = ledger::Ordem::Nenhuma) {
    ledger::Request r = marco();
    r.especie = ledger::Especie::Classificacao;
    r.ordem = ordem;
    r.classificacaoDe = de;
    r.classificacaoAte = ate;
    return r;
  }
  // Attribute one with its own sub-groups.
  static void porAtributo(ledger::Request& r) {
    r.painelAtributo = true;
    r.atributo = 0;
    r.quebraAtributo[0] = true;
  }
  report::testing::Pages gera(const ledger::Request& r) {
    ledger::Run run(fx.database, layout, r);
    return ledger_test::gera(run);
  }

  LedgerDb fx;
  ledger::Layout layout;
};

// Accounts 12, 21 and 31 by classification in March. Account 31 opens at
// 150 (100 of object 1, attribute 10; 50 of object 11, attribute 20) and
// takes 30 and 20 debit without attribute, then 30 credit and 999 debit on
// attribute 10.
// A group's code keys its opening-balance look-up: a malformed one is an
// error, never the key 0 or the number its text happens to start with.
TEST(GroupKey, ReadsWholeNumbersOnly) {
  EXPECT_EQ(ledger::numeroChave(report::Value(1001.0)), 1001.0);
  EXPECT_EQ(ledger::numeroChave(report::Value()), 0.0);
  EXPECT_EQ(ledger::numeroChave(report::Value(std::string(" 000001001"))), 1001.0);
  EXPECT_EQ(ledger::numeroChave(report::Value(std::string("-000000012"))), -12.0);
  for (const char* bad : {"", "   ", "##########", "12 - 3", "1.2.3", "abc", "nan", "inf", "1e999"})
    EXPECT_THROW(ledger::numeroChave(report::Value(std::string(bad))), std::runtime_error) << bad;
}

TEST_F(Layout, ClassificationLedger) {
  ledger::Request r = porClassificacao("1.01.01.02", "3.9", ledger::Ordem::Classificacao);
  r.detalhesContraPartida = true;

  ledger::RelatorioAnalitico& a = layout.ppRelatorio2;
  std::map<double, std::string> linhas;  // item id: running balance
  std::map<std::string, std::string> atributos, fechamentos;
  auto detalhe = a.detail().beforePrint;
  a.detail().beforePrint = [&] {
    detalhe();
    linhas[std::get<double>(a.pipeline->value("ID_ITEM_LANCAMENTO"))] = a.LbSaldo->caption;
  };
  auto atributo = a.atributo->header.beforePrint;
  a.atributo->header.beforePrint = [&] {
    atributo();
    atributos[report::plainText(a.pipeline->value("ATRIBUTO"))] =
        a.LbSaldoAnteriorAtributo->caption;
  };
  auto grupo = a.grupo->footer.beforePrint;
  a.grupo->footer.beforePrint = [&] {
    grupo();
    fechamentos[std::get<std::string>(a.pipeline->value("DESCRICAO_QUEBRA"))] =
        a.ppLbSaldoTotal->caption;
  };
  auto pages = gera(r);
  ASSERT_EQ(pages.size(), 1u);
  const report::Page& p = *pages[0];

  // Its own heading row, not the main ledger's.
  const struct {
    const char* text;
    double left, width, top;
    Align a;
  } titulos[] = {
      {"Contrapartida", 45.773, 17.198, 34.131, Align::Center},
      {"Data", 2.91, 8.202, 37.306, Align::Left},
      {"Conta", 25.4, 10.054, 37.57, Align::Right},  // moved by the run without a warning
      {"Conta", 44.186, 10.319, 37.306, Align::Right},
      {"Documento", 69.586, 11.905, 37.306, Align::Right},
      {"Histórico", 82.021, 46.831, 37.306, Align::Left},
      {"Saldo", 177.271, 19.844, 37.306, Align::Right}};  // ends with Report's
  for (const auto& t : titulos)
    EXPECT_TRUE(imprime(p, t.text, t.left, t.width, t.a, t.top)) << t.text << " " << t.left;
  EXPECT_EQ(report::testing::find(p, "Contra Partida"), nullptr);
  // Its counterpart list goes below a history longer than one line, as in Report.
  const report::Band& d = layout.ppRelatorio2.detail();
  EXPECT_EQ(d.find("ppSubReport2")->shiftRelativeTo, d.find("ppDBMemo2"));
  EXPECT_EQ(layout.Report.detail().find("ppSubReport1")->shiftRelativeTo,
            layout.Report.detail().find("ppDBMemo1"));

  // Entry 5's debit on account 12 has two counterparts, listed at the
  // sub-report's own columns, 2.91 mm under the line.
  const report::TextRun* diversos = report::testing::find(p, "DIVERSOS");
  ASSERT_NE(diversos, nullptr);
  EXPECT_TRUE(imprime(p, "DIVERSOS", 43.656, 10.848, Align::Right));
  const report::TextRun* fornecedores = report::testing::find(p, "Fornecedores");
  ASSERT_NE(fornecedores, nullptr);
  EXPECT_NEAR((fornecedores->top - diversos->top) / kPt, 2.91, 0.02);
  EXPECT_TRUE(imprime(p, "Fornecedores", 52.123, 34.396, Align::Left));
  EXPECT_TRUE(imprime(p, "Despesas", 52.123, 34.396, Align::Left));
  EXPECT_TRUE(imprime(p, "40", 88.371, 17.198, Align::Right));

  // Groups close at their opening plus debits minus credits (account 12:
  // 50 credit in February, then 70 in and 10.10 out).
  const std::string despesas = "3.01.01.07 - 31 - Despesas";
  EXPECT_EQ(fechamentos[despesas], "1.169,00 D");
  EXPECT_EQ(fechamentos["1.01.01.02.01 - 12 - Banco"], "9,90 D");
  EXPECT_TRUE(imprime(p, "1.169,00 D", 177.536, 19.579, Align::Right));
  EXPECT_EQ(linhas[8], "1.169,00 D");

  // With attribute one broken out only the items of objects with the
  // attribute remain; attribute 10 of account 31 opens at its own 100 and
  // its lines run from there, while the group still opens at 150.
  porAtributo(r);
  linhas.clear();
  fechamentos.clear();
  pages = gera(r);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(atributos["10 - Operacional"], "100,00 D");
  EXPECT_EQ(linhas[12], "70,00 D");
  EXPECT_EQ(linhas[8], "1.069,00 D");
  EXPECT_EQ(fechamentos[despesas], "1.119,00 D");
}

// The window keeps its layout from one request to the next: a run leaves no
// rows of its own in it (the counterpart list read the first run's items
// after that run had ended), and the next run lists its own counterparts.
TEST_F(Layout, ALaterRunListsItsOwnCounterparts) {
  ledger::Request r = porClassificacao("1.01.01.02", "3.9", ledger::Ordem::Classificacao);
  r.detalhesContraPartida = true;
  for (int vez = 0; vez < 2; ++vez) {
    const auto pages = gera(r);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(report::testing::find(*pages[0], "Fornecedores"), nullptr) << vez;
    for (const ledger::RelatorioAnalitico* a :
         {static_cast<ledger::RelatorioAnalitico*>(&layout.Report),
          static_cast<ledger::RelatorioAnalitico*>(&layout.ppRelatorio2)})
      EXPECT_EQ(a->contraPartida->child().pipeline, nullptr) << vez;
    EXPECT_EQ(layout.ppRelatorio2.pipeline, nullptr) << vez;
  }
}

// A pending event runs while the classification ledger makes its pages (not
// only after), and its print dialog turns the page cache off while it is open.
TEST_F(Layout, ClassificationLedgerGivesWayAfterEachPage) {
  ledger::Request r = porClassificacao("1", "3.9");
  bool gerando = false, durante = false;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { durante = gerando; }, Qt::QueuedConnection);
  ledger::Run run(fx.database, layout, r);
  reportrun::Output out;
  out.target = reportrun::Target::Screen;
  out.screen = [&](report::Report& rep) {
    gerando = true;
    report::testing::generate(rep);
    gerando = false;
  };
  run.run(out);
  EXPECT_TRUE(durante);

  report::Report& rel = layout.ppRelatorio2;
  ASSERT_TRUE(rel.printDialogCreate && rel.printDialogClose);
  rel.printDialogCreate();
  EXPECT_FALSE(rel.pageCache);
  rel.printDialogClose();
  EXPECT_TRUE(rel.pageCache);
}

// The summary's fixed captions, each at its column, in the group header,
// the attribute lines, the group footer and the summary band.
// With a closure warning the classification ledger's heading row moves up
// under it and its header shrinks; without one it keeps its design place.
TEST_F(Layout, ClassificationHeadingFollowsTheClosureWarning) {
  ledger::Request r = porClassificacao("1", "9");
  // The headings with the counterpart's titles, and the counterpart's
  // caption and shading above them.
  struct Titulos {
    bool alto, baixo, contaAlto, contaBaixo, legenda;
    double sombraTopo, sombraFim;
    bool operator==(const Titulos&) const = default;
  };
  auto topo = [&] {
    const auto pages = gera(r);
    const report::Page& p = *pages.at(0);
    Titulos t{imprime(p, "Data", 2.91, 8.202, Align::Left, 37.306),
              imprime(p, "Data", 2.91, 8.202, Align::Left, 33.60),
              imprime(p, "Conta", 44.186, 10.319, Align::Right, 37.306),
              imprime(p, "Conta", 44.186, 10.319, Align::Right, 33.60),
              imprime(p, "Contrapartida", 45.773, 17.198, Align::Center),
              0,
              0};
    for (const auto& b : p.content.boxes)
      if (b.filled) t.sombraTopo = b.y / kPt - kMargem, t.sombraFim = (b.y + b.h) / kPt - kMargem;
    return t;
  };
  Titulos semAviso = topo();
  EXPECT_TRUE(semAviso.alto && semAviso.contaAlto && semAviso.legenda);
  EXPECT_FALSE(semAviso.baixo || semAviso.contaBaixo);
  EXPECT_NEAR(semAviso.sombraTopo, 33.602, 0.01);
  EXPECT_NEAR(semAviso.sombraFim, 33.602 + 6.35, 0.01);
  EXPECT_DOUBLE_EQ(layout.ppRelatorio2.pageHeader().height, 40.22);
  fx.run(
      "INSERT INTO ZEFRA_FIS__LIBERACAO_FECHAMENTO (CODIGO_EMPRESA, DATA) VALUES "
      "(1, '2025-03-10')");
  // The whole heading row moves up between the two rules, the shading
  // behind the counterpart's titles; no room is left for its caption.
  Titulos comAviso = topo();
  EXPECT_TRUE(comAviso.baixo && comAviso.contaBaixo);
  EXPECT_FALSE(comAviso.alto || comAviso.contaAlto || comAviso.legenda);
  EXPECT_GE(comAviso.sombraTopo, 33.338);
  EXPECT_LE(comAviso.sombraFim, 35.98 + 0.01);
  EXPECT_DOUBLE_EQ(layout.ppRelatorio2.pageHeader().height, 36.25);
}

// An account outside the ledger whose classification is no number cannot
// be listed as a group to read one at a time: the ledger reads the whole
// period instead and prints what it printed before.
TEST_F(Layout, ClassificationLedgerWithAnUnreadableClassificationElsewhere) {
  ledger::Request r = porClassificacao("1", "9", ledger::Ordem::Classificacao);
  // Without the print time, which may turn a minute between the two.
  const std::regex hora(R"(\d\d/\d\d/\d{4} \d\d:\d\d.*)");
  auto textos = [&] {
    std::vector<std::string> t;
    for (const auto& p : gera(r))
      for (auto& texto : report::testing::texts(*p))
        if (!std::regex_match(texto, hora)) t.push_back(std::move(texto));
    return t;
  };
  const auto antes = textos();
  fx.run(
      "INSERT INTO ZEFRA_FIS__CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, "
      "CLASSIFICACAO, DESCRICAO) VALUES (9900, 2, 9900, 'Z.AB', 'Sem número')");
  EXPECT_EQ(textos(), antes);
  EXPECT_NE(std::find(antes.begin(), antes.end(), "1.01.01.01.01 - 11 - Caixa"), antes.end());
}

TEST_F(Layout, SummaryCaptions) {
  ledger::Request r = marco();
  r.agruparTodos = true;
  r.conta = {31, 31};
  porAtributo(r);
  const auto pages = gera(r);
  ASSERT_EQ(pages.size(), 1u);
  const report::Page& p = *pages[0];
  const struct {
    const char* text;
    double left, width;
    Align a;
  } rotulos[] = {
      {"Saldo Inicial:", 131.498, 13.758, Align::Right},  // group header
      {"Saldo Inicial:", 42.598, 12.171, Align::Right},   // attribute line
      {"Débito:", 79.375, 6.879, Align::Left},
      {"Crédito:", 106.098, 7.408, Align::Left},
      {"Lançamentos:", 133.615, 13.229, Align::Left},
      {"Saldo Total:", 163.248, 11.377, Align::Right},
      {"Lançamentos:", 2.381, 15.346, Align::Left},  // group footer
      {"Débito:", 37.042, 7.673, Align::Left},
      {"Crédito:", 66.94, 8.467, Align::Left},
      {"Saldo Total:", 132.292, 12.965, Align::Right},
      {"Lançamentos:", 0.529, 16.552, Align::Right},  // summary band
      {"Saldo Geral:", 145.521, 14.436, Align::Left},
  };
  for (const auto& t : rotulos)
    EXPECT_TRUE(imprime(p, t.text, t.left, t.width, t.a)) << t.text << " " << t.left;
  // Two attribute lines (10 and 20) under the one group.
  EXPECT_EQ(report::testing::count(p, "Débito:"), 3);
  EXPECT_EQ(layout.ppRelatorioResumo.ppLbSaldoResumo->caption, "1.119,00 D");
}

}  // namespace
}  // namespace ledger_test
