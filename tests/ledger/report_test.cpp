// The ledger run and its reports on a generated sample: every account's
// opening balance, movement and closing balance as printed against an
// independent computation from the items, the balance text, book numbering,
// the empty period and the summary's grand totals.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "../report/report_fixture.h"
#include "../support/pdf_outline.h"
#include "db/database.h"
#include "erpdb/database.h"
#include "erpdb/generator.h"
#include "erpdb/server.h"
#include "erpdb/sqlite_util.h"
#include "ledger/layout.h"
#include "ledger/run.h"
#include "ledger_fixture.h"
#include "report/device.h"

namespace ledger_test {
namespace {

using report::Decimal;

TEST(BalanceText, Mask) {
  const std::pair<double, const char*> cases[] = {
      {1234.5, "1.234,50 D"}, {-1234.5, "1.234,50 C"}, {0, "0,00"},
      {0.001, "0,00"},        {-0.004, "0,00"},        {1e6, "1.000.000,00 D"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(ledger::textoSaldo(Decimal::fromDouble(v)), text);
}

class LedgerRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sqlite3* raw = nullptr;
    sqlite3_open(":memory:", &raw);
    sample_ = new erpdb::Connection(raw);
    erpdb::installServer(raw);
    erpdb::GeneratorOptions o;
    o.items = 6000;
    o.seed = 3;
    erpdb::generate(raw, o);
    backend_ = new Backend(raw);
  }
  static void TearDownTestSuite() {
    delete backend_;
    backend_ = nullptr;
    delete sample_;
    sample_ = nullptr;
  }
  void SetUp() override {
    backend_->attach(database);
    database.execute("BEGIN ZEFRA.SET_NLS_PARAMETERS; END;");
  }
  void TearDown() override { backend_->detach(database); }

  static ledger::Request pedido(QDate de, QDate ate) {
    ledger::Request r;
    r.periodo.empresa = 1;
    r.periodo.dataInicial = de;
    r.periodo.dataFinal = ate;
    r.periodo.memoFilial = "0\n1\n2\n3";
    r.conta = {0, 999999999};
    return r;
  }

  // Debit minus credit in cents of company 1's items of the listed branches,
  // by account number, before `de` (opening) and within the period. Read
  // from the SQLite sample, whose items every backend's copy holds unchanged.
  struct Conta {
    long long abertura = 0, debito = 0, credito = 0, itens = 0;
  };
  std::map<long long, Conta> calculaContas(const QDate& de, const QDate& ate) {
    std::map<long long, Conta> contas;
    erpdb::Stmt st(sample_->get(), R"sql(
SELECT C.CONTA, L.DATA < ?1, L.DATA <= ?2, I.TIPO, CAST(ROUND(I.VALOR * 100) AS INTEGER)
  FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I
  JOIN ZEFRA_FIS__LANCAMENTO_CONTABIL L ON L.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL
  JOIN ZEFRA_FIS__CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL
 WHERE L.CODIGO_EMPRESA = 1
   AND IFNULL(I.ID_FILIAL, 0) IN (SELECT 0 UNION SELECT ID_FILIAL FROM ZEFRA_FIS__FILIAL
                                   WHERE CODIGO_EMPRESA = 1 AND CODIGO_FILIAL IN (1, 2, 3)))sql");
    st.bind(1, de.toString("yyyy-MM-dd").toStdString());
    st.bind(2, ate.toString("yyyy-MM-dd").toStdString());
    while (st.step()) {
      Conta& c = contas[st.int64(0)];
      const long long v = st.int64(4);
      const bool debito = st.text(3) == "D";
      if (st.int64(1)) {
        c.abertura += debito ? v : -v;
      } else if (st.int64(2)) {
        (debito ? c.debito : c.credito) += v;
        ++c.itens;
      }
    }
    return contas;
  }

  static std::string cents(long long v) {
    return ledger::textoSaldo(Decimal::fromUnits(v * 10000));
  }
  static std::string money(long long v) {
    return v == 0 ? "" : report::formatNumber(Decimal::fromUnits(v * 10000), "#,0.00;-#,0.00");
  }

  static erpdb::Connection* sample_;
  static Backend* backend_;
  db::Database database;
  ledger::Layout layout;
};

erpdb::Connection* LedgerRun::sample_ = nullptr;
Backend* LedgerRun::backend_ = nullptr;

// Every group of the account ledger prints the opening balance, totals and
// closing balance an independent computation from the items gives, and its
// last line's running balance equals its closing balance.
TEST_F(LedgerRun, AccountBalancesAgreeWithTheItems) {
  const QDate de(2025, 4, 1), ate(2025, 6, 30);
  ledger::Run run(database, layout, pedido(de, ate));
  struct Impresso {
    std::string abertura, debito, credito, fechamento, ultimaLinha;
    long long itens;
  };
  std::map<long long, Impresso> impresso;
  ledger::RelatorioAnalitico& a = layout.Report;
  auto original = a.grupo->footer.beforePrint;
  a.grupo->footer.beforePrint = [&] {
    original();
    report::Pipeline& p = *layout.Report.pipeline;
    const long long conta = static_cast<long long>(std::get<double>(p.value("CONTA")));
    auto* count = static_cast<report::Calc*>(a.grupo->footer.find("ppDBCalc1"));
    impresso[conta] = {a.LbSaldoAnterior->caption,
                       report::formatNumber(a.debitoGrupo->value(), "#,0.00;-#,0.00"),
                       report::formatNumber(a.creditoGrupo->value(), "#,0.00;-#,0.00"),
                       a.ppLbSaldoTotal->caption,
                       a.LbSaldo->caption,
                       count->count()};
  };
  const auto pages = gera(run);
  EXPECT_GT(pages.size(), 3u);
  const auto contas = calculaContas(de, ate);
  int grupos = 0;
  for (const auto& [conta, c] : contas) {
    if (c.itens == 0) continue;
    ++grupos;
    SCOPED_TRACE(conta);
    ASSERT_TRUE(impresso.count(conta));
    const Impresso& i = impresso[conta];
    EXPECT_EQ(i.abertura, cents(c.abertura));
    EXPECT_EQ(i.debito, money(c.debito).empty() ? "0,00" : money(c.debito));
    EXPECT_EQ(i.credito, money(c.credito).empty() ? "0,00" : money(c.credito));
    EXPECT_EQ(i.fechamento, cents(c.abertura + c.debito - c.credito));
    EXPECT_EQ(i.ultimaLinha, i.fechamento);
    EXPECT_EQ(i.itens, c.itens);
  }
  EXPECT_EQ(static_cast<int>(impresso.size()), grupos);
  EXPECT_GT(layout.consultasSaldo, 0);
}

// The summary prints one block per account with movement or a balance
// brought forward; its grand total is the sum of the closing balances.
TEST_F(LedgerRun, SummaryGrandTotals) {
  const QDate de(2025, 4, 1), ate(2025, 4, 30);
  ledger::Request r = pedido(de, ate);
  r.agruparTodos = true;
  ledger::Run run(database, layout, r);
  const auto pages = gera(run);
  ASSERT_FALSE(pages.empty());
  const auto contas = calculaContas(de, ate);
  long long total = 0, itens = 0;
  for (const auto& [conta, c] : contas) {
    total += c.abertura + c.debito - c.credito;
    itens += c.itens;
  }
  EXPECT_EQ(layout.ppRelatorioResumo.ppQlSaldoGeralResumo->caption, cents(total));
  EXPECT_EQ(layout.ppRelatorioResumo.ppQlLancamentosResumo->caption, std::to_string(itens));

  // Hiding zero-balance groups leaves the grand total as it is.
  r.ocultarSaldoZero = true;
  ledger::Run oculto(database, layout, r);
  gera(oculto);
  EXPECT_EQ(layout.ppRelatorioResumo.ppQlSaldoGeralResumo->caption, cents(total));
}

TEST_F(LedgerRun, EmptyPeriodPrintsTheOpeningBalance) {
  ledger::Request r = pedido(QDate(2026, 2, 1), QDate(2026, 2, 28));
  r.conta = {1001, 1001};
  ledger::Run run(database, layout, r);
  const auto pages = gera(run);
  ASSERT_EQ(pages.size(), 1u);
  const auto contas = calculaContas(QDate(2026, 2, 1), QDate(2026, 2, 28));
  const auto it = contas.find(1001);
  const long long abertura = it == contas.end() ? 0 : it->second.abertura;
  EXPECT_NE(abertura, 0);
  EXPECT_EQ(report::testing::count(*pages[0], cents(abertura)), 1) << cents(abertura);
}

// The PDF's outline: one entry per group the book breaks on, at the top level
// (so it opens there), in print order, each opening the first page that
// prints the group; the summary lists its groups the same way.
TEST_F(LedgerRun, PdfOutlineListsTheGroups) {
  QTemporaryDir dir;
  QStringList titulos[2];
  for (int resumo = 0; resumo < 2; ++resumo) {
    SCOPED_TRACE(resumo);
    ledger::Request r = pedido(QDate(2025, 3, 1), QDate(2025, 3, 31));
    r.agruparTodos = resumo == 1;
    const QString pdf = dir.filePath(resumo ? "resumo.pdf" : "razao.pdf");
    ledger::Run run(database, layout, r);
    reportrun::Output o;
    o.target = reportrun::Target::Pdf;
    o.fileName = pdf;
    ASSERT_EQ(run.run(o).outcome, reportrun::Outcome::Completed);
    QString raiz;
    const std::vector<pdf_test::Marcador> itens = pdf_test::outline(pdf, &raiz);
    ASSERT_GT(itens.size(), 5u);
    EXPECT_EQ(raiz, QString::number(itens.size()));
    int anterior = 1;
    for (const pdf_test::Marcador& m : itens) {
      EXPECT_EQ(m.nivel, 1) << m.titulo.toStdString();
      EXPECT_EQ(m.contagem, QString()) << m.titulo.toStdString();
      EXPECT_GE(m.pagina, anterior) << m.titulo.toStdString();
      anterior = m.pagina;
      // The caption may be cut at its column: its start is enough to find it.
      const QString inicio = m.titulo.simplified().left(12);
      EXPECT_TRUE(pdf_test::pdfText(pdf, m.pagina).contains(inicio))
          << m.titulo.toStdString() << " page " << m.pagina;
      if (m.pagina > 1)
        EXPECT_FALSE(pdf_test::pdfText(pdf, m.pagina - 1).contains(m.titulo.simplified()));
      titulos[resumo] << m.titulo;
    }
  }
  // The summary also prints the accounts with an opening balance and no
  // movement: the analytic ledger's groups are among them, in their order.
  qsizetype em = -1;
  for (const QString& t : titulos[0]) {
    const qsizetype i = titulos[1].indexOf(t, em + 1);
    EXPECT_GT(i, em) << t.toStdString();
    if (i > em) em = i;
  }
}

// A numbered ledger checks what it prints: the closing term states the items'
// count and sums (as an independent computation from the items gives them)
// and that every group's printed totals and closing balance agree with its
// lines, in the analytic ledger and in the summary. A closing balance
// printed wrong stops the book: no file, and the run says why.
TEST_F(LedgerRun, NumberedBookChecksItsSums) {
  QTemporaryDir dir;
  const QDate de(2025, 3, 1), ate(2025, 3, 31);
  long long debito = 0, credito = 0, itens = 0, grupos = 0;
  for (const auto& [conta, c] : calculaContas(de, ate)) {
    if (c.itens == 0) continue;
    debito += c.debito;
    credito += c.credito;
    itens += c.itens;
    ++grupos;
  }
  ASSERT_GT(grupos, 5);
  const QString pdf = dir.filePath("razao.pdf");
  reportrun::Output o;
  o.target = reportrun::Target::Pdf;
  o.fileName = pdf;
  ledger::Request r = pedido(de, ate);
  r.numeracaoAutomatica = true;
  r.totalizarDia = true;
  for (bool resumo : {false, true}) {
    SCOPED_TRACE(resumo);
    r.agruparTodos = resumo;
    ledger::Run run(database, layout, r);
    ASSERT_EQ(run.run(o).outcome, reportrun::Outcome::Completed);
    const reportrun::ConferenciaSomas& k = run.conferencia();
    EXPECT_TRUE(k.confere()) << k.texto().toStdString();
    EXPECT_EQ(k.itens, itens);
    EXPECT_EQ(k.debitoItens, Decimal::fromUnits(debito * 10000));
    EXPECT_EQ(k.creditoItens, Decimal::fromUnits(credito * 10000));
    EXPECT_EQ(k.debitoGrupos, k.debitoItens);
    EXPECT_EQ(k.creditoGrupos, k.creditoItens);
    // The summary also prints the groups without movement.
    if (resumo)
      EXPECT_GE(k.grupos, grupos);
    else
      EXPECT_EQ(k.grupos, grupos);
    const QString fim = pdf_test::pdfText(pdf, pdf_test::pdfPages(pdf));
    EXPECT_TRUE(fim.contains(QStringLiteral("TERMO DE ENCERRAMENTO")));
    for (const QString& t :
         {QStringLiteral("CONFERÊNCIA DAS SOMAS"), QStringLiteral("Itens lançados: %1").arg(itens),
          QStringLiteral("conferem com os itens")})
      EXPECT_TRUE(fim.contains(t)) << t.toStdString() << "\n" << fim.toStdString();
    EXPECT_FALSE(fim.contains(QStringLiteral("FALHA")));
  }

  r.agruparTodos = false;
  ASSERT_TRUE(QFile::remove(pdf));
  report::Band& rodape = layout.Report.grupo->footer;
  const auto original = rodape.beforePrint;
  int vez = 0;
  rodape.beforePrint = [&] {
    original();
    if (++vez == 3) layout.Report.ppLbSaldoTotal->caption = "1,00 D";
  };
  ledger::Run run(database, layout, r);
  EXPECT_THROW(run.run(o), reportrun::ConferenciaFalhou);
  rodape.beforePrint = original;
  EXPECT_FALSE(QFile::exists(pdf));
  ASSERT_EQ(run.conferencia().falhas.size(), 1u) << run.conferencia().texto().toStdString();
  EXPECT_TRUE(run.conferencia().falhas[0].contains(QStringLiteral("(1,00 D)")));
}

// Book numbering: the stored last page, the page limit and the book change.
TEST_F(LedgerRun, BookNumbering) {
  struct Case {
    int ultima, limite;
    std::vector<std::string> paginas;
    double livro;  // book number after the run (started at 7)
  };
  // The opening term is the book's first page; the ledger's pages follow it.
  const Case cases[] = {{120, 100, {"3", "4", "5"}, 8},
                        {120, 0, {"121", "122", "123"}, 7},
                        {120, 1, {"3", "4", "5"}, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limite);
    backend_->exec(
        "UPDATE ZEFRA_FIS__CONFIGURACAO_EXERCICIO SET NUMERO_LIVRO_RAZAO = 7, "
        "ULTIMA_PAGINA_RAZAO = " +
        std::to_string(c.ultima) + ", PAGINA_RAZAO = " + std::to_string(c.limite) +
        " WHERE CODIGO_EMPRESA = 1");
    ledger::Request r = pedido(QDate(2025, 5, 1), QDate(2025, 5, 31));
    r.numeracaoAutomatica = true;
    ledger::Run run(database, layout, r);
    const auto pages = gera(run);
    ASSERT_GE(pages.size(), 4u);
    const auto termo = report::testing::texts(*pages[0]);
    EXPECT_NE(std::find(termo.begin(), termo.end(), "TERMO DE ABERTURA"), termo.end());
    EXPECT_NE(std::find(termo.begin(), termo.end(), "Folha: " + c.paginas[0]), termo.end());
    const auto fim = report::testing::texts(*pages.back());
    EXPECT_NE(std::find(fim.begin(), fim.end(), "TERMO DE ENCERRAMENTO"), fim.end());
    for (std::size_t i = 1; i < 3; ++i) {
      const auto t = report::testing::texts(*pages[i]);
      const auto at = std::find(t.begin(), t.end(), "Página:");
      ASSERT_NE(at, t.end());
      EXPECT_EQ(*(at + 1), c.paginas[i]);
    }
    if (c.limite != 1) EXPECT_EQ(layout.numero_livro, c.livro);
  }
}

}  // namespace
}  // namespace ledger_test
